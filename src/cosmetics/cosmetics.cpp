// Cosmetics and effects: the hair objects' module functions, the flame systems' lifetime,
// the user's equipment and placeholders of the rest. See cosmetics.h.
#include "cosmetics/cosmetics.h"

#include <new>

#include "audio/sound.h"
#include "cosmetics/hair.h"
#include "cosmetics/trails.h"
#include "files/replay_cache.h"
#include "render/render.h"
#include "customs/customs_files.h"
#include "customs/customs_lines.h"
#include "cosmetics/effects.h"
#include "cosmetics/flames.h"
#include "cosmetics/belts.h"
#include "net/account.h"
#include "net/dispatch.h"
#include "render/texture.h"
#include "sim/colour.h"
#include "sim/file_policy.h"
#include "sim/game_state.h"
#include "sim/global_objects.h"
#include "sim/mem_object.h"
#include "sim/records.h"
#include "sim/util.h"

Hair *hair_object(int fighter) {
  Hair *hair = global_object<Hair>(SLOT_HAIR);
  // The slot holds an array of HAIR_OBJECTS hairs, so the index is checked before it is applied.
  // Callers must test for null, which also covers an empty slot.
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
  // Bounded by both counts: a game may have more fighters than there are hair objects, and the
  // hair of a fighter outside the game is left as it is.
  const int n = get_game_state()->num_players;
  for (int f = 0; f < n && f < HAIR_OBJECTS; f++) {
    if (Hair *hair = hair_object(f)) hair->reset();
  }
}

void create_flame_systems() {
  for (particles::Context *&context : flame_systems) {
    if (context) continue;
    context = new (std::nothrow) particles::Context;
    // The new group is made current at once, so that later particle calls on the context act on
    // it. If the allocation failed, the entry stays null and update_flames passes a null layer for
    // it.
    if (context) context->current_group(context->gen_particle_groups(1, particles::MAX_GROUP_SIZE));
  }
  for (Texture *&texture : flame_textures) {
    if (texture) continue;
    texture = new Texture;
    texture->init();
  }
}

void destroy_flame_systems() {
  for (Texture *&texture : flame_textures) {
    if (!texture) continue;
    // Undoes the init done at creation and must come before the delete; the null afterwards lets
    // create_flame_systems build the texture again.
    texture->destroy();
    delete texture;
    texture = nullptr;
  }
  for (particles::Context *&context : flame_systems) {
    // Deleting null does nothing, so an entry that was never created needs no test.
    delete context;
    context = nullptr;
  }
}

namespace {

// "custom/<user folder>/equipment.dat"; null without a user or for a refused name.
const char *user_equipment_path(char *path, int size) {
  return equipment_path(get_user_folder_name(), path, size);
}

}  // namespace

void load_user_equipment() {
  char path[NAME_SIZE + 32];
  if (user_equipment_path(path, sizeof path)) load_equipment_global(path);
}

int save_user_equipment() {
  char path[NAME_SIZE + 32];
  // No user or a refused folder name counts as a failed save, so 1 is returned before any folder
  // is made.
  if (!user_equipment_path(path, sizeof path)) return 1;
  // A folder refused is reported by the save's open.
  make_player_file_folders(path);
  return save_equipment(path);
}
void load_user_sounds() { load_custom_sound(2, get_user_folder_name(), 0); }
void clear_turn_alert_flag() {}

void install_cosmetics_listeners() {
  // These are plain assignments, so installing again just stores the same functions.
  replay_cache_events.set_hair_node = restore_hair_node;
  replay_cache_events.set_hair_head = restore_hair_head;
  guest_write_hooks.hair = hair_guest_marks;
  guest_write_hooks.trails = trails_guest_marks;
}

void install_cosmetics() {
  net_set_handler(NET_READER_GAME_SERVER, "MONEY", net_cmd_money);
  install_cosmetics_listeners();
}

namespace {
void create_effects() {
  create_trails();
  create_flame_systems();
}
void destroy_effects() {
  destroy_trails();
  destroy_flame_systems();
}
}  // namespace

void install_effects_renderer_listeners() {
  // Only stores the callbacks. The effects are made when a renderer is constructed, because the
  // flame textures need a current GL context.
  renderer_events.create_effects = create_effects;
  renderer_events.destroy_effects = destroy_effects;
}
