// Upward calls of the simulation core. The core links no window, GL, audio, file
// or script code; what it needs of those reaches it through this table, which the
// application fills at start-up and tests fill with recording fakes. A null entry
// means "nothing happens".
#pragma once

struct GameState;
struct WorldDef;

struct SimHooks {
  // Sound: play effect `sound` of set `set` (0 and 1 the fighters', 2 interface).
  void (*play_sound)(int set, int sound, float volume);
  // Renderer: fills 16 random values that shape a blood stain.
  void (*render_get_random_values)(float out[16]);
  // Renderer: a floor stain at pos, smeared along vel, shaped by the 16 random values.
  void (*render_add_floor_stain)(const float pos[3], const float vel[3], const float colour[3],
                                 const float random[16], float radius);
  int (*window_is_minimized)();
  // Replay cache: the 16 stain values of drop `drop` landing at `frame`.
  void (*cache_blood_stain)(int frame, const float random[16], int drop);
  // Scene: a centred message of up to three lines shown for ms milliseconds.
  void (*set_center_message)(int font, int ms, const char *line1, const char *line2,
                             const char *line3);
  // Sound: trigger sound n (1..7) of the interface set, not recorded.
  void (*play_trigger_sound)(int n);
  // Sound: the grip sound of fighter 0 or 1 (its own set and channel, recorded in replays).
  void (*play_grip_sound)(int fighter);
  // Sound: the shout sound of the interface set (a shout replayed from a recorded frame).
  void (*play_shout_sound)();
  // Replay cache: the game state's turn and score words into the current frame.
  void (*cache_game_state)(const GameState *state);
  // Replay cache: blood drop `drop` touched the ground at `frame`.
  void (*cache_blood_event)(int frame, int drop);
  // Replay cache: points and squared force of one side (fighter, part) of an impact.
  void (*cache_contact_damage)(int frame, int fighter, int part, float damage, float impact);
  // Replay cache: the whole world, the speech texts and the joint states of a frame.
  void (*cache_world_frame)(int frame);
  void (*record_speech)(int frame);
  void (*cache_joint_states)(int frame);
  // Replay cache: 1 when the cached replay of the match can be shown.
  int (*replay_cache_ready)();
  // Replays: at the end of every match, write it under the autosave folder when the
  // option "autosave" is on (the core reads no options); start the next replay.
  void (*autosave_replay)();
  void (*next_replay)();
  // Script hooks of the frame step and the turns (end_game gets the result type and
  // may clear game_over).
  void (*lua_hook_enter_frame)();
  void (*lua_hook_end_game)(int result_type);
  void (*lua_hook_enter_freeze)();
  void (*lua_hook_exit_freeze)();
  // Script camera: non-zero when the script placed the camera for this frame itself.
  int (*lua_hook_camera)();
  // Effects: limb trails; the impact sounds of the frame; the fighters' pending event
  // sounds; the freeze-exit sound.
  void (*update_trails)();
  void (*play_impact_sounds)();
  void (*play_pending_event_sounds)();
  void (*play_freeze_exit_sound)();
  // Per-frame driver: the match-over flag (the cached replay of a finished match is shown).
  int (*is_match_over)();
  void (*set_match_over)(int on);
  // Network: 1 while the game-server connection is up (null: offline); the online
  // part of the turn commit (sends the moves); READY or a fresh local game.
  int (*net_is_connected)();
  void (*commit_turn_online)(int step);
  void (*net_ready_or_reset)();
  // Mods: read mod `name` into the mod reader's definition (0 opened, 1 failed), and
  // the finished definition, ready for init_world.
  int (*open_mod)(const char *name);
  WorldDef *(*finish_world_definition)();
  // New game. Mods: a fighter's own RPG mod (0 opened, 1 failed), the reader's
  // definition back to its defaults. Replay cache: its frames, speech and sound tracks.
  int (*open_rpg_mod)(int fighter, const char *base_name);
  void (*reset_world_definition)();
  void (*clear_replay_cache)();
  void (*clear_speech_track)();
  void (*clear_sound_events)();
  // New game. Chat (type 4 for the game's own lines); scene values kept per game, the
  // centred message, the camera mode (0 the default orbit) and its view reset.
  void (*chat_print)(const char *text, int msgtype);
  void (*reset_scene_values)();
  void (*clear_center_message)();
  int (*camera_mode)();
  void (*reset_camera_view)(float angle);
  // New game. Options the core does not read: "benchmark" on?, "beginner" off; the
  // client core's space-key block deadline (0 none).
  int (*benchmark_option)();
  void (*beginner_option_off)();
  void (*set_space_block_until)(int deadline);
  // New game. Effects (trails, customisations for the game mode, hair), sounds (the
  // select_player sound, both kiai sounds), closing the game-server connection, and
  // the script hook match_begin.
  void (*reset_trails)();
  void (*apply_all_customs)(int game_mode);
  void (*reset_all_hair)();
  void (*play_select_player_sound)();
  void (*play_kiai_sounds)();
  void (*net_disconnect)();
  void (*lua_hook_match_begin)();
  // Ghost preview. Replay layer: the ghost copies' poses as ghost-track frame `frame`
  // (called for 0..99 only).
  void (*store_ghost_frame)(int frame);
  // Game starts, freeze, playback and results. Script hooks of leaving a game and of
  // new local and online games; the floor stains, customisation records and camera
  // keyframes cleared; the logged-in account name (null or empty: none); a line to
  // the game server; the script of a scripted start and the chat tabs.
  void (*lua_hook_leave_game)();
  void (*lua_hook_new_game)();
  void (*lua_hook_new_mp_game)();
  void (*clear_floor_stains)();
  void (*clear_all_customs)();
  void (*clear_camera_keyframes)();
  const char *(*account_name)();
  void (*send_server_line)(const char *line);
  void (*load_script)(const char *script);
  void (*clear_chat_tabs)();
  // Per-frame driver: the replay speed, the remembered speed, the frame fraction of
  // slow playback; options "replaycache" and "replayspeed".
  double (*get_replay_speed)();
  void (*set_replay_speed)(double speed);
  double (*get_remembered_replay_speed)();
  void (*set_remembered_replay_speed)(double speed);
  double (*get_replay_fraction)();
  void (*set_replay_fraction)(double fraction);
  int (*replaycache_option)();
  int (*replayspeed_option)();
  // Scene: the keyframe recording state (0 none, 1 armed, 2 recording, 3 complete or
  // viewing), the keyframes, the camera track and its cursor, the top-speed records.
  int (*get_keyframe_state)();
  void (*set_keyframe_state)(int state);
  int (*has_camera_keyframes)();
  void (*build_camera_track)();
  void (*reset_keyframe_cursor)();
  void (*clear_speed_records)();
  // Replay cache: the last cached frame, whether a frame is cached, the picture
  // restored blended forward or backward, the turn and score words restored, the
  // recorded speech and sound events of a frame played.
  int (*last_cached_frame)();
  int (*cache_has_frame)(int frame);
  void (*restore_cached_frame_ahead)(int frame, double fraction);
  void (*restore_cached_frame_behind)(int frame, double fraction);
  void (*restore_cached_game_state)(GameState *state);
  void (*play_cached_events)(int frame);
  // Catching up a replay to take it over: the effects volume read and set, the
  // bruise fade of one live frame, one update of both hair objects.
  int (*get_effects_volume)();
  void (*set_effects_volume)(int volume);
  void (*fade_bruises)(GameState *state);
  void (*update_hair)();
  // Scene: a centred message in colour_table row `colour` (the result's "DRAW!").
  void (*set_center_message_colour)(int font, int colour, int ms, const char *line1,
                                    const char *line2, const char *line3);
  // Option "turnalert": the fight alert of a new game.
  int (*turnalert_option)();
  // Cosmetics: the belt name of a qi ("" below every belt) and the qi still
  // missing to the next belt, for the match result texts.
  const char *(*belt_name_for_qi)(int qi);
  int (*qi_to_next_belt)(int qi);
};

extern SimHooks sim_hooks;

// Calls a hook when it is set; otherwise evaluates to the given default.
#define SIM_HOOK(name, ...) (sim_hooks.name ? sim_hooks.name(__VA_ARGS__) : void())
