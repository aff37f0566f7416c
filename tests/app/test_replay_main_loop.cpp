// Replays loaded as a player loads them, in the real main loop: one no match could
// have made (every POS line of tests/replays/one_point.rpl stands the 42 bodies of
// both fighters on one point), whose frames keep coming, each world step within its
// bound; the replay of an ended match played from the cache, its frame counter
// following the frame shown; and a match recorded with the player's /set rules,
// which plays as recorded whatever game stood before it and by every route.
#include <gtest/gtest.h>
#include <ode/ode.h>
#include <guichan/widgets/label.hpp>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/replay_cache.h"
#include "gui/windows/hud.h"
#include "gui/windows/replays.h"
#include "main_loop_script.h"
#include "scene/screens.h"
#include "script/console/console.h"
#include "sim/contacts.h"
#include "sim/game_state.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/step.h"

namespace {

namespace fs = std::filesystem;

constexpr int MAIN_MENU_SCREEN = 16;

// The replays here are judged by the game's state and the windows' widgets, never by a
// pixel: a small window their menus and the Replays window still fit in, a quarter of
// the plain start's pixels a frame (the sets-rules test's thousand frames took half
// the CPU).
constexpr char SMALL_CONFIG[] = "width \"400\"\nheight \"300\"\nshaders \"0\"\nautosave \"0\"\n";

class ReplayMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    fs::create_directories("replay");
    fs::copy_file(fs::path(KELMORAD_SOURCE_DIR) / "tests/replays/one_point.rpl", "replay/one_point.rpl");
    start_program(std::string(SMALL_CONFIG) + "replaycache \"0\"\n");
  }
};

}  // namespace

TEST_F(ReplayMainLoopTest, EveryBodyOnOnePointKeepsTheFramesComingAndEscapeOpensTheMenu) {
  int iterative_steps = 0;
  int frame_before = -1;
  script.stages = {
      escape_to_game(),
      type_line("/lr one_point.rpl starts it from its first frame", "/lr one_point.rpl",
                [&] {
                  // The replay folder holds this one alone: whatever played before
                  // (the idle demonstration picks from it too) starts again.
                  const int frame = get_game_state()->match_frame;
                  const bool restarted = frame_before >= 0 && frame < frame_before;
                  frame_before = frame;
                  return restarted && get_local_state()->replay_mode != 0;
                }),
      {"its frames keep coming, the bodies set into each other stepped within the bound",
       [&](int) {
         EXPECT_LE(last_step_cost.contacts, STEP_CONTACT_LIMIT);
         iterative_steps += last_step_cost.iterative;
         return get_game_state()->match_frame >= 20;
       }},
      escape_to("Escape opens the main menu", MAIN_MENU_SCREEN),
  };
  run_script();
  EXPECT_GT(iterative_steps, 0);
  EXPECT_NE(get_local_state()->replay_mode, 0);
}

namespace {

// A replay of the player's own, tests/replays/breaks_emote_cam.rpl: a match of 120
// frames that ends by time, played to its end and on into its replay from the cache.
class CachedReplayMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    fs::create_directories("replay");
    fs::copy_file(fs::path(KELMORAD_SOURCE_DIR) / "tests/replays/breaks_emote_cam.rpl",
                  "replay/breaks_emote_cam.rpl");
    start_program(SMALL_CONFIG);
  }
};

// A stage that checks, on every drawn frame until done() holds, that the counter of
// the frames left shows the frame shown. The HUD counts in the GUI's part of a
// frame, after the stage, and a second step of the replay may come before it: each
// caption is checked against the frames from the one the stage before saw to the
// one this stage sees. Checks counts the frames checked.
Stage counter_follows(const char *name, std::function<bool()> done, int *checks) {
  auto seen = std::make_shared<int>(-1);
  return {name, [done, checks, seen](int f) {
            const Hud *hud = window_of<Hud>(SCREEN_HUD);
            EXPECT_TRUE(hud && hud->isShown());
            if (!hud) return true;
            const int now = get_game_state()->match_frame;
            if (f > 0) {
              const int left = std::stoi(hud->timeLabel()->getCaption());
              const int frame = get_rules()->matchframes - left;
              EXPECT_GT(left, 0) << "the match runs at frames " << *seen << " to " << now;
              EXPECT_GE(frame, std::min(*seen, now)) << *seen << " to " << now;
              EXPECT_LE(frame, std::max(*seen, now)) << *seen << " to " << now;
              (*checks)++;
            }
            *seen = now;
            return done();
          }};
}

}  // namespace

// The counter of the frames left in the replay of an ended match, which plays from
// the cache: it shows the frame shown, played forwards and rewinding (Ctrl+','),
// as the match's first pass showed it, while the fighters and the scores run back.
// It stood at 0 throughout: the mark that the cache plays was read as the match
// being over.
TEST_F(CachedReplayMainLoopTest, TheFrameCounterShowsTheFrameShownWhileTheReplayRewinds) {
  int forward = 0;
  int back = 0;
  int rewind_from = 0;
  script.stages = {
      escape_to_game(),
      space_ends_demonstration(),
      type_line("the replay loaded as the player's own", "/lr breaks_emote_cam.rpl",
                [] { return get_local_state()->replay_mode == 1 && get_game_state()->match_frame < 60; }),
      {"it ends and its replay plays from the cache",
       [](int) { return is_match_over() != 0 && get_game_state()->match_frame < 40; }},
      counter_follows("played forwards, the counter counts down",
                      [] { return get_game_state()->match_frame >= 100; }, &forward),
      act_until("Ctrl+',' rewinds", [] { push_key(SDLK_COMMA, KMOD_LCTRL); },
                [&] {
                  rewind_from = get_game_state()->match_frame;
                  return current_replay_speed() < 0;
                }),
      counter_follows("rewinding, the counter counts up as the frames run back",
                      [&] { return get_game_state()->match_frame <= 10; }, &back),
  };
  run_script();
  EXPECT_GT(forward, 20);
  EXPECT_GT(back, 20);
  EXPECT_GE(rewind_from, 100);
}

namespace {

// A match played with rules the player set with /set, recorded and played back
// after a game on each shipped mod, by every way the player loads a replay.
constexpr int SET_MATCH_FRAMES = 30;
constexpr const char *SET_RULES_REPLAY = "setrules";

// The frame of the replay cache that shows the match's end: the last one its frames
// fill before the end.
constexpr int SET_END_CACHE_FRAME = SET_MATCH_FRAMES - 1;

// What a match ended with, as the replay cache keeps its last frame, whenever the
// stage looks (a display pass may step the game twice) and whether the frames on show
// are stepped or played from the cache: each fighter's injury and the place of each
// of its bodies. A replay steps the recorded moves again: the same match to the last
// digits the solver keeps (its first frame is set from the file's values).
struct MatchEnd {
  float injury[2] = {};
  std::vector<float> positions;
};

MatchEnd match_end_now() {
  MatchEnd end;
  const ReplayCacheFrame *frame = replay_cache_frame(SET_END_CACHE_FRAME);
  if (!frame || !frame->used) return end;
  for (int f = 0; f < 2; f++) {
    end.injury[f] = frame->injury[f];
    for (int b = 0; b < NUM_BODIES; b++) {
      const float *c = frame->body_poses[f][b].position;
      end.positions.insert(end.positions.end(), c, c + 3);
    }
  }
  return end;
}

// The NEWGAME line of a replay file.
std::string newgame_line(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("NEWGAME ", 0) == 0) return line;
  }
  return "";
}

class ReplayRulesMainLoopTest : public MainLoopTest {
 public:
  // A stage that types a line kept by the fixture (type_line holds its pointer).
  Stage type(const char *name, const std::string &line, std::function<bool()> done) {
    return type_line(name, lines_.emplace_back(line).c_str(), std::move(done));
  }

  // The stages of one match with the player's /set rules, from the first screen: the
  // rules typed, a new game, Space for every turn, its end kept, the replay saved.
  std::vector<Stage> record_match() {
    return {
        escape_to_game(),
        type("/set matchframes", "/set matchframes " + std::to_string(SET_MATCH_FRAMES),
             [] { return get_local_rules()->matchframes == SET_MATCH_FRAMES; }),
        type("/set turnframes 15", "/set turnframes 15", [] { return get_local_rules()->turnframes[0] == 15; }),
        type("/set gravity 0 0 -15", "/set gravity 0 0 -15", [] { return get_local_rules()->gravity[2] == -15.0f; }),
        act_until(
            "Ctrl+N plays them", [] { push_key(SDLK_n, KMOD_LCTRL); },
            [] {
              return get_local_state()->replay_mode == 0 && get_rules()->matchframes == SET_MATCH_FRAMES &&
                     get_game_state()->match_frame == 0 && !turn_running();
            }),
        {"Space plays every turn to the match's end",
         [this](int f) {
           if (get_game_state()->game_over) {
             recorded_ = match_end_now();
             return true;
           }
           if (!turn_running() && f % 4 == 0) push_key(SDLK_SPACE);
           return false;
         }},
        type("/sr saves it", std::string("/sr ") + SET_RULES_REPLAY,
             [] { return std::filesystem::exists(std::string("replay/") + SET_RULES_REPLAY + ".rpl"); }),
    };
  }

  // A stage that waits for the loaded replay's match to end and finds it as recorded.
  Stage ends_as_recorded(std::string what) {
    return {lines_.emplace_back(what + ": the match ends as recorded").c_str(), [this, what](int) {
              if (!get_game_state()->game_over) return false;
              SCOPED_TRACE(what);
              const RuleSet *rules = get_rules();
              EXPECT_EQ(rules->matchframes, SET_MATCH_FRAMES);
              EXPECT_STREQ(get_rule_text("turnframes", rules), "15");
              EXPECT_STREQ(get_rule_text("gravity", rules), "0.00 0.00 -15.00");
              EXPECT_EQ(get_game_state()->result_frame, SET_MATCH_FRAMES);
              const MatchEnd end = match_end_now();
              for (int f = 0; f < 2; f++) EXPECT_FLOAT_EQ(end.injury[f], recorded_.injury[f]) << f;
              EXPECT_EQ(end.positions.size(), recorded_.positions.size());
              for (size_t i = 0; i < end.positions.size() && i < recorded_.positions.size(); i++) {
                EXPECT_NEAR(end.positions[i], recorded_.positions[i], 1e-5)
                    << "fighter " << i / (3 * NUM_BODIES) << " body " << i / 3 % NUM_BODIES;
              }
              return true;
            }};
  }

  MatchEnd recorded_;
  std::deque<std::string> lines_;
};

// The ways a replay is loaded, each a list of stages from a game on screen to the
// replay's first frames.
struct ReplayRoute {
  const char *name;
  std::function<std::vector<Stage>(ReplayRulesMainLoopTest *)> load;
};

bool set_rules_replay_started() {
  return get_local_state()->replay_mode != 0 && !strcmp(get_local_state()->fight_name, SET_RULES_REPLAY);
}

}  // namespace

// A replay recorded with /set rules (30 frames, turns of 15, a pull of 15) plays its
// recorded injuries and end positions after a game on each shipped mod, loaded by
// every way the player has: /lr, /loadreplay, the Replays window's Load, Ctrl+] and
// Ctrl+[ from the game, a script's run_cmd; and as the start-up demonstration. Its
// NEWGAME line used to start its game before the replay mode was set: after a game
// on any mod the built-in world's preset went over it, and it played 500 frames at
// the pull of the earth with turns of 10. Saved again, it stores its own rules.
TEST_F(ReplayRulesMainLoopTest, AReplayWithSetRulesPlaysAsRecordedAfterEveryShippedModByEveryRoute) {
  std::ofstream("data/script/lr_setrules.lua") << "run_cmd(\"lr " << SET_RULES_REPLAY << ".rpl\")\n";
  std::vector<std::string> mods;
  for (const auto &entry : fs::directory_iterator("data/mod")) {
    if (entry.path().extension() == ".kmm") mods.push_back(entry.path().filename().string());
  }
  std::sort(mods.begin(), mods.end());
  ASSERT_EQ(mods.size(), 5u);

  start_program(SMALL_CONFIG);
  script.stages = record_match();
  run_script();
  ASSERT_TRUE(fs::exists(std::string("replay/") + SET_RULES_REPLAY + ".rpl"));
  ASSERT_EQ(recorded_.positions.size(), 2u * NUM_BODIES * 3);

  const std::vector<ReplayRoute> routes = {
      {"/lr",
       [](ReplayRulesMainLoopTest *t) {
         return std::vector<Stage>{
             t->type("/lr", std::string("/lr ") + SET_RULES_REPLAY + ".rpl", set_rules_replay_started)};
       }},
      {"/loadreplay",
       [](ReplayRulesMainLoopTest *t) {
         return std::vector<Stage>{
             t->type("/loadreplay", std::string("/loadreplay ") + SET_RULES_REPLAY + ".rpl", set_rules_replay_started)};
       }},
      {"the Replays window's Load",
       [](ReplayRulesMainLoopTest *) {
         return std::vector<Stage>{
             escape_to("Escape opens the main menu", 16), click_button("Setup", 16, 4, 17),
             click_button("the setup menu's Replays", 17, 3, SCREEN_REPLAYS),
             act_until(
                 "Load", [] { click_centre(window_of<Replays>(SCREEN_REPLAYS)->loadButton()); },
                 [] { return current_screen() == SCREEN_GAME && set_rules_replay_started(); })};
       }},
      {"Ctrl+]",
       [](ReplayRulesMainLoopTest *) {
         return std::vector<Stage>{
             act_until("Ctrl+]", [] { push_key(SDLK_RIGHTBRACKET, KMOD_LCTRL); }, set_rules_replay_started)};
       }},
      {"Ctrl+[",
       [](ReplayRulesMainLoopTest *) {
         return std::vector<Stage>{
             act_until("Ctrl+[", [] { push_key(SDLK_LEFTBRACKET, KMOD_LCTRL); }, set_rules_replay_started)};
       }},
      {"a script's run_cmd",
       [](ReplayRulesMainLoopTest *t) {
         return std::vector<Stage>{t->type("/ls", "/ls lr_setrules.lua", set_rules_replay_started)};
       }},
  };

  // The folder holds the recorded replay alone: the start-up demonstration plays it.
  restart_program(SMALL_CONFIG);
  script.stages = {escape_to_game(), ends_as_recorded("the start-up demonstration")};
  for (const std::string &mod : mods) {
    for (const ReplayRoute &route : routes) {
      // The game on the mod, as /loadmod starts it.
      const char *loadmod = lines_.emplace_back("loadmod " + mod).c_str();
      script.stages.push_back(act_until(
          loadmod, [loadmod] { console_run_command(loadmod); },
          [] { return get_local_state()->replay_mode == 0 && !turn_running(); }));
      for (Stage &s : route.load(this)) script.stages.push_back(std::move(s));
      script.stages.push_back(ends_as_recorded(mod + ", " + route.name));
    }
  }
  script.stages.push_back(type("/sr of the last one", "/sr again",
                               [] { return fs::exists("replay/again.rpl"); }));
  run_script();
  EXPECT_EQ(newgame_line("replay/again.rpl"), newgame_line(std::string("replay/") + SET_RULES_REPLAY + ".rpl"));
}
