// The simulation core's upward calls, pointed at the subsystems above it. Where a
// hook's shape differs from the function behind it, a small adapter here bridges
// the two: the scripting host to pass, an option to read, a renderer that may not
// exist (headless runs draw nothing).
#include "app/sim_hooks_install.h"

#include "app/app_placeholders.h"
#include "app/chat.h"
#include "app/mouse.h"
#include "app/sdl_app.h"
#include "options/audio_settings.h"
#include "app/client_main.h"
#include "app/driver.h"
#include "options/options.h"
#include "app/sound.h"
#include "app/text.h"
#include "app/window.h"
#include "files/replay_cache.h"
#include "cosmetics/cosmetics.h"
#include "files/mod_reader.h"
#include "files/mods_replays.h"
#include "sim/bout.h"
#include "net/services.h"
#include "render/facade.h"
#include "render/shader/shader.h"
#include "gui/gui.h"
#include "scene/fighter_draw.h"
#include "scene/hud.h"
#include "scene/overlays.h"
#include "scene/scene.h"
#include "script/script.h"
#include "sim/hooks.h"

namespace {

// ---- renderer: nothing to draw into without one ----

void stain_random_values(float out[16]) {
  if (active_renderer) render_get_random_values(out);
}

void add_floor_stain(const float pos[3], const float vel[3], const float colour[3],
                     const float random[16], float radius) {
  if (active_renderer) render_add_floor_stain(pos, vel, colour, random, radius);
}

// ---- scene ----

// The core's centred messages: the current text colour, no freeze, no shadow
// (colour row 0). The scene counts whole seconds; a part second counts as one, so
// that a short message still shows.
void center_message(int font, int ms, const char *line1, const char *line2, const char *line3) {
  const int seconds = ms > 0 ? (ms + 999) / 1000 : 0;
  set_center_message(font, text_colour_row, seconds, line1, line2, line3, 0, 0);
}

// A coloured centred message (the result's "DRAW!"), counted in whole seconds as above.
void center_message_colour(int font, int colour, int ms, const char *line1, const char *line2,
                           const char *line3) {
  const int seconds = ms > 0 ? (ms + 999) / 1000 : 0;
  set_center_message(font, colour, seconds, line1, line2, line3, 0, 0);
}

// The keyframe recording state is the camera's free_cam_state.
int keyframe_state() { return free_cam_state; }
void set_keyframe_state(int state) { free_cam_state = state; }

// ---- cosmetics ----

// One simulation step of both hair objects (before they exist: nothing).
void update_hair() {
  Hair *hair = static_cast<Hair *>(global_objects[SLOT_HAIR]);
  if (!hair) return;
  hair[0].update(0);
  hair[1].update(0);
}

// ---- replays ----

// The recorded speech and sound events of a cached frame.
void play_cached_events(int frame) {
  replay_speech(frame);
  play_sound_events(frame);
}

// The replay cache's options; stains go only when a renderer holds them.
int replaycache_on() { return option_value(OPTION_REPLAYCACHE); }
int bloodstainremove_on() { return option_value(OPTION_BLOODSTAINREMOVE); }
void clear_stains() {
  if (active_renderer) render_clear_stains();
}

// The core reads no options: the autosave of a finished match asks "autosave" here.
void autosave_if_enabled() {
  if (option_value(OPTION_AUTOSAVE)) autosave_replay();
}

// ---- scripts: the one scripting host ----

void enter_frame() { lua_hook_enter_frame(get_lua_host()); }
void end_game(int result_type) { lua_hook_end_game(get_lua_host(), result_type); }
void enter_freeze() { lua_hook_enter_freeze(get_lua_host()); }
void exit_freeze() { lua_hook_exit_freeze(get_lua_host()); }
int script_camera() { return lua_hook_camera(get_lua_host()); }
void match_begin() { lua_hook_match_begin(get_lua_host()); }
void leave_game() { lua_hook_leave_game(get_lua_host()); }
void new_game() { lua_hook_new_game(get_lua_host()); }
void new_mp_game() { lua_hook_new_mp_game(get_lua_host()); }

// ---- options ----

int benchmark_on() { return option_value(OPTION_BENCHMARK); }
int replayspeed_on() { return option_value(OPTION_REPLAYSPEED); }
int turnalert_on() { return option_value(OPTION_TURNALERT); }
void beginner_off() { option_table[OPTION_BEGINNER].value = 0; }

// ---- network ----

// Closes the game-server connection the driver reads (with "QUIT"), then the
// network's own disconnect, and empties the room's bout list.
void disconnect_game_server() {
  server_connection_quit(get_server_connection());
  net_disconnect();
  clear_bouts();
}

// A line to the game server; nothing without a connection.
void send_to_game_server(const char *line) {
  if (ServerConnection *connection = get_server_connection()) connection->send_line(line);
}

// ---- sound ----

// The core's plain effect: any free channel, at the given share of the effects
// volume, not recorded.
void play_effect(int set, int sound, float volume) { play_sound_scaled(set, -1, sound, 1, 0, 0, volume); }

}  // namespace

void install_sim_hooks() {
  SimHooks &h = sim_hooks;

  h.render_get_random_values = stain_random_values;
  h.render_add_floor_stain = add_floor_stain;
  h.window_is_minimized = window_is_minimized;

  h.set_center_message = center_message;
  h.clear_center_message = clear_center_message;
  h.camera_mode = camera_mode;
  h.reset_camera_view = reset_camera_view;

  h.cache_blood_stain = cache_blood_stain;
  h.cache_game_state = cache_game_state;
  h.cache_blood_event = cache_blood_event;
  h.cache_contact_damage = cache_contact_damage;
  h.cache_world_frame = cache_world_frame;
  h.record_speech = record_speech;
  h.cache_joint_states = cache_joint_states;
  h.replay_cache_ready = replay_cache_ready;
  h.autosave_replay = autosave_if_enabled;
  h.next_replay = next_replay;
  h.clear_replay_cache = clear_replay_cache;
  h.clear_speech_track = clear_speech_track;
  h.clear_sound_events = clear_sound_events;
  h.store_ghost_frame = store_ghost_frame;
  replay_cache_hooks.replaycache_option = replaycache_on;
  replay_cache_hooks.bloodstainremove_option = bloodstainremove_on;
  replay_cache_hooks.replay_speed = current_replay_speed;
  replay_cache_hooks.render_clear_stains = clear_stains;
  replay_track_hooks.play_sound_scaled = play_sound_scaled;

  h.open_mod = open_mod;
  h.finish_world_definition = finish_world_definition;
  h.open_rpg_mod = open_rpg_mod;
  h.reset_world_definition = reset_world_definition;

  h.lua_hook_enter_frame = enter_frame;
  h.lua_hook_end_game = end_game;
  h.lua_hook_enter_freeze = enter_freeze;
  h.lua_hook_exit_freeze = exit_freeze;
  h.lua_hook_camera = script_camera;
  h.lua_hook_match_begin = match_begin;

  h.update_trails = update_trails;
  h.reset_trails = reset_trails;
  h.apply_all_customs = apply_all_customs;
  h.reset_all_hair = reset_all_hair;

  h.is_match_over = is_match_over;
  h.set_match_over = set_match_over;

  h.net_is_connected = game_server_connected;
  h.net_disconnect = disconnect_game_server;

  h.chat_print = chat_print;
  h.benchmark_option = benchmark_on;
  h.beginner_option_off = beginner_off;
  h.set_space_block_until = set_space_block_until;

  h.lua_hook_leave_game = leave_game;
  h.lua_hook_new_game = new_game;
  h.lua_hook_new_mp_game = new_mp_game;
  h.clear_all_customs = clear_customs;
  h.clear_camera_keyframes = clear_camera_keyframes;
  h.send_server_line = send_to_game_server;
  h.load_script = lua_load_script;
  h.clear_chat_tabs = chat_clear_all;
  h.get_replay_speed = current_replay_speed;
  h.set_replay_speed = store_replay_speed;
  h.get_remembered_replay_speed = remembered_replay_speed;
  h.set_remembered_replay_speed = set_remembered_replay_speed;
  h.get_replay_fraction = replay_frame_fraction;
  h.set_replay_fraction = set_replay_frame_fraction;
  h.replaycache_option = replaycache_on;
  h.replayspeed_option = replayspeed_on;
  h.has_camera_keyframes = has_camera_keyframes;
  h.build_camera_track = build_camera_track;
  h.last_cached_frame = last_cached_frame;
  h.cache_has_frame = replay_cache_has_frame;
  h.restore_cached_frame_ahead = restore_cached_frame_ahead;
  h.restore_cached_frame_behind = restore_cached_frame_behind;
  h.restore_cached_game_state = restore_cached_game_state;
  h.play_cached_events = play_cached_events;
  h.get_effects_volume = get_effects_volume;
  h.set_effects_volume = set_effects_volume;
  h.fade_bruises = fade_bruises;
  h.set_center_message_colour = center_message_colour;
  h.turnalert_option = turnalert_on;
  h.clear_floor_stains = clear_stains;
  // The HUD's game peaks (highest and fastest body) start over with every new game
  // and every replay restart.
  h.clear_speed_records = peak_trackers_clear_game;
  h.reset_scene_values = peak_trackers_clear_game;
  h.get_keyframe_state = keyframe_state;
  h.set_keyframe_state = set_keyframe_state;
  h.update_hair = update_hair;
  h.belt_name_for_qi = belt_name_for_qi;
  h.qi_to_next_belt = qi_to_next_belt;

  h.play_sound = play_effect;
  h.play_trigger_sound = play_trigger_sound;
  h.play_grip_sound = play_grip_sound;
  h.play_shout_sound = play_shout_sound;
  h.play_impact_sounds = play_impact_sounds;
  h.play_pending_event_sounds = play_pending_event_sounds;
  h.play_freeze_exit_sound = play_freeze_exit_sound;
  h.play_select_player_sound = play_select_player_sound;
  h.play_kiai_sounds = play_kiai_sounds;
  // Cosmetics loads the sound sets of each new game and of the log-in, and the
  // clan icon of the logged-in name.
  load_sound_set_hook = load_custom_sound;
  login_user_name_hook = get_login_user;
  user_folder_name_hook = get_user_folder_name;
}

// The HUD's texts, the mouse's hover state and the cursor (scene/hud.h). The
// room's user list keeps no names yet, so its rows stay unset.
void install_hud_seam() {
  HudSeam &s = hud_seam;
  s.draw_string = draw_string;
  s.draw_string_right = draw_string_right;
  s.draw_string_centered = draw_string_centered;
  s.draw_small_string = draw_small_string;
  s.draw_string_w = draw_string_w;
  s.draw_string_w_centered = draw_string_w_centered;
  s.text_width_w = text_width_w;
  s.text_centre_x = text_centre_x;
  s.text_centre_x_w = text_centre_x_w;
  s.hover_kind = get_hover_kind;
  s.chat_hover_link = chat_hover_link;
  s.set_cursor_shape = set_cursor_shape;
  s.restore_previous_screen = restore_previous_screen;
}

namespace {

// The grips of a cached frame for the scene's grip markers; false for a frame the
// cache does not hold.
bool cached_grip_markers(int frame, CachedGripMarkers *out) {
  const ReplayCacheFrame *f = replay_cache_frame(frame);
  if (!f || !f->used) return false;
  for (int fighter = 0; fighter < 2; fighter++) {
    for (int hand = 0; hand < 2; hand++) {
      const CachedGrip &g = f->grips[fighter][hand];
      out->gripping[fighter][hand] = g.gripping;
      for (int k = 0; k < 3; k++) out->anchor[fighter][hand][k] = g.anchor[k];
    }
  }
  return true;
}

}  // namespace

void install_overlay_hooks() {
  // What the scene frame asks of the application: the open screen, the 2D
  // projection of the text drawers and the scripting host; the grips of cached
  // frames come from the replay cache.
  scene_hooks.current_screen = get_current_screen;
  scene_hooks.push_ortho_2d = push_ortho_2d;
  scene_hooks.pop_ortho_2d = pop_ortho_2d;
  scene_hooks.lua_host = get_lua_host;
  cached_grip_markers_hook = cached_grip_markers;
  install_hud_seam();
  OverlayHooks &o = overlay_hooks;
  o.draw_string = draw_string;
  o.draw_string_centered = draw_string_centered;
  o.draw_string_centered_at = draw_string_centered_at;
  o.draw_chat_string = draw_chat_string;
  o.push_ortho_2d = push_ortho_2d;
  o.pop_ortho_2d = pop_ortho_2d;
  o.chat_lines = chat_current_tab_lines;
  o.chat_scroll_list = chat_current_scroll_list;
  o.chat_first = chat_current_tab_first;
  o.chat_count = chat_current_tab_count;
  install_overlay_drawers();
}
