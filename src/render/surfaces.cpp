// Surface helpers, surface textures, player textures and the title-screen widgets.
#include "render/surfaces.h"

#include <GL/glew.h>
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "render/texture.h"
#include "sim/file_policy.h"
#include "sim/mem.h"
#include "sim/util.h"

namespace {

// The terminator is included, so the longest name has 255 characters.
constexpr int kPlayerTextureNameSize = 256;

// Surfaces that need locking are locked for the length of one operation.
class SurfaceLock {
 public:
  // SDL_MUSTLOCK is false for surfaces whose pixels can be reached directly. locked_ is set only
  // when a lock was really taken, so the destructor never unlocks without a matching lock.
  explicit SurfaceLock(SDL_Surface *surface) : surface_(surface) {
    locked_ = SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) == 0;
  }
  ~SurfaceLock() {
    if (locked_) SDL_UnlockSurface(surface_);
  }
  // A copy would unlock the same surface a second time.
  SurfaceLock(const SurfaceLock &) = delete;
  SurfaceLock &operator=(const SurfaceLock &) = delete;

 private:
  SDL_Surface *surface_;
  bool locked_;
};

// Rows are pitch bytes apart, which may be more than width times pixel size because of padding.
// With 3 bytes per pixel and a pitch of 304, (2, 1) lies at byte 304 + 6 = 310. Widening before
// the multiplication keeps large offsets out of int arithmetic.
uint8_t *pixel_at(const SDL_Surface *s, int x, int y) {
  return static_cast<uint8_t *>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch +
         static_cast<ptrdiff_t>(x) * s->format->BytesPerPixel;
}

}  // namespace

// ---- pixels ----

uint32_t surface_get_pixel(const SDL_Surface *surface, int x, int y) {
  const uint8_t *p = pixel_at(surface, x, y);
  switch (surface->format->BytesPerPixel) {
    case 1:
      return *p;
    case 2: {
      uint16_t v;
      // memcpy reads the word without asking for an aligned address.
      memcpy(&v, p, sizeof v);
      return v;
    }
    case 3: {
      const SDL_PixelFormat *f = surface->format;
      // Each shift divided by 8 gives the index of that channel's byte: a shift of 16 picks p[2].
      return SDL_MapRGB(f, p[f->Rshift / 8], p[f->Gshift / 8], p[f->Bshift / 8]);
    }
    case 4: {
      uint32_t v;
      memcpy(&v, p, sizeof v);
      return v;
    }
    default:
      return 0;
  }
}

uint32_t surface_get_pixel_checked(const SDL_Surface *surface, int x, int y) {
  if (!surface || x < 0 || x >= surface->w || y < 0 || y >= surface->h) return 0;
  return surface_get_pixel(surface, x, y);
}

void surface_put_pixel(SDL_Surface *surface, int x, int y, uint32_t value) {
  uint8_t *p = pixel_at(surface, x, y);
  switch (surface->format->BytesPerPixel) {
    case 1:
      *p = static_cast<uint8_t>(value);
      break;
    case 2: {
      const uint16_t v = static_cast<uint16_t>(value);
      memcpy(p, &v, sizeof v);
      break;
    }
    case 3:
      p[0] = static_cast<uint8_t>(value);
      p[1] = static_cast<uint8_t>(value >> 8);
      p[2] = static_cast<uint8_t>(value >> 16);
      break;
    case 4:
      memcpy(p, &value, sizeof value);
      break;
    default:
      break;
  }
}

// ---- whole surfaces ----

void surface_fade_alpha(SDL_Surface *surface, float k) {
  if (!surface || surface->h <= 0) return;
  SurfaceLock lock(surface);
  for (int x = 0; x < surface->w; x++) {
    for (int y = 0; y < surface->h; y++) {
      Uint8 r, g, b, a;
      SDL_GetRGBA(surface_get_pixel(surface, x, y), surface->format, &r, &g, &b, &a);
      // With height 100 and k 0.5, row 99 gets 1 - 0.495 = 0.505, so alpha 255 becomes 128. A k
      // from 0 to 1 keeps the factor between 0 and 1, and the result fits a byte.
      const float factor = 1.0f - k * static_cast<float>(y) / static_cast<float>(surface->h);
      a = static_cast<Uint8>(static_cast<int>(static_cast<float>(a) * factor));
      surface_put_pixel(surface, x, y, SDL_MapRGBA(surface->format, r, g, b, a));
    }
  }
}

void surface_tint(SDL_Surface *surface, int r, int g, int b) {
  if (!surface || surface->format->BytesPerPixel != 4) return;
  const SDL_PixelFormat *f = surface->format;
  // Each channel is cut to 8 bits, loses the low bits the format cannot hold and moves to its
  // place: with a loss of 0 and a shift of 16, r = 0x12 gives 0x120000.
  const uint32_t colour = ((static_cast<uint32_t>(r & 0xFF) >> f->Rloss) << f->Rshift) |
                          ((static_cast<uint32_t>(g & 0xFF) >> f->Gloss) << f->Gshift) |
                          ((static_cast<uint32_t>(b & 0xFF) >> f->Bloss) << f->Bshift);
  SurfaceLock lock(surface);
  for (int y = 0; y < surface->h; y++) {
    for (int x = 0; x < surface->w; x++) {
      const uint32_t pixel = surface_get_pixel(surface, x, y);
      // The whole word is compared, alpha bits included. Where alpha is the top byte, this spares
      // white with alpha 0, while opaque white, 0xffffffff, is tinted.
      if (pixel == 0xffffffu) continue;
      // Alpha is widened here and narrowed again below, so its bits come back unchanged; a format
      // without an alpha mask gives 0.
      const uint32_t alpha = ((pixel & f->Amask) >> f->Ashift) << f->Aloss;
      surface_put_pixel(surface, x, y, colour | (((alpha >> f->Aloss) << f->Ashift) & f->Amask));
    }
  }
}

void surface_draw_red_frame(SDL_Surface *surface) {
  if (!surface || surface->w <= 0 || surface->h <= 0) return;
  const uint32_t red = SDL_MapRGB(surface->format, 255, 0, 0);
  SurfaceLock lock(surface);
  for (int x = 0; x < surface->w; x++) {
    surface_put_pixel(surface, x, 0, red);
    surface_put_pixel(surface, x, surface->h - 1, red);
  }
  for (int y = 0; y < surface->h; y++) {
    surface_put_pixel(surface, 0, y, red);
    surface_put_pixel(surface, surface->w - 1, y, red);
  }
}

void surface_dump(SDL_Surface *surface) {
  if (!surface) return;
  SurfaceLock lock(surface);
  // The outer loop runs over x, so the printed picture is transposed.
  for (int x = 0; x < surface->w; x++) {
    for (int y = 0; y < surface->h; y++) {
      Uint8 r, g, b, a;
      SDL_GetRGBA(surface_get_pixel(surface, x, y), surface->format, &r, &g, &b, &a);
      printf("%.3i %.3i %.3i %.3i|", r, g, b, a);
    }
    printf("\n");
  }
  printf("=========\n");
}

void surface_flip_vertical(SDL_Surface *surface) {
  if (!surface || surface->h < 2 || surface->pitch <= 0) return;
  const size_t pitch = static_cast<size_t>(surface->pitch);
  // One row of scratch space serves every swap; it is freed below under the same allocation tag.
  auto *row = static_cast<uint8_t *>(mem_alloc(pitch, ALLOC_SURFACE_ROW));
  SurfaceLock lock(surface);
  auto *pixels = static_cast<uint8_t *>(surface->pixels);
  // An odd height leaves its middle row in place: 5 rows give 2 swaps, and row 2 stays.
  const int half = static_cast<int>(0.5f * static_cast<float>(surface->h));
  for (int i = 0; i < half; i++) {
    uint8_t *top = pixels + static_cast<size_t>(i) * pitch;
    uint8_t *bottom = pixels + static_cast<size_t>(surface->h - 1 - i) * pitch;
    memcpy(row, top, pitch);
    memcpy(top, bottom, pitch);
    memcpy(bottom, row, pitch);
  }
  mem_free(row, ALLOC_SURFACE_ROW);
}

// ---- textures ----

bool surface_to_texture(SDL_Surface *surface, unsigned *texture) {
  if (!surface || !texture) return false;
  // GL reads bytes R, G, B, A; any other layout is converted first.
  SDL_Surface *rgba = surface;
  if (surface->format->format != SDL_PIXELFORMAT_RGBA32) {
    rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    if (!rgba) return false;
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // Only level 0 is uploaded, and GL's default minifying filter needs mipmaps, without which the
  // texture would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // GL counts the row length in pixels, and RGBA32 has 4 bytes each: a pitch of 256 gives 64. This
  // makes GL step over any padding at the row ends.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rgba->pitch / 4);
  {
    // The inner block releases the lock before the converted surface can be freed.
    SurfaceLock lock(rgba);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, rgba->w, rgba->h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba->pixels);
  }
  // Unpack settings belong to the context, so a row length left here would skew later uploads of
  // other widths.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  // Only the converted copy is freed; the caller keeps its own surface.
  if (rgba != surface) SDL_FreeSurface(rgba);
  *texture = name;
  return true;
}

int load_player_texture(unsigned *texture, const char *name, Texture *image, int flatten) {
  if (!texture || !name || !image) return 1;
  // Refusing long names before the copy prevents a cut name from loading some other file.
  if (strlen(name) >= kPlayerTextureNameSize) return 1;
  char path[kPlayerTextureNameSize];
  n_strncpyz(path, name, sizeof path);
  // Lower-casing and tag removal come before the path check, so the check judges the very string
  // that is opened, and a name left empty is refused.
  ascii_to_lower(path);
  strip_clan_tag(path);
  // Player names come from peers: only a relative path inside the game directory.
  if (!is_safe_path_with_dirs(path) || path[0] == '\0') return 1;
  return load_tga_texture_file(texture, file_policy_fopen(FILE_GUEST_READER, path, "rb"), path, &image->width,
                               &image->height, &image->bpp, flatten != 0);
}

// ---- title-screen widgets ----

void ui::layout(int, int) {}
bool ui::hit_test() { return false; }

// Both edges count, so a widget with x 300 and w 300 is hit from 300 to 600, which is 301
// positions.
bool widget_contains(const ui &widget, int mouse_x, int mouse_y) {
  return widget.x <= mouse_x && mouse_x <= widget.x + widget.w && widget.y <= mouse_y &&
         mouse_y <= widget.y + widget.h;
}

namespace {

// In an 800 x 600 window the offsets (-100, -150) give the corner (300, 150). Until a layout has
// run, x and y are still 0, so hit tests need it first, and again after the window size changes.
void place_from_centre(ui &widget, int width, int height) {
  widget.x = width / 2 + widget.dx;
  widget.y = height / 2 + widget.dy;
}

bool mouse_on(const ui &widget) {
  int mx = 0;
  int my = 0;
  // SDL reports the position relative to the focused window, as of the last time events were
  // pumped.
  SDL_GetMouseState(&mx, &my);
  return widget_contains(widget, mx, my);
}

}  // namespace

void textbox::layout(int width, int height) { place_from_centre(*this, width, height); }
bool textbox::hit_test() { return mouse_on(*this); }
void button::layout(int width, int height) { place_from_centre(*this, width, height); }
bool button::hit_test() { return mouse_on(*this); }

// clang-format off
textbox title_textboxes[4] = {
  {-100, -150, 300, 20},
  {-100,  -90, 300, 20},
  {-100,  -50, 300, 20},
  {-100,  -10, 300, 20},
};
// Each row is dx, dy, width, height. The third button runs from 230 left of the centre to 10 right
// of it.
button title_buttons[3] = {
  {  50,  120,  50, 20},
  { 120,  120,  50, 20},
  {-230,   90, 240, 20},
};
// clang-format on
ui title_blank;
