// Choosing replays, mods and scripts: names checked before they become paths,
// positions checked against the lists as they are now, the empty-folder fallback,
// the start-up demo (and a failed match's file named on the command line) and the
// shop scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/music.h"
#include "audio/sound.h"
#include "files/command_line.h"
#include "files/replay_test_env.h"
#include "scene/camera.h"
#include "script/script.h"
#include "match/game_starts.h"
#include "match/replay_select.h"
#include "match/step_frame.h"
#include "options/options.h"
#include "sim/ghost_preview.h"
#include "sim/server_lines.h"
#include "support/chat_watch.h"
#include "support/game_server_link.h"
#include "support/load_status_check.h"
#include "support/hook_probe.h"
#include "support/pose.h"
#include "support/slot_lists.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_replay_select {

namespace {

// The recorded upward calls in order: chat lines ("4:text"), "hide 17".
std::vector<std::string> calls;



// A list position leaves the camera with its view reset to the orbit angle 0; a new
// game resets it to a fighter's side (45 or -45 degrees) instead.
void move_the_camera_away() {
  get_camera_state()->yaw = 33.0f;
  get_camera_state()->view_reset = false;
}
bool list_view_reset() { return get_camera_state()->view_reset && get_camera_state()->yaw == 0.0f; }

class ReplaySelectTest : public ReplayTest {
 protected:
  void SetUp() override {
    ReplayTest::SetUp();
    calls.clear();
    watch_chat([](const char *text, int type) {
      const std::string line = std::to_string(type) + ":" + text;
      replay_chat_lines().push_back(line);
      calls.push_back(line);
    });
    sound_and_music_started = 0;
    // The start-up turns sound on; the playlist scan (option "music") has tests of its own.
    saved_music_ = option_value(OPTION_MUSIC);
    set_option(OPTION_MUSIC, 0);
    match_events.hide_display = [](int d) { calls.push_back("hide " + std::to_string(d)); };
    std::filesystem::create_directories(dir_.path() + "/replay");
    clear_command_line_names();
  }
  int saved_music_ = 0;

  void TearDown() override {
    // The replay start-up switched sound on and may have started the music.
    music_reset();
    sound_off();
    sound_and_music_started = 0;
    set_option(OPTION_MUSIC, saved_music_);
    clear_command_line_names();
    ReplayTest::TearDown();
  }

  // A replay of the current (fresh) game whose fight title names it.
  void make_replay(const std::string &name) {
    set_fight_name(name.c_str());
    ASSERT_EQ(write_replay(("replay/" + name).c_str(), 0), 0);
    set_fight_name("");
  }
  // The replays written and listed in the order given (a scan keeps the folder's).
  void make_replays(std::initializer_list<const char *> names) {
    for (const char *n : names) make_replay(n);
    SlotLists::fill(FILE_LIST_REPLAYS, {names.begin(), names.end()});
  }
  static std::string fight_name() { return get_local_state()->fight_name; }
  SlotLists slot_lists_;
};

TEST_F(ReplaySelectTest, LoadReplayReadsAListedNameAndRemembersItsPlace) {
  make_replays({"a.rpl", "b.rpl"});
  get_local_state()->num_bouts = 3;
  GameServerLink server;
  EXPECT_EQ(load_replay("b.rpl"), 0);
  EXPECT_EQ(fight_name(), "b.rpl");
  EXPECT_EQ(current_replay_index(), 1);
  EXPECT_EQ(get_local_state()->num_bouts, 0);
  // The game server was left, the replay's playback started (offline the
  // leave_game hook first), and the setup menu hidden last.
  EXPECT_EQ(server.received(), "QUIT\n");
  EXPECT_EQ(net_is_connected(), 0);
  EXPECT_EQ(hook_calls("leave_game"), 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"4:disconnected", "hide 17"}));
  EXPECT_EQ(take_chat(), std::vector<std::string>{"4:disconnected"});

  // A name outside the list is still read; the place stays.
  make_replay("c.rpl");
  EXPECT_EQ(load_replay("c.rpl"), 0);
  EXPECT_EQ(fight_name(), "c.rpl");
  EXPECT_EQ(current_replay_index(), 1);
}

TEST_F(ReplaySelectTest, UnsafeOrOverlongNamesReadAsMissing) {
  make_replay("ok.rpl");
  ASSERT_TRUE(dir_.write_file("secret.rpl", "FIGHTNAME 0; secret\n"));
  // "replay/" and 248 characters fill the 256-byte path; 249 would be cut.
  const std::string fits = std::string(244, 'f') + ".rpl";
  const std::string too_long = std::string(245, 'f') + ".rpl";
  make_replay(fits);
  make_replay(too_long);
  LoadStatus read;
  EXPECT_EQ(load_replay(fits.c_str(), &read), 0);
  EXPECT_TRUE(read.ok);
  EXPECT_STREQ(read.message, "");
  EXPECT_EQ(fight_name(), fits);
  for (const std::string &name : {std::string(""), std::string("../secret.rpl"), std::string("/etc/passwd"),
                                  std::string("a/../../secret.rpl"), std::string(".hidden.rpl"), too_long}) {
    get_local_state()->fight_name[0] = '\0';
    LoadStatus status;
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_replay(name.c_str(), &status), 1) << name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open replay/" + name + "\n");
    EXPECT_EQ(as_printed(status), "Unable to open replay/" + name + "\n");
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(take_chat(), std::vector<std::string>{"4:Unable to load replay"}) << name;
    EXPECT_EQ(fight_name(), "") << name;
  }
  EXPECT_EQ(calls.back(), "hide 17");  // the window step still happens
}

// A corrupt file after a good one: refused with its one line, the chat says so, and
// the good replay stays loaded and is not restarted.
TEST_F(ReplaySelectTest, CorruptReplayIsRefusedAndTheLoadedOneStays) {
  const std::string fixtures = std::string(KELMORAD_SOURCE_DIR) + "/tests/replays/";
  std::filesystem::copy_file(fixtures + "breaks_emote_cam.rpl", dir_.path() + "/replay/good.rpl");
  std::filesystem::copy_file(fixtures + "corrupt.rpl", dir_.path() + "/replay/corrupt.rpl");
  ASSERT_EQ(load_replay("good.rpl"), 0);
  const int frames = get_game_state()->record_index;
  const int first_frame = recorded_frames[0].frame;
  const std::string title = fight_name();
  ASSERT_GT(frames, 1);
  ASSERT_TRUE(has_camera_keyframes());
  take_chat();
  calls.clear();
  hook_probe_start();

  LoadStatus status;
  testing::internal::CaptureStderr();
  EXPECT_EQ(load_replay("corrupt.rpl", &status), 2);
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(as_printed(status), report);
  EXPECT_FALSE(status.ok);
  EXPECT_EQ(report.rfind("Corrupt replay ", 0), 0u) << report;
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
  EXPECT_EQ(take_chat(), std::vector<std::string>{"4:Unable to load replay"});
  EXPECT_EQ(hook_calls("leave_game"), 0);
  EXPECT_EQ(calls.back(), "hide 17");
  EXPECT_EQ(get_game_state()->record_index, frames);
  EXPECT_EQ(recorded_frames[0].frame, first_frame);
  EXPECT_EQ(fight_name(), title);
  EXPECT_TRUE(has_camera_keyframes());
}

TEST_F(ReplaySelectTest, NextAndPreviousWrapAround) {
  make_replays({"a.rpl", "b.rpl", "c.rpl"});
  load_replay("a.rpl");
  next_replay();
  EXPECT_EQ(fight_name(), "b.rpl");
  next_replay();
  next_replay();
  EXPECT_EQ(fight_name(), "a.rpl");
  EXPECT_EQ(current_replay_index(), 0);
  move_the_camera_away();
  previous_replay();
  EXPECT_EQ(fight_name(), "c.rpl");
  EXPECT_EQ(current_replay_index(), 2);
  EXPECT_TRUE(list_view_reset());

  // The list shrank under the remembered place: the next one wraps to the start.
  SlotLists::fill(FILE_LIST_REPLAYS, {"a.rpl"});
  next_replay();
  EXPECT_EQ(fight_name(), "a.rpl");
  EXPECT_EQ(current_replay_index(), 0);
}

TEST_F(ReplaySelectTest, EmptyListAndPositionsOutsideItFallBackToAGame) {
  finished_games = 3;
  store_replay_speed(0.0);  // paused
  set_remembered_replay_speed(0.25);
  get_local_state()->replay_mode = 2;
  move_the_camera_away();
  testing::internal::CaptureStderr();
  next_replay();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "replay folder is empty\n");
  EXPECT_EQ(finished_games, 0);
  EXPECT_EQ(get_local_state()->replay_mode, 0);  // a local game started (its own view reset)
  EXPECT_EQ(hook_calls("new_game"), 1);
  // The paused speed came back; the list's view reset came after the game's.
  EXPECT_EQ(current_replay_speed(), 1.0);
  EXPECT_EQ(remembered_replay_speed(), 1.0);
  EXPECT_TRUE(list_view_reset());

  make_replays({"a.rpl"});
  calls.clear();
  GameServerLink server;
  get_local_state()->game_type = 1;  // online: the server is asked instead
  testing::internal::CaptureStderr();
  for (int n : {-1, 1, 1000}) load_replay_index(n);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(server.received(), "READY\nREADY\nREADY\n");
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(fight_name(), "");
}

TEST_F(ReplaySelectTest, StartUpPlaysTheCommandLineReplayOrTheDemo) {
  // No folder: the message and a game, nothing more; a speed that is not paused
  // stays.
  std::filesystem::remove_all(dir_.path() + "/replay");
  store_replay_speed(0.5);
  testing::internal::CaptureStderr();
  init_replay_list();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "cant open the directory replay\nNo replays found in replay/\n");
  EXPECT_EQ(hook_calls("new_game"), 1);
  EXPECT_EQ(sound_and_music_started, 0);  // nothing after the fallback
  EXPECT_EQ(current_replay_speed(), 0.5);
  EXPECT_EQ(replay_list_scan_count(), -1);

  std::filesystem::create_directories(dir_.path() + "/replay");
  make_replay("demo.rpl");
  calls.clear();
  hook_probe_start();
  move_the_camera_away();
  init_replay_list();
  EXPECT_EQ(get_local_state()->replay_mode, 2);
  EXPECT_EQ(fight_name(), "demo.rpl");
  EXPECT_EQ(replay_list_scan_count(), 1);
  EXPECT_EQ(hook_calls("leave_game"), 1);
  EXPECT_TRUE(list_view_reset());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(sound_and_music_started, 1);

  // The command line's own path is read as given, even outside the folder.
  set_fight_name("mine");
  ASSERT_EQ(write_replay("mine.rpl", 0), 0);
  n_strncpyz(command_line_replay, "mine.rpl", COMMAND_LINE_NAME_SIZE);
  get_local_state()->fight_name[0] = '\0';
  init_replay_list();
  EXPECT_EQ(get_local_state()->replay_mode, 1);
  EXPECT_EQ(fight_name(), "mine");

  n_strncpyz(command_line_replay, "gone.rpl", COMMAND_LINE_NAME_SIZE);
  testing::internal::CaptureStderr();
  init_replay_list();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open gone.rpl\n");
  EXPECT_EQ(get_local_state()->replay_mode, 1);
}

// The file of a match the physics ended at its sixth frame, named on the command
// line of the next run: its match plays to that frame and stands there, ended with
// no result, as the match did.
TEST_F(ReplaySelectTest, AFailedMatchsFileOnTheCommandLinePlaysToItsLastGoodFrame) {
  constexpr int LAST_GOOD = 6;
  GameState *gs = get_game_state();
  gs->ended_by_failure = 1;
  gs->failure_frame = LAST_GOOD;
  ASSERT_EQ(write_replay("failed.rpl", 0), 0);
  gs->ended_by_failure = 0;
  n_strncpyz(command_line_replay, "failed.rpl", COMMAND_LINE_NAME_SIZE);
  init_replay_list();
  EXPECT_EQ(get_local_state()->replay_mode, 1);
  EXPECT_EQ(get_rules()->matchframes, LAST_GOOD);
  EXPECT_EQ(gs->ended_by_failure, 1);
  int highest = 0;
  for (int pass = 0; pass < 60; pass++) {
    ASSERT_TRUE(step_frame());
    highest = std::max(highest, gs->match_frame);
  }
  EXPECT_EQ(highest, LAST_GOOD);
  EXPECT_EQ(gs->match_frame, LAST_GOOD);
  EXPECT_EQ(gs->game_over, 1);
  EXPECT_EQ(gs->result_frame, -1) << "no result";
}

// No script is there to load: every picked script reports its error, which names
// the entry that was run.
TEST_F(ReplaySelectTest, ModAndScriptPicksTakeOnlyListedEntries) {
  SlotLists::fill(FILE_LIST_MODS, {"one.kmm"});
  SlotLists::fill(FILE_LIST_SCRIPTS, {"good.lua", "bad.lua"});
  pick_mod(1);
  pick_mod(-1);
  pick_script(2);
  pick_script(-1);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(hook_calls("new_game"), 0);
  EXPECT_STRNE(get_local_rules()->mod, "one.kmm");

  pick_script(1);
  pick_script(0);
  EXPECT_EQ(take_chat(), (std::vector<std::string>{
                             "4:Error cannot open data/script/bad.lua: No such file or directory",
                             "4:Error loading script: bad.lua",
                             "4:Error cannot open data/script/good.lua: No such file or directory",
                             "4:Error loading script: good.lua",
                         }));

  ASSERT_TRUE(dir_.write_file("data/mod/one.kmm", "# one\n"));
  pick_mod(0);
  EXPECT_STREQ(get_local_rules()->mod, "one.kmm");
  EXPECT_STREQ(loaded_mod_name, "one.kmm");
}

TEST_F(ReplaySelectTest, ShopSceneCutsFighterZerosTopJointsAndPlaysFree) {
  std::filesystem::create_directories(dir_.path() + "/replay/system");
  std::filesystem::copy_file(std::string(KELMORAD_SOURCE_DIR) + "/data/replay/system/kelmshop.rpl",
                             dir_.path() + "/replay/system/kelmshop.rpl");
  ASSERT_TRUE(dir_.write_file("data/script/kelmshop/kelmshop2.lua", "-- the shop's scene\n"));
  play_shop_replay("kelmshop/kelmshop2.lua");
  EXPECT_EQ(calls, std::vector<std::string>{"hide 17"});
  // The replay's playback start and the shop's own leave the game; then the play hook.
  EXPECT_EQ(hook_calls("leave_game"), 2);
  EXPECT_EQ(hook_calls("play"), 1);
  EXPECT_TRUE(take_chat().empty());
  EXPECT_EQ(get_local_state()->selected_player, 0);
  for (int j = 0; j < NUM_JOINTS; j++) EXPECT_EQ(players[0].joint_state[j].break_state, j < 3 ? 1 : 0) << j;
  // The cuts are the scene's, not blows: nobody has points for them.
  for (int f = 0; f < 2; f++) {
    EXPECT_EQ(players[f].injury, 0.0f) << f;
    EXPECT_EQ(players[f].score, 0.0f) << f;
  }
  EXPECT_EQ(get_game_state()->turn_frame, 51);
  EXPECT_EQ(get_game_state()->game_paused, 0);
}

// The shop's scene is no match of the player's: played far past its replay's match
// frames it is never decided (no result, no end_game hook) and writes nothing into
// autosave/; the next game of the player's is a match again, decided and autosaved.
TEST_F(ReplaySelectTest, TheShopSceneIsNeverDecidedNorAutosaved) {
  std::filesystem::create_directories(dir_.path() + "/replay/system");
  std::filesystem::copy_file(std::string(KELMORAD_SOURCE_DIR) + "/data/replay/system/kelmshop.rpl",
                             dir_.path() + "/replay/system/kelmshop.rpl");
  std::filesystem::create_directories(dir_.path() + "/autosave");
  ASSERT_EQ(option_value(OPTION_AUTOSAVE), 1);
  get_local_state()->autosave_enabled = 1;
  play_shop_replay(SHOP_SCRIPT);
  EXPECT_EQ(get_local_state()->scene_game, 1);
  GameState *gs = get_game_state();
  const int match_frames = get_rules()->matchframes;
  // Twice the match's length: a match would have been decided, and its post-match
  // frames begun, long before.
  while (gs->match_frame < 2 * match_frames) EXPECT_TRUE(step_frame());
  EXPECT_EQ(gs->game_over, 0);
  EXPECT_EQ(gs->post_match_frame, 0);
  EXPECT_EQ(hook_calls("end_game"), 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path() + "/autosave"));
  for (const std::string &line : calls) EXPECT_EQ(line.find("> autosave/"), std::string::npos) << line;

  start_local_game();
  EXPECT_EQ(get_local_state()->scene_game, 0);
  end_ghost_preview();  // its turns run back to back
  gs->game_paused = 0;
  for (int pass = 0; pass < 5000 && !gs->game_over; pass++) EXPECT_TRUE(step_frame());
  EXPECT_EQ(gs->game_over, 1);
  EXPECT_EQ(hook_calls("end_game"), 1);
  EXPECT_FALSE(std::filesystem::is_empty(dir_.path() + "/autosave"));
}

// A replay's own line, as the game writes it for a match played with /set rules: 80
// frames, turns of 20, a pull of 15, 32 contacts and scoring with points; no
// VERSION line, so it plays as format version 10.
constexpr char OWN_RULES_REPLAY[] =
    "NEWGAME 0;80 20 15 0 0 2 100 0 0 classic 0 0 100 0 0 0 1 0 2 0 0 0 0 0 0 "
    "0.000000 0.000000 -15.000000 0 0 0 1 32\n"
    "FRAME 0; 0 0 0 0\n";

// The replay plays the rules its NEWGAME line carries whatever game stood before it:
// a local game on the built-in world or on any shipped mod, by every way a replay
// is read (by name, the list's next and previous from a game, the demonstration's
// walk, the command line). Read after a game on a mod, its line used to start its
// game before the replay mode was set: the built-in world's preset went over it (500
// frames, turns of 10, the pull of the earth, 8 contacts) and the mod version became
// the current one.
TEST_F(ReplaySelectTest, AReplayPlaysItsOwnLineAfterAGameOnEveryShippedModByEveryRoute) {
  namespace fs = std::filesystem;
  fs::create_directories(dir_.path() + "/data/mod");
  std::vector<std::string> worlds = {"classic"};
  for (const auto &entry : fs::directory_iterator(std::string(KELMORAD_SOURCE_DIR) + "/data/mod")) {
    fs::copy_file(entry.path(), dir_.path() + "/data/mod/" + entry.path().filename().string());
    worlds.push_back(entry.path().filename().string());
  }
  std::sort(worlds.begin() + 1, worlds.end());
  ASSERT_GE(worlds.size(), 6u);
  ASSERT_TRUE(dir_.write_file("replay/own.rpl", OWN_RULES_REPLAY));
  SlotLists::fill(FILE_LIST_REPLAYS, {"own.rpl"});

  const struct {
    const char *name;
    void (*load)();
    int mode;  // the replay mode it plays in
  } routes[] = {
      {"by name", [] { EXPECT_EQ(load_replay("own.rpl"), 0); }, 1},
      {"the next of the list", [] { next_replay(); }, 1},
      {"the previous of the list", [] { previous_replay(); }, 1},
      {"the demonstration's walk",
       [] {
         get_local_state()->replay_mode = 2;
         next_replay();
       },
       2},
      {"the command line",
       [] {
         n_strncpyz(command_line_replay, "replay/own.rpl", COMMAND_LINE_NAME_SIZE);
         init_replay_list();
         clear_command_line_names();
       },
       1},
  };
  for (const std::string &world : worlds) {
    for (const auto &route : routes) {
      SCOPED_TRACE(world + ", " + route.name);
      n_strncpyz(get_local_rules()->mod, world.c_str(), RULE_TEXT_SIZE);
      start_local_game();
      ASSERT_STREQ(get_rules()->mod, is_builtin_mod(world.c_str()) ? "classic" : world.c_str());
      ASSERT_EQ(get_local_state()->mod_version, MOD_VERSION_CURRENT);
      route.load();
      const RuleSet *rules = get_rules();
      EXPECT_EQ(get_local_state()->replay_mode, route.mode);
      EXPECT_STREQ(rules->mod, "classic");
      EXPECT_EQ(rules->matchframes, 80);
      EXPECT_STREQ(get_rule_text("turnframes", rules), "20");
      EXPECT_STREQ(get_rule_text("gravity", rules), "0.00 0.00 -15.00");
      EXPECT_EQ(rules->maxcontacts, 32);
      EXPECT_EQ(rules->pointthreshold, 1);
      EXPECT_EQ(get_local_state()->mod_version, 10);
      dVector3 gravity = {};
      dWorldGetGravity(get_world(), gravity);
      EXPECT_FLOAT_EQ(static_cast<float>(gravity[2]), -15.0f);
    }
  }
}

// Which replay mode a replay plays in: one chosen by name is the player's replay,
// over the demonstration too (its end brings it round again, not the next file of
// the folder, which nobody chose); the list's walk goes on as what it was, a replay
// or the demonstration. A read that fails leaves the mode, and the game, as they were.
TEST_F(ReplaySelectTest, AReplayChosenByNamePlaysAsTheReplayOfItsOwnOverTheDemonstration) {
  make_replays({"a.rpl", "b.rpl"});
  const struct {
    const char *name;
    int before;
    void (*load)();
    int after;
  } cases[] = {
      {"by name over the demonstration", 2, [] { load_replay("b.rpl"); }, 1},
      {"by name over a game", 0, [] { load_replay("b.rpl"); }, 1},
      {"the next of the demonstration", 2, [] { next_replay(); }, 2},
      {"the previous of the demonstration", 2, [] { previous_replay(); }, 2},
      {"the next over a game", 0, [] { next_replay(); }, 1},
      {"the next over a replay", 1, [] { next_replay(); }, 1},
      {"a missing one over the demonstration", 2, [] { load_replay("gone.rpl"); }, 2},
      {"a missing one over a game", 0, [] { load_replay("gone.rpl"); }, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    get_local_state()->replay_mode = c.before;
    testing::internal::CaptureStderr();
    c.load();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(get_local_state()->replay_mode, c.after);
  }
}

// A replay played again (a replay's end brings it round, as does the Replays window's
// run-through before the player watches) plays the match of its first pass, bit for
// bit, pass after pass. Its restart used to reset the fighters, attaching their
// hinges again where the last pass left them, before placing them: ODE took that
// pose as the hinges' rest, and every pass played another match.
TEST_F(ReplaySelectTest, AReplayPlayedAgainPlaysTheMatchOfItsFirstPass) {
  std::filesystem::copy_file(std::string(KELMORAD_SOURCE_DIR) + "/tests/replays/breaks_emote_cam.rpl",
                             dir_.path() + "/replay/breaks.rpl");
  ASSERT_EQ(load_replay("breaks.rpl"), 0);
  GameState *gs = get_game_state();
  std::vector<std::vector<double>> ends;
  std::vector<float> injuries;
  bool was_over = false;
  for (int pass = 0; ends.size() < 3 && pass < 2000; pass++) {
    ASSERT_TRUE(step_frame());
    if (gs->game_over && !was_over) {
      ends.push_back(body_positions());
      injuries.push_back(players[0].injury + 1000.0f * players[1].injury);
    }
    was_over = gs->game_over != 0;
    // The planning pause at each turn's end is the driver's to end; here the next pass does.
    gs->game_paused = 0;
  }
  ASSERT_EQ(ends.size(), 3u);
  EXPECT_EQ(ends[1], ends[0]);
  EXPECT_EQ(ends[2], ends[0]);
  EXPECT_EQ(injuries[1], injuries[0]);
  EXPECT_EQ(injuries[2], injuries[0]);
}

}  // namespace

}  // namespace test_replay_select
