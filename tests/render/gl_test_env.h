// The fixture of the renderer tests that need OpenGL: a hidden SDL window with a
// compatibility-profile context (the fixed-function GL the game draws with), GLEW
// loaded, a temporary game directory holding a copy of the built textures, and the
// options, hooks and renderer factory at their start-up values. Without an X
// display (scripts/test gives one with xvfb-run) these tests fail; they never skip.
#pragma once

#include <GL/glew.h>
#include <SDL.h>

#include <string>

#include "render/render.h"
#include "support/hook_tables.h"
#include "support/test_env.h"

class GlTest : public SimTest {
 protected:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;

  void SetUp() override;
  void TearDown() override;

  // The RGBA texels of level 0 of a texture (width x height x 4 bytes, row 0 first).
  static std::string texels(unsigned id, int *width = nullptr, int *height = nullptr);
  // A 2D projection in window pixels, y down, identity modelview.
  static void push_2d();
  // The game's fonts copied into the test's game directory and SDL_ttf started, so
  // that the next create_renderer opens the real font slots (TearDown closes them).
  void use_game_fonts();

  SDL_Window *window_ = nullptr;
  SDL_GLContext context_ = nullptr;

 private:
  RenderView saved_view_{};
  bool fonts_ = false;
  HookTables kept_;  // the renderer factory, given back as the test found it
};

// The eye and the point looked at that the renderer reads in these tests: each call
// points render_view at three floats the test writes (the game points it at the
// scene's camera record). Both start at the origin in every test program.
float *test_view_eye();
float *test_view_target();

// What GL counts for a query target (GL_SAMPLES_PASSED, GL_PRIMITIVES_GENERATED, a
// pipeline statistics target) over what `draw` draws.
template <typename F>
GLuint64 gl_query_count(GLenum target, F draw) {
  GLuint query = 0;
  glGenQueries(1, &query);
  glBeginQuery(target, query);
  draw();
  glEndQuery(target);
  GLuint64 count = 0;
  glGetQueryObjectui64v(query, GL_QUERY_RESULT, &count);
  glDeleteQueries(1, &query);
  return count;
}

// Looks straight down -z at the plane z = 0 through an orthographic box of
// 2 half_width x 2 half_height world units (depth -10..10), the light falling from
// above and the depth test on: the view the 3D drawing tests read pixels in.
inline void look_down_at_ground(double half_width, double half_height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-half_width, half_width, -half_height, half_height, -10, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  const GLfloat light[4] = {0.3f, 0.2f, 1.0f, 0.0f};
  glLightfv(GL_LIGHT0, GL_POSITION, light);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
}

// A TGA file image: header, optional id and colour map, then the given data bytes.
std::string make_tga(int type, int width, int height, int depth, const std::string &data,
                     int id_length = 0, int colour_map_entries = 0);
// count pixels of `components` bytes each, a fixed pattern that seed shifts.
std::string tga_pixels(int count, int components, unsigned seed);
