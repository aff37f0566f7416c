// The lobby chat-room links against the loopback fake lobby server
// (tests/fakes/fake_lobby_server.py, on 127.0.27.x and a free port the links are pointed at): the log-in with the
// password's digest and SPEC, the room joined on the current chat tab's link, one
// line per poll into the link's tab or the kept texts, SPECS into the room's user
// list, FORWARD to another server with the log-in again, and the ping on the links'
// clock, stepped by the test. Nothing else is ever sent.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "net/lobby_bouts.h"
#include "net/lobby_links.h"
#include "net/services.h"
#include "net/user_list.h"
#include "net_hook_probe.h"
#include "sim/game_state.h"
#include "sim/global_objects.h"
#include "support/connects.h"
#include "support/fake_game_server.h"
#include "support/hang_limit.h"

namespace {

long long now_seconds = 1000;
long long test_clock() { return now_seconds; }

class LobbyLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_room_ = global_objects[SLOT_ROOM_USERS];
    global_objects[SLOT_ROOM_USERS] = &room_users_;
    saved_config_ = *net_online_config();
    now_seconds = 1000;
    set_lobby_clock(test_clock);
    create_lobby_links();
    lobby_forget_host();
    clear_lobby_kept_texts();
  }
  void TearDown() override {
    destroy_lobby_links();
    set_lobby_clock(nullptr);
    global_objects[SLOT_ROOM_USERS] = saved_room_;
    net_set_online_config(&saved_config_);
  }
  // The links join lobby hosts on port, where the test's fake listens.
  static void use_lobby_port(int port) {
    OnlineConfig config = *net_online_config();
    config.lobby_port = port;
    net_set_online_config(&config);
  }
  // Polls link until done() holds, its connects run to their end and then waiting
  // for the peer before each poll; false when the peer sent nothing more within the
  // fake's time-out.
  template <typename Done>
  static bool poll_until(LobbyConnection *link, Done done) {
    for (int i = 0; i < 200 && !done(); i++) {
      if (!finish_connects() || done()) break;
      if (link->server_connection()->wait_readable(TEST_HANG_SECONDS) <= 0) return done();
      link->poll();
    }
    return done();
  }

  // The network's limits (a link's connect) wait for the test.
  TestNetClock net_clock_;
  NetHookProbe hooks_;
  UserList room_users_;
  void *saved_room_ = nullptr;
  OnlineConfig saved_config_{};
};

std::string fake_lobby_names(int n) {
  std::string names;
  for (int i = 0; i < n; i++) names += (i ? "\\t" : "") + std::string("lurker") + std::to_string(i);
  return names;
}

}  // namespace

TEST(LobbyLines, ParseTable) {
  struct Case {
    const char *line;
    int code;
    int id;
    const char *args;
    bool wrong_start = false;  // "parse_cmd wrong start <line>" on stderr
  };
  // clang-format off
  const Case cases[] = {
      {"# a comment", -1, 0, ""},
      {"NOPE 3;x", -2, 3, ""},
      {"ID 7;x", 6, 7, "x"},
      {"SERVER 0", 60, 0, ""},          // no semicolon: empty args
      {"FORWARD 0;a b;c", 70, 0, "a b;c"},  // the text after the first semicolon
      {"KELMORAD 30", 59, 30, ""},
      {"say 0;hi", -2, 0, ""},          // words compare case-sensitively
      // The number as the game server's lines read it: "%i", saturated, never wrapped.
      {"ID 0x1f;x", 6, 31, "x"},
      {"ID -010;x", 6, -8, "x"},
      {"ID 2147483648;x", 6, INT_MAX, "x"},
      {"ID 4294967303;x", 6, INT_MAX, "x"},   // not 7
      {"ID -99999999999999999999;x", 6, INT_MIN, "x"},
      {"ID +;x", 6, 0, "x", true},            // a sign alone is no number
      {"ID;x", 6, 0, "x", true},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    int id = -5;
    char args[64] = "old";
    testing::internal::CaptureStderr();
    EXPECT_EQ(lobby_parse_cmd(0, lobby_message_table, c.line, &id, args, sizeof args), c.code);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              c.wrong_start ? "parse_cmd wrong start " + std::string(c.line) + "\n" : "");
    if (c.code != -1) {
      EXPECT_EQ(id, c.id);
    }
    EXPECT_STREQ(args, c.args);
  }
  clear_lobby_kept_texts();
  // Garbage without an integer is reported (its control bytes escaped) and read as
  // far as it goes.
  testing::internal::CaptureStderr();
  int id = 0;
  char args[8];
  EXPECT_EQ(lobby_parse_cmd(0, lobby_message_table, "\x01\x02zz\x1b[2J", &id, args, sizeof args), -2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "parse_cmd wrong start \\x01\\x02zz\\x1b[2J\n");
  // Arguments are cut to the buffer.
  EXPECT_EQ(lobby_parse_cmd(0, lobby_message_table, "ID 1;0123456789", &id, args, sizeof args), 6);
  EXPECT_STREQ(args, "0123456");
}

TEST(LobbyLines, LoginLineCarriesTheDigestAndNoLineBreakOfTheName) {
  EXPECT_STREQ(format_mlogin_line("kelm", "p4ss"), "mlogin kelm b058e81b60a2a6332a31c8c964cea413 0\n");
  EXPECT_STREQ(format_mlogin_line("ke\r\nlm", ""), "mlogin kelm d41d8cd98f00b204e9800998ecf8427e 0\n");
}

// The whole life of a link on tab 2: join, chat, the kept texts, SPECS, FORWARD with
// a second log-in, one PING per 20 s of the links' clock, and QUIT.
TEST_F(LobbyLinkTest, JoinChatTextsSpecsForwardAndPing) {
  FakeGameServer lobby("fake_lobby_server.py", {"--host", "127.0.27.3"});
  const std::string script =
      "login kelm p4ss\njoin dojo\n"
      "line SAY 0;hello\n"
      "line # a comment\nline NOPE 1;x\n"
      "send SAY 0;ha\nline lf\n"
      "line KELMORAD 0;\nline CLIENTS 2;kelm ziz\nline DESC 0;a \\x1b[2Jroom\nline INFO 1;8 0 0\n"
      "line INFO 2;again\n"
      "line SPECS 0;" + fake_lobby_names(40) + "\n"
      "line FORWARD 0;127.0.27.3:@PORT@\nexpect QUIT\\n\n"
      "accept\nlogin kelm p4ss\nping\nexpect QUIT\\n\n";
  ASSERT_TRUE(lobby.start_script(script)) << lobby.errors();
  use_lobby_port(lobby.port());

  net_set_chat_tab(2);
  testing::internal::CaptureStderr();
  ASSERT_EQ(lobby_link_join("127.0.27.3", "dojo"), 0);
  EXPECT_TRUE(hooks_.tabs.empty()) << "the tab waits for the link";
  ASSERT_TRUE(finish_connects());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(hooks_.tabs, (std::vector<std::string>{"2 lobby dojo"}));
  EXPECT_STREQ(lobby_remembered_host(), "127.0.27.3");
  LobbyConnection *link = lobby_link(2);
  ASSERT_TRUE(link->is_connected());
  EXPECT_EQ(link->tab, 2);
  for (int i : {0, 1, 3}) EXPECT_FALSE(lobby_link(i)->is_connected()) << i;

  // Chat into tab 2 with type 0; comments and unknown words change nothing, and a
  // line written in two pieces reads as one.
  ASSERT_TRUE(poll_until(link, [&] { return hooks_.chat.size() == 2; }));
  EXPECT_EQ(hooks_.chat, (std::vector<std::string>{"2 0 hello", "2 0 half"}));

  // The kept texts come out at the INFO line, once each, in order, the lobby's
  // control bytes written out.
  testing::internal::CaptureStdout();
  ASSERT_TRUE(poll_until(link, [&] { return lobby_kept_text(4)[0] != '\0'; }));  // DESC kept
  link->server_connection()->wait_readable(TEST_HANG_SECONDS);
  link->poll();  // INFO 1
  link->server_connection()->wait_readable(TEST_HANG_SECONDS);
  link->poll();  // INFO 2
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "KELMORAD 30\nINFO 1; 8 0 0\nCLIENTS 2; kelm ziz\nDESC 0; a \\x1b[2Jroom\nINFO 2; again\n");

  // SPECS: 40 names fill the 32 slots of the room's list.
  testing::internal::CaptureStdout();
  ASSERT_TRUE(poll_until(link, [&] { return get_local_state()->num_room_users != 0; }));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "found 32 lurkers\n");
  EXPECT_EQ(get_local_state()->num_room_users, 32);
  EXPECT_STREQ(room_users_.names[0], "lurker0");
  EXPECT_STREQ(room_users_.names[31], "lurker31");

  // FORWARD: the link logs in again on the new server, same tab and account.
  link->server_connection()->wait_readable(TEST_HANG_SECONDS);
  link->poll();
  EXPECT_TRUE(link->is_connecting());
  ASSERT_TRUE(finish_connects());
  EXPECT_TRUE(link->is_connected());
  EXPECT_EQ(link->tab, 2);

  // The ping comes 20 s of the links' clock after the log-in, once.
  testing::internal::CaptureStdout();
  now_seconds += 19;
  link->poll();
  now_seconds += 1;
  link->poll();
  link->poll();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "PING\n");
  EXPECT_EQ(link->quit(), 0);
  EXPECT_EQ(link->quit(), 1);

  ASSERT_TRUE(lobby.wait_finished());
  EXPECT_EQ(lobby.exit_status(), 0) << lobby.errors();
  const std::string login = "mlogin kelm b058e81b60a2a6332a31c8c964cea413 0\nSPEC\n";
  EXPECT_EQ(lobby.stop(), login + "join dojo\nQUIT\n" + login + "PING\nQUIT\n");
  EXPECT_EQ(hooks_.chat.size(), 2u);
}

// Tabs 0..3 have links; a join from a higher tab is refused, an unresolvable host
// says so in the tab, a dead server leaves the link down.
TEST_F(LobbyLinkTest, TabThreeJoinsTabFourIsRefused) {
  FakeGameServer lobby("fake_lobby_server.py", {"--host", "127.0.27.4"});
  ASSERT_TRUE(lobby.start_script("login kelm p4ss\njoin arena\nexpect QUIT\\n\n")) << lobby.errors();
  use_lobby_port(lobby.port());
  net_set_chat_tab(3);
  ASSERT_EQ(lobby_link_join("127.0.27.4", "arena"), 0);
  ASSERT_TRUE(finish_connects());
  EXPECT_TRUE(lobby_link(3)->is_connected());
  EXPECT_EQ(lobby_link(3)->tab, 3);
  EXPECT_EQ(hooks_.tabs, (std::vector<std::string>{"3 lobby arena"}));

  net_set_chat_tab(4);
  testing::internal::CaptureStderr();
  EXPECT_EQ(lobby_link_join("127.0.27.4", "arena"), 1);
  net_set_chat_tab(1);
  EXPECT_EQ(lobby_link_join("kelm..invalid", "arena"), 1);  // answered at once
  // Nothing listens there: the connect is under way, and fails as it ends.
  EXPECT_EQ(lobby_link_join("127.0.27.5", "arena"), 0);
  ASSERT_TRUE(finish_connects());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "network init failed\n");
  EXPECT_EQ(hooks_.chat, (std::vector<std::string>{"4 4 No lobby link on chat tab 4", "1 4 Bug: invalid url"}));
  EXPECT_FALSE(lobby_link(1)->is_connected());
  EXPECT_STREQ(lobby_remembered_host(), "127.0.27.4");

  destroy_lobby_links();  // the links say goodbye at exit
  ASSERT_TRUE(lobby.wait_finished());
  EXPECT_EQ(lobby.exit_status(), 0) << lobby.errors();
  EXPECT_EQ(lobby.stop(), "mlogin kelm b058e81b60a2a6332a31c8c964cea413 0\nSPEC\njoin arena\nQUIT\n");
}

// A FORWARD to a dead address leaves the link down, with one line on stderr.
TEST_F(LobbyLinkTest, ForwardToADeadAddressLeavesTheLinkDown) {
  FakeGameServer lobby("fake_lobby_server.py", {"--host", "127.0.27.6"});
  ASSERT_TRUE(lobby.start_script("login ziz\nline FORWARD 0;127.0.27.7:22001\nexpect QUIT\\n\n")) << lobby.errors();
  LobbyConnection *link = lobby_link(0);
  testing::internal::CaptureStderr();
  ASSERT_EQ(link->connect(("127.0.27.6:" + std::to_string(lobby.port())).c_str(), "ziz", ""), 0);
  ASSERT_TRUE(finish_connects());
  ASSERT_TRUE(poll_until(link, [&] { return !link->is_connected() && !link->is_connecting(); }));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "network init failed\n");
  link->poll();  // a link that is down does nothing
  ASSERT_TRUE(lobby.wait_finished());
  EXPECT_EQ(lobby.stop(), "mlogin ziz d41d8cd98f00b204e9800998ecf8427e 0\nSPEC\nQUIT\n");
}

// The main loop's pass over the four links: one poll() first, then each link as
// its own poll would treat it. Link 0 gets two lines in one piece (the second waits
// in the link's buffer with nothing more on the socket), link 1 stays quiet, link
// 2's peer leaves, link 3 is down. Every link counts the pass; the quiet ones still
// ping when due.
TEST_F(LobbyLinkTest, OnePassOverTheLinksReadsWhatWaitsAndPingsTheQuietOnes) {
  int peers[3];
  for (int i = 0; i < 3; i++) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ASSERT_EQ(lobby_link(i)->server_connection()->attach(fds[0]), 0);
    lobby_link(i)->tab = i;
    peers[i] = fds[1];
  }
  const std::string two_lines = "SAY 0;one\nSAY 0;two\n";
  ASSERT_EQ(write(peers[0], two_lines.data(), two_lines.size()), static_cast<ssize_t>(two_lines.size()));
  close(peers[2]);
  peers[2] = -1;

  testing::internal::CaptureStdout();
  poll_lobby_links();
  EXPECT_EQ(hooks_.chat, (std::vector<std::string>{"0 0 one"}));
  EXPECT_FALSE(lobby_link(2)->is_connected()) << "the peer's close is read";
  poll_lobby_links();
  EXPECT_EQ(hooks_.chat, (std::vector<std::string>{"0 0 one", "0 0 two"})) << "the buffered line";
  poll_lobby_links();
  now_seconds += LOBBY_PING_SECONDS;
  poll_lobby_links();
  // An attached link's first ping is due at once, the next 20 s later.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "PING\nPING\nPING\nPING\n");
  EXPECT_EQ(hooks_.chat.size(), 2u);
  for (int i = 0; i < LOBBY_LINKS; i++) EXPECT_EQ(lobby_link(i)->poll_calls, 4) << i;
  EXPECT_TRUE(lobby_link(0)->is_connected());
  EXPECT_TRUE(lobby_link(1)->is_connected());
  EXPECT_FALSE(lobby_link(3)->is_connected());

  destroy_lobby_links();  // QUIT to the two live peers
  for (int i = 0; i < 2; i++) {
    char got[64] = {};
    ASSERT_GT(recv(peers[i], got, sizeof got - 1, MSG_DONTWAIT), 0) << i;
    EXPECT_STREQ(got, "PING\nPING\nQUIT\n") << i;
    close(peers[i]);
  }
}

// Joining a room by name through the built-in lobby hosts: the configured hosts in
// turn (an unresolvable one says so in the tab, a dead one on stderr), the first
// that answers joined on the current tab's link and remembered; the next join tries
// the remembered host first; with none remembered and no host answering, the
// fixed lobby address is the last resort.
TEST_F(LobbyLinkTest, BuiltinJoinTriesTheConfiguredHostsThenTheRememberedOneThenTheAddress) {
  FakeGameServer first("fake_lobby_server.py", {"--host", "127.0.27.13"});
  ASSERT_TRUE(first.start_script("login kelm p4ss\njoin dojo\nexpect QUIT\\n\n"
                                 "accept\nlogin kelm p4ss\njoin arena\nexpect QUIT\\n\n"))
      << first.errors();
  // The two live hosts on one port, as the lobby servers are.
  FakeGameServer last("fake_lobby_server.py", {"--host", "127.0.27.14", "--port", std::to_string(first.port())});
  ASSERT_TRUE(last.start_script("login kelm p4ss\njoin ziz\nexpect QUIT\\n\n")) << last.errors();

  OnlineConfig config = saved_config_;
  config.lobby_port = first.port();
  const char *hosts[LOBBY_LINKS] = {"kelm..invalid", "127.0.27.12", "127.0.27.13", "127.0.27.14"};
  for (int i = 0; i < LOBBY_LINKS; i++) snprintf(config.link_hosts[i], sizeof config.link_hosts[i], "%s", hosts[i]);
  snprintf(config.link_address, sizeof config.link_address, "127.0.27.14");
  net_set_online_config(&config);

  net_set_chat_tab(1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(lobby_link_join_builtin("dojo"), 0);
  ASSERT_TRUE(finish_connects());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "network init failed\n") << "127.0.27.12 is dead";
  EXPECT_EQ(hooks_.chat, (std::vector<std::string>{"1 4 Bug: invalid url"}));
  EXPECT_EQ(hooks_.tabs, (std::vector<std::string>{"1 lobby dojo"}));
  EXPECT_TRUE(lobby_link(1)->is_connected());
  EXPECT_STREQ(lobby_remembered_host(), "127.0.27.13");

  // The remembered host first: no other host is tried.
  hooks_.chat.clear();
  hooks_.tabs.clear();
  testing::internal::CaptureStderr();
  EXPECT_EQ(lobby_link_join_builtin("arena"), 0);
  ASSERT_TRUE(finish_connects());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(hooks_.chat.empty());
  EXPECT_EQ(hooks_.tabs, (std::vector<std::string>{"1 lobby arena"}));

  // Nothing remembered, no configured host answers: the fixed address, on tab 2.
  lobby_forget_host();
  for (char *host : config.link_hosts) host[0] = '\0';
  snprintf(config.link_hosts[1], sizeof config.link_hosts[1], "127.0.27.12");
  net_set_online_config(&config);
  hooks_.tabs.clear();
  net_set_chat_tab(2);
  testing::internal::CaptureStderr();
  EXPECT_EQ(lobby_link_join_builtin("ziz"), 0);
  ASSERT_TRUE(finish_connects());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "network init failed\n");
  EXPECT_EQ(hooks_.tabs, (std::vector<std::string>{"2 lobby ziz"}));
  EXPECT_TRUE(lobby_link(2)->is_connected());
  EXPECT_STREQ(lobby_remembered_host(), "");

  destroy_lobby_links();
  const std::string login = "mlogin kelm b058e81b60a2a6332a31c8c964cea413 0\nSPEC\n";
  ASSERT_TRUE(first.wait_finished());
  EXPECT_EQ(first.exit_status(), 0) << first.errors();
  EXPECT_EQ(first.stop(), login + "join dojo\nQUIT\n" + login + "join arena\nQUIT\n");
  ASSERT_TRUE(last.wait_finished());
  EXPECT_EQ(last.exit_status(), 0) << last.errors();
  EXPECT_EQ(last.stop(), login + "join ziz\nQUIT\n");
}

// A lobby that sends the link back to itself again and again: five FORWARDs after
// the join are followed, each with the log-in again; the sixth is refused with one
// line on stderr, and the link stays where it is and goes on reading.
TEST_F(LobbyLinkTest, ALinkFollowsFiveForwardsAfterItsJoin) {
  FakeGameServer lobby("fake_lobby_server.py", {"--host", "127.0.27.8"});
  std::string script = "login kelm p4ss\njoin dojo\n";
  for (int i = 0; i < LOBBY_FORWARDS_MAX; i++) {
    script += "line FORWARD 0;127.0.27.8:@PORT@\nexpect QUIT\\n\naccept\nlogin kelm p4ss\n";
  }
  script += "line FORWARD 0;127.0.27.8:@PORT@\nline SAY 0;still here\nexpect QUIT\\n\n";
  ASSERT_TRUE(lobby.start_script(script)) << lobby.errors();
  use_lobby_port(lobby.port());
  net_set_chat_tab(1);
  ASSERT_EQ(lobby_link_join("127.0.27.8", "dojo"), 0);
  LobbyConnection *link = lobby_link(1);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(poll_until(link, [&] { return !hooks_.chat.empty(); }));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "lobby FORWARD not followed: 5 moves since the join\n");
  EXPECT_EQ(hooks_.chat, std::vector<std::string>{"1 0 still here"});
  EXPECT_TRUE(link->is_connected());
  EXPECT_EQ(link->quit(), 0);
  ASSERT_TRUE(lobby.wait_finished());
  EXPECT_EQ(lobby.exit_status(), 0) << lobby.errors();
}
