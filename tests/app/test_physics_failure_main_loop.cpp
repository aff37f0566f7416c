// A match the physics library ended, in the real main loop under Xvfb: the match is
// played with the player's keys, a state ODE fails on is put into the world between
// two frames (support/failing_states.h, which no route of the game lets through),
// and ODE's own report inside the game's next step ends it. The ended match stays on
// show as it stood at its last good frame, nothing starts a fresh one by itself, its
// after-match replay never plays past that frame, F, the Save Replay window, /sr and
// the autosave write its recording (the files read back, and played), and Space
// starts the next game as after any match. A saved file of it plays back to its last
// good frame and stands there, loaded with /lr and from the Replays window. A failure
// while a match's own replay plays names that replay.
#include <SDL.h>
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "chat_lines.h"
#include "files/replay_cache.h"
#include "gui/windows/replays.h"
#include "gui/windows/save_replay.h"
#include "main_loop_script.h"
#include "match/step_frame.h"
#include "scene/screens.h"
#include "sim/game_state.h"
#include "sim/joints.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/world_bound.h"
#include "support/failing_states.h"

namespace {

namespace fs = std::filesystem;

constexpr int MATCH_FRAMES = 40;
constexpr int TURN_FRAMES = 10;

std::string config(bool replay_cache) {
  // At 60 frames a second each drawn frame steps the game once: a stage sees every
  // match frame. No pixel is read: a small window the Save replay and
  // Replays windows fit in.
  return std::string("width \"640\"\nheight \"480\"\nshaders \"0\"\nframerate \"60\"\nautosave \"1\"\n") +
         "rememberrules \"1\"\n" +
         "matchframes \"" + std::to_string(MATCH_FRAMES) + "\"\nturnframes \"" + std::to_string(TURN_FRAMES) +
         "\"\nreplaycache \"" + (replay_cache ? "1" : "0") + "\"\n";
}

// Every part of both fighters: position, then rotation.
struct Pose {
  double position[2][NUM_BODIES][3];
  double rotation[2][NUM_BODIES][4];
};

Pose fighters_pose() {
  Pose pose{};
  for (int f = 0; f < 2; f++) {
    for (int b = 0; b < NUM_BODIES; b++) {
      const dReal *p = dBodyGetPosition(players[f].body[b]);
      const dReal *q = dBodyGetQuaternion(players[f].body[b]);
      for (int k = 0; k < 3; k++) pose.position[f][b][k] = p[k];
      for (int k = 0; k < 4; k++) pose.rotation[f][b][k] = q[k];
    }
  }
  return pose;
}

// Whether the fighters stand as pose has them, within tolerance (rotations within
// 1e-9 at least: ODE normalises a rotation it is given again), the part put past
// the grid (fighter 0's left hand, when moved) left out. A mismatch is described.
std::string pose_mismatch(const Pose &pose, double tolerance, bool hand_moved) {
  const Pose now = fighters_pose();
  for (int f = 0; f < 2; f++) {
    for (int b = 0; b < NUM_BODIES; b++) {
      if (hand_moved && f == 0 && b == BODY_L_HAND) continue;
      for (int k = 0; k < 3; k++) {
        if (std::fabs(now.position[f][b][k] - pose.position[f][b][k]) > tolerance) {
          return "fighter " + std::to_string(f) + " part " + std::to_string(b) + " at " +
                 std::to_string(now.position[f][b][k]) + " not " + std::to_string(pose.position[f][b][k]);
        }
      }
      for (int k = 0; k < 4; k++) {
        if (std::fabs(now.rotation[f][b][k] - pose.rotation[f][b][k]) > std::max(tolerance, 1e-9)) {
          return "fighter " + std::to_string(f) + " part " + std::to_string(b) + " turned";
        }
      }
    }
  }
  return "";
}

// How far apart the fighters' chests stand: a world built afresh, never placed,
// stands both on one spot.
double chest_distance() {
  const dReal *a = dBodyGetPosition(players[0].body[BODY_CHEST]);
  const dReal *b = dBodyGetPosition(players[1].body[BODY_CHEST]);
  return std::hypot(a[0] - b[0], a[1] - b[1]);
}

// What a replay file holds of its frames: its lines by word, the highest FRAME, and
// the frame its mark of a failed match names.
struct ReplayFrames {
  int frames = 0;
  int joints = 0;
  int positions = 0;
  int last_frame = -1;
  int failed_at = -1;
};

ReplayFrames frames_of(const fs::path &path) {
  ReplayFrames r;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("FRAME ", 0) == 0) {
      r.frames++;
      r.last_frame = std::max(r.last_frame, std::stoi(line.substr(6)));
    }
    if (line.rfind("JOINT ", 0) == 0) r.joints++;
    if (line.rfind("POS ", 0) == 0) r.positions++;
    if (line.rfind("#FAILED ", 0) == 0) r.failed_at = std::stoi(line.substr(8));
  }
  return r;
}

// The autosaved replays.
std::vector<fs::path> autosaves() {
  std::vector<fs::path> found;
  if (!fs::exists("autosave")) return found;
  for (const auto &entry : fs::directory_iterator("autosave")) found.push_back(entry.path());
  return found;
}

// Expects a replay file of the match that failed at last_good: frames, joint states
// and positions recorded, none past that frame.
void expect_the_match_recorded(const fs::path &path, int last_good) {
  SCOPED_TRACE(path.string());
  ASSERT_TRUE(fs::exists(path));
  const ReplayFrames r = frames_of(path);
  EXPECT_GT(r.frames, 0);
  EXPECT_GT(r.joints, 0);
  EXPECT_GT(r.positions, 0);
  EXPECT_GE(r.last_frame, TURN_FRAMES) << "the second turn's frames";
  EXPECT_LE(r.last_frame, last_good);
  EXPECT_EQ(r.failed_at, last_good);
}

bool planning_a_new_game() {
  const GameState *gs = get_game_state();
  return get_local_state()->replay_mode == 0 && gs->match_frame == 0 && gs->game_over == 0 &&
         gs->ended_by_failure == 0 && !turn_running();
}

class FailedMatchMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    fs::create_directories("replay");
    fs::create_directories("autosave");
  }
};

// Space until the match stands at its second turn's frame `frame`, running.
Stage play_to_frame(const char *name, int frame) {
  return {name, [frame](int f) {
            const GameState *gs = get_game_state();
            if (turn_running() && gs->match_frame >= frame) return true;
            if (!turn_running() && f % 2 == 0) push_key(SDLK_SPACE);
            return false;
          }};
}

}  // namespace

// With the replay cache: the collision fails as fighter 0's left hand is put past the
// grid in the second turn. Then, with no key pressed, the ended match stands as it
// stood until its after-match replay comes round, which plays the cached frames up
// to the last good one and never past it, as often as it comes; /sr and F save the
// match as played while it does, the autosave has saved it already; Space starts the
// next game; and the file /sr wrote, loaded with /lr, plays back to that frame with
// the fighters where they stood.
TEST_F(FailedMatchMainLoopTest, TheEndedMatchStaysOnShowIsSavedWholeAndReplaysToItsLastGoodFrame) {
  start_program(config(true));
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  Pose stood{};
  int last_good = -1;
  int record_index = 0;
  int replays_seen = 0;
  bool replay_reached_the_end = false;
  script.stages = {
      escape_to_game(),
      {"a local game waits for its first turn", [](int) { return planning_a_new_game(); }},
      hold_every_joint("'c' until every joint of fighter 0 holds"),
      act_until("space runs the first turn", [] { push_key(SDLK_SPACE); },
                [gs] { return !turn_running() && gs->match_frame == TURN_FRAMES; }),
      act_until("'c' relaxes every joint for the second", [] { push_key(SDLK_c); },
                [] { return get_joint_state(0, 0) == MOTOR_RELAX; }),
      play_to_frame("space runs into the second turn", TURN_FRAMES + 4),
      act_until("the hand past the grid: the next step's collision fails",
                [&] {
                  stood = fighters_pose();
                  last_good = gs->match_frame;
                  put_body_past_the_grid(players[0].body[BODY_L_HAND]);
                },
                [&] { return gs->ended_by_failure == 1; }),
      check("the match ended at its last good frame, as it stood, and was autosaved",
            [&] {
              EXPECT_EQ(gs->match_frame, last_good);
              EXPECT_EQ(gs->failure_frame, last_good);
              EXPECT_EQ(gs->game_over, 1);
              EXPECT_EQ(ls->replay_mode, 0);
              EXPECT_EQ(pose_mismatch(stood, 0, true), "");
              EXPECT_GT(chest_distance(), 0.5) << "the fighters stand apart";
              const std::string chat = chat_tab_text(0);
              EXPECT_NE(chat.find("The physics engine failed while playing a local game of the mod classic: "
                                  "the match ended at frame " +
                                  std::to_string(last_good)),
                        std::string::npos)
                  << chat;
              const std::vector<fs::path> saved = autosaves();
              ASSERT_EQ(saved.size(), 1u);
              expect_the_match_recorded(saved[0], last_good);
              EXPECT_NE(chat.find("> " + saved[0].string()), std::string::npos) << chat;
              record_index = gs->record_index;
            }),
      {"no key: the ended match stands as it stood until its replay comes round",
       [&](int) {
         if (is_match_over()) return true;
         EXPECT_EQ(gs->match_frame, last_good);
         EXPECT_EQ(gs->game_over, 1);
         EXPECT_EQ(pose_mismatch(stood, 0, true), "");
         return false;
       }},
      {"its replay plays the cached frames, never past the last good one, again and again",
       [&](int) {
         EXPECT_TRUE(gs->ended_by_failure);
         EXPECT_EQ(ls->replay_mode, 1);
         EXPECT_LE(gs->match_frame, last_good);
         EXPECT_EQ(gs->record_index, record_index) << "nothing more recorded, nothing started";
         if (gs->match_frame >= last_good - 2) replay_reached_the_end = true;
         if (replay_reached_the_end && gs->match_frame < TURN_FRAMES) {
           replay_reached_the_end = false;
           replays_seen++;
         }
         return replays_seen == 2;
       }},
      type_line("/sr saves the match as played", "/sr kept_sr",
                [] { return chat_tab_text(0).find("saved replay/kept_sr.rpl") != std::string::npos; }),
      act_until("F opens the Save Replay window", [] { push_key(SDLK_f); },
                [] { return current_screen() == SCREEN_SAVE_REPLAY; }),
      act_until("its field emptied", [] { window_of<SaveReplay>(SCREEN_SAVE_REPLAY)->nameField().setText(""); },
                [] { return window_of<SaveReplay>(SCREEN_SAVE_REPLAY)->nameField().getText().empty(); }),
      act_until("a click in the field", [] { click_centre(window_of<SaveReplay>(SCREEN_SAVE_REPLAY)->nameField()); },
                [] { return window_of<SaveReplay>(SCREEN_SAVE_REPLAY)->nameField().isFocused(); }),
      type_text("the file's name", "kept_f"),
      act_until("saved", [] { click_centre(window_of<SaveReplay>(SCREEN_SAVE_REPLAY)->saveButton()); },
                [] { return current_screen() == SCREEN_GAME; }),
      check("both files hold the match as played",
            [&] {
              expect_the_match_recorded("replay/kept_sr.rpl", last_good);
              expect_the_match_recorded("replay/kept_f.rpl", last_good);
              EXPECT_TRUE(gs->ended_by_failure) << "still the ended match";
            }),
      act_until("Space starts the next game", [] { push_key(SDLK_SPACE); }, [] { return planning_a_new_game(); }),
      type_line("/lr plays the saved match back", "/lr kept_sr.rpl",
                [&] { return ls->replay_mode != 0; }),
      {"to its last good frame, the fighters where they stood",
       [&](int) {
         if (gs->match_frame < last_good) return false;
         EXPECT_EQ(gs->match_frame, last_good);
         EXPECT_EQ(pose_mismatch(stood, 1e-3, true), "");
         return true;
       }},
      {"where it stands ended with no result, a match as long as it was played",
       [&](int f) {
         EXPECT_EQ(gs->match_frame, last_good);
         EXPECT_EQ(gs->game_over, 1);
         EXPECT_EQ(gs->ended_by_failure, 1);
         EXPECT_EQ(get_rules()->matchframes, last_good);
         for (int i = 0; i < 2; i++) EXPECT_EQ(gs->winners[i], -1);
         EXPECT_EQ(pose_mismatch(stood, 1e-3, true), "");
         return f >= POST_MATCH_FRAMES / 2;
       }},
      escape_to("Escape opens the main menu", 16),
      click_button("Setup", 16, 4, 17),
      click_button("the setup menu's Replays", 17, 3, SCREEN_REPLAYS),
      act_until("kept_f.rpl selected",
                [] {
                  Replays *replays = window_of<Replays>(SCREEN_REPLAYS);
                  for (int i = 0; i < replays->model().getNumberOfElements(); i++) {
                    if (replays->model().getElementAt(i) == "kept_f.rpl") replays->listBox().setSelected(i);
                  }
                },
                [] {
                  Replays *replays = window_of<Replays>(SCREEN_REPLAYS);
                  return replays->model().getElementAt(replays->listBox().getSelected()) == "kept_f.rpl";
                }),
      act_until("Load runs it through", [] { click_centre(window_of<Replays>(SCREEN_REPLAYS)->loadButton()); },
                [] { return current_screen() == SCREEN_GAME; }),
      check("to its last good frame, cached there and no further",
            [&] {
              EXPECT_EQ(ls->replay_mode, 1);
              EXPECT_EQ(gs->ended_by_failure, 1);
              EXPECT_EQ(get_rules()->matchframes, last_good);
              EXPECT_EQ(last_cached_frame(), last_good);
            }),
      {"its playback shows the frames to the last good one, never past it",
       [&](int) {
         EXPECT_LE(gs->match_frame, last_good);
         return gs->match_frame == last_good;
       }},
  };
  run_script();
}

// Without the replay cache, twice in a row, each time in the first preview of a new
// match (frame 0, nothing cached): the ghost space's collision fails. Each time the
// fighters stand as the match placed them (never as a world built afresh stands them,
// both on one spot); with no key pressed, the after-match replay (from the recording)
// comes round and stands at frame 0 too, and no fresh match starts. Space starts the
// next game from the replay; from the ended match itself it plays the replay first
// and blocks three seconds, as after any match.
TEST_F(FailedMatchMainLoopTest, TwoFailuresInTheFirstPreviewLeaveTheFightersAsPlacedAndNoGameStartsBySelf) {
  start_program(config(false));
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  Pose placed{};
  int space_at = 0;
  const auto fail_in_the_first_preview = [&](const char *name) {
    return act_until(
        name,
        [&] {
          EXPECT_TRUE(planning_a_new_game());
          EXPECT_NE(gs->ghost_mode, 0);
          placed = fighters_pose();
          put_body_past_the_grid(players[fighter_count()].body[BODY_L_HAND]);
        },
        [&] { return gs->ended_by_failure == 1; });
  };
  const auto ended_as_placed = [&] {
    return check("the match ended at frame 0 with the fighters as placed", [&] {
      EXPECT_EQ(gs->match_frame, 0);
      EXPECT_EQ(gs->game_over, 1);
      EXPECT_EQ(gs->ghost_mode, 0);
      EXPECT_EQ(pose_mismatch(placed, 0, false), "");
      EXPECT_GT(chest_distance(), 0.5) << "the fighters stand apart";
    });
  };
  script.stages = {
      escape_to_game(),
      {"a local game plans its first turn", [](int) { return planning_a_new_game(); }},
      fail_in_the_first_preview("a ghost's hand past the grid"),
      ended_as_placed(),
      {"no key: the replay comes round and stands at frame 0; no game starts",
       [&](int f) {
         EXPECT_EQ(gs->match_frame, 0);
         EXPECT_EQ(gs->ended_by_failure, 1);
         EXPECT_EQ(pose_mismatch(placed, 1e-9, false), "");
         return f > POST_MATCH_FRAMES + 20 && ls->replay_mode == 1;
       }},
      act_until("Space starts the next game from the replay", [] { push_key(SDLK_SPACE); },
                [] { return planning_a_new_game() && get_game_state()->ghost_mode != 0; }),
      fail_in_the_first_preview("the next match's ghost hand past the grid"),
      ended_as_placed(),
      act_until("Space plays the ended match's replay",
                [&] {
                  space_at = game_clock_ms;
                  push_key(SDLK_SPACE);
                },
                [&] { return ls->replay_mode == 1 && gs->ended_by_failure == 1; }),
      {"Space within three seconds does nothing",
       [&](int f) {
         // The game's time runs faster while the block lasts.
         if (f == 0) {
           push_key(SDLK_SPACE);
           game_clock_step_ms = 100;
         }
         EXPECT_EQ(ls->replay_mode, 1);
         EXPECT_EQ(gs->match_frame, 0);
         if (game_clock_ms - space_at <= 3100) return false;
         game_clock_step_ms = 16;
         return true;
       }},
      act_until("then Space starts the next game", [] { push_key(SDLK_SPACE); },
                [] { return planning_a_new_game(); }),
  };
  run_script();
}

// A match that ended by its own rules, played again as its replay (Space): ODE fails
// in the replay's step, and the chat names what was playing as that match's replay.
TEST_F(FailedMatchMainLoopTest, AFailureInAMatchsReplayNamesTheReplay) {
  start_program(config(false));
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  script.stages = {
      escape_to_game(),
      {"a local game plans its first turn", [](int) { return planning_a_new_game(); }},
      {"space to the end of the match",
       [gs](int f) {
         if (gs->game_over == 1) return true;
         if (!turn_running() && f % 2 == 0) push_key(SDLK_SPACE);
         return false;
       }},
      act_until("Space plays its replay", [] { push_key(SDLK_SPACE); },
                [&] { return ls->replay_mode == 1 && gs->match_frame >= 5; }),
      act_until("a hand past the grid", [] { put_body_past_the_grid(players[0].body[BODY_L_HAND]); },
                [gs] { return gs->ended_by_failure == 1; }),
      check("the chat names the match's replay", [gs] {
        const std::string chat = chat_tab_text(0);
        EXPECT_NE(chat.find("The physics engine failed while playing the replay of a local game of the mod "
                            "classic: the replay stopped at frame " +
                            std::to_string(gs->match_frame)),
                  std::string::npos)
            << chat;
      }),
  };
  run_script();
  EXPECT_NE(program_stderr_.find("kelmorad: the physics engine failed while playing the replay of a local game of "
                                 "the mod classic: the replay stopped at frame "),
            std::string::npos)
      << program_stderr_;
}

// With no key at all for 30 s of the game's time after a failure in the second turn,
// and again after a second failure in the ended match's after-match replay: the
// ended match stays on show (standing at its last good frame, or its replay coming
// round to it), its fighters apart, and no match starts by itself; the game's time
// runs at a quarter second a pass, so that every timer of the game (the idle
// demonstration's, Space's block, a turn's) sees the whole 30 s in few frames
// drawn. Space then starts the next game.
TEST_F(FailedMatchMainLoopTest, WithNoKeyTheEndedMatchStaysThirtySecondsTwiceAndNoMatchStartsBySelf) {
  start_program(config(false));
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  int last_good = -1;
  int record_index = 0;
  int failures_said = 0;
  const auto failures_in_chat = [] {
    const std::string chat = chat_tab_text(0);
    int n = 0;
    for (size_t at = chat.find("The physics engine failed"); at != std::string::npos;
         at = chat.find("The physics engine failed", at + 1)) {
      n++;
    }
    return n;
  };
  // Half of the 30 s: each pass checks the ended match still stands.
  const auto no_key_for_15_s = [&](const char *name) {
    return Stage{name, [&, start = -1](int f) mutable {
                   if (f == 0) {
                     start = game_clock_ms;
                     game_clock_step_ms = 250;
                   }
                   EXPECT_EQ(gs->ended_by_failure, 1) << "a new game clears it";
                   EXPECT_FALSE(planning_a_new_game());
                   EXPECT_LE(gs->match_frame, last_good);
                   EXPECT_EQ(gs->record_index, record_index) << "nothing recorded";
                   EXPECT_EQ(autosaves().size(), 1u) << "no other match ended";
                   EXPECT_GT(chest_distance(), 0.5) << "the fighters stand apart";
                   EXPECT_EQ(failures_in_chat(), failures_said);
                   if (game_clock_ms - start < 15000) return false;
                   game_clock_step_ms = 16;
                   return true;
                 }};
  };
  script.stages = {
      escape_to_game(),
      {"a local game waits for its first turn", [](int) { return planning_a_new_game(); }},
      act_until("space runs the first turn", [] { push_key(SDLK_SPACE); },
                [gs] { return !turn_running() && gs->match_frame == TURN_FRAMES; }),
      play_to_frame("space runs into the second turn", TURN_FRAMES + 4),
      act_until("a hand past the grid: the next step's collision fails",
                [&] {
                  last_good = gs->match_frame;
                  put_body_past_the_grid(players[0].body[BODY_L_HAND]);
                },
                [&] { return gs->ended_by_failure == 1; }),
      check("the match ended at its last good frame",
            [&] {
              EXPECT_EQ(gs->match_frame, last_good);
              record_index = gs->record_index;
              failures_said = failures_in_chat();
              EXPECT_EQ(failures_said, 1);
            }),
      no_key_for_15_s("no key for 15 s"),
      no_key_for_15_s("and 15 s more"),
      {"its replay plays from the recording, short of the last good frame",
       [&](int) {
         return ls->replay_mode == 1 && gs->game_paused == GAME_RUNNING && gs->match_frame >= 3 &&
                gs->match_frame < TURN_FRAMES - 2;
       }},
      act_until("a hand past the grid in the replay", [] { put_body_past_the_grid(players[0].body[BODY_L_HAND]); },
                [&] { return failures_in_chat() == 2; }),
      check("the replay stopped",
            [&] {
              failures_said = 2;
              EXPECT_EQ(ls->replay_mode, 1);
              EXPECT_NE(chat_tab_text(0).find("the replay stopped at frame"), std::string::npos);
            }),
      no_key_for_15_s("no key for 15 s after the second failure"),
      no_key_for_15_s("and 15 s more"),
      act_until("Space starts the next game", [] { push_key(SDLK_SPACE); }, [] { return planning_a_new_game(); }),
  };
  run_script();
}
