// The shader renderers and the world-shader and ray-tracer services, as they stand
// before the GLSL passes exist: both classes refuse to start, so the renderer
// choice falls back to the fixed-function renderer, and the services do nothing.
#pragma once

#include "render/render.h"
#include "render/shader/ranmar.h"
#include "render/shader/stat_line.h"
#include "render/shader/world_shader.h"

// The GLSL renderer. Until its passes exist, init turns the option "shaders" off
// and reports failure; the pieces below are called directly meanwhile.
class RenderShader : public Render {
 public:
  // Seeds the random generator; needs a current GL context (Render's resources).
  RenderShader();
  // Deletes the sky and sun textures, then releases what Render built.
  ~RenderShader() override;
  bool init() override;
  // Deletes the sky and sun textures.
  void deinit() override;

  // ---- the capability line ----
  // Empties stat_line and writes "STAT_GRF 0;KM4.7,<renderer>", ",LINUX" and the
  // ",REF", ",FLD" and ",SFT" flags of the options "reflection", "fluid" and
  // "softshadow".
  void begin_stat_line();
  // Appends what the driver lacks; 0 when shaders can be used, else 1 with the
  // option "shaders" set to 0: no GLSL (",NOGLSL", silently), neither GL 2.0 nor
  // an ARB shader extension ("No shader extension found. Abort" on stderr), no
  // framebuffer objects ("GL_EXT_framebuffer_object not supported. Abort.\n").
  int check_gl_support();
  // Appends the outcome (",SUCCESS", ",FAIL" or ",NOSHADER") and a line end, then
  // adds the line to data/stats.dat unless the file holds it already.
  void finish_stat_line(const char *outcome);
  char stat_line[STAT_LINE_SIZE] = {};
  // Where the GL strings come from; tests point it at fake drivers.
  const GlDriverStrings *driver = &current_gl_driver();

  // ---- random values for the blood stains ----
  // 16 successive values into places 0, 2, ..., 14, then 1, 3, ..., 15.
  void get_random_values(float out[16]) override;
  RanmarState random{};

  // ---- sky and sun ----
  // Remakes the sky and sun textures from the world-shader settings (deleting the
  // previous pair) and picks the screen's text colours.
  void apply_world_shader() override;
  // The sun billboard at the sun direction, with the caller's program, texture and
  // blending.
  void draw_sun_quad();
  unsigned sky_texture = 0;
  unsigned sun_texture = 0;

 private:
  void delete_sky_textures();
};

// The GLSL renderer with ray-traced reflective primitives. Its init runs the
// shader set-up first and fails with it.
class RenderShaderRaytrace : public RenderShader {
 public:
  RenderShaderRaytrace() = default;
  bool init() override;
};

// Registers the two classes with the renderer chain (register_renderer_makers) and
// points world_shader_apply_hook at render_apply_world_shader; the application
// calls it at start-up, before the first renderer is chosen.
void register_shader_renderers();

// Removes the blood stains from the floor; there are none without shaders.
void render_clear_stains();

// Opens the ray-tracer animation file; 0 on success. No scene exporter exists
// yet, so it always fails (non-zero) and creates no file.
int pov_begin_animation(const char *path);
// Writes one animation frame; nothing while no animation is open.
void pov_add_animation_frame(int frame);
// Closes the animation; nothing while none is open.
void pov_end_animation();
