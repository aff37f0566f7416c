// Text overlay, screen copies and chat cache: see text_overlay.h.
#include "render/text_overlay.h"

#include <GL/glew.h>
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "options/options.h"
#include "render/draw_colour.h"
#include "render/fonts.h"
#include "render/render.h"
#include "render/surfaces.h"
#include "render/texture.h"
#include "sim/mem.h"

// The GL names and the surface below are state shared by three separate facilities: glyphs blitted
// on the CPU and uploaded as one texture, copies of the framebuffer, and an offscreen framebuffer
// holding the chat. Each facility has a create and a destroy that set and zero its own names, and
// 0 or null means "not made". The overlay goes through clear, print, upload and draw in that
// order, because prints change only the surface until an upload hands it to GL.
unsigned text_overlay_texture = 0;
SDL_Surface *text_overlay_surface = nullptr;
// Index 0 is the large copy at the left, 1 the lower and 2 the upper of the two smaller ones to
// its right. Creating, copying and drawing all rely on this order.
unsigned screen_copy_textures[SCREEN_COPIES] = {};
unsigned chat_cache_texture = 0;
unsigned chat_cache_depth = 0;
unsigned chat_cache_framebuffer = 0;

namespace {

// Read from the options on each call and not kept, so a changed window size takes effect at the
// next print, copy or draw.
int window_width() { return option_value(OPTION_WIDTH); }
int window_height() { return option_value(OPTION_HEIGHT); }

// The terminator is not a digit, so chained tests joined by && stop at the end of a text and never
// read beyond it.
bool is_digit16(uint16_t c) { return c >= '0' && c <= '9'; }

// Asks about whichever framebuffer is bound, so the caller binds first. Without the entry point it
// answers 0, which differs from GL_FRAMEBUFFER_COMPLETE_EXT and so counts as a failure.
unsigned check_bound_framebuffer() {
  return glCheckFramebufferStatusEXT ? glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) : 0;
}

// Without framebuffers (no EXT_framebuffer_object) the chat cache is as unusable as
// an incomplete one.
bool framebuffers_available() {
  // GLEW leaves an entry point null when the driver lacks it, so the pointers themselves are
  // tested. The two delete functions are not in this list; destroy_chat_cache tests those on its
  // own.
  return glGenFramebuffersEXT && glBindFramebufferEXT && glFramebufferTexture2DEXT &&
         glGenRenderbuffersEXT && glBindRenderbufferEXT && glRenderbufferStorageEXT &&
         glFramebufferRenderbufferEXT && glCheckFramebufferStatusEXT;
}

// The one fallback of the chat cache: the chat is drawn directly from now on.
void chat_cache_fail() {
  fputs("error\n", stdout);
  fflush(stdout);
  set_option(OPTION_CHATCACHE, 0);
}

}  // namespace

// A replaceable pointer, so a test can pretend that a framebuffer is incomplete. Both creation and
// chat_cache_begin go through it, each while the chat framebuffer is bound.
unsigned (*chat_cache_status)() = check_bound_framebuffer;

// ---- text overlay ----

namespace {

// The size_t operand comes first so that the whole product is computed in size_t. The 4 is the
// bytes per pixel and must agree with the depth of 32 and the pitch given to SDL in
// text_overlay_create.
constexpr size_t TEXT_OVERLAY_BYTES = size_t{TEXT_OVERLAY_SIZE} * TEXT_OVERLAY_SIZE * 4;
// The surface's pixels, zeroed by the system as they are first touched: every
// renderer makes the overlay, and most never print into it.
void *text_overlay_pixels = nullptr;

}  // namespace

// When the pixels or the surface cannot be had, text_overlay_surface stays null and the texture
// name is kept; clearing and uploading then do nothing, and printing only advances. The names are
// overwritten without a look at their old values, so a second create needs a destroy before it.
void text_overlay_create() {
  glGenTextures(1, &text_overlay_texture);
  text_overlay_pixels = mem_try_alloc_zeroed(TEXT_OVERLAY_BYTES, ALLOC_RENDER);
  if (!text_overlay_pixels) return;
  // The surface borrows the pixels and does not own them, so the block must outlive it. With these
  // masks red is the lowest byte, which upload_surface_texture recognises by Rmask 0xFF and sends
  // as GL_RGBA.
  text_overlay_surface =
      SDL_CreateRGBSurfaceFrom(text_overlay_pixels, TEXT_OVERLAY_SIZE, TEXT_OVERLAY_SIZE, 32,
                               TEXT_OVERLAY_SIZE * 4, 0xFFu, 0xFF00u, 0xFF0000u, 0xFF000000u);
  if (text_overlay_surface) return;
  // Without a surface nothing would use the block, so it is given back at once and the pointer
  // cleared, which keeps the later destroy from freeing it twice.
  mem_free_sized(text_overlay_pixels, ALLOC_RENDER, TEXT_OVERLAY_BYTES);
  text_overlay_pixels = nullptr;
}

void text_overlay_destroy() {
  if (text_overlay_texture) glDeleteTextures(1, &text_overlay_texture);
  text_overlay_texture = 0;
  // The surface goes before its pixels, since it still points into them. SDL_FreeSurface leaves
  // memory passed to SDL_CreateRGBSurfaceFrom alone, hence the separate free that follows.
  if (text_overlay_surface) SDL_FreeSurface(text_overlay_surface);
  text_overlay_surface = nullptr;
  mem_free_sized(text_overlay_pixels, ALLOC_RENDER, TEXT_OVERLAY_BYTES);
  text_overlay_pixels = nullptr;
}

void text_overlay_clear() {
  if (!text_overlay_surface) return;
  // Transparent white and not transparent black: the upload uses linear filtering, which mixes
  // neighbouring texels, and black ones would darken the edges of the letters.
  SDL_FillRect(text_overlay_surface, nullptr,
               SDL_MapRGBA(text_overlay_surface->format, 255, 255, 255, 0));
}

// The advance of one glyph: the width text_width_w_font gives a one-character text.
static float print_glyph(int font, int code, float x, float y) {
  const Glyph *glyph = get_glyph(font, code);
  if (!glyph) return 0.0f;
  // A glyph without a surface, or a missing overlay, skips only the blit. The width is still
  // returned, so the rest of a text keeps its place.
  if (glyph->surface && text_overlay_surface) {
    // The colour is fixed into the overlay's pixels at print time, so a later colour change
    // affects only glyphs printed after it. Components are scaled from 0..1 and truncated: 0.5
    // becomes 127.
    surface_tint(glyph->surface, static_cast<int>(current_colour[0] * 255.0f),
                 static_cast<int>(current_colour[1] * 255.0f),
                 static_cast<int>(current_colour[2] * 255.0f));
    // SDL_BlitSurface takes only the position from this rectangle, so width and height can stay 0;
    // the part of a glyph beyond the overlay's edge is clipped. Fractions of a pixel are cut off
    // here, while the caller's x keeps them.
    SDL_Rect at = {static_cast<int>(x), static_cast<int>(y), 0, 0};
    SDL_BlitSurface(glyph->surface, nullptr, text_overlay_surface, &at);
  }
  return static_cast<float>(glyph->width);
}

// Here x and y are already overlay pixels and are passed on unchanged, unlike in
// text_overlay_print_coded, which takes window positions. No markup is read.
void text_overlay_print(int font, int code, float x, float y) { print_glyph(font, code, x, y); }

// Walks the text once, turning colour and glyph codes into calls of print_glyph and moving x by
// each returned width. In "^12A!065B" row 12 is selected, then A, glyph 65 and B are printed. The
// colour selected last stays in force after the text.
void text_overlay_print_coded(int font, const uint16_t *text, float x, float y) {
  if (!text) return;
  // Converts a window y into an overlay row, the inverse of the shift in text_overlay_draw: y =
  // window height - TEXT_OVERLAY_VISIBLE lands on row 0. The two expressions must change together.
  const float yo = y - static_cast<float>(window_height() - TEXT_OVERLAY_VISIBLE);
  for (int i = 0; text[i] != 0; i++) {
    int c = text[i];
    bool plain = false;  // right after a colour code: drawn whatever it is
    // An incomplete code such as "^1" fails this test and its characters are printed as they
    // stand.
    if (c == '^' && is_digit16(text[i + 1]) && is_digit16(text[i + 2])) {
      const int row = (text[i + 1] - '0') * 10 + (text[i + 2] - '0');
      if (row <= 129) set_draw_colour(row);
      i += 3;
      // The index now stands on the character after the code. If that is the terminator the loop
      // has to end here, because its own i++ would step past it.
      if (text[i] == 0) break;
      c = text[i];
      // Lets a control character through the next test, and means a second colour code directly
      // behind the first is not decoded: "^12^34" prints the characters ^, 3 and 4 in colour 12.
      plain = true;
    }
    // Skipped characters neither print nor move x.
    if (!plain && (c <= 0x1F || c == 0xFEFF || c == 0xFFFE)) continue;
    if (c == '!' && is_digit16(text[i + 1]) && is_digit16(text[i + 2]) &&
        is_digit16(text[i + 3])) {
      // "!065" gives 0 * 100 + 6 * 10 + 5 = 65. The index moves on by 3 only, to the last digit,
      // and the loop's i++ does the fourth step.
      c = (text[i + 1] - '0') * 100 + (text[i + 2] - '0') * 10 + (text[i + 3] - '0');
      i += 3;
    }
    x += print_glyph(font, c, x, yo);
  }
}

void text_overlay_upload() {
  if (text_overlay_surface) upload_surface_texture(text_overlay_surface, text_overlay_texture);
}

// Expects a projection in window pixels with the origin at the top left, such as push_ortho_2d
// loads, and the texture as last uploaded. On return lighting and depth test are on and texturing
// is off, whatever they were before; blending stays on and the overlay's texture stays bound.
void text_overlay_draw() {
  set_draw_colour(1);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, text_overlay_texture);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // Added to the caller's model-view and not to an identity, so a translation already in force
  // moves the overlay too. Row TEXT_OVERLAY_VISIBLE falls exactly on the window's lower edge; the
  // rows after it are outside.
  glTranslatef(0.0f, static_cast<float>(window_height() - TEXT_OVERLAY_VISIBLE), 0.0f);
  glBegin(GL_QUADS);
  // Texture row 0 is the surface's top row, and t grows downwards together with the window's y, so
  // the image is not flipped.
  glTexCoord2f(0.0f, 0.0f);
  glVertex2i(0, 0);
  glTexCoord2f(0.0f, 1.0f);
  glVertex2i(0, TEXT_OVERLAY_SIZE);
  glTexCoord2f(1.0f, 1.0f);
  glVertex2i(TEXT_OVERLAY_SIZE, TEXT_OVERLAY_SIZE);
  glTexCoord2f(1.0f, 0.0f);
  glVertex2i(TEXT_OVERLAY_SIZE, 0);
  glEnd();
  glPopMatrix();
  glEnable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
}

// ---- surfaces ----

unsigned upload_surface_texture(SDL_Surface *surface, unsigned texture) {
  if (!surface || !surface->format) return texture;
  const int bytes = surface->format->BytesPerPixel;
  if (bytes != 3 && bytes != 4) return texture;
  // Only the red mask is examined: red in the lowest byte means RGB order, and anything else is
  // sent as BGR order.
  const bool red_first = surface->format->Rmask == 0xFFu;
  const GLenum format =
      bytes == 4 ? (red_first ? GL_RGBA : GL_BGRA) : (red_first ? GL_RGB : GL_BGR);
  glBindTexture(GL_TEXTURE_2D, texture);
  // GL's initial minifying filter wants mipmaps, and none are made here; without a plain filter
  // the texture would be incomplete and not be applied.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Rows may be padded beyond width x bytes; tell GL the surface's own row length.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, surface->pitch / bytes);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Some surfaces, RLE ones among them, have valid pixels only while locked. glTexImage2D has read
  // them all by the time it returns, so unlocking directly afterwards is enough.
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  // The internal format is the old component count, 3 or 4, which equals the bytes per pixel here.
  glTexImage2D(GL_TEXTURE_2D, 0, bytes, surface->w, surface->h, 0, format, GL_UNSIGNED_BYTE,
               surface->pixels);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  // Unpack settings belong to the context and not to the texture. Putting back GL's initial 0 and
  // 4 keeps them from skewing the next upload made elsewhere.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  return texture;
}

// ---- screen copies ----

static void make_nearest_texture(unsigned *id, int size) {
  glGenTextures(1, id);
  glBindTexture(GL_TEXTURE_2D, *id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // The first texels are never shown before a copy or a clear fills them: no
  // scratch image is needed to give the storage.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

void create_screen_textures() {
  make_nearest_texture(&screen_copy_textures[0], SCREEN_COPY_MAIN);
  make_nearest_texture(&screen_copy_textures[1], SCREEN_COPY_SIDE);
  make_nearest_texture(&screen_copy_textures[2], SCREEN_COPY_SIDE);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void destroy_screen_textures() {
  for (unsigned &id : screen_copy_textures) {
    if (id) glDeleteTextures(1, &id);
    id = 0;
  }
}

// Reads the current framebuffer, so it belongs after the drawing that is to be kept and before
// anything that should not appear in the copy. The source coordinates count from the lower left
// corner, unlike the window positions used for text.
void copy_screen_textures() {
  glBindTexture(GL_TEXTURE_2D, screen_copy_textures[0]);
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, SCREEN_COPY_MAIN, SCREEN_COPY_MAIN, 0);
  // The comparison is strict, and draw_screen_textures uses the same one; if they differed, stale
  // side copies could be shown or fresh ones left out.
  if (window_width() > SCREEN_COPY_SIDE_MIN_WIDTH) {
    glBindTexture(GL_TEXTURE_2D, screen_copy_textures[1]);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, SCREEN_COPY_MAIN, 0, SCREEN_COPY_SIDE,
                     SCREEN_COPY_SIDE, 0);
    glBindTexture(GL_TEXTURE_2D, screen_copy_textures[2]);
    // Taken SCREEN_COPY_SIDE above the first side copy. draw_screen_textures puts it at h -
    // SCREEN_COPY_MAIN, so the two meet without gap or overlap when SCREEN_COPY_MAIN is twice
    // SCREEN_COPY_SIDE.
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, SCREEN_COPY_MAIN, SCREEN_COPY_SIDE,
                     SCREEN_COPY_SIDE, SCREEN_COPY_SIDE, 0);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

void draw_screen_textures() {
  const float h = static_cast<float>(window_height());
  // The copy starts at the window's bottom row, so its quad has to end there: in coordinates from
  // the top its upper edge is the height less its size. With a window lower than the copy, y is
  // negative and the top is cut off.
  draw_texture_quad(screen_copy_textures[0], 0.0f, h - SCREEN_COPY_MAIN, SCREEN_COPY_MAIN);
  // Copies 1 and 2 are refreshed only above 768 pixels of width: below that they
  // hold nothing of this chat, so they are not shown either.
  if (window_width() > SCREEN_COPY_SIDE_MIN_WIDTH) {
    draw_texture_quad(screen_copy_textures[1], SCREEN_COPY_MAIN, h - SCREEN_COPY_SIDE,
                      SCREEN_COPY_SIDE);
    draw_texture_quad(screen_copy_textures[2], SCREEN_COPY_MAIN, h - SCREEN_COPY_MAIN,
                      SCREEN_COPY_SIDE);
  }
}

// Places the quad in absolute window pixels, because the identity loaded here drops the caller's
// model-view. Neither the matrix, the depth mask nor the switches are put back in this function
// itself, so the call to draw_2d_quad_and_restore has to stay last.
void draw_texture_quad(unsigned texture, float x, float y, float size) {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(x, y, 0.0f);
  // With colour material on, the glColor3f below would also overwrite the current material, so it
  // is switched off first.
  glDisable(GL_COLOR_MATERIAL);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  // White with alpha 1 leaves the texture's own colours and alpha unchanged under GL's default
  // modulation.
  glColor3f(1.0f, 1.0f, 1.0f);
  glBindTexture(GL_TEXTURE_2D, texture);
  draw_2d_quad_and_restore(size, size);
}

// ---- chat cache framebuffer ----

void create_chat_cache() {
  make_nearest_texture(&chat_cache_texture, CHAT_CACHE_SIZE);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (!framebuffers_available()) {
    chat_cache_fail();
    return;
  }
  glGenRenderbuffersEXT(1, &chat_cache_depth);
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, chat_cache_depth);
  // All attachments of an EXT framebuffer must have the same dimensions, so the depth buffer takes
  // the texture's size. Changing only one of them makes the framebuffer incomplete.
  glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT, CHAT_CACHE_SIZE,
                           CHAT_CACHE_SIZE);
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
  glGenFramebuffersEXT(1, &chat_cache_framebuffer);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, chat_cache_framebuffer);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                            chat_cache_texture, 0);
  glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                               chat_cache_depth);
  // Checked while the framebuffer is still bound, since the status concerns the bound one. The
  // unbind below runs on success and failure alike, so later drawing goes to the window.
  if (chat_cache_status() != GL_FRAMEBUFFER_COMPLETE_EXT) chat_cache_fail();
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

// Each name is deleted only if it was made and its delete function exists, then zeroed in any
// case. A second call therefore does nothing, and a chat_cache_begin after it falls back.
void destroy_chat_cache() {
  if (glDeleteRenderbuffersEXT && chat_cache_depth) glDeleteRenderbuffersEXT(1, &chat_cache_depth);
  chat_cache_depth = 0;
  if (glDeleteFramebuffersEXT && chat_cache_framebuffer) {
    glDeleteFramebuffersEXT(1, &chat_cache_framebuffer);
  }
  chat_cache_framebuffer = 0;
  if (chat_cache_texture) glDeleteTextures(1, &chat_cache_texture);
  chat_cache_texture = 0;
}

// True means the chat framebuffer is bound and cleared, and the caller must draw and then call
// chat_cache_end. False means the window is the target again or still, and the chat has to be
// drawn directly. The viewport and the clear colour are not set here, so the caller's apply.
bool chat_cache_begin() {
  // A framebuffer made here would have nothing attached; drawing into it would be
  // lost and the HUD would show an empty texture. Fall back as creation does.
  if (chat_cache_framebuffer == 0 || !framebuffers_available()) {
    chat_cache_fail();
    return false;
  }
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, chat_cache_framebuffer);
  if (chat_cache_status() != GL_FRAMEBUFFER_COMPLETE_EXT) {
    // Has to be undone before returning false, or the direct drawing that follows would go into
    // the unusable framebuffer.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    chat_cache_fail();
    return false;
  }
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  return true;
}

void chat_cache_end() {
  // The pointer test allows this call even where the extension is absent.
  if (glBindFramebufferEXT) glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

void draw_chat_cache() {
  // Sets the square's lower edge on the window's lower edge: its top is at the height less
  // CHAT_CACHE_SIZE, which is negative in a lower window.
  draw_texture_quad_top(chat_cache_texture, 0.0f,
                        static_cast<float>(window_height() - CHAT_CACHE_SIZE), CHAT_CACHE_SIZE);
}

void draw_texture_quad_top(unsigned texture, float x, float y, float size) {
  draw_texture_quad(texture, x, y, size);
}

// ---- GL state check ----

#define ROW(name, expected) {name, #name, expected}
// clang-format off
const GlStateRow gl_bool_state_table[GL_BOOL_STATE_ROWS] = {
    ROW(GL_ALPHA_TEST, 0),
    ROW(GL_BLEND, 1),
    ROW(GL_COLOR_LOGIC_OP, 0),
    ROW(GL_COLOR_MATERIAL, 0),
    ROW(GL_DEPTH_TEST, 1),
    ROW(GL_DITHER, 1),
    ROW(GL_FOG, 0),
    ROW(GL_LIGHTING, 1),
    ROW(GL_LOGIC_OP, 0),
    ROW(GL_POINT_SMOOTH, 0),
    ROW(GL_TEXTURE_2D, 0),
    ROW(GL_CULL_FACE, 1),
    ROW(GL_DEPTH_WRITEMASK, 1),
    ROW(GL_DOUBLEBUFFER, 1),
    ROW(GL_DRAW_BUFFER, 1),
    ROW(GL_EDGE_FLAG, 1),
    ROW(GL_INDEX_ARRAY, 0),
    ROW(GL_INDEX_MODE, 0),
    ROW(GL_LIGHT0, 1),
    ROW(GL_LIGHT1, 0),
    ROW(GL_MAP_COLOR, 0),
    ROW(GL_NORMAL_ARRAY, 0),
    ROW(GL_RGBA_MODE, 1),
    ROW(GL_ARRAY_BUFFER_BINDING, 0),
};
#undef ROW
// clang-format on

// The integer rows: the glGet names of the fixed-function pipeline, alphabetical.
#define ROW(name) {name, #name, 0}
// clang-format off
const GlStateRow gl_int_state_table[GL_INT_STATE_ROWS] = {
    ROW(GL_ACCUM_ALPHA_BITS),
    ROW(GL_ACCUM_BLUE_BITS),
    ROW(GL_ACCUM_CLEAR_VALUE),
    ROW(GL_ACCUM_GREEN_BITS),
    ROW(GL_ACCUM_RED_BITS),
    ROW(GL_ACTIVE_TEXTURE_ARB),
    ROW(GL_ALIASED_LINE_WIDTH_RANGE),
    ROW(GL_ALIASED_POINT_SIZE_RANGE),
    ROW(GL_ALPHA_BIAS),
    ROW(GL_ALPHA_BITS),
    ROW(GL_ALPHA_SCALE),
    ROW(GL_ALPHA_TEST),
    ROW(GL_ALPHA_TEST_FUNC),
    ROW(GL_ALPHA_TEST_REF),
    ROW(GL_ATTRIB_STACK_DEPTH),
    ROW(GL_AUTO_NORMAL),
    ROW(GL_AUX_BUFFERS),
    ROW(GL_BLEND),
    ROW(GL_BLEND_COLOR),
    ROW(GL_BLEND_DST),
    ROW(GL_BLEND_EQUATION),
    ROW(GL_BLEND_SRC),
    ROW(GL_BLUE_BIAS),
    ROW(GL_BLUE_BITS),
    ROW(GL_BLUE_SCALE),
    ROW(GL_CLIENT_ACTIVE_TEXTURE_ARB),
    ROW(GL_CLIENT_ATTRIB_STACK_DEPTH),
    ROW(GL_CLIP_PLANE0),
    ROW(GL_COLOR_ARRAY),
    ROW(GL_COLOR_ARRAY_SIZE),
    ROW(GL_COLOR_ARRAY_STRIDE),
    ROW(GL_COLOR_ARRAY_TYPE),
    ROW(GL_COLOR_CLEAR_VALUE),
    ROW(GL_COLOR_LOGIC_OP),
    ROW(GL_COLOR_MATERIAL),
    ROW(GL_COLOR_MATERIAL_FACE),
    ROW(GL_COLOR_MATERIAL_PARAMETER),
    ROW(GL_COLOR_MATRIX),
    ROW(GL_COLOR_MATRIX_STACK_DEPTH),
    ROW(GL_COLOR_TABLE),
    ROW(GL_COLOR_WRITEMASK),
    ROW(GL_COMPRESSED_TEXTURE_FORMATS),
    ROW(GL_CONVOLUTION_1D),
    ROW(GL_CONVOLUTION_2D),
    ROW(GL_CULL_FACE),
    ROW(GL_CULL_FACE_MODE),
    ROW(GL_CURRENT_COLOR),
    ROW(GL_CURRENT_INDEX),
    ROW(GL_CURRENT_NORMAL),
    ROW(GL_CURRENT_RASTER_COLOR),
    ROW(GL_CURRENT_RASTER_DISTANCE),
    ROW(GL_CURRENT_RASTER_INDEX),
    ROW(GL_CURRENT_RASTER_POSITION),
    ROW(GL_CURRENT_RASTER_POSITION_VALID),
    ROW(GL_CURRENT_RASTER_TEXTURE_COORDS),
    ROW(GL_CURRENT_TEXTURE_COORDS),
    ROW(GL_DEPTH_BIAS),
    ROW(GL_DEPTH_BITS),
    ROW(GL_DEPTH_CLEAR_VALUE),
    ROW(GL_DEPTH_FUNC),
    ROW(GL_DEPTH_RANGE),
    ROW(GL_DEPTH_SCALE),
    ROW(GL_DEPTH_TEST),
    ROW(GL_DEPTH_WRITEMASK),
    ROW(GL_DITHER),
    ROW(GL_DOUBLEBUFFER),
    ROW(GL_DRAW_BUFFER),
    ROW(GL_EDGE_FLAG),
    ROW(GL_EDGE_FLAG_ARRAY),
    ROW(GL_EDGE_FLAG_ARRAY_STRIDE),
    ROW(GL_FEEDBACK_BUFFER_SIZE),
    ROW(GL_FEEDBACK_BUFFER_TYPE),
    ROW(GL_FOG),
    ROW(GL_FOG_COLOR),
    ROW(GL_FOG_DENSITY),
    ROW(GL_FOG_END),
    ROW(GL_FOG_HINT),
    ROW(GL_FOG_INDEX),
    ROW(GL_FOG_MODE),
    ROW(GL_FOG_START),
    ROW(GL_FRONT_FACE),
    ROW(GL_GREEN_BIAS),
    ROW(GL_GREEN_BITS),
    ROW(GL_GREEN_SCALE),
    ROW(GL_HISTOGRAM),
    ROW(GL_INDEX_ARRAY),
    ROW(GL_INDEX_ARRAY_STRIDE),
    ROW(GL_INDEX_ARRAY_TYPE),
    ROW(GL_INDEX_BITS),
    ROW(GL_INDEX_CLEAR_VALUE),
    ROW(GL_INDEX_LOGIC_OP),
    ROW(GL_INDEX_MODE),
    ROW(GL_INDEX_OFFSET),
    ROW(GL_INDEX_SHIFT),
    ROW(GL_INDEX_WRITEMASK),
    ROW(GL_LIGHT0),
    ROW(GL_LIGHTING),
    ROW(GL_LIGHT_MODEL_AMBIENT),
    ROW(GL_LIGHT_MODEL_COLOR_CONTROL),
    ROW(GL_LIGHT_MODEL_LOCAL_VIEWER),
    ROW(GL_LIGHT_MODEL_TWO_SIDE),
    ROW(GL_LINE_SMOOTH),
    ROW(GL_LINE_SMOOTH_HINT),
    ROW(GL_LINE_STIPPLE),
    ROW(GL_LINE_STIPPLE_PATTERN),
    ROW(GL_LINE_STIPPLE_REPEAT),
    ROW(GL_LINE_WIDTH),
    ROW(GL_LINE_WIDTH_GRANULARITY),
    ROW(GL_LINE_WIDTH_RANGE),
    ROW(GL_LIST_BASE),
    ROW(GL_LIST_INDEX),
    ROW(GL_LIST_MODE),
    ROW(GL_LOGIC_OP_MODE),
    ROW(GL_MAP1_COLOR_4),
    ROW(GL_MAP1_GRID_DOMAIN),
    ROW(GL_MAP1_GRID_SEGMENTS),
    ROW(GL_MAP1_INDEX),
    ROW(GL_MAP1_NORMAL),
    ROW(GL_MAP1_TEXTURE_COORD_1),
    ROW(GL_MAP1_TEXTURE_COORD_2),
    ROW(GL_MAP1_TEXTURE_COORD_3),
    ROW(GL_MAP1_TEXTURE_COORD_4),
    ROW(GL_MAP1_VERTEX_3),
    ROW(GL_MAP1_VERTEX_4),
    ROW(GL_MAP2_COLOR_4),
    ROW(GL_MAP2_GRID_DOMAIN),
    ROW(GL_MAP2_GRID_SEGMENTS),
    ROW(GL_MAP2_INDEX),
    ROW(GL_MAP2_NORMAL),
    ROW(GL_MAP2_TEXTURE_COORD_1),
    ROW(GL_MAP2_TEXTURE_COORD_2),
    ROW(GL_MAP2_TEXTURE_COORD_3),
    ROW(GL_MAP2_TEXTURE_COORD_4),
    ROW(GL_MAP2_VERTEX_3),
    ROW(GL_MAP2_VERTEX_4),
    ROW(GL_MAP_COLOR),
    ROW(GL_MAP_STENCIL),
    ROW(GL_MATRIX_MODE),
    ROW(GL_MAX_3D_TEXTURE_SIZE),
    ROW(GL_MAX_ATTRIB_STACK_DEPTH),
    ROW(GL_MAX_CLIENT_ATTRIB_STACK_DEPTH),
    ROW(GL_MAX_CLIP_PLANES),
    ROW(GL_MAX_COLOR_MATRIX_STACK_DEPTH),
    ROW(GL_MAX_ELEMENTS_INDICES),
    ROW(GL_MAX_ELEMENTS_VERTICES),
    ROW(GL_MAX_EVAL_ORDER),
    ROW(GL_MAX_LIGHTS),
    ROW(GL_MAX_LIST_NESTING),
    ROW(GL_MAX_MODELVIEW_STACK_DEPTH),
    ROW(GL_MAX_NAME_STACK_DEPTH),
    ROW(GL_MAX_PIXEL_MAP_TABLE),
    ROW(GL_MAX_PROJECTION_STACK_DEPTH),
    ROW(GL_MAX_TEXTURE_SIZE),
    ROW(GL_MAX_TEXTURE_STACK_DEPTH),
    ROW(GL_MAX_TEXTURE_UNITS_ARB),
    ROW(GL_MAX_VIEWPORT_DIMS),
    ROW(GL_MINMAX),
    ROW(GL_MODELVIEW_MATRIX),
    ROW(GL_MODELVIEW_STACK_DEPTH),
    ROW(GL_NAME_STACK_DEPTH),
    ROW(GL_NORMALIZE),
    ROW(GL_NORMAL_ARRAY),
    ROW(GL_NORMAL_ARRAY_STRIDE),
    ROW(GL_NORMAL_ARRAY_TYPE),
    ROW(GL_NUM_COMPRESSED_TEXTURE_FORMATS),
    ROW(GL_PACK_ALIGNMENT),
    ROW(GL_PACK_IMAGE_HEIGHT),
    ROW(GL_PACK_LSB_FIRST),
    ROW(GL_PACK_ROW_LENGTH),
    ROW(GL_PACK_SKIP_IMAGES),
    ROW(GL_PACK_SKIP_PIXELS),
    ROW(GL_PACK_SKIP_ROWS),
    ROW(GL_PACK_SWAP_BYTES),
    ROW(GL_PERSPECTIVE_CORRECTION_HINT),
    ROW(GL_PIXEL_MAP_A_TO_A_SIZE),
    ROW(GL_PIXEL_MAP_B_TO_B_SIZE),
    ROW(GL_PIXEL_MAP_G_TO_G_SIZE),
    ROW(GL_PIXEL_MAP_I_TO_A_SIZE),
    ROW(GL_PIXEL_MAP_I_TO_B_SIZE),
    ROW(GL_PIXEL_MAP_I_TO_G_SIZE),
    ROW(GL_PIXEL_MAP_I_TO_I_SIZE),
    ROW(GL_PIXEL_MAP_I_TO_R_SIZE),
    ROW(GL_PIXEL_MAP_R_TO_R_SIZE),
    ROW(GL_PIXEL_MAP_S_TO_S_SIZE),
    ROW(GL_POINT_SIZE),
    ROW(GL_POINT_SIZE_GRANULARITY),
    ROW(GL_POINT_SIZE_RANGE),
    ROW(GL_POINT_SMOOTH),
    ROW(GL_POINT_SMOOTH_HINT),
    ROW(GL_POLYGON_MODE),
    ROW(GL_POLYGON_OFFSET_FACTOR),
    ROW(GL_POLYGON_OFFSET_FILL),
    ROW(GL_POLYGON_OFFSET_LINE),
    ROW(GL_POLYGON_OFFSET_POINT),
    ROW(GL_POLYGON_OFFSET_UNITS),
    ROW(GL_POLYGON_SMOOTH),
    ROW(GL_POLYGON_SMOOTH_HINT),
    ROW(GL_POLYGON_STIPPLE),
    ROW(GL_POST_COLOR_MATRIX_ALPHA_BIAS),
    ROW(GL_POST_COLOR_MATRIX_ALPHA_SCALE),
    ROW(GL_POST_COLOR_MATRIX_BLUE_BIAS),
    ROW(GL_POST_COLOR_MATRIX_BLUE_SCALE),
    ROW(GL_POST_COLOR_MATRIX_COLOR_TABLE),
    ROW(GL_POST_COLOR_MATRIX_GREEN_BIAS),
    ROW(GL_POST_COLOR_MATRIX_GREEN_SCALE),
    ROW(GL_POST_COLOR_MATRIX_RED_BIAS),
    ROW(GL_POST_COLOR_MATRIX_RED_SCALE),
    ROW(GL_POST_CONVOLUTION_ALPHA_BIAS),
    ROW(GL_POST_CONVOLUTION_ALPHA_SCALE),
    ROW(GL_POST_CONVOLUTION_BLUE_BIAS),
    ROW(GL_POST_CONVOLUTION_BLUE_SCALE),
    ROW(GL_POST_CONVOLUTION_COLOR_TABLE),
    ROW(GL_POST_CONVOLUTION_GREEN_BIAS),
    ROW(GL_POST_CONVOLUTION_GREEN_SCALE),
    ROW(GL_POST_CONVOLUTION_RED_BIAS),
    ROW(GL_POST_CONVOLUTION_RED_SCALE),
    ROW(GL_PROJECTION_MATRIX),
    ROW(GL_PROJECTION_STACK_DEPTH),
    ROW(GL_READ_BUFFER),
    ROW(GL_RED_BIAS),
    ROW(GL_RED_BITS),
    ROW(GL_RED_SCALE),
    ROW(GL_RENDER_MODE),
    ROW(GL_RESCALE_NORMAL),
    ROW(GL_RGBA_MODE),
    ROW(GL_SCISSOR_BOX),
    ROW(GL_SCISSOR_TEST),
    ROW(GL_SELECTION_BUFFER_SIZE),
    ROW(GL_SEPARABLE_2D),
    ROW(GL_SHADE_MODEL),
    ROW(GL_SMOOTH_LINE_WIDTH_GRANULARITY),
    ROW(GL_SMOOTH_LINE_WIDTH_RANGE),
    ROW(GL_SMOOTH_POINT_SIZE_GRANULARITY),
    ROW(GL_SMOOTH_POINT_SIZE_RANGE),
    ROW(GL_STENCIL_BITS),
    ROW(GL_STENCIL_CLEAR_VALUE),
    ROW(GL_STENCIL_FAIL),
    ROW(GL_STENCIL_FUNC),
    ROW(GL_STENCIL_PASS_DEPTH_FAIL),
    ROW(GL_STENCIL_PASS_DEPTH_PASS),
    ROW(GL_STENCIL_REF),
    ROW(GL_STENCIL_TEST),
    ROW(GL_STENCIL_VALUE_MASK),
    ROW(GL_STENCIL_WRITEMASK),
    ROW(GL_STEREO),
    ROW(GL_SUBPIXEL_BITS),
    ROW(GL_TEXTURE_1D),
    ROW(GL_TEXTURE_2D),
    ROW(GL_TEXTURE_3D),
    ROW(GL_TEXTURE_BINDING_1D),
    ROW(GL_TEXTURE_BINDING_2D),
    ROW(GL_TEXTURE_BINDING_3D),
    ROW(GL_TEXTURE_COORD_ARRAY),
    ROW(GL_TEXTURE_COORD_ARRAY_SIZE),
    ROW(GL_TEXTURE_COORD_ARRAY_STRIDE),
    ROW(GL_TEXTURE_COORD_ARRAY_TYPE),
    ROW(GL_TEXTURE_GEN_Q),
    ROW(GL_TEXTURE_GEN_R),
    ROW(GL_TEXTURE_GEN_S),
    ROW(GL_TEXTURE_GEN_T),
    ROW(GL_TEXTURE_MATRIX),
    ROW(GL_TEXTURE_STACK_DEPTH),
    ROW(GL_UNPACK_ALIGNMENT),
    ROW(GL_UNPACK_IMAGE_HEIGHT),
    ROW(GL_UNPACK_LSB_FIRST),
    ROW(GL_UNPACK_ROW_LENGTH),
    ROW(GL_UNPACK_SKIP_IMAGES),
    ROW(GL_UNPACK_SKIP_PIXELS),
    ROW(GL_UNPACK_SKIP_ROWS),
    ROW(GL_UNPACK_SWAP_BYTES),
    ROW(GL_VERTEX_ARRAY),
    ROW(GL_VERTEX_ARRAY_SIZE),
    ROW(GL_VERTEX_ARRAY_STRIDE),
    ROW(GL_VERTEX_ARRAY_TYPE),
    ROW(GL_VIEWPORT),
    ROW(GL_ZOOM_X),
    ROW(GL_ZOOM_Y),
};
#undef ROW
// clang-format on

namespace {

// Filled by gl_state_snapshot_pre and read by gl_state_check. Before the first snapshot it is all
// zeros, so a check would report every row that is on.
unsigned char state_pre[GL_BOOL_STATE_ROWS];

// Names an old or a core context does not know must not leave an error behind for
// the game's own checks. Bounded: without a context the query may never settle.
void clear_gl_errors() {
  // glGetError hands back and clears one recorded error per call, hence the loop. Errors pending
  // from earlier calls are dropped too, so a check for those belongs before a snapshot or a dump.
  for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; i++) {
  }
}

void read_bool_rows(unsigned char out[GL_BOOL_STATE_ROWS]) {
  for (int i = 0; i < GL_BOOL_STATE_ROWS; i++) {
    // A query that fails leaves its output untouched, so a name the context does not know reads as
    // 0. There is room for one value only: a new table row must name a state that has a single
    // value.
    GLboolean value = GL_FALSE;
    glGetBooleanv(gl_bool_state_table[i].name, &value);
    // Rows that are not switches are reduced to zero or non-zero. With GL_ARRAY_BUFFER_BINDING, a
    // change from no buffer to buffer 7 shows up, while one from buffer 7 to 9 does not.
    out[i] = value ? 1 : 0;
  }
  clear_gl_errors();
}

void print_bool_rows(const unsigned char values[GL_BOOL_STATE_ROWS]) {
  for (int i = 0; i < GL_BOOL_STATE_ROWS; i++) {
    printf("%s %i default %i\n", gl_bool_state_table[i].label, values[i],
           gl_bool_state_table[i].expected);
  }
  printf("\n");
}

}  // namespace

void gl_state_snapshot_pre() { read_bool_rows(state_pre); }

void gl_state_snapshot(unsigned char out[GL_BOOL_STATE_ROWS]) { read_bool_rows(out); }

// Works on the two arrays alone and makes no GL calls, so it can be fed made-up rows. Returns the
// number of differing rows; the full table is printed only when there is at least one. Despite the
// word "die" in the message, the program goes on.
int gl_state_compare(const char *label, const unsigned char pre[GL_BOOL_STATE_ROWS],
                     const unsigned char post[GL_BOOL_STATE_ROWS]) {
  // Passing a null pointer for %s is undefined, so a missing label becomes an empty one.
  if (!label) label = "";
  int count = 0;
  for (int i = 0; i < GL_BOOL_STATE_ROWS; i++) {
    if (pre[i] == post[i]) continue;
    printf("GL state changed: %s %s pre=%i != post=%i\n", label, gl_bool_state_table[i].label,
           pre[i], post[i]);
    count++;
  }
  if (count != 0) {
    print_bool_rows(post);
    printf("checking %s die %i\n", label, count);
  }
  fflush(stdout);
  return count;
}

// The snapshot is not renewed here, so several checks after one gl_state_snapshot_pre compare with
// the same starting point, and a lasting change is reported by each of them.
int gl_state_check(const char *label) {
  unsigned char post[GL_BOOL_STATE_ROWS];
  read_bool_rows(post);
  return gl_state_compare(label, state_pre, post);
}

// Compares with the expected column of the table and not with a snapshot, so it needs no earlier
// call. A name the context does not know reads 0 and is reported where 1 is expected.
int gl_state_check_defaults(const char *label) {
  if (!label) label = "";
  unsigned char now[GL_BOOL_STATE_ROWS];
  read_bool_rows(now);
  int count = 0;
  for (int i = 0; i < GL_BOOL_STATE_ROWS; i++) {
    if (now[i] == gl_bool_state_table[i].expected) continue;
    printf("%s %s is not %i\n", label, gl_bool_state_table[i].label,
           gl_bool_state_table[i].expected);
    count++;
  }
  fflush(stdout);
  return count;
}

void gl_state_dump() {
  unsigned char now[GL_BOOL_STATE_ROWS];
  read_bool_rows(now);
  print_bool_rows(now);
  fflush(stdout);
}

void gl_state_dump_ints() {
  // Matrices answer 16 values; the compressed formats as many as the driver has, so
  // that one is asked for its count first and skipped when it would not fit.
  constexpr int VALUES = 256;
  GLint values[VALUES];
  // Wider than the values it adds: GL converts colour components to the full integer range, 1.0
  // becoming 2147483647, so two such rows would already overflow an int.
  long long sum = 0;
  for (int i = 0; i < GL_INT_STATE_ROWS; i++) {
    // Cleared for every row, so a name the context rejects, or the skipped formats row, prints 0
    // and not what the previous row left behind.
    memset(values, 0, sizeof values);
    const GlStateRow &row = gl_int_state_table[i];
    bool fits = true;
    if (row.name == GL_COMPRESSED_TEXTURE_FORMATS) {
      GLint n = 0;
      glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &n);
      fits = n >= 0 && n <= VALUES;
    }
    if (fits) glGetIntegerv(row.name, values);
    // Only the first value is shown and summed, even for states with several, such as matrices or
    // the viewport.
    printf("%i %s %i\n", i, row.label, values[0]);
    sum += values[0];
  }
  // The sum is cut back to an int, so it serves as a quick mark for telling two dumps apart and
  // not as a quantity; equal sums do not prove equal rows.
  printf("======= %i\n", static_cast<int>(sum));
  fflush(stdout);
  clear_gl_errors();
}
