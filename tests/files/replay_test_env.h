// Fixture of the replay tests: a temporary game directory, a fresh simulation and
// match state with offline rules, the hooks a headless game needs (the camera
// keyframe store, the replay's game start),
// the chat lines printed, and helpers to feed lines to the replay column and to
// capture what a played match ended with.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/mod_reader.h"
#include "files/replay_commands.h"
#include "files/replay_file.h"
#include "files/replay_events.h"
#include "net/dispatch.h"
#include "keyframes/keyframes.h"
#include "scripted_match.h"
#include "sim/game_state.h"
#include "sim/events.h"
#include "match/new_game.h"
#include "sim/records.h"
#include "sim/number_lists.h"
#include "sim/rpg.h"
#include "sim/rules.h"
#include "sim/util.h"
#include "support/chat_watch.h"
#include "support/hook_tables.h"
#include "support/match_env.h"
#include "support/test_env.h"

inline std::vector<std::string> &replay_chat_lines() {
  static std::vector<std::string> lines;
  return lines;
}

class ReplayTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    kept_.keep_and_clear(sim_events, replay_events, match_events, chat_events, net_events, file_notice_hook);
    reset_match_state();
    install_headless_hooks();
    watch_chat([](const char *text, int type) { replay_chat_lines().push_back(std::to_string(type) + ":" + text); });
    start_afresh();
  }
  // The chat lines, mods, rules, camera keyframes and replay reader back at their
  // start, as SetUp leaves them (for another replay in the same test, after
  // reset_simulation).
  void start_afresh() {
    replay_chat_lines().clear();
    reset_mod_module();
    loaded_mod_name[0] = '\0';
    mod_load_failed = 0;
    reset_rule_sets();
    memset(rule_keep_flags, 0, sizeof rule_keep_flags);
    memset(replay_rule_keep_flags, 0, sizeof replay_rule_keep_flags);
    apply_rule_preset(0, get_local_rules());
    apply_rule_preset(0, get_rules());
    LocalState *ls = get_local_state();
    ls->replay_mode = 0;
    ls->game_type = 0;
    clear_camera_keyframes();
    clear_rpg_joint_tables();
    install_replay_column();
    reset_replay_read_state();
  }
  void TearDown() override {
    release_pending_game_rules();
    kept_.restore();
  }

  // Feeds text lines (each given with its line feed) to the replay column, as the
  // reader would, without clearing anything first.
  static void feed(std::initializer_list<const char *> lines) {
    NetReader reader{};
    for (const char *text : lines) {
      std::string line = text;
      parse_cmd(NET_READER_REPLAY, line.data(), &reader);
    }
  }

  // The chat lines printed so far ("type:text"), forgotten afterwards.
  static std::vector<std::string> take_chat() {
    std::vector<std::string> out = replay_chat_lines();
    replay_chat_lines().clear();
    return out;
  }

  HookTables kept_;
};

// What a match ended with: the result, each fighter's injury, score and joint
// breaks, and every body's position.
struct MatchOutcome {
  int game_over;
  int result_type;
  int result_frame;
  int winners[MAX_FIGHTERS];
  int losers[MAX_FIGHTERS];
  float injury[MAX_FIGHTERS];
  float score[MAX_FIGHTERS];
  int break_state[MAX_FIGHTERS][NUM_JOINTS];
  double pos[MAX_FIGHTERS][NUM_BODIES][3];
};

inline MatchOutcome capture_outcome() {
  MatchOutcome o;
  memset(&o, 0, sizeof o);
  const GameState *gs = get_game_state();
  o.game_over = gs->game_over;
  o.result_type = gs->result_type;
  o.result_frame = gs->result_frame;
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    o.winners[f] = gs->winners[f];
    o.losers[f] = gs->losers[f];
    o.injury[f] = players[f].injury;
    o.score[f] = players[f].score;
    for (int j = 0; j < NUM_JOINTS; j++) o.break_state[f][j] = players[f].joint_state[j].break_state;
    for (int b = 0; b < NUM_BODIES; b++) {
      const dReal *p = dBodyGetPosition(players[f].body[b]);
      for (int k = 0; k < 3; k++) o.pos[f][b][k] = p[k];
    }
  }
  return o;
}
