// The upward calls of the simulation core, the match flow and the scene, pointed at
// the subsystems above them. Where a hook's shape differs from the function behind
// it, a small adapter here bridges the two: an option to read, a global object slot
// to look up, a renderer that may not exist (headless runs draw nothing).
#include "app/sim_hooks_install.h"

#include "app/app_placeholders.h"
#include "script/chat/chat.h"
#include "app/client_main.h"
#include "script/chat/scroll_list.h"
#include "app/mouse.h"
#include "app/sdl_app.h"
#include "app/settings.h"
#include "audio/sound.h"
#include "render/text.h"
#include "app/window.h"
#include "cosmetics/cosmetics.h"
#include "customs/customs_lines.h"
#include "files/replay_cache.h"
#include "files/replay_tracks.h"
#include "gui/gui.h"
#include "gui/gui_hooks.h"
#include "gui/gui_manager.h"
#include "gui/screens.h"
#include "gui/windows/credits.h"
#include "net/account.h"
#include "net/net_hooks.h"
#include "net/user_list.h"
#include "options/options.h"
#include "render/facade.h"
#include "scene/fighter_draw.h"
#include "scene/hud.h"
#include "scene/overlays.h"
#include "scene/scene.h"
#include "script/script.h"
#include "sim/global_objects.h"
#include "sim/hooks.h"
#include "match/game_starts.h"
#include "match/match_hooks.h"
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

// ---- replays ----

// The replay cache's options; stains go only when a renderer holds them.

// ---- sound ----

// The core's plain effect: any free channel, at the given share of the effects
// volume, not recorded.


// ---- the game server's room ----


// Only a GUI has rooms the player created; a headless run has none to set up.
void send_created_room_settings() {
  if (GuiManager *gui = get_gui_manager()) sendCreatedRoomSettings(gui);
}

// A headless run has no displays to hide.
void hide_gui_display(int display) {
  if (GuiManager *gui = get_gui_manager()) gui->hideDisplay(display);
}

int pending_setup_reloads() { return setup_reload_count; }
void clear_setup_reloads() { setup_reload_count = 0; }

}  // namespace

// Every install function of app sets its entries in blocks by what they reach, each
// under a comment line of its own, always these: "the events that stay", "the text
// drawers", "the chat store and the account", "sound, the file lists and the
// settings", "the screens, the input and the window", "handlers the library doing
// the work binds" and "work of a library below". The order of the assignments does
// not matter.
void install_sim_hooks() {
  SimHooks &h = sim_hooks;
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
  replay_cache_hooks.render_clear_stains = clear_floor_stains;
  // A restored cache frame puts the fighters' hair back.
  replay_cache_hooks.set_hair_node = restore_hair_node;
  replay_cache_hooks.set_hair_head = restore_hair_head;

  // -- the chat store and the account --
  h.chat_print = chat_print;

  // -- sound, the file lists and the settings --
  // Cosmetics loads the sound sets of each new game and of the log-in.
  load_sound_set_hook = load_custom_sound;

  // -- the screens, the input and the window --
  h.render_add_floor_stain = add_floor_stain;
}

void install_match_hooks() {
  MatchHooks &h = match_hooks;
  // -- the events that stay --
  h.send_created_room_settings = send_created_room_settings;

  // -- sound, the file lists and the settings --
  h.play_select_player_sound = play_select_player_sound;
  h.play_pending_event_sounds = play_pending_event_sounds;
  h.play_impact_sounds = play_impact_sounds;
  h.set_effects_volume = set_effects_volume;

  // -- the screens, the input and the window --
  h.hide_display = hide_gui_display;
}

namespace {

// The options window shows rows 0..23 of the Setup table as they are.
int gui_setup_row(int row, const char **label) {
  *label = nullptr;
  if (row < 0 || row >= SETUP_ROWS) return -1;
  *label = setup_table[row].label;
  return setup_table[row].kind;
}


// Leaving a room: no customisation of its players stays, and a fresh online game
// starts with the default online rules until the next room sends its own.
void leave_room_game() {
  clear_customs();
  init_new_game(1, 0, get_online_rules(), 0);
}

}  // namespace

void install_net_hooks() {
  NetHooks &h = net_hooks;
  // -- the events that stay --
  h.leave_room_game = leave_room_game;
  h.start_online_game = start_online_game;

  // -- work of a library below --
  h.user_flag_prefix = user_flag_prefix;
}

void install_gui_hooks() {
  GuiHooks &h = gui_hooks;
  // -- sound, the file lists and the settings --
  h.setup_reload_count = pending_setup_reloads;
  h.clear_setup_reload_count = clear_setup_reloads;
  h.setup_row = gui_setup_row;
  h.format_setup_value = format_setup_value;
  h.apply_setup_value = apply_setup_value;

  // -- the screens, the input and the window --
  h.manager = get_gui_manager;

  // -- work of a library below --
  h.reset_hair_all = reset_hair_all;
}

namespace {

// Row i of the game room's user list for the HUD: null past its 32 rows or before
// the list exists.
const char *game_user_list_row(int i) {
  const UserList *list = get_game_user_list();
  if (!list || i < 0 || i >= USER_LIST_NAMES) return nullptr;
  return list->names[i];
}

}  // namespace

// The HUD's texts, the room's user list and the mouse's hover state
// (scene/hud.h).
void install_hud_seam() {
  HudSeam &s = hud_seam;
  // -- the screens, the input and the window --
  s.user_list_row = game_user_list_row;
  s.chat_hover_link = chat_hover_link;
  s.close_screen = close_screen;
}

namespace {

double credits_scroll() { return getCreditsScroll(nullptr); }

}  // namespace

// What the scene frame asks of the application: the row of a screen in the GUI's
// screen table, the chat store and its line drawer, the credits scroll; the grips of
// cached frames come from the replay cache.
void install_overlay_hooks() {
  OverlayHooks &o = overlay_hooks;
  // -- the text drawers --
  o.draw_chat_string = draw_chat_string;

  // -- the screens, the input and the window --
  scene_hooks.screen_row = gui_screen_row;
  o.credits_scroll = credits_scroll;

  // -- work of a library below --

  install_hud_seam();
}
