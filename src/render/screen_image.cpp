// The window's picture as BMP or PPM files.
#include "render/screen_image.h"

#include <GL/glew.h>
#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "render/window_state.h"
#include "sim/file_policy.h"
#include "sim/mem.h"
#include "sim/util.h"

// The window's pixels, bottom row first as GL reads them, RGB with rows packed
// without padding; null without a window. The caller frees with mem_free.
static unsigned char *read_window_pixels(int *width, int *height) {
  if (!window_state_window()) return nullptr;
  SDL_GL_GetDrawableSize(window_state_window(), width, height);
  if (*width <= 0 || *height <= 0) return nullptr;
  const size_t row = static_cast<size_t>(*width) * 3;
  unsigned char *pixels =
      static_cast<unsigned char *>(mem_alloc(row * static_cast<size_t>(*height), ALLOC_SCREENSHOT));
  GLint alignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, *width, *height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  return pixels;
}

namespace {

// A binary PPM's header: width, height, the largest value.
constexpr char PPM_HEADER[] = "P6\n%d %d\n255\n";

// The window's picture as a 24-bit BMP into out (not closed here); 0, or -1 with
// no window or when the picture cannot be made or written.
int write_bmp_to(SDL_RWops *out) {
  if (!window_state_window() || !out) return -1;
  int width = 0;
  int height = 0;
  SDL_GL_GetDrawableSize(window_state_window(), &width, &height);
  SDL_Surface *surface =
      SDL_CreateRGBSurface(0, width, height, 24, 0x0000ff, 0x00ff00, 0xff0000, 0);
  if (!surface) return -1;
  unsigned char *pixels = read_window_pixels(&width, &height);
  if (!pixels) {
    SDL_FreeSurface(surface);
    return -1;
  }
  // GL's rows run bottom up; the surface's top down, each row pitch bytes apart
  // (a 1366-pixel row is 4098 bytes, its pitch 4100).
  const size_t row = static_cast<size_t>(width) * 3;
  SDL_LockSurface(surface);
  for (int y = 0; y < height; y++) {
    memcpy(static_cast<unsigned char *>(surface->pixels) + static_cast<size_t>(y) * surface->pitch,
           pixels + static_cast<size_t>(height - 1 - y) * row, row);
  }
  SDL_UnlockSurface(surface);
  const int result = SDL_SaveBMP_RW(surface, out, 0);
  SDL_FreeSurface(surface);
  mem_free(pixels, ALLOC_SCREENSHOT);
  return result;
}

// The window's picture as a binary PPM into file (not closed here); true when
// every byte went out.
bool write_ppm_to(FILE *file, const unsigned char *pixels, int width, int height) {
  const size_t row = static_cast<size_t>(width) * 3;
  bool ok = fprintf(file, PPM_HEADER, width, height) > 0;
  for (int y = height - 1; ok && y >= 0; y--) {
    ok = fwrite(pixels + static_cast<size_t>(y) * row, 1, row, file) == row;
  }
  return ok;
}

}  // namespace

long long screen_image_bytes(int width, int height, int format) {
  if (width <= 0 || height <= 0) return 0;
  const long long w = width;
  const long long h = height;
  if (format == 1) {
    char header[64];
    const int n = snprintf(header, sizeof header, PPM_HEADER, width, height);
    return n + w * h * 3;
  }
  // A 24-bit BMP: the file and info headers (54 bytes), rows padded to 4 bytes.
  return 54 + ((w * 3 + 3) & ~3LL) * h;
}

int write_bmp(const char *path) {
  if (!window_state_window() || !path) return -1;
  SDL_RWops *out = SDL_RWFromFile(path, "wb");
  if (!out) return -1;
  const int result = write_bmp_to(out);
  return SDL_RWclose(out) == 0 ? result : -1;
}

int write_ppm(const char *path) {
  if (!path) return 1;
  int width = 0;
  int height = 0;
  unsigned char *pixels = read_window_pixels(&width, &height);
  if (!pixels) return 1;
  FILE *file = fopen(path, "wb");
  if (!file) {
    fprintf(stderr, "cannot open %s for writing\n", path);
    mem_free(pixels, ALLOC_SCREENSHOT);
    return 1;
  }
  bool ok = write_ppm_to(file, pixels, width, height);
  if (fclose(file) != 0) ok = false;
  mem_free(pixels, ALLOC_SCREENSHOT);
  if (!ok) {
    fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  return 0;
}

int save_screen_image(const char *path, int format) {
  // The path comes from a script: written whole through the file policy as the
  // scripts' screenshot's, so nothing lands outside screenshots/.
  if (!path || !is_safe_path(path, 1) || (format != 0 && format != 1)) return -1;
  int width = 0;
  int height = 0;
  unsigned char *pixels = format == 1 ? read_window_pixels(&width, &height) : nullptr;
  if (format == 1 && !pixels) return 1;
  if (format == 0 && window_state_window()) SDL_GL_GetDrawableSize(window_state_window(), &width, &height);
  FileReplace replace;
  // The picture's size is known before its first byte: the share and the disk's
  // reserve count it whole.
  if (!file_replace_begin(&replace, FILE_GUEST_SCREENSHOT, path, screen_image_bytes(width, height, format))) {
    // No room is a write that failed, as on a full disk; any other, a refused name.
    const bool no_room = errno == ENOSPC;
    if (pixels) mem_free(pixels, ALLOC_SCREENSHOT);
    return no_room && format == 1 ? 1 : -1;
  }
  bool ok;
  if (format == 0) {
    SDL_RWops *out = SDL_RWFromFP(replace.file, SDL_FALSE);
    ok = write_bmp_to(out) == 0;
    if (out) SDL_RWclose(out);  // the file stays open: autoclose is off
  } else {
    ok = write_ppm_to(replace.file, pixels, width, height);
    mem_free(pixels, ALLOC_SCREENSHOT);
  }
  if (file_replace_end(&replace, ok) != 0 || !ok) return format == 0 ? -1 : 1;
  return 0;
}
