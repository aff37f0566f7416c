// Placeholder of cosmetics and effects: see cosmetics.h for what replaces it.
#include "cosmetics/cosmetics.h"

#include "sim/colour.h"
#include "sim/mem_object.h"
#include "sim/records.h"

BoolFunc *bool_funcs[2];

void BoolFuncDisable::draw_objects(int, float) {}
void BoolFuncDisable::draw_hair(int, float) {}
void BoolFuncDisable::draw_body_part(Player *, int, int, float *, float *, const float *,
                                     dGeomID) {}
void BoolFuncEnable::draw_objects(int, float) {}
void BoolFuncEnable::draw_hair(int, float) {}
void BoolFuncEnable::draw_body_part(Player *, int, int, float *, float *, const float *,
                                    dGeomID) {}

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

void Hair::init(int fighter_index, int segment_count, int hair_count) {
  fighter = fighter_index;
  segments = segment_count;
  hairs = hair_count;
}

void Hair::reset() {}
void Hair::update(int) {}
void reset_all_hair() {}

void reset_trails() {}
void update_trails() {}
void create_trails() {}
void destroy_trails() {}
void create_flame_systems() {}
void destroy_flame_systems() {}
int (*load_sound_set_hook)(int set, const char *name, int voice);
const char *(*user_folder_name_hook)();

void apply_all_customs(int) {
  if (!load_sound_set_hook) return;
  for (int i = 0; i < MAX_FIGHTERS; i++) load_sound_set_hook(i, players[i].custom_name, 0);
}
void clear_customs() {}
void reload_listed_customs(int) {}
void load_user_equipment() {}
void load_user_gui_textures() {}
void load_user_sounds() {
  if (!load_sound_set_hook || !user_folder_name_hook) return;
  load_sound_set_hook(2, user_folder_name_hook(), 0);
}
void clear_turn_alert_flag() {}
