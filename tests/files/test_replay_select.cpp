// Choosing replays, mods and scripts: names checked before they become paths,
// positions checked against the lists as they are now, the empty-folder fallback,
// the start-up demo and the shop scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "files/command_line.h"
#include "files/replay_select.h"
#include "replay_test_env.h"
#include "sim/server_lines.h"

namespace {

// The application's file lists, played by a scan of the real directory.
std::vector<std::string> file_lists[3];
std::vector<std::string> calls;  // upward calls in order, with their argument
// Both the disconnect hook and net_is_connected report this value. Disconnecting does not clear
// it, so a test that sets it to 1 stays connected until the next SetUp.
int connected;
double replay_speed = 1.0;

// Fills one list with the names in `directory` that contain `pattern` and returns how many there
// are, or -1 if the directory cannot be opened. The pattern is a plain substring, not a wildcard
// or suffix, so "rpl" would also accept "a.rpl.bak". The list is cleared first, so a failed scan
// leaves it empty.
int scan_files(int slot, const char *directory, const char *pattern) {
  file_lists[slot].clear();
  std::error_code ec;
  std::filesystem::directory_iterator it(directory, ec);
  // The error_code overload reports a missing folder here instead of throwing. Returning -1 keeps
  // that case apart from 0, a folder without matches.
  if (ec) return -1;
  for (const auto &entry : it) {
    const std::string name = entry.path().filename().string();
    if (name.find(pattern) != std::string::npos) file_lists[slot].push_back(name);
  }
  // Directory iteration has no fixed order. Sorting gives the names stable positions, such as
  // a.rpl at 0 and b.rpl at 1, which the index checks rely on.
  std::sort(file_lists[slot].begin(), file_lists[slot].end());
  return static_cast<int>(file_lists[slot].size());
}

// True when `expected` occurs in `calls` in this order (other calls may come between).
bool called_in_order(const std::vector<std::string> &expected) {
  // Counts how many expected entries have been matched so far. With {"disconnect", "hide 17"}
  // expected and the calls disconnect, leave_game, hide 17, it goes 1, 1, 2 and the result is
  // true.
  size_t at = 0;
  for (const std::string &c : calls) {
    // The bounds test must come first, because calls may go on after the last expected entry has
    // matched. One call advances by at most one entry, so an entry expected twice needs two calls.
    if (at < expected.size() && c == expected[at]) at++;
  }
  return at == expected.size();
}

// Compares the whole recorded string, argument included, so "speed 1" is not found by asking for
// "speed".
bool was_called(const std::string &what) { return std::find(calls.begin(), calls.end(), what) != calls.end(); }

class ReplaySelectTest : public ReplayTest {
 protected:
  void SetUp() override {
    ReplayTest::SetUp();
    // The lists and the call log are file-level variables that outlive a single test, so they are
    // emptied before each one.
    for (auto &list : file_lists) list.clear();
    calls.clear();
    connected = 0;
    replay_hooks.file_list_scan = scan_files;
    replay_hooks.file_list_count = [](int slot) { return static_cast<int>(file_lists[slot].size()); };
    // No range check here: a position outside the list is undefined behaviour, so the code under
    // test has to compare it with file_list_count first. The pointer refers to the list's own
    // string and is dead after the next scan of that slot.
    replay_hooks.file_list_entry = [](int slot, int n) { return file_lists[slot][static_cast<size_t>(n)].c_str(); };
    replay_hooks.disconnect_server = [] {
      calls.push_back("disconnect");
      return connected;
    };
    replay_hooks.net_send_ready = [] { calls.push_back("ready"); };
    replay_speed = 1.0;
    sim_hooks.get_replay_speed = [] { return replay_speed; };
    // Stores the speed so that get_replay_speed sees the change. The log entry drops the fraction,
    // so 1.0 is recorded as "speed 1" and 0.5 would be recorded as "speed 0".
    sim_hooks.set_replay_speed = [](double s) {
      replay_speed = s;
      calls.push_back("speed " + std::to_string(static_cast<int>(s)));
    };
    sim_hooks.set_remembered_replay_speed = [](double s) {
      calls.push_back("remembered " + std::to_string(static_cast<int>(s)));
    };
    replay_hooks.start_sound_and_music = [] { calls.push_back("sound"); };
    replay_hooks.hide_display = [](int d) { calls.push_back("hide " + std::to_string(d)); };
    sim_hooks.lua_hook_leave_game = [] { calls.push_back("leave_game"); };
    replay_hooks.lua_hook_play = [] { calls.push_back("play"); };
    // Only bad.lua reports failure, with 1, which lets one test cover both outcomes of a script
    // pick.
    replay_hooks.lua_load_script = [](const char *name) {
      calls.push_back(std::string("script ") + name);
      return std::string(name) == "bad.lua" ? 1 : 0;
    };
    replay_hooks.light_shop_trails = [] { calls.push_back("trails"); };
    replay_hooks.reset_first_hair = [] { calls.push_back("hair"); };
    sim_hooks.net_is_connected = [] { return connected; };
    sim_hooks.reset_camera_view = [](float) { calls.push_back("view"); };
    std::filesystem::create_directories(dir_.path() + "/replay");
    // A replay name left over from another test would make init_replay_list read that file instead
    // of the demo.
    clear_command_line_names();
  }
  void TearDown() override {
    clear_command_line_names();
    ReplayTest::TearDown();
  }

  // A replay of the current (fresh) game whose fight title names it.
  void make_replay(const std::string &name) {
    // The title equals the file name, so checking fight_name() after a load tells which file was
    // read.
    set_fight_name(name.c_str());
    // A failed ASSERT leaves only this helper, not the calling test, and the title below is then
    // not cleared.
    ASSERT_EQ(write_replay(("replay/" + name).c_str(), 0), 0);
    // Clears the title so that a name seen later must come from a loaded replay and not from
    // writing one.
    set_fight_name("");
  }
  void make_replays(std::initializer_list<const char *> names) {
    for (const char *n : names) make_replay(n);
    // The scan comes after all files are written, so the list holds them. A replay made later with
    // make_replay alone is on disk but not listed.
    ASSERT_GE(scan_files(FILE_LIST_REPLAYS, "replay", "rpl"), 0);
  }
  // Returns a copy, so a title saved before a load can be compared with the one after it.
  static std::string fight_name() { return get_local_state()->fight_name; }
};

TEST_F(ReplaySelectTest, LoadReplayReadsAListedNameAndRemembersItsPlace) {
  make_replays({"a.rpl", "b.rpl"});
  // A non-zero count makes the reset to 0 by load_replay visible.
  get_local_state()->num_bouts = 3;
  connected = 1;
  EXPECT_EQ(load_replay("b.rpl"), 0);
  EXPECT_EQ(fight_name(), "b.rpl");
  EXPECT_EQ(current_replay_index(), 1);
  EXPECT_EQ(get_local_state()->num_bouts, 0);
  EXPECT_TRUE(called_in_order({"disconnect", "leave_game", "hide 17"}));
  EXPECT_EQ(calls.front(), "disconnect");
  EXPECT_EQ(calls.back(), "hide 17");
  EXPECT_EQ(take_chat(), std::vector<std::string>{"4:disconnected"});

  // A name outside the list is still read; the place stays.
  make_replay("c.rpl");
  // c.rpl was written after the scan, so it has no position and the index remains 1 from b.rpl.
  EXPECT_EQ(load_replay("c.rpl"), 0);
  EXPECT_EQ(fight_name(), "c.rpl");
  EXPECT_EQ(current_replay_index(), 1);
}

TEST_F(ReplaySelectTest, UnsafeOrOverlongNamesReadAsMissing) {
  make_replay("ok.rpl");
  // This file really exists one level above the replay folder, so a path that climbed out would
  // load it and show its title.
  ASSERT_TRUE(dir_.write_file("secret.rpl", "FIGHTNAME 0; secret\n"));
  // "replay/" and 248 characters fill the 256-byte path; 249 would be cut.
  const std::string fits = std::string(244, 'f') + ".rpl";
  // With "replay/" this makes 7 + 249 = 256 characters, which leaves no room for the terminating
  // null. The accepted name makes 255.
  const std::string too_long = std::string(245, 'f') + ".rpl";
  make_replay(fits);
  // The overlong name is written to disk as well, so its refusal comes from the length and not
  // from a missing file.
  make_replay(too_long);
  EXPECT_EQ(load_replay(fits.c_str()), 0);
  EXPECT_EQ(fight_name(), fits);
  for (const std::string &name : {std::string(""), std::string("../secret.rpl"), std::string("/etc/passwd"),
                                  std::string("a/../../secret.rpl"), std::string(".hidden.rpl"), too_long}) {
    // The previous successful load left its title here. Blanking it lets the check below prove
    // that nothing was read.
    get_local_state()->fight_name[0] = '\0';
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_replay(name.c_str()), 1) << name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open replay/" + name + "\n");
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
  // Drops the chat and calls of the good load. Its leave_game entry would otherwise fail the
  // was_called check below.
  take_chat();
  calls.clear();

  testing::internal::CaptureStderr();
  // A corrupt file gives 2, while one that cannot be opened gives 1 and a successful load 0.
  EXPECT_EQ(load_replay("corrupt.rpl"), 2);
  const std::string report = testing::internal::GetCapturedStderr();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(report.rfind("Corrupt replay ", 0), 0u) << report;
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
  EXPECT_EQ(take_chat(), std::vector<std::string>{"4:Unable to load replay"});
  EXPECT_FALSE(was_called("leave_game"));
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
  previous_replay();
  EXPECT_EQ(fight_name(), "c.rpl");
  EXPECT_EQ(current_replay_index(), 2);
  EXPECT_EQ(calls.back(), "view");

  // The list shrank under the remembered place: the next one wraps to the start.
  file_lists[FILE_LIST_REPLAYS].resize(1);
  next_replay();
  EXPECT_EQ(fight_name(), "a.rpl");
  EXPECT_EQ(current_replay_index(), 0);
}

TEST_F(ReplaySelectTest, EmptyListAndPositionsOutsideItFallBackToAGame) {
  // Non-zero values here and in replay_mode below make the resets of the fallback game observable.
  finished_games = 3;
  replay_speed = 0.0;  // paused
  get_local_state()->replay_mode = 2;
  testing::internal::CaptureStderr();
  next_replay();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "replay folder is empty\n");
  EXPECT_EQ(finished_games, 0);
  EXPECT_EQ(get_local_state()->replay_mode, 0);  // a local game started (its own view reset)
  // The paused speed comes back first; the list's view reset comes last.
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], "speed 1");
  EXPECT_EQ(calls[1], "remembered 1");
  EXPECT_EQ(calls.back(), "view");

  make_replays({"a.rpl"});
  calls.clear();
  connected = 1;
  testing::internal::CaptureStderr();
  // The list holds one entry, so only 0 is valid. The values tried are one below, one past the end
  // and far outside.
  for (int n : {-1, 1, 1000}) load_replay_index(n);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // While connected, each refused position produces a single "ready" and no other recorded call,
  // so no local game or load is started.
  EXPECT_EQ(calls, (std::vector<std::string>{"ready", "ready", "ready"}));
  EXPECT_EQ(fight_name(), "");
}

TEST_F(ReplaySelectTest, StartUpPlaysTheCommandLineReplayOrTheDemo) {
  // No folder: the message and a game, nothing more.
  std::filesystem::remove_all(dir_.path() + "/replay");
  testing::internal::CaptureStderr();
  init_replay_list();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "No replays found in replay/\n");
  EXPECT_FALSE(was_called("sound"));  // nothing after the fallback
  EXPECT_FALSE(was_called("speed 1"));
  // The -1 is what scan_files returned for the missing folder.
  EXPECT_EQ(replay_list_scan_count(), -1);

  std::filesystem::create_directories(dir_.path() + "/replay");
  make_replay("demo.rpl");
  calls.clear();
  init_replay_list();
  // The demo from the folder plays in mode 2, while a replay named on the command line gives mode
  // 1 below.
  EXPECT_EQ(get_local_state()->replay_mode, 2);
  EXPECT_EQ(fight_name(), "demo.rpl");
  EXPECT_EQ(replay_list_scan_count(), 1);
  EXPECT_TRUE(called_in_order({"leave_game", "view", "sound"}));
  EXPECT_EQ(calls.back(), "sound");

  // The command line's own path is read as given, even outside the folder.
  set_fight_name("mine");
  ASSERT_EQ(write_replay("mine.rpl", 0), 0);
  n_strncpyz(command_line_replay, "mine.rpl", COMMAND_LINE_NAME_SIZE);
  // set_fight_name above left "mine" in the state, so without this the title check would pass even
  // if nothing was loaded.
  get_local_state()->fight_name[0] = '\0';
  init_replay_list();
  EXPECT_EQ(get_local_state()->replay_mode, 1);
  EXPECT_EQ(fight_name(), "mine");

  n_strncpyz(command_line_replay, "gone.rpl", COMMAND_LINE_NAME_SIZE);
  testing::internal::CaptureStderr();
  init_replay_list();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open gone.rpl\n");
  // demo.rpl is still in the folder, yet a command line replay that cannot be opened does not lead
  // to the demo's mode 2.
  EXPECT_EQ(get_local_state()->replay_mode, 1);
}

TEST_F(ReplaySelectTest, ModAndScriptPicksTakeOnlyListedEntries) {
  file_lists[FILE_LIST_MODS] = {"one.kmm"};
  file_lists[FILE_LIST_SCRIPTS] = {"good.lua", "bad.lua"};
  // The mod list has one entry and the script list two, so 1 and 2 are the first positions past
  // their ends.
  pick_mod(1);
  pick_mod(-1);
  pick_script(2);
  EXPECT_TRUE(calls.empty());
  EXPECT_STRNE(get_local_rules()->mod, "one.kmm");

  pick_script(1);
  pick_script(0);
  EXPECT_EQ(calls, (std::vector<std::string>{"script bad.lua", "script good.lua"}));
  // Both scripts were run, but only the one whose load returned 1 leaves a chat line.
  EXPECT_EQ(take_chat(), std::vector<std::string>{"4:Error loading script: bad.lua"});

  ASSERT_TRUE(dir_.write_file("data/mod/one.kmm", "# one\n"));
  pick_mod(0);
  EXPECT_STREQ(get_local_rules()->mod, "one.kmm");
  EXPECT_STREQ(loaded_mod_name, "one.kmm");
}

TEST_F(ReplaySelectTest, ShopSceneCutsFighterZerosTopJointsAndPlaysFree) {
  std::filesystem::create_directories(dir_.path() + "/replay/system");
  std::filesystem::copy_file(std::string(KELMORAD_SOURCE_DIR) + "/replay/system/kelmshop.rpl",
                             dir_.path() + "/replay/system/kelmshop.rpl");
  play_shop_replay("kelmshop/kelmshop2.lua");
  EXPECT_TRUE(called_in_order({"disconnect", "hide 17", "leave_game", "script kelmshop/kelmshop2.lua",
                               "trails", "hair", "play"}));
  EXPECT_EQ(calls.back(), "play");
  // `connected` is 0 here, so the disconnect step adds no "disconnected" line as it does in the
  // first test.
  EXPECT_TRUE(take_chat().empty());
  EXPECT_EQ(get_local_state()->selected_player, 0);
  // Joints 0, 1 and 2 of the first player must be broken and the rest intact. The joint number is
  // printed on failure.
  for (int j = 0; j < NUM_JOINTS; j++) EXPECT_EQ(players[0].joint_state[j].break_state, j < 3 ? 1 : 0) << j;
  EXPECT_EQ(get_game_state()->turn_frame, 51);
  EXPECT_EQ(get_game_state()->game_paused, 0);
}

}  // namespace
