// The pieces of the shader scene frame: the sky dome and its mirror image, the
// floor-level backdrop, depth of field over the finished frame, and the small GL
// state operations the passes share.
#include <GL/glew.h>

#include "options/options.h"
#include "render/shader/programs.h"
#include "render/shader/shader.h"
#include "render/shader/uniforms.h"
#include "render/vertex_buffer.h"
#include "render/window_state.h"

namespace {

// The sky dome's size around the eye.
constexpr float SKY_SCALE = 950.0f;

// Sets the colour both as the GL current colour and as the program's uniform, so the two cannot
// disagree.
void set_colour_and_global(unsigned program, float r, float g, float b, float a) {
  glColor4f(r, g, b, a);
  set_uniform4(program, "globalcolor", r, g, b, a);
}

// The window's lower-left w x h copied into a texture that is made on first use
// (linear, repeating) and given storage only when it has none of that size yet:
// every later frame copies into the same storage instead of making it anew.
void copy_window_into(unsigned *texture, int size[2], GLenum internal_format, GLenum format,
                      GLenum type, int w, int h) {
  // A new texture has no storage. Zeroing the remembered size forces the allocation below, even if
  // the caller's size array held old values.
  if (!*texture) {
    glGenTextures(1, texture);
    glBindTexture(GL_TEXTURE_2D, *texture);
    RenderShader::set_texture_linear_repeat();
    size[0] = size[1] = 0;
  }
  // Needed for a texture made in an earlier call. It binds on the active unit, so callers select
  // the unit first.
  glBindTexture(GL_TEXTURE_2D, *texture);
  if (size[0] != w || size[1] != h) {
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal_format), w, h, 0, format, type,
                 nullptr);
    size[0] = w;
    size[1] = h;
  }
  // Copies from the framebuffer bound for reading, and a depth texture receives the depth buffer.
  // Where w x h is larger than the window, the texels outside it are undefined;
  // draw_fullscreen_strips keeps its coordinates off them.
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
}

}  // namespace

// ---- small GL state operations ----

void RenderShader::disable_texture_unit(int unit) {
  // The unit stays selected afterwards, so a caller that goes on with unit 0 must select it again.
  glActiveTexture(GL_TEXTURE0 + unit);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_TEXTURE_RECTANGLE);
}

// Leaves the given unit active, which later texture and texture matrix calls then act on.
void RenderShader::bind_texture_unit(int unit, unsigned texture) {
  glActiveTexture(GL_TEXTURE0 + unit);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
}

void RenderShader::bind_target_texture(int unit, int index) {
  const RenderTarget *t = target(index);
  glActiveTexture(GL_TEXTURE0 + unit);
  glEnable(GL_TEXTURE_2D);
  // A target that does not exist binds texture 0, so no texture from an earlier pass stays in its
  // place.
  glBindTexture(GL_TEXTURE_2D, t ? t->texture : 0);
}

// The object's matrix goes into the texture matrix of unit 0 and the modelview matrix is
// untouched. It stays loaded until the next object replaces it or a pass resets it to the
// identity.
void RenderShader::load_object_transform(const float basis[9], const float position[3]) {
  DrawRecord r{};
  for (int i = 0; i < 9; i++) r.basis[i] = basis[i];
  for (int i = 0; i < 3; i++) r.position[i] = position[i];
  float m[16];
  record_model_matrix(r, m);
  glActiveTexture(GL_TEXTURE0);
  glMatrixMode(GL_TEXTURE);
  glLoadMatrixf(m);
  glMatrixMode(GL_MODELVIEW);
}

void RenderShader::load_mirrored_object_transform(const float basis[9], const float position[3]) {
  // Reflects in the plane z = 0: basis entries 6 to 8 and the height change sign, so an object at
  // height 2 moves to -2. A reflection reverses the winding of triangles, which matters to the
  // front face setting of the caller.
  const float mirrored_basis[9] = {basis[0], basis[1], basis[2], basis[3],  basis[4],
                                   basis[5], -basis[6], -basis[7], -basis[8]};
  const float mirrored_position[3] = {position[0], position[1], -position[2]};
  load_object_transform(mirrored_basis, mirrored_position);
}

// The coordinate array is switched off only for the client texture unit selected at the time.
void RenderShader::unbind_vertex_arrays() {
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
}

void RenderShader::leave_pass_state() {
  glActiveTexture(GL_TEXTURE1);
  glDisable(GL_TEXTURE_2D);
  // Unit 0 is selected before the matrix reset because the texture matrix belongs to the active
  // unit, and this is the one load_object_transform fills. Unit 0 also stays active for the next
  // pass.
  glActiveTexture(GL_TEXTURE0);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_TEXTURE_CUBE_MAP);
  glUseProgram(0);
  unbind_vertex_arrays();
}

void RenderShader::set_floor_blending() {
  glEnable(GL_DEPTH_TEST);
  // The floor is tested against depth but not entered into it, and depth writing is still off when
  // this returns.
  glDepthMask(GL_FALSE);
  glDisable(GL_BLEND);
  if (option_value(OPTION_REFLECTION) != 0) {
    glEnable(GL_BLEND);
    // The result is the floor's colour plus its alpha times what is already there: alpha 0.25 lets
    // a quarter of the mirror image through. Without reflection, blending stays off and the floor
    // replaces what lies beneath.
    glBlendFunc(GL_ONE, GL_SRC_ALPHA);
  }
}

void RenderShader::draw_sun_when_sharp() {
  if (world_shader.sharp_shadow) draw_sun();
}

void RenderShader::set_default_gl_state() {
  // Texture coordinate generation is switched per unit, so these two calls reach the active unit
  // only.
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDisable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glEnable(GL_CULL_FACE);
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_POLYGON_SMOOTH);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void RenderShader::draw_fluid_if_any() {
  // The same condition as in build_fluid_mesh, so the array is drawn only when the fluid is
  // switched on and the pool holds drops.
  if (option_value(OPTION_FLUID) != 0 && fluid.count > 0) draw_blood_fluid(0.0f);
}

// ---- sky and backdrop ----

void RenderShader::draw_sky(bool with_sun, int passes) {
  if (!world_shader.sky_on) return;
  bind_texture_unit(0, sky_texture);
  // With the depth test off, GL writes no depth either. The sky covers whatever was drawn before
  // it, and later geometry is not hidden by it.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  const unsigned program = program_roles.top_textured;
  glUseProgram(program);
  set_uniform4(program, "lightfov", 0.0f, 2.0f, 0.0f, 0.0f);
  set_colour_and_global(program, 2.0f, 2.0f, 2.0f, 0.0f);
  const float dome[9] = {SKY_SCALE, 0, 0, 0, SKY_SCALE, 0, 0, 0, SKY_SCALE};
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // The dome follows the eye horizontally but keeps its centre at height 0, so the camera never
  // comes nearer to its side.
  const float at[3] = {eye_position[0], eye_position[1], 0.0f};
  load_object_transform(dome, at);
  glFrontFace(GL_CW);
  const VertexBuffer *mesh = &sky_dome_mesh.mesh;
  const float *sun = world_shader.sun_color;
  const float *mirror = world_shader.mirror_color;
  // The argument is a bit mask: 1 draws the sky above the floor, 2 its mirror image, and 3 both in
  // this order.
  if (passes & 1) {
    vertex_buffer_bind(mesh);
    vertex_buffer_draw(mesh);
    unbind_vertex_arrays();
    bind_texture_unit(0, sun_texture);
    // The dome's scale of 950 is dropped here: the sun is placed around the same centre by the
    // identity basis.
    load_object_transform(identity, at);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (with_sun) {
      set_colour_and_global(program, sun[0], sun[1], sun[2], 1.0f);
      draw_sun_when_sharp();
    }
    glDisable(GL_BLEND);
    glFrontFace(GL_CCW);
  }
  if (passes & 2) {
    glDisable(GL_BLEND);
    // The direct sky's factor of 2 times the mirror tint: a tint of 0.5 gives 1.0, half the
    // brightness of the sky above.
    set_colour_and_global(program, 2.0f * mirror[0], 2.0f * mirror[1], 2.0f * mirror[2], 0.0f);
    load_mirrored_object_transform(dome, at);
    // The first pass leaves the sun's texture on unit 0, so the sky's has to be bound again.
    bind_texture_unit(0, sky_texture);
    vertex_buffer_bind(mesh);
    vertex_buffer_draw(mesh);
    unbind_vertex_arrays();
    load_mirrored_object_transform(identity, at);
    bind_texture_unit(0, sun_texture);
    glEnable(GL_BLEND);
    if (with_sun) {
      set_colour_and_global(program, mirror[0] * sun[0], mirror[1] * sun[1], mirror[2] * sun[2],
                            1.0f);
      draw_sun_when_sharp();
    }
    glDisable(GL_BLEND);
    disable_texture_unit(0);
    glCullFace(GL_BACK);
  }
  // The dome's own front faces are clockwise only while it draws.
  glFrontFace(GL_CCW);
  glUseProgram(0);
}

void RenderShader::draw_background(const float centre[3]) {
  const float x = centre[0], y = centre[1], z = centre[2];
  // The inner square and the outer one, counter-clockwise from (-, -).
  const float in[4][2] = {{x - 100, y - 100}, {x + 100, y - 100}, {x + 100, y + 100},
                          {x - 100, y + 100}};
  const float out[4][2] = {{x - 20000, y - 20000}, {x + 20000, y - 20000},
                           {x + 20000, y + 20000}, {x - 20000, y + 20000}};
  // Two triangles for the inner square and two for each of the four sides around it: 6 + 4 * 6 =
  // 30 vertices. Both arrays must grow with any added triangle, since put does not check n.
  float vertices[30][3];
  float normals[30][3];
  int n = 0;
  auto put = [&](const float p[2]) {
    vertices[n][0] = p[0];
    vertices[n][1] = p[1];
    vertices[n][2] = z;
    normals[n][0] = 0.0f;
    normals[n][1] = 0.0f;
    normals[n][2] = 1.0f;
    n++;
  };
  put(in[0]), put(in[1]), put(in[2]);
  put(in[2]), put(in[3]), put(in[0]);
  // Each edge of the inner square to the same edge of the outer one.
  for (int e = 0; e < 4; e++) {
    // The wrap-around closes the ring: edge 3 runs from corner 3 back to corner 0.
    const int f = (e + 1) % 4;
    put(out[e]), put(out[f]), put(in[f]);
    put(in[f]), put(in[e]), put(out[e]);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  // With the colour array off, the whole floor takes the current colour, which draw_ground and
  // draw_occlusion_batches set before calling.
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  // These are local arrays read straight from memory, so the buffers are unbound above and the
  // draw happens before returning.
  glVertexPointer(3, GL_FLOAT, 0, vertices);
  glNormalPointer(GL_FLOAT, 0, normals);
  glDrawArrays(GL_TRIANGLES, 0, n);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
}

// ---- depth of field ----

void RenderShader::copy_screen() {
  // Keeps the depth that apply_depth_of_field later reads. That method copies only colour itself,
  // so this one must run first, at the point of the frame whose depth should decide the blur.
  if (option_value(OPTION_DEPTHOFFIELD) != 1) return;
  int w, h;
  get_screen_texture_size(&w, &h);
  glActiveTexture(GL_TEXTURE0);
  copy_window_into(&dof_depth_texture, dof_depth_size, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT,
                   GL_UNSIGNED_INT, w, h);
}

void RenderShader::apply_depth_of_field() {
  if (option_value(OPTION_DEPTHOFFIELD) != 1) return;
  // Without its two targets (dropped at start-up) there is nothing to blur into.
  const RenderTarget *filtered = target(DOF_FILTER_TARGET);
  const RenderTarget *blurred = target(DOF_BLUR_TARGET);
  if (!filtered || !blurred) return;
  const int width = option_value(OPTION_WIDTH), height = option_value(OPTION_HEIGHT);
  int w, h;
  get_screen_texture_size(&w, &h);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  // The colour copy is taken before the filter target is bound, because the copy reads the current
  // framebuffer.
  copy_window_into(&dof_color_texture, dof_color_size, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, w, h);
  bind_texture_unit(1, dof_depth_texture);
  // Binding the depth texture left unit 1 active; without this the colour texture would be bound
  // over it.
  glActiveTexture(GL_TEXTURE0);

  // The colour with its blur amount as alpha: |focus - depth| x fstop.
  bind_render_target(DOF_FILTER_TARGET);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glBindTexture(GL_TEXTURE_2D, dof_color_texture);
  const unsigned filter = program_roles.dof_filter;
  glUseProgram(filter);
  set_sampler(filter, "texture0", 0);
  set_sampler(filter, "depth_tex", 1);
  set_uniform1f(filter, "focus_depth", DOF_FOCUS_DEPTH);
  set_uniform1f(filter, "fstop", DOF_FSTOP);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  draw_fullscreen_strips(w, h);

  // Blurred once into target 3, then from there over the window by its alpha.
  // Each pass reads its texture with that texture's own size: the targets are
  // window-sized even where the screen copies are powers of two.
  bind_render_target(DOF_BLUR_TARGET);
  // GL does not define reading a texture while drawing into it, which is why the blur goes from
  // one target into another.
  bind_target_texture(0, DOF_FILTER_TARGET);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const unsigned gaussian = program_roles.dof_gaussian;
  glUseProgram(gaussian);
  set_uniform2(gaussian, "WinCoord", static_cast<float>(width), static_cast<float>(height));
  set_sampler(gaussian, "texture0", 0);
  set_uniform1f(gaussian, "FilterSwitch", 0.0f);
  draw_fullscreen_strips(filtered->width, filtered->height);

  // The same program is still in use and keeps its WinCoord and sampler values; only the switch
  // changes for the last pass.
  set_uniform1f(gaussian, "FilterSwitch", 1.0f);
  bind_render_target(TARGET_WINDOW);
  bind_target_texture(0, DOF_BLUR_TARGET);
  draw_fullscreen_strips(blurred->width, blurred->height);
  glDisable(GL_TEXTURE_2D);
  disable_texture_unit(1);
  glActiveTexture(GL_TEXTURE0);
  bind_render_target(TARGET_WINDOW);
  glViewport(0, 0, width, height);
  glUseProgram(0);
}

void RenderShader::draw_fullscreen_strips(int tex_w, int tex_h) {
  // Also protects the two divisions below from a zero size.
  if (tex_w <= 0 || tex_h <= 0) return;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_TEXTURE);
  // The texture matrix is not pushed like the other two: it loses any object transform and remains
  // the identity afterwards. This acts on the active unit, so callers have unit 0 selected.
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  // The part of the texture that the window fills: a 1280 wide window in a 2048 wide copy gives
  // 0.625, while a target of the window's own size gives 1.
  const float s_max = static_cast<float>(option_value(OPTION_WIDTH)) / static_cast<float>(tex_w);
  const float t_max = static_cast<float>(option_value(OPTION_HEIGHT)) / static_cast<float>(tex_h);
  float vertices[16 * 6][3];
  float coords[16 * 6][2];
  int n = 0;
  auto put = [&](float x, float y) {
    vertices[n][0] = x;
    vertices[n][1] = y;
    vertices[n][2] = 0.1f;
    // Maps x from -1..1 to 0..s_max, so the right edge of the screen reads the last window column
    // and not the unused rest of the texture.
    coords[n][0] = s_max * (x + 1.0f) * 0.5f;
    coords[n][1] = t_max * (y + 1.0f) * 0.5f;
    n++;
  };
  for (int i = 0; i < 16; i++) {
    // Sixteen strips of height 0.125: the first runs from -1 to -0.875, the last from 0.875 to 1.
    // A strip's top is computed exactly like the next one's bottom, so no gap opens between them.
    const float y0 = static_cast<float>(i) / 8.0f - 1.0f;
    const float y1 = static_cast<float>(i + 1) / 8.0f - 1.0f;
    put(-1, y0), put(1, y0), put(1, y1);
    put(1, y1), put(-1, y1), put(-1, y0);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glClientActiveTexture(GL_TEXTURE0);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, vertices);
  glTexCoordPointer(2, GL_FLOAT, 0, coords);
  glDrawArrays(GL_TRIANGLES, 0, n);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  // Each matrix mode has its own stack, so the mode must be chosen before its pop. Modelview comes
  // last and stays current, as the other passes expect.
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}
