// The program entry: the argument scan, the guard around the client, the long-lived
// objects with their slots, the client-core records and the physics engine's
// message handlers. The built executable itself is run by tests/app/run_kelmorad.sh.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <guichan/exception.hpp>

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_placeholders.h"
#include "app/client_main.h"
#include "app/driver.h"
#include "app/keyboard.h"
#include "app/mouse.h"
#include "audio/sound.h"
#include "net/account.h"
#include "net/connection.h"
#include "net/downloader.h"
#include "net/downloads.h"
#include "options/options.h"
#include "audio/sound.h"
#include "gui/settings.h"
#include "chat_lines.h"
#include "files/command_line.h"
#include "files/file_lists.h"
#include "files/mods_replays.h"
#include "net/services.h"
#include "script/console/history.h"
#include "script/lua/texture_slots.h"
#include "script/script.h"
#include "match/replay_select.h"
#include "sim/game_state.h"
#include "sim/last_moves.h"
#include "sim/mem.h"
#include "sim/ode_setup.h"
#include "sim/rules.h"
#include "sim/world.h"
#include "support/fake_game_server.h"
#include "support/hang_limit.h"
#include "support/match_env.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

// argv of the program: "kelmorad" followed by the given arguments.
class Argv {
 public:
  explicit Argv(std::vector<std::string> args) : storage_(std::move(args)) {
    storage_.insert(storage_.begin(), "kelmorad");
    for (std::string &s : storage_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(storage_.size()); }
  char **argv() { return pointers_.data(); }

 private:
  std::vector<std::string> storage_;
  std::vector<char *> pointers_;
};

// The hook tables start empty, as before the game installs its own: a main loop run
// earlier in the process leaves the game's (its music start scans custom/).
class EntryTest : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    reset_options();
  }
  void TearDown() override {
    // A scan remembers the replay and mod it named; the next tests of this
    // process (a fresh start, the demo replay) must not find them.
    scan({});
    // A mod argument becomes the local rules' mod, which the replay list opens.
    get_local_rules()->mod[0] = '\0';
    // The init callback switches the sound on as the game's start does, but no mixer
    // is open here: a later test's sound would reach the closed mixer.
    sound_off();
    reset_options();
    MatchTest::TearDown();
  }

  int scan(std::vector<std::string> args) {
    Argv a(std::move(args));
    return scan_arguments(a.argc(), a.argv());
  }
};

// ---- argument scan ----

struct ScanCase {
  std::vector<std::string> args;
  int result;  // 1: usage requested
  int width, height, raytracing, hud;
  const char *replay;
  int replay_count;
  const char *mod;
};

TEST_F(EntryTest, ArgumentTable) {
  // clang-format off
  const ScanCase cases[] = {
    {{"-width", "800"},              0, 800,  720, 0, 1, "", 0, ""},
    {{"xwidth", "640"},              0, 640,  720, 0, 1, "", 0, ""},   // first character unread
    {{"-raytracing", "-raytracing"}, 0, 1280, 720, 2, 1, "", 0, ""},   // kind 0 counts
    {{"-hud", "0"},                  0, 1280, 720, 0, 0, "", 0, ""},
    {{"-height"},                    0, 1280, 720, 0, 1, "", 0, ""},   // no value: unchanged
    {{"-width", "abc"},              0, 0,    720, 0, 1, "", 0, ""},   // junk reads 0
    {{"-width", "12px"},             0, 12,   720, 0, 1, "", 0, ""},
    {{"-width", "99999999999"},      0, INT_MAX, 720, 0, 1, "", 0, ""},  // kept within int
    {{"-width", "-raytracing"},      0, 0,    720, 1, 1, "", 0, ""},   // the value is scanned too
    {{"-nosuchoption", "5"},         0, 1280, 720, 0, 1, "", 0, ""},
    {{"", "-"},                      0, 1280, 720, 0, 1, "", 0, ""},
    {{"game.rpl"},                   0, 1280, 720, 0, 1, "game.rpl", 1, ""},
    {{"a.rpl", "b.rpl"},             0, 1280, 720, 0, 1, "b.rpl", 2, ""},
    {{".rpl"},                       0, 1280, 720, 0, 1, "", 0, ""},   // four characters: no replay
    {{"a.RPL"},                      0, 1280, 720, 0, 1, "", 0, ""},   // case-sensitive
    {{"b.kmm"},                      0, 1280, 720, 0, 1, "", 0, "b.kmm"},
    {{"a.kmm", "c.kmm"},             0, 1280, 720, 0, 1, "", 0, "c.kmm"},
    {{"-width", "800", "-h"},        1, 800,  720, 0, 1, "", 0, ""},
    {{"-h", "-width", "800"},        1, 1280, 720, 0, 1, "", 0, ""},   // the scan stops at -h
    {{"-help"},                      1, 1280, 720, 0, 1, "", 0, ""},
    {{"-width", "800", "--help"},    1, 800,  720, 0, 1, "", 0, ""},   // the long form of -h
    {{"--h"},                        0, 1280, 720, 0, 1, "", 0, ""},
  };
  // clang-format on
  for (const ScanCase &c : cases) {
    std::string label;
    for (const std::string &a : c.args) label += "[" + a + "]";
    SCOPED_TRACE(label);
    reset_options();
    testing::internal::CaptureStderr();
    EXPECT_EQ(scan(c.args), c.result);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(option_value(OPTION_WIDTH), c.width);
    EXPECT_EQ(option_value(OPTION_HEIGHT), c.height);
    EXPECT_EQ(option_value(OPTION_RAYTRACING), c.raytracing);
    EXPECT_EQ(option_value(OPTION_HUD), c.hud);
    EXPECT_STREQ(command_line_replay, c.replay);
    EXPECT_EQ(command_line_replay_count, c.replay_count);
    EXPECT_STREQ(command_line_mod, c.mod);
  }
}

TEST_F(EntryTest, ModArgumentIsAnnouncedAndBecomesTheLocalMod) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(scan({"b.kmm"}), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Using mod b.kmm\n");

  ConfigStore store;
  read_settings(&store, command_line_mod);
  EXPECT_STREQ(get_local_rules()->mod, "b.kmm");
}

TEST_F(EntryTest, LongNamesAreCutAt255Characters) {
  std::string replay = std::string(296, 'r') + ".rpl";
  std::string mod = std::string(296, 'm') + ".kmm";
  testing::internal::CaptureStderr();
  scan({replay, mod});
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::string(command_line_replay), replay.substr(0, 255));
  EXPECT_EQ(std::string(command_line_mod), mod.substr(0, 255));
}

TEST_F(EntryTest, NamesFromAnEarlierScanAreForgotten) {
  testing::internal::CaptureStderr();
  scan({"a.rpl", "a.kmm"});
  scan({});
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(command_line_replay, "");
  EXPECT_EQ(command_line_replay_count, 0);
  EXPECT_STREQ(command_line_mod, "");
}

TEST_F(EntryTest, PrintUsageExitsWithStatusOne) {
  EXPECT_EXIT(print_usage(), testing::ExitedWithCode(1), "");
}

// ---- main's guard ----

int throwing_entry(int, char **) { throw gcn::Exception("no font loaded"); }

int entry_calls;
int counting_entry(int argc, char **) {
  entry_calls += argc;
  return 5;
}

TEST(EntryGuard, CaughtWidgetExceptionIsReported) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_guarded(throwing_entry, 0, nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "GuiChan has crashed: no font loaded\n");
}

TEST(EntryGuard, NormalRunReturnsZero) {
  entry_calls = 0;
  Argv a({"x", "y"});
  EXPECT_EQ(run_guarded(counting_entry, a.argc(), a.argv()), 0);
  EXPECT_EQ(entry_calls, 3);
}

// ---- creation and shutdown ----

class GlobalObjectsTest : public EntryTest {
 protected:
  // The program starts without a world; the game state's start-up builds it.
  void create() {
    destroy_world();
    testing::internal::CaptureStderr();
    create_global_objects();
    created_stderr_ = testing::internal::GetCapturedStderr();
  }
  void TearDown() override {
    // A failed test must not leave objects behind for the next one.
    if (global_objects[SLOT_CONFIG]) destroy_global_objects();
    EntryTest::TearDown();
  }
  std::string created_stderr_;
};

TEST_F(GlobalObjectsTest, SlotMapAfterCreationAndAllEmptyAfterShutdown) {
  const AllocStats before = *mem_stats(ALLOC_GLOBAL_OBJECTS);
  create();
  // A first run finds neither the settings nor the history.
  EXPECT_EQ(created_stderr_, "unable to open default.cfg\nfailed to open history.log\n");

  const int used[GLOBAL_OBJECT_COUNT] = {1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1,
                                         0, 1, 0, 1, 0, 1, 1, 1, 0, 1};
  for (int i = 0; i < GLOBAL_OBJECT_COUNT; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(global_objects[i] != nullptr ? 1 : 0, used[i]);
  }
  for (int i = 0; i < GLOBAL_OBJECT_COUNT; i++) {
    for (int j = i + 1; j < GLOBAL_OBJECT_COUNT; j++) {
      if (global_objects[i]) {
        EXPECT_NE(global_objects[i], global_objects[j]) << i << " " << j;
      }
    }
  }
  EXPECT_EQ(get_config_store(), global_objects[SLOT_CONFIG]);
  EXPECT_EQ(get_chat_line_buffer(), global_objects[SLOT_CHAT_LINE]);
  EXPECT_EQ(get_chat_line_buffer()->count, CHAT_LINE_BUFFER_LINES);
  EXPECT_EQ(get_server_browser(), global_objects[SLOT_SERVER_BROWSER]);
  EXPECT_NE(get_lua_host(), nullptr);
  EXPECT_NE(script_texture_slots(), nullptr);
  for (int i = 0; i < LOBBY_CONNECTIONS; i++) EXPECT_NE(get_lobby_connection(i), nullptr);
  EXPECT_EQ(get_lobby_connection(LOBBY_CONNECTIONS), nullptr);
  EXPECT_TRUE(world_exists());
  EXPECT_EQ(downloads_finished_hook, on_downloads_finished);

  // Every entry but exit is set: the keyboard and the three mouse entries too.
  EXPECT_EQ(app_callbacks.init, start_replays_and_sound);
  EXPECT_EQ(app_callbacks.display, display_callback);
  EXPECT_EQ(app_callbacks.key, on_key);
  EXPECT_EQ(app_callbacks.mouse_button, mouse_button_entry);
  EXPECT_EQ(app_callbacks.mouse_wheel, on_mouse_wheel);
  EXPECT_EQ(app_callbacks.mouse_motion, on_pointer);
  EXPECT_EQ(app_callbacks.exit, nullptr);

  destroy_global_objects();
  for (int i = 0; i < GLOBAL_OBJECT_COUNT; i++) EXPECT_EQ(global_objects[i], nullptr) << i;
  EXPECT_EQ(get_lua_host(), nullptr);
  EXPECT_EQ(script_texture_slots(), nullptr);
  EXPECT_EQ(get_lobby_connection(0), nullptr);
  EXPECT_FALSE(world_exists());

  // Every object created was freed.
  const AllocStats after = *mem_stats(ALLOC_GLOBAL_OBJECTS);
  EXPECT_GT(after.allocations, before.allocations);
  EXPECT_EQ(after.allocations - before.allocations, after.frees - before.frees);
}

TEST_F(GlobalObjectsTest, SettingsFileIsReadAtCreation) {
  ASSERT_TRUE(dir_.write_file("default.cfg", "width \"800\"\n"));
  ASSERT_TRUE(dir_.write_file("history.log", "/ms 100\n"));
  create();
  EXPECT_EQ(created_stderr_, "");
  char last[LINE_RING_LINE_SIZE];
  history_newest(last, sizeof last, 0);
  EXPECT_STREQ(last, "/ms 100");
  char value[CONFIG_FIELD_SIZE];
  ASSERT_EQ(get_config_store()->get("width", value, sizeof value), 0);
  EXPECT_STREQ(value, "800");
  destroy_global_objects();
}

TEST_F(GlobalObjectsTest, IndexAccessorsRefuseOutOfRange) {
  EXPECT_EQ(get_tab_user_list(0), nullptr);  // nothing created yet
  EXPECT_EQ(slot_file_list(0), nullptr);
  create();
  for (int i = 0; i < TAB_USER_LISTS; i++) {
    EXPECT_EQ(get_tab_user_list(i), get_tab_user_lists() + i);
  }
  EXPECT_EQ(get_tab_user_list(-1), nullptr);
  EXPECT_EQ(get_tab_user_list(TAB_USER_LISTS), nullptr);
  for (int i = 0; i < FILE_LIST_SLOTS; i++) EXPECT_NE(slot_file_list(i), nullptr) << i;
  EXPECT_EQ(slot_file_list(-1), nullptr);
  EXPECT_EQ(slot_file_list(FILE_LIST_SLOTS), nullptr);
  EXPECT_EQ(slot_file_list(SLOT_HAIR), nullptr);  // slot 6 holds no FileList
  EXPECT_EQ(slot_list_found(-1), 0);
  EXPECT_EQ(slot_list_found(4), 0);
  destroy_global_objects();
}

// ---- start-up services ----

TEST_F(EntryTest, DownloadCompletionMessagesInOrder) {
  const struct {
    int customs, finished, flames;
    std::vector<std::string> chat;
  } cases[] = {
      {0, 0, 0, {}},
      {1, 0, 0, {}},
      {0, 1, 0, {"Download complete"}},
      {0, 0, 1, {"Download of flames cache complete"}},
      {1, 1, 1, {"Download complete", "Download of flames cache complete"}},
  };
  for (const auto &c : cases) {
    chat_init();
    testing::internal::CaptureStderr();
    on_downloads_finished(c.customs, c.finished, c.flames);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // the chat, not stderr
    EXPECT_EQ(chat_tab_lines(0), c.chat) << c.customs << c.finished << c.flames;
  }
}

TEST_F(EntryTest, InitCallbackReportsAnEmptyReplayFolderOnlyWithoutAReplayArgument) {
  // The game that starts plays no music here: the playlist's scan of the players'
  // folders (none in this game folder) would print too, and whether it does
  // depended on what an earlier test had started.
  set_option(OPTION_MUSIC, 0);
  testing::internal::CaptureStderr();
  scan({});
  init_replay_list();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "No replays found in replay/\n");
  testing::internal::CaptureStderr();
  scan({"game.rpl"});
  init_replay_list();
  // The named replay is read (here it is missing), and no folder is reported.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open game.rpl\n");
}

// ---- client-core records ----

TEST_F(EntryTest, EnsurePlayerNameFillsOnlyAnEmptyLogin) {
  set_login_user("");
  ensure_player_name();
  EXPECT_STREQ(get_login_user(), "ziz");
  set_login_user("[clan]Somebody");
  ensure_player_name();
  EXPECT_STREQ(get_login_user(), "[clan]Somebody");
  EXPECT_STREQ(get_user_folder_name(), "somebody");
  set_login_user("");
}

TEST_F(EntryTest, LoginSettersKeep31CharactersTerminated) {
  void (*setters[])(const char *) = {set_login_user, set_login_password, set_pending_login_user,
                                     set_pending_login_password, net_set_whisper_target};
  const char *(*getters[])() = {get_login_user, get_login_password, get_pending_login_user,
                                get_pending_login_password, net_whisper_target};
  for (int s = 0; s < 5; s++) {
    for (int length : {31, 32, 33}) {
      SCOPED_TRACE(testing::Message() << "setter " << s << " length " << length);
      setters[s](std::string(100, 'z').c_str());  // stale bytes behind the new text
      setters[s](std::string(static_cast<size_t>(length), 'a').c_str());
      EXPECT_EQ(std::string(getters[s]()), std::string(31, 'a'));
      setters[s]("ab");
      EXPECT_STREQ(getters[s](), "ab");
      setters[s](nullptr);  // a null text changes nothing
      EXPECT_STREQ(getters[s](), "ab");
    }
    setters[s]("");
  }
}

TEST_F(EntryTest, RoomNameKeeps255Characters) {
  for (int length : {255, 256, 300}) {
    set_room_name(std::string(static_cast<size_t>(length), 'r').c_str());
    EXPECT_EQ(std::string(get_room_name()), std::string(255, 'r')) << length;
  }
  set_room_name("dojo");
  EXPECT_STREQ(get_room_name(), "dojo");
}

TEST_F(EntryTest, LastTurnJointStatesWithinRangeOnly) {
  clear_last_moves();
  last_moves[0][0] = MOTOR_FWD;
  last_moves[1][NUM_JOINTS - 1] = MOTOR_RELAX;
  EXPECT_EQ(get_last_turn_joint_state(0, 0), MOTOR_FWD);
  EXPECT_EQ(get_last_turn_joint_state(1, NUM_JOINTS - 1), MOTOR_RELAX);
  EXPECT_EQ(get_last_turn_joint_state(-1, 0), 0);
  EXPECT_EQ(get_last_turn_joint_state(2, 0), 0);
  EXPECT_EQ(get_last_turn_joint_state(0, -1), 0);
  EXPECT_EQ(get_last_turn_joint_state(0, NUM_JOINTS), 0);
  clear_last_moves();
  EXPECT_EQ(get_last_turn_joint_state(1, NUM_JOINTS - 1), 0);
}

// ---- physics engine messages ----

// An error or an internal error of the physics engine where no step can be left
// (outside the world step's guard, or while the fresh world after a failure is
// built) ends the game with its text, the player's settings and history written and
// a line naming what was played, where ODE alone would exit or abort and lose them;
// plain messages stay silent.
TEST_F(GlobalObjectsTest, PhysicsFailuresSaveTheSettingsAndHistoryAndNameThePlay) {
  create();
  install_ode_handlers();
  history_add("/set gravity 0 0 -9.82");
  set_play_route("the replay %s", "replay/hostile\x1b.rpl");
  // A death test's child runs this test again in a game directory of its own: it is
  // told this one's (the variable is not replaced there), writes its files here and
  // removes its own, which the exit would leave behind.
  setenv("KELMORAD_TEST_FAILURE_DIR", dir_.path().c_str(), 0);
  const std::string here = getenv("KELMORAD_TEST_FAILURE_DIR");
  const std::string own = dir_.path();
  const fs::path settings = here + "/default.cfg", history = here + "/history.log";
  const auto fail_in_here = [&here, &own](void (*failure)()) {
    if (chdir(here.c_str()) != 0) return;
    std::error_code ec;
    if (own != here) fs::remove_all(own, ec);
    failure();
  };

  EXPECT_EXIT(fail_in_here([] { dDebug(8, "bad space %s", "main"); }),
              testing::ExitedWithCode(ODE_FAILURE_EXIT_STATUS),
              "ODE internal error 8: bad space main\nkelmorad: the physics engine failed while playing the replay "
              "replay/hostile.x1b.rpl; the settings and the history were saved\n");
  EXPECT_TRUE(fs::exists(settings));
  std::ifstream saved_history(history);
  std::string first;
  std::getline(saved_history, first);
  EXPECT_EQ(first, "/set gravity 0 0 -9.82");

  fs::remove(settings);
  fs::remove(history);
  // The online game is played, not replayed (the start-up's demonstration was).
  get_local_state()->replay_mode = 0;
  set_play_route("an online game of the game server %s", "127.0.0.1:20184");
  EXPECT_EXIT(fail_in_here([] { dError(7, "broken hinge %d", 3); }), testing::ExitedWithCode(ODE_FAILURE_EXIT_STATUS),
              "ODE error 7: broken hinge 3\nkelmorad: the physics engine failed while playing an online game of "
              "the game server 127.0.0.1:20184;");
  EXPECT_TRUE(fs::exists(settings));
  EXPECT_TRUE(fs::exists(history));

  // While the fresh world after a failure is built, a step's guard around it catches
  // nothing: there is no world left to go on with.
  fs::remove(settings);
  fs::remove(history);
  EXPECT_EXIT(fail_in_here([] {
                (void)run_physics_guarded([](void *) {
                  set_building_fresh_world(true);
                  dDebug(1, "assertion \"%s\" failed", "n > 0");
                }, nullptr);
              }),
              testing::ExitedWithCode(ODE_FAILURE_EXIT_STATUS),
              "ODE internal error 1: assertion \"n > 0\" failed\nkelmorad: the physics engine failed while building a "
              "fresh world after a failure while playing an online game of the game server 127.0.0.1:20184; the "
              "settings and the history were saved\n");
  EXPECT_TRUE(fs::exists(settings));
  EXPECT_TRUE(fs::exists(history));

  unsetenv("KELMORAD_TEST_FAILURE_DIR");

  testing::internal::CaptureStderr();
  dMessage(9, "degenerate contact %d", 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  destroy_global_objects();
}

// A quit with a transfer running in every place of the download queue: the
// game's end stops the downloads, and none of their temporary files stays.
TEST_F(GlobalObjectsTest, AQuitMidTransferLeavesNoTemporaryFile) {
  create();
  for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
  FakeGameServer web;
  web.fake = "fake_http_server.py";
  std::string script;
  for (int i = 0; i < DOWNLOADS_AT_ONCE; i++) script += "trickle 200 1000\n";
  ASSERT_TRUE(web.start_script(script)) << web.errors();
  const OnlineConfig saved = *net_online_config();
  OnlineConfig config = saved;
  snprintf(config.content_host, sizeof config.content_host, "127.0.0.1:%d", web.port());
  net_set_online_config(&config);
  for (int i = 0; i < DOWNLOADS_AT_ONCE; i++) {
    const std::string job = "http://127.0.0.1:" + std::to_string(web.port()) + "/c" + std::to_string(i) +
                            ".tga custom/c_chunk" + std::to_string(i) + ".tga 0";
    queueDownloadLine(job.c_str());
  }
  // Until every transfer holds its temporary file.
  const auto staged = [] {
    int n = 0;
    for (int i = 0; i < DOWNLOADS_AT_ONCE; i++) n += download_http_downloader(i)->tmp_path[0] ? 1 : 0;
    return n;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TEST_HANG_SECONDS);
  while (staged() < DOWNLOADS_AT_ONCE && std::chrono::steady_clock::now() < deadline) {
    pumpDownloads();
    wait_for_downloads(100);
  }
  ASSERT_EQ(staged(), DOWNLOADS_AT_ONCE);
  destroy_global_objects();
  net_set_online_config(&saved);
  std::vector<std::string> left;
  for (const auto &e : fs::recursive_directory_iterator("custom")) left.push_back(e.path().string());
  EXPECT_EQ(left, std::vector<std::string>{});
}

}  // namespace
