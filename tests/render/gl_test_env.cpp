#include "render/gl_test_env.h"

#include <GL/glew.h>

#include <cstdlib>
#include <filesystem>

#include "options/options.h"
#include "render/facade.h"
#include "render/render.h"
#include "sim/hooks.h"

namespace {

float view_eye[3];
float view_target[3];

// One hidden window and GL context serve every test of the process: making a context
// costs llvmpipe about a second of CPU under the sanitizers (its buffers, its
// compiled shaders), more than most tests here. Each test still starts from the
// state of a fresh context (restore_fresh_state).
SDL_Window *shared_window;
SDL_GLContext shared_context;

// Pops a stack of depth_query down to its bottom entry with pop.
void pop_to_bottom(GLenum depth_query, void (*pop)()) {
  GLint depth = 1;
  glGetIntegerv(depth_query, &depth);
  for (; depth > 1; depth--) pop();
}

// Puts the shared context back in the state it was made in: everything the
// attribute stacks hold (enables, bindings of textures to units, blending, depth,
// stencil, lighting, materials, the current colour, viewport, scissor, pixel
// transfer, client arrays and pixel store) comes back from the copies pushed right
// after the context was made; what they do not hold (the matrices, buffer, program
// and framebuffer bindings, the errors left unread, the pixels) is reset one by one.
void restore_fresh_state() {
  pop_to_bottom(GL_ATTRIB_STACK_DEPTH, [] { glPopAttrib(); });
  pop_to_bottom(GL_CLIENT_ATTRIB_STACK_DEPTH, [] { glPopClientAttrib(); });
  glPopAttrib();
  glPopClientAttrib();
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  const struct {
    GLenum mode;
    GLenum depth;
  } stacks[] = {{GL_MODELVIEW, GL_MODELVIEW_STACK_DEPTH},
                {GL_PROJECTION, GL_PROJECTION_STACK_DEPTH},
                {GL_TEXTURE, GL_TEXTURE_STACK_DEPTH}};
  GLint units = 1;
  glGetIntegerv(GL_MAX_TEXTURE_COORDS, &units);
  for (const auto &stack : stacks) {
    glMatrixMode(stack.mode);
    for (GLint unit = 0; unit < (stack.mode == GL_TEXTURE ? units : 1); unit++) {
      if (stack.mode == GL_TEXTURE) glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
      pop_to_bottom(stack.depth, [] { glPopMatrix(); });
      glLoadIdentity();
    }
  }
  glActiveTexture(GL_TEXTURE0);
  glMatrixMode(GL_MODELVIEW);
  glUseProgram(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  for (GLenum target : {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_PIXEL_PACK_BUFFER,
                        GL_PIXEL_UNPACK_BUFFER}) {
    glBindBuffer(target, 0);
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  // A fresh window's pixels read back as zero.
  glClearColor(0, 0, 0, 0);
  glClearDepth(1);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glPopAttrib();
  glPushAttrib(GL_ALL_ATTRIB_BITS);
}

}  // namespace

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
  saved_view_ = render_view;
  reset_options();
  option_table[OPTION_WIDTH].value = kWidth;
  option_table[OPTION_HEIGHT].value = kHeight;
  render_hooks = {};
  sim_hooks.window_is_minimized = nullptr;
  reset_renderer_factory();
  current_colour[0] = current_colour[1] = current_colour[2] = current_colour[3] = 0.0f;
  clear_colour[0] = clear_colour[1] = clear_colour[2] = 1.0f;

  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(fs::path(dir_.path()) / "data", ec);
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
    ASSERT_EQ(glewInit(), static_cast<GLenum>(GLEW_OK));
    // The fresh state, kept at the bottom of the attribute stacks.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  }
  window_ = shared_window;
  context_ = shared_context;
  ASSERT_EQ(SDL_GL_MakeCurrent(window_, context_), 0) << SDL_GetError();
  restore_fresh_state();
  glViewport(0, 0, kWidth, kHeight);
}

void GlTest::TearDown() {
  if (context_) destroy_renderer();
  reset_renderer_factory();
  render_hooks = {};
  render_view = saved_view_;
  sim_hooks.window_is_minimized = nullptr;
  reset_options();
}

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
  return file + data;
}

std::string tga_pixels(int count, int components, unsigned seed) {
  std::string out;
  for (int i = 0; i < count * components; i++)
    out.push_back(static_cast<char>((seed + static_cast<unsigned>(i) * 37u) & 0xFF));
  return out;
}
