// The game server's greeting and room moves: the log-in lines after "KELMORAD 30"
// in their order (the statistics file sent and deleted, kept when a write fails),
// a wrong version refused, FORWARD with and without a lobby address and to a dead
// one, JOIN through the lobby endpoints, KELMLOBBY and UGC, and the joins'
// leaving of the old room; lines sent while a join connects, a lobby that never
// answers a join, a game server's join that ends at its greeting, a join ended by
// /disconnect, and a lost link told once. Against a socket-pair peer and the
// loopback fakes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "net/account.h"
#include "net/dispatch.h"
#include "net/downloads.h"
#include "net/lobby_links.h"
#include "net/matchmake.h"
#include "net/net_events.h"
#include "net/room_moves.h"
#include "net/services.h"
#include "net/turn_commit.h"
#include "net_hook_probe.h"
#include "options/options.h"
#include "sim/game_state.h"
#include "support/black_hole.h"
#include "support/connects.h"
#include "support/fake_game_server.h"
#include "support/game_server_link.h"
#include "support/hang_limit.h"
#include "support/test_env.h"

namespace {

const char kLogin[] = "mlogin kelm b058e81b60a2a6332a31c8c964cea413 0\n";

void dispatch(const char *text) {
  char line[SERVER_LINE_SIZE];
  snprintf(line, sizeof line, "%s", text);
  NetReader reader{};
  parse_cmd(NET_READER_GAME_SERVER, line, &reader);
}

class RoomMovesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 5; i++) saved_[i] = find_net_command(kWords[i])->game_server;
    install_room_move_commands();
    beginner_ = option_value(OPTION_BEGINNER);
    autoupdate_ = option_value(OPTION_AUTOUPDATE);
    set_option(OPTION_BEGINNER, 0);
    create_lobby_links();
    saved_config_ = *net_online_config();
  }
  void TearDown() override {
    destroy_lobby_links();
    // The room's moves counted, the room joined and the last server: the next test
    // starts as a new game would.
    net_forget_session();
    net_set_online_config(&saved_config_);
    for (int i = 0; i < 5; i++) net_set_handler(NET_READER_GAME_SERVER, kWords[i], saved_[i]);
    set_option(OPTION_BEGINNER, beginner_);
    set_option(OPTION_AUTOUPDATE, autoupdate_);
  }
  // Runs the joins under way to their end, reads and dispatches the registered
  // connection's lines until done() holds or the peer sends nothing more within 10 s.
  template <typename Done>
  static bool serve_until(Done done) {
    NetReader reader{};
    static char buffer[SERVER_LINE_SIZE];
    for (int i = 0; i < 100 && !done(); i++) {
      if (!finish_connects() || done()) break;
      ServerConnection *connection = get_server_connection();
      if (!connection->is_connected() || connection->wait_readable(TEST_HANG_SECONDS) <= 0) return done();
      net_read_and_dispatch(connection, buffer, &reader);
    }
    return done();
  }

  static constexpr const char *kWords[5] = {"KELMORAD", "FORWARD", "JOIN", "KELMLOBBY", "UGC"};
  NetHandler saved_[5] = {};
  int beginner_ = 0;
  int autoupdate_ = 0;
  OnlineConfig saved_config_{};
  NetHookProbe hooks_;
  TempGameDir dir_;
  // The network's limits (a join's connect, a lobby's answer) wait for the test; a
  // test that reaches one steps a clock of its own.
  TestNetClock clock_;
};

std::string file_text(const char *path) {
  std::string text;
  if (FILE *f = fopen(path, "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    fclose(f);
  }
  return text;
}

// The next line the connection's peer sends, read and dispatched as the poll does:
// net_read_and_dispatch's result, 1 when nothing came within the hang limit.
int read_next_line(ServerConnection &connection) {
  static char buffer[SERVER_LINE_SIZE];
  NetReader reader{};
  if (connection.wait_readable(TEST_HANG_SECONDS) <= 0) return 1;
  return net_read_and_dispatch(&connection, buffer, &reader);
}

}  // namespace

// "KELMORAD 30": the log-in, the two statistics lines, TUTORIAL and VERSION in
// this order, the file deleted, then the fresh online game.
TEST_F(RoomMovesTest, AcceptedGreetingSendsTheLoginLinesInOrder) {
  ASSERT_TRUE(dir_.write_file("data/stats.dat", "STATS 0;kills 3\nSTATS 0;games 7\n"));
  GameServerLink link;
  dispatch("KELMORAD 30\n");
  EXPECT_EQ(link.received(), std::string(kLogin) + "STATS 0;kills 3\nSTATS 0;games 7\nTUTORIAL 0;kelm 0\n" +
                                 "VERSION 0;2 4.7\n");
  EXPECT_EQ(file_text("data/stats.dat"), "");
  EXPECT_NE(access("data/stats.dat", F_OK), 0);
  EXPECT_EQ(hooks_.online_games, 1);
  EXPECT_EQ(hooks_.chat, std::vector<std::string>{});

  // Without a statistics file the tutorial line still goes; "beginner" is sent.
  set_option(OPTION_BEGINNER, 1);
  dispatch("KELMORAD 30\n");
  EXPECT_EQ(link.received(), std::string(kLogin) + "TUTORIAL 0;kelm 1\nVERSION 0;2 4.7\n");
}

TEST_F(RoomMovesTest, WrongVersionIsRefusedAndDisconnects) {
  for (const char *line : {"KELMORAD 31\n", "KELMORAD 29\n"}) {
    SCOPED_TRACE(line);
    GameServerLink link;
    hooks_.chat.clear();
    dispatch(line);
    EXPECT_EQ(link.received(), "QUIT\n");  // the goodbye, nothing of the log-in
    EXPECT_FALSE(net_is_connected());
    EXPECT_EQ(hooks_.chat, std::vector<std::string>{
                               "room 4 Wrong version. Please get the new version from " +
                               std::string(net_online_config()->update_site)});
    EXPECT_EQ(hooks_.online_games, 0);
  }
}

// A write that fails while the statistics go out: lost contact once, the file
// stays for the next log-in, no further line is tried.
TEST_F(RoomMovesTest, StatisticsStayWhenAWriteFails) {
  std::string stats;
  for (int i = 0; i < 400; i++) stats += "STATS 0;" + std::string(4000, 'k') + "\n";
  ASSERT_TRUE(dir_.write_file("data/stats.dat", stats));
  GameServerLink link;
  link.connection().send_limit_ms = 50;  // the peer never reads
  dispatch("KELMORAD 30\n");
  EXPECT_FALSE(net_is_connected());
  EXPECT_EQ(file_text("data/stats.dat"), stats);
  EXPECT_EQ(hooks_.chat, std::vector<std::string>{});  // the lost contact is a connection notice
  EXPECT_EQ(hooks_.online_games, 1);
  EXPECT_EQ(link.received().rfind(kLogin, 0), 0u);
}

// FORWARD without a lobby address moves to the named server; to a dead one it goes
// back where it came from.
TEST_F(RoomMovesTest, ForwardMovesAndComesBackFromADeadAddress) {
  FakeGameServer second;
  ASSERT_TRUE(second.start_script("line KELMORAD 30\nexpect VERSION 0;2 4\\.7\\n\nexpect QUIT\\n\n"))
      << second.errors();
  FakeGameServer first;
  ASSERT_TRUE(first.start_script("line FORWARD 0;127.0.0.1:1\nexpect QUIT\\n\naccept\nline FORWARD 0;" +
                                 second.address() + "\nexpect QUIT\\n\n"))
      << first.errors();
  ServerConnection connection;
  lobby_endpoints_init(&connection);

  ASSERT_EQ(join_game_server(first.address().c_str()), 0);
  EXPECT_EQ(hooks_.room_name, "game");
  EXPECT_EQ(hooks_.room_games, 1);
  // The dead address fails, and the client joins the first server again.
  ASSERT_TRUE(serve_until([&] { return hooks_.room_games == 3; }));
  char address[64];
  net_address_text(address, sizeof address);
  EXPECT_EQ(address, first.address());
  // Then on to the second, which greets and gets the log-in.
  ASSERT_TRUE(serve_until([&] { return hooks_.online_games == 1; }));
  net_address_text(address, sizeof address);
  EXPECT_EQ(address, second.address());
  // Every move led somewhere: the game never fell back to a local one.
  EXPECT_EQ(hooks_.failed_join_games, 0);
  connection.close();
  lobby_endpoints_init(nullptr);

  ASSERT_TRUE(first.wait_finished());
  EXPECT_EQ(first.stop(), "QUIT\nQUIT\n");
  ASSERT_TRUE(second.wait_finished());
  EXPECT_EQ(second.stop(), std::string(kLogin) + "TUTORIAL 0;kelm 0\nVERSION 0;2 4.7\nQUIT\n");
}

// FORWARD with a lobby address joins both: the game server, and lobby link 0 with
// the account's log-in, in the tab "Game" made the main tab.
TEST_F(RoomMovesTest, ForwardWithALobbyAddressJoinsBoth) {
  FakeGameServer lobby("fake_lobby_server.py", {"--host", "127.0.27.10"});
  ASSERT_TRUE(lobby.start_script("login kelm p4ss\nexpect QUIT\\n\n")) << lobby.errors();
  FakeGameServer second;
  ASSERT_TRUE(second.start_script("expect QUIT\\n\n")) << second.errors();
  GameServerLink link;
  dispatch(("FORWARD 0;" + second.address() + " 127.0.27.10:" + std::to_string(lobby.port()) + "\n").c_str());
  EXPECT_EQ(link.received(), "QUIT\n");
  ASSERT_TRUE(finish_connects());
  char address[64];
  net_address_text(address, sizeof address);
  EXPECT_EQ(address, second.address());
  EXPECT_TRUE(lobby_link(0)->is_connected());
  EXPECT_EQ(hooks_.tabs, (std::vector<std::string>{"game", "0 lobby Lobby"}));
  get_server_connection()->close();
  destroy_lobby_links();
  ASSERT_TRUE(lobby.wait_finished());
  EXPECT_EQ(lobby.stop(), "mlogin kelm b058e81b60a2a6332a31c8c964cea413 0\nSPEC\nQUIT\n");
  EXPECT_EQ(lobby.exit_status(), 0) << lobby.errors();
}

// A FORWARD with a lobby address to a server that cannot be reached comes back as
// well (the lobby link joined beside it), and an overlong first word is cut at 255
// characters, its rest never read as a lobby address; reconnect still names the
// room the client came from.
TEST_F(RoomMovesTest, FailedForwardsComeBackAndReconnectStaysWithTheRoom) {
  FakeGameServer lobby("fake_lobby_server.py", {"--host", "127.0.27.12"});
  ASSERT_TRUE(lobby.start_script("expect SPEC\\n\nhold\n")) << lobby.errors();
  const std::string overlong = "127.0.0.1:1" + std::string(289, '9');
  FakeGameServer room;
  ASSERT_TRUE(room.start_script("line FORWARD 0;127.0.0.1:1 127.0.27.12:" + std::to_string(lobby.port()) +
                                "\nexpect QUIT\\n\naccept\nline FORWARD 0;" + overlong +
                                "\nexpect QUIT\\n\naccept\nexpect QUIT\\n\n"))
      << room.errors();
  ServerConnection connection;
  lobby_endpoints_init(&connection);

  ASSERT_EQ(join_game_server(room.address().c_str()), 0);
  // The dead server with a lobby: left, failed, and back in the room.
  ASSERT_TRUE(serve_until([&] { return hooks_.room_games == 3 && net_is_connected(); }));
  EXPECT_STREQ(net_last_game_server(), room.address().c_str());
  EXPECT_TRUE(lobby_link(0)->is_connected());
  EXPECT_EQ(hooks_.tabs, (std::vector<std::string>{"game", "0 lobby Lobby"}));
  // The overlong word: no lobby join (no second game tab), back again.
  hooks_.tabs.clear();
  ASSERT_TRUE(serve_until([&] { return hooks_.room_games == 5 && net_is_connected(); }));
  EXPECT_EQ(hooks_.tabs, std::vector<std::string>{});
  EXPECT_STREQ(net_last_game_server(), room.address().c_str());
  char address[64];
  net_address_text(address, sizeof address);
  EXPECT_EQ(address, room.address());
  EXPECT_EQ(hooks_.failed_join_games, 0);

  connection.close();
  lobby_endpoints_init(nullptr);
  destroy_lobby_links();
  ASSERT_TRUE(room.wait_finished());
  EXPECT_EQ(room.stop(), "QUIT\nQUIT\nQUIT\n");
  lobby.stop();
}

// A join that fails leaves the address reconnect joins as it was.
TEST_F(RoomMovesTest, AFailedJoinIsNotRemembered) {
  FakeGameServer room;
  ASSERT_TRUE(room.start_script("expect QUIT\\n\n")) << room.errors();
  ServerConnection connection;
  lobby_endpoints_init(&connection);
  ASSERT_EQ(join_game_server(room.address().c_str()), 0);
  ASSERT_TRUE(finish_connects());
  EXPECT_STREQ(net_last_game_server(), room.address().c_str());
  EXPECT_EQ(join_game_server("127.0.0.1:1"), 0);  // under way
  ASSERT_TRUE(finish_connects());
  EXPECT_FALSE(net_is_connected());
  EXPECT_STREQ(net_last_game_server(), room.address().c_str());
  connection.close();
  lobby_endpoints_init(nullptr);
  ASSERT_TRUE(room.wait_finished());
  EXPECT_EQ(room.stop(), "QUIT\n");
}

// JOIN leaves the game server and joins the room through the lobby endpoints;
// KELMLOBBY from there asks for the remembered room again. An over-long room is
// refused without a connection.
TEST_F(RoomMovesTest, JoinThenKelmlobbyAndAnOverlongRoom) {
  FakeGameServer lobby("fake_lobby_server.py", {"--host", "127.0.27.11"});
  ASSERT_TRUE(lobby.start_script("join dojo\nline KELMLOBBY 0;\njoin dojo\nexpect QUIT\\n\n")) << lobby.errors();
  OnlineConfig config = *net_online_config();
  snprintf(config.lobby_hosts, sizeof config.lobby_hosts, "127.0.27.%s", "%i");
  snprintf(config.lobby_ip, sizeof config.lobby_ip, "127.0.27.11");
  config.lobby_port = lobby.port();
  net_set_online_config(&config);
  GameServerLink link;
  lobby_use_endpoint(3);

  dispatch("JOIN 0;  dojo \n");
  EXPECT_EQ(link.received(), "QUIT\n");
  ASSERT_TRUE(finish_connects());
  EXPECT_STREQ(net_lobby_room(), "dojo");
  EXPECT_EQ(hooks_.room_games, 1);
  ServerConnection *connection = get_server_connection();
  ASSERT_TRUE(connection->wait_readable(TEST_HANG_SECONDS) > 0);
  static char buffer[SERVER_LINE_SIZE];
  NetReader reader{};
  ASSERT_EQ(net_read_and_dispatch(connection, buffer, &reader), 0);  // KELMLOBBY

  const std::string room(4000, 'r');
  hooks_.chat.clear();
  testing::internal::CaptureStderr();
  EXPECT_EQ(hooks_.failed_join_games, 0);
  EXPECT_EQ(join_lobby_room(room.c_str()), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(net_is_connected());
  EXPECT_STREQ(net_lobby_room(), "dojo");
  // The room was left for the refused join: the game falls back to a local one.
  EXPECT_EQ(hooks_.failed_join_games, 1);

  ASSERT_TRUE(lobby.wait_finished());
  EXPECT_EQ(lobby.exit_status(), 0) << lobby.errors();
  EXPECT_EQ(lobby.stop(), "join dojo\njoin dojo\nQUIT\n");
}

// An offer is queued only with an id and "autoupdate" on, and never reaches the
// game server or the chat.
TEST_F(RoomMovesTest, UgcIsQueuedOnlyWithAnIdAndAutoupdate) {
  GameServerLink link;
  OnlineConfig config = *net_online_config();
  snprintf(config.content_host, sizeof config.content_host, "127.0.0.1:1");
  net_set_online_config(&config);
  create_downloader();
  for (int autoupdate : {0, 1}) {
    set_option(OPTION_AUTOUPDATE, autoupdate);
    dispatch("UGC -1;http://127.0.0.1:1/a.tga custom/orvan/a.tga 0\n");
    EXPECT_EQ(download_jobs_waiting(), 0) << autoupdate;
    dispatch("UGC 4;http://127.0.0.1:1/a.tga custom/orvan/a.tga 0\n");
    EXPECT_EQ(download_jobs_waiting(), autoupdate) << autoupdate;
  }
  destroy_downloader();
  EXPECT_EQ(download_jobs_waiting(), 0);
  EXPECT_EQ(link.received(), "");
  EXPECT_EQ(hooks_.chat, std::vector<std::string>{});
}

// An offer may come from the offering server's own host, or a host of the online
// configuration; from any other it is refused with one line on stderr.
TEST_F(RoomMovesTest, UgcFromAHostNeitherConfiguredNorTheServersIsRefused) {
  FakeGameServer room;
  ASSERT_TRUE(room.start_script("expect QUIT\\n\n")) << room.errors();
  ServerConnection connection;
  lobby_endpoints_init(&connection);
  ASSERT_EQ(connection.connect(room.address().c_str(), TEST_HANG_SECONDS), 0);
  set_option(OPTION_AUTOUPDATE, 1);
  OnlineConfig config = *net_online_config();
  snprintf(config.download_hosts[2], sizeof config.download_hosts[2], "extra.kelm.invalid");
  net_set_online_config(&config);
  create_downloader();
  testing::internal::CaptureStderr();
  dispatch("UGC 1;http://127.0.0.1:1/a.tga custom/orvan/a.tga 0\n");  // the server's own host
  dispatch("UGC 2;http://EXTRA.kelm.invalid/b.tga custom/orvan/b.tga 0\n");
  dispatch("UGC 3;http://elsewhere.invalid/c.tga custom/orvan/c.tga 0\n");
  dispatch("UGC 4;http://extra.kelm.invalid@elsewhere.invalid/d.tga custom/orvan/d.tga 0\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "download refused: elsewhere.invalid is not a host content may come from\n"
            "download refused: elsewhere.invalid is not a host content may come from\n");
  EXPECT_EQ(download_jobs_waiting(), 2);
  destroy_downloader();
  connection.close();
  lobby_endpoints_init(nullptr);
  room.stop();
}

// Caller text never splits a line, and NICK keeps only what a file name may hold.
TEST_F(RoomMovesTest, CallerTextLosesItsLineBreaks) {
  GameServerLink link;
  net_send_kick("ziz\nQUIT");
  net_send_whisper("kel\rm", "hi\r\nthere");
  net_send_nudge("a");
  net_send_lockdown();
  net_send_knockout();
  net_send_rpg("b");
  net_send_matchmakemod("c");
  EXPECT_EQ(link.received(),
            "kick zizQUIT\nwhisper kelm hithere\nnudge a\nlockdown\nknockout\nrpg b\nmatchmakemod c\n");
  struct Nick {
    const char *given;
    const char *stored;
  };
  const Nick nicks[] = {{"kelm", "kelm"}, {"", "Unnamed"}, {"ke/l\\m", "kelm"}, {"/\\", "Unnamed"},
                        {"a\nb", "ab"}};
  for (const Nick &n : nicks) {
    SCOPED_TRACE(n.given);
    net_send_nick(n.given);
    EXPECT_STREQ(get_login_user(), n.stored);
    EXPECT_EQ(link.received(), "NICK " + std::string(n.stored) + "\n");
  }
}

// Every join leaves the old room first, and with it the wait for a match: the
// matchmaking flag is cleared whether the join then succeeds or not.
TEST_F(RoomMovesTest, EveryJoinClearsTheMatchmakingFlag) {
  const std::string long_room(4000, 'r');
  const struct {
    const char *name;
    std::function<void()> join;
  } joins[] = {
      {"a game server", [] { join_game_server("127.0.0.1:1"); }},
      {"a game server and a lobby", [] { join_game_server_and_lobby("127.0.0.1:1", "127.0.0.1:1"); }},
      {"a lobby room", [&] { join_lobby_room(long_room.c_str()); }},
  };
  for (const auto &j : joins) {
    SCOPED_TRACE(j.name);
    matchmake_flag = 1;
    testing::internal::CaptureStderr();
    j.join();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(matchmake_flag, 0);
  }
}

namespace {

// The chat lines of net_events.connection_notice while it lives.
class ChatRecorder {
 public:
  ChatRecorder() : saved_(net_events.connection_notice) {
    lines_ = &lines;
    net_events.connection_notice = [](const char *text, int) { lines_->push_back(text); };
  }
  ~ChatRecorder() {
    net_events.connection_notice = saved_;
    lines_ = nullptr;
  }
  int count_starting(const std::string &start) const {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string &l) { return l.rfind(start, 0) == 0; }));
  }
  std::vector<std::string> lines;

 private:
  static inline std::vector<std::string> *lines_ = nullptr;
  void (*saved_)(const char *, int);
};

// A visit of a fake that sends the client on to the address in its gate "to".
std::string forward_visit(bool first) {
  return std::string(first ? "" : "accept\n") + "line FORWARD 0;@GATE:to@\nexpect QUIT\\n\n";
}

}  // namespace

// Two rooms that send the client to each other for ever: five moves are followed,
// the sixth is refused with one message and the client stays where it is; a
// seventh says nothing more.
TEST_F(RoomMovesTest, AForwardLoopEndsAfterFiveMovesWithOneMessage) {
  get_local_state()->server_game = 0;
  ChatRecorder chat;
  FakeGameServer a, b;
  // A: the player's join and the client's two returns, each sent on to B.
  ASSERT_TRUE(a.start_script("await to\n" + forward_visit(true) + forward_visit(false) + forward_visit(false)))
      << a.errors();
  // B: three arrivals; the first two sent back to A, the third sent on twice and
  // then asked for the lobby room, to show the client is still there.
  ASSERT_TRUE(b.start_script("await to\n" + forward_visit(true) + forward_visit(false) +
                             "accept\nline FORWARD 0;@GATE:to@\nline FORWARD 0;@GATE:to@\nline KELMLOBBY 0;\n"
                             "expect join [^\\n]*\\n\n"))
      << b.errors();
  a.open_gate("to", b.address() + "\n");
  b.open_gate("to", a.address() + "\n");
  ServerConnection connection;
  lobby_endpoints_init(&connection);

  ASSERT_EQ(join_game_server(a.address().c_str()), 0);
  // B ends its last visit once the client asked for the room.
  ASSERT_TRUE(serve_until([&] { return chat.count_starting("Stopped after") > 0 && !net_is_connected(); }));
  EXPECT_EQ(chat.count_starting("Connected to " + a.address()), 3);
  EXPECT_EQ(chat.count_starting("Connected to " + b.address()), 3);
  EXPECT_EQ(chat.count_starting("Stopped after"), 1);
  EXPECT_EQ(std::count(chat.lines.begin(), chat.lines.end(),
                       "Stopped after 5 moves without a turn of yours; staying on " + b.address()),
            1);
  connection.close();
  lobby_endpoints_init(nullptr);

  ASSERT_TRUE(a.wait_finished());
  EXPECT_EQ(a.exit_status(), 0) << a.errors();
  EXPECT_EQ(a.stop(), "QUIT\nQUIT\nQUIT\n");
  ASSERT_TRUE(b.wait_finished());
  EXPECT_EQ(b.exit_status(), 0) << b.errors();
  EXPECT_EQ(b.stop(), "QUIT\nQUIT\njoin " + std::string(net_lobby_room()) + "\n");
}

// Two servers that send the client to each other, each visit starting a game
// (the mark the room's NEWGAME leaves) before its FORWARD: a game only started is
// no reason to follow for ever. Five moves, one message, the client stays. A turn
// the player plays in a room is: a pair that plays a turn with the client on every
// visit is followed every time.
TEST_F(RoomMovesTest, OnlyATurnPlayedBetweenMovesStartsTheCountAfresh) {
  const struct {
    const char *name;
    bool turns;    // the client plays a turn on every visit
    int followed;  // moves the client follows
  } cases[] = {{"a game started before every move", false, NET_ROOM_MOVES_MAX},
               {"a turn played on every visit", true, NET_ROOM_MOVES_MAX + 2}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ChatRecorder chat;
    // The visits alternate between a and b, a's first. On each: the client's turn
    // when it plays one, then the move on; on the last, where the client stays
    // (its move refused, or no move sent), the lobby room is asked for: the
    // client is still there.
    const std::string turn = c.turns ? "expect GRIP 0;\\d+ \\d+\\n\nexpect JOINT 0;[^\\n]*\\n\n" : "";
    std::string scripts[2] = {"await to\n", "await to\n"};
    const int visits = c.followed + 1;
    for (int v = 0; v < visits; v++) {
      std::string &script = scripts[v % 2];
      if (v >= 2) script += "accept\n";
      script += turn;
      const bool last = v == visits - 1;
      if (!last || !c.turns) script += "line FORWARD 0;@GATE:to@\n";
      script += last ? "line KELMLOBBY 0;\nexpect join [^\\n]*\\n\n" : "expect QUIT\\n\n";
    }
    FakeGameServer a, b;
    ASSERT_TRUE(a.start_script(scripts[0])) << a.errors();
    ASSERT_TRUE(b.start_script(scripts[1])) << b.errors();
    a.open_gate("to", b.address() + "\n");
    b.open_gate("to", a.address() + "\n");
    ServerConnection connection;
    lobby_endpoints_init(&connection);
    // Each visit's game: what the room's NEWGAME marks.
    get_local_state()->server_game = 1;

    ASSERT_EQ(join_game_server(a.address().c_str()), 0);
    unsigned played_on = 0;  // the link the client last played a turn on
    static char buffer[SERVER_LINE_SIZE];
    // Until the room the client stays in has asked for the lobby room and gone.
    for (int i = 0; i < 100; i++) {
      ASSERT_TRUE(finish_connects());
      if (!connection.is_connected()) break;
      if (c.turns && connection.links_made() != played_on) {
        played_on = connection.links_made();
        // What the match flow does with a turn the player's keys commit.
        EXPECT_EQ(net_send_buf(0, 0), 0);
        net_turn_played();
      }
      if (connection.wait_readable(TEST_HANG_SECONDS) <= 0) break;
      NetReader reader{};
      net_read_and_dispatch(&connection, buffer, &reader);
    }
    connection.close();
    lobby_endpoints_init(nullptr);
    get_local_state()->server_game = 0;
    ASSERT_TRUE(a.wait_finished());
    ASSERT_TRUE(b.wait_finished());
    EXPECT_EQ(a.exit_status(), 0) << a.errors();
    EXPECT_EQ(b.exit_status(), 0) << b.errors();
    EXPECT_EQ(chat.count_starting("Connected to"), 1 + c.followed);
    EXPECT_EQ(chat.count_starting("Stopped after"), c.turns ? 0 : 1);
    net_forget_session();
  }
}

// JOIN is a move of the room's like FORWARD: a room that keeps sending the client
// into lobby rooms that cannot be reached is followed five times, then the one
// message, and the client stays.
TEST_F(RoomMovesTest, JoinsCountAsMovesToo) {
  get_local_state()->server_game = 0;
  OnlineConfig config = *net_online_config();
  snprintf(config.lobby_hosts, sizeof config.lobby_hosts, "%s", "kelm%i..invalid");  // never resolve
  config.lobby_ip[0] = '\0';
  net_set_online_config(&config);
  ChatRecorder chat;
  GameServerLink link;
  testing::internal::CaptureStderr();
  join_lobby_room("dojo");  // the player's own join starts the count afresh
  for (int i = 0; i < NET_ROOM_MOVES_MAX + 2; i++) dispatch("JOIN 0;dojo\n");
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(net_connects_under_way());
  EXPECT_EQ(chat.count_starting("Connecting to lobbies for dojo"), 1 + NET_ROOM_MOVES_MAX);
  EXPECT_EQ(chat.count_starting("Failed to connect to lobbies "), 1 + NET_ROOM_MOVES_MAX);
  EXPECT_EQ(chat.count_starting("Stopped after 5 moves without a turn of yours; staying on "), 1);
}

// One join at a time: a join started while another is under way gives the first
// up without a word (its connect closed), and only the second's end is said.
TEST_F(RoomMovesTest, ANewJoinGivesUpTheOneUnderWay) {
  BlackHole hole;
  FakeGameServer room;
  ASSERT_TRUE(room.start_script("expect QUIT\\n\n")) << room.errors();
  ChatRecorder chat;
  ServerConnection connection;
  lobby_endpoints_init(&connection);
  ASSERT_EQ(join_game_server(hole.address().c_str()), 0);
  EXPECT_TRUE(net_connects_under_way());
  ASSERT_EQ(join_game_server(room.address().c_str()), 0);
  ASSERT_TRUE(finish_connects());
  EXPECT_EQ(chat.lines, (std::vector<std::string>{"Connecting to " + hole.address(), "Connecting to " + room.address(),
                                                  "Connected to " + room.address()}));
  EXPECT_STREQ(net_last_game_server(), room.address().c_str());
  connection.close();
  lobby_endpoints_init(nullptr);
  ASSERT_TRUE(room.wait_finished());
  EXPECT_EQ(room.stop(), "QUIT\n");
}

// A line typed while a FORWARD's connect is under way (the new server swallows it)
// is refused with one message, however many lines follow, and reaches no server;
// the move goes on to its time-out on the network clock and back to the room it
// came from, where the next line goes out.
TEST_F(RoomMovesTest, LinesTypedWhileAMoveConnectsAreRefusedOnceAndTheMoveGoesOn) {
  TestNetClock clock;
  ChatRecorder chat;
  FakeGameServer room;
  ASSERT_TRUE(room.start_script("line FORWARD 0;@BLACKHOLE@\nexpect QUIT\\n\naccept\nexpect SAY kelm here\\n\n"
                                "expect QUIT\\n\n"))
      << room.errors();
  ServerConnection connection;
  lobby_endpoints_init(&connection);
  ASSERT_EQ(join_game_server(room.address().c_str()), 0);
  ASSERT_TRUE(finish_connects());
  ASSERT_GT(connection.wait_readable(TEST_HANG_SECONDS), 0);
  static char buffer[SERVER_LINE_SIZE];
  NetReader reader{};
  ASSERT_EQ(net_read_and_dispatch(&connection, buffer, &reader), 0);  // FORWARD
  ASSERT_TRUE(net_connects_under_way());
  ASSERT_EQ(chat.lines.size(), 3u);
  const std::string hole = chat.lines[2].substr(strlen("Connecting to "));
  ASSERT_NE(hole, room.address());

  // What the chat does with a typed line.
  const auto type_line = [] {
    if (net_send_line("SAY kelm here\n") == -1) net_lost_contact();
  };
  for (int i = 0; i < 3; i++) {
    type_line();
    net_advance_connects(0);
    TestNetClock::now_ms += 1000;
  }
  EXPECT_TRUE(net_connects_under_way());
  EXPECT_EQ(chat.lines, (std::vector<std::string>{"Connecting to " + room.address(), "Connected to " + room.address(),
                                                  "Connecting to " + hole,
                                                  "Still connecting; the line was not sent"}));

  TestNetClock::now_ms += GAME_SERVER_CONNECT_TIMEOUT * 1000;
  net_advance_connects(0);
  ASSERT_TRUE(finish_connects());
  ASSERT_TRUE(net_is_connected());
  type_line();
  EXPECT_EQ(std::vector<std::string>(chat.lines.begin() + 4, chat.lines.end()),
            (std::vector<std::string>{"Failed to connect to " + hole + " connection timeout",
                                      "Connecting to " + room.address(), "Connected to " + room.address()}));
  connection.close();
  lobby_endpoints_init(nullptr);
  ASSERT_TRUE(room.wait_finished());
  EXPECT_EQ(room.exit_status(), 0) << room.errors();
  EXPECT_EQ(room.stop(), "QUIT\nSAY kelm here\nQUIT\n");
}

// A lobby that takes the join line moves the client on, greets it or starts its
// game within a game server's connect limit on the network clock, or the join fails
// with that connect's time-out text, its link closed and the room remembered before
// kept; a line that is none of these (a KELMLOBBY, whose join line the client sends
// again) does not hold the limit. A lobby that greets keeps the client; one whose
// link goes before it moved the client on fails the join too.
TEST_F(RoomMovesTest, ALobbyThatNeverAnswersAJoinIsLeftAtTheConnectLimit) {
  const std::string greeted = std::string("join dojo\n") + kLogin + "TUTORIAL 0;kelm 0\nVERSION 0;2 4.7\nQUIT\n";
  const struct {
    const char *name;
    const char *host;
    const char *script;
    bool reads;    // the client reads the lobby's one line before the limit
    bool answers;  // and that line ends the join
    std::string transcript;
    bool lost = false;  // the link goes (a send fails) before any line came
  } cases[] = {
      // First, while the account holds the probe's log-in (each case ends with
      // net_forget_session).
      {"greeting", "127.0.27.17", "join dojo\nline KELMORAD 30\nexpect QUIT\\n\n", true, true, greeted},
      {"silent", "127.0.27.13", "join dojo\nexpect QUIT\\n\n", false, false, "join dojo\nQUIT\n"},
      {"a KELMLOBBY, then silent", "127.0.27.14", "join dojo\nline KELMLOBBY 0;\njoin dojo\nexpect QUIT\\n\n", true,
       false, "join dojo\njoin dojo\nQUIT\n"},
      {"lost before a line", "127.0.27.15", "join dojo\nexpect QUIT\\n\n", false, false, "join dojo\nQUIT\n", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TestNetClock clock;
    ChatRecorder chat;
    FakeGameServer lobby("fake_lobby_server.py", {"--host", c.host});
    ASSERT_TRUE(lobby.start_script(c.script)) << lobby.errors();
    OnlineConfig config = *net_online_config();
    snprintf(config.lobby_hosts, sizeof config.lobby_hosts, "127.0.27.%s", "%i");
    snprintf(config.lobby_ip, sizeof config.lobby_ip, "%s", c.host);
    config.lobby_port = lobby.port();
    net_set_online_config(&config);
    ServerConnection connection;
    lobby_endpoints_init(&connection);
    lobby_use_endpoint(3);

    ASSERT_EQ(join_lobby_room("dojo"), 0);
    ASSERT_TRUE(finish_connects());  // the join line went: no connect is under way
    ASSERT_TRUE(net_is_connected());
    EXPECT_STREQ(net_lobby_room(), "dojo");
    if (c.reads) ASSERT_EQ(read_next_line(connection), 0);
    std::vector<std::string> said = {"Connecting to lobbies for dojo"};
    const int fell_back = hooks_.failed_join_games;
    if (c.lost) {
      // The room was never joined: the one remembered before comes back.
      net_lost_contact();
      net_advance_connects(0);
      said.push_back("Failed to connect to lobbies connection closed");
    } else {
      TestNetClock::now_ms += LOBBY_ANSWER_TIMEOUT * 1000 - 1;
      net_advance_connects(0);
      EXPECT_TRUE(net_is_connected());
      TestNetClock::now_ms += 1;
      net_advance_connects(0);
      if (!c.answers) said.push_back("Failed to connect to lobbies connection timeout");
    }
    EXPECT_EQ(net_is_connected(), c.answers ? 1 : 0);
    EXPECT_STREQ(net_lobby_room(), c.answers ? "dojo" : "");
    EXPECT_EQ(chat.lines, said);
    // Every join that failed gives the local game back.
    EXPECT_EQ(hooks_.failed_join_games - fell_back, c.answers ? 0 : 1);

    connection.close();
    lobby_endpoints_init(nullptr);
    ASSERT_TRUE(lobby.wait_finished());
    EXPECT_EQ(lobby.exit_status(), 0) << lobby.errors();
    EXPECT_EQ(lobby.stop(), c.transcript);
    net_forget_session();
  }
}

// A game server's join is over at its greeting. One that greets not (silent, or a
// line that is no greeting) is left at the connect's own limit from the join's
// start (a millisecond before, it is still waited for); a greeting in time ends the
// join, and the limit no longer runs. A room's FORWARD to a server that
// closes before its greeting leads back to the room, as one that cannot be reached
// does; a lobby's FORWARD leads to no room, and the local game comes back.
TEST_F(RoomMovesTest, AGameServersJoinIsOverAtItsGreeting) {
  static char buffer[SERVER_LINE_SIZE];
  auto read_one = [](ServerConnection &connection) {
    NetReader reader{};
    if (connection.wait_readable(TEST_HANG_SECONDS) <= 0) return 1;
    const int got = net_read_and_dispatch(&connection, buffer, &reader);
    if (got < 0) net_lost_contact();
    return got;
  };
  {
    SCOPED_TRACE("a line that is no greeting, then a greeting");
    TestNetClock clock;
    ChatRecorder chat;
    FakeGameServer silent, answering;
    ASSERT_TRUE(silent.start_script("line KELMLOBBY 0;\nexpect QUIT\\n\n")) << silent.errors();
    ASSERT_TRUE(answering.start_script("line KELMORAD 30\nexpect QUIT\\n\n")) << answering.errors();
    ServerConnection connection;
    lobby_endpoints_init(&connection);
    ASSERT_EQ(join_game_server(silent.address().c_str()), 0);
    ASSERT_TRUE(finish_connects());
    ASSERT_EQ(read_one(connection), 0);  // KELMLOBBY: no greeting
    TestNetClock::now_ms += GAME_SERVER_CONNECT_TIMEOUT * 1000 - 1;
    net_advance_connects(0);
    EXPECT_TRUE(net_is_connected());
    EXPECT_EQ(hooks_.failed_join_games, 0);
    TestNetClock::now_ms += 1;
    net_advance_connects(0);
    EXPECT_FALSE(net_is_connected());
    EXPECT_EQ(hooks_.failed_join_games, 1);

    ASSERT_EQ(join_game_server(answering.address().c_str()), 0);
    ASSERT_TRUE(finish_connects());
    ASSERT_EQ(read_one(connection), 0);  // the greeting
    TestNetClock::now_ms += GAME_SERVER_CONNECT_TIMEOUT * 1000;
    net_advance_connects(0);
    EXPECT_TRUE(net_is_connected());
    EXPECT_EQ(hooks_.failed_join_games, 1);
    EXPECT_EQ(chat.lines, (std::vector<std::string>{"Connecting to " + silent.address(),
                                                    "Connected to " + silent.address(),
                                                    "Failed to connect to " + silent.address() + " connection timeout",
                                                    "Connecting to " + answering.address(),
                                                    "Connected to " + answering.address()}));
    connection.close();
    lobby_endpoints_init(nullptr);
    for (FakeGameServer *fake : {&silent, &answering}) {
      ASSERT_TRUE(fake->wait_finished());
      EXPECT_EQ(fake->exit_status(), 0) << fake->errors();
    }
    EXPECT_EQ(silent.stop(), "join \nQUIT\n");
    EXPECT_EQ(answering.stop(), std::string(kLogin) + "TUTORIAL 0;kelm 0\nVERSION 0;2 4.7\nQUIT\n");
  }
  {
    SCOPED_TRACE("a room's FORWARD to a server that closes");
    ChatRecorder chat;
    FakeGameServer closing, room;
    ASSERT_TRUE(closing.start("accept_and_close")) << closing.errors();
    ASSERT_TRUE(room.start_script("line KELMORAD 30\nline FORWARD 0;" + closing.address() +
                                  "\nexpect QUIT\\n\naccept\nexpect QUIT\\n\n"))
        << room.errors();
    ServerConnection connection;
    lobby_endpoints_init(&connection);
    ASSERT_EQ(join_game_server(room.address().c_str()), 0);
    ASSERT_TRUE(finish_connects());
    // The greeting and the FORWARD (which may come in one read).
    for (int i = 0; i < 2 && std::string(net_last_game_server()) == room.address() && !net_connects_under_way(); i++) {
      ASSERT_EQ(read_one(connection), 0);
    }
    ASSERT_TRUE(finish_connects());
    ASSERT_EQ(std::string(net_last_game_server()), closing.address());
    ASSERT_EQ(read_one(connection), -1);  // the new server closes
    net_advance_connects(0);
    ASSERT_TRUE(finish_connects());
    EXPECT_TRUE(net_is_connected());
    EXPECT_EQ(hooks_.failed_join_games, 1);  // the first block's only
    ASSERT_GE(chat.lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(chat.lines.end() - 3, chat.lines.end()),
              (std::vector<std::string>{"Failed to connect to " + closing.address() + " connection closed",
                                        "Connecting to " + room.address(), "Connected to " + room.address()}));
    connection.close();
    lobby_endpoints_init(nullptr);
    ASSERT_TRUE(room.wait_finished());
    EXPECT_EQ(room.exit_status(), 0) << room.errors();
    EXPECT_EQ(std::regex_replace(room.stop(), std::regex("(mlogin|TUTORIAL|VERSION)[^\n]*\n"), ""),
              "QUIT\nQUIT\n");
    closing.stop();
  }
  {
    SCOPED_TRACE("a lobby's FORWARD to a server that cannot be reached");
    ChatRecorder chat;
    FakeGameServer lobby("fake_lobby_server.py", {"--host", "127.0.27.16"});
    ASSERT_TRUE(lobby.start_script("join dojo\nline FORWARD 0;127.0.0.1:1\nexpect QUIT\\n\n")) << lobby.errors();
    OnlineConfig config = *net_online_config();
    snprintf(config.lobby_hosts, sizeof config.lobby_hosts, "%s", "kelm%i..invalid");
    snprintf(config.lobby_ip, sizeof config.lobby_ip, "%s", "127.0.27.16");
    config.lobby_port = lobby.port();
    net_set_online_config(&config);
    ServerConnection connection;
    lobby_endpoints_init(&connection);
    ASSERT_EQ(join_lobby_room("dojo"), 0);
    ASSERT_TRUE(finish_connects());
    ASSERT_EQ(read_one(connection), 0);  // FORWARD
    ASSERT_TRUE(finish_connects());
    EXPECT_FALSE(net_is_connected());
    EXPECT_EQ(hooks_.failed_join_games, 2);
    ASSERT_FALSE(chat.lines.empty());
    EXPECT_TRUE(chat.lines.back().starts_with("Failed to connect to 127.0.0.1:1 ")) << chat.lines.back();
    // No way back to the lobby.
    EXPECT_EQ(std::count_if(chat.lines.begin(), chat.lines.end(),
                            [](const std::string &l) { return l.starts_with("Connecting to 127.0.27.16"); }),
              0);
    connection.close();
    lobby_endpoints_init(nullptr);
    ASSERT_TRUE(lobby.wait_finished());
    EXPECT_EQ(lobby.exit_status(), 0) << lobby.errors();
    EXPECT_EQ(lobby.stop(), "join dojo\nQUIT\n");
  }
}

// A room that greeted and leaves: the frame's read finds the link gone and tells it
// once; a script that sends a line every frame afterwards adds no line to the chat.
// The next link, joined again, is told once more when it goes.
TEST_F(RoomMovesTest, ALostLinkIsToldOnceWhileAScriptSendsEveryFrame) {
  TestNetClock clock;
  ChatRecorder chat;
  FakeGameServer room;
  ASSERT_TRUE(room.start_script("line KELMORAD 30\nexpect reset\\n\nclose\naccept\nline KELMORAD 30\nexpect reset\\n\n"
                                "close\n"))
      << room.errors();
  ServerConnection connection;
  lobby_endpoints_init(&connection);
  static char buffer[SERVER_LINE_SIZE];
  std::vector<std::string> said;
  for (int visit = 0; visit < 2; visit++) {
    SCOPED_TRACE(visit);
    ASSERT_EQ(join_game_server(room.address().c_str()), 0);
    ASSERT_TRUE(finish_connects());
    ASSERT_TRUE(net_is_connected());
    // The greeting: the join is over, and a loss from here on is a lost room's.
    ASSERT_GT(connection.wait_readable(TEST_HANG_SECONDS), 0);
    NetReader greeting{};
    ASSERT_EQ(net_read_and_dispatch(&connection, buffer, &greeting), 0);
    for (int frame = 0; frame < 300; frame++) {
      // The frame's read, as the driver's poll makes it.
      NetReader reader{};
      if (connection.is_connected() && connection.readable() > 0 &&
          net_read_and_dispatch(&connection, buffer, &reader) < 0) {
        net_lost_contact();
      }
      net_send_reset();  // the script's line of every frame
      TestNetClock::now_ms += 16;
      // The room reads the first line and leaves.
      if (frame == 0) ASSERT_GT(connection.wait_readable(TEST_HANG_SECONDS), 0);
    }
    EXPECT_FALSE(net_is_connected());
    said.insert(said.end(), {"Connecting to " + room.address(), "Connected to " + room.address(),
                             "Disconnected. Lost contact with server"});
    EXPECT_EQ(chat.lines, said);
  }
  lobby_endpoints_init(nullptr);
  ASSERT_TRUE(room.wait_finished());
  EXPECT_EQ(room.exit_status(), 0) << room.errors();
  // The log-in lines answer each greeting; then the script's line.
  const std::string sent = std::regex_replace(room.stop(), std::regex("(mlogin|TUTORIAL|VERSION)[^\n]*\n"), "");
  EXPECT_EQ(sent, "reset\nreset\n");
}

// A join that fails says so, and that is all: a script that sends a line every
// frame afterwards finds no link that was lost, whether the player was in a room
// the join left or in none, and whether the join was to a game server or a lobby
// room. A link that came up and then went is told (the test above). The game falls
// back to a local one once a failed join leaves the player in no room.
TEST_F(RoomMovesTest, AFailedJoinIsNoLostLink) {
  OnlineConfig config = *net_online_config();
  snprintf(config.lobby_hosts, sizeof config.lobby_hosts, "%s", "kelm%i..invalid");  // never resolve
  config.lobby_ip[0] = '\0';
  net_set_online_config(&config);
  const struct {
    const char *name;
    bool in_a_room;
    bool lobby;
  } cases[] = {{"no room before", false, false},
               {"a room left for the join", true, false},
               {"a lobby room that cannot be reached", true, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ChatRecorder chat;
    FakeGameServer room;
    ASSERT_TRUE(room.start_script("expect QUIT\\n\n")) << room.errors();
    ServerConnection connection;
    lobby_endpoints_init(&connection);
    if (c.in_a_room) {
      ASSERT_EQ(join_game_server(room.address().c_str()), 0);
      ASSERT_TRUE(finish_connects());
      ASSERT_TRUE(net_is_connected());
    }
    testing::internal::CaptureStderr();
    const int fell_back = hooks_.failed_join_games;
    if (c.lobby) {
      join_lobby_room("dojo");
    } else {
      join_game_server("127.0.0.1:1");  // nothing listens there: refused at once
    }
    ASSERT_TRUE(finish_connects());
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(net_is_connected());
    const size_t said = chat.lines.size();
    ASSERT_EQ(chat.count_starting(c.lobby ? "Failed to connect to lobbies " : "Failed to connect to 127.0.0.1:1 "), 1);
    for (int frame = 0; frame < 3; frame++) net_send_reset();  // the script's line of every frame
    EXPECT_EQ(chat.lines.size(), said) << chat.lines.back();
    EXPECT_EQ(chat.count_starting("Disconnected"), 0);
    // The join left the player in no room: the game fell back to a local one, once.
    EXPECT_EQ(hooks_.failed_join_games - fell_back, 1);

    connection.close();
    lobby_endpoints_init(nullptr);
    room.stop();
    net_forget_session();
  }
}

// /disconnect's end of a join, in each phase that has a link to drop: a connect
// that never completes (nothing was sent), a game server reached that has not
// greeted (it hears the goodbye), and a lobby that took the join line and has not
// moved the client on (the goodbye too, and the room remembered before comes
// back). Each says "disconnected" once, gives the local game back once, and leaves
// nothing under way, whatever the clock does afterwards. A room that greeted is no
// join: nothing is ended, and the link stays.
TEST_F(RoomMovesTest, AJoinInProgressEndsAtTheDisconnectCommand) {
  BlackHole hole;
  OnlineConfig config = *net_online_config();
  snprintf(config.lobby_hosts, sizeof config.lobby_hosts, "%s", "kelm%i..invalid");  // never resolve
  const struct {
    const char *name;
    const char *lobby_host;  // a lobby joined for dojo; null: a game server
    const char *script;      // null: the black hole
    bool link_up;            // the link is made before the command
    const char *transcript;
  } cases[] = {
      {"connecting", nullptr, nullptr, false, ""},
      {"waiting for the greeting", nullptr, "line SAY 0;a word\nexpect QUIT\\n\n", true, "QUIT\n"},
      {"waiting for the lobby's move", "127.0.27.18", "join dojo\nexpect QUIT\\n\n", true, "join dojo\nQUIT\n"},
  };
  {
    SCOPED_TRACE("a room that greeted");
    FakeGameServer room;
    ASSERT_TRUE(room.start_script("line KELMORAD 30\nexpect QUIT\\n\n")) << room.errors();
    ServerConnection connection;
    lobby_endpoints_init(&connection);
    ASSERT_EQ(join_game_server(room.address().c_str()), 0);
    ASSERT_TRUE(finish_connects());
    ASSERT_EQ(read_next_line(connection), 0);  // the greeting
    EXPECT_EQ(net_join_in_progress(), 0);
    EXPECT_EQ(net_end_join(), 1);
    EXPECT_TRUE(net_is_connected());
    connection.close();
    lobby_endpoints_init(nullptr);
    ASSERT_TRUE(room.wait_finished());
    EXPECT_EQ(room.stop(), std::string(kLogin) + "TUTORIAL 0;kelm 0\nVERSION 0;2 4.7\nQUIT\n");
  }
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ChatRecorder chat;
    std::unique_ptr<FakeGameServer> fake;
    if (c.script) {
      fake = c.lobby_host ? std::make_unique<FakeGameServer>("fake_lobby_server.py",
                                                             std::vector<std::string>{"--host", c.lobby_host})
                          : std::make_unique<FakeGameServer>();
      ASSERT_TRUE(fake->start_script(c.script)) << fake->errors();
    }
    ServerConnection connection;
    lobby_endpoints_init(&connection);
    const int fell_back = hooks_.failed_join_games;
    if (c.lobby_host) {
      snprintf(config.lobby_ip, sizeof config.lobby_ip, "%s", c.lobby_host);
      config.lobby_port = fake->port();
      net_set_online_config(&config);
      ASSERT_EQ(join_lobby_room("dojo"), 0);
    } else {
      ASSERT_EQ(join_game_server(c.script ? fake->address().c_str() : hole.address().c_str()), 0);
    }
    if (c.link_up) ASSERT_TRUE(finish_connects());
    EXPECT_EQ(net_is_connected(), c.link_up ? 1 : 0);
    EXPECT_EQ(net_join_in_progress(), 1);

    EXPECT_EQ(net_end_join(), 0);
    EXPECT_EQ(net_join_in_progress(), 0);
    EXPECT_FALSE(net_is_connected());
    EXPECT_FALSE(net_connects_under_way());
    EXPECT_STREQ(net_lobby_room(), "");
    EXPECT_EQ(chat.count_starting("disconnected"), 1);
    EXPECT_EQ(hooks_.failed_join_games - fell_back, 1);
    // Past every limit: nothing more happens, nothing more is said.
    const size_t said = chat.lines.size();
    TestNetClock::now_ms += 4 * GAME_SERVER_CONNECT_TIMEOUT * 1000;
    net_advance_connects(0);
    net_send_reset();  // a script's line: no link lost, nothing said
    EXPECT_EQ(chat.lines.size(), said);
    EXPECT_EQ(hooks_.failed_join_games - fell_back, 1);

    connection.close();
    lobby_endpoints_init(nullptr);
    if (fake) {
      ASSERT_TRUE(fake->wait_finished());
      EXPECT_EQ(fake->exit_status(), 0) << fake->errors();
      EXPECT_EQ(fake->stop(), c.transcript);
    }
    net_forget_session();
  }
}
