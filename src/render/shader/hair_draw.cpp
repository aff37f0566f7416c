// Hair on the shader renderers: every enabled strand of fighters 0 and 1 becomes a
// tube mesh kept in the renderer, re-extruded only when the strand moved, and one
// draw record a frame, so hair takes part in the mirror image, the shadows and the
// main pass. Without "reflection" or "hairquality", and for fighters without mesh
// slots, Render's fixed-function tubes draw it.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "options/options.h"
#include "render/shader/shader.h"
#include "render/texture.h"
#include "render/tubes.h"
#include "sim/colour.h"
#include "sim/hair_slot.h"

namespace {

constexpr int MAX_MESH_VERTICES = 65536;

// The tube's index count for n nodes and s slices: six per facet of the n - 1
// segments after the root pair, and the two caps.
long long tube_index_count(int n, int s) {
  return (6LL * s + 6) * (n - 1) + 6LL * (s - 1);
}

bool strand_moved(const HairNode *nodes, int n, const float (*built)[6]) {
  for (int i = 0; i < n; i++) {
    const HairNode &node = nodes[i];
    const float now[6] = {node.position[0], node.position[1], node.position[2],
                          node.velocity[0], node.velocity[1], node.velocity[2]};
    for (int k = 0; k < 6; k++)
      if (now[k] != built[i][k]) return true;
  }
  return false;
}

bool finite_nodes(const HairNode *nodes, int n) {
  for (int i = 0; i < n; i++)
    for (int k = 0; k < 3; k++)
      if (!std::isfinite(nodes[i].position[k])) return false;
  return true;
}

}  // namespace

DrawQueue *RenderShader::hair_queue(float alpha, int *object_class) {
  if (alpha < 1.0f) {
    *object_class = OCCLUDER_ENVIRONMENT;
    return &queues.environment;
  }
  *object_class = 0;
  return &queues.body;
}

void RenderShader::draw_hair(const HairNode *nodes, const HairSlot *strands, int colour,
                             int fighter, int nodes_per_strand, float alpha,
                             HairHeadPosition head_pos, HairHeadRotation head_rot,
                             int strand_count) {
  // Fighters past the two with mesh slots keep the fixed-function tubes.
  if (!shader_hair_on() || fighter < 0 || fighter >= RENDER_FIGHTERS) {
    Render::draw_hair(nodes, strands, colour, fighter, nodes_per_strand, alpha, head_pos, head_rot,
                      strand_count);
    return;
  }
  if (!nodes || !strands || strand_count < 1) return;
  if (hair_slot_enabled(&strands[0]) == 0) return;
  if (strand_count > HAIR_STRANDS_PER_FIGHTER) strand_count = HAIR_STRANDS_PER_FIGHTER;
  const int saved_limit = hair_node_limit;
  hair_node_limit = nodes_per_strand < 0 ? 0 : nodes_per_strand;
  for (int k = 0; k < strand_count; k++) {
    const HairSlot *strand = &strands[k];
    if (hair_slot_enabled(strand) == 0) continue;
    draw_hair_strand(nodes + static_cast<ptrdiff_t>(k) * nodes_per_strand, strand, colour, fighter,
                     k, alpha, head_pos, head_rot);
    int object_class = 0;
    DrawQueue *queue = hair_queue(alpha, &object_class);
    if (queue->count >= DRAW_QUEUE_SIZE) {
      std::fputs("Error: Maximum number of objects drawn already\n", stderr);
      break;
    }
    MeshPair *pair = &hair_meshes[fighter * HAIR_STRANDS_PER_FIGHTER + k];
    // A strand that could not be built this frame or before has nothing to draw.
    if (pair->mesh.index_count == 0) continue;
    DrawRecord &r = queue->records[queue->count];
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.position, head_pos.v, sizeof r.position);
    r.basis[0] = r.basis[4] = r.basis[8] = 1.0f;
    r.rotation[0] = r.rotation[4] = r.rotation[8] = 1.0f;
    r.shape = DRAW_SHAPE_SPHERE;
    Texture *texture = hair_textures[fighter];
    r.draw_type = hair_slot_texture_mode(strand) != 0 && texture_loaded(texture)
                      ? DRAW_TYPE_TEXTURED
                      : DRAW_TYPE_PLAIN;
    std::memcpy(r.colour, current_colour, sizeof r.colour);
    std::memcpy(r.highlight, highlight_colour, sizeof r.highlight);
    r.detail_mesh = &pair->mesh;
    r.mesh_main = pair;
    r.mesh_low = pair;
    r.texture = texture;
    r.bump_texture = queues.meshes.never_loaded;
    int n = hair_slot_segments(strand);
    if (n > hair_node_limit) n = hair_node_limit;
    const float rs = hair_slot_radius_start(strand), re = hair_slot_radius_end(strand);
    const float radius = n > 0 ? hair_node_radius(rs, re, n - 1, n) : rs;
    r.outer_radius = r.inner_radius = std::isfinite(radius) ? radius : 0.0f;
    r.occluder_flag = object_class;
    queue->count++;
  }
  hair_node_limit = saved_limit;
}

void RenderShader::draw_hair_strand(const HairNode *nodes, const HairSlot *strand, int colour,
                                    int fighter, int strand_index, float alpha,
                                    HairHeadPosition head_pos, HairHeadRotation head_rot) {
  if (!shader_hair_on() || fighter < 0 || fighter >= RENDER_FIGHTERS) {
    Render::draw_hair_strand(nodes, strand, colour, fighter, strand_index, alpha, head_pos,
                             head_rot);
    return;
  }
  if (!strand || !nodes || strand_index < 0 || strand_index >= HAIR_STRANDS_PER_FIGHTER) return;
  int row = colour;
  if (row == 0) row = hair_slot_colorid(strand);
  if (row == 0) row = 1;
  const float *c = get_colour(row);
  set_color(c[0], c[1], c[2], alpha);

  // n beyond the nodes a strand owns would read the next strand's.
  int n = hair_slot_segments(strand);
  if (n > hair_node_limit) n = hair_node_limit;
  if (n > HAIR_NODES_PER_STRAND) n = HAIR_NODES_PER_STRAND;
  const int s = hair_slot_slices(strand);
  if (n <= 0 || s < 1 || s > HAIR_DRAWN_SLICES_MAX) return;
  const long long index_count = tube_index_count(n, s);
  // Past 16-bit indices the mesh cannot be drawn: the strand is left out.
  if (index_count > MAX_MESH_VERTICES || index_count <= 0) return;
  if (!finite_nodes(nodes, n)) return;
  float(*built)[6] = hair_built[fighter][strand_index];
  bool &valid = hair_built_valid[fighter][strand_index];
  if (valid && !strand_moved(nodes, n, built)) return;

  const int points = n + 2;
  double path[HAIR_NODES_PER_STRAND + 2][3];
  double transforms[HAIR_NODES_PER_STRAND + 2][2][3];
  const float rs = hair_slot_radius_start(strand), re = hair_slot_radius_end(strand);
  for (int k = 0; k < 2; k++) {
    path[k][0] = path[k][1] = path[k][2] = 0.0;
    transforms[k][0][0] = rs, transforms[k][0][1] = 0.0, transforms[k][0][2] = 0.0;
    transforms[k][1][0] = 0.0, transforms[k][1][1] = rs, transforms[k][1][2] = 0.0;
  }
  for (int i = 0; i < n; i++) {
    const HairNode &node = nodes[i];
    for (int k = 0; k < 3; k++)
      path[2 + i][k] = static_cast<double>(node.position[k]) - static_cast<double>(head_pos.v[k]);
    const double r = hair_node_radius(rs, re, i, n);
    transforms[2 + i][0][0] = r, transforms[2 + i][0][1] = 0.0, transforms[2 + i][0][2] = 0.0;
    transforms[2 + i][1][0] = 0.0, transforms[2 + i][1][1] = r, transforms[2 + i][1][2] = 0.0;
    const float now[6] = {node.position[0], node.position[1], node.position[2],
                          node.velocity[0], node.velocity[1], node.velocity[2]};
    std::memcpy(built[i], now, sizeof now);
  }
  valid = true;
  double contour[HAIR_DRAWN_SLICES_MAX + 1][2];
  for (int j = 0; j < s; j++) {
    const double a = 2.0 * M_PI * j / s;
    contour[j][0] = std::cos(a);
    contour[j][1] = std::sin(a);
  }
  contour[s][0] = contour[0][0];
  contour[s][1] = contour[0][1];
  const double up[3] = {0.0, 0.0, 1.0};
  const int indices = static_cast<int>(index_count);
  const size_t room = static_cast<size_t>(2) * indices;
  if (hair_tube_vertices.size() < room) hair_tube_vertices.resize(room);
  // The sweep leaves what it does not write (and s, t under context 0) as it finds
  // them: zero, as for a new strand.
  TubeVertex *out = hair_tube_vertices.data();
  std::fill(out, out + room, TubeVertex{});
  tube_select_context(hair_slot_texture_mode(strand));
  tube_extrude_mesh(s + 1, contour, contour, up, points, path, transforms, out, 2 * indices);
  hair_extrusions++;
  MeshPair *pair = &hair_meshes[fighter * HAIR_STRANDS_PER_FIGHTER + strand_index];
  static_assert(sizeof(TubeVertex) == sizeof(MeshVertex), "tube vertices are mesh vertices");
  const MeshVertex *v = reinterpret_cast<const MeshVertex *>(out);
  if (pair->mesh.index_count == indices) {
    update_mesh_vertices(&pair->mesh, v, hair_mesh_flags());
    if (world_shader.sharp_shadow)
      build_mesh_buffers(&pair->shadow, v, MESH_VERTEX_STRIDE, indices / 3, MESH_SHADOW_VOLUME);
  } else {
    build_mesh_pair(pair, v, MESH_VERTEX_STRIDE, indices / 3, hair_mesh_flags());
  }
}
