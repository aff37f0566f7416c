#include "render/shader/shader.h"

#include "options/options.h"
#include "render/facade.h"

RenderShader::~RenderShader() { release(); }

bool RenderShader::init() {
  // The chain reads "shaders" again after a failure and drops to the
  // fixed-function renderer without trying another shader class.
  option_table[OPTION_SHADERS].value = 0;
  return false;
}

bool RenderShaderRaytrace::init() { return RenderShader::init(); }

void register_shader_renderers() {
  register_renderer_makers([]() -> Render * { return new RenderShaderRaytrace; },
                           []() -> Render * { return new RenderShader; });
}

void render_clear_stains() {}

void world_shader_apply_preset() {}

int pov_begin_animation(const char *) { return 1; }

void pov_add_animation_frame(int) {}

void pov_end_animation() {}
