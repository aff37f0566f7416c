// The three ways the chat can be kept on screen without drawing every glyph every
// frame ("chatcache" 1: copies of the window, 2: an SDL surface printed glyph by
// glyph and uploaded as a texture, 3: a framebuffer texture), the upload of an SDL
// surface into a texture, and a debugging check of the GL enable state.
//
// Each renderer's constructor creates all three caches (whatever "chatcache" says)
// and Render::release destroys them. Main thread only, GL context current.
//
// Choices worth knowing:
// - With "width" 513..768 the copies 1 and 2 are neither refreshed nor drawn: the
//   copy only refreshes them above 768, so drawing them there would show a stale
//   or never-filled picture beside the chat.
// - The GL state check reports a changed row as "GL state changed: ..." (nothing
//   parses the line).
#pragma once

#include <cstdint>

struct SDL_Surface;

constexpr int TEXT_OVERLAY_SIZE = 1024;  // the overlay surface and texture are square
constexpr int TEXT_OVERLAY_VISIBLE = 512;  // overlay rows 0..511 fill the window's bottom 512 rows
constexpr int SCREEN_COPIES = 3;
constexpr int SCREEN_COPY_MAIN = 512;   // copy 0 is 512 x 512
constexpr int SCREEN_COPY_SIDE = 256;   // copies 1 and 2 are 256 x 256
constexpr int SCREEN_COPY_SIDE_MIN_WIDTH = 768;  // copies 1 and 2 only for wider windows
constexpr int CHAT_CACHE_SIZE = 1024;   // the chat framebuffer is square

// ---- module state ----

extern unsigned text_overlay_texture;
extern SDL_Surface *text_overlay_surface;  // 1024 x 1024, bytes R, G, B, A in memory
extern unsigned screen_copy_textures[SCREEN_COPIES];
extern unsigned chat_cache_texture;
extern unsigned chat_cache_depth;
extern unsigned chat_cache_framebuffer;

// ---- text overlay ----

// Makes the overlay texture and its 1024 x 1024 RGBA surface. A failed surface
// leaves text_overlay_surface null; printing then draws nothing.
void text_overlay_create();
// Frees both; ids and pointer back to 0 / null. Safe to call twice.
void text_overlay_destroy();
// Fills the surface with transparent white (255, 255, 255, 0).
void text_overlay_clear();
// Blits the glyph of code in font slot font, tinted with current_colour, at (x, y)
// in overlay pixels (truncated). Nothing without a glyph source or surface.
void text_overlay_print(int font, int code, float x, float y);
// Prints a 16-bit zero-terminated text with the chat markup ("^NN" colour row,
// "!NNN" glyph code; codes up to 0x1F and the byte-order marks skipped) starting at
// window position (x, y); y is moved into the overlay by the window height. A null
// text prints nothing.
void text_overlay_print_coded(int font, const uint16_t *text, float x, float y);
// Uploads the surface into text_overlay_texture.
void text_overlay_upload();
// Draws the overlay texture over the window (rows 0..511 onto the bottom 512 rows).
void text_overlay_draw();

// ---- surfaces ----

// Uploads a 24- or 32-bit surface into texture (LINEAR filtering) and returns the
// texture id; other pixel sizes (and a null surface) upload nothing.
unsigned upload_surface_texture(SDL_Surface *surface, unsigned texture);

// ---- screen copies ----

void create_screen_textures();
void destroy_screen_textures();
// Copies the window's bottom-left 512 x 512 pixels into copy 0, and above a width of
// 768 the 256 x 512 beside them into copies 1 and 2.
void copy_screen_textures();
// Shows the copies where they were taken (copies 1 and 2 only above a width of 768).
void draw_screen_textures();
// A size x size textured quad with its top-left corner at window (x, y), texture row
// 0 at the bottom edge, so a framebuffer copy shows upright.
void draw_texture_quad(unsigned texture, float x, float y, float size);

// ---- chat cache framebuffer ----

// Makes the 1024 x 1024 colour texture, depth renderbuffer and framebuffer. When the
// framebuffer is not complete (or framebuffers are missing): "error" on stdout and
// "chatcache" set to 0, never set back.
void create_chat_cache();
void destroy_chat_cache();
// Binds the framebuffer and clears colour and depth; true when bound. A missing or
// incomplete framebuffer falls back as creation does ("error", "chatcache" 0) and
// binds nothing: the caller then draws nothing into it.
bool chat_cache_begin();
// Back to the window's framebuffer.
void chat_cache_end();
// Shows the chat cache texture with its bottom row on the window's bottom row.
void draw_chat_cache();
// As draw_texture_quad.
void draw_texture_quad_top(unsigned texture, float x, float y, float size);

// The framebuffer status query of create_chat_cache and chat_cache_begin; tests
// replace it to force an incomplete framebuffer. Returns a GL framebuffer status.
extern unsigned (*chat_cache_status)();

// ---- GL state check (debugging only) ----

constexpr int GL_BOOL_STATE_ROWS = 24;
constexpr int GL_INT_STATE_ROWS = 277;

struct GlStateRow {
  unsigned name;      // the GL enum
  const char *label;  // its name, as printed
  int expected;       // the default the game expects (boolean rows only)
};

extern const GlStateRow gl_bool_state_table[GL_BOOL_STATE_ROWS];
extern const GlStateRow gl_int_state_table[GL_INT_STATE_ROWS];

// Reads every boolean row into the module's "pre" array / into out.
void gl_state_snapshot_pre();
void gl_state_snapshot(unsigned char out[GL_BOOL_STATE_ROWS]);
// Reads the rows again and reports each row that differs from the "pre" snapshot
// ("GL state changed: label name pre=P != post=Q"), then, when any did, every row and
// "checking label die N". Returns the number of differences.
int gl_state_check(const char *label);
// The same report over the caller's two snapshots.
int gl_state_compare(const char *label, const unsigned char pre[GL_BOOL_STATE_ROWS],
                     const unsigned char post[GL_BOOL_STATE_ROWS]);
// Prints "label name is not D" for each row away from its default; returns their number.
int gl_state_check_defaults(const char *label);
// Prints every boolean row with its current value and default, then a blank line.
void gl_state_dump();
// Prints every integer row's first value ("index name value") and their sum; leaves
// no GL error behind.
void gl_state_dump_ints();
