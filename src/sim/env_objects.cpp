#include "sim/env_objects.h"

dGeomID ground_geom;
dGeomID ghost_ground_geom;

static dGeomID create_ground_plane(dSpaceID space) {
  dGeomID plane = dCreatePlane(space, 0, 0, 1, 0);
  GeomInfo *info = next_geom_info();
  info->kind = GEOM_GROUND;
  info->fighter = -1;
  info->index = -1;
  info->joint = -1;
  info->part = -1;
  info->bounce = 0.1f;
  info->friction = get_world_def()->ground_friction;
  dGeomSetData(plane, info);
  dGeomSetCategoryBits(plane, CAT_GROUND);
  dGeomSetCollideBits(plane, 0);
  return plane;
}

void create_ground_planes() {
  ground_geom = create_ground_plane(get_main_space());
  ghost_ground_geom = create_ground_plane(get_ghost_space());
}

void create_pick_ray() {
  dGeomID ray = dCreateRay(get_main_space(), 100);
  dGeomRaySet(ray, 3.0f, 0.2f, 2.0f, 1, 1, 1);
  dGeomSetCategoryBits(ray, 0);
  dGeomSetCollideBits(ray, 0);
  world_table[WT_PICK_RAY] = ray;
}

void create_env_objects() {}
void destroy_env_objects() {}
