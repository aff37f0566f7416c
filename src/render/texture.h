// The texture record: a GL texture object with the name it was loaded under, its
// size and a tint; loading from TGA files by folder and name, generated two-colour
// textures for body parts, and the small immediate-mode drawings of 2D pictures,
// floor decals and camera-facing sprites, and the upload of TGA files (the decoder
// itself is render/tga.h).
// Main thread only, with the GL context current.
#pragma once

#include <cstddef>

#include "render/tga.h"
#include "sim/file_policy.h"
#include "sim/load_status.h"

constexpr int TEXTURE_NAME_SIZE = 256;  // names and file paths hold at most 255 characters
constexpr int GENERATED_TEXTURE_SIZE = 128;

struct Texture {
  // "folder/name" as last requested from load (no extension); empty after init and
  // after a failed load. Generators leave it alone: only `loaded` decides whether
  // the same name is read again.
  char name[TEXTURE_NAME_SIZE] = {};
  unsigned id = 0;                  // GL texture name from init; 0 after destroy
  unsigned char *pixels = nullptr;  // only while a texture is generated
  int bpp = 0;                      // the file's bits per pixel; 32 for generated textures
  int width = GENERATED_TEXTURE_SIZE;
  int height = GENERATED_TEXTURE_SIZE;
  float tint[3] = {1.0f, 1.0f, 1.0f};  // colour of the 2D drawings; magenta after a failed
                                       // init_and_load
  bool loaded = false;

  // Texture records live on the counted heap (ALLOC_RENDER); the owner news and
  // deletes them, after destroy() has released the GL name.
  static void *operator new(size_t size);
  static void operator delete(void *ptr);

  // Reserves a GL texture name; 128 x 128, tint white, no name, not loaded.
  void init();
  // init, then load(dir, name) without flattening. On failure prints
  // "failed to load texture <dir>/<name>" (also into status) and turns the tint
  // magenta.
  void init_and_load(const char *dir, const char *name, LoadStatus *status = nullptr);
  // init, then reads the TGA file at path (lower-cased, first bracket tag removed).
  // name stays empty; loaded tells whether it worked, status (optional) why not.
  void init_from_path(const char *path, LoadStatus *status = nullptr);
  // init, then reads the TGA file opened already at path (texture_file_path's;
  // a guest's name through the file policy), closing it; a null file did not open.
  void init_from_file(FILE *file, const char *path, LoadStatus *status = nullptr);
  // Reads "<dir>/<name>.tga" into the texture unless that same name is loaded
  // already. Only the file path is lower-cased and loses its first "[tag]"; the
  // name keeps the request. A name or path over 255 characters ("texture name too
  // long: <dir>/<name>", printed nowhere), or an unreadable file, fails: name
  // emptied, not loaded, the GL image left as it was. status (optional) gets the
  // outcome with load_tga_texture's report.
  // A guest's name (who) is read through the file policy, "./" (dir ".") dropped.
  bool load(const char *dir, const char *name, int flatten, LoadStatus *status = nullptr,
            FileGuest who = FILE_GAME_ITSELF);
  // As load, with the path exactly "<dir>/<name>.tga".
  bool load_exact(const char *dir, const char *name, int flatten, LoadStatus *status = nullptr,
                  FileGuest who = FILE_GAME_ITSELF);
  bool is_loaded() const { return loaded; }
  // The next load reads its file again, even for the same name.
  void invalidate() { loaded = false; }
  // Deletes the GL texture; id becomes 0. The record is deleted by its owner.
  void destroy();
  // Binds the texture with environment MODULATE (modulate non-zero) or DECAL.
  void bind(int modulate);

  // A 128 x 128 ramp from colour a to colour b laid out for a body part's shape:
  // 0 sphere (down the rows), 1 box (foot picks the foot layout), 2 capsule
  // (across the columns). Components are limited to 0..1; texels a shape leaves
  // unwritten are transparent black.
  void make_gradient(const float a[3], const float b[3], int shape, bool foot);
  // 128 x 128: left half colour a, right half colour b (components limited to 0..1).
  void make_two_tone(const float a[3], const float b[3]);

  // 2D pictures, in the 2D projection the caller has loaded. Each sets and
  // restores exactly the GL state its drawing needs (see texture.cpp).
  void draw_2d(float x, float y, float scale_x, float scale_y);
  void draw_2d_plain(float x, float y);
  void draw_2d_sized(float x, float y, float w, float h);
  void draw_2d_modulated(float x, float y, int w, int h);
  // The square region (u, v)..(u + size, v + size) of the texture stretched over w x h.
  void draw_2d_region(float x, float y, int w, int h, float u, float v, float size);
  // A square in the plane z covering scale (x - 2) .. scale x by scale (y - 1) ..
  // scale (y + 1); multiply blends (ZERO, SRC_COLOR) to darken what is below.
  void draw_decal(bool multiply, float x, float y, float z, float scale);
  // A camera-facing additive sprite of half-size 0.2 x size at (x, y, z);
  // subtract darkens instead. Needs an active renderer.
  void draw_billboard(bool subtract, float x, float y, float z, float size, float r, float g,
                      float b, float a);

  // Decodes a PNG file and uploads it as RGBA with linear filters, rows reversed, into
  // texture *id. False (nothing uploaded) when the file cannot be read or decoded or
  // a side is above GL_MAX_TEXTURE_SIZE; nothing is printed, status (optional) gets
  // "Unable to open <path>", "PNG error <PngResult> in <path>" or "texture <path> is
  // larger than <limit> pixels a side". Sets no field of any texture.
  static bool load_png(unsigned *id, const char *path, LoadStatus *status = nullptr);

 private:
  bool load_named(const char *dir, const char *request, int flatten, bool exact, LoadStatus *status,
                  FileGuest who = FILE_GAME_ITSELF);
  void upload_generated();
};

// A texture that exists and holds a picture (a null texture holds none).
inline bool texture_loaded(const Texture *t) { return t && t->is_loaded(); }

// A check picture with the bound texture: the quad (100, 100)..(228, 228).
void draw_test_quad();

// ---- TGA upload ----

// The largest side load_tga_texture uploads; 0 means GL_MAX_TEXTURE_SIZE. GL's
// limit on a software renderer is as large as the largest side a TGA file can
// declare, so tests lower this one to reach the refusal with a small image.
extern int texture_side_limit;

// read_tga (render/tga.h), then uploads the image into the existing texture *id
// with linear filters and no mipmaps, rows packed (unpack alignment 1 for the
// upload, the caller's alignment restored). With flatten a four-channel image is
// composited over white and made opaque. 0 on success; 1 when the reader fails
// (its message already printed) or a side is above the GL limit (texture_side_limit:
// "texture <path> is larger than <limit> pixels a side", printed nowhere), the
// texture's image then left as it was and *bpp 0. status (optional) gets the
// outcome with the reader's report.
int load_tga_texture(unsigned *id, const char *path, int *width, int *height, int *bpp,
                     bool flatten, LoadStatus *status = nullptr);
// The same over file, opened already at path and closed here; a side above
// max_side (when above 0) is refused as one above the GL limit. Both limits are
// checked on the file's header, before anything is decoded.
int load_tga_texture_file(unsigned *id, FILE *file, const char *path, int *width, int *height, int *bpp,
                          bool flatten, LoadStatus *status = nullptr, int max_side = 0);

// The largest side of a picture a script has the game load (the texture beside a
// model of its obj lines): 1024, four MiB of pixels decoded in some 35 ms under the
// sanitizers, where the largest side a file may declare (16384) would take a
// gigabyte and seconds, from a run-length file of 10 MiB a script may write.
constexpr int SCRIPT_TEXTURE_SIDE = 1024;
// The largest side of a texture taken from the network (a player's picture a game
// server offers, a texture list's): 1024, the finest a fighter's part is drawn;
// with alpha, half the largest file the game downloads (DOWNLOAD_DEFAULT_SIZE_CAP).
constexpr int DOWNLOADED_TEXTURE_SIDE = 1024;
// True when the file at path, beneath the game folder, decodes with read_tga
// within DOWNLOADED_TEXTURE_SIDE: what a downloaded texture must be before it
// replaces one (download_checks.texture_readable). Needs no GL context.
bool downloaded_texture_readable(const char *path);

// The file init_from_path reads for source (lower-cased, first bracket tag
// removed); false when over 255 characters.
bool texture_file_path(char path[TEXTURE_NAME_SIZE], const char *source);

// The end of a textured 2D draw, which pushed the modelview and bound its texture:
// the quad w by h from the origin (the texture's rows upside down), then the 3D
// state back: the modelview popped, texturing off, lighting, culling, the depth
// test and depth writes on.
void draw_2d_quad_and_restore(float w, float h);

// ---- files and PNG ----

struct FileBytes {
  unsigned char *data;  // counted heap (ALLOC_RENDER); null when empty
  size_t size;
};

// Reads a whole file; false when it cannot be opened or read.
bool read_file_bytes(FileBytes *out, const char *path);
void free_file_bytes(FileBytes *bytes);

// decode_png, the decoder behind Texture::load_png, is in render/png.h.
