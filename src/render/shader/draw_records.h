// What the shader renderer collects during a scene and replays at its end: the draw
// records of every solid shape in three queues, the shadow casters that darken the
// shapes near them, the blood drops of the frame chained into five fluid clusters,
// and the pending floor-stain stamps and patches with their GPU vertex layouts.
//
// Everything here is plain data with fixed capacities, owned by the renderer object
// (no allocation per frame) and GL-free, so the routing is tested without a window.
#pragma once

#include <cstdint>

struct Texture;
struct MeshPair;
struct VertexBuffer;

constexpr int DRAW_QUEUE_SIZE = 512;
constexpr int CASTER_LIST_SIZE = 512;

// The record's shape field.
enum DrawShape : int {
  DRAW_SHAPE_SPHERE = 0,  // and half spheres
  DRAW_SHAPE_CAPSULE = 1,
  DRAW_SHAPE_BOX = 2,
  DRAW_SHAPE_CUSTOM = 3,
};

// The record's occluder_flag: 0 for a fighter's shape, the ray-trace renderer's
// mirrors, the opaque environment and custom records.
constexpr int OCCLUDER_REFLECTIVE = 1;
constexpr int OCCLUDER_ENVIRONMENT = 3;

// Draw types of the shape operations.
constexpr int DRAW_TYPE_PLAIN = 0;
constexpr int DRAW_TYPE_CASTER = 1;
constexpr int DRAW_TYPE_TEXTURED = 2;

struct DrawRecord {
  float position[3];
  float basis[9];     // row-major: the rotation scaled by the shape's size
  float rotation[9];  // unscaled; half spheres only
  float angular_velocity[3];
  float linear_velocity[3];
  float colour[4];
  float highlight[3];
  int draw_type;
  uint8_t transparent;
  float capsule_stretch;
  int shape;
  float outer_radius;
  float inner_radius;
  int occluder_flag;  // OCCLUDER_ENVIRONMENT for opaque environment and custom records
  // The level-4 drawing mesh with its kept CPU copy (the ray-trace gather reads
  // it); null for half spheres.
  VertexBuffer *detail_mesh;
  MeshPair *mesh_main;
  MeshPair *mesh_low;
  Texture *texture;
  Texture *bump_texture;
};

struct DrawQueue {
  DrawRecord records[DRAW_QUEUE_SIZE];
  int count;
};

struct ShadowCaster {
  float centre[3];
  float radius;
};

struct CasterList {
  ShadowCaster entries[CASTER_LIST_SIZE];
  int count;
};

// The meshes each shape's records refer to; set by the renderer once its meshes
// exist (null before: records then name no mesh and the passes skip them).
struct QueueMeshes {
  MeshPair *sphere_main, *sphere_low;
  MeshPair *capsule_main, *capsule_low;
  MeshPair *box;
  MeshPair *half_main[4], *half_low[4];  // per half_sphere_table row
  MeshPair (*custom)[21];                // fighters 0 and 1, body parts 0..20
  Texture *never_loaded;                 // the bump texture of custom meshes
};

struct SceneQueues {
  DrawQueue body;
  DrawQueue environment;
  DrawQueue transparent;
  CasterList casters;
  QueueMeshes meshes;
};

// Empties the three queues and the caster list.
void scene_queues_reset(SceneQueues *q);

// Where a shape goes: a fighter's shape by the current colour's alpha, an
// environment shape by its transparent byte.
constexpr int QUEUE_BY_ALPHA = -1;

// The shape operations. `env` is QUEUE_BY_ALPHA for a fighter's shape, else the
// environment shape's transparent byte (0 or 1). The rotation is the physics
// library's 3x4 row layout. Colour and highlight come from current_colour and
// highlight_colour. Draw type 1 adds shadow casters only, 0 and 2 queue a record,
// other types do nothing (half spheres queue every type but 1). A full queue writes
// "Error: Maximum number of objects drawn already\n" and changes nothing.
void queue_sphere(SceneQueues *q, const float pos[3], const float linvel[3],
                  const float angvel[3], const float rot[12], int type, float radius,
                  Texture *texture, Texture *bump, int env);
void queue_box(SceneQueues *q, const float pos[3], const float linvel[3], const float angvel[3],
               const float rot[12], const float sides[3], int type, Texture *texture,
               Texture *bump, int env);
void queue_capsule(SceneQueues *q, const float pos[3], const float linvel[3],
                   const float angvel[3], const float rot[12], int type, float length,
                   float radius, Texture *texture, Texture *bump, int env);
// row 0..3 of half_sphere_table; another row queues nothing.
void queue_half_sphere(SceneQueues *q, const float pos[3], const float rot[12], int type, int row,
                       Texture *texture, float size, Texture *bump, int env);
// Always the environment queue. Only fighters 0 and 1 have custom meshes: a model of
// another fighter (or a part outside 0..20) is ignored.
void queue_custom_mesh(SceneQueues *q, int fighter, int part, const float pos[3],
                       const float rot[12], const float scale[3], Texture *texture,
                       bool transparent);

// Appends a caster; beyond CASTER_LIST_SIZE in one scene the caster is dropped.
void add_caster(CasterList *list, const float centre[3], float radius);

// The 4x4 column-major model matrix of a record (basis and position) for the GL.
void record_model_matrix(const DrawRecord &r, float out[16]);

// ---- ambient occlusion ----

constexpr int OCCLUDERS = 12;  // "occa" .. "occl"

// The twelve casters that darken a shape at `position` most, for the programs'
// "occa" .. "occl": centre and radius each, nearest first by the key
// q r^2 / s^2 (q the squared distance, s = 0.6 + 0.1 (u . L) with u the direction
// to the caster and L the unit light direction, s = 0.6 for a zero light). A caster
// whose centre lies within 0.2 of its radius of the position is left out; slots
// past the last caster are zero. Works on a local heap of CASTER_LIST_SIZE
// entries; allocates nothing.
void choose_occluders(const CasterList &casters, const float position[3],
                      const float light_dir[3], float out[OCCLUDERS][4]);

// ---- blood fluid ----

constexpr int FLUID_POOL_SIZE = 256;
constexpr int FLUID_CLUSTERS = 5;

struct FluidDrop {
  float position[3];
  float velocity[3];
  float size;
  int state;
  uint64_t packed_colour;  // pack_rgba of the colour, in an 8-byte field
  FluidDrop *back1;
  FluidDrop *back2;
  FluidDrop *forward1;
  FluidDrop *forward2;
};

struct FluidCluster {
  float last_position[3];
  FluidDrop *last;
  FluidDrop *second_last;
};

struct FluidPool {
  FluidDrop drops[FLUID_POOL_SIZE];
  int count;
  FluidCluster clusters[FLUID_CLUSTERS];
};

// Empties the pool and forgets every cluster's drops.
void fluid_pool_reset(FluidPool *pool);
// Chains one drop to the cluster whose last drop is nearest (an empty cluster counts
// as distance 0; ties keep the lower cluster) and returns that cluster; a full pool
// writes "Blood buffer full\n" and returns -1.
int fluid_add_drop(FluidPool *pool, const double pos[3], const double vel[3], float size,
                   const float colour[4]);

// ---- GPU vertex layouts of the stains and the fluid ----

// A stain stamp's vertex: clip-space position, the drop velocity (second texture
// coordinates), the stamp-local position (first texture coordinates).
struct StainVertex {
  float position[3];
  float velocity[3];
  float local[3];
};
static_assert(sizeof(StainVertex) == 36, "stain stamps are 36-byte vertices");

// A floor patch vertex.
struct FloorPatchVertex {
  float position[3];
  float unused0;
  uint8_t colour[4];
  float unused1;
  float tex[2];
  float unused2[2];
};
static_assert(sizeof(FloorPatchVertex) == 40, "floor patches are 40-byte vertices");

// A fluid-surface vertex: one corner of a drop's square, carrying the drop and its
// four cluster neighbours, so the blood program shades the drop from its own data.
// A missing neighbour has position 0 and size 0.01.
struct FluidVertex {
  float corner[3];  // offset of this corner from the drop, bound as the normal
  float extent;     // the largest size among the drop and its neighbours
  float position[3];
  float motion[3];  // the velocity limited to 15 (texture set 0, with size)
  float size;
  float prev_position[3];  // texture set 1, with prev_size
  float prev_size;
  float smoothed_motion[3];
  float next_position[3];  // texture set 2, with next_size
  float next_size;
  float next_velocity[3];
  float prev2_position[3];  // texture set 3, with prev2_size
  float prev2_size;
  float prev2_velocity[3];
  float next2_position[3];
  float next2_size;
  float next2_velocity[3];
  uint8_t colour[8];  // the drop's red, green, blue, alpha bytes and four more
};
static_assert(sizeof(FluidVertex) == 164, "fluid vertices are 164 bytes");
