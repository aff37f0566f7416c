#include "render/shader/shader.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "options/options.h"
#include "render/facade.h"
#include "render/shader/sky.h"

RenderShader::RenderShader() { ranmar_init_default(&random); }

RenderShader::~RenderShader() {
  delete_sky_textures();
  release();
}

void RenderShader::deinit() { delete_sky_textures(); }

void RenderShader::delete_sky_textures() {
  const GLuint names[2] = {sky_texture, sun_texture};
  for (GLuint name : names)
    if (name) glDeleteTextures(1, &name);
  sky_texture = sun_texture = 0;
}

// ---- capability line ----

void RenderShader::begin_stat_line() {
  stat_line[0] = '\0';
  stat_line_append(stat_line, "STAT_GRF 0;KM4.7,");
  stat_line_append(stat_line, driver->renderer());
  stat_line_append(stat_line, ",LINUX");
  stat_line_append(stat_line, option_value(OPTION_REFLECTION) ? ",REF1" : ",REF0");
  stat_line_append(stat_line, option_value(OPTION_FLUID) ? ",FLD1" : ",FLD0");
  stat_line_append(stat_line, option_value(OPTION_SOFTSHADOW) ? ",SFT1" : ",SFT0");
}

int RenderShader::check_gl_support() {
  const char *ext = driver->extensions();
  if (!ext) ext = "";
  const char *glsl = driver->glsl_version();
  if (!glsl || !*glsl) {
    stat_line_append(stat_line, ",NOGLSL");
    option_table[OPTION_SHADERS].value = 0;
    return 1;
  }
  const bool gl20 = driver->has_gl20();
  if (!gl20) stat_line_append(stat_line, ",NOOGL20");
  if (option_value(OPTION_RAYTRACING) == 0) stat_line_append(stat_line, ",NORAYTRACER");
  struct Extension {
    const char *name;
    const char *missing;
  };
  const Extension shader_extensions[] = {{"GL_ARB_shader_objects", ",NOGLARB"},
                                         {"GL_ARB_fragment_shader", ",NOGLARBFS"},
                                         {"GL_ARB_vertex_shader", ",NOGLARBVS"}};
  bool any_extension = false;
  for (const Extension &e : shader_extensions) {
    if (std::strstr(ext, e.name))
      any_extension = true;
    else
      stat_line_append(stat_line, e.missing);
  }
  if (!gl20 && !any_extension) {
    std::fputs("No shader extension found. Abort", stderr);
    option_table[OPTION_SHADERS].value = 0;
    return 1;
  }
  if (!std::strstr(ext, "GL_EXT_framebuffer_object")) {
    std::fputs("GL_EXT_framebuffer_object not supported. Abort.\n", stderr);
    option_table[OPTION_SHADERS].value = 0;
    return 1;
  }
  return 0;
}

void RenderShader::finish_stat_line(const char *outcome) {
  stat_line_append(stat_line, outcome);
  // The line end must survive a line cut at the buffer's end.
  const size_t len = std::strlen(stat_line);
  if (len == STAT_LINE_SIZE - 1)
    stat_line[len - 1] = '\n';
  else
    stat_line_append(stat_line, "\n");
  store_stat_line("data/stats.dat", stat_line);
}

// ---- random values ----

void RenderShader::get_random_values(float out[16]) {
  for (int i = 0; i < 16; i += 2) out[i] = ranmar_uniform(&random);
  for (int i = 1; i < 16; i += 2) out[i] = ranmar_uniform(&random);
}

// ---- sky and sun ----

void RenderShader::apply_world_shader() {
  delete_sky_textures();
  std::vector<unsigned char> sky(static_cast<size_t>(SKY_TEXTURE_SIZE) * SKY_TEXTURE_SIZE * 4);
  make_sky_pixels(world_shader, sky.data());
  sky_texture = upload_texture(sky.data(), SKY_TEXTURE_SIZE, SKY_TEXTURE_SIZE);
  std::vector<unsigned char> sun(static_cast<size_t>(SUN_TEXTURE_SIZE) * SUN_TEXTURE_SIZE * 4);
  make_sun_pixels(world_shader, sun.data());
  sun_texture = upload_texture(sun.data(), SUN_TEXTURE_SIZE, SUN_TEXTURE_SIZE);
  apply_screen_text_colours();
}

void RenderShader::draw_sun_quad() {
  float vertices[6][3], tex[6][2], normals[6][3];
  make_sun_quad(world_shader.sun_light_dir, vertices, tex);
  for (auto &n : normals)
    for (int i = 0; i < 3; i++) n[i] = -world_shader.sun_light_dir[i];
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDisableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, vertices);
  glNormalPointer(GL_FLOAT, 0, normals);
  glTexCoordPointer(2, GL_FLOAT, 0, tex);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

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
  world_shader_apply_hook = render_apply_world_shader;
}

void render_clear_stains() {}

int pov_begin_animation(const char *) { return 1; }

void pov_add_animation_frame(int) {}

void pov_end_animation() {}
