#include "render/texture.h"

#include <GL/glew.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "render/draw_count.h"
#include "render/facade.h"
#include "render/png.h"
#include "sim/mem.h"

namespace {

constexpr int GENERATED_TEXTURE_BYTES = GENERATED_TEXTURE_SIZE * GENERATED_TEXTURE_SIZE * 4;

// Lower-cases A..Z only (paths are bytes, not text of any locale).
void lower_ascii(char *text) {
  for (; *text; text++) {
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
  }
}

// Removes the first "[tag]" of a path: when a '[' and a ']' exist, the first ']'
// stands more than one character after the first '[', and something follows it.
// "[]x" and "]a[b" keep their brackets.
void remove_bracket_tag(char *path) {
  char *open = strchr(path, '[');
  char *close = strchr(path, ']');
  if (!open || !close || close - open <= 1 || close[1] == '\0') return;
  memmove(open, close + 1, strlen(close + 1) + 1);
}

// The path of a texture file as load builds it; false when over 255 characters.
bool build_texture_path(char path[TEXTURE_NAME_SIZE], const char *source, const char *suffix,
                        bool exact) {
  int n = snprintf(path, TEXTURE_NAME_SIZE, "%s%s", source, suffix);
  if (n < 0 || n >= TEXTURE_NAME_SIZE) return false;
  if (!exact) {
    lower_ascii(path);
    remove_bracket_tag(path);
  }
  return true;
}

// A colour component as a byte: negative (and NaN) gives 0, above 1 gives 255.
unsigned char colour_byte(float c) {
  if (!(c > 0.0f)) return 0;
  if (c > 1.0f) c = 1.0f;
  return static_cast<unsigned char>(static_cast<int>(c * 255.0f));
}

// A texel's four bytes R, G, B, 255 as one word, in memory order.
uint32_t texel_word(const float c[3]) {
  const unsigned char bytes[4] = {colour_byte(c[0]), colour_byte(c[1]), colour_byte(c[2]), 255};
  uint32_t word;
  memcpy(&word, bytes, sizeof word);
  return word;
}

void fill_texels(uint32_t *row, int from, int to, uint32_t word) {
  for (int i = from; i < to; i++) row[i] = word;
}

// Copies row `first` of a square generated image over rows first + 1 .. end - 1,
// doubling the copied block each time: a few large copies instead of many short ones.
void repeat_row(unsigned char *pixels, int first, int end) {
  const size_t row_bytes = GENERATED_TEXTURE_SIZE * 4;
  unsigned char *start = pixels + first * row_bytes;
  for (int done = 1; first + done < end; done *= 2) {
    int count = done < end - first - done ? done : end - first - done;
    memcpy(start + done * row_bytes, start, count * row_bytes);
  }
}

}  // namespace

// ---- the record ----

void *Texture::operator new(size_t size) { return mem_alloc(size, ALLOC_RENDER); }
void Texture::operator delete(void *ptr) { mem_free(ptr, ALLOC_RENDER); }

void Texture::init() {
  GLuint name_id = 0;
  glGenTextures(1, &name_id);
  id = name_id;
  width = GENERATED_TEXTURE_SIZE;
  height = GENERATED_TEXTURE_SIZE;
  tint[0] = tint[1] = tint[2] = 1.0f;
  pixels = nullptr;
  name[0] = '\0';
  loaded = false;
}

void Texture::init_and_load(const char *dir, const char *request, LoadStatus *status) {
  init();
  if (!load(dir, request, 0)) {
    load_failed(status, stderr, "failed to load texture %s/%s", dir ? dir : "", request ? request : "");
    tint[1] = 0.0f;
  } else {
    load_succeeded(status);
  }
}

void Texture::init_from_path(const char *path, LoadStatus *status) {
  init();
  char file[TEXTURE_NAME_SIZE];
  if (!path || !build_texture_path(file, path, "", false)) {
    load_failed(status, nullptr, "texture name too long: %s", path ? path : "");
    return;
  }
  loaded = load_tga_texture(&id, file, &width, &height, &bpp, false, status) == 0;
}

void Texture::init_from_file(FILE *file, const char *path, LoadStatus *status) {
  init();
  loaded = load_tga_texture_file(&id, file, path, &width, &height, &bpp, false, status) == 0;
}

bool texture_file_path(char path[TEXTURE_NAME_SIZE], const char *source) {
  return source && build_texture_path(path, source, "", false);
}

bool Texture::load(const char *dir, const char *request, int flatten, LoadStatus *status, FileGuest who) {
  return load_named(dir, request, flatten, false, status, who);
}

bool Texture::load_exact(const char *dir, const char *request, int flatten, LoadStatus *status, FileGuest who) {
  return load_named(dir, request, flatten, true, status, who);
}

bool Texture::load_named(const char *dir, const char *request, int flatten, bool exact,
                         LoadStatus *status, FileGuest who) {
  char formatted[TEXTURE_NAME_SIZE];
  int n = dir && request ? snprintf(formatted, sizeof formatted, "%s/%s", dir, request) : -1;
  // An over-long name fails like a missing file, rather than loading whatever
  // file the cut name happens to reach.
  if (n < 0 || n >= TEXTURE_NAME_SIZE) {
    name[0] = '\0';
    loaded = false;
    load_failed(status, nullptr, "texture name too long: %s/%s", dir ? dir : "", request ? request : "");
    return false;
  }
  if (loaded && strcmp(formatted, name) == 0) {
    load_succeeded(status);
    return true;
  }
  memcpy(name, formatted, static_cast<size_t>(n) + 1);
  loaded = false;

  char path[TEXTURE_NAME_SIZE];
  if (!build_texture_path(path, name, ".tga", exact)) {
    name[0] = '\0';
    load_failed(status, nullptr, "texture name too long: %s/%s", dir, request);
    return false;
  }
  // A guest's name is a plain relative one: the game folder's "./" goes.
  const char *opened = who != FILE_GAME_ITSELF && strncmp(path, "./", 2) == 0 ? path + 2 : path;
  if (load_tga_texture_file(&id, file_policy_fopen(who, opened, "rb"), path, &width, &height, &bpp, flatten != 0,
                            status, who == FILE_GUEST_SCRIPT ? SCRIPT_TEXTURE_SIDE : 0) != 0) {
    name[0] = '\0';
    return false;
  }
  loaded = true;
  return true;
}

void Texture::destroy() {
  GLuint name_id = id;
  glDeleteTextures(1, &name_id);
  id = 0;
}

void Texture::bind(int modulate) {
  glBindTexture(GL_TEXTURE_2D, id);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, modulate ? GL_MODULATE : GL_DECAL);
}

// ---- generated textures ----

void Texture::upload_generated() {
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  mem_free(pixels, ALLOC_RENDER);
  pixels = nullptr;
  loaded = true;
}

void Texture::make_gradient(const float colour_a[3], const float colour_b[3], int shape,
                            bool foot) {
  float a[3], b[3], d[3];
  for (int i = 0; i < 3; i++) {
    a[i] = colour_a[i] > 1.0f ? 1.0f : colour_a[i];
    b[i] = colour_b[i] > 1.0f ? 1.0f : colour_b[i];
    d[i] = a[i] - b[i];
  }
  bpp = 32;
  width = GENERATED_TEXTURE_SIZE;
  height = GENERATED_TEXTURE_SIZE;
  pixels = static_cast<unsigned char *>(mem_alloc(GENERATED_TEXTURE_BYTES, ALLOC_RENDER));

  // a - d x step / span: the ramp every layout is made of.
  auto ramp = [&](int step, float span) {
    float c[3];
    for (int i = 0; i < 3; i++) c[i] = a[i] - d[i] * static_cast<float>(step) / span;
    return texel_word(c);
  };
  // b + d x step / span: the foot's rising edge.
  auto rise = [&](int step, float span) {
    float c[3];
    for (int i = 0; i < 3; i++) c[i] = b[i] + d[i] * static_cast<float>(step) / span;
    return texel_word(c);
  };
  const uint32_t word_a = texel_word(a), word_b = texel_word(b);
  constexpr int N = GENERATED_TEXTURE_SIZE, BOX_RAMP = 102, BOX_BAND = 26;

  // Layouts that ramp across the columns repeat one row; compute it once.
  uint32_t across[N] = {};
  if (shape == 2 || (shape == 1 && !foot)) {
    const float span = static_cast<float>(shape == 2 ? N : BOX_RAMP);
    for (int c = 0; c < N; c++) across[c] = ramp(c, span);
  }

  uint32_t *rows = reinterpret_cast<uint32_t *>(pixels);
  if (shape == 0) {
    for (int r = 0; r < N; r++) fill_texels(rows + r * N, 0, N, ramp(r, 128.0f));
  } else if (shape == 2) {
    memcpy(rows, across, sizeof across);
    repeat_row(pixels, 0, N);
  } else if (shape == 1 && !foot) {
    // Three runs of equal rows: the ramp beside b, beside a, beside nothing.
    const int band_start[3] = {0, BOX_BAND, 2 * BOX_BAND};
    const uint32_t right[3] = {word_b, word_a, 0};
    for (int band = 0; band < 3; band++) {
      uint32_t *row = rows + band_start[band] * N;
      memcpy(row, across, BOX_RAMP * sizeof(uint32_t));
      fill_texels(row, BOX_RAMP, N, right[band]);
      repeat_row(pixels, band_start[band], band < 2 ? band_start[band + 1] : N);
    }
  } else if (shape == 1) {
    for (int r = 0; r < N; r++) {
      uint32_t left = r < 32 ? rise(r, 32.0f)
                             : (r < 64 ? word_a : (r < 96 ? ramp(r - 64, 32.0f) : word_b));
      // Columns 102 and up carry the same ramp twice over rows 0-51; below, nothing.
      uint32_t right = r < BOX_BAND ? ramp(r, 26.0f)
                                    : (r < 2 * BOX_BAND ? ramp(r - BOX_BAND, 26.0f) : 0);
      fill_texels(rows + r * N, 0, BOX_RAMP, left);
      fill_texels(rows + r * N, BOX_RAMP, N, right);
    }
  } else {
    // An unknown shape writes no texel: the texture is transparent black.
    memset(pixels, 0, GENERATED_TEXTURE_BYTES);
  }
  upload_generated();
}

void Texture::make_two_tone(const float a[3], const float b[3]) {
  bpp = 32;
  width = GENERATED_TEXTURE_SIZE;
  height = GENERATED_TEXTURE_SIZE;
  pixels = static_cast<unsigned char *>(mem_alloc(GENERATED_TEXTURE_BYTES, ALLOC_RENDER));
  uint32_t *row = reinterpret_cast<uint32_t *>(pixels);
  fill_texels(row, 0, width / 2, texel_word(a));
  fill_texels(row, width / 2, width, texel_word(b));
  repeat_row(pixels, 0, height);
  upload_generated();
}

// ---- 2D drawing ----

void draw_2d_quad_and_restore(float w, float h) {
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(0.0f, h);
  glTexCoord2f(0.0f, 1.0f);
  glVertex2f(0.0f, 0.0f);
  glTexCoord2f(1.0f, 1.0f);
  glVertex2f(w, 0.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex2f(w, h);
  glEnd();
  glPopMatrix();
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_LIGHTING);
  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
}


void Texture::draw_2d(float x, float y, float scale_x, float scale_y) {
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(x, y, 0.0f);
  glScalef(scale_x, scale_y, 1.0f);
  glShadeModel(GL_FLAT);
  // Blending itself stays as the caller set it.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDepthMask(GL_FALSE);
  glColor3fv(tint);
  glBindTexture(GL_TEXTURE_2D, id);
  // A white tint changes no texel, so the quad takes the texel as it is: the same
  // pixels, but a fragment program of its own rather than a second build of the
  // text's (the GUI's glyphs are modulated by their colour), which Mesa's software
  // driver compiles anew on every other start.
  const bool white = tint[0] == 1.0f && tint[1] == 1.0f && tint[2] == 1.0f;
  GLint mode = GL_MODULATE;
  if (white) {
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  }
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  draw_2d_quad_and_restore(w, h);
  if (white) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
}

void Texture::draw_2d_plain(float x, float y) {
  glPushMatrix();
  glTranslatef(x, y, 0.0f);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, id);
  glColor3fv(tint);
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2i(0, height);
  glTexCoord2f(0.0f, 1.0f);
  glVertex2i(0, 0);
  glTexCoord2f(1.0f, 1.0f);
  glVertex2i(width, 0);
  glTexCoord2f(1.0f, 0.0f);
  glVertex2i(width, height);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  glPopMatrix();
}

void Texture::draw_2d_sized(float x, float y, float w, float h) {
  const double lo[3] = {x, y, 0};
  const double hi[3] = {static_cast<double>(x) + w, static_cast<double>(y) + h, 0};
  if (!render_count_box(1, 4, RENDER_COUNT_TEXTURED_WEIGHT, lo, hi, RENDER_COUNT_WINDOW)) return;
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(x, y, 0.0f);
  glShadeModel(GL_FLAT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glBindTexture(GL_TEXTURE_2D, id);
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 1.0f);
  glVertex2f(0.0f, 0.0f);
  glTexCoord2f(1.0f, 1.0f);
  glVertex2f(w, 0.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex2f(w, h);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(0.0f, h);
  glEnd();
  glPopMatrix();
  // The current colour is the caller's, and texturing stays on for the next picture.
  glEnable(GL_CULL_FACE);
}

// The modulated quad of draw_2d_modulated and draw_2d_region: corners (0, h),
// (0, 0), (w, 0), (w, h) with the texture coordinates st, two per corner.
static void draw_modulated_quad(const Texture &texture, float x, float y, int w, int h,
                                const float st[8]) {
  glPushMatrix();
  glTranslatef(x, y, 0.0f);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBindTexture(GL_TEXTURE_2D, texture.id);
  glColor3fv(texture.tint);
  const int corners[8] = {0, h, 0, 0, w, 0, w, h};
  glBegin(GL_QUADS);
  for (int i = 0; i < 4; i++) {
    glTexCoord2f(st[2 * i], st[2 * i + 1]);
    glVertex2i(corners[2 * i], corners[2 * i + 1]);
  }
  glEnd();
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glPopMatrix();
}

void Texture::draw_2d_modulated(float x, float y, int w, int h) {
  const float st[8] = {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f};
  draw_modulated_quad(*this, x, y, w, h, st);
}

void Texture::draw_2d_region(float x, float y, int w, int h, float u, float v, float size) {
  const float st[8] = {u, v + size, u, v, u + size, v, u + size, v + size};
  draw_modulated_quad(*this, x, y, w, h, st);
}

// ---- decals and sprites ----

// Shader renderers leave a GLSL program bound; fixed-function drawing needs none.
// Without the loader's entry point (no GL 2.0) there is no program to release.
static void release_program() {
  if (glUseProgram) glUseProgram(0);
}

void Texture::draw_decal(bool multiply, float x, float y, float z, float scale) {
  release_program();
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glShadeModel(GL_FLAT);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, id);
  glEnable(GL_BLEND);
  if (multiply)
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
  else
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // Scale first, so the position is scaled too.
  glScalef(scale, scale, 1.0f);
  glTranslatef(x, y, z);

  glBegin(GL_QUADS);
  glNormal3f(0.0f, 0.0f, 1.0f);
  glTexCoord2f(0.0f, 0.0f);
  glVertex3f(-2.0f, -1.0f, 0.0f);
  glTexCoord2f(0.0f, 1.0f);
  glVertex3f(-2.0f, 1.0f, 0.0f);
  glTexCoord2f(1.0f, 1.0f);
  glVertex3f(0.0f, 1.0f, 0.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex3f(0.0f, -1.0f, 0.0f);
  glEnd();

  glPopMatrix();
  if (multiply) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  // Callers go on drawing in the modelview matrix.
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_TEXTURE_GEN_T);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_CULL_FACE);
}

void Texture::draw_billboard(bool subtract, float x, float y, float z, float size, float r,
                             float g, float b, float a) {
  release_program();
  glDisable(GL_LIGHTING);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glShadeModel(GL_FLAT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, id);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  if (subtract && glBlendEquation) glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);

  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // The view matrix's rotation, read as the body rotation, cancels the camera's
  // turn: the quad faces the viewer.
  GLfloat view[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, view);
  const float position[3] = {x, y, z};
  render_push_transform(position, view);

  const float h = 0.2f * size;
  glColor4f(r, g, b, a);
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 1.0f);
  glVertex3f(-h, h, 0.0f);
  glTexCoord2f(1.0f, 1.0f);
  glVertex3f(h, h, 0.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex3f(h, -h, 0.0f);
  glTexCoord2f(0.0f, 0.0f);
  glVertex3f(-h, -h, 0.0f);
  glEnd();

  glPopMatrix();
  glPopMatrix();
  if (glBlendEquation) glBlendEquation(GL_FUNC_ADD);
  glDisable(GL_BLEND);
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_TEXTURE_GEN_T);
  glEnable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
  glEnable(GL_BLEND);
}

void draw_test_quad() {
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2i(100, 100);
  glTexCoord2f(1.0f, 0.0f);
  glVertex2i(228, 100);
  glTexCoord2f(1.0f, 1.0f);
  glVertex2i(228, 228);
  glTexCoord2f(0.0f, 1.0f);
  glVertex2i(100, 228);
  glEnd();
  glEnable(GL_CULL_FACE);
}

// ---- PNG ----

bool Texture::load_png(unsigned *id, const char *path, LoadStatus *status) {
  FileBytes file = {nullptr, 0};
  if (!path || !read_file_bytes(&file, path)) {
    load_failed(status, nullptr, "Unable to open %s", path ? path : "");
    return false;
  }
  unsigned char *rgba = nullptr;
  uint64_t w = 0, h = 0;
  const int failed = decode_png(&rgba, &w, &h, file.data, file.size);
  free_file_bytes(&file);
  if (failed) {
    load_failed(status, nullptr, "PNG error %i in %s", failed, path);
    return false;
  }
  // GL refuses a side above its limit in the upload itself, which reports nothing.
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  if (w > static_cast<uint64_t>(limit) || h > static_cast<uint64_t>(limit)) {
    mem_free(rgba, ALLOC_RENDER);
    load_failed(status, nullptr, "texture %s is larger than %i pixels a side", path, static_cast<int>(limit));
    return false;
  }
  // PNG rows run top first, GL rows bottom first.
  const size_t stride = static_cast<size_t>(w) * 4;
  unsigned char *row = static_cast<unsigned char *>(mem_alloc(stride, ALLOC_RENDER));
  for (size_t top = 0, bottom = h - 1; top < bottom; top++, bottom--) {
    memcpy(row, rgba + top * stride, stride);
    memcpy(rgba + top * stride, rgba + bottom * stride, stride);
    memcpy(rgba + bottom * stride, row, stride);
  }
  mem_free(row, ALLOC_RENDER);
  glBindTexture(GL_TEXTURE_2D, *id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0,
               GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  mem_free(rgba, ALLOC_RENDER);
  load_succeeded(status);
  return true;
}

bool read_file_bytes(FileBytes *out, const char *path) {
  out->data = nullptr;
  out->size = 0;
  FILE *file = fopen(path, "rb");
  if (!file) return false;
  struct stat st;
  bool ok = fstat(fileno(file), &st) == 0 && st.st_size >= 0;
  if (ok && st.st_size > 0) {
    out->size = static_cast<size_t>(st.st_size);
    out->data = static_cast<unsigned char *>(mem_alloc(out->size, ALLOC_RENDER));
    ok = fread(out->data, 1, out->size, file) == out->size;
  }
  fclose(file);
  if (!ok) free_file_bytes(out);
  return ok;
}

void free_file_bytes(FileBytes *bytes) {
  mem_free(bytes->data, ALLOC_RENDER);
  bytes->data = nullptr;
  bytes->size = 0;
}

// ---- TGA upload ----

static_assert(TGA_FORMAT_LUMINANCE == GL_LUMINANCE &&
                  TGA_FORMAT_LUMINANCE_ALPHA == GL_LUMINANCE_ALPHA && TGA_FORMAT_RGB == GL_RGB &&
                  TGA_FORMAT_RGBA == GL_RGBA,
              "the decoder's formats are GL's");

int texture_side_limit = 0;

bool downloaded_texture_readable(const char *path) {
  int width = 0, height = 0, depth = 0;
  TgaImage *image = read_tga_file(file_policy_fopen(FILE_GAME_BENEATH, path, "rb"), path, &width, &height,
                                  &depth, nullptr, DOWNLOADED_TEXTURE_SIDE);
  const bool decoded = image && image->pixels;
  free_tga_image(image);
  return decoded;
}

int load_tga_texture(unsigned *id, const char *path, int *width, int *height, int *bpp,
                     bool flatten, LoadStatus *status) {
  return load_tga_texture_file(id, path ? fopen(path, "rb") : nullptr, path, width, height, bpp, flatten, status);
}

int load_tga_texture_file(unsigned *id, FILE *file, const char *path, int *width, int *height, int *bpp,
                          bool flatten, LoadStatus *status, int max_side) {
  // GL refuses a side above its limit in the upload itself, which reports nothing:
  // the texture would read as loaded with no image in it. The reader refuses it by
  // the header, so that no side past a limit is ever decoded.
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  if (texture_side_limit > 0 && texture_side_limit < limit) limit = texture_side_limit;
  if (max_side > 0 && max_side < limit) limit = max_side;
  TgaImage *image = read_tga_file(file, path, width, height, bpp, status, static_cast<int>(limit));
  if (!image) return 1;
  if (!image->pixels) {
    free_tga_image(image);
    return load_failed(status, nullptr, "Unable to read %s", path);
  }
  // Without a GL context the limit reads 0, and every picture is refused here.
  if (image->width > limit || image->height > limit) {
    free_tga_image(image);
    *bpp = 0;
    return load_failed(status, nullptr, "texture %s is larger than %i pixels a side", path, static_cast<int>(limit));
  }
  glBindTexture(GL_TEXTURE_2D, *id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const size_t count = static_cast<size_t>(image->width) * image->height;
  if (flatten && image->components == 4) {
    // Over white: c' = ((c - 255) a + 255 x 255) >> 8, then opaque.
    for (size_t i = 0; i < count; i++) {
      unsigned char *p = image->pixels + i * 4;
      int alpha = p[3];
      for (int k = 0; k < 3; k++)
        p[k] = static_cast<unsigned char>(((p[k] - 255) * alpha + 65025) >> 8);
      p[3] = 255;
    }
  }
  // Rows of RGB and grey images are not 4-byte multiples at small sides; under
  // GL's default alignment of 4 the upload would read past the buffer looking
  // for row padding.
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The internal format is the component count, as GL 1.0 had it.
  glTexImage2D(GL_TEXTURE_2D, 0, image->components, image->width, image->height, 0,
               image->format, GL_UNSIGNED_BYTE, image->pixels);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  free_tga_image(image);
  load_succeeded(status);
  return 0;
}
