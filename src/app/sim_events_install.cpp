// The upward calls of the simulation core, the match flow and the scene, pointed at
// the subsystems above them. Where a hook's shape differs from the function behind
// it, a small adapter here bridges the two: an option to read, a global object slot
// to look up, a renderer that may not exist (headless runs draw nothing).
#include "app/sim_events_install.h"

#include "app/app_placeholders.h"
#include "script/chat/chat.h"
#include "app/client_main.h"
#include "script/chat/scroll_list.h"
#include "app/mouse.h"
#include "app/sdl_app.h"
#include "audio/sound.h"
#include "render/text.h"
#include "app/window.h"
#include "cosmetics/cosmetics.h"
#include "customs/customs_lines.h"
#include "files/replay_cache.h"
#include "files/replay_tracks.h"
#include "net/account.h"
#include "net/net_events.h"
#include "net/user_list.h"
#include "options/options.h"
#include "render/facade.h"
#include "scene/fighter_draw.h"
#include "scene/hud.h"
#include "scene/overlays.h"
#include "scene/scene.h"
#include "script/script.h"
#include "sim/global_objects.h"
#include "sim/events.h"
#include "match/game_starts.h"
#include "match/match_events.h"
#include "match/new_game.h"
#include "sim/rules.h"
#include "cosmetics/belts.h"
#include "match/playback.h"
#include "match/replay_select.h"

namespace {

// ---- renderer: nothing to draw into without one ----

void stain_random_values(float out[16]) {
  if (active_renderer) render_get_random_values(out);
}

void add_floor_stain(const float pos[3], const float vel[3], const float colour[3],
                     const float random[16], float radius) {
  if (active_renderer) render_add_floor_stain(pos, vel, colour, random, radius);
}

}  // namespace

// Every install function of app sets its entries in blocks by what they reach, each
// under a comment line of its own, always these: "the events that stay", "the text
// drawers", "the chat store and the account", "sound, the file lists and the
// settings", "the screens, the input and the window", "handlers the library doing
// the work binds" and "work of a library below". The order of the assignments does
// not matter.
void install_sim_events() {
  SimEvents &h = sim_events;
  // -- the events that stay --
  h.play_trigger_sound = play_trigger_sound;
  h.play_grip_sound = play_grip_sound;
  h.play_shout_sound = play_shout_sound;
  h.render_get_random_values = stain_random_values;
  h.cache_blood_stain = cache_blood_stain;
  h.cache_blood_event = cache_blood_event;
  h.cache_contact_damage = cache_contact_damage;
  h.cache_game_state = cache_game_state;
  h.release_customs = clear_customs_record;
  replay_cache_events.render_clear_stains = clear_floor_stains;
  // A restored cache frame puts the fighters' hair back.
  replay_cache_events.set_hair_node = restore_hair_node;
  replay_cache_events.set_hair_head = restore_hair_head;

  // -- the chat store and the account --
  h.chat_print = chat_print;

  // -- the screens, the input and the window --
  h.render_add_floor_stain = add_floor_stain;
}
