// Mesh generators, welding, tangents and shadow volumes: see meshes.h.
#include "render/shader/meshes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sim/mem.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// Copies the vertex out byte by byte, so the source needs no alignment and may carry extra data
// after each vertex. The index is widened to size_t before the multiplication, which keeps large
// offsets from overflowing int.
MeshVertex read_vertex(const void *triangles, int stride, int i) {
  MeshVertex v;
  std::memcpy(&v, static_cast<const unsigned char *>(triangles) + static_cast<size_t>(i) * stride,
              sizeof v);
  return v;
}

// Clears each slot as it is released, so that a build which stops early leaves no pointer to freed
// memory behind.
void free_work_arrays(VertexBuffer *vb) {
  for (void *&array : vb->work_arrays) {
    mem_free(array, ALLOC_RENDER);
    array = nullptr;
  }
  vb->reserved = 0;
}

// An empty mesh still asks for one byte, so the request size is never zero.
void *alloc_array(size_t bytes) { return mem_alloc(bytes ? bytes : 1, ALLOC_RENDER); }

// A zero vector stays zero instead of becoming NaN; compute_tangents relies on this for vertices
// that gathered no tangent.
void normalise(float v[3]) {
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (len == 0.0f) return;
  for (int i = 0; i < 3; i++) v[i] /= len;
}

void cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

struct Vec {
  float x, y, z;
};

// Halfway along the chord, then pushed out to the unit sphere: (1,0,0) and (0,1,0) give
// (0.5,0.5,0), which becomes about (0.707,0.707,0).
Vec midpoint(const Vec &a, const Vec &b) {
  float m[3] = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
  normalise(m);
  return {m[0], m[1], m[2]};
}

// Splits a spherical triangle into four until level 1, so level 3 emits 16 triangles. The offset o
// is added only to emitted positions: the recursion stays on the unit sphere, where each corner is
// also its own normal.
void subdivide_octant(std::vector<MeshVertex> *out, const Vec &a, const Vec &b, const Vec &c,
                      int level, const Vec &o) {
  if (level <= 1) {
    for (const Vec *corner : {&a, &b, &c}) {
      MeshVertex v{};
      v.pos[0] = corner->x + o.x;
      v.pos[1] = corner->y + o.y;
      v.pos[2] = corner->z + o.z;
      v.normal[0] = corner->x;
      v.normal[1] = corner->y;
      v.normal[2] = corner->z;
      out->push_back(v);
    }
    return;
  }
  const Vec ab = midpoint(a, b);
  const Vec bc = midpoint(b, c);
  const Vec ca = midpoint(c, a);
  subdivide_octant(out, a, ab, ca, level - 1, o);
  subdivide_octant(out, ab, b, bc, level - 1, o);
  subdivide_octant(out, bc, c, ca, level - 1, o);
  // The middle triangle. Like the three before it, it keeps the winding of a, b, c, so the whole
  // patch faces the same way.
  subdivide_octant(out, ca, ab, bc, level - 1, o);
}

float rho(float a, float b) { return std::sqrt(a * a + b * b); }

// u is the angle around z and v the height angle, 0 at the lowest point and 1 at the top. u jumps
// between 0 and 1 where x is 0 and y is positive, which is why fix_uv_seams has to follow.
void map_spherical(MeshVertex *v) {
  const float x = v->pos[0], y = v->pos[1], z = v->pos[2];
  v->u = 0.5f - 0.5f * std::atan2(-x, -y) / kPi;
  v->v = 0.5f + std::atan2(z, rho(x, y)) / kPi;
}

// Here the long axis runs along u. The caps sit at z = +1 and -1, so the rims at radius 1 have
// angles of plus and minus pi/4: the cylinder takes u from 0.25 to 0.75 and the caps the rest. v
// lies between -0.25 and 0.75.
void map_capsule(MeshVertex *v) {
  const float x = v->pos[0], y = v->pos[1], z = v->pos[2];
  v->u = 0.5f - std::atan2(z, rho(x, y)) / kPi;
  v->v = 0.25f - 0.5f * std::atan2(x, y) / kPi;
}

void map_half_sphere(int variant, MeshVertex *v) {
  const float x = v->pos[0], y = v->pos[1], z = v->pos[2];
  switch (variant) {
    case 0: map_spherical(v); break;
    case 1:
      v->u = 0.5f + 0.5f * std::atan2(-x, -y) / kPi;
      // The negated radius puts the angle between pi/2 and pi for z >= 0, so v runs from 1 at the
      // top to 1.5 at the rim.
      v->v = 0.5f + std::atan2(z, -rho(x, y)) / kPi;
      break;
    case 2:
      // Variants 2 and 3 measure u around the y axis. With z >= 0 that angle covers half a turn at
      // most, so u spans no more than 0.5 and has no seam to mend.
      v->u = 0.25f + std::atan2(z, -x) / kTwoPi;
      v->v = 0.5f + std::atan2(y, rho(x, z)) / kPi;
      break;
    default:
      v->u = 0.25f - std::atan2(z, -x) / kTwoPi;
      v->v = 0.5f + std::atan2(-y, rho(x, z)) / kPi;
      break;
  }
}

// The zenith lands in the middle of the texture and the horizon on the circle of radius 0.5 around
// it. Between them the radius shrinks quickly: at 45 degrees it is 0.5 * 0.707 * 0.293, about
// 0.10.
void map_dome(MeshVertex *v) {
  float n[3] = {v->pos[0], v->pos[1], v->pos[2]};
  normalise(n);
  const float ring = 1.0f - std::fabs(n[2]);
  v->u = 0.5f + 0.5f * n[0] * ring;
  v->v = 0.5f + 0.5f * n[1] * ring;
}

// Brings two coordinates on either side of the wrap together: 0.95 and 0.05 become 0.95 and 1.05.
// A difference of exactly 0.5 is left alone.
void fix_pair(float *a, float *b) {
  if (std::fabs(*a - *b) > 0.5f) {
    if (*a < *b)
      *a += 1.0f;
    else
      *b += 1.0f;
  }
}

MeshVertex make_vertex(const float p[3], const float n[3], float u, float v) {
  MeshVertex m{};
  for (int i = 0; i < 3; i++) {
    m.pos[i] = p[i];
    m.normal[i] = n[i];
  }
  m.u = u;
  m.v = v;
  return m;
}

}  // namespace

// ---- CPU side ----

int weld_mesh(VertexBuffer *vb, const void *triangles, int stride, int tri_count, int flags) {
  // Done before any check, so every refusal below leaves the buffer without work arrays. It also
  // means that the triangles must not lie in this buffer's own work arrays, since they are read
  // afterwards.
  free_work_arrays(vb);
  // The upper bound keeps 3 * tri_count within int. A null array is accepted when there are no
  // triangles.
  if (tri_count < 0 || tri_count > INT_MAX / 3 || stride < MESH_VERTEX_STRIDE ||
      (tri_count > 0 && !triangles)) {
    std::fputs("Mesh refused: bad triangle array\n", stderr);
    return 1;
  }
  const int corners = 3 * tri_count;
  VertexWelder welder(corners, flags);
  auto *indices = static_cast<uint16_t *>(alloc_array(sizeof(uint16_t) * corners));
  for (int i = 0; i < corners; i++) {
    const int w = welder.find_or_add(read_vertex(triangles, stride, i));
    // Tested before the narrowing below, because an index too large for 16 bits would wrap round
    // and silently name another vertex.
    if (w >= VERTEX_BUFFER_MAX_VERTICES) {
      std::fprintf(stderr, "Mesh refused: more than %i distinct vertices\n",
                   VERTEX_BUFFER_MAX_VERTICES);
      // The index array is not yet owned by vb, so free_work_arrays could not release it later.
      mem_free(indices, ALLOC_RENDER);
      return 1;
    }
    indices[i] = static_cast<uint16_t>(w);
  }
  const std::vector<MeshVertex> &welded = welder.welded();
  const int count = static_cast<int>(welded.size());
  // The welded array keeps room for every corner, as a later update may need.
  auto *welded_copy = static_cast<MeshVertex *>(alloc_array(sizeof(MeshVertex) * corners));
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (count) std::memcpy(welded_copy, welded.data(), sizeof(MeshVertex) * count);
  auto *tangents = static_cast<TangentVertex *>(alloc_array(sizeof(TangentVertex) * count));
  compute_tangents(welded_copy, count, indices, corners, tangents);
  // Ownership passes to vb only now that all three arrays are complete; the next weld releases
  // them through free_work_arrays.
  vb->work_arrays[0] = welded_copy;
  vb->work_arrays[1] = indices;
  vb->work_arrays[2] = tangents;
  vb->reserved = count;
  return 0;
}

// The first loop adds each triangle's direction of growing u to its three welded vertices, the
// second makes the sums perpendicular to the normals. out must have room for welded_count entries.
void compute_tangents(const MeshVertex *welded, int welded_count, const uint16_t *indices,
                      int index_count, TangentVertex *out) {
  std::vector<float> sum(static_cast<size_t>(welded_count) * 3, 0.0f);
  for (int t = 0; t + 2 < index_count; t += 3) {
    const int k = indices[t], l = indices[t + 1], m = indices[t + 2];
    // Skips a triangle with an index outside the welded array, which would otherwise read and
    // write out of bounds.
    if (k >= welded_count || l >= welded_count || m >= welded_count) continue;
    const MeshVertex &K = welded[k], &L = welded[l], &M = welded[m];
    const float du1 = L.u - K.u, dv1 = L.v - K.v;
    const float du2 = M.u - K.u, dv2 = M.v - K.v;
    // Twice the signed area in texture space. The sign matters: on a mirrored texture it is
    // negative, and dividing by it still turns the tangent towards growing u.
    const float area = du1 * dv2 - du2 * dv1;
    // Texture coordinates that span no area give no direction along u.
    if (area == 0.0f || !std::isfinite(area)) continue;
    const float r = 1.0f / area;
    for (int i = 0; i < 3; i++) {
      const float e1 = L.pos[i] - K.pos[i];
      const float e2 = M.pos[i] - K.pos[i];
      // Solves the two edge equations for the change of position per unit of u. With texture
      // corners (0,0), (0.5,0), (0,1) the area is 0.5 and the result is 2 * e1. It is not
      // normalised, so triangles with a more stretched texture weigh more in the sum.
      const float t_i = (e1 * dv2 - e2 * dv1) * r;
      sum[3 * k + i] += t_i;
      sum[3 * l + i] += t_i;
      sum[3 * m + i] += t_i;
    }
  }
  for (int i = 0; i < welded_count; i++) {
    const MeshVertex &w = welded[i];
    TangentVertex &o = out[i];
    // The output is the complete vertex that goes to the GPU, so position, normal and texture
    // coordinates are copied beside the tangent.
    std::memcpy(o.pos, w.pos, sizeof o.pos);
    std::memcpy(o.normal, w.normal, sizeof o.normal);
    o.u = w.u;
    o.v = w.v;
    const float *t = &sum[3 * static_cast<size_t>(i)];
    const float *n = w.normal;
    // Removes the part of the sum that lies along the normal. This is exact only for a normal of
    // unit length.
    const float d = n[0] * t[0] + n[1] * t[1] + n[2] * t[2];
    for (int j = 0; j < 3; j++) o.tangent[j] = t[j] - n[j] * d;
    normalise(o.tangent);
  }
}

void make_shadow_volume(const void *triangles, int stride, int tri_count,
                        std::vector<ShadowVertex> *vertices, std::vector<uint16_t> *indices) {
  // Emptied before the checks, so a refused mesh comes back as two empty vectors.
  vertices->clear();
  indices->clear();
  if (tri_count <= 0 || !triangles || stride < MESH_VERTEX_STRIDE) return;
  // The limit is on corners, not distinct points, because each triangle keeps three vertices of
  // its own here.
  if (tri_count > VERTEX_BUFFER_MAX_VERTICES / 3) {
    std::fprintf(stderr, "Mesh refused: more than %i shadow-volume vertices\n",
                 VERTEX_BUFFER_MAX_VERTICES);
    return;
  }
  const int corners = 3 * tri_count;
  // Flags 0 weld by position alone, so two faces meeting at a hard edge or a texture seam still
  // count as neighbours.
  VertexWelder welder(corners, 0);
  std::vector<uint16_t> welded(static_cast<size_t>(corners));
  for (int i = 0; i < corners; i++)
    welded[static_cast<size_t>(i)] =
        static_cast<uint16_t>(welder.find_or_add(read_vertex(triangles, stride, i)));
  const std::vector<MeshVertex> &points = welder.welded();

  // Corners are not shared in the output: each carries its own face's normal, so the two sides of
  // an edge can be moved apart.
  vertices->resize(static_cast<size_t>(corners));
  for (int j = 0; j < tri_count; j++) {
    const float *c0 = points[welded[3 * j]].pos;
    const float *c1 = points[welded[3 * j + 1]].pos;
    const float *c2 = points[welded[3 * j + 2]].pos;
    const float e1[3] = {c1[0] - c0[0], c1[1] - c0[1], c1[2] - c0[2]};
    const float e2[3] = {c2[0] - c0[0], c2[1] - c0[1], c2[2] - c0[2]};
    float n[3];
    // Points to the side from which the corners run counter-clockwise. After the division by the
    // second edge its length is the distance of c1 from that edge: corners (0,0,0), (2,0,0),
    // (0,4,0) give (0,0,8) / 4 = (0,0,2).
    cross(e1, e2, n);
    // A triangle that is a point along its second edge has no face to speak of.
    const float len = std::sqrt(e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2]);
    for (int i = 0; i < 3; i++) n[i] = len > 0.0f ? n[i] / len : 0.0f;
    for (int k = 0; k < 3; k++) {
      ShadowVertex &v = (*vertices)[static_cast<size_t>(3 * j + k)];
      std::memcpy(v.pos, points[welded[3 * j + k]].pos, sizeof v.pos);
      std::memcpy(v.normal, n, sizeof v.normal);
    }
  }

  // A closed mesh of n triangles has 3n/2 edges. Six indices for each edge make 9n, and the
  // triangles' own 3n bring the total to 12n; a tetrahedron gives 12 + 36 = 48.
  indices->reserve(static_cast<size_t>(12) * tri_count);
  for (int i = 0; i < corners; i++) indices->push_back(static_cast<uint16_t>(i));

  // Every directed edge (corner m to the next corner) of every triangle, sorted, so
  // that the triangles holding an edge are found by a range look-up.
  struct Edge {
    uint32_t key;  // P << 16 | Q
    int tri;
    int corner;   // the corner holding P; Q is at the next corner
  };
  std::vector<Edge> edges;
  edges.reserve(static_cast<size_t>(corners));
  for (int l = 0; l < tri_count; l++)
    for (int m = 0; m < 3; m++) {
      // Welded indices stay below 65536 because the corner count does, so P and Q fit side by side
      // in 32 bits.
      const uint32_t p = welded[3 * l + m];
      const uint32_t q = welded[3 * l + (m + 1) % 3];
      edges.push_back({p << 16 | q, l, m});
    }
  std::sort(edges.begin(), edges.end(), [](const Edge &a, const Edge &b) {
    return a.key != b.key ? a.key < b.key : a.tri < b.tri;
  });

  // Triangle j runs from q to p, so a neighbour wound the same way holds the edge from p to q, and
  // that is the key looked up. For triangles (0,1,2) and (2,1,3), the second finds edge 1 to 2 in
  // the first and adds the indices 4, 3, 2, 2, 1, 4.
  for (int j = 0; j < tri_count; j++) {
    for (int k = 0; k < 3; k++) {
      const int before = (k + 2) % 3;
      const uint32_t p = welded[3 * j + k];
      const uint32_t q = welded[3 * j + before];
      // Both triangles of an edge come past here with p and q exchanged, so this test gives one
      // quad per edge. It also drops an edge whose ends were welded into one point.
      if (!(p < q)) continue;
      const uint32_t key = p << 16 | q;
      // Compares keys alone, which fits the sort order and returns the edge's holders whatever
      // their triangle number.
      auto range = std::equal_range(
          edges.begin(), edges.end(), Edge{key, 0, 0},
          [](const Edge &a, const Edge &b) { return a.key < b.key; });
      const Edge *found = nullptr;
      int count = 0;
      for (auto it = range.first; it != range.second; ++it) {
        if (it->tri == j) continue;
        found = &*it;
        count++;
      }
      // None means an open edge or a neighbour wound the other way; several mean that more than
      // two triangles meet. The edge gets no quad and the rest is still built.
      if (count != 1) {
        std::fputs("Bug: create elementbuffer\n", stderr);
        continue;
      }
      // Back from welded points to the neighbour's own corners in the vertex array, which carry
      // the neighbour's normal.
      const uint16_t pl = static_cast<uint16_t>(3 * found->tri + found->corner);
      const uint16_t ql = static_cast<uint16_t>(3 * found->tri + (found->corner + 1) % 3);
      const uint16_t a = static_cast<uint16_t>(3 * j + k);
      const uint16_t b = static_cast<uint16_t>(3 * j + before);
      // Two triangles bridge the faces, running each shared edge against its face's direction so
      // that the winding stays consistent. Before the shader moves anything, a and pl coincide, as
      // do b and ql, and the quad has no area.
      for (uint16_t i : {a, b, ql, ql, pl, a}) indices->push_back(i);
    }
  }
  // An open edge with p greater than q is passed over above without a message and shows up only in
  // this total.
  const int expected = 12 * tri_count;
  if (static_cast<int>(indices->size()) != expected)
    std::fprintf(stderr, "Bug: 2 create elementbuffer %i != %i\n",
                 static_cast<int>(indices->size()), expected);
}

// Works on unwelded triangles, where a corner can change without disturbing its neighbours. All
// three pairs are needed: for u of 0.1, 0.2, 0.9 the second pair lifts the first corner to 1.1,
// and the third then lifts the second corner to 1.2.
void fix_uv_seams(MeshVertex *vertices, int vertex_count) {
  for (int t = 0; t + 2 < vertex_count; t += 3) {
    MeshVertex *c = vertices + t;
    fix_pair(&c[0].u, &c[1].u);
    fix_pair(&c[0].u, &c[2].u);
    fix_pair(&c[1].u, &c[2].u);
    fix_pair(&c[0].v, &c[1].v);
    fix_pair(&c[0].v, &c[2].v);
    fix_pair(&c[1].v, &c[2].v);
  }
}

// ---- generators ----

void emit_sphere_octants(std::vector<MeshVertex> *out, int level, bool half, bool capsule) {
  const Vec xp{1, 0, 0}, xm{-1, 0, 0}, yp{0, 1, 0}, ym{0, -1, 0}, zp{0, 0, 1}, zm{0, 0, -1};
  // Each triple is counter-clockwise seen from outside. The order matters too: the first four hold
  // +z, which both the half sphere and the capsule offset depend on.
  const Vec octants[8][3] = {{xp, yp, zp}, {xm, zp, yp}, {xp, zp, ym}, {xm, ym, zp},
                             {xp, zm, yp}, {xm, yp, zm}, {xp, ym, zm}, {xm, zm, ym}};
  const int count = half ? 4 : 8;
  for (int i = 0; i < count; i++) {
    // The first four octants are the ones holding +z.
    const Vec offset{0, 0, capsule ? (i < 4 ? 1.0f : -1.0f) : 0.0f};
    subdivide_octant(out, octants[i][0], octants[i][1], octants[i][2], level, offset);
  }
}

void make_sphere_triangles(int level, std::vector<MeshVertex> *out) {
  // out may already hold other shapes; mapping and seam mending start at this shape's first
  // vertex.
  const size_t first = out->size();
  emit_sphere_octants(out, level, false, false);
  for (size_t i = first; i < out->size(); i++) map_spherical(&(*out)[i]);
  fix_uv_seams(out->data() + first, static_cast<int>(out->size() - first));
}

void make_box_triangles(bool fine, std::vector<MeshVertex> *out) {
  struct Face {
    float n[3];
    float c[4][3];
    float uv[4][2];
  };
  // Corners run counter-clockwise seen from outside. The z and y faces take four strips of the
  // texture, 0.8 wide and 0.25 high; the two x faces share the column from 0.8 to 1.
  static const Face faces[6] = {
      {{0, 0, 1}, {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}, {{0, 0}, {0.8f, 0}, {0.8f, 0.25f}, {0, 0.25f}}},
      {{0, 0, -1}, {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}}, {{0, 0.75f}, {0, 0.5f}, {0.8f, 0.5f}, {0.8f, 0.75f}}},
      {{0, 1, 0}, {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}, {{0, 0.5f}, {0, 0.25f}, {0.8f, 0.25f}, {0.8f, 0.5f}}},
      {{0, -1, 0}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}, {{0, 0.75f}, {0.8f, 0.75f}, {0.8f, 1}, {0, 1}}},
      {{1, 0, 0}, {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}}, {{1, 0.2f}, {1, 0}, {0.8f, 0}, {0.8f, 0.2f}}},
      {{-1, 0, 0}, {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}, {{0.8f, 0.4f}, {1, 0.4f}, {1, 0.2f}, {0.8f, 0.2f}}},
  };
  for (const Face &f : faces) {
    if (!fine) {
      for (int k : {0, 1, 2, 2, 3, 0}) out->push_back(make_vertex(f.c[k], f.n, f.uv[k][0], f.uv[k][1]));
      continue;
    }
    // The point at column s, row t: c0 + (c1 - c0) s + (c2 - c1) t, and its
    // texture coordinates by the same formula.
    auto point = [&f](float s, float t) {
      // The fourth corner is not used, so the face and its texture patch must be parallelograms.
      // On the +z face, s = 1/3 and t = 2/3 give about (-0.33, 0.33, 1).
      float p[3];
      for (int i = 0; i < 3; i++)
        p[i] = f.c[0][i] + (f.c[1][i] - f.c[0][i]) * s + (f.c[2][i] - f.c[1][i]) * t;
      float uv[2];
      for (int i = 0; i < 2; i++)
        uv[i] = f.uv[0][i] + (f.uv[1][i] - f.uv[0][i]) * s + (f.uv[2][i] - f.uv[1][i]) * t;
      return make_vertex(p, f.n, uv[0], uv[1]);
    };
    constexpr float step = 0.33333334f;
    for (int row = 0; row < 3; row++) {
      const float t = row * step;
      for (int col = 0; col < 3; col++) {
        const float s = col * step;
        out->push_back(point(s, t));
        out->push_back(point(s + step, t));
        out->push_back(point(s + step, t + step));
        out->push_back(point(s + step, t + step));
        out->push_back(point(s, t + step));
        out->push_back(point(s, t));
      }
    }
  }
}

void make_capsule_triangles(int level, std::vector<MeshVertex> *out) {
  const size_t first = out->size();
  emit_sphere_octants(out, level, false, true);
  // Each quarter of a cap's rim is halved level - 1 times, so this many segments makes the
  // cylinder's edge meet the caps point for point: 16 at level 3. The level must be at least 1, as
  // a negative shift is undefined.
  const int n = 4 << (level - 1);
  auto at = [](float theta, float z) {
    // The minus sign makes the ring run clockwise seen from above, which gives the corner order
    // below an outward face.
    const float p[3] = {std::cos(theta), -std::sin(theta), z};
    // Purely radial, like the cap normals at the rim, so the shading runs on smoothly from
    // cylinder to cap.
    const float nrm[3] = {p[0], p[1], 0.0f};
    return make_vertex(p, nrm, 0.0f, 0.0f);
  };
  for (int j = 0; j < n; j++) {
    const float theta1 = 1.5707964f + static_cast<float>(j + 1) * kTwoPi / static_cast<float>(n);
    const float theta2 = theta1 + kTwoPi / static_cast<float>(n);
    for (const MeshVertex &v : {at(theta1, 1), at(theta2, 1), at(theta2, -1), at(theta2, -1),
                                at(theta1, -1), at(theta1, 1)})
      out->push_back(v);
  }
  for (size_t i = first; i < out->size(); i++) map_capsule(&(*out)[i]);
  fix_uv_seams(out->data() + first, static_cast<int>(out->size() - first));
}

void make_half_sphere_triangles(int variant, int level, std::vector<MeshVertex> *out) {
  const size_t first = out->size();
  emit_sphere_octants(out, level, true, false);
  for (size_t i = first; i < out->size(); i++) map_half_sphere(variant, &(*out)[i]);
  // Runs before the disc is appended, so the disc keeps the coordinates given to it below.
  if (variant == 0 || variant == 1)
    fix_uv_seams(out->data() + first, static_cast<int>(out->size() - first));
  const int n = 4 << (level - 1);
  const float down[3] = {0, 0, -1};
  for (int j = 0; j < n; j++) {
    const float theta1 = static_cast<float>(j + 1) * kTwoPi / static_cast<float>(n);
    const float theta2 = theta1 + kTwoPi / static_cast<float>(n);
    for (float theta : {theta1, theta2}) {
      const float p[3] = {std::cos(theta), -std::sin(theta), 0.0f};
      // Variants 0 and 1 keep this single point for the whole disc. Its texture area is then zero,
      // and compute_tangents takes nothing from it.
      float u = 0.5f, v = 0.5f;
      if (variant == 2) {
        u = 0.15f - std::atan2(p[2], -p[0]) / 7.853982f;
        v = 0.5f + std::atan2(p[1], 0.5f) / kPi;
      } else if (variant == 3) {
        // A circle that fills the texture. Since y is -sin(theta), v grows as y falls.
        u = 0.5f + 0.5f * std::cos(theta);
        v = 0.5f + 0.5f * std::sin(theta);
      }
      out->push_back(make_vertex(p, down, u, v));
    }
    const float centre[3] = {0, 0, 0};
    out->push_back(make_vertex(centre, down, 0.5f, 0.5f));
  }
}

void make_sky_dome_triangles(std::vector<MeshVertex> *out) {
  const size_t first = out->size();
  auto at = [](int a, int j) {
    // Twelve steps reach about 2.9 radians, beyond pi/2. From a = 7 the cosine is negative, so
    // those rows lie on the opposite side, still with positive z. The 48 steps of beta make one
    // full turn.
    const float alpha = static_cast<float>(a) * 0.24166098f;
    const float beta = static_cast<float>(j) * 0.1308997f;
    const float p[3] = {std::cos(alpha) * std::cos(beta), std::cos(alpha) * std::sin(beta),
                        std::sin(alpha)};
    return make_vertex(p, p, 0.0f, 0.0f);
  };
  for (int a = 0; a < 12; a++)
    for (int j = 0; j < 48; j++)
      for (const MeshVertex &v : {at(a, j), at(a, j + 1), at(a + 1, j + 1), at(a + 1, j + 1),
                                  at(a + 1, j), at(a, j)})
        out->push_back(v);
  for (size_t i = first; i < out->size(); i++) map_dome(&(*out)[i]);
  fix_uv_seams(out->data() + first, static_cast<int>(out->size() - first));
}

// ---- building with the GL ----

void build_mesh_buffers(VertexBuffer *vb, const void *triangles, int stride, int tri_count,
                        int flags) {
  // Compares the whole value rather than testing a bit: with MESH_OPEN also set, the mesh goes on
  // to the ordinary weld, because open edges have no second triangle to build a quad from.
  if (flags == MESH_SHADOW_VOLUME) {
    free_work_arrays(vb);
    std::vector<ShadowVertex> vertices;
    std::vector<uint16_t> indices;
    make_shadow_volume(triangles, stride, tri_count, &vertices, &indices);
    vertex_buffer_upload(vb, vertices.data(), VERTEX_STRIDE_PN, static_cast<int>(vertices.size()),
                         indices.data(), static_cast<int>(indices.size()), false);
    return;
  }
  if (weld_mesh(vb, triangles, stride, tri_count, flags) != 0) {
    // Nothing to draw; the old copies go with the old mesh.
    vertex_buffer_free_copies(vb);
    // Zero counts mark the mesh as empty; the mirror and shadow passes skip a mesh whose index
    // count is 0.
    vb->vertex_count = 0;
    vb->index_count = 0;
    return;
  }
  // Uploads the tangent array, not the plain welded one, with the vertex count that weld_mesh left
  // in reserved.
  vertex_buffer_upload(vb, vb->work_arrays[2], VERTEX_STRIDE_FULL, vb->reserved,
                       static_cast<const uint16_t *>(vb->work_arrays[1]), 3 * tri_count, true);
}

// Both halves come from the same source triangles. For the shadow the weld flags are dropped, so
// an open mesh's copy is welded by position alone.
void build_mesh_pair(MeshPair *pair, const void *triangles, int stride, int tri_count, int flags) {
  build_mesh_buffers(&pair->mesh, triangles, stride, tri_count, flags);
  build_mesh_buffers(&pair->shadow, triangles, stride, tri_count,
                     (flags & MESH_OPEN) | MESH_SHADOW_VOLUME);
}

void update_mesh_vertices(VertexBuffer *vb, const MeshVertex *vertices, int flags) {
  // Read before the rebuild replaces it. The caller must supply this many vertices, three per
  // triangle. A mesh emptied by a refused weld has a count of 0 and needs a full build to come
  // back.
  const int corners = vb->index_count;
  if (corners <= 0 || !vertices) return;
  // The mask also removes the shadow flag, so this takes the welding path.
  build_mesh_buffers(vb, vertices, MESH_VERTEX_STRIDE, corners / 3, flags & MESH_WELD_UV);
}

// Needed before the first build, which starts by releasing whatever work arrays the buffer names.
void mesh_pair_init(MeshPair *pair) {
  vertex_buffer_init(&pair->mesh);
  vertex_buffer_init(&pair->shadow);
}

void mesh_pair_free(MeshPair *pair) {
  // Freed and empty: a pair freed while its record is still queued draws nothing.
  vertex_buffer_free(&pair->mesh);
  vertex_buffer_free(&pair->shadow);
  vertex_buffer_init(&pair->mesh);
  vertex_buffer_init(&pair->shadow);
}
