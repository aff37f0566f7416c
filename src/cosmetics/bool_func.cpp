// The object switch: see bool_func.h.
#include "cosmetics/bool_func.h"

#include "sim/mem_object.h"
#include "sim/records.h"

BoolFunc *bool_funcs[2];

void BoolFuncDisable::draw_objects(int, float) {}
void BoolFuncDisable::draw_hair(int, float) {}
void BoolFuncDisable::draw_body_part(const BodyPartDrawers &draw, Player *, int, int,
                                     float *position, float *rotation, const float *sizes,
                                     dGeomID geom) {
  if (draw.part) draw.part(geom, position, rotation, sizes);
}

void BoolFuncEnable::draw_objects(int, float) {}
void BoolFuncEnable::draw_hair(int, float) {}
void BoolFuncEnable::draw_body_part(const BodyPartDrawers &draw, Player *player, int fighter,
                                    int part, float *position, float *rotation,
                                    const float *sizes, dGeomID geom) {
  if (draw.model) draw.model(player, fighter, part, position, rotation, sizes);
  if (player && part >= 0 && part < NUM_BODIES && player->customs.models[part].partless) return;
  if (draw.part) draw.part(geom, position, rotation, sizes);
}

void create_bool_funcs() {
  bool_funcs[0] = mem_new<BoolFuncDisable>(ALLOC_GLOBAL_OBJECTS);
  bool_funcs[1] = mem_new<BoolFuncEnable>(ALLOC_GLOBAL_OBJECTS);
}

void destroy_bool_funcs() {
  for (BoolFunc *&f : bool_funcs) {
    mem_delete(f, ALLOC_GLOBAL_OBJECTS);
    f = nullptr;
  }
}
