// The upward calls of the replay layer and of the match flow as the game installs
// them at start-up: every entry wired or named as left null, each reaching its
// subsystem, and the paths a player meets first: the demo replay of a fresh start,
// the end-of-match autosave (two matches with the same points keep both replays;
// a script's matches in a loop held to the scripts' share of the folder, and every
// autosave to the disk's reserve) and a rewound replay taking its stains away.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/client_main.h"
#include "app/driver.h"
#include "app/hook_check.h"
#include "app/keyboard.h"
#include "options/options.h"
#include "match/match_install.h"
#include "audio/sound.h"
#include "cosmetics/belts.h"
#include "cosmetics/cosmetics.h"
#include "cosmetics/effects.h"
#include "customs/incoming_lines.h"
#include "files/replay_cache.h"
#include "files/replay_file.h"
#include "files/replay_events.h"
#include "match/game_starts.h"
#include "match/match_events.h"
#include "match/replay_select.h"
#include "match/step_frame.h"
#include "match/turn_cycle.h"
#include "gui/gui.h"
#include "sim/bout.h"
#include "net/dispatch.h"
#include "net/services.h"
#include "net/user_list.h"
#include "scene/fighter_draw.h"
#include "scene/hud.h"
#include "keyframes/keyframes.h"
#include "render/shader/shader.h"
#include "scene/scene.h"
#include "script/console/console.h"
#include "script/draw_hooks.h"
#include "script/script.h"
#include "sim/file_policy.h"
#include "sim/game_state.h"
#include "sim/events.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/util.h"
#include "sim/world.h"
#include "support/chat_watch.h"
#include "support/hook_tables.h"
#include "support/match_env.h"
#include "support/test_env.h"
#include "window_test_env.h"

extern "C" {
#include <lua.h>
}

namespace {

namespace fs = std::filesystem;

// What a peer received so far (the socket is left non-blocking by the reads).
std::string peer_read(int fd) {
  char buffer[256];
  const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// The game's start-up objects and both hook tables, as create_global_objects
// leaves them.
class ReplayHooksTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    kept_.keep(sim_events, replay_events, match_events);
    reset_match_state();
    reset_options();
    destroy_world();  // the program starts without a world
    testing::internal::CaptureStderr();
    create_global_objects();
    testing::internal::GetCapturedStderr();
    clear_camera_keyframes();
    clear_bouts();
    get_local_state()->game_type = 0;
  }
  void TearDown() override {
    if (peer_ >= 0) close(peer_);
    destroy_global_objects();
    kept_.restore();
    reset_match_state();
    reset_options();
    get_local_state()->game_type = 0;
  }
  void connect_server() {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ASSERT_EQ(get_server_connection()->attach(fds[0]), 0);
    peer_ = fds[1];
  }
  static void touch(const fs::path &path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "";
  }

  HookTables kept_;
  int peer_ = -1;
};

TEST_F(ReplayHooksTest, StartUpWiresEveryImplementedHookAndLeavesTheListedOnesNull) {
  // A hook added to the table must be wired here or listed as optional (app/hook_check).
  EXPECT_EQ(empty_hook_entries_in("replay_events"), 0);
  // The functions themselves where the shapes agree.
  EXPECT_EQ(replay_events.start_replay_game, start_replay_game);

  // From an empty table too, and a second installation changes nothing.
  const ReplayEvents installed = replay_events;
  replay_events = ReplayEvents{};
  install_match_listeners();
  EXPECT_EQ(memcmp(&installed, &replay_events, sizeof installed), 0);
  install_match_listeners();
  EXPECT_EQ(memcmp(&installed, &replay_events, sizeof installed), 0);
}

TEST_F(ReplayHooksTest, KeyframesGoToTheSceneStoreAndBackToTheWriter) {
  const float target[3] = {1, 2, 3};
  const float position[3] = {4, 5, 6};
  set_camera_keyframe(40, target, position);
  EXPECT_EQ(has_camera_keyframes(), 1);
  float t[3] = {};
  float p[3] = {};
  EXPECT_EQ(camera_keyframe_at(0, t, p), 40);
  EXPECT_EQ(t[2], 3.0f);
  EXPECT_EQ(p[0], 4.0f);
  EXPECT_EQ(camera_keyframe_at(CAMERA_KEYFRAME_SLOTS, t, p), -1);
}

TEST_F(ReplayHooksTest, DisconnectReportsAnOpenConnectionAndReadySendsItsLine) {
  // Nothing open: nothing to report.
  EXPECT_EQ(net_disconnect_verbose(), 1);

  connect_server();
  get_match_result()->ready_sent = 0;
  net_send_ready();
  EXPECT_EQ(peer_read(peer_), "READY\n");
  EXPECT_EQ(get_match_result()->ready_sent, 1);

  EXPECT_EQ(net_disconnect_verbose(), 0);
  EXPECT_EQ(get_server_connection()->is_connected(), 0);
  EXPECT_EQ(peer_read(peer_), "QUIT\n");
  EXPECT_EQ(net_disconnect_verbose(), 1);

  // A READY that cannot be sent still marks the client ready and leaves it offline.
  get_match_result()->ready_sent = 0;
  net_send_ready();
  EXPECT_EQ(get_match_result()->ready_sent, 1);
  EXPECT_EQ(get_server_connection()->is_connected(), 0);
}

TEST_F(ReplayHooksTest, AMissingScriptFailsAndTheFirstHairResets) {
  // A script that is not there is a failure, not a success; so is loading without a host.
  LuaHost host;
  EXPECT_NE(lua_load_script(&host, "kelmshop/kelmshop2.lua"), 0);
  EXPECT_NE(lua_load_script(nullptr, "kelmshop/kelmshop2.lua"), 0);
  ASSERT_NE(hair_object(0), nullptr);
  EXPECT_EQ(hair_object(1), hair_object(0) + 1);
  EXPECT_EQ(hair_object(2), nullptr);
  reset_first_hair();
  // Without the hair objects (before start-up, after shutdown) there is nothing to reset.
  void *hair = global_objects[SLOT_HAIR];
  global_objects[SLOT_HAIR] = nullptr;
  EXPECT_EQ(hair_object(0), nullptr);
  reset_first_hair();
  global_objects[SLOT_HAIR] = hair;
}

// The fresh start of the game: the demo of the game directory plays in demo mode,
// and the sound starts once; without a replay folder a game starts, with sound.
TEST_F(ReplayHooksTest, AFreshStartPlaysTheDemoReplayOfTheGameDirectory) {
  fs::create_directories("replay");
  fs::copy_file(fs::path(KELMORAD_GAME_DIR) / "replay" / "demo.rpl", "replay/demo.rpl");
  sound_off();
  testing::internal::CaptureStderr();
  start_replays_and_sound();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("No replays found"), std::string::npos) << err;
  EXPECT_EQ(err.find("replay folder is empty"), std::string::npos) << err;
  EXPECT_EQ(err.find("Unable to"), std::string::npos) << err;
  EXPECT_EQ(get_local_state()->replay_mode, 2);
  EXPECT_EQ(replay_list_scan_count(), 1);
  EXPECT_EQ(current_replay_index(), 0);
  EXPECT_GT(get_game_state()->record_index, 1);  // the demo's frames are in the slots
  EXPECT_EQ(sound_enabled, 1);
  sound_off();
}

TEST_F(ReplayHooksTest, WithoutAReplayFolderAGameStartsWithSound) {
  sound_off();
  testing::internal::CaptureStderr();
  start_replays_and_sound();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("No replays found in replay/\n"), std::string::npos) << err;
  EXPECT_EQ(replay_list_scan_count(), -1);
  EXPECT_EQ(sound_enabled, 1);
  sound_off();
}

// The end of an offline match: the frame step asks the option "autosave", then the
// replay layer writes autosave/<names>-<points>.rpl with the camera keyframes.
// What the autosave said in the chat, in order.
std::vector<std::string> autosave_lines;
void record_autosave_line(const char *text, int) {
  const std::string line = text;
  if (line.rfind("> autosave/", 0) == 0 || line.rfind("Failed to save replay", 0) == 0) autosave_lines.push_back(line);
}

class AutosaveTest : public ReplayHooksTest {
 protected:
  void SetUp() override {
    // Kept before the start-up's installation fills them: given back as they were.
    kept_.keep(chat_events, net_events, file_notice_hook);
    ReplayHooksTest::SetUp();
    autosave_lines.clear();
  }
  void TearDown() override {
    file_policy_set_write_total(FILE_GUEST_AUTOSAVE, -1);
    file_policy_set_disk_reserve(-1);
    ReplayHooksTest::TearDown();
  }

  // A short offline match played to its end through the frame step; the name the
  // autosave gives its replay.
  std::string play_match_to_the_end() {
    fs::create_directories("autosave");
    get_local_state()->autosave_enabled = 1;
    apply_rule_preset(0, get_local_rules());
    start_local_game();
    // The first game of the classic world takes its preset; the short match is the
    // game's own rules from here.
    set_rule("matchframes", "30", get_rules());
    set_rule("turnframes", "10", get_rules());
    n_strncpyz(players[0].name, "kelm", NAME_SIZE);
    n_strncpyz(players[1].name, "ziz", NAME_SIZE);
    const float target[3] = {0, 0, 1};
    const float position[3] = {2, 3, 4};
    set_camera_keyframe(0, target, position);
    set_camera_keyframe(25, target, position);
    play_turns_to_the_end();
    char name[REPLAY_PATH_SIZE];
    EXPECT_EQ(autosave_replay_name(name), 0);
    return name;
  }

  // The game on show played to its end by the player: each turn committed as the
  // space key does, outside any script.
  static void play_turns_to_the_end() {
    GameState *gs = get_game_state();
    for (int pass = 0; pass < 2000 && !gs->game_over; pass++) {
      if (gs->turn_frame == 0 && (gs->game_paused == 1 || gs->ghost_mode != 0)) commit_turn(0);
      sync_online_turn();
      EXPECT_TRUE(step_frame());
    }
    EXPECT_NE(gs->game_over, 0);
  }

  // Short matches for the games a script starts: the local rules, once the first
  // game of the classic world has taken its preset.
  static void short_local_rules() {
    fs::create_directories("autosave");
    get_local_state()->autosave_enabled = 1;
    set_option(OPTION_AUTOSAVE, 1);
    apply_rule_preset(0, get_local_rules());
    start_local_game();
    set_rule("matchframes", "30", get_local_rules());
    set_rule("turnframes", "10", get_local_rules());
  }

  // Loads text as data/script/<name>, as the console's ls loads it.
  static void load_script(const char *name, const std::string &text) {
    fs::create_directories("data/script");
    std::ofstream("data/script/startup.lua") << "";
    std::ofstream(std::string("data/script/") + name) << text;
    console_run_command((std::string("ls ") + name).c_str());
  }

  static int lua_global_int(const char *name) {
    lua_State *L = get_lua_host()->state;
    lua_getglobal(L, name);
    const int value = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return value;
  }

  // A script that starts a match and runs it to its end (run_frames) from its draw2d
  // hook, again as soon as it ends, for `matches` matches: each display pass, as
  // the main loop makes it without the drawing, counts the turn, steps the game and
  // fires draw2d.
  static void run_script_matches(int matches) {
    load_script("loop.lua", "ENDED, STARTED = 0, 0\n"
                            "set_event_hook('end_game', function() ENDED = ENDED + 1 end)\n"
                            "set_event_hook('draw2d', function()\n"
                            "  if STARTED == ENDED and STARTED < " + std::to_string(matches) + " then\n"
                            "    STARTED = STARTED + 1\n"
                            "    start_new_game()\n"
                            "    run_frames(1000)\n"
                            "  end\n"
                            "end)\n");
    for (int pass = 0; pass < 100 * matches && lua_global_int("ENDED") < matches; pass++) {
      sync_online_turn();
      EXPECT_TRUE(step_game());
      lua_hook_draw2d(get_lua_host());
    }
    EXPECT_EQ(lua_global_int("ENDED"), matches);
  }

  // What autosave/ holds as the file policy counts it (each entry 4 KiB and a file
  // its size), and how many replays; nothing else (no temporary file) is there.
  static long long autosave_cost(int *replays) {
    long long bytes = 0;
    *replays = 0;
    for (const auto &entry : fs::directory_iterator("autosave")) {
      bytes += FILE_GUEST_ENTRY_BYTES + static_cast<long long>(entry.file_size());
      EXPECT_EQ(entry.path().extension(), ".rpl") << entry.path();
      ++*replays;
    }
    return bytes;
  }
  static int count_lines(const char *start) {
    int n = 0;
    for (const std::string &line : autosave_lines) n += line.rfind(start, 0) == 0 ? 1 : 0;
    return n;
  }
};

TEST_F(AutosaveTest, OptionOffWritesNothing) {
  set_option(OPTION_AUTOSAVE, 0);
  const std::string name = play_match_to_the_end();
  EXPECT_FALSE(fs::exists(name)) << name;
}

TEST_F(AutosaveTest, TheAutosaveOfAFinishedMatchWritesItsReplayWithTheKeyframes) {
  set_option(OPTION_AUTOSAVE, 1);
  const std::string name = play_match_to_the_end();
  ASSERT_TRUE(fs::exists(name)) << name;
  const std::string text = dir_.read_file(name);
  EXPECT_NE(text.find("CAM 25; 0.00 0.00 1.00 2.00 3.00 4.00\n"), std::string::npos) << text;
}

// Two offline matches with the same fighters and points, one after the other: both
// replays stay in autosave/, the first under the plain name, the second with "-2".
TEST_F(AutosaveTest, TwoMatchesWithTheSamePointsKeepBothReplays) {
  set_option(OPTION_AUTOSAVE, 1);
  const std::string name = play_match_to_the_end();
  const std::string first = dir_.read_file(name);
  ASSERT_FALSE(first.empty()) << name;
  ASSERT_EQ(play_match_to_the_end(), name) << "the same points";
  const std::string second = name.substr(0, name.size() - 4) + "-2.rpl";
  EXPECT_FALSE(dir_.read_file(second).empty()) << second;
  EXPECT_EQ(dir_.read_file(name), first);
  int files = 0;
  for ([[maybe_unused]] const auto &e : fs::directory_iterator("autosave")) files++;
  EXPECT_EQ(files, 2);
}

// A script loaded as the player loads it starts and runs match after match: their
// autosaves are the scripts', held to the scripts' share of autosave/ (here the
// folder as it stands and two more of the script's replays), in which the player's
// own replay counts. Past it each match's end says once that its replay was not
// saved, and the loop plays on. The player's ordinary match afterwards is saved all
// the same, and counted.
TEST_F(AutosaveTest, AScriptsMatchesInALoopStopAddingAutosavesAtTheShare) {
  watch_chat(record_autosave_line);
  set_option(OPTION_AUTOSAVE, 1);
  play_match_to_the_end();
  short_local_rules();
  file_policy_set_write_total(FILE_GUEST_AUTOSAVE, 1LL << 30);
  int replays = 0;
  const long long players = autosave_cost(&replays);
  run_script_matches(1);
  EXPECT_EQ(get_local_state()->script_match, 1);
  const long long one = autosave_cost(&replays) - players;
  ASSERT_EQ(replays, 2);
  file_policy_set_write_total(FILE_GUEST_AUTOSAVE, players + 3 * one + one / 2);
  autosave_lines.clear();
  run_script_matches(6);
  const std::vector<std::string> expected_start = {"> autosave/", "> autosave/", "Failed to save replay to autosave/"};
  ASSERT_EQ(autosave_lines.size(), 6u);
  for (size_t i = 0; i < autosave_lines.size(); i++) {
    const std::string &start = expected_start[i < 2 ? i : 2];
    EXPECT_EQ(autosave_lines[i].rfind(start, 0), 0u) << i << ": " << autosave_lines[i];
  }
  EXPECT_NE(autosave_lines.back().find(" error 1"), std::string::npos) << autosave_lines.back();
  const long long cost = autosave_cost(&replays);
  EXPECT_EQ(replays, 4);
  EXPECT_LE(cost, players + 3 * one + one / 2);
  EXPECT_EQ(file_policy_guest_bytes(FILE_GUEST_AUTOSAVE), cost);

  autosave_lines.clear();
  const std::string name = play_match_to_the_end();
  EXPECT_EQ(get_local_state()->script_match, 0);
  ASSERT_EQ(autosave_lines.size(), 1u);
  EXPECT_EQ(autosave_lines[0].rfind("> " + name.substr(0, name.size() - 4), 0), 0u) << autosave_lines[0];
  EXPECT_EQ(file_policy_guest_bytes(FILE_GUEST_AUTOSAVE), autosave_cost(&replays));
  EXPECT_EQ(replays, 5);
}

// A match is the script's only when the script runs its frames. The Fight School's
// way, a script that starts the match the player then plays turn by turn, leaves
// the match the player's: saved though the scripts' share is full. A script whose
// enter_freeze hook commits every turn after the player's first runs the match:
// its replay is refused at the full share, said once.
TEST_F(AutosaveTest, TheMatchIsTheScriptsOnlyWhenAScriptRunsItsFrames) {
  watch_chat(record_autosave_line);
  short_local_rules();
  file_policy_set_write_total(FILE_GUEST_AUTOSAVE, 1);
  load_script("lesson_like.lua", "start_new_game()\n");
  play_turns_to_the_end();
  EXPECT_EQ(get_local_state()->script_match, 0);
  int replays = 0;
  autosave_cost(&replays);
  EXPECT_EQ(replays, 1);
  ASSERT_EQ(autosave_lines.size(), 1u);
  EXPECT_EQ(autosave_lines[0].rfind("> autosave/", 0), 0u) << autosave_lines[0];

  autosave_lines.clear();
  load_script("commits.lua", "start_new_game()\n"
                             "set_event_hook('enter_freeze', function() step_game() end)\n");
  play_turns_to_the_end();
  EXPECT_EQ(get_local_state()->script_match, 1);
  autosave_cost(&replays);
  EXPECT_EQ(replays, 1);
  ASSERT_EQ(autosave_lines.size(), 1u);
  EXPECT_EQ(autosave_lines[0].rfind("Failed to save replay to autosave/", 0), 0u) << autosave_lines[0];
}

// No autosave, a script's or the player's, takes the disk's last bytes (here a
// reserve larger than any disk): each is refused, said once, and leaves nothing
// behind; with room again the player's match is saved.
TEST_F(AutosaveTest, NoAutosaveTakesTheDisksReserve) {
  watch_chat(record_autosave_line);
  short_local_rules();
  file_policy_set_disk_reserve(1LL << 62);
  run_script_matches(1);
  play_match_to_the_end();
  ASSERT_EQ(autosave_lines.size(), 2u);
  EXPECT_EQ(count_lines("Failed to save replay to autosave/"), 2);
  int replays = 0;
  autosave_cost(&replays);
  EXPECT_EQ(replays, 0);

  file_policy_set_disk_reserve(-1);
  autosave_lines.clear();
  const std::string name = play_match_to_the_end();
  ASSERT_EQ(autosave_lines.size(), 1u);
  EXPECT_EQ(autosave_lines[0], "> " + name);
  EXPECT_TRUE(fs::exists(name)) << name;
}

}  // namespace

namespace {

// The scene frame reads the rows of the GUI's screen table, which the start-up's
// installation registers (install_gui).
TEST_F(ReplayHooksTest, SceneFrameReachesTheScreen) {
  register_screen_rows(nullptr, 0);
  install_game_hooks();
  for (int id = 0; id < SCREEN_COUNT; id++) EXPECT_EQ(screen_row(id), &screen_table[id]) << id;
}

}  // namespace

namespace {

// The game server's MONEY line reaches the money record the HUD shows.
TEST_F(ReplayHooksTest, MoneyLineFromTheGameServerFillsTheMoneyRecord) {
  MoneyRecord *money = get_money_record();
  *money = MoneyRecord{};
  NetReader reader{};
  char line[] = "MONEY 0;120 5\n";
  parse_cmd(NET_READER_GAME_SERVER, line, &reader);
  EXPECT_EQ(money->amount, 120);
  EXPECT_EQ(money->second, 5);
  EXPECT_EQ(money->set, 1);
  *money = MoneyRecord{};
}

}  // namespace

namespace {

// A rewound replay takes its stains away along the game's own path: the tables the
// start-up installs, the shader renderer's floor stains on a real (hidden) window,
// the replay loaded as the console loads it, every frame stepped as the display
// pass steps it (step_game, without the drawing) and the replay speed set by the
// keys. Nothing here fills a hook.
class StainRewindTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    saved_.save_and_clear();
    set_option(OPTION_SHADERS, 1);
    register_shader_renderers();  // as the main loop does before its renderer
    open_gl_window(320, 240);
    shader_ = dynamic_cast<RenderShader *>(active_renderer);
    destroy_world();  // the program starts without a world
    testing::internal::CaptureStderr();
    create_global_objects();
    testing::internal::GetCapturedStderr();
    alloc_replay_cache();  // the main loop's, with "replaycache" on
    const std::string bytes = dir_.read_file(std::string(KELMORAD_TEST_DATA) + "/replays/no_version.rpl");
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(dir_.write_file("replay/blood.rpl", bytes));
  }
  void TearDown() override {
    destroy_global_objects();
    close_gl_window();
    saved_.restore();
    reset_match_state();
    reset_keyboard();
    WindowTest::TearDown();
  }
  size_t stain_cells() const { return shader_ ? shader_->stains.cells.size() : 0; }
  static int frame() { return get_game_state()->match_frame; }
  static void step() { EXPECT_TRUE(step_game()); }
  static void press(int sym, int mod) {
    on_key(sym, SDL_GetScancodeFromKey(sym), mod, 1);
    on_key(sym, SDL_GetScancodeFromKey(sym), mod, 0);
  }
  // Frames stepped until done() holds; false when it did not within limit frames.
  static bool step_until(const std::function<bool()> &done, int limit = 2000) {
    for (int i = 0; i < limit; i++) {
      if (done()) return true;
      step();
    }
    return done();
  }

  MatchHookTables saved_;
  RenderShader *shader_ = nullptr;
};

TEST_F(StainRewindTest, RewindingOverTheStainsTakesThemAwayWithTheOptionOnAndKeepsThemWithItOff) {
  ASSERT_NE(shader_, nullptr) << "the shader renderer holds the floor stains";
  // The Replays window's load: a replay of the player's own (not the start-up's
  // demonstration) read through the console, played to its end and on into the
  // cached replay of the match.
  get_local_state()->replay_mode = 1;
  console_run_command("loadreplay blood.rpl");
  ASSERT_TRUE(step_until([] { return is_match_over() != 0; })) << "the cached replay of the match begins";
  int first_blood = -1;
  int last_blood = -1;
  for (int n = 0; n <= last_cached_frame(); n++) {
    if (!replay_cache_frame(n)->has_blood_events) continue;
    if (first_blood < 0) first_blood = n;
    last_blood = n;
  }
  ASSERT_GT(first_blood, 0) << "the replay's blood reached the floor";

  ASSERT_TRUE(step_until([&] { return frame() > last_blood; }));
  const size_t shown = stain_cells();
  ASSERT_GT(shown, 0u);

  // Ctrl+',' plays backwards; with the option off the stains stay.
  press(SDLK_COMMA, KMOD_LCTRL);
  ASSERT_DOUBLE_EQ(current_replay_speed(), -1.0);
  ASSERT_TRUE(step_until([&] { return frame() < first_blood; }));
  EXPECT_EQ(stain_cells(), shown);

  // Forward again past them with Ctrl+'.' (nothing is added twice), then back with
  // the option on: they are gone, and the next pass forward brings them back.
  press(SDLK_PERIOD, KMOD_LCTRL);
  ASSERT_DOUBLE_EQ(current_replay_speed(), 1.0);
  ASSERT_TRUE(step_until([&] { return frame() > last_blood; }));
  EXPECT_EQ(stain_cells(), shown);
  console_run_command("option bloodstainremove 1");
  ASSERT_EQ(option_value(OPTION_BLOODSTAINREMOVE), 1);
  press(SDLK_COMMA, KMOD_LCTRL);
  ASSERT_TRUE(step_until([&] { return frame() < first_blood; }));
  EXPECT_EQ(stain_cells(), 0u);
  press(SDLK_PERIOD, KMOD_LCTRL);
  ASSERT_TRUE(step_until([&] { return frame() > last_blood; }));
  EXPECT_EQ(stain_cells(), shown);
}

}  // namespace
