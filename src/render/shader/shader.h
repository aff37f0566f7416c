// The shader renderers and the world-shader and ray-tracer services, as they stand
// before the GLSL passes exist: both classes refuse to start, so the renderer
// choice falls back to the fixed-function renderer, and the services do nothing.
#pragma once

#include "render/render.h"

// The GLSL renderer. Until its passes exist, init turns the option "shaders" off
// and reports failure.
class RenderShader : public Render {
 public:
  RenderShader() = default;
  ~RenderShader() override;
  bool init() override;
};

// The GLSL renderer with ray-traced reflective primitives. Its init runs the
// shader set-up first and fails with it.
class RenderShaderRaytrace : public RenderShader {
 public:
  RenderShaderRaytrace() = default;
  bool init() override;
};

// Registers the two classes with the renderer chain (register_renderer_makers);
// the application calls it at start-up, before the first renderer is chosen.
void register_shader_renderers();

// Removes the blood stains from the floor; there are none without shaders.
void render_clear_stains();
// Applies the built-in world-shader preset at start-up; nothing to apply yet.
void world_shader_apply_preset();

// Opens the ray-tracer animation file; 0 on success. No scene exporter exists
// yet, so it always fails (non-zero) and creates no file.
int pov_begin_animation(const char *path);
// Writes one animation frame; nothing while no animation is open.
void pov_add_animation_frame(int frame);
// Closes the animation; nothing while none is open.
void pov_end_animation();
