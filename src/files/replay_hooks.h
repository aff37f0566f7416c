// Upward calls of the replay layer. This library sits below the scene, the
// renderer, the cosmetics, the GUI, the scripts and the application (it is built
// in the fuzz tree with the simulation and the network code only), so what it
// needs of them reaches it through this table, which the application fills at
// start-up and tests fill with their own functions. A null entry means "nothing
// happens" (or the default its comment names). What the core's own table already
// carries is taken from there: sim_hooks.chat_print, net_is_connected,
// clear_all_customs, clear_camera_keyframes, clear_floor_stains,
// lua_hook_leave_game and the replay speeds.
#pragma once

struct ReplayHooks {
  // ---- reading and writing a replay ----
  // Cosmetics: one customisation line (word BODCOL, GRADCOL1, GRADCOL2, TRAILCOL,
  // ITEM, DECAL or TEXT; args the text after the ';') into fighter 0 or 1's
  // incoming record.
  void (*read_customs_line)(int fighter, const char *word, const char *args);
  // Scene: the camera keyframe store (scene/keyframes.h). camera_keyframe_at gives
  // slot's frame (0 when free) and camera, -1 outside the store; null: no slots.
  void (*set_camera_keyframe)(int frame, const float target[3], const float position[3]);
  int (*camera_keyframe_at)(int slot, float target[3], float position[3]);

  // ---- choosing replays, mods and scripts ----
  // Application file lists (slot 0 replays, 1 scripts, 2 mods): fill slot with the
  // names in directory containing pattern, returning their number or -1 when the
  // directory cannot be opened; the number of names; name n (null outside the
  // list). Null entries: no folder (-1), no names.
  int (*file_list_scan)(int slot, const char *directory, const char *pattern);
  int (*file_list_count)(int slot);
  const char *(*file_list_entry)(int slot, int n);
  // Network: closes the game-server connection; 1 when it was open. Sends "READY".
  int (*disconnect_server)();
  void (*net_send_ready)();
  // Application: sound effects on, and the music playlist when option music is on.
  void (*start_sound_and_music)();
  // GUI: hides display n (17 the setup menu).
  void (*hide_display)(int display);
  // Scripts: the play hook; loading a script request (0 loaded, else it failed;
  // null counts as failed).
  void (*lua_hook_play)();
  int (*lua_load_script)(const char *name);
  // Cosmetics, shop scene: fighter 0's four limb trails lit (white, fading to
  // 0.55) with their settings saved and a life of 300 frames; the first hair
  // object reset.
  void (*light_shop_trails)();
  void (*reset_first_hair)();
};

extern ReplayHooks replay_hooks;
