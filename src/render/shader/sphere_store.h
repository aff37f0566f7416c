// The ray-trace renderer's store of bounding spheres: every object it adds in a
// frame also enters the store as a sphere that refers back to the object's record
// (raytrace_add_object). Emptied with the objects at the start of every scene;
// nothing reads it back yet.
#pragma once

#include <cstdint>

constexpr int SPHERE_STORE_NODES = 400;
constexpr int SPHERE_NODE_ITEMS = 16;

struct SphereNode {
  float centre[3];
  float radius;
  SphereNode *first_child;
  SphereNode *second_child;
  int item_count;
  const void *items[SPHERE_NODE_ITEMS];
  SphereNode *parent;
  uint8_t open;
};

struct SphereStore {
  int sphere_count;
  SphereNode nodes[SPHERE_STORE_NODES];
  SphereNode *next_free;
  SphereNode *root;
};

// Every node's centre zeroed, then reset.
void sphere_store_init(SphereStore *store);
// Count 0, no root, the next add writes the first node; the nodes keep their values.
void sphere_store_reset(SphereStore *store);
// Writes the next free node: centre, radius, the object as its only item, no
// children or parent, open. Past SPHERE_STORE_NODES spheres in one scene the sphere
// is dropped (the count stays at the capacity).
void sphere_store_add(SphereStore *store, const float centre[3], const void *object, float radius);
