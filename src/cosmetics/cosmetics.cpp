// Placeholder of cosmetics and effects: see cosmetics.h for what replaces it.
#include "cosmetics/cosmetics.h"

#include "cosmetics/effects.h"
#include "sim/colour.h"
#include "sim/game_state.h"
#include "sim/global_objects.h"
#include "sim/mem_object.h"
#include "sim/records.h"

Hair *hair_object(int fighter) {
  Hair *hair = global_object<Hair>(SLOT_HAIR);
  if (!hair || fighter < 0 || fighter >= HAIR_OBJECTS) return nullptr;
  return &hair[fighter];
}

void update_hair_objects() {
  for (int f = 0; f < HAIR_OBJECTS; f++) {
    if (Hair *hair = hair_object(f)) hair->update(false);
  }
}

void reset_hair_objects() {
  for (int f = 0; f < HAIR_OBJECTS; f++) {
    if (Hair *hair = hair_object(f)) hair->reset();
  }
}

void reset_first_hair() {
  if (Hair *hair = hair_object(0)) hair->reset();
}
void reset_all_hair() {
  const int n = get_game_state()->num_players;
  for (int f = 0; f < n && f < HAIR_OBJECTS; f++) {
    if (Hair *hair = hair_object(f)) hair->reset();
  }
}

void reset_trails() {}
void update_trails() {}
void light_shop_trails() {}
void create_trails() {}
void destroy_trails() {}
void create_flame_systems() {}
void destroy_flame_systems() {}
int (*load_sound_set_hook)(int set, const char *name, int voice);
const char *(*user_folder_name_hook)();

void clear_customs() {}
void load_user_equipment() {}
void load_user_gui_textures() {}
void load_user_sounds() {
  if (!load_sound_set_hook || !user_folder_name_hook) return;
  load_sound_set_hook(2, user_folder_name_hook(), 0);
}
void clear_turn_alert_flag() {}
