// A room on a game server that makes mistakes, played through the real main loop
// against the loopback fakes (tests/fakes). The room names this client a fighter
// long before its game starts while the player presses Space and the reaction time
// runs out; then sends garbage with control bytes, blocks whose counts cannot be,
// and only then its game, whose move the reaction deadline commits; then offers a
// texture list that names itself and a host content may not come from. Another
// room forwards the client to a server that cannot be reached, with and without a
// lobby address and with an overlong word, and a typed /reconnect follows. A third
// is joined by the start-up script (profile.kms) from data/online.cfg, before the
// demonstration replay would start, and plays two games of two turns with no input
// at all; a start-up join whose connect takes its time keeps the demonstration
// away. A fourth sends the client into a black hole again and again while the
// frames and Escape go on. Joins the player makes that fail give the local game
// back, and so do joins whose link is refused, closed, reset or left silent, or
// that hear only a SAY, before the room greets (or the lobby moves the client on),
// and joins /disconnect ends; a server that never greets but starts a game has it
// played as a joined game. A last room plays a game as a
// server of the protocol does, waiting for the move of every planning phase, the one
// after the last turn too, which it answers with its result, against frames slowed
// to two a second, as either fighter.
#include <SDL.h>
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/client_main.h"
#include "app/online_config.h"
#include "chat_lines.h"
#include "main_loop_script.h"
#include "net/connection.h"
#include "net/lobby_links.h"
#include "net/md5.h"
#include "net/online_status.h"
#include "net/services.h"
#include "scene/screens.h"
#include "sim/game_state.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/world.h"
#include "support/black_hole.h"
#include "support/connects.h"
#include "support/fake_game_server.h"
#include "support/test_env.h"
#include "support/tga_bytes.h"

namespace test_room_server_e2e {

namespace {

constexpr int OWN_CLIENT_ID = 7;
constexpr int TURN_FRAMES = 10;

// The room's lines that make this client (id 7) fighter 0 and ziz (id 9) fighter 1.
constexpr char ROOM_OF_TWO[] =
    "line ID 0;7\n"
    "line BOUT 0;7 0 0 0 0 0 kelm 0 0 0 0 0 0 0\n"
    "line BOUT 1;9 0 0 0 0 0 ziz 0 0 0 0 0 0 0\n"
    "line BOUT 2;-1 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
// A game of two turns of 10 frames (matchframes 20), one second to react.
constexpr char NEW_GAME[] =
    "line TEAMS 2;0 1\n"
    "line ENGAGE 0; 0.000000 -0.200000 0.000000 0 0 0\n"
    "line ENGAGE 1; 0.300000 1.100000 0.000000 0 0 180\n"
    "line NEWGAME 0;20 10 1 0 0 2 100 0 0 classic 0 0 100 0 0 0 1 0 2 0 0 0 0 0 0 0.000000 0.000000 "
    "-9.820000 0 0 0 0 8\n";
// The client's move, and the server's answer: both moves in and no state lines (the
// client simulates the turn itself), then the line that ends the turn at frame.
std::string turn_ending_with(const std::string &last_line) {
  return "expect GRIP 0;\\d+ \\d+\\n\n"
         "expect JOINT 0;( \\d+ \\d+)*\\n\n"
         "line GRIP 0;0 0\n"
         "line JOINT 0;\n"
         "line GRIP 1;0 0\n"
         "line JOINT 1;\n"
         "line WORLD 0;\n" +
         last_line + "\n";
}

std::string md5_of(const char *text) {
  char hex[MD5_HEX_SIZE];
  md5_hex(text, hex, sizeof hex);
  return hex;
}

// How many lines of all chat tabs are exactly text.
int chat_count(const std::string &text) {
  int n = 0;
  for (int tab = 0; tab < CHAT_TABS; tab++) {
    const std::vector<std::string> lines = chat_tab_lines(tab);
    n += static_cast<int>(std::count(lines.begin(), lines.end(), text));
  }
  return n;
}

bool chat_holds_start(const std::string &start) {
  for (int tab = 0; tab < CHAT_TABS; tab++) {
    for (const std::string &line : chat_tab_lines(tab)) {
      if (line.starts_with(start)) return true;
    }
  }
  return false;
}

// A long message is wrapped over several chat lines, and the blanks where it was
// wrapped go: the chat holds text as often as its lines, run together without
// blanks, do.
int chat_count_wrapped(const std::string &text) {
  auto without_blanks = [](std::string t) {
    t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
    return t;
  };
  std::string all;
  for (int tab = 0; tab < CHAT_TABS; tab++) {
    for (const std::string &line : chat_tab_lines(tab)) all += line;
  }
  const std::string all_bare = without_blanks(all), bare = without_blanks(text);
  int n = 0;
  for (size_t at = all_bare.find(bare); at != std::string::npos; at = all_bare.find(bare, at + 1)) n++;
  return n;
}

bool chat_holds_wrapped(const std::string &text) { return chat_count_wrapped(text) > 0; }

bool stderr_holds_line(const std::string &err, const std::string &line) {
  return ("\n" + err).find("\n" + line + "\n") != std::string::npos;
}

// The player joins a room as the console's connect would.
Stage join_room(const FakeGameServer &room) {
  return check("the game joins the room", [&room] { EXPECT_EQ(join_game_server(room.address().c_str()), 0); });
}

class RoomServerEndToEndTest : public OnlineMainLoopTest {
 protected:
  // The installed demonstration replay, replay/demo.rpl.
  void install_demo_replay() {
    std::error_code copied;
    std::filesystem::copy_file(std::filesystem::path(KELMORAD_GAME_DIR) / "replay" / "demo.rpl",
                               std::filesystem::path(dir_.path()) / "replay" / "demo.rpl", copied);
    ASSERT_FALSE(copied) << copied.message();
  }
  // The start-up script (profile.kms) joins address, the game server of
  // data/online.cfg (with more_config's lines), by reconnect; as installed, a
  // demonstration replay waits to be shown at start-up.
  void join_at_start_up(const std::string &address, const std::string &more_config) {
    ASSERT_TRUE(dir_.write_file("data/online.cfg", "gameserver \"" + address + "\"\n" + more_config));
    ASSERT_EQ(load_online_config(ONLINE_CONFIG_PATH), 0);
    ASSERT_TRUE(dir_.write_file("profile.kms", "reconnect\n"));
    install_demo_replay();
  }
  void SetUp() override {
    OnlineMainLoopTest::SetUp();
    // No pixel is read here: a small window draws fastest.
    start_program("width \"400\"\nheight \"300\"\nshaders \"0\"\nautosave \"0\"\nbeginner \"0\"\n"
                  "autoupdate \"1\"\n");
    game_clock_ms = 60000;
    // A reaction time of one second passes in a few frames.
    game_clock_step_ms = 100;
  }
};

}  // namespace

TEST_F(RoomServerEndToEndTest, BadLinesCostThemselvesOnlyAndMovesWaitForTheServersGame) {
  FakeGameServer web("fake_http_server.py", {});
  ASSERT_TRUE(web.start_script(
      // A texture list that names itself again, a texture, and a host content may
      // not come from; then the texture.
      "reply 200 # ziz's textures\\n"
      "http://127.0.0.1:@PORT@/list custom.tmp 0\\n"
      "http://127.0.0.1:@PORT@/head.tga custom/orvan/head.tga 0\\n"
      "http://192.0.2.77/x.tga custom/orvan/x.tga 0\\n\n"
      "reply 200 " + fake_text_of(tga_bytes(4, 4)) + "\n"))
      << web.errors();
  const std::string web_base = "http://127.0.0.1:" + std::to_string(web.port());

  FakeGameServer room;
  ASSERT_TRUE(room.start_script(
      "line KELMORAD 30\n"
      "expect VERSION 0;2 4\\.7\\n\n" + std::string(ROOM_OF_TWO) +
      // The room names this client fighter 0 and waits: its game has not begun.
      "await bouts_seen\n"
      // Garbage: control bytes in a word without a number, in a word that is no
      // command, and in what is said.
      "send \\x1b[2J\\x1b[H\\rGARBAGE 1;\\x1b]0;owned\\x07\\r\\n\n"
      "send \\x1b[31mRED 1;x\\n\n"
      "line SAY 0;\\x1b[5mblink\\x07\n"
      // Blocks whose counts cannot be: empty (0), negative, more words than came
      // before the line feed (it takes the INFO line behind it along), more than a
      // line holds, and no count at all.
      "blockhead P_POS 0 0\n"
      "send \\n\n"
      "blockhead P_QAT 0 -3\n"
      "send \\n\n"
      "blockhead P_POS 1 5\n"
      "words 1000000 2000000\n"
      "send \\nINFO 0;x\\n\n"
      "blockhead P_POS 0 2000\n"
      "words 7*1999\n"
      "send \\n\n"
      "blockhead P_ANGVEL 0 0x7fffffff\n"
      "words 1*4\n"
      "send \\n\n"
      // A block of count 1 carries nothing and is a block like any other.
      "block P_LINVEL 0\n" +
      std::string(NEW_GAME) + turn_ending_with("line GAME 10;0 0") +
      // Content: a list from the web service, and a texture from a host that is
      // neither configured nor this server.
      "line UGC 1;" + web_base + "/list custom.tmp 0\n"
      "line UGC 2;http://192.0.2.78/y.tga custom/orvan/y.tga 0\n"
      "hold\n"))
      << room.errors();

  LocalState *local = get_local_state();
  GameState *g = get_game_state();
  bool turn_seen_running = false;

  script.stages = {
      escape_to_game(),
      join_room(room),
      {"the greeting is answered, and the bout list names this client fighter 0",
       [&](int) {
         if (local->game_type != 1 || local->own_fighter != 0 || local->num_bouts != 2) return false;
         EXPECT_EQ(get_own_client_id(), OWN_CLIENT_ID);
         EXPECT_EQ(local->server_game, 0) << "no NEWGAME yet";
         return true;
       }},
      {"Space, and a reaction time running out, send no move before the server's game",
       [&](int f) {
         if (f == 0 || f == 6) push_key(SDLK_SPACE);
         // Far past any reaction time of the waiting game.
         if (f == 3) game_clock_ms += 120000;
         if (f < 12) return false;
         EXPECT_EQ(players[0].states_sent, 0);
         EXPECT_EQ(local->server_game, 0);
         room.open_gate("bouts_seen");
         return true;
       }},
      {"garbage and bad blocks pass, the link stays and the server's game begins",
       [&](int) {
         if (!local->server_game || local->games_started != 1) return false;
         EXPECT_TRUE(net_is_connected());
         EXPECT_EQ(local->own_fighter, 0);
         EXPECT_EQ(g->match_frame, 0);
         return true;
       }},
      {"the reaction deadline commits the move and the server's turn runs",
       [&](int) {
         if (turn_running()) turn_seen_running = true;
         if (!(turn_seen_running && !turn_running() && g->match_frame == TURN_FRAMES)) return false;
         // The clock stands still from here: the next turn's deadline never passes
         // while the content arrives, and its move is not this test's.
         game_clock_step_ms = 0;
         return true;
       }},
      {"the offered list comes once, and the texture it names arrives",
       [&](int) { return downloads_busy_count() == 0 && !dir_.read_file("custom/orvan/head.tga").empty(); }},
      check("the link is still up", [&] { EXPECT_TRUE(net_is_connected()); }),
  };
  run_script();

  const std::string transcript = room.stop();
  EXPECT_EQ(room.exit_status(), 143) << "still holding the room: " << room.errors();
  std::vector<std::string> lines;
  std::istringstream in(lines_without_pings(transcript));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // One move, in the server's game: the waiting game got none.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string &l) { return l.starts_with("GRIP"); }), 1)
      << transcript;
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "GRIP 0;0 0") << transcript;
  EXPECT_EQ(lines.back().rfind("JOINT 0;", 0), 0u) << transcript;

  // What the server sent reaches the terminal and the chat escaped.
  const std::string &err = program_stderr_;
  EXPECT_EQ(err.find('\x1b'), std::string::npos);
  EXPECT_EQ(err.find('\x07'), std::string::npos);
  EXPECT_TRUE(stderr_holds_line(err, "parse_cmd wrong start \\x1b[2J\\x1b[H\\x0dGARBAGE 1;\\x1b]0;owned\\x07\\x0d"))
      << err;
  EXPECT_TRUE(stderr_holds_line(err, "parse_cmd no op found \\x1b[31mRED 1;x")) << err;
  EXPECT_EQ(chat_count("\\x1b[5mblink\\x07"), 1);
  for (const char *skipped : {"skipped block line with count 0: P_POS 0;", "skipped block line with count -3: P_QAT 0;",
                              "skipped block line with count 5: P_POS 1;",
                              "skipped block line with count 2000: P_POS 0;",
                              "skipped block line with count 2147483647: P_ANGVEL 0;"}) {
    EXPECT_TRUE(stderr_holds_line(err, skipped)) << skipped << "\n" << err;
  }
  EXPECT_TRUE(stderr_holds_line(err, "download refused: a texture list names another texture list")) << err;
  EXPECT_TRUE(stderr_holds_line(err, "download refused: 192.0.2.77 is not a host content may come from")) << err;
  EXPECT_TRUE(stderr_holds_line(err, "download refused: 192.0.2.78 is not a host content may come from")) << err;

  web.stop();
  EXPECT_EQ(web.requests(), "GET /list HTTP/1.1\nGET /head.tga HTTP/1.1\n");
}

TEST_F(RoomServerEndToEndTest, ForwardsThatCannotBeReachedLeadBackAndReconnectFollows) {
  FakeGameServer lobby("fake_lobby_server.py", {"--host", "127.0.37.10"});
  ASSERT_TRUE(lobby.start_script("expect SPEC\\n\nhold\n")) << lobby.errors();
  const std::string lobby_address = "127.0.37.10:" + std::to_string(lobby.port());
  // A first word of 300 characters: its first 255 are an address with a bad port.
  const std::string overlong = "127.0.0.1:1" + std::string(289, '9');
  const std::string greeting = "line KELMORAD 30\nexpect VERSION 0;2 4\\.7\\n\n";
  FakeGameServer room;
  // Each visit ends with the client's goodbye; the next connection is its way back.
  const std::string next_visit = "expect QUIT\\n\naccept\n" + greeting;
  ASSERT_TRUE(room.start_script(greeting + "line FORWARD 0;127.0.0.1:1\n" + next_visit + "line FORWARD 0;127.0.0.1:1 " +
                                lobby_address + "\n" + next_visit + "line FORWARD 0;" + overlong + "\n" + next_visit +
                                next_visit + "hold\n"))
      << room.errors();
  const std::string connected = "Connected to " + room.address();

  // Each come-back: the server's greeting answered again on a new connection.
  auto back_in_room = [&](int joins) {
    return chat_count(connected) == joins && net_is_connected() && get_local_state()->game_type == 1 &&
           std::string(net_last_game_server()) == room.address();
  };
  script.stages = {
      escape_to_game(),
      join_room(room),
      {"a FORWARD to a server that cannot be reached leads back to the room",
       [&](int) { return back_in_room(2) && chat_holds_start("Failed to connect to 127.0.0.1:1 "); }},
      {"one with a lobby address leads back too, the lobby link joined beside it",
       [&](int) { return back_in_room(3) && lobby_link(0)->is_connected(); }},
      {"an overlong word is cut, never taken for a lobby address, and leads back",
       [&](int) {
         if (!back_in_room(4)) return false;
         EXPECT_TRUE(chat_holds_wrapped("Failed to connect to " + overlong.substr(0, 255) + " invalid port in"));
         return true;
       }},
      type_line("/reconnect goes where the client came from", "/reconnect", [&] { return back_in_room(5); }),
  };
  run_script();

  const std::string transcript = room.stop();
  EXPECT_EQ(room.exit_status(), 143) << room.errors();
  const std::string visit = "mlogin  " + md5_of("") + " 0\nTUTORIAL 0; 0\nVERSION 0;2 4.7\n";
  EXPECT_EQ(lines_without_pings(transcript),
            visit + "QUIT\n" + visit + "QUIT\n" + visit + "QUIT\n" + visit + "QUIT\n" + visit)
      << transcript;
  EXPECT_EQ(lines_without_pings(lobby.stop()).rfind("mlogin  " + md5_of("") + " 0\nSPEC\n", 0), 0u);
}

// A room that sends the client, again and again, to an address whose connect never
// completes (a listener with a full queue). Each attempt waits out its 10 s of the
// network clock beside the frames and leads back to the room, which sends it on
// again; after five moves the client stays. Through the whole minute of the
// network clock the frames go on, one attempt under way for 40 of them, and Escape
// opens and closes the menu every time it is pressed. Then the player joins one of
// a pair of rooms that send the client to each other, each starting a game (its
// NEWGAME, which the game takes) before every move: a game started is no turn
// played, and the client again stays after five moves, Escape still answered.
TEST_F(RoomServerEndToEndTest, ForwardsIntoABlackHoleNeverHoldTheFrames) {
  FakeGameServer room;
  const std::string greeting = "line KELMORAD 30\nexpect VERSION 0;2 4\\.7\\n\n";
  const std::string forward = "line FORWARD 0;@BLACKHOLE@\n";
  std::string visits = greeting + forward;
  for (int i = 0; i < NET_ROOM_MOVES_MAX; i++) visits += "expect QUIT\\n\naccept\n" + greeting + forward;
  ASSERT_TRUE(room.start_script(visits + "hold\n")) << room.errors();
  // The pair: visits alternate between them, the first's first; each visit greets,
  // names this client fighter 0, starts a game and sends the client on. The last
  // move is refused, and that room holds the client.
  FakeGameServer pair[2];
  std::string pair_scripts[2] = {"await to\n", "await to\n"};
  for (int v = 0; v <= NET_ROOM_MOVES_MAX; v++) {
    pair_scripts[v % 2] += std::string(v >= 2 ? "accept\n" : "") + greeting + ROOM_OF_TWO + NEW_GAME +
                           "line FORWARD 0;@GATE:to@\n" + (v < NET_ROOM_MOVES_MAX ? "expect QUIT\\n\n" : "hold\n");
  }
  for (int i = 0; i < 2; i++) {
    ASSERT_TRUE(pair[i].start_script(pair_scripts[i])) << pair[i].errors();
  }
  pair[0].open_gate("to", pair[1].address() + "\n");
  pair[1].open_gate("to", pair[0].address() + "\n");
  TestNetClock clock;
  // The network clock moves a quarter of a second a frame: a connect's 10 s take 40.
  constexpr int CLOCK_STEP_MS = 250;
  constexpr int ESCAPE_EVERY = 15;  // frames between two presses
  const long long start = TestNetClock::now_ms;
  int frames = 0;
  int frames_waiting = 0;  // frames drawn while a connect to the black hole was under way
  int presses = 0;
  int answered = 0;
  int screen_before = SCREEN_GAME;
  int pressed_at = -1;
  // Each frame: the clock moves on, and Escape is pressed every so often; every
  // press toggles the menu within three frames.
  auto frame_goes_on = [&] {
    TestNetClock::now_ms += CLOCK_STEP_MS;
    frames++;
    if (net_connects_under_way()) frames_waiting++;
    if (pressed_at >= 0 && current_screen() != screen_before) {
      answered++;
      pressed_at = -1;
    }
    EXPECT_TRUE(pressed_at < 0 || frames - pressed_at <= 3) << "Escape unanswered at frame " << frames;
    if (pressed_at < 0 && frames % ESCAPE_EVERY == 0) {
      screen_before = current_screen();
      push_key(SDLK_ESCAPE);
      presses++;
      pressed_at = frames;
    }
  };
  auto timeouts = [] {
    int n = 0;
    for (int tab = 0; tab < CHAT_TABS; tab++) {
      for (const std::string &line : chat_tab_lines(tab)) {
        if (line.starts_with("Failed to connect to 127.0.0.1:") && line.ends_with(" connection timeout")) n++;
      }
    }
    return n;
  };
  script.stages = {escape_to_game(), join_room(room)};
  // One stage a move, each with frames of its own, whatever the room's pace.
  for (int move = 1; move <= NET_ROOM_MOVES_MAX; move++) {
    script.stages.push_back({"a FORWARD into the black hole waits out its 10 s beside the frames", [&, move](int) {
                               frame_goes_on();
                               return timeouts() == move;
                             }});
  }
  script.stages.push_back({"the sixth is refused, and the minute of the network clock ends with the menu answering",
                           [&](int) {
                             frame_goes_on();
                             return TestNetClock::now_ms - start >= 60000 && chat_holds_start("Stopped after") &&
                                    pressed_at < 0;
                           }});
  script.stages.push_back(check("the client stays in the room", [&] {
    EXPECT_TRUE(net_is_connected() && std::string(net_last_game_server()) == room.address());
  }));
  script.stages.push_back(check("the player joins the first room of the pair", [&] {
    // The game's clock stands still: no reaction deadline plays a turn for the player.
    game_clock_step_ms = 0;
    EXPECT_EQ(join_game_server(pair[0].address().c_str()), 0);
  }));
  script.stages.push_back({"a game started before every move, and still the sixth is refused", [&](int) {
                             frame_goes_on();
                             return chat_count("Stopped after 5 moves without a turn of yours; staying on " +
                                               pair[1].address()) == 1 &&
                                    pressed_at < 0;
                           }});
  script.stages.push_back(check("the client stays in the pair's last room, in the game it started", [&] {
    // Every visit's lines are the same: the last one's game began before its move
    // was refused, and the client plays in it now.
    EXPECT_EQ(get_local_state()->games_started, 1);
    EXPECT_EQ(get_local_state()->server_game, 1);
    EXPECT_TRUE(net_is_connected() && std::string(net_last_game_server()) == pair[1].address());
  }));
  run_script();

  EXPECT_EQ(answered, presses);
  EXPECT_GE(presses, 60000 / CLOCK_STEP_MS / ESCAPE_EVERY);
  // Five connects waited out their limit, each under way for 40 frames (the one it
  // began in aside).
  EXPECT_GE(frames_waiting, NET_ROOM_MOVES_MAX * (10000 / CLOCK_STEP_MS - 1));
  EXPECT_EQ(timeouts(), NET_ROOM_MOVES_MAX);
  EXPECT_EQ(chat_count("Stopped after 5 moves without a turn of yours; staying on " + room.address()), 1);
  const std::string transcript = room.stop();
  EXPECT_EQ(room.exit_status(), 143) << room.errors();
  const std::string visit = "mlogin  " + md5_of("") + " 0\nTUTORIAL 0; 0\nVERSION 0;2 4.7\n";
  std::string expected = visit;
  for (int i = 0; i < NET_ROOM_MOVES_MAX; i++) expected += "QUIT\n" + visit;
  // Left for the pair.
  EXPECT_EQ(lines_without_pings(transcript), expected + "QUIT\n");
  // No turn went to the pair: only the log-in lines of each visit, and the goodbye
  // of each move followed. The first ran its visits to their end; the second holds
  // the client.
  for (int i = 0; i < 2; i++) {
    const std::string sent = pair[i].stop();
    EXPECT_EQ(pair[i].exit_status(), i == 0 ? 0 : 143) << pair[i].errors();
    EXPECT_EQ(sent.find("GRIP"), std::string::npos) << sent;
  }
}

// A room that sends PING lines (a word the client does not take) at a different
// point of each turn: before the client's move, right after it, between the two
// fighters' moves, between the moves and the turn's states, in one write with the
// turn's end line, in one write with the move's echo, and between every line of
// the last turn; the room answers the move after the last turn with its result,
// late, then starts its next game. Each move is committed by the reaction deadline
// while the client's own PINGs go out every third pass (the game's clock leaps 7 s
// a pass): the room hears each planning phase's move exactly once, the one after
// the match's last frame included (no second while the result is on its way), and
// the next game's first.
TEST_F(RoomServerEndToEndTest, PingsAtEveryPointOfATurnNeverCommitATurnTwice) {
  constexpr int TURNS = 7;
  const std::string move = "expect GRIP 0;\\d+ \\d+\\nJOINT 0;[^\\n]*\\n\n";
  const std::string echo_own = "line GRIP 0;0 0\nline JOINT 0;\n";
  const std::string echo_other = "line GRIP 1;0 0\nline JOINT 1;\n";
  // Turn t's lines, the PING placed at point t.
  auto turn = [&](int t) {
    const std::string end = "GAME " + std::to_string((t + 1) * TURN_FRAMES) + ";0 0";
    const std::string ping = "line PING\n";
    switch (t) {
      case 0: return ping + move + echo_own + echo_other + "line WORLD 0;\nline " + end + "\n";
      case 1: return move + ping + echo_own + echo_other + "line WORLD 0;\nline " + end + "\n";
      case 2: return move + echo_own + ping + echo_other + "line WORLD 0;\nline " + end + "\n";
      case 3: return move + echo_own + echo_other + ping + "line WORLD 0;\nline " + end + "\n";
      case 4: return move + echo_own + echo_other + "line WORLD 0;\nsend " + end + "\\nPING\\n\n";
      case 5:
        return move + "send PING\\nGRIP 0;0 0\\nJOINT 0;\\nPING\\n\n" + echo_other + "line WORLD 0;\nline " + end + "\n";
      default:
        return move + echo_own + "send PING\\nGRIP 1;0 0\\nPING\\nJOINT 1;\\nPING\\nWORLD 0;\\nPING\\n\n" + "send " +
               end + "\\nPING\\nPING\\n\n";
    }
  };
  // A game of exactly TURNS turns, one second to react.
  std::string game = std::string(NEW_GAME);
  game.replace(game.find("NEWGAME 0;20 10 1 "), 18, "NEWGAME 0;" + std::to_string(TURNS * TURN_FRAMES) + " 10 1 ");
  std::string lines = "line KELMORAD 30\nexpect VERSION 0;2 4\\.7\\n\n" + std::string(ROOM_OF_TWO) + game;
  for (int t = 0; t < TURNS; t++) lines += turn(t);
  // The move after the last turn; the result comes late, alone, once no second
  // move came; then the room's next game, whose first move the client sends.
  lines += move + "await result\nabsent GRIP\nline WIN " + std::to_string(TURNS * TURN_FRAMES) +
           ";0 0 1 0 0 0.000000 0.000000 0.000000 0\n" + game + move + "hold\n";
  FakeGameServer room;
  ASSERT_TRUE(room.start_script(lines)) << room.errors();
  GameState *g = get_game_state();
  // Seven seconds a pass: the reaction deadline passes in the pass after a turn
  // ends, and a PING of the client's goes out every third pass.
  game_clock_step_ms = 7000;
  script.stages = {escape_to_game(), join_room(room)};
  for (int t = 1; t <= TURNS; t++) {
    script.stages.push_back({"a turn runs to its end", [g, t](int) {
                               return !turn_running() && g->match_frame == t * TURN_FRAMES;
                             }});
  }
  int committed_at = -1;
  script.stages.push_back({"the move after the last turn, then thirty passes and many deadlines later the result",
                           [&](int f) {
                             if (committed_at < 0 && players[0].states_sent) committed_at = f;
                             if (committed_at < 0 || f - committed_at < 30) return false;
                             EXPECT_EQ(g->game_over, 0);
                             room.open_gate("result");
                             return true;
                           }});
  script.stages.push_back({"the result ends the match at its last frame", [g](int) {
                             return g->game_over == 1 && g->result_frame == TURNS * TURN_FRAMES;
                           }});
  script.stages.push_back({"the room's next game begins and its first move goes out", [g](int) {
                             return g->match_frame == 0 && players[0].states_sent;
                           }});
  run_script();
  const std::string transcript = room.stop();
  EXPECT_EQ(room.exit_status(), 143) << "still holding the room: " << room.errors();
  const std::string sent = lines_without_pings(transcript);
  std::string expected = "mlogin  " + md5_of("") + " 0\nTUTORIAL 0; 0\nVERSION 0;2 4.7\n";
  // The first game's planning phases (one before each turn and one after the last)
  // and the next game's first.
  for (int t = 0; t <= TURNS + 1; t++) expected += "GRIP 0;0 0\nJOINT 0;\n";
  EXPECT_EQ(std::regex_replace(sent, std::regex("GRIP 0;\\d+ \\d+\nJOINT 0;[^\n]*\n"), "GRIP 0;0 0\nJOINT 0;\n"),
            expected)
      << transcript;
}

// A pair of rooms that sends the client to the other right after each of its
// commits: every visit greets, names this client fighter 0, starts a game and
// waits for the client's move, then forwards.
class ForwardAfterEveryCommitTest : public RoomServerEndToEndTest {
 protected:
  // The chat lines that start with start.
  static int connected_lines(const std::string &start) {
    int n = 0;
    for (int tab = 0; tab < CHAT_TABS; tab++) {
      for (const std::string &line : chat_tab_lines(tab)) n += line.starts_with(start) ? 1 : 0;
    }
    return n;
  }

  // visits alternate between the pair, the first's first; with space the player
  // presses Space once on each (the game's clock stands still, so no deadline
  // commits for the player), else the reaction deadline commits. The last visit
  // forwards too when stop_expected, else it holds the client after its move.
  void play(bool space, int visits, bool stop_expected) {
    const std::string greeting = "line KELMORAD 30\nexpect VERSION 0;2 4\\.7\\n\n";
    const std::string commit = "expect GRIP 0;\\d+ \\d+\\n\nexpect JOINT 0;[^\\n]*\\n\n";
    FakeGameServer pair[2];
    std::string scripts[2] = {"await to\n", "await to\n"};
    for (int v = 0; v < visits; v++) {
      const bool last = v == visits - 1;
      scripts[v % 2] += std::string(v >= 2 ? "accept\n" : "") + greeting + ROOM_OF_TWO + NEW_GAME + commit;
      if (!last || stop_expected) scripts[v % 2] += "line FORWARD 0;@GATE:to@\n";
      scripts[v % 2] += last ? "hold\n" : "expect QUIT\\n\n";
    }
    for (int i = 0; i < 2; i++) {
      ASSERT_TRUE(pair[i].start_script(scripts[i])) << pair[i].errors();
    }
    pair[0].open_gate("to", pair[1].address() + "\n");
    pair[1].open_gate("to", pair[0].address() + "\n");
    FakeGameServer &last_room = pair[(visits - 1) % 2];
    const std::string stopped = "Stopped after 5 moves without a turn of yours; staying on " + last_room.address();
    game_clock_step_ms = space ? 0 : 100;
    unsigned pressed_on = 0;  // the link Space was last pressed on
    script.stages = {
        escape_to_game(),
        join_room(pair[0]),
        {"the pair sends the client on after each commit, until it stays in the last room",
         [&](int) {
           const ServerConnection *server = get_server_connection();
           const LocalState *ls = get_local_state();
           const bool in_game = server && server->is_connected() && ls->server_game && ls->own_fighter == 0 &&
                                ls->num_bouts >= 2;
           if (space && in_game && server->links_made() != pressed_on && !players[0].states_sent) {
             pressed_on = server->links_made();
             push_key(SDLK_SPACE);
           }
           if (stop_expected) return chat_count(stopped) == 1;
           // The last room's last visit: its every visit connected, the move made.
           return in_game && players[0].states_sent && connected_lines("Connected to " + last_room.address()) == (visits + 1) / 2;
         }},
        {"thirty frames later the client is still there, nothing more said", [&](int f) {
           if (f < 30) return false;
           EXPECT_TRUE(net_is_connected());
           EXPECT_EQ(std::string(net_last_game_server()), last_room.address());
           EXPECT_EQ(chat_count(stopped), stop_expected ? 1 : 0);
           return true;
         }},
    };
    run_script();
    // One "Connected" a visit: every move followed up to the last.
    EXPECT_EQ(connected_lines("Connected to "), visits);
    const std::string login = "mlogin  " + md5_of("") + " 0\nTUTORIAL 0; 0\nVERSION 0;2 4.7\n";
    for (int i = 0; i < 2; i++) {
      const bool last = &pair[i] == &last_room;
      const std::string sent = lines_without_pings(pair[i].stop());
      EXPECT_EQ(pair[i].exit_status(), last ? 143 : 0) << pair[i].errors();
      // Each visit: the log-in, one move, the goodbye; the last room's visit ends
      // with the move (its FORWARD refused, or none sent): nothing after it.
      const int own_visits = (visits + 1 - i) / 2;
      std::string expected;
      for (int v = 0; v < own_visits; v++) {
        expected += login + "GRIP 0;0 0\nJOINT 0;\n";
        if (!(last && v == own_visits - 1)) expected += "QUIT\n";
      }
      EXPECT_EQ(std::regex_replace(sent, std::regex("GRIP 0;\\d+ \\d+\nJOINT 0;[^\n]*\n"), "GRIP 0;0 0\nJOINT 0;\n"),
                expected);
    }
  }
};

// Committed by the reaction deadline (no key pressed), no turn is the player's:
// five moves are followed, the sixth is refused with the chat's line, and the room
// that sent it hears nothing more (no goodbye, no second move).
TEST_F(ForwardAfterEveryCommitTest, TheDeadlinesCommitsNeverCountTheMovesAfresh) {
  play(false, NET_ROOM_MOVES_MAX + 1, true);
}

// Committed by Space on every visit, each turn is the player's: more moves than the
// bound are followed, and nothing is said.
TEST_F(ForwardAfterEveryCommitTest, TheSpaceKeysCommitsCountTheMovesAfresh) {
  play(true, NET_ROOM_MOVES_MAX + 2, false);
}

// A join that fails leaves the player in no room: the online game that leaving the
// old room started (greyed fighters, "Not Connected", "Waiting..", keys and clicks
// that reach no one; only Ctrl+N brought a game back) gives way to a local game as
// soon as the failure is said, and Space plays its turn. From a local game, a port
// nothing listens on (refused) and an address with no port (failed before any
// connect); from a room, a listener that swallows the connect until its 10 s run
// out on the network clock; and the same join again, which Ctrl+N ends with the
// local game at once (not connected yet, the player may leave for a local game,
// and the join's end never replaces it); last a lobby room's join whose lobby never
// takes the connect, which a replay loaded meanwhile ends without a word. (A move
// the room makes to a dead server leads back to the room instead: the test above.)
TEST_F(RoomServerEndToEndTest, AFailedJoinGivesTheLocalGameBackAndSpacePlaysItsTurn) {
  ASSERT_NO_FATAL_FAILURE(install_demo_replay());
  FakeGameServer room;
  ASSERT_TRUE(room.start_script("line KELMORAD 30\nexpect VERSION 0;2 4\\.7\\n\nline ID 0;7\nexpect QUIT\\n\n"))
      << room.errors();
  BlackHole hole;
  TestNetClock clock;
  const std::string refused = "127.0.0.1:1";
  const std::string no_port = "127.0.0.1:99999";
  auto local_game_back = [](const std::string &address, const std::string &reason) {
    return check("the local game is back, the failure said", [address, reason] {
      EXPECT_TRUE(chat_holds_wrapped("Failed to connect to " + address + " " + reason)) << chat_tab_text(0);
      const LocalState *ls = get_local_state();
      EXPECT_EQ(ls->game_type, GAME_TYPE_LOCAL);
      EXPECT_EQ(ls->replay_mode, 0);
      EXPECT_FALSE(net_is_connected());
      EXPECT_FALSE(net_connects_under_way());
      EXPECT_EQ(get_game_state()->match_frame, 0);
      EXPECT_EQ(ls->selected_player, 0);  // the player's fighter, as in every local game
    });
  };
  auto space_plays_a_turn = [] {
    return Stage{"Space plays the local game's turn", [](int f) {
                   if (f == 0) push_key(SDLK_SPACE);
                   return f > 0 && !turn_running() && get_game_state()->match_frame > 0;
                 }};
  };
  script.stages = {
      escape_to_game(),
      check("a local game; a join to a port nothing listens on",
            [&] {
              EXPECT_EQ(get_local_state()->game_type, GAME_TYPE_LOCAL);
              join_game_server(refused.c_str());
            }),
      {"the join fails", [&](int) { return chat_holds_start("Failed to connect to " + refused + " "); }},
      local_game_back(refused, "error in delayed connection, Connection refused"),
      space_plays_a_turn(),
      check("a join that fails before it connects (no port)", [&] { join_game_server(no_port.c_str()); }),
      local_game_back(no_port, "invalid port in " + no_port),
      space_plays_a_turn(),
      join_room(room),
      {"in the room", [](int) { return net_is_connected() && get_local_state()->own_client_id == 7; }},
      check("a join to a listener that never takes the connect", [&] { join_game_server(hole.address().c_str()); }),
      {"the online game the room was left for waits while the join connects, until its limit",
       [&](int f) {
         if (chat_holds_start("Failed to connect to " + hole.address() + " ")) return true;
         EXPECT_EQ(get_local_state()->game_type, GAME_TYPE_ONLINE);
         EXPECT_TRUE(net_connects_under_way());
         if (f == 3) TestNetClock::now_ms += GAME_SERVER_CONNECT_TIMEOUT * 1000;
         return false;
       }},
      local_game_back(hole.address(), "connection timeout"),
      space_plays_a_turn(),
      check("the same join again", [&] { join_game_server(hole.address().c_str()); }),
      {"Ctrl+N while it connects: the local game at once, the join given up",
       [&](int f) {
         if (f == 0) push_key(SDLK_n, KMOD_LCTRL);
         if (get_local_state()->game_type != GAME_TYPE_LOCAL) return false;
         EXPECT_FALSE(net_connects_under_way());
         return true;
       }},
      space_plays_a_turn(),
      {"past the join's limit nothing of it comes back", [&](int f) {
         if (f == 0) TestNetClock::now_ms += GAME_SERVER_CONNECT_TIMEOUT * 1000;
         EXPECT_EQ(get_local_state()->game_type, GAME_TYPE_LOCAL);
         EXPECT_GT(get_game_state()->match_frame, 0) << "the local game started again";
         return f >= 5;
       }},
      check("one failure said, the first join's", [&] {
        EXPECT_EQ(chat_count("Failed to connect to " + hole.address() + " connection timeout"), 1);
      }),
      check("a lobby room's join whose lobby never takes the connect", [&] {
        OnlineConfig config = *net_online_config();
        snprintf(config.lobby_hosts, sizeof config.lobby_hosts, "%s", "kelm%i..invalid");  // never resolve
        snprintf(config.lobby_ip, sizeof config.lobby_ip, "%s", "127.0.0.1");
        config.lobby_port = hole.port();
        net_set_online_config(&config);
        EXPECT_EQ(join_lobby_room("dojo"), 0);
        EXPECT_TRUE(net_connects_under_way());
      }),
      type_line("a replay loaded while the lobby is sought", "/loadreplay demo.rpl",
                [] { return get_local_state()->replay_mode != 0; }),
      {"past every lobby's limit the replay plays on", [&](int f) {
         if (f == 0) TestNetClock::now_ms += 4 * GAME_SERVER_CONNECT_TIMEOUT * 1000;
         EXPECT_NE(get_local_state()->replay_mode, 0) << "the replay was replaced";
         return f >= 5;
       }},
      check("the join was given up without a word", [&] {
        EXPECT_FALSE(net_connects_under_way());
        EXPECT_FALSE(chat_holds_start("Failed to connect to lobbies"));
      }),
  };
  run_script();
  ASSERT_TRUE(room.wait_finished());
  EXPECT_EQ(room.exit_status(), 0) << room.errors();
  EXPECT_EQ(lines_without_pings(room.stop()),
            "mlogin  " + md5_of("") + " 0\nTUTORIAL 0; 0\nVERSION 0;2 4.7\nQUIT\n");
}

// Every way a join can fail once its link is made, or a room in its first seconds:
// a game server that accepts and closes at once or resets, one that never says a
// word (its connect's limit passes on the network clock), one that says a word in
// the chat and then nothing (Space and Ctrl+N meanwhile send nothing and leave the
// join waiting: the client is online and connected, and no room has given it a
// fighter), one of another version (which the client
// leaves), a room that greets and closes; a lobby that refuses the join (SAY or
// DISCONNECT, then a close), that closes or resets after the join, that never
// answers, that answers with a SAY and goes silent, and one whose FORWARD leads to a
// server that accepts and closes; and a game server and a lobby the player leaves
// with /disconnect while the join waits. Each says what happened, gives the local
// game back (not the online game that leaving the last room started, with its
// "Not Connected" and "Waiting.." and no key that helps), and Space plays its turn.
TEST_F(RoomServerEndToEndTest, AJoinLostOrUnansweredGivesTheLocalGameBackAndSpacePlaysItsTurn) {
  TestNetClock clock;
  const std::string login = "mlogin  " + md5_of("") + " 0\nTUTORIAL 0; 0\nVERSION 0;2 4.7\n";
  // A server a lobby's FORWARD leads to.
  FakeGameServer forwarded_to;
  ASSERT_TRUE(forwarded_to.start("accept_and_close")) << forwarded_to.errors();
  const std::string lobby_failed = "Failed to connect to lobbies ";
  struct Case {
    const char *name;
    const char *lobby_host;  // the lobby's own loopback address; null: a game server joined
    const char *scenario;    // a named scenario, or null for script
    std::string script;
    std::vector<std::string> said;  // "@" stands for "Failed to connect to <the fake's address> "
    std::string transcript;
    int exit_status;
    // The network clock passes the limit once the link is up and every line said
    // before the failure is shown.
    bool silent = false;
    const char *gate = nullptr;  // opened once the client is connected
    // Once the link is up and every line before the failure shown: Space and
    // Ctrl+N, which leave the join as it is; or /disconnect typed, which ends it.
    bool keys = false;
    bool disconnect = false;
  };
  const std::vector<Case> cases = {
      {"a game server that accepts and closes at once", nullptr, "accept_and_close", "",
       {"@connection closed"}, "", 0},
      {"a game server that accepts and resets", nullptr, "accept_and_reset", "",
       {"@Connection reset by peer"}, "", 0, false, "connected"},
      {"a game server that never says a word", nullptr, "idle", "", {"@connection timeout"}, "QUIT\n", 143, true},
      {"a game server that says a word and never greets", nullptr, "say_then_silent", "",
       {"welcome to the dojo", "@connection timeout"}, "QUIT\n", 143, true, nullptr, true},
      {"a game server of another version", nullptr, nullptr, "line KELMORAD 29\nexpect QUIT\\n\n",
       {std::string("Wrong version. Please get the new version from ") + net_online_config()->update_site}, "QUIT\n",
       0},
      {"a room that greets and closes at once", nullptr, nullptr,
       "line KELMORAD 30\nexpect VERSION 0;2 4\\.7\\n\nclose\n", {"Disconnected. Lost contact with server"}, login,
       0},
      {"a lobby that refuses with a SAY and closes", "127.0.38.1", nullptr,
       "join dojo\nline SAY 0;dojo is full\nclose\n", {"dojo is full", lobby_failed + "connection closed"},
       "join dojo\n", 0},
      {"a lobby that refuses with a DISCONNECT and closes", "127.0.38.2", nullptr,
       "join dojo\nline DISCONNECT 0;not in dojo today\nclose\n",
       {"not in dojo today", lobby_failed + "connection closed"}, "join dojo\n", 0},
      {"a lobby that closes after the join", "127.0.38.3", nullptr, "join dojo\nclose\n",
       {lobby_failed + "connection closed"}, "join dojo\n", 0},
      {"a lobby that resets after the join", "127.0.38.4", nullptr, "join dojo\nreset\n",
       {lobby_failed + "Connection reset by peer"}, "join dojo\n", 0},
      {"a lobby that never answers", "127.0.38.5", nullptr, "join dojo\nhold\n",
       {lobby_failed + "connection timeout"}, "join dojo\nQUIT\n", 143, true},
      {"a lobby that answers with a SAY and goes silent", "127.0.38.7", "lobby_say_then_silent", "",
       {"dojo opens soon", lobby_failed + "connection timeout"}, "join dojo\nQUIT\n", 143, true},
      {"a lobby whose FORWARD leads to a server that accepts and closes", "127.0.38.6", nullptr,
       "join dojo\nline FORWARD 0;" + forwarded_to.address() + "\nexpect QUIT\\n\n",
       {"Failed to connect to " + forwarded_to.address() + " connection closed"}, "join dojo\nQUIT\n", 0},
      {"a game server left by /disconnect before its greeting", nullptr, "until_quit", "", {"disconnected"}, "QUIT\n",
       0, false, nullptr, false, true},
      {"a lobby left by /disconnect before its move", "127.0.38.8", nullptr, "join dojo\nexpect QUIT\\n\n",
       {"disconnected"}, "join dojo\nQUIT\n", 0, false, nullptr, false, true},
  };
  std::vector<std::unique_ptr<FakeGameServer>> fakes;
  for (const Case &c : cases) {
    fakes.push_back(c.lobby_host ? std::make_unique<FakeGameServer>("fake_lobby_server.py",
                                                                    std::vector<std::string>{"--host", c.lobby_host})
                                 : std::make_unique<FakeGameServer>());
    ASSERT_TRUE(c.scenario ? fakes.back()->start(c.scenario) : fakes.back()->start_script(c.script))
        << c.name << ": " << fakes.back()->errors();
  }
  std::vector<std::vector<std::string>> said(cases.size());
  std::vector<std::vector<int>> said_before(cases.size());
  std::deque<std::string> names;  // the stages' names live as long as the script
  auto stage_name = [&names](const Case &c, const char *what) {
    names.push_back(std::string(c.name) + ": " + what);
    return names.back().c_str();
  };
  script.stages = {escape_to_game()};
  for (size_t i = 0; i < cases.size(); i++) {
    const Case &c = cases[i];
    FakeGameServer &fake = *fakes[i];
    for (const std::string &line : c.said) {
      said[i].push_back(line[0] == '@' ? "Failed to connect to " + fake.address() + " " + line.substr(1) : line);
    }
    script.stages.push_back(check(stage_name(c, "the join"), [&, i] {
      EXPECT_EQ(get_local_state()->game_type, GAME_TYPE_LOCAL);
      said_before[i].clear();
      for (const std::string &line : said[i]) said_before[i].push_back(chat_count_wrapped(line));
      if (c.lobby_host) {
        OnlineConfig config = *net_online_config();
        snprintf(config.lobby_hosts, sizeof config.lobby_hosts, "%s", "kelm%i..invalid");  // never resolve
        snprintf(config.lobby_ip, sizeof config.lobby_ip, "%s", c.lobby_host);
        config.lobby_port = fake.port();
        net_set_online_config(&config);
        EXPECT_EQ(join_lobby_room("dojo"), 0);
      } else {
        EXPECT_EQ(join_game_server(fake.address().c_str()), 0);
      }
    }));
    // The link is up, and every line said before the failure is shown.
    auto waiting = [&, i] {
      if (!net_is_connected() || net_connects_under_way()) return false;
      for (size_t k = 0; k + 1 < said[i].size(); k++) {
        if (chat_count_wrapped(said[i][k]) != said_before[i][k] + 1) return false;
      }
      return true;
    };
    if (c.keys) {
      auto pressed_at = std::make_shared<int>(-1);
      script.stages.push_back({stage_name(c, "Space and Ctrl+N leave the join waiting"), [waiting, pressed_at](int f) {
                                 if (*pressed_at < 0) {
                                   if (!waiting()) return false;
                                   push_key(SDLK_SPACE);
                                   push_key(SDLK_n, KMOD_LCTRL);
                                   *pressed_at = f;
                                   return false;
                                 }
                                 if (f - *pressed_at < 5) return false;
                                 EXPECT_EQ(get_local_state()->game_type, GAME_TYPE_ONLINE);
                                 EXPECT_TRUE(net_is_connected());
                                 EXPECT_EQ(players[0].states_sent, 0);
                                 return true;
                               }});
    }
    if (c.disconnect) {
      script.stages.push_back({stage_name(c, "the join waits"), [waiting](int) { return waiting(); }});
      script.stages.push_back(type_line(stage_name(c, "/disconnect"), "/disconnect", [] { return true; }));
    }
    auto jumped = std::make_shared<bool>(false);
    auto gate_opened = std::make_shared<bool>(false);
    script.stages.push_back({stage_name(c, "the failure is said and the local game is back"), [&, i, waiting, jumped,
                                                                                               gate_opened](int) {
                               const bool link_made = net_is_connected() && !net_connects_under_way();
                               if (c.gate && link_made && !*gate_opened) {
                                 fake.open_gate(c.gate);
                                 *gate_opened = true;
                               }
                               if (c.silent && waiting() && !*jumped) {
                                 TestNetClock::now_ms += GAME_SERVER_CONNECT_TIMEOUT * 1000;
                                 *jumped = true;
                               }
                               for (size_t k = 0; k < said[i].size(); k++) {
                                 if (chat_count_wrapped(said[i][k]) != said_before[i][k] + 1) return false;
                               }
                               return get_local_state()->game_type == GAME_TYPE_LOCAL;
                             }});
    script.stages.push_back(check(stage_name(c, "nothing left of the join"), [] {
      const LocalState *ls = get_local_state();
      EXPECT_EQ(ls->replay_mode, 0);
      EXPECT_FALSE(net_is_connected());
      EXPECT_FALSE(net_connects_under_way());
      EXPECT_EQ(get_game_state()->match_frame, 0);
      EXPECT_EQ(ls->selected_player, 0);
    }));
    script.stages.push_back({stage_name(c, "Space plays the local game's turn"), [](int f) {
                               if (f == 0) push_key(SDLK_SPACE);
                               return f > 0 && !turn_running() && get_game_state()->match_frame > 0;
                             }});
  }
  run_script();
  for (size_t i = 0; i < cases.size(); i++) {
    SCOPED_TRACE(cases[i].name);
    if (cases[i].exit_status == 0) EXPECT_TRUE(fakes[i]->wait_finished());
    EXPECT_EQ(lines_without_pings(fakes[i]->stop()), cases[i].transcript);
    EXPECT_EQ(fakes[i]->exit_status(), cases[i].exit_status) << fakes[i]->errors();
  }
  ASSERT_TRUE(forwarded_to.wait_finished());
  EXPECT_EQ(forwarded_to.stop(), "");
  EXPECT_EQ(forwarded_to.exit_status(), 0) << forwarded_to.errors();
}

// A game server that never greets but starts a game (match_without_greeting): its
// NEWGAME ends the join, so the network clock passing the join's limit mid-match
// fails nothing, the match is played as a joined game (every planning phase's move
// goes out, the one after the last turn too, and the server's WIN ends it), and the
// server's close after the result is a lost room: said as one, the result left on
// show (the local game a failed join gives back came at once), never a failed join.
TEST_F(RoomServerEndToEndTest, AServerThatNeverGreetsHasItsMatchPlayedAsAJoinedGame) {
  TestNetClock clock;
  FakeGameServer room;
  ASSERT_TRUE(room.start("match_without_greeting")) << room.errors();
  const LocalState *local = get_local_state();
  const GameState *g = get_game_state();
  auto result_on_show = [&] {
    return local->game_type == GAME_TYPE_ONLINE && local->server_game && g->game_over == 1 &&
           g->result_frame == 2 * TURN_FRAMES;
  };
  script.stages = {
      escape_to_game(),
      join_room(room),
      {"the server's word is shown and its game begins without a greeting",
       [&](int) {
         if (!local->server_game || local->own_fighter != 0 || chat_count("no greeting here") != 1) return false;
         // Past the join's limit: a join still waiting for a greeting would fail here.
         TestNetClock::now_ms += GAME_SERVER_CONNECT_TIMEOUT * 1000;
         return true;
       }},
      {"the match is played to the server's result", [&](int) { return result_on_show(); }},
      check("the link held through it", [&] {
        EXPECT_TRUE(net_is_connected());
        EXPECT_FALSE(chat_holds_start("Failed to connect"));
        room.open_gate("result_seen");
      }),
      {"the server's close is a lost room", [&](int) { return chat_count("Disconnected. Lost contact with server") == 1; }},
      {"ten frames later the result is still on show", [&](int f) {
         EXPECT_TRUE(result_on_show());
         if (f < 10) return false;
         EXPECT_FALSE(chat_holds_start("Failed to connect"));
         EXPECT_EQ(local->games_started, 2);  // the server's game begun and ended, no other
         return true;
       }},
  };
  run_script();
  ASSERT_TRUE(room.wait_finished());
  EXPECT_EQ(room.exit_status(), 0) << room.errors();
  // No log-in (nothing greeted), and one move a planning phase: before each of the
  // two turns and after the last.
  std::string expected;
  for (int phase = 0; phase < 3; phase++) expected += "GRIP 0;0 0\nJOINT 0;\n";
  const std::string transcript = room.stop();
  EXPECT_EQ(std::regex_replace(lines_without_pings(transcript), std::regex("GRIP 0;\\d+ \\d+\nJOINT 0;[^\n]*\n"),
                               "GRIP 0;0 0\nJOINT 0;\n"),
            expected)
      << transcript;
}

TEST_F(RoomServerEndToEndTest, AStartUpScriptThatReconnectsPlaysTwoGamesWithoutInput) {
  FakeGameServer room;
  // Two turns, then the move after the last, which the room answers with its result.
  const std::string game = std::string(NEW_GAME) + turn_ending_with("line GAME 10;0 0") +
                           turn_ending_with("line GAME 20;0 0") +
                           "expect GRIP 0;\\d+ \\d+\\n\nexpect JOINT 0;( \\d+ \\d+)*\\n\n"
                           "line WIN 20;0 0 1 0 0 0.000000 0.000000 0.000000 0\n";
  ASSERT_TRUE(room.start_script("line KELMORAD 30\n"
                                "expect mlogin kelm [0-9a-f]{32} 0\\n\n"
                                "expect VERSION 0;2 4\\.7\\n\n"
                                "line SERVER 0;lobby Arena\n" +
                                std::string(ROOM_OF_TWO) + game + "await first_game_over\n" + game +
                                "await second_game_over\nhold\n"))
      << room.errors();
  ASSERT_TRUE(dir_.write_file("km_login.dat", login_file_bytes("user kelm\r\npass p4ss\r\n")));
  // The player's own files are asked of a content host that refuses at once.
  ASSERT_NO_FATAL_FAILURE(join_at_start_up(room.address(), "contenthost \"127.0.0.1:1\"\n"));

  LocalState *local = get_local_state();
  GameState *g = get_game_state();
  // A game is over once the server's result has been applied (at its last frame;
  // the frames after the end run on, two a drawn frame).
  auto game_over_at = [&](int games) {
    if (local->games_started != games || g->game_over != 1) return false;
    EXPECT_EQ(g->result_frame, 2 * TURN_FRAMES);
    return true;
  };
  script.stages = {
      {"the start-up script's join connects beside the frames, and the greeting takes the game online",
       [&](int) { return net_is_connected() && local->game_type == 1 && local->own_fighter == 0; }},
      {"the first game's two turns and the move after them go on the reaction deadline, and the server ends it",
       [&](int) { return game_over_at(2); }},
      {"the server starts the second game",
       [&](int f) {
         if (f == 0) room.open_gate("first_game_over");
         return local->server_game && g->game_over == 0 && g->match_frame == 0 && local->games_started == 3;
       }},
      {"its two turns and last move go as well, and the server ends it",
       [&](int) {
         if (!game_over_at(4)) return false;
         room.open_gate("second_game_over");
         EXPECT_TRUE(net_is_connected());
         return true;
       }},
  };
  run_script();

  const std::string transcript = room.stop();
  EXPECT_EQ(room.exit_status(), 143) << "still holding the room: " << room.errors();
  // Three planning phases a game: before each turn and after the last.
  std::string move;
  for (int phase = 0; phase < 6; phase++) move += "GRIP 0;0 0\nJOINT 0;\n";
  EXPECT_EQ(lines_without_pings(transcript),
            "mlogin kelm " + md5_of("p4ss") + " 0\nTUTORIAL 0;kelm 0\nVERSION 0;2 4.7\n" + move)
      << transcript;
}

// A start-up script's join to a server whose connect takes its time (a listener
// that never takes it): the demonstration replay, which would take the game offline
// under the join and drop its connect, stays away while the join is in progress;
// at the connect's limit on the network clock the join fails, says so and gives
// the local game back.
TEST_F(RoomServerEndToEndTest, AStartUpJoinStillConnectingKeepsTheDemonstrationAway) {
  BlackHole hole;
  TestNetClock clock;
  ASSERT_NO_FATAL_FAILURE(join_at_start_up(hole.address(), ""));
  const LocalState *local = get_local_state();
  script.stages = {
      {"the join connects beside the frames, and no demonstration plays under it",
       [&](int f) {
         EXPECT_EQ(local->replay_mode, 0);
         EXPECT_EQ(local->game_type, GAME_TYPE_ONLINE);
         EXPECT_TRUE(net_connects_under_way());
         return f >= 10;
       }},
      {"at its limit the join fails, and the local game is back",
       [&](int f) {
         if (f == 0) TestNetClock::now_ms += GAME_SERVER_CONNECT_TIMEOUT * 1000;
         return chat_holds_start("Failed to connect to " + hole.address() + " connection timeout") &&
                local->game_type == GAME_TYPE_LOCAL;
       }},
      check("nothing left of the join", [&] {
        EXPECT_EQ(local->replay_mode, 0);
        EXPECT_FALSE(net_connects_under_way());
        EXPECT_FALSE(net_is_connected());
      }),
  };
  run_script();
}

// A room plays a game on the shipped static_arena.kmm with that mod's own values,
// then one on the built-in world with 40 frames, turns of 20, engage distance 140,
// a dojo of 300, dismemberment at 70, a pull of 15, points up to 50 and 12 contacts.
// The second game plays those values, as it does on a client whose last game was
// on the built-in world (one that joined the room just now): the online preset
// (120 frames, turns of 10, the earth's pull) went over the line when the world
// before was a mod's, and the client's turn ran 10 frames of a world the server and
// the room's other clients did not simulate. What the client sends is unchanged:
// its login, its version and the one move of the turn.
TEST_F(RoomServerEndToEndTest, TheBuiltInWorldsGameAfterAModsPlaysTheRoomsLine) {
  const std::string arena_payload =
      "700 15,20 1000 0 0 2 120 0 0 static_arena.kmm 0 450 90 0 0 0 1 0 2 0 0 0 0 0 1 0.000000 0.000000 -9.820000 0 0 0 0 8";
  const std::string builtin_payload =
      "40 20 1000 0 0 3 140 1 0 classic 0 300 70 40 0 0 1 0 2 0 0 0 0 0 1 0.000000 0.000000 -15.000000 0 0 0 50 12";
  FakeGameServer room;
  ASSERT_TRUE(room.start_script("line KELMORAD 30\nexpect VERSION 0;2 4\\.7\\n\n" + std::string(ROOM_OF_TWO) +
                                "line NEWGAME 0;" + arena_payload + "\nawait builtin\nline NEWGAME 0;" +
                                builtin_payload + "\n" + turn_ending_with("line GAME 20;0 0") + "hold\n"))
      << room.errors();

  GameState *g = get_game_state();
  LocalState *local = get_local_state();
  bool turn_seen_running = false;
  script.stages = {
      escape_to_game(),
      join_room(room),
      {"the room's game on static_arena.kmm stands",
       [&](int) {
         if (!local->server_game || local->games_started != 1 || strcmp(get_rules()->mod, "static_arena.kmm") != 0) {
           return false;
         }
         EXPECT_EQ(get_rules()->matchframes, 700);
         room.open_gate("builtin");
         return true;
       }},
      {"the built-in world's game plays the room's line",
       [&](int) {
         if (!local->server_game || local->games_started != 2) return false;
         const RuleSet *rules = get_rules();
         EXPECT_STREQ(rules->mod, "classic");
         EXPECT_EQ(rules->matchframes, 40);
         EXPECT_STREQ(get_rule_text("turnframes", rules), "20");
         EXPECT_EQ(rules->flags, 3);
         EXPECT_EQ(rules->engagedistance, 140);
         EXPECT_EQ(rules->damage, 1);
         EXPECT_EQ(rules->dojotype, 1);
         EXPECT_EQ(rules->dojosize, 300);
         EXPECT_EQ(rules->dismemberthreshold, 70);
         EXPECT_EQ(rules->fracturethreshold, 40);
         EXPECT_STREQ(get_rule_text("gravity", rules), "0.00 0.00 -15.00");
         EXPECT_EQ(rules->pointthreshold, 50);
         EXPECT_EQ(rules->maxcontacts, 12);
         dVector3 pull;
         dWorldGetGravity(get_world(), pull);
         EXPECT_EQ(pull[2], -15.0);
         EXPECT_EQ(local->own_fighter, 0);
         return true;
       }},
      {"Space: its first turn runs 20 frames",
       [&](int f) {
         if (f == 0) push_key(SDLK_SPACE);
         if (turn_running()) turn_seen_running = true;
         if (!turn_seen_running || turn_running()) return false;
         EXPECT_EQ(g->match_frame, 20);
         return true;
       }},
  };
  run_script();

  const std::string transcript = room.stop();
  EXPECT_EQ(room.exit_status(), 143) << "still holding the room: " << room.errors();
  EXPECT_EQ(lines_without_pings(transcript),
            "mlogin  " + md5_of("") + " 0\nTUTORIAL 0; 0\nVERSION 0;2 4.7\nGRIP 0;0 0\nJOINT 0;\n")
      << transcript;
}

namespace {

// The state lines of each turn of the two_turns scenario (fighter 0's text lines,
// fighter 1's P_ blocks) as scenario commands, each turn's taken in turn: QAT 0,
// P_QAT 1, POS 0, P_POS 1 and so on.
std::vector<std::vector<std::string>> mixed_state_lines_of_two_turns() {
  std::ifstream in(std::string(KELMORAD_FAKES_DIR) + "/scenarios/two_turns.txt");
  std::vector<std::vector<std::string>> turns;
  std::vector<std::string> text, blocks;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("line QAT") || line.starts_with("line POS") || line.starts_with("line LINVEL") ||
        line.starts_with("line ANGVEL")) {
      text.push_back(line);
    } else if (line.starts_with("block P_")) {
      blocks.push_back(line);
    } else if (line.starts_with("line GAME")) {
      turns.emplace_back();
      for (size_t i = 0; i < text.size() || i < blocks.size(); i++) {
        if (i < text.size()) turns.back().push_back(text[i]);
        if (i < blocks.size()) turns.back().push_back(blocks[i]);
      }
      text.clear();
      blocks.clear();
    }
  }
  return turns;
}

// A scenario's "line TEXT" sent in two writes, cut in the middle of its text: the
// first half, then a wait on the gate cutN (N counting the cut lines from 0) that
// the test opens once the client has read that half alone (release_read_halves),
// so every such line reaches the game across two passes. A block line goes whole.
struct CutLines {
  std::vector<std::string> halves;  // the first half of cut line N
  size_t released = 0;              // the gates opened so far
  std::string cut(const std::string &command) {
    if (!command.starts_with("line ")) return command + "\n";
    const std::string text = command.substr(5);
    const std::string half = text.substr(0, text.size() / 2);
    const std::string gate = "cut" + std::to_string(halves.size());
    halves.push_back(half);
    return "send " + half + "\nawait " + gate + "\nsend " + text.substr(half.size()) + "\\n\n";
  }
  // Opens the next cut's gate once the game's connection holds its first half as
  // the start of a line still to come.
  void release_read_halves(FakeGameServer &room) {
    if (released == halves.size()) return;
    const ServerConnection *connection = get_server_connection();
    if (!connection) return;
    const std::string_view unread = connection->unread();
    const std::string &half = halves[released];
    if (!unread.ends_with(half)) return;
    if (unread.size() > half.size() && unread[unread.size() - half.size() - 1] != '\n') return;
    room.open_gate("cut" + std::to_string(released));
    released++;
  }
};

// The room's lines that make this client (id 7) fighter own and ziz (id 9) the other.
std::string room_with_own_fighter(int own) {
  const std::string kelm = "7 0 0 0 0 0 kelm 0 0 0 0 0 0 0\n";
  const std::string ziz = "9 0 0 0 0 0 ziz 0 0 0 0 0 0 0\n";
  return "line ID 0;7\nline BOUT 0;" + (own == 0 ? kelm : ziz) + "line BOUT 1;" + (own == 0 ? ziz : kelm) +
         "line BOUT 2;-1 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
}

class SlowFramesRoomTest : public RoomServerEndToEndTest, public ::testing::WithParamInterface<int> {};

}  // namespace

// A room that plays its game as a server written from the protocol does, against
// frames slowed to two a second: after each of the two turns and after the last,
// it waits for the client's move, then for thirty drawn frames more (fifteen
// seconds of the game's clock, fifteen reaction deadlines), makes sure no second
// move came, and only then answers: a turn's moves, both fighters' states (text
// lines and P_ blocks in turn) and its GAME line, every line cut in two writes; the
// answer to the move after the last turn is its WIN. The second move is the
// player's Space, the others the reaction deadline's. The match ends where the
// server ends it, with exactly one move a planning phase, the last one included.
TEST_P(SlowFramesRoomTest, OneMoveEachPlanningPhaseTheLastOneIncludedThenTheServersWin) {
  const int own = GetParam();
  const std::string f = std::to_string(own);
  const std::string other = std::to_string(1 - own);
  const std::vector<std::vector<std::string>> states = mixed_state_lines_of_two_turns();
  ASSERT_EQ(states.size(), 2u);
  CutLines cuts;
  // The turn ending at frame end: the moves of both fighters (the other fighter
  // holds four joints), the states, the breaks and the GAME line.
  auto answer = [&](int turn, int end) {
    std::vector<std::string> lines = {"line GRIP " + f + ";0 0", "line JOINT " + f + ";", "line GRIP " + other + ";0 0",
                                      "line JOINT " + other + "; 0 3 1 3 2 3 3 3"};
    lines.insert(lines.end(), states[turn].begin(), states[turn].end());
    for (const char *l : {"line CRUSH 0;", "line CRUSH 1;", "line FRACT 0;", "line FRACT 1;"}) lines.push_back(l);
    lines.push_back("line GAME " + std::to_string(end) + ";0 0");
    std::string out;
    for (const std::string &l : lines) out += cuts.cut(l);
    return out;
  };
  const std::string move = "expect GRIP " + f + ";\\d+ \\d+\\nJOINT " + f + ";[^\\n]*\\n\n";
  // Once the test opens the phase's gate, no second move may have come.
  auto phase = [&](int k) { return move + "await phase" + std::to_string(k) + "\nabsent GRIP\n"; };
  const std::string win =
      "line WIN " + std::to_string(2 * TURN_FRAMES) + ";" + f + " 0 1 0 0 0.000000 0.000000 0.000000 0";
  FakeGameServer room;
  ASSERT_TRUE(room.start_script("line KELMORAD 30\nexpect VERSION 0;2 4\\.7\\n\n" + room_with_own_fighter(own) +
                                NEW_GAME + phase(0) + answer(0, TURN_FRAMES) + phase(1) +
                                answer(1, 2 * TURN_FRAMES) + phase(2) + cuts.cut(win) + "hold\n"))
      << room.errors();

  GameState *g = get_game_state();
  LocalState *local = get_local_state();
  // Two display passes a drawn frame (framerate 30), a quarter of a second each.
  game_clock_step_ms = 250;
  constexpr int WAIT_FRAMES = 30;
  // The planning phase after turn k (k 0: before the first): the move goes out, by
  // Space when asked, and the room is let go on thirty drawn frames later.
  auto planning_phase = [&](int k, bool space) {
    auto committed_at = std::make_shared<int>(-1);
    auto pressed = std::make_shared<bool>(false);
    return Stage{"a planning phase: one move, then thirty drawn frames of deadlines", [=, &room, &cuts](int frame) {
                   cuts.release_read_halves(room);
                   const bool planning = local->server_game && local->own_fighter == own && !turn_running() &&
                                         g->match_frame == k * TURN_FRAMES && g->game_over == 0;
                   if (!planning) return false;
                   if (space && !*pressed && !players[own].states_sent) {
                     push_key(SDLK_SPACE);
                     *pressed = true;
                   }
                   if (!players[own].states_sent) return false;
                   if (*committed_at < 0) *committed_at = frame;
                   if (frame - *committed_at < WAIT_FRAMES) return false;
                   room.open_gate("phase" + std::to_string(k));
                   return true;
                 }};
  };
  script.stages = {escape_to_game(),
                   join_room(room),
                   planning_phase(0, false),
                   planning_phase(1, true),
                   planning_phase(2, false),
                   {"the room's WIN ends the match at its last frame", [&](int) {
                      cuts.release_read_halves(room);
                      if (g->game_over != 1) return false;
                      EXPECT_EQ(g->result_frame, 2 * TURN_FRAMES);
                      return true;
                    }}};
  run_script();
  EXPECT_EQ(cuts.released, cuts.halves.size()) << "every cut line reached the game in two passes";

  const std::string transcript = room.stop();
  EXPECT_EQ(room.exit_status(), 143) << "a second move came, or the room was not played to its end: "
                                     << room.errors();
  std::string expected = "mlogin  " + md5_of("") + " 0\nTUTORIAL 0; 0\nVERSION 0;2 4.7\n";
  for (int k = 0; k < 3; k++) expected += "GRIP " + f + ";0 0\nJOINT " + f + ";\n";
  EXPECT_EQ(std::regex_replace(lines_without_pings(transcript),
                               std::regex("GRIP " + f + ";\\d+ \\d+\nJOINT " + f + ";[^\n]*\n"),
                               "GRIP " + f + ";0 0\nJOINT " + f + ";\n"),
            expected)
      << transcript;
}

INSTANTIATE_TEST_SUITE_P(BothFighters, SlowFramesRoomTest, ::testing::Values(0, 1));

}  // namespace test_room_server_e2e
