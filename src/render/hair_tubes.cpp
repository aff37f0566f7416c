// Geometry every renderer draws straight in fixed-function GL, without display
// lists: the fighters' hair strands as lit tubes swept along the simulated hair
// nodes, a shaded cylinder with its planar shadow, and single triangles.
// Nothing here allocates: a strand's polyline and cross-section live on the stack.
#include <GL/glew.h>

#include <cmath>

#include "sim/hair_slot.h"
#include "render/tubes.h"
#include "render/facade.h"
#include "render_math/matrix.h"
#include "render/render.h"
#include "render/texture.h"
#include "sim/colour.h"

namespace {

// The nodes a strand owns while draw_hair steps through a hair object: a strand is
// never drawn with more, so one asking for 12 segments of a hair object with 10 per
// strand draws its own 10 nodes and none of the next strand's. A strand drawn on
// its own has no such count and keeps the bound above.
int strand_node_limit = HAIR_DRAWN_NODES_MAX;

}  // namespace

// Draws nothing at all when the first strand is off, whatever the others say.
void Render::draw_hair(const HairNode *nodes, const HairSlot *strands, int colour, int fighter,
                       int nodes_per_strand, float alpha, HairHeadPosition head_pos,
                       HairHeadRotation head_rot, int strand_count) {
  if (!nodes || !strands || strand_count < 1) return;
  if (hair_slot_enabled(&strands[0]) == 0) return;
  const int saved_limit = strand_node_limit;
  strand_node_limit = nodes_per_strand < 0 ? 0 : nodes_per_strand;
  for (int i = 0; i < strand_count; i++) {
    if (hair_slot_enabled(&strands[i]) == 0) continue;
    draw_hair_strand(nodes + static_cast<ptrdiff_t>(i) * nodes_per_strand, &strands[i], colour,
                     fighter, i, alpha, head_pos, head_rot);
  }
  strand_node_limit = saved_limit;
}

// One strand as a tube from the head through its nodes, each of the radius
// hair_node_radius gives. Slices below 1 draw no tube.
void Render::draw_hair_strand(const HairNode *nodes, const HairSlot *strand, int colour,
                              int fighter, int, float alpha, HairHeadPosition head_pos,
                              HairHeadRotation) {
  if (!strand) return;
  int n = hair_slot_segments(strand);
  int m = hair_slot_slices(strand);
  if (n < 0 || !nodes) n = 0;
  if (n > strand_node_limit) n = strand_node_limit;
  if (n > HAIR_DRAWN_NODES_MAX) n = HAIR_DRAWN_NODES_MAX;
  if (m < 1) return;
  if (m > HAIR_DRAWN_SLICES_MAX) m = HAIR_DRAWN_SLICES_MAX;

  // The colour argument beats the strand's own colour; neither gives white.
  const float *c;
  const int colorid = hair_slot_colorid(strand);
  if (colour != 0)
    c = get_colour(colour);
  else if (colorid != 0)
    c = get_colour(colorid);
  else
    c = get_colour(1);  // white
  if (colour != 0 || colorid != 0)
    render_set_material(c[0], c[1], c[2], alpha);
  else
    render_set_material(1.0f, 1.0f, 1.0f, alpha);

  double polyline[HAIR_DRAWN_NODES_MAX + 2][3];
  double transforms[HAIR_DRAWN_NODES_MAX + 2][2][3];
  double radii[HAIR_DRAWN_NODES_MAX + 2];
  const float rs = hair_slot_radius_start(strand), re = hair_slot_radius_end(strand);
  const int points = n + 2;
  for (int k = 0; k < 2; k++) {
    for (int j = 0; j < 3; j++) polyline[k][j] = head_pos.v[j];
    radii[k] = rs;
  }
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < 3; j++) polyline[2 + i][j] = nodes[i].position[j];
    radii[2 + i] = hair_node_radius(rs, re, i, n);
  }
  for (int k = 0; k < points; k++) {
    transforms[k][0][0] = radii[k], transforms[k][0][1] = 0.0, transforms[k][0][2] = 0.0;
    transforms[k][1][0] = 0.0, transforms[k][1][1] = radii[k], transforms[k][1][2] = 0.0;
  }

  const int texture_mode = hair_slot_texture_mode(strand);
  if (texture_mode != 0) {
    glEnable(GL_TEXTURE_2D);
    if (fighter >= 0 && fighter < RENDER_FIGHTERS && hair_textures[fighter])
      hair_textures[fighter]->bind(1);
    tube_select_context(texture_mode);
  } else {
    glDisable(GL_TEXTURE_2D);
    tube_select_context(0);
  }
  glDisable(GL_CULL_FACE);
  glEnable(GL_LIGHTING);
  // An opaque strand writes without blending, so it never shows what is behind.
  if (alpha < 1.0f) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  glShadeModel(GL_SMOOTH);

  double contour[HAIR_DRAWN_SLICES_MAX + 1][2];
  double a = 0.0;
  for (int j = 0; j < m; j++) {
    contour[j][0] = std::cos(a);
    contour[j][1] = std::sin(a);
    a += 2.0 * M_PI / m;
  }
  contour[m][0] = contour[0][0];
  contour[m][1] = contour[0][1];
  const double up[3] = {0.0, 0.0, 1.0};
  tube_extrude_gl(m + 1, contour, contour, up, points, polyline, transforms);

  glEnable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_CULL_FACE);
}

// ---- cylinder and triangles ----

void draw_cylinder_mesh(float length, float radius, float offset) {
  const float z1 = offset + 0.5f * length, z0 = offset - 0.5f * length;
  const float cs = 0.9659258f, sn = 0.25881904f;  // 15 degrees
  float x = 1.0f, y = 0.0f;
  glBegin(GL_TRIANGLE_STRIP);
  for (int i = 0; i < 25; i++) {
    glNormal3f(x, y, 0.0f);
    glVertex3f(radius * x, radius * y, z1);
    glNormal3f(x, y, 0.0f);
    glVertex3f(radius * x, radius * y, z0);
    const float nx = x * cs - y * sn;
    y = x * sn + y * cs;
    x = nx;
  }
  glEnd();
  glShadeModel(GL_FLAT);

  // Rim points 1 and 13 of each cap are emitted with a darker material: under flat
  // shading two opposite wedges come out dark and show how the cylinder turns.
  auto cap = [&](float z, float normal_z, float turn) {
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(0.0f, 0.0f, normal_z);
    glVertex3f(0.0f, 0.0f, z);
    float u = radius, v = 0.0f;
    for (int i = 0; i < 25; i++) {
      glNormal3f(0.0f, 0.0f, normal_z);
      const bool dark = i == 1 || i == 13;
      if (dark)
        render_set_material(0.75f * current_colour[0], 0.75f * current_colour[1],
                            0.75f * current_colour[2], current_colour[3]);
      glVertex3f(u, v, z);
      if (dark)
        render_set_material(current_colour[0], current_colour[1], current_colour[2],
                            current_colour[3]);
      const float nu = u * cs - v * sn * turn;
      v = u * sn * turn + v * cs;
      u = nu;
    }
    glEnd();
  };
  cap(z1, 1.0f, 1.0f);
  cap(z0, -1.0f, -1.0f);
}

// Leaves the depth range at 0..1.5 from the shadow state, lighting and blending on.
void Render::draw_cylinder_shadowed(const float pos[3], const float rot[12], float length,
                                    float radius) {
  apply_color_material();
  push_transform(pos, rot);
  draw_cylinder_mesh(length, radius, 0.0f);
  glPopMatrix();
  begin_shadow();
  push_shadow_matrix();
  push_transform(pos, rot);
  glDisable(GL_LIGHTING);
  draw_cylinder_mesh(length, radius, 0.0f);
  glPopMatrix();
  glPopMatrix();
  glEnable(GL_LIGHTING);
  glEnable(GL_BLEND);
}

void Render::draw_triangle_immediate(const float a[3], const float b[3], const float c[3],
                                     int filled) {
  const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (length != 0.0f)
    for (float &x : n) x /= length;
  glBegin(filled != 0 ? GL_TRIANGLES : GL_LINE_LOOP);
  glNormal3fv(n);
  glVertex3fv(a);
  glVertex3fv(b);
  glVertex3fv(c);
  glEnd();
}

// Both sides show: a script's triangle has no agreed winding.
void Render::draw_triangle(const float a[3], const float b[3], const float c[3]) {
  apply_color_material();
  glDisable(GL_CULL_FACE);
  draw_triangle_immediate(a, b, c, 1);
  glEnable(GL_CULL_FACE);
}

void Render::draw_triangle_at(const float pos[3], const float rot[12], const float a[3],
                              const float b[3], const float c[3], int filled) {
  apply_color_material();
  push_transform(pos, rot);
  draw_triangle_immediate(a, b, c, filled);
  glPopMatrix();
}

Vec3f vec3_normalized(float x, float y, float z) {
  const float l = std::sqrt(x * x + y * y + z * z);
  if (l == 0.0f) return Vec3f{0.0f, 0.0f, 0.0f};
  return Vec3f{x / l, y / l, z / l};
}
