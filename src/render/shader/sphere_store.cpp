// The ray-trace renderer's sphere store: see sphere_store.h.
#include "render/shader/sphere_store.h"

#include <cstring>

void sphere_store_init(SphereStore *store) {
  for (SphereNode &n : store->nodes) std::memset(n.centre, 0, sizeof n.centre);
  sphere_store_reset(store);
}

void sphere_store_reset(SphereStore *store) {
  store->sphere_count = 0;
  store->root = nullptr;
  store->next_free = &store->nodes[0];
}

void sphere_store_add(SphereStore *store, const float centre[3], const void *object, float radius) {
  // The store has no room for more spheres than the frame's objects can bring; any
  // beyond it are left out rather than written past the nodes.
  if (store->next_free - store->nodes >= SPHERE_STORE_NODES) return;
  SphereNode *n = store->next_free;
  std::memcpy(n->centre, centre, sizeof n->centre);
  n->radius = radius;
  n->first_child = nullptr;
  n->second_child = nullptr;
  n->item_count = 1;
  n->items[0] = object;
  n->parent = nullptr;
  n->open = 1;
  store->next_free++;
  store->sphere_count++;
}
