// The ray-traced renderer's object store: see raytrace_objects.h.
#include "render/shader/raytrace_objects.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "render/shader/draw_records.h"
#include "render/shader/meshes.h"
#include "sim/colour.h"

namespace {

// Keeps the spheres, cylinders and boxes to be traced, chooses those near a drawn record, limits
// how much drawing is allowed and gathers detail meshes into one buffer. The shape functions fold
// sizes into a 3x3 matrix as column lengths, and raytrace_add_object measures them back out.
// raytrace_candidates lists store indices, which raytrace_nearest then trims in place, so both
// need the same unchanged store. The allowances and the mesh gathering do not touch the store.
float column_length(const float m[9], int c) {
  return std::sqrt(m[c] * m[c] + m[3 + c] * m[3 + c] + m[6 + c] * m[6 + c]);
}

// Column c divided by its length, zero when it has none.
void unit_column(const float m[9], int c, float out[3]) {
  const float l = column_length(m, c);
  for (int r = 0; r < 3; r++) out[r] = l > 0.0f ? m[3 * r + c] / l : 0.0f;
}

// The 3x3 part of a 3x4 rotation with every column scaled.
void scaled(const float rot[12], const float scale[3], float out[9]) {
  // Both matrices are stored row by row; rot has four floats to a row and the fourth is left out.
  // A rotation's columns have length 1, so column c ends up with length scale[c].
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) out[3 * r + c] = rot[4 * r + c] * scale[c];
}

float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

void raytrace_store_reset(RaytraceStore *store) {
  store->count = 0;
  sphere_store_reset(&store->spheres);
}

// The columns of m carry both directions and sizes; half_length matters only to cylinders. A type
// that is neither sphere nor cylinder is stored as a box. When the store is full, false is
// returned and nothing changes.
bool raytrace_add_object(RaytraceStore *store, int type, const float centre[3], const float m[9],
                         float half_length, const float colour[4]) {
  if (store->count >= RAYTRACE_OBJECTS) return false;
  RaytraceObject &o = store->objects[store->count];
  o.type = type;
  float *d = o.shape_data;
  std::memcpy(d, centre, 3 * sizeof(float));
  const float radius = column_length(m, 2);
  if (type == RAYTRACE_SPHERE) {
    o.float_count = 4;
    // A touch smaller than the shape, so a traced sphere never pokes through the
    // mesh it stands for.
    d[3] = 0.99f * radius;
    o.bound_radius = radius;
  } else if (type == RAYTRACE_CYLINDER) {
    // The eight floats are centre, radius, unit axis and half length. The bound reaches the rim of
    // the end discs: radius 3 and half length 4 give 5.
    o.float_count = 8;
    d[3] = radius;
    unit_column(m, 2, d + 4);
    d[7] = half_length;
    o.bound_radius = std::sqrt(radius * radius + half_length * half_length);
  } else {
    // The 28 floats are the centre, the bounding radius and six planes of four floats, two
    // opposite ones for each axis.
    o.float_count = 28;
    const float half[3] = {column_length(m, 0), column_length(m, 1), radius};
    o.bound_radius = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
    d[3] = o.bound_radius;
    for (int axis = 0; axis < 3; axis++) {
      float u[3];
      unit_column(m, axis, u);
      float *plus = d + 4 + 8 * axis, *minus = plus + 4;
      const float at = dot3(u, centre);
      for (int i = 0; i < 3; i++) {
        plus[i] = u[i];
        minus[i] = -u[i];
      }
      // A plane is an outward normal and an offset, and a point is inside when its dot product
      // with the normal is at most the offset. For centre x = 5 and half width 2 the offsets are 7
      // and -3, which means x <= 7 and -x <= -3, so 3 to 7.
      plus[3] = at + half[axis];
      minus[3] = -at + half[axis];
    }
  }
  o.color[0] = colour[0];
  o.color[1] = colour[1];
  o.color[2] = colour[2];
  // The caller's alpha is ignored; stored objects are opaque.
  o.color[3] = 1.0f;
  std::memcpy(o.centre, centre, sizeof o.centre);
  store->count++;
  sphere_store_add(&store->spheres, o.centre, &o, o.bound_radius);
  return true;
}

void raytrace_add_capsule(RaytraceStore *store, const float pos[3], const float rot[12],
                          float length, float radius, const float colour[4]) {
  const float scale[3] = {radius, radius, radius};
  float m[9];
  scaled(rot, scale, m);
  // length runs from the centre to the tip of a cap: with length 5 and radius 1 the cylinder
  // reaches 4 each way and the spheres sit at its ends.
  const float h = length - radius;
  raytrace_add_object(store, RAYTRACE_CYLINDER, pos, m, h, colour);
  // The capsule's axis is the third column of the 3x4 rotation.
  const float a[3] = {rot[2], rot[6], rot[10]};
  const float top[3] = {pos[0] + h * a[0], pos[1] + h * a[1], pos[2] + h * a[2]};
  const float bottom[3] = {pos[0] - h * a[0], pos[1] - h * a[1], pos[2] - h * a[2]};
  raytrace_add_object(store, RAYTRACE_SPHERE, top, m, 0.0f, colour);
  raytrace_add_object(store, RAYTRACE_SPHERE, bottom, m, 0.0f, colour);
}

void raytrace_add_box(RaytraceStore *store, const float pos[3], const float rot[12],
                      const float sides[3], const float colour[4]) {
  // raytrace_add_object takes column lengths as half extents: sides 2, 4, 4 become 1, 2, 2 with a
  // bounding radius of 3.
  const float half[3] = {0.5f * sides[0], 0.5f * sides[1], 0.5f * sides[2]};
  float m[9];
  scaled(rot, half, m);
  raytrace_add_object(store, RAYTRACE_BOX, pos, m, 0.0f, colour);
}

void raytrace_add_sphere(RaytraceStore *store, const float pos[3], const float rot[12],
                         float radius, const float colour[4]) {
  const float scale[3] = {radius, radius, radius};
  float m[9];
  scaled(rot, scale, m);
  raytrace_add_object(store, RAYTRACE_SPHERE, pos, m, 0.0f, colour);
}

void raytrace_add_sphere_basis(RaytraceStore *store, const float pos[3], const float basis[9],
                               const float colour[4]) {
  raytrace_add_object(store, RAYTRACE_SPHERE, pos, basis, 0.0f, colour);
}

int raytrace_candidates(const RaytraceStore &store, int type, const float pos[3],
                        float record_radius, int *out, int capacity) {
  int n = 0;
  for (int i = 0; i < store.count && n < capacity; i++) {
    const RaytraceObject &o = store.objects[i];
    if (o.type != type) continue;
    const float d[3] = {o.centre[0] - pos[0], o.centre[1] - pos[1], o.centre[2] - pos[2]};
    const float dist = std::sqrt(dot3(d, d));
    // The lower limit leaves out an object centred on the record itself. With a bound of 1 and a
    // record radius of 0.5, objects closer than 2 are kept.
    if (dist > 0.001f && dist < o.bound_radius + 2.0f * record_radius) out[n++] = i;
  }
  return n;
}

int raytrace_nearest(const RaytraceStore &store, const float pos[3], int *candidates, int count,
                     int keep) {
  // The count is held to the size of the local array. After the checks keep is at least 0 and
  // below count, as the partial sort needs.
  if (count > RAYTRACE_CANDIDATES) count = RAYTRACE_CANDIDATES;
  if (keep < 0) keep = 0;
  if (count <= keep) return count;
  // On the stack, so that a frame allocates nothing; a gap that is not a number
  // counts as the farthest.
  struct Near {
    float gap;
    int index;
  };
  Near near[RAYTRACE_CANDIDATES];
  for (int i = 0; i < count; i++) {
    const RaytraceObject &o = store.objects[candidates[i]];
    const float d[3] = {o.centre[0] - pos[0], o.centre[1] - pos[1], o.centre[2] - pos[2]};
    // Measured to the bounding sphere, not the centre: an object at distance 10 with bound 8 (gap
    // 2) comes before one at distance 4 with bound 1 (gap 3). Inside the bound the gap is
    // negative.
    const float gap = std::sqrt(dot3(d, d)) - o.bound_radius;
    // A NaN would break the consistent ordering that the sort requires.
    near[i] = {std::isfinite(gap) ? gap : HUGE_VALF, candidates[i]};
  }
  // The nearest first, the earlier of equals; the kept ones then back in store order.
  std::partial_sort(near, near + keep, near + count, [](const Near &a, const Near &b) {
    return a.gap < b.gap || (a.gap == b.gap && a.index < b.index);
  });
  for (int i = 0; i < keep; i++) candidates[i] = near[i].index;
  std::sort(candidates, candidates + keep);
  return keep;
}

int raytrace_batches(int type, int count, int *sizes, int capacity) {
  if (type < 0 || type >= RAYTRACE_TYPES) return 0;
  const int step = RAYTRACE_BATCH[type];
  int n = 0;
  // With a batch size of 4, a count of 10 gives 4, 4 and 2. If capacity runs out first, the sizes
  // add up to less than count.
  for (int left = count; left > 0 && n < capacity; left -= step) sizes[n++] = left < step ? left : step;
  return n;
}

bool RaytraceAllowance::fits(double amount) const {
  // A draw whose amount is not a number fills, for all that is known, everything.
  return amount <= left;
}

bool RaytraceAllowance::take(double amount) {
  if (!fits(amount)) {
    refused++;
    return false;
  }
  left -= amount;
  used += amount;
  return true;
}

RaytraceAllowance raytrace_allowance(double count, double each) {
  RaytraceAllowance a;
  // Zero, negative or NaN input leaves nothing to spend; a draw of amount 0 still fits.
  a.left = count > 0 && each > 0 ? count * each : 0.0;
  return a;
}

bool raytrace_take_both(RaytraceAllowance *first, double from_first, RaytraceAllowance *second,
                        double from_second) {
  // Both are tested before either is charged, so a refusal spends nothing. With 5 and 1 left and 2
  // asked of each, the first keeps its 5 and only the second counts a refusal.
  const bool both = first->fits(from_first) && second->fits(from_second);
  if (!both) {
    if (!first->fits(from_first)) first->refused++;
    if (!second->fits(from_second)) second->refused++;
    return false;
  }
  first->take(from_first);
  second->take(from_second);
  return true;
}

double raytrace_reflected_share(const float mirror[3], const float record[3], float record_radius) {
  const double d[3] = {static_cast<double>(record[0]) - mirror[0], static_cast<double>(record[1]) - mirror[1],
                       static_cast<double>(record[2]) - mirror[2]};
  const double distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const double radius = std::fabs(static_cast<double>(record_radius));
  // Written as a negation so that a NaN also gives the full share. Past this line the distance is
  // above zero and the ratio below 1, which keeps the root real.
  if (!(distance > radius)) return 1.0;
  // The cap of directions a sphere of radius a at distance d takes: 2 pi (1 - cos t)
  // with sin t = a / d, over 4 pi.
  const double s = radius / distance;
  // Radius 3 at distance 5 gives s = 0.6, a root of 0.8 and a share of 0.1.
  return 0.5 * (1.0 - std::sqrt(1.0 - s * s));
}

int gather_scene_mesh(const SceneQueues &queues, SceneMeshBuffer *out) {
  out->vertex_count = 0;
  out->index_count = 0;
  for (int i = 0; i < SCENE_MESH_RECORDS; i++) out->record_first[i] = out->record_count[i] = 0;
  int gathered = 0;
  int place = -1;
  for (const DrawQueue *queue : {&queues.body, &queues.environment}) {
    for (int i = 0; i < queue->count; i++) {
      // Counts skipped records too, so a place is the record's position across the body queue
      // followed by the environment queue. Skipped ones keep a count of 0.
      place++;
      const DrawRecord &r = queue->records[i];
      // Half spheres name no detail mesh: the traced spheres stand for them.
      if (!r.detail_mesh) continue;
      const VertexBuffer &m = *r.detail_mesh;
      if (!m.vertex_copy || !m.index_copy || m.vertex_count <= 0) continue;
      // Gathering ends at the first mesh that does not fit, so the buffer holds whole meshes only
      // and no later, smaller one is tried.
      if (out->vertex_count + m.vertex_count > SCENE_MESH_VERTICES ||
          out->index_count + m.index_count > SCENE_MESH_INDICES)
        return gathered;
      unsigned char c[4];
      rgba_to_bytes(r.colour, c);
      const float *b = r.basis;
      for (int v = 0; v < m.vertex_count; v++) {
        const float *src = m.vertex_copy + static_cast<ptrdiff_t>(v) * VERTEX_COPY_FLOATS;
        // The capsule's caps move out along its axis as the programs move them.
        const float p[3] = {src[0], src[1],
                            src[2] + (src[2] < 0.0f ? -r.capsule_stretch : r.capsule_stretch)};
        SceneVertex &d = out->vertices[out->vertex_count + v];
        for (int row = 0; row < 3; row++) {
          d.position[row] = r.position[row] + b[3 * row] * p[0] + b[3 * row + 1] * p[1] +
                            b[3 * row + 2] * p[2];
          d.normal[row] = b[3 * row] * src[3] + b[3 * row + 1] * src[4] + b[3 * row + 2] * src[5];
        }
        std::memcpy(d.colour, c, sizeof d.colour);
      }
      // Indices are shifted past the vertices already gathered: after 100 vertices, a mesh's index
      // 5 becomes 105.
      for (int k = 0; k < m.index_count; k++)
        out->indices[out->index_count + k] =
            static_cast<uint16_t>(m.index_copy[k] + out->vertex_count);
      // Past this limit the geometry is still gathered, only without a range of its own.
      if (place < SCENE_MESH_RECORDS) {
        out->record_first[place] = out->index_count;
        out->record_count[place] = m.index_count;
      }
      // The totals rise last, because the steps above use the old ones as offsets.
      out->vertex_count += m.vertex_count;
      out->index_count += m.index_count;
      gathered++;
    }
  }
  return gathered;
}
