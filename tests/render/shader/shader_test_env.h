// The fixture of the tests that start a RenderShader in the test window: the
// shader options on, a plain scene (no sky, a white floor, white ambient light from
// above), the renderer made and started directly (not through the chain) and
// deinitialised at the end, and the pixel helpers.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "options/options.h"
#include "render/facade.h"
#include "render/gl_test_env.h"
#include "render/shader/programs.h"
#include "render/shader/shader.h"

class ShaderGlTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    set_option(OPTION_SHADERS, 1);
    set_option(OPTION_RAYTRACING, 0);
    // What the shapes do not cover stays white.
    world_shader.sky_on = 0;
    for (float &c : world_shader.floor_color) c = 1.0f;
    for (float &c : world_shader.ambient_color) c = 1.0f;
    const float up[3] = {0, 0, 1};
    std::memcpy(world_shader.ambient_light_dir, up, sizeof up);
  }
  void TearDown() override {
    program_body_hook = nullptr;
    stop();
    GlTest::TearDown();
  }

  // A RenderShader (or the ray-trace one) made and started directly, with a faked
  // driver when given; the facade's forwarders (set_material, capture_view) reach it
  // from then on. One started before is deinitialised and deleted first.
  template <typename T = RenderShader>
  T *start(const GlDriverStrings *driver = nullptr) {
    stop();
    T *r = new T;
    owned_.reset(r);
    if (driver) r->driver = driver;
    testing::internal::CaptureStderr();
    const bool ok = r->init();
    init_stderr_ = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ok) << init_stderr_;
    active_renderer = r;
    return r;
  }
  void stop() {
    if (owned_ && active_renderer == owned_.get()) active_renderer = nullptr;
    if (owned_) owned_->deinit();
    owned_.reset();
  }

  // The colour at window pixel (x, y), y counted from the bottom.
  static std::array<int, 3> pixel(int x, int y) {
    unsigned char p[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
  }
  // The stencil bits the window's context really got: the shadows count in 8.
  static int stencil_bits() {
    GLint bits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &bits);
    return bits;
  }
  // A white window looked at from above (look_down_at_ground(2, 1.5): 80 pixels a
  // unit, the window's centre at the origin).
  static void clear_white() {
    glClearColor(1, 1, 1, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    look_down_at_ground(2.0, 1.5);
  }
  static void set_colour(float r, float g, float b, float a) {
    const float c[4] = {r, g, b, a};
    std::memcpy(current_colour, c, sizeof c);
  }

  std::unique_ptr<RenderShader> owned_;
  std::string init_stderr_;
};
