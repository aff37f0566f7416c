// The per-frame driver: the lobby and download service, the menu list's held
// scrolling, the screens that stop the game, the step chosen (frame, preview,
// cached replay), the bruise fade, the game-server poll over a socket pair, the
// installed upward calls of the core, a whole local match played through
// display_callback, and run_frame under a real X display.
#include <SDL.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_placeholders.h"
#include "script/chat/chat.h"
#include "app/client_main.h"
#include "app/driver.h"
#include "app/hook_check.h"
#include "net/account.h"
#include "options/options.h"
#include "app/sdl_app.h"
#include "app/sim_events_install.h"
#include "audio/sound.h"
#include "app/window.h"
#include "cosmetics/cosmetics.h"
#include "files/file_notices.h"
#include "files/mod_reader.h"
#include "files/mods_replays.h"
#include "files/replay_cache.h"
#include "gui/gui.h"
#include "gui/gui_install.h"
#include "scene/screens.h"
#include "sim/bout.h"
#include "net/dispatch.h"
#include "net/net_events.h"
#include "net/online_status.h"
#include "net/services.h"
#include "render/facade.h"
#include "render/frame_clock.h"
#include "scene/hud.h"
#include "scene/scene.h"
#include "script/script.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/events.h"
#include "sim/joints.h"
#include "match/match_events.h"
#include "match/new_game.h"
#include "match/step_frame.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "match/turn_cycle.h"
#include "sim/turns.h"
#include "sim/util.h"
#include "sim/world.h"
#include "support/connects.h"
#include "support/hook_tables.h"
#include "support/match_env.h"
#include "support/match_runs.h"
#include "support/fake_game_server.h"
#include "support/test_env.h"
#include "support/tga_bytes.h"
#include "window_test_env.h"
#include "support/hook_probe.h"
#include "match/turn_cycle.h"
#include "script/lua/lua_host.h"
#include "support/hang_limit.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

// Rule records, keep flags and the loaded mod outlive a simulation reset: every
// test starts a local game from the offline preset.
void reset_rules() {
  reset_rule_sets();
  memset(rule_keep_flags, 0, sizeof rule_keep_flags);
  memset(replay_rule_keep_flags, 0, sizeof replay_rule_keep_flags);
  loaded_mod_name[0] = '\0';
  mod_load_failed = 0;
  apply_rule_preset(0, get_local_rules());
  get_local_state()->replay_mode = 0;
}

void start_local_game_now() { init_new_game(0, 0, get_local_rules(), 0); }

// Leaves the planning phase: the next frames run live.
void run_live(int frames_left) {
  GameState *gs = get_game_state();
  end_ghost_preview();
  gs->game_paused = 0;
  gs->turn_frame = frames_left;
}

// The peer's side of a socket pair: what arrived so far, without waiting.
std::string peer_read(int fd) {
  std::string got;
  char buf[512];
  for (;;) {
    const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// The current chat tab's lines, oldest first, each as "type:text".
std::vector<std::string> chat_lines() {
  std::vector<std::string> out;
  const int t = chat_current_tab();
  const ChatTab &tab = chat_tabs.tabs[t];
  for (int i = 0; i < tab.count; i++) {
    const ChatLine &line = chat_tabs.lines[t][(tab.first + i) % CHAT_RING_LINES];
    std::string text;
    for (int k = 0; k < CHAT_LINE_UNITS && line.text[k]; k++) text.push_back(static_cast<char>(line.text[k]));
    out.push_back(std::to_string(line.msgtype) + ":" + text);
  }
  return out;
}

// What the game-server column's handlers received: "WORD id;args" per call, a
// block as "block <count> <first value>".
std::vector<std::string> server_lines;

void record_emote(int id, const char *args) {
  server_lines.push_back("EMOTE " + std::to_string(id) + ";" + args);
}
void record_game(int id, const char *args) {
  server_lines.push_back("GAME " + std::to_string(id) + ";" + args);
}
void record_pos(int id, const char *args) {
  int32_t count = 0;
  int32_t first = 0;
  memcpy(&count, args, sizeof count);
  memcpy(&first, args + 4, sizeof first);
  server_lines.push_back("P_POS " + std::to_string(id) + " block " + std::to_string(count) + " " +
                         std::to_string(first));
}

// The frames' clock in these tests (frame_clock_source): the test's, still unless a
// test moves it, so that no timer of the game (a ping, a reaction deadline) runs out
// on the wall clock between two passes of a loaded machine. It starts past 0, so
// that a deadline of 0 has passed.
int frames_test_ms;
int frames_test_clock() { return frames_test_ms; }

void peer_write(int fd, const std::string &bytes) {
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

class DriverTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    kept_.keep(sim_events, match_events, net_events, file_notice_hook);
    reset_match_state();
    reset_options();
    destroy_world();  // the program starts without a world
    testing::internal::CaptureStderr();
    create_global_objects();
    testing::internal::GetCapturedStderr();
    reset_driver();
    set_current_screen(SCREEN_GAME);
    clear_bouts();
    reset_rules();
    LocalState *ls = get_local_state();
    ls->game_type = 0;
    ls->ping_deadline = 0;
    frames_test_ms = 1000;
    frame_clock_source = frames_test_clock;
  }
  void TearDown() override {
    frame_clock_source = nullptr;
    if (peer_ >= 0) close(peer_);
    destroy_global_objects();
    kept_.restore();
    reset_match_state();
    set_current_screen(SCREEN_GAME);
    reset_driver();
    reset_options();
    clear_bouts();
    get_local_state()->game_type = 0;
    if (handlers_set_) {
      for (int i = 0; i < 3; i++) net_set_handler(NET_READER_GAME_SERVER, kWords[i], saved_handlers_[i]);
    }
  }
  // The game server's EMOTE, GAME and P_POS lines reach the recorders.
  void record_server_lines() {
    server_lines.clear();
    const NetHandler recorders[3] = {record_emote, record_game, record_pos};
    for (int i = 0; i < 3; i++) {
      saved_handlers_[i] = find_net_command(kWords[i])->game_server;
      ASSERT_EQ(net_set_handler(NET_READER_GAME_SERVER, kWords[i], recorders[i]), 0);
    }
    handlers_set_ = true;
  }
  // The game-server connection of slot 14 over a socket pair; the test keeps the
  // peer's end.
  void connect_server() {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ASSERT_EQ(get_server_connection()->attach(fds[0]), 0);
    peer_ = fds[1];
  }

  HookTables kept_;
  int peer_ = -1;
  static constexpr const char *kWords[3] = {"EMOTE", "GAME", "P_POS"};
  NetHandler saved_handlers_[3] = {};
  bool handlers_set_ = false;
};

// ---- lobby links and downloads ----

TEST_F(DriverTest, LobbyPollsAndDownloadsRunOnCallsOneSixAndEleven) {
  const int pumps = pump_downloads_calls();
  for (int call = 1; call <= 11; call++) {
    display_callback(0);
    const int serviced = (call - 1) / DRIVER_LINK_PERIOD + 1;  // 1 on 1..5, 2 on 6..10, 3 on 11
    EXPECT_EQ(pump_downloads_calls() - pumps, serviced) << call;
    for (int i = 0; i < LOBBY_CONNECTIONS; i++) {
      EXPECT_EQ(get_lobby_connection(i)->poll_calls, serviced) << call << " " << i;
    }
  }
}

// The player's own files arrive through the frame's pumps alone: the texture list,
// the item file and the two textures it lists, then "Download complete" once.
TEST_F(DriverTest, UserDownloadsFinishThroughTheFramePumps) {
  for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
  FakeGameServer web("fake_http_server.py", {});
  // Two pictures the game's texture reader takes.
  const std::string texture_a = tga_bytes(4, 4), texture_b = tga_bytes(8, 8);
  // The transfers run side by side: each reply is kept for its own request.
  ASSERT_TRUE(web.start_script(
      "for /cp/textures.php?username=kelm reply 200 http://127.0.0.1:@PORT@/a.tga custom/orvan/a.tga 0\\n"
      "http://127.0.0.1:@PORT@/b.tga custom/orvan/b.tga 0\\n\n"
      "for /cp/items.php?username=kelm reply 200 item data\n"
      "for /a.tga reply 200 " + fake_text_of(texture_a) + "\nfor /b.tga reply 200 " + fake_text_of(texture_b) +
      "\n"))
      << web.errors();
  const OnlineConfig saved = *net_online_config();
  OnlineConfig config = saved;
  snprintf(config.content_host, sizeof config.content_host, "127.0.0.1:%d", web.port());
  net_set_online_config(&config);
  chat_init();
  queueUserCustoms("kelm");
  // Each frame waits on the transfer's sockets; the frame count is only a bound.
  for (int frame = 0; frame < 200000 && downloads_busy_count() > 0; frame++) {
    display_callback(0);
    wait_for_downloads(100);
  }
  net_set_online_config(&saved);
  EXPECT_EQ(downloads_busy_count(), 0);
  const std::vector<std::string> chat = chat_lines();
  EXPECT_EQ(std::count(chat.begin(), chat.end(), "4:Download complete"), 1);
  EXPECT_EQ(dir_.read_file("custom/kelm/item.dat"), "item data");
  EXPECT_EQ(dir_.read_file("custom/orvan/a.tga"), texture_a);
  EXPECT_EQ(dir_.read_file("custom/orvan/b.tga"), texture_b);
}

// ---- the menu list's held scrolling ----

TEST_F(DriverTest, HeldScrollRequestsStepOnEveryTenthCountUntilTheEnd) {
  set_current_screen(SCREEN_MAIN_MENU);
  ScrollList *list = get_menu_list();
  list->count = 20;
  list->page = 5;
  list->first = 0;
  list->cursor = 2;
  list->scroll_up_request = 1;
  for (int call = 1; call <= 19; call++) display_callback(0);
  EXPECT_EQ(list->selected_line(), 1);  // stepped on the tenth call only
  EXPECT_EQ(list->scroll_up_request, 1);
  display_callback(0);
  EXPECT_EQ(list->selected_line(), 0);
  EXPECT_EQ(list->scroll_up_request, 0);  // cleared at the top

  // Down to the last line: the cursor moves within the page, then the page scrolls.
  list->first = 14;
  list->cursor = 3;  // line 17 of 0..19
  list->scroll_down_request = 1;
  for (int call = 1; call <= 10; call++) display_callback(0);
  EXPECT_EQ(list->selected_line(), 18);
  EXPECT_EQ(list->cursor, 4);
  EXPECT_EQ(list->scroll_down_request, 1);
  for (int call = 1; call <= 10; call++) display_callback(0);
  EXPECT_EQ(list->first, 15);
  EXPECT_EQ(list->cursor, 4);
  EXPECT_EQ(list->scroll_down_request, 0);

  // Both requests count on the one counter: two counts per call, and the tenth
  // counts always fall on the down request.
  list->first = 5;
  list->cursor = 2;
  list->scroll_up_request = 1;
  list->scroll_down_request = 1;
  for (int call = 1; call <= 10; call++) display_callback(0);
  EXPECT_EQ(list->selected_line(), 9);

  // On the game screen the requests wait.
  set_current_screen(SCREEN_GAME);
  list->cursor = 2;
  list->first = 5;
  for (int call = 1; call <= 30; call++) display_callback(0);
  EXPECT_EQ(list->selected_line(), 7);
}

// ---- screens, online ----

TEST_F(DriverTest, OfflineAScreenWithoutTheGameOnlyDrawsItsOverlay) {
  start_local_game_now();
  run_live(50);
  GameState *gs = get_game_state();
  players[0].bruise[BODY_CHEST] = 0.5f;
  ASSERT_EQ(screen_table[SCREEN_LOGIN].runs_game, 0);
  set_current_screen(SCREEN_LOGIN);
  const int frame = gs->match_frame;
  const int pumps = pump_downloads_calls();
  for (int i = 0; i < 3; i++) display_callback(0);
  EXPECT_EQ(gs->match_frame, frame);
  EXPECT_EQ(gs->turn_frame, 50);
  EXPECT_EQ(players[0].bruise[BODY_CHEST], 0.5f);
  EXPECT_EQ(pump_downloads_calls() - pumps, 1);  // the links are serviced on any screen

  set_current_screen(SCREEN_GAME);
  frames_test_ms = 7000;
  display_callback(0);
  EXPECT_EQ(get_local_state()->frame_tick, 7000) << "the pass reads the frames' clock";
  EXPECT_EQ(gs->match_frame, frame + 1);
  EXPECT_EQ(gs->turn_frame, 49);
  EXPECT_EQ(players[0].bruise[BODY_CHEST], 0.5f * 0.99f);
}

TEST_F(DriverTest, OnlineAndConnectedTheGameStepsAndPollsBehindAnyScreen) {
  start_local_game_now();
  run_live(50);
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  connect_server();
  set_current_screen(SCREEN_LOGIN);

  // Connected but offline (a connection the start-up script made before its game
  // went online): the screen stops the game, but the connection is read, so that
  // the greeting can take the game online, and kept alive.
  record_server_lines();
  const int frame = gs->match_frame;
  peer_write(peer_, "EMOTE 0;zero\n");
  for (int i = 0; i < 3; i++) display_callback(0);
  EXPECT_EQ(gs->match_frame, frame);
  EXPECT_EQ(peer_read(peer_), "PING\n");  // due at once, then not for 20 s
  EXPECT_EQ(server_lines, std::vector<std::string>{"EMOTE 0;zero\n"});

  ls->game_type = 1;
  server_lines.clear();
  peer_write(peer_, "EMOTE 0;one\n");
  for (int i = 0; i < 3; i++) display_callback(0);
  EXPECT_EQ(gs->match_frame, frame + 3);
  EXPECT_EQ(peer_read(peer_), "");
  EXPECT_EQ(server_lines, std::vector<std::string>{"EMOTE 0;one\n"});
  // Fewer bouts than fighters: the reaction deadline runs from this pass.
  EXPECT_EQ(ls->turn_timeout, ls->frame_tick + get_rules()->reactiontime * 1000);

  // Online without the connection the screen stops the game again.
  get_server_connection()->close();
  display_callback(0);
  EXPECT_EQ(gs->match_frame, frame + 3);
}

// ---- a physics failure online ----

// The test's own Lua function put_past_the_grid(player, body): the part goes where
// the collision's integer grid ends, which no route of the game lets through; ODE's
// collision fails on it in the next step.
int put_past_the_grid(lua_State *L) {
  dBodySetPosition(players[luaL_checkinteger(L, 1)].body[luaL_checkinteger(L, 2)], 1e30, 0, 0);
  return 0;
}

// A room on the fake game server (tests/fakes) where this client is fighter 0: a
// game whose first turn runs ten frames once both moves are confirmed with a
// complete world state; the second turn's, when the test opens the gate "left";
// then, at the gate "next_game", the room's next game.
constexpr char kFailingRoom[] =
    "line ID 0;7\n"
    "line BOUT 0;7 0 0 0 0 0 kelm 0 0 0 0 0 0 0\n"
    "line BOUT 1;9 0 0 0 0 0 ziz 0 0 0 0 0 0 0\n"
    "line BOUT 2;-1 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
    "line NEWGAME 0;60 10 15 0 0 2 100 0 0 classic 0 0 100 0 0 0 1 0 2 0 0 0 0 0 0 0.000000 0.000000 -9.820000 0 0 0 "
    "0 8\n"
    "expect GRIP 0;\\d+ \\d+\\n\n"
    "expect JOINT 0;( \\d+ \\d+)*\\n\n"
    "line GRIP 0;0 0\nline JOINT 0; 0 3\nline GRIP 1;0 0\nline JOINT 1; 0 3\n"
    "line WORLD 0;\nline GAME 10;0 0\n"
    "await left\n"
    "line GRIP 0;0 0\nline JOINT 0; 0 3\nline GRIP 1;0 0\nline JOINT 1; 0 3\n"
    "line WORLD 0;\nline GAME 20;0 0\n"
    "await next_game\n"
    "line NEWGAME 0;60 10 15 0 0 2 100 0 0 classic 0 0 100 0 0 0 1 0 2 0 0 0 0 0 0 0.000000 0.000000 -9.820000 0 0 0 "
    "0 8\n"
    "expect GRIP 0;\\d+ \\d+\\n\n"
    "expect JOINT 0;( \\d+ \\d+)*\\n\n"
    "hold\n";

// Online, a script whose setters ran before ODE failed in the turn's step: the
// client leaves the game as after a lost server (nothing of it sent or run any
// more), but stays in the room, and plays the room's next game.
TEST_F(DriverTest, OnlineAFailureLeavesTheGameAndTheRoomStays) {
  // No limit of the network's runs out while the passes wait for the fake.
  TestNetClock net_clock;
  FakeGameServer fake;
  ASSERT_TRUE(fake.start_script(kFailingRoom)) << fake.errors();
  std::filesystem::create_directories("data/script");
  // Its hook counts the frames of a game with fighters (the game a join starts
  // before the room's has none).
  std::ofstream("data/script/kelm_breaker.lua") << "calls = 0\n"
                                                   "set_event_hook(\"enter_frame\", function()\n"
                                                   "  if not pcall(set_body_force, 0, 12, 0, 0, 1) then return end\n"
                                                   "  calls = calls + 1\n"
                                                   "  if calls == 5 then put_past_the_grid(0, 12) end\n"
                                                   "end)\n";
  lua_register(get_lua_host()->state, "put_past_the_grid", put_past_the_grid);
  ASSERT_EQ(lua_load_script(get_lua_host(), "kelm_breaker.lua"), 0);
  chat_init();
  ASSERT_EQ(join_game_server(fake.address().c_str()), 0);
  ASSERT_TRUE(finish_connects());

  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  // Passes of the driver until done says so, each planning phase committed as Space
  // does; false when the room did not get there in time.
  const auto passes_until = [&](const std::function<bool()> &done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TEST_HANG_SECONDS);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      const bool planning = gs->ghost_mode != 0 || gs->game_paused == GAME_FROZEN;
      if (ls->game_type == GAME_TYPE_ONLINE && ls->server_game && planning && !players[0].states_sent) {
        commit_turn(0);
      }
      display_callback(0);
    }
    return true;
  };
  testing::internal::CaptureStderr();
  const bool failed = passes_until([&] { return gs->ended_by_failure == 1; });
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(failed) << said;
  EXPECT_TRUE(net_is_connected());
  EXPECT_EQ(gs->game_over, 1);
  EXPECT_EQ(ls->server_game, 0);
  EXPECT_NE(said.find("kelmorad: the physics engine failed while playing an online game of the game server " +
                      fake.address() + ", after the script kelm_breaker.lua set values in the world: the game was "
                      "left (the room stays) at frame "),
            std::string::npos)
      << said;
  const std::vector<std::string> chat = chat_lines();
  EXPECT_EQ(std::count_if(chat.begin(), chat.end(),
                          [](const std::string &line) {
                            return line.rfind("4:The physics engine failed while playing an online game", 0) == 0;
                          }),
            1);

  // The left game runs no turn, though the room's next turn is all in.
  const int frame = gs->match_frame;
  fake.open_gate("left");
  ASSERT_TRUE(passes_until([] { return all_states_received() != 0; }));
  for (int pass = 0; pass < 30; pass++) display_callback(0);
  EXPECT_EQ(gs->match_frame, frame);
  EXPECT_EQ(gs->game_paused, GAME_FROZEN);

  fake.open_gate("next_game");
  ASSERT_TRUE(passes_until([&] { return gs->ended_by_failure == 0 && players[0].states_sent; }));
  EXPECT_EQ(gs->game_over, 0);
  EXPECT_EQ(ls->server_game, 1);
  EXPECT_TRUE(net_is_connected());
  const std::string transcript = fake.stop();
  EXPECT_EQ(fake.exit_status(), 143) << fake.errors() << transcript;
  EXPECT_EQ(transcript.find("QUIT"), std::string::npos) << transcript;
}

// ---- the frame's game step: replay, frame or preview ----

TEST_F(DriverTest, FinishedMatchShowsTheCachedReplayInsteadOfStepping) {
  start_local_game_now();
  run_live(50);
  GameState *gs = get_game_state();
  const struct {
    int replaycache, replayspeed, timelimit;
    int flag_after, steps;
  } cases[] = {
      {1, 0, -1, 0, 0},  // the flag is cleared, no restart, no step
      {1, 0, 4, 0, 0},   // the flag is cleared, the replay restarts
      {1, 1, 4, 1, 0},   // playback advances; the flag stays
      {0, 1, 4, 1, 1},   // no cache: the frame step runs
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.replaycache * 100 + c.replayspeed * 10 + (c.timelimit > 0));
    set_option(OPTION_REPLAYCACHE, c.replaycache);
    set_option(OPTION_REPLAYSPEED, c.replayspeed);
    gs->gameover_timelimit = c.timelimit;
    set_match_over(1);
    const int frame = gs->match_frame;
    display_callback(0);
    EXPECT_EQ(get_match_over(), c.flag_after);
    EXPECT_EQ(gs->match_frame, frame + c.steps);
  }
}

TEST_F(DriverTest, PlanningRunsThePreviewAndLeavesTheFightersAlone) {
  start_local_game_now();
  GameState *gs = get_game_state();
  ASSERT_NE(gs->ghost_mode, 0);
  ASSERT_EQ(ghost_track_complete, 0);
  const dReal head[3] = {dBodyGetPosition(players[0].body[BODY_HEAD])[0],
                         dBodyGetPosition(players[0].body[BODY_HEAD])[1],
                         dBodyGetPosition(players[0].body[BODY_HEAD])[2]};
  players[0].bruise[BODY_HEAD] = 0.5f;
  const int frame = gs->match_frame;
  for (int i = 0; i < 150 && !ghost_track_complete; i++) display_callback(0);
  EXPECT_EQ(ghost_track_complete, 1);
  display_callback(0);  // the complete track only animates
  EXPECT_EQ(gs->match_frame, frame);
  EXPECT_EQ(memcmp(dBodyGetPosition(players[0].body[BODY_HEAD]), head, sizeof head), 0);
  EXPECT_EQ(players[0].bruise[BODY_HEAD], 0.5f);  // no fade while planning
}

// ---- bruises ----

TEST_F(DriverTest, BruisesAboveTheFloorFadeOnlyInALiveGameWithTheOption) {
  GameState *gs = get_game_state();
  gs->num_players = 2;
  const struct {
    int option, paused, ghost;
    bool fades;
  } cases[] = {
      {1, 0, 0, true}, {0, 0, 0, false}, {1, 1, 0, false}, {1, 2, 0, false}, {1, 0, 1, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.option * 100 + c.paused * 10 + c.ghost);
    set_option(OPTION_BRUISE, c.option);
    gs->game_paused = c.paused;
    gs->ghost_mode = c.ghost;
    players[1].bruise[0] = 0.5f;
    players[1].bruise[NUM_BODIES - 1] = 0.0011f;
    players[1].bruise[5] = 0.001f;
    players[1].joint_damage[0] = 0.5f;
    fade_bruises(gs);
    EXPECT_EQ(players[1].bruise[0], c.fades ? 0.495f : 0.5f);
    EXPECT_EQ(players[1].bruise[NUM_BODIES - 1], c.fades ? 0.0011f * 0.99f : 0.0011f);
    EXPECT_EQ(players[1].bruise[5], 0.001f);  // not above the floor
    EXPECT_EQ(players[1].joint_damage[0], 0.5f);  // joints do not fade
  }
  // Only the fighters of the game.
  set_option(OPTION_BRUISE, 1);
  gs->game_paused = 0;
  gs->ghost_mode = 0;
  gs->num_players = 1;
  players[0].bruise[0] = 0.5f;
  players[1].bruise[0] = 0.5f;
  fade_bruises(gs);
  EXPECT_EQ(players[0].bruise[0], 0.495f);
  EXPECT_EQ(players[1].bruise[0], 0.5f);
  fade_bruises(nullptr);
}

// ---- camera keyframes ----

TEST_F(DriverTest, RecordingFreeCameraKeysFramesZeroTenAndTwenty) {
  start_local_game_now();
  // The script's camera hook holds the camera still, so every keyframe holds it.
  hook_set_result("camera", 1);
  clear_camera_keyframes();
  free_cam_state = 0;
  display_callback(0);  // planning at frame 0, not recording
  EXPECT_EQ(has_camera_keyframes(), 0);

  free_cam_state = 2;
  display_callback(0);  // still frame 0
  run_live(50);
  for (int i = 0; i < 25; i++) display_callback(0);
  free_cam_state = 0;
  ASSERT_EQ(get_game_state()->match_frame, 25);
  float target[3];
  float position[3];
  EXPECT_EQ(camera_keyframe_at(0, target, position), 0);
  EXPECT_EQ(camera_keyframe_at(1, target, position), 10);
  EXPECT_EQ(memcmp(position, camera_position(), sizeof position), 0);
  EXPECT_EQ(camera_keyframe_at(2, target, position), 20);
  EXPECT_EQ(camera_keyframes[3].used, 0);
  clear_camera_keyframes();
}

// ---- net_poll ----

TEST_F(DriverTest, PollReadsOnEveryThirdCallAtMostFourLines) {
  connect_server();
  LocalState *ls = get_local_state();
  ls->frame_tick = 1000;
  ls->ping_deadline = 1000;  // not before the clock: no ping yet
  record_server_lines();
  for (int i = 1; i <= 6; i++) peer_write(peer_, "EMOTE " + std::to_string(i) + ";x\n");
  auto parsed = [] { return static_cast<int>(server_lines.size()); };

  net_poll();
  net_poll();
  EXPECT_EQ(parsed(), 0);
  net_poll();
  EXPECT_EQ(parsed(), 4);  // two reads, each with its second line
  net_poll();
  net_poll();
  EXPECT_EQ(parsed(), 4);
  net_poll();
  EXPECT_EQ(parsed(), 6);
  EXPECT_EQ(server_lines.back(), "EMOTE 6;x\n");  // in order, none twice
  EXPECT_EQ(server_lines.front(), "EMOTE 1;x\n");
  EXPECT_EQ(peer_read(peer_), "");
  EXPECT_TRUE(get_server_connection()->is_connected());
}

TEST_F(DriverTest, PollHandsABlockToItsLineAndNeverAsALine) {
  connect_server();
  LocalState *ls = get_local_state();
  ls->frame_tick = 1000;
  ls->ping_deadline = 1000;
  std::string block_line = "P_POS 0;";
  block_line.push_back('\0');
  const unsigned char words[8] = {2, 0, 0, 0, 0x40, 0x42, 0x0f, 0};  // count 2, 1000000
  block_line.append(reinterpret_cast<const char *>(words), sizeof words);
  block_line.push_back('\n');
  // A P_ word the table does not know: its block must not be read as a line.
  std::string unknown = block_line;
  unknown.replace(0, 5, "P_XYZ");
  record_server_lines();
  peer_write(peer_, block_line + "GAME 3;1 2\n");
  for (int i = 0; i < 3; i++) net_poll();
  EXPECT_EQ(server_lines, (std::vector<std::string>{"P_POS 0 block 2 1000000", "GAME 3;1 2\n"}));

  server_lines.clear();
  peer_write(peer_, unknown + "GAME 4;\n");
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; i++) net_poll();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(server_lines, std::vector<std::string>{"GAME 4;\n"});
  EXPECT_EQ(err, "parse_cmd no op found P_XYZ 0;\n");
}

void close_connection(int, const char *) { get_server_connection()->close(); }

TEST_F(DriverTest, AHandlerThatClosesTheConnectionIsNoLoss) {
  connect_server();
  LocalState *ls = get_local_state();
  ls->frame_tick = 1000;
  ls->ping_deadline = 1000;
  record_server_lines();
  ASSERT_EQ(net_set_handler(NET_READER_GAME_SERVER, "GAME", close_connection), 0);
  peer_write(peer_, "GAME 1;\n");
  peer_write(peer_, "EMOTE 1;x\n");
  chat_clear_all();
  for (int i = 0; i < 3; i++) net_poll();
  EXPECT_FALSE(get_server_connection()->is_connected());
  EXPECT_EQ(peer_read(peer_), "QUIT\n");
  EXPECT_EQ(server_lines, std::vector<std::string>{"EMOTE 1;x\n"});  // the read's second line
  EXPECT_EQ(chat_lines(), std::vector<std::string>{});
}

TEST_F(DriverTest, PingGoesAtOnceThenEveryTwentySeconds) {
  connect_server();
  LocalState *ls = get_local_state();
  ASSERT_EQ(ls->ping_deadline, 0);
  ls->frame_tick = 1000;
  net_poll();
  EXPECT_EQ(peer_read(peer_), "PING\n");
  EXPECT_EQ(ls->ping_deadline, 21000);
  ls->frame_tick = 21000;  // the deadline itself is not yet past
  net_poll();
  EXPECT_EQ(peer_read(peer_), "");
  ls->frame_tick = 21001;
  net_poll();
  EXPECT_EQ(peer_read(peer_), "PING\n");
  EXPECT_EQ(ls->ping_deadline, 41001);
}

TEST_F(DriverTest, ClosedPeerIsReportedOnceAndTheBoutsAreCleared) {
  const struct {
    int deadline;  // 0: the ping finds the loss; far ahead: the read does
    int polls;
  } cases[] = {{0, 1}, {1000000, 3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.polls);
    connect_server();
    LocalState *ls = get_local_state();
    ls->frame_tick = 1000;
    ls->ping_deadline = c.deadline;
    Bout *bout = get_bout(0);
    bout->client_id = 7;
    n_strncpyz(bout->name, "someone", sizeof bout->name);
    close(peer_);
    peer_ = -1;
    chat_clear_all();
    for (int i = 0; i < c.polls; i++) net_poll();
    EXPECT_EQ(chat_lines(), std::vector<std::string>{"4:Disconnected. Lost contact with server"});
    EXPECT_FALSE(get_server_connection()->is_connected());
    EXPECT_FALSE(net_is_connected());
    EXPECT_EQ(get_bout(0)->client_id, 0);
    EXPECT_STREQ(get_bout(0)->name, "");
    if (c.deadline == 0) {
      EXPECT_EQ(ls->ping_deadline, 21000);  // also after a failure
    }
  }
}

// A server that stops reading never holds a frame: the PING waits in the queue and
// the frames go on; once the server has taken nothing for the send limit on the
// network clock, the pass's read finds the connection given up and the loss is
// told once.
TEST_F(DriverTest, AServerThatStopsReadingIsLostAtTheSendLimitWithoutHoldingAFrame) {
  TestNetClock clock;
  connect_server();
  // The pair's buffers filled: nothing more leaves.
  const int fd = get_server_connection()->descriptor();
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const std::string chunk(4096, 'f');
  while (send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
  }
  fcntl(fd, F_SETFL, flags);
  LocalState *ls = get_local_state();
  ls->frame_tick = 1000;
  chat_clear_all();
  net_poll();  // the PING is due: it waits in the queue
  EXPECT_GT(get_server_connection()->output_waiting(), 0);
  TestNetClock::now_ms += SERVER_SEND_LIMIT_MS - 1;
  for (int i = 0; i < 6; i++) net_poll();
  EXPECT_TRUE(net_is_connected());
  EXPECT_EQ(chat_lines(), std::vector<std::string>{});
  TestNetClock::now_ms += 1;
  for (int i = 0; i < 6; i++) net_poll();
  EXPECT_FALSE(net_is_connected());
  EXPECT_STREQ(get_server_connection()->error_text(), "send timeout");
  EXPECT_EQ(chat_lines(), std::vector<std::string>{"4:Disconnected. Lost contact with server"});
}

// ---- the installed upward calls ----

TEST_F(DriverTest, InstallersSetEveryImplementedHookAndLeaveTheListedOnesNull) {
  sim_events = SimEvents{};
  match_events = MatchEvents{};
  install_sim_events();
  install_gui();  // the GUI fills the match flow's entries that reach its windows
  // A hook added to a table must be wired here or listed as optional (app/hook_check).
  EXPECT_EQ(empty_hook_entries_in("sim_events"), 0);
  EXPECT_EQ(empty_hook_entries_in("match_events"), 0);
  EXPECT_NE(match_events.hide_display, nullptr);

  EXPECT_EQ(sim_events.play_trigger_sound, play_trigger_sound);
  EXPECT_EQ(sim_events.play_grip_sound, play_grip_sound);
  EXPECT_EQ(sim_events.play_shout_sound, play_shout_sound);
  EXPECT_EQ(net_events.connection_notice, chat_print);
  EXPECT_EQ(file_notice_hook, chat_print);
  EXPECT_EQ(sim_events.result_decided, cache_game_state);
  EXPECT_EQ(replay_cache_events.set_hair_node, restore_hair_node);
  EXPECT_EQ(replay_cache_events.set_hair_head, restore_hair_head);

  // A second installation changes nothing.
  const SimEvents once = sim_events;
  const MatchEvents match_once = match_events;
  install_sim_events();
  install_gui();
  EXPECT_EQ(memcmp(&once, &sim_events, sizeof once), 0);
  EXPECT_EQ(memcmp(&match_once, &match_events, sizeof match_once), 0);
}

// The start-up installs the game server's column; its room lines reach the
// application's room name, chat tab caption and server tab.
TEST_F(DriverTest, GameServerRoomLinesReachTheApplication) {
  for (const char *word : {"SERVER", "NEWGAME", "QAT", "P_ENV", "JOINT", "BOUT", "WIN2", "SHOUT", "MONEY"}) {
    EXPECT_NE(find_net_command(word)->game_server, nullptr) << word;
  }
  NetReader reader{};
  char server[] = "SERVER 0;x Dojo\n";
  parse_cmd(NET_READER_GAME_SERVER, server, &reader);
  EXPECT_STREQ(get_room_name(), "Dojo");
  EXPECT_STREQ(chat_tab_caption(0), "Dojo");

  chat_set_main_tab(2);
  const int before = chat_tabs.tabs[2].count;
  char connect[] = "CONNECT 0;\n";
  parse_cmd(NET_READER_GAME_SERVER, connect, &reader);
  EXPECT_EQ(chat_tabs.tabs[2].count, before + 1);
  EXPECT_EQ(chat_main_tab(), 2);
  chat_set_main_tab(0);
  // No GUI manager in a headless run: no room settings to send, nothing happens.
  match_events.send_created_room_settings();
}

TEST_F(DriverTest, InstalledHooksReachTheirSubsystems) {
  sim_events = SimEvents{};
  install_sim_events();

  // No renderer in a headless run: stains draw nothing and the values stay.
  ASSERT_EQ(active_renderer, nullptr);
  float random[16] = {};
  sim_events.new_stain_shape(random);
  EXPECT_EQ(random[0], 0.0f);
  const float v[3] = {};
  sim_events.stain_landed(v, v, v, random, 0.1f);

  // The game-server connection the driver reads, closed by the match flow's
  // disconnect: "QUIT", and the room's bout list emptied.
  EXPECT_EQ(net_is_connected(), 0);
  connect_server();
  EXPECT_EQ(net_is_connected(), 1);
  get_bout(0)->client_id = 3;
  net_disconnect();
  EXPECT_EQ(net_is_connected(), 0);
  EXPECT_EQ(peer_read(peer_), "QUIT\n");
  EXPECT_EQ(get_bout(0)->client_id, 0);

  // The chat lines of the files and of the network.
  chat_clear_all();
  file_notice_hook("hello", MSGTYPE_INGAME);
  net_events.connection_notice("disconnected", MSGTYPE_INGAME);
  EXPECT_EQ(chat_lines(), (std::vector<std::string>{"4:hello", "4:disconnected"}));
}

TEST_F(DriverTest, ReplaySpeedAndItsRememberedValue) {
  EXPECT_EQ(current_replay_speed(), 1.0);
  store_replay_speed(0.0);
  set_remembered_replay_speed(-2.0);
  EXPECT_EQ(current_replay_speed(), 0.0);
  reset_replay_speed();
  EXPECT_EQ(current_replay_speed(), -2.0);
  set_replay_frame_fraction(0.25);
  EXPECT_EQ(replay_frame_fraction(), 0.25);
  reset_driver();
  EXPECT_EQ(current_replay_speed(), 1.0);
  EXPECT_EQ(remembered_replay_speed(), 1.0);
  EXPECT_EQ(replay_frame_fraction(), 0.0);
}

// ---- a whole local match through display_callback ----

// One pass of the real per-frame driver.
void driver_pass() { display_callback(0); }

// Each run starts the driver afresh, as a new start of the game would.
void start_with_a_fresh_driver() {
  reset_driver();
  start_local_game_now();
}

TEST_F(DriverTest, FullLocalMatchThroughTheDriverRepeatsBitForBit) {
  expect_planned_match_repeats(start_with_a_fresh_driver, driver_pass);
}

// ---- run_frame under a real display ----

class DriverWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    reset_simulation();
    kept_.keep_and_clear(sim_events, match_events);
    install_sim_events();
    install_gui();
    reset_match_state();
    reset_driver();
    set_current_screen(SCREEN_GAME);
    reset_rules();
    get_local_state()->game_type = 0;
    set_option(OPTION_FIXEDFRAMERATE, 0);
    close_left_window();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0);
    create_window(640, 480);
    create_renderer();
    render_init_gl();
    callbacks_ = AppCallbacks{};
    callbacks_.display = display_callback;
    // The frames run here apply no video mode an earlier test asked for.
    clear_pending_video_mode();
  }
  void TearDown() override {
    destroy_renderer();
    destroy_window();
    SDL_Quit();
    kept_.restore();
    reset_driver();
    WindowTest::TearDown();
  }
  HookTables kept_;
  AppCallbacks callbacks_{};
};

TEST_F(DriverWindowTest, AtThirtyFramesADrawnFrameStepsTwiceInATurnAndNeverInPlanning) {
  ASSERT_EQ(option_value(OPTION_FRAMERATE), 30);
  start_local_game_now();
  GameState *gs = get_game_state();
  ASSERT_NE(gs->ghost_mode, 0);
  const int start = gs->match_frame;
  for (int i = 0; i < 5; i++) run_frame(&callbacks_);
  EXPECT_EQ(gs->match_frame, start);

  commit_turn(0);
  ASSERT_EQ(gs->ghost_mode, 0);
  int frames = 0;
  while (gs->turn_frame > 2) {
    const int before = gs->match_frame;
    run_frame(&callbacks_);
    EXPECT_EQ(gs->match_frame - before, 2) << frames;
    frames++;
  }
  EXPECT_GE(frames, 4);
  // The turn ends within the next frame; the planning that follows stands still.
  run_frame(&callbacks_);
  ASSERT_NE(gs->ghost_mode, 0);
  const int planned = gs->match_frame;
  for (int i = 0; i < 5; i++) run_frame(&callbacks_);
  EXPECT_EQ(gs->match_frame, planned);
}

}  // namespace
