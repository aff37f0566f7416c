// Queueing the scene's shapes and chaining its blood drops: see draw_records.h.
#include "render/shader/draw_records.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "render/render.h"
#include "render/shader/meshes.h"
#include "render/texture.h"
#include "sim/colour.h"

static_assert(offsetof(FluidVertex, position) == 16 && offsetof(FluidVertex, motion) == 28 &&
                  offsetof(FluidVertex, prev_position) == 44 &&
                  offsetof(FluidVertex, next_position) == 72 &&
                  offsetof(FluidVertex, prev2_position) == 100 &&
                  offsetof(FluidVertex, colour) == 156,
              "each bound set is four consecutive floats");
static_assert(offsetof(FloorPatchVertex, colour) == 16 && offsetof(FloorPatchVertex, tex) == 24,
              "the stain-copy pass reads these offsets");

namespace {

// Row r, column c of the physics library's 3x4 rotation.
float rot_at(const float rot[12], int r, int c) { return rot[4 * r + c]; }

// basis = rotation with column j scaled by scale[j].
void scaled_basis(const float rot[12], const float scale[3], float out[9]) {
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) out[3 * r + c] = rot_at(rot, r, c) * scale[c];
}

// The queue a shape goes to: by the transparent byte for environment shapes, by
// the current colour's alpha (anything but exactly 1, NaN included) for a fighter's.
DrawQueue *target_queue(SceneQueues *q, int env, uint8_t *transparent) {
  const bool see_through = env == QUEUE_BY_ALPHA ? !(current_colour[3] == 1.0f) : env != 0;
  *transparent = see_through ? 1 : 0;
  if (see_through) return &q->transparent;
  return env == QUEUE_BY_ALPHA ? &q->body : &q->environment;
}

// The next free record of the queue, zeroed; null with the message when it is full.
DrawRecord *next_record(DrawQueue *queue) {
  if (queue->count >= DRAW_QUEUE_SIZE) {
    std::fputs("Error: Maximum number of objects drawn already\n", stderr);
    return nullptr;
  }
  DrawRecord *r = &queue->records[queue->count];
  std::memset(r, 0, sizeof *r);
  return r;
}

// What every queued shape shares: position, velocities, colours, type, textures.
void fill_common(DrawRecord *r, const float pos[3], const float linvel[3], const float angvel[3],
                 int type, uint8_t transparent, Texture *texture, Texture *bump) {
  std::memcpy(r->position, pos, sizeof r->position);
  if (linvel) std::memcpy(r->linear_velocity, linvel, sizeof r->linear_velocity);
  if (angvel) std::memcpy(r->angular_velocity, angvel, sizeof r->angular_velocity);
  std::memcpy(r->colour, current_colour, sizeof r->colour);
  std::memcpy(r->highlight, highlight_colour, sizeof r->highlight);
  r->draw_type = type;
  r->transparent = transparent;
  r->texture = texture;
  r->bump_texture = bump;
}

int occluder_for(int env, uint8_t transparent) {
  return env != QUEUE_BY_ALPHA && !transparent ? OCCLUDER_ENVIRONMENT : 0;
}

bool queues_type(int type) { return type == DRAW_TYPE_PLAIN || type == DRAW_TYPE_TEXTURED; }

// A shape's record in the queue its alpha or byte chooses, with what every shape
// shares filled in; null when the queue is full. The caller fills the shape's own
// fields and then calls commit_record.
DrawRecord *open_record(SceneQueues *q, int env, const float pos[3], const float linvel[3],
                        const float angvel[3], int type, Texture *texture, Texture *bump,
                        DrawQueue **queue) {
  uint8_t transparent;
  *queue = target_queue(q, env, &transparent);
  DrawRecord *r = next_record(*queue);
  if (!r) return nullptr;
  fill_common(r, pos, linvel, angvel, type, transparent, texture, bump);
  r->occluder_flag = occluder_for(env, transparent);
  return r;
}

// open_record for the spheres, boxes and capsules, which queue only the plain and
// textured types.
DrawRecord *open_solid_record(SceneQueues *q, int env, const float pos[3], const float linvel[3],
                              const float angvel[3], int type, Texture *texture, Texture *bump,
                              DrawQueue **queue) {
  if (!queues_type(type)) return nullptr;
  return open_record(q, env, pos, linvel, angvel, type, texture, bump, queue);
}

void commit_record(DrawQueue *queue, DrawRecord *r, int shape, float outer, float inner,
                   MeshPair *main, MeshPair *low) {
  r->shape = shape;
  r->detail_mesh = main ? &main->mesh : nullptr;
  r->outer_radius = outer;
  r->inner_radius = inner;
  r->mesh_main = main;
  r->mesh_low = low;
  queue->count++;
}

}  // namespace

void scene_queues_reset(SceneQueues *q) {
  q->body.count = 0;
  q->environment.count = 0;
  q->transparent.count = 0;
  q->casters.count = 0;
}

void add_caster(CasterList *list, const float centre[3], float radius) {
  // Casters only soften the light: past the list's room the rest are left out.
  if (list->count >= CASTER_LIST_SIZE) return;
  ShadowCaster &c = list->entries[list->count++];
  std::memcpy(c.centre, centre, sizeof c.centre);
  c.radius = radius;
}

void queue_sphere(SceneQueues *q, const float pos[3], const float linvel[3],
                  const float angvel[3], const float rot[12], int type, float radius,
                  Texture *texture, Texture *bump, int env) {
  if (type == DRAW_TYPE_CASTER) {
    add_caster(&q->casters, pos, radius);
    return;
  }
  DrawQueue *queue;
  DrawRecord *r = open_solid_record(q, env, pos, linvel, angvel, type, texture, bump, &queue);
  if (!r) return;
  const float scale[3] = {radius, radius, radius};
  scaled_basis(rot, scale, r->basis);
  commit_record(queue, r, DRAW_SHAPE_SPHERE, radius, radius, q->meshes.sphere_main,
                q->meshes.sphere_low);
}

void queue_box(SceneQueues *q, const float pos[3], const float linvel[3], const float angvel[3],
               const float rot[12], const float sides[3], int type, Texture *texture,
               Texture *bump, int env) {
  const float half[3] = {sides[0] * 0.5f, sides[1] * 0.5f, sides[2] * 0.5f};
  if (type == DRAW_TYPE_CASTER) {
    const float m = (std::sqrt(half[0]) + std::sqrt(half[1]) + std::sqrt(half[2])) / 3.0f;
    add_caster(&q->casters, pos, m * m);
    return;
  }
  DrawQueue *queue;
  DrawRecord *r = open_solid_record(q, env, pos, linvel, angvel, type, texture, bump, &queue);
  if (!r) return;
  scaled_basis(rot, half, r->basis);
  const float outer = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
  commit_record(queue, r, DRAW_SHAPE_BOX, outer, 0.8f * outer, q->meshes.box, q->meshes.box);
}

void queue_capsule(SceneQueues *q, const float pos[3], const float linvel[3],
                   const float angvel[3], const float rot[12], int type, float length,
                   float radius, Texture *texture, Texture *bump, int env) {
  if (type == DRAW_TYPE_CASTER) {
    for (float along : {0.4f * length, -0.2f * length}) {
      const float centre[3] = {pos[0] + rot_at(rot, 0, 2) * along, pos[1] + rot_at(rot, 1, 2) * along,
                               pos[2] + rot_at(rot, 2, 2) * along};
      add_caster(&q->casters, centre, radius);
    }
    return;
  }
  DrawQueue *queue;
  DrawRecord *r = open_solid_record(q, env, pos, linvel, angvel, type, texture, bump, &queue);
  if (!r) return;
  const float scale[3] = {radius, radius, radius};
  scaled_basis(rot, scale, r->basis);
  r->capsule_stretch = length / radius * 0.5f - 1.0f;
  commit_record(queue, r, DRAW_SHAPE_CAPSULE, length + radius, radius, q->meshes.capsule_main,
                q->meshes.capsule_low);
}

void queue_half_sphere(SceneQueues *q, const float pos[3], const float rot[12], int type, int row,
                       Texture *texture, float size, Texture *bump, int env) {
  if (row < 0 || row >= HALF_SPHERE_CAPS) return;
  if (type == DRAW_TYPE_CASTER) {
    add_caster(&q->casters, pos, 0.7f * size);
    return;
  }
  DrawQueue *queue;
  DrawRecord *r = open_record(q, env, pos, nullptr, nullptr, type, texture, bump, &queue);
  if (!r) return;
  // R . Rx(a) . Ry(b), as column turns: columns 1 and 2 by a, then 0 and 2 by b.
  const float a = half_sphere_table[row].shader_angles[0];
  const float b = half_sphere_table[row].shader_angles[1];
  const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
  for (int i = 0; i < 3; i++) {
    const float c0 = rot_at(rot, i, 0), c1 = rot_at(rot, i, 1), c2 = rot_at(rot, i, 2);
    const float c1a = ca * c1 + sa * c2;
    const float c2a = ca * c2 - sa * c1;
    r->basis[3 * i + 0] = (cb * c0 - sb * c2a) * size;
    r->basis[3 * i + 1] = c1a * size;
    r->basis[3 * i + 2] = (cb * c2a + sb * c0) * size;
    r->rotation[3 * i + 0] = c0;
    r->rotation[3 * i + 1] = c1;
    r->rotation[3 * i + 2] = c2;
  }
  commit_record(queue, r, DRAW_SHAPE_SPHERE, size, size, q->meshes.half_main[row],
                q->meshes.half_low[row]);
  // The ray-trace gather takes half spheres for whole ones: they name no detail mesh.
  r->detail_mesh = nullptr;
}

void queue_custom_mesh(SceneQueues *q, int fighter, int part, const float pos[3],
                       const float rot[12], const float scale[3], Texture *texture,
                       bool transparent) {
  if (fighter < 0 || fighter >= RENDER_FIGHTERS || part < 0 || part >= RENDER_BODY_PARTS) return;
  DrawQueue *queue = &q->environment;
  DrawRecord *r = next_record(queue);
  if (!r) return;
  const int type = texture_loaded(texture) ? DRAW_TYPE_TEXTURED : DRAW_TYPE_PLAIN;
  fill_common(r, pos, nullptr, nullptr, type, transparent ? 1 : 0, texture,
              q->meshes.never_loaded);
  scaled_basis(rot, scale, r->basis);
  r->occluder_flag = OCCLUDER_ENVIRONMENT;
  const float outer = std::sqrt(scale[0] * scale[0] + scale[1] * scale[1] + scale[2] * scale[2]);
  MeshPair *mesh = q->meshes.custom ? &q->meshes.custom[fighter][part] : nullptr;
  commit_record(queue, r, DRAW_SHAPE_CUSTOM, outer, 0.8f * outer, mesh, mesh);
}

void record_model_matrix(const DrawRecord &r, float out[16]) {
  // Column c of the GL matrix is column c of the row-major basis.
  for (int c = 0; c < 3; c++) {
    for (int row = 0; row < 3; row++) out[4 * c + row] = r.basis[3 * row + c];
    out[4 * c + 3] = 0.0f;
  }
  out[12] = r.position[0];
  out[13] = r.position[1];
  out[14] = r.position[2];
  out[15] = 1.0f;
}

// ---- ambient occlusion ----

namespace {

struct OccluderEntry {
  float key;
  int caster;
};

// A min-heap by key in an array: the children of entry i are 2i + 1 and 2i + 2.
struct OccluderHeap {
  OccluderEntry entries[CASTER_LIST_SIZE];
  int count = 0;

  void push(OccluderEntry e) {
    if (count >= CASTER_LIST_SIZE) return;  // the caster list holds no more
    int i = count++;
    while (i > 0) {
      const int parent = (i - 1) / 2;
      if (!(entries[parent].key > e.key)) break;
      entries[i] = entries[parent];
      i = parent;
    }
    entries[i] = e;
  }

  OccluderEntry pop() {
    const OccluderEntry top = entries[0];
    const OccluderEntry last = entries[--count];
    int i = 0;
    for (;;) {
      const int left = 2 * i + 1;
      if (left >= count) break;
      const int right = left + 1;
      // The smaller child; the left one when both are equal.
      const int child = right < count && entries[right].key < entries[left].key ? right : left;
      if (!(entries[child].key < last.key)) break;
      entries[i] = entries[child];
      i = child;
    }
    if (count > 0) entries[i] = last;
    return top;
  }
};

}  // namespace

void choose_occluders(const CasterList &casters, const float position[3],
                      const float light_dir[3], float out[OCCLUDERS][4]) {
  float l[3] = {light_dir[0], light_dir[1], light_dir[2]};
  const float length = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
  if (length > 0.0f)
    for (float &c : l) c /= length;
  OccluderHeap heap;
  const int n = casters.count < CASTER_LIST_SIZE ? casters.count : CASTER_LIST_SIZE;
  for (int i = 0; i < n; i++) {
    const ShadowCaster &c = casters.entries[i];
    const float d[3] = {c.centre[0] - position[0], c.centre[1] - position[1],
                        c.centre[2] - position[2]};
    const float q = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const float near = 0.2f * c.radius;
    if (q < near * near) continue;
    // A caster of radius 0 right at the position has no direction: s = 0.6.
    const float root = std::sqrt(q);
    const float along = root > 0.0f ? (d[0] * l[0] + d[1] * l[1] + d[2] * l[2]) / root : 0.0f;
    const float s = 0.6f + 0.1f * along;
    heap.push({q * c.radius * c.radius / (s * s), i});
  }
  for (int k = 0; k < OCCLUDERS; k++) {
    if (heap.count == 0) {
      for (float &v : out[k]) v = 0.0f;
      continue;
    }
    const ShadowCaster &c = casters.entries[heap.pop().caster];
    out[k][0] = c.centre[0];
    out[k][1] = c.centre[1];
    out[k][2] = c.centre[2];
    out[k][3] = c.radius;
  }
}

// ---- blood fluid ----

void fluid_pool_reset(FluidPool *pool) {
  pool->count = 0;
  for (FluidCluster &c : pool->clusters) {
    c.last = nullptr;
    c.second_last = nullptr;
  }
}

int fluid_add_drop(FluidPool *pool, const double pos[3], const double vel[3], float size,
                   const float colour[4]) {
  if (pool->count >= FLUID_POOL_SIZE) {
    std::fputs("Blood buffer full\n", stderr);
    return -1;
  }
  const float p[3] = {static_cast<float>(pos[0]), static_cast<float>(pos[1]),
                      static_cast<float>(pos[2])};
  float distance[FLUID_CLUSTERS];
  for (int k = 0; k < FLUID_CLUSTERS; k++) {
    const FluidCluster &c = pool->clusters[k];
    if (!c.last) {
      distance[k] = 0.0f;
      continue;
    }
    const float dx = c.last_position[0] - p[0];
    const float dy = c.last_position[1] - p[1];
    const float dz = c.last_position[2] - p[2];
    distance[k] = dx * dx + dy * dy + dz * dz;
  }
  // Cluster 0 starts as the choice at its distance, capped (a drop far away or
  // with a position that is not a number still has a cluster).
  float best = distance[0] < 1e36f ? distance[0] : 1e36f;
  int chosen = 0;
  for (int k = 1; k < FLUID_CLUSTERS; k++) {
    if (distance[k] < best) {
      best = distance[k];
      chosen = k;
    }
  }
  FluidCluster &c = pool->clusters[chosen];
  FluidDrop *d = &pool->drops[pool->count];
  FluidDrop *old_last = c.last;
  FluidDrop *old_second = c.second_last;
  c.second_last = old_last;
  c.last = d;
  std::memcpy(c.last_position, p, sizeof p);
  if (old_last) old_last->forward1 = d;
  if (old_second) old_second->forward2 = d;
  std::memcpy(d->position, p, sizeof p);
  d->back1 = old_last;
  d->back2 = old_second;
  d->forward1 = nullptr;
  d->forward2 = nullptr;
  d->size = size;
  for (int i = 0; i < 3; i++) d->velocity[i] = static_cast<float>(vel[i]);
  d->state = 0;
  d->packed_colour = static_cast<uint32_t>(pack_rgba(colour));
  pool->count++;
  return chosen;
}
