/*
 * Brings the global match state to a known start before a test and clears it again afterwards.
 * SetUp puts the hook tables aside, resets the globals and then installs the registrations;
 * TearDown hands the tables back and repeats the reset. Because these are globals shared by the
 * whole process, the order of the steps matters. A test starts its match separately, with
 * start_local_match.
 */
#include "support/match_env.h"

#include "audio/sound.h"
#include "support/library_installs.h"

#include <cstring>

#include "files/mod_reader.h"
#include "files/replay_cache.h"
#include "files/replay_tracks.h"
#include "net/net_events.h"
#include "options/options.h"
#include "scene/camera.h"
#include "scene/hud.h"
#include "keyframes/keyframes.h"
#include "scene/overlays.h"
#include "script/script.h"
#include "sim/blood.h"
#include "sim/body_forces.h"
#include "sim/bout.h"
#include "sim/contacts.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/grips.h"
#include "sim/ground_impacts.h"
#include "match/new_game.h"
#include "net/dispatch.h"
#include "sim/placement.h"
#include "sim/rules.h"
#include "sim/world.h"
#include "support/hook_probe.h"
#include "support/test_env.h"

void reset_match_state() {
  reset_playback_state();
  hook_probe_start();
  reset_camera_state();
  clear_camera_keyframes();
  clear_center_message();
  peak_trackers_clear_game();
  reset_rule_sets();
  clear_rpg_joint_tables();
  memset(rule_keep_flags, 0, sizeof rule_keep_flags);
  memset(replay_rule_keep_flags, 0, sizeof replay_rule_keep_flags);
  // Ending the string at its first byte empties the name; the bytes behind it stay.
  loaded_mod_name[0] = '\0';
  mod_load_failed = 0;
  clear_bouts();
  ghost_option = 0;
  ghost_track_complete = 0;
  ghost_reload_pending = 0;
  reset_options();
  reset_mod_module();
  free_replay_cache();
  free_sound_events();
  free_speech_track();
}

void MatchHookTables::save_and_clear() {
  kept.keep_and_clear(sim_events, match_events, net_events, replay_events, replay_cache_events, chat_events,
                      file_notice_hook);
  reset_match_state();
}

void MatchHookTables::restore() { kept.restore(); }

void MatchTest::SetUp() {
  SimTest::SetUp();
  saved_hooks_.save_and_clear();
  audio_call_observer = nullptr;
  // Comes after the tables are emptied: registrations made earlier would be put aside with the
  // kept ones.
  install_registrations_to_match();
}

void MatchTest::TearDown() {
  audio_call_observer = nullptr;  // a test's observer outlives no test
  saved_hooks_.restore();
  reset_match_state();
  // Has to come last, since reset_match_state starts the probe again.
  hook_probe_stop();
}

void start_local_match() {
  apply_rule_preset(0, get_rules());
  destroy_all_grab_joints();
  reset_blood_drops();
  reset_env_objects();
  clear_impact_records();
  clear_ground_impacts();
  reset_fighters();
  engage_placement();
  apply_world_forces();
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  ls->replay_mode = 0;
  ls->game_type = 0;
  ls->selected_player = 0;
  gs->game_paused = 1;
  // play_planned_local_match loops only while this is 0, so a 1 left by an earlier match would end
  // the next before its first pass.
  gs->game_over = 0;
  gs->result_frame = -1;
}

