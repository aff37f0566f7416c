// Flame drawing: see flame_draw.h.
#include "cosmetics/flame_draw.h"

#include <GL/glew.h>

#include "cosmetics/effects.h"
#include "customs/flame_params.h"
#include "cosmetics/flames.h"
#include "particles/particles.h"
#include "options/options.h"
#include "world_shader/world_shader.h"
#include "render/texture.h"
#include "sim/mem.h"
#include "sim/records.h"

namespace {

// Flame parameters the drawing reads raw.
constexpr int kParamBlend = 3;      // 1 additive, anything else darkening
constexpr int kParamAgeLimit = 17;  // 0: the slot is off and not drawn

// The square buffer shared by every draw, kept between frames: freed and allocated
// again with exactly the room asked for whenever a group needs more.
FlameVertex *quad_buffer = nullptr;
// Counted in vertices, not particles or bytes: a largest group of 100 particles leaves it at 600.
int quad_capacity = 0;

// The old buffer is freed before the new one is taken and nothing is copied over, so callers fill
// the whole range they draw after each call. A pointer from an earlier call goes stale as soon as
// a larger group asks for room.
FlameVertex *quads_for(int vertices) {
  if (quad_capacity < vertices) {
    mem_free(quad_buffer, ALLOC_RENDER);
    quad_buffer = static_cast<FlameVertex *>(
        mem_alloc(static_cast<size_t>(vertices) * sizeof(FlameVertex), ALLOC_RENDER));
    quad_capacity = vertices;
  }
  return quad_buffer;
}

bool on(int option) { return option_value(option) != 0; }

// The three pointers lead into the same interleaved array, and the stride of one FlameVertex takes
// GL from a field to the same field of the next vertex. They are plain memory addresses, which GL
// accepts only while no buffer object is bound to GL_ARRAY_BUFFER. GL reads the vertices during
// glDrawArrays, so the caller may overwrite them once this returns.
void draw_quads(const FlameVertex *quads, int vertices) {
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, sizeof(FlameVertex), &quads[0].u);
  glVertexPointer(3, GL_FLOAT, sizeof(FlameVertex), &quads[0].x);
  glColorPointer(4, GL_FLOAT, sizeof(FlameVertex), &quads[0].r);
  glDrawArrays(GL_TRIANGLES, 0, vertices);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
}

}  // namespace

void build_flame_quads(int n, const float *positions, const float *colours, const float *sizes,
                       const float modelview[16], const float tint[4], bool mirrored,
                       FlameVertex *out) {
  const float *m = modelview;
  // GL stores matrices by column, so elements 0, 4, 8 form the first row: the world direction that
  // ends up as the camera's x. The rows are not normalised, so a scale in the modelview changes
  // the squares built here too.
  const float right[3] = {m[0], m[4], m[8]};
  const float up[3] = {m[1], m[5], m[9]};
  float a[3], b[3];
  // With an identity view a is (-1, -1, 0) and b is (1, -1, 0). A particle at the origin with size
  // 0.5 then gets corners from (-0.5, -0.5) to (0.5, 0.5), a square of side 1.
  for (int i = 0; i < 3; i++) {
    a[i] = -right[i] - up[i];
    b[i] = right[i] - up[i];
  }
  // Corner offsets in units of the size: +A, +B, -A, -A, -B, +A.
  const float *const corner[FLAME_VERTICES_PER_PARTICLE] = {a, b, a, a, b, a};
  const float sign[FLAME_VERTICES_PER_PARTICLE] = {1, 1, -1, -1, -1, 1};
  const float uv[FLAME_VERTICES_PER_PARTICLE][2] = {{0, 0}, {1, 0}, {1, 1},
                                                    {1, 1}, {0, 1}, {0, 0}};
  for (int p = 0; p < n; p++) {
    const float *pos = positions + 3 * p;
    const float *col = colours + 4 * p;
    const float s = sizes[3 * p];
    const float rgba[4] = {col[0] * tint[0], col[1] * tint[1], col[2] * tint[2],
                           col[3] * tint[3]};
    FlameVertex *v = out + FLAME_VERTICES_PER_PARTICLE * p;
    for (int k = 0; k < FLAME_VERTICES_PER_PARTICLE; k++) {
      const float off[3] = {sign[k] * s * corner[k][0], sign[k] * s * corner[k][1],
                            sign[k] * s * corner[k][2]};
      v[k].x = pos[0] + off[0];
      v[k].y = pos[1] + off[1];
      // Only the centre changes sign. With the centre at z 2 and an offset of 0.5 the plain vertex
      // lies at 2.5 and the mirrored one at -1.5.
      v[k].z = mirrored ? off[2] - pos[2] : pos[2] + off[2];
      v[k].u = uv[k][0];
      v[k].v = uv[k][1];
      v[k].r = rgba[0];
      v[k].g = rgba[1];
      v[k].b = rgba[2];
      v[k].a = rgba[3];
    }
  }
}

void draw_flame_particles(particles::Context *context) {
  if (!context) return;
  const int count = context->group_count();
  if (count < 1) return;
  const size_t n = static_cast<size_t>(count);
  // The three arrays have room for the whole group, since the number of particles really copied is
  // known only after get_particles; from there on got, not count, bounds what is built and drawn.
  float *positions = static_cast<float *>(mem_alloc(n * 3 * sizeof(float), ALLOC_RENDER));
  float *colours = static_cast<float *>(mem_alloc(n * 4 * sizeof(float), ALLOC_RENDER));
  float *sizes = static_cast<float *>(mem_alloc(n * 3 * sizeof(float), ALLOC_RENDER));
  const int got = context->get_particles(0, count, positions, colours, nullptr, sizes, nullptr);

  float modelview[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  // Push and pop act on the stack of the current matrix mode, which draw_flames has set to
  // modelview before it gets here.
  glPushMatrix();
  if (got > 0) {
    const int vertices = FLAME_VERTICES_PER_PARTICLE * got;
    FlameVertex *quads = quads_for(FLAME_VERTICES_PER_PARTICLE * count);
    const bool shaders = on(OPTION_SHADERS);
    // Without shaders colour and alpha are both halved, so additive blending takes a quarter:
    // colour 0.8 with alpha 1 becomes 0.4 times 0.5, or 0.2, before the texture.
    float tint[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    if (shaders) world_shader_colour(WORLD_SHADER_AMBIENT_COLOR, tint);
    build_flame_quads(got, positions, colours, sizes, modelview, tint, false, quads);
    draw_quads(quads, vertices);
    if (shaders && on(OPTION_REFLECTION)) {
      float mirror[4] = {1.0f, 1.0f, 1.0f, 1.0f};
      world_shader_colour(WORLD_SHADER_MIRROR_COLOR, mirror);
      float ambient[4] = {1.0f, 1.0f, 1.0f, 1.0f};
      world_shader_colour(WORLD_SHADER_AMBIENT_COLOR, ambient);
      const float both[4] = {ambient[0] * mirror[0], ambient[1] * mirror[1],
                             ambient[2] * mirror[2], ambient[3] * mirror[3]};
      // The mirrored squares overwrite the first set in the shared buffer, which works only
      // because draw_quads has already handed that set to GL.
      build_flame_quads(got, positions, colours, sizes, modelview, both, true, quads);
      draw_quads(quads, vertices);
    }
  }
  // Outside the test on got, so that the push is matched even when no particle was copied.
  glPopMatrix();
  mem_free(positions, ALLOC_RENDER);
  mem_free(colours, ALLOC_RENDER);
  mem_free(sizes, ALLOC_RENDER);
}

void draw_flame_points(particles::Context *context) {
  if (!context) return;
  const particles::Particle *p = context->particle_pointer();
  const int count = context->group_count();
  if (!p || count < 1) return;
  glEnable(GL_POINT_SPRITE);
  // GL makes the texture coordinates across each point itself, which is why no coordinate array is
  // set here.
  glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE);
  glPointSize(32.0f);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  // Colour and alpha lie next to each other in the record: four floats from colour.
  glColorPointer(4, GL_FLOAT, sizeof(particles::Particle), &p[0].colour);
  glVertexPointer(3, GL_FLOAT, sizeof(particles::Particle), &p[0].position);
  glDrawArrays(GL_POINTS, 0, count);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisable(GL_POINT_SPRITE);
}

int flame_quad_capacity() { return quad_capacity; }

void draw_flames() {
  if (!flames_stepped()) return;
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  // Flames are still tested against the scene's depth but write none, so one square cannot cut out
  // another behind it that is drawn later.
  glDepthMask(GL_FALSE);
  glShadeModel(GL_FLAT);
  glDepthFunc(GL_LESS);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);

  for (int f = 0; f < FLAME_FIGHTERS; f++) {
    const Texture *texture = flame_texture(f);
    if (!texture || texture->id == 0) continue;
    if (!on(f == 0 ? OPTION_KELM : OPTION_ZIZ)) continue;
    glBindTexture(GL_TEXTURE_2D, texture->id);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    const CustomsRecord &customs = players[f].customs;
    for (int slot = 0; slot < FLAME_SLOTS; slot++) {
      const FlameRecord *rec = &customs.flames[slot];
      // Only the age limit is tested: a slot frozen by an emit amount of 0 still has its standing
      // particles drawn, as long as some slot stepped in this update.
      if (flame_param_raw(rec, kParamAgeLimit) <= 0) continue;
      // The darkening blend multiplies the frame by one minus the source colour and ignores alpha:
      // a frame value of 0.8 under a source of 0.25 becomes 0.6.
      if (flame_param_raw(rec, kParamBlend) == 1)
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      else
        glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);
      draw_flame_particles(flame_context(f * FLAME_SLOTS + slot));
    }
  }

  // glPopMatrix works on the current mode's stack, so the mode has to return to texture to undo
  // the push made above.
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  // The closing state is a set of fixed values, not what the caller had before.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_LIGHTING);
  glDepthMask(GL_TRUE);
}
