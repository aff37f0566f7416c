/*
 * Sets up and clears away what a GL test needs, and builds TGA file images and pixel patterns in
 * memory. The first test to run creates the hidden window and its context; later ones reuse them
 * and restore the recorded GL state. Global settings such as the options, the renderer factory and
 * render_view are put in a known state before a test and put back or reset after it. The TGA
 * helpers are pure functions that touch neither GL nor the fixture.
 */
#include "render/gl_test_env.h"

#include <GL/glew.h>
#include <SDL_ttf.h>

#include <cstdlib>
#include <filesystem>

#include "options/audio_settings.h"
#include "options/options.h"
#include "render/facade.h"
#include "render/fonts.h"
#include "render/render.h"
#include "render/window_state.h"
#include "sim/events.h"
#include "support/gl_fresh_state.h"

namespace {

float view_eye[3];
float view_target[3];

// One hidden window and GL context serve every test of the process (see
// support/gl_fresh_state.h); each test starts from the state the context was made in.
SDL_Window *shared_window;
SDL_GLContext shared_context;
GlFreshState fresh_state;

}  // namespace

// The floats are static, so what one test writes is still there for the next test in the process.
// The pointer is not: TearDown puts render_view back, so each test calls this again.
float *test_view_eye() {
  render_view.eye = view_eye;
  return view_eye;
}

float *test_view_target() {
  render_view.target = view_target;
  return view_target;
}

void GlTest::SetUp() {
  SimTest::SetUp();
  // Taken before the test body can point render_view at the floats above; TearDown writes it back.
  saved_view_ = render_view;
  reset_options();
  // The chat lines an earlier test printed leave no chat cache to redraw here.
  chat_redraw_pending = 0;
  // Set after reset_options, which would otherwise undo the test's size.
  set_option(OPTION_WIDTH, kWidth);
  set_option(OPTION_HEIGHT, kHeight);
  renderer_events = {};
  renderer_opens_fonts(false);
  set_window_minimized(0);
  // No window's size recorded: the screen copies take the options' size.
  screen_texture_width = screen_texture_height = screen_textures_pow2 = 0;
  // The factory is recorded before it is reset, so that TearDown gives back what was there before
  // this test.
  kept_.keep(renderer_factory);
  reset_renderer_factory();
  current_colour[0] = current_colour[1] = current_colour[2] = current_colour[3] = 0.0f;
  clear_colour[0] = clear_colour[1] = clear_colour[2] = 1.0f;

  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(fs::path(dir_.path()) / "data", ec);
  // The copy overwrites ec, but a data directory that could not be created still shows, since the
  // copy then fails too.
  fs::copy(fs::path(KELMORAD_GAME_DIR) / "data" / "textures",
           fs::path(dir_.path()) / "data" / "textures", fs::copy_options::recursive, ec);
  ASSERT_FALSE(ec) << "copying the built textures: " << ec.message();

  ASSERT_NE(getenv("DISPLAY"), nullptr)
      << "these tests draw with GL: run them under an X display (scripts/test uses xvfb-run)";
  // Video starts once per process and is never shut down: shutting it down
  // unloads Mesa's driver, whose compiled-shader memory then shows up as leaks of
  // an unknown module.
  if (!shared_window) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // SDL reads these attributes when it creates the window and context, so they come first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    shared_window = SDL_CreateWindow("render test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                     kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(shared_window, nullptr) << SDL_GetError();
    shared_context = SDL_GL_CreateContext(shared_window);
    ASSERT_NE(shared_context, nullptr) << SDL_GetError();
    ASSERT_EQ(SDL_GL_MakeCurrent(shared_window, shared_context), 0) << SDL_GetError();
    // GLEW looks up its entry points through the current context, hence after SDL_GL_MakeCurrent.
    ASSERT_EQ(glewInit(), static_cast<GLenum>(GLEW_OK));
    // A fresh window's pixels read back as zero.
    gl_keep_fresh_state(&fresh_state, 0, 0, 0, 0);
  }
  // Set only once the shared pair exists: gtest runs TearDown even when an assertion ended SetUp
  // early, and a null context_ then makes it skip destroy_renderer.
  window_ = shared_window;
  context_ = shared_context;
  ASSERT_EQ(SDL_GL_MakeCurrent(window_, context_), 0) << SDL_GetError();
  gl_restore_fresh_state(fresh_state);
  glViewport(0, 0, kWidth, kHeight);
}

void GlTest::TearDown() {
  // The renderer goes first, while SDL_ttf is still running and the test's factory is still in
  // place.
  if (context_) destroy_renderer();
  if (fonts_) TTF_Quit();
  fonts_ = false;
  kept_.restore();
  renderer_events = {};
  renderer_opens_fonts(false);
  render_view = saved_view_;
  set_window_minimized(0);
  screen_texture_width = screen_texture_height = screen_textures_pow2 = 0;
  reset_options();
}

void GlTest::use_game_fonts() {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::copy(fs::path(KELMORAD_GAME_DIR) / "data" / "fonts", fs::path(dir_.path()) / "data" / "fonts",
           fs::copy_options::recursive, ec);
  ASSERT_FALSE(ec) << "copying the game's fonts: " << ec.message();
  ASSERT_EQ(TTF_Init(), 0) << SDL_GetError();
  // Set only after TTF_Init succeeds, so that TearDown calls TTF_Quit only for a start that
  // worked.
  fonts_ = true;
  renderer_opens_fonts(true);
}

// GL converts the texture's own format to RGBA on the way out. The texture stays bound and the
// pack alignment stays 1 afterwards.
std::string GlTest::texels(unsigned id, int *width, int *height) {
  glBindTexture(GL_TEXTURE_2D, id);
  GLint w = 0, h = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  std::string out(static_cast<size_t>(w) * h * 4, '\0');
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  if (width) *width = w;
  if (height) *height = h;
  return out;
}

void GlTest::push_2d() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Bottom is kHeight and top is 0, which puts y = 0 at the window's upper edge.
  glOrtho(0, kWidth, kHeight, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

std::string make_tga(int type, int width, int height, int depth, const std::string &data,
                     int id_length, int colour_map_entries) {
  std::string h(18, '\0');
  h[0] = static_cast<char>(id_length);
  h[1] = colour_map_entries ? 1 : 0;
  h[2] = static_cast<char>(type);
  // 16-bit fields are stored low byte first: a width of 320 (0x140) gives 0x40 in h[12] and 1 in
  // h[13].
  h[5] = static_cast<char>(colour_map_entries & 0xFF);
  h[6] = static_cast<char>((colour_map_entries >> 8) & 0xFF);
  h[7] = colour_map_entries ? 24 : 0;
  h[12] = static_cast<char>(width & 0xFF);
  h[13] = static_cast<char>((width >> 8) & 0xFF);
  h[14] = static_cast<char>(height & 0xFF);
  h[15] = static_cast<char>((height >> 8) & 0xFF);
  h[16] = static_cast<char>(depth);
  std::string file = h + std::string(static_cast<size_t>(id_length), 'i') +
                     std::string(static_cast<size_t>(colour_map_entries) * 3, 'm');
  // The data is not checked against width, height and depth, so a caller can build a file that is
  // too short or too long.
  return file + data;
}

std::string tga_pixels(int count, int components, unsigned seed) {
  std::string out;
  // Bytes step by 37 modulo 256: seed 250 gives 250, 31, 68. As 37 is odd, all 256 values appear
  // before the pattern repeats.
  for (int i = 0; i < count * components; i++)
    out.push_back(static_cast<char>((seed + static_cast<unsigned>(i) * 37u) & 0xFF));
  return out;
}
