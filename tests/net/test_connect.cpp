// Connecting the game-server connection to the loopback fake server: the addresses
// it takes and refuses, a port nobody listens on with and without a time-out, the
// goodbye of a reconnect, and the small operations around a live connection.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "net/services.h"
#include "sim/bout.h"
#include "sim/game_state.h"
#include "sim/global_objects.h"
#include "support/black_hole.h"
#include "support/connects.h"
#include "support/fake_game_server.h"
#include "support/game_server_link.h"
#include "support/hang_limit.h"
#include "support/open_descriptors.h"

namespace {

// A loopback port nobody listens on: bound once to learn a free one, then let go.
int closed_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length) != 0) {
    close(fd);
    return 0;
  }
  close(fd);
  return ntohs(a.sin_port);
}

}  // namespace

TEST(ConnectTest, ConnectsToTheFakeSendsAndSaysGoodbye) {
  FakeGameServer fake;
  ASSERT_TRUE(fake.start("idle")) << fake.errors();
  ServerConnection connection;
  ASSERT_EQ(connection.connect(fake.address().c_str(), TEST_HANG_SECONDS), 0) << connection.error_text();
  EXPECT_EQ(connection.is_connected(), 1);
  EXPECT_STREQ(connection.error_text(), "");
  EXPECT_STREQ(connection.host_name(), "127.0.0.1");
  EXPECT_EQ(connection.port_number(), fake.port());
  char address[64];
  connection.address_text(address, sizeof address);
  EXPECT_EQ(address, fake.address());

  EXPECT_EQ(connection.send_line("PING\n"), 5);
  EXPECT_EQ(connection.disconnect(), 0);
  EXPECT_EQ(connection.disconnect(), 1);  // nothing left to close, no second goodbye
  EXPECT_EQ(connection.is_connected(), 0);
  EXPECT_EQ(fake.stop(), "PING\nQUIT\n");
}

struct RefusedAddress {
  const char *name;
  std::string address;
  std::string error;
};

class RefusedAddressTest : public ::testing::TestWithParam<RefusedAddress> {};

// Nothing is resolved or opened for these, and the last good host and port stay.
TEST_P(RefusedAddressTest, FailsWithoutConnecting) {
  FakeGameServer fake;
  ASSERT_TRUE(fake.start("idle")) << fake.errors();
  ServerConnection connection;
  ASSERT_EQ(connection.connect(fake.address().c_str(), TEST_HANG_SECONDS), 0);
  EXPECT_EQ(connection.connect(GetParam().address.c_str(), TEST_HANG_SECONDS), -1);
  EXPECT_EQ(connection.error_text(), GetParam().error);
  EXPECT_EQ(connection.is_connected(), 0);
  EXPECT_STREQ(connection.host_name(), "127.0.0.1");
  EXPECT_EQ(connection.port_number(), fake.port());
  // The live link heard its goodbye before the new address was even looked at.
  EXPECT_EQ(fake.stop(), "QUIT\n");
}

const std::string long_host(300, 'k');

INSTANTIATE_TEST_SUITE_P(
    Addresses, RefusedAddressTest,
    ::testing::Values(
        RefusedAddress{"ColonWithoutPort", "127.0.0.1:", "invalid port in 127.0.0.1:"},
        RefusedAddress{"PortAboveRange", "127.0.0.1:70000", "invalid port in 127.0.0.1:70000"},
        // 2^32 + 20184 would wrap to the default port in a 32-bit parse.
        RefusedAddress{"PortThatWouldWrap", "127.0.0.1:4294987480", "invalid port in 127.0.0.1:4294987480"},
        RefusedAddress{"PortZero", "127.0.0.1:0", "invalid port in 127.0.0.1:0"},
        RefusedAddress{"SignedPort", "127.0.0.1:+80", "invalid port in 127.0.0.1:+80"},
        RefusedAddress{"PortWithText", "127.0.0.1:80x", "invalid port in 127.0.0.1:80x"},
        RefusedAddress{"SecondColon", "127.0.0.1:80:81", "invalid port in 127.0.0.1:80:81"},
        RefusedAddress{"HostOver255", long_host + ":20184", "invalid host in " + long_host + ":20184"},
        RefusedAddress{"HostOver255NoPort", long_host, "invalid host in " + long_host}),
    [](const ::testing::TestParamInfo<RefusedAddress> &info) { return std::string(info.param.name); });

TEST(ConnectTest, AddressParsing) {
  char host[SERVER_HOST_SIZE], error[SERVER_ERROR_SIZE];
  int port = 0;
  ASSERT_EQ(parse_server_address("kelm.invalid", host, &port, error, sizeof error), 0);
  EXPECT_STREQ(host, "kelm.invalid");
  EXPECT_EQ(port, 20184);
  ASSERT_EQ(parse_server_address("ziz.invalid:65535", host, &port, error, sizeof error), 0);
  EXPECT_STREQ(host, "ziz.invalid");
  EXPECT_EQ(port, 65535);
  // The longest host kept whole; one more is refused.
  const std::string longest(255, 'h');
  ASSERT_EQ(parse_server_address((longest + ":1").c_str(), host, &port, error, sizeof error), 0);
  EXPECT_EQ(host, longest);
  EXPECT_EQ(port, 1);
  EXPECT_EQ(parse_server_address((longest + "h").c_str(), host, &port, error, sizeof error), -1);
}

struct ClosedPortCase {
  int timeout;
  const char *error;
};

TEST(ConnectTest, ClosedPortIsRefusedAndLeavesNoSocket) {
  const ClosedPortCase cases[] = {
      {TEST_HANG_SECONDS, "error in delayed connection, Connection refused"},  // the non-blocking wait
      {0, "connection error 111 - Connection refused"},        // a plain blocking connect
  };
  const int port = closed_port();
  ASSERT_GT(port, 0);
  const std::string address = "127.0.0.1:" + std::to_string(port);
  for (const ClosedPortCase &c : cases) {
    SCOPED_TRACE(c.timeout);
    ServerConnection connection;
    const int before = open_descriptors();
    EXPECT_EQ(connection.connect(address.c_str(), c.timeout), -1);
    EXPECT_STREQ(connection.error_text(), c.error);
    EXPECT_EQ(connection.is_connected(), 0);
    EXPECT_EQ(open_descriptors(), before);  // the failed attempt's socket is closed
    EXPECT_EQ(connection.readable(), -1);
    EXPECT_EQ(connection.send_line("PING\n"), -1);
  }
}

TEST(ConnectTest, ReconnectSaysGoodbyeToTheFirstServer) {
  FakeGameServer first, second;
  ASSERT_TRUE(first.start("goodbye")) << first.errors();
  ASSERT_TRUE(second.start("idle")) << second.errors();
  ServerConnection connection;
  ASSERT_EQ(connection.connect(first.address().c_str(), TEST_HANG_SECONDS), 0) << connection.error_text();
  ASSERT_EQ(connection.connect_default(second.address().c_str()), 0) << connection.error_text();
  EXPECT_EQ(connection.port_number(), second.port());
  // The first fake saw the goodbye it waited for and ended its scenario.
  ASSERT_TRUE(first.wait_finished());
  EXPECT_EQ(first.exit_status(), 0) << first.errors();
  EXPECT_EQ(first.stop(), "QUIT\n");
  EXPECT_EQ(connection.send_line("PING\n"), 5);
  connection.close();
  EXPECT_EQ(second.stop(), "PING\nQUIT\n");
}

TEST(ConnectTest, CloseOfADownConnectionWritesNothing) {
  FakeGameServer fake;
  ASSERT_TRUE(fake.start("idle")) << fake.errors();
  ServerConnection connection;
  ASSERT_EQ(connection.connect(fake.address().c_str(), 0), 0) << connection.error_text();
  connection.close();
  connection.close();
  server_connection_quit(&connection);
  server_connection_quit(nullptr);
  EXPECT_EQ(connection.send_echo_test(), -1);
  EXPECT_EQ(fake.stop(), "QUIT\n");
}

// ---- a live connection over a socket pair ----

class LiveConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ASSERT_EQ(connection_.attach(fds[0]), 0);
    peer_ = fds[1];
  }
  void TearDown() override { close(peer_); }
  std::string peer_receives() {
    std::string out;
    char in[4096];
    ssize_t n;
    while ((n = recv(peer_, in, sizeof in, MSG_DONTWAIT)) > 0) out.append(in, static_cast<size_t>(n));
    return out;
  }

  ServerConnection connection_;
  int peer_ = -1;
  char buffer_[SERVER_LINE_SIZE];
};

TEST_F(LiveConnectionTest, EchoTestSendsFifteenHundredLettersWithoutALineFeed) {
  EXPECT_EQ(connection_.send_echo_test(), 7 + 1500);
  EXPECT_EQ(peer_receives(), "ECHO 1;" + std::string(1500, 'A'));
}

TEST_F(LiveConnectionTest, ReadableSeesTheSocketAndLinesAlreadyHere) {
  EXPECT_EQ(connection_.readable(), 0);
  ASSERT_EQ(write(peer_, "SAY 1;a\nSAY 2;b\nSAY 3;c\n", 24), 24);
  EXPECT_EQ(connection_.wait_readable(TEST_HANG_SECONDS), 1);
  ASSERT_EQ(connection_.read_line(buffer_, nullptr), 0);
  EXPECT_STREQ(buffer_, "SAY 1;a\n");
  // The socket is empty now, but two lines wait in the connection.
  EXPECT_EQ(connection_.readable(), 1);
  ASSERT_EQ(connection_.read_line(buffer_, nullptr), 0);
  ASSERT_EQ(connection_.read_line(buffer_, nullptr), 0);
  EXPECT_STREQ(buffer_, "SAY 3;c\n");
  EXPECT_EQ(connection_.readable(), 0);
  // Half a line is not yet something to read.
  ASSERT_EQ(write(peer_, "SAY 4;", 6), 6);
  EXPECT_EQ(connection_.read_line(buffer_, nullptr), 1);
  EXPECT_EQ(connection_.readable(), 0);
}

TEST_F(LiveConnectionTest, AddressTextWithoutAHostIsTheConfiguredGameServer) {
  char text[SERVER_HOST_SIZE + 8];
  connection_.address_text(text, sizeof text);
  EXPECT_STREQ(text, "game.kelmorad.invalid:20184");
  OnlineConfig config{};
  snprintf(config.game_server, sizeof config.game_server, "%s", "kelm.invalid:3000");
  net_set_online_config(&config);
  connection_.address_text(text, sizeof text);
  EXPECT_STREQ(text, "kelm.invalid:3000");
  snprintf(config.game_server, sizeof config.game_server, "%s", "ziz.invalid");
  net_set_online_config(&config);
  net_address_text(text, sizeof text);  // nothing registered: the same default
  EXPECT_STREQ(text, "ziz.invalid:20184");
  net_set_online_config(nullptr);
  connection_.address_text(text, 8);  // cut, terminated
  EXPECT_STREQ(text, "game.ke");
}

// ---- the module functions ----

TEST(NetModuleTest, DisconnectEmptiesTheRoom) {
  GameServerLink link;
  UserList room_users;
  room_users.set_name(0, "kelm");
  room_users.set_state(0, 7);
  void *saved = global_objects[SLOT_ROOM_USERS];
  global_objects[SLOT_ROOM_USERS] = &room_users;
  LocalState *ls = get_local_state();
  ls->num_room_users = 3;
  get_bout(0)->client_id = 7;

  net_disconnect();
  EXPECT_EQ(link.received(), "QUIT\n");
  EXPECT_EQ(net_is_connected(), 0);
  EXPECT_EQ(ls->num_room_users, 0);
  EXPECT_STREQ(room_users.names[0], "");
  EXPECT_EQ(room_users.state4[0], 0);
  EXPECT_EQ(get_bout(0)->client_id, 0);
  // Without a room list it still closes and counts nothing.
  global_objects[SLOT_ROOM_USERS] = nullptr;
  net_disconnect();
  global_objects[SLOT_ROOM_USERS] = saved;
}

TEST(NetModuleTest, AddressTextOfTheRegisteredConnection) {
  FakeGameServer fake;
  ASSERT_TRUE(fake.start("idle")) << fake.errors();
  GameServerLink link;
  ASSERT_EQ(link.connection().connect(fake.address().c_str(), TEST_HANG_SECONDS), 0);
  char text[64];
  net_address_text(text, sizeof text);
  EXPECT_EQ(text, fake.address());
}

TEST(NetModuleTest, PingTimerRunsFromTheFrameClock) {
  LocalState *ls = get_local_state();
  const struct {
    int tick, deadline;
  } cases[] = {{1000, 21000}, {0, 20000}, {INT_MAX - 5000, INT_MIN + 14999}};  // wraps
  for (const auto &c : cases) {
    ls->frame_tick = c.tick;
    net_reset_ping_timer();
    EXPECT_EQ(ls->ping_deadline, c.deadline) << c.tick;
  }
  ls->frame_tick = 0;
  ls->ping_deadline = 0;
}

// The connect beside the frames: a peer that swallows the connect keeps it under
// way, pass after pass, none of them waiting, until its limit on the network clock
// passes; then "connection timeout" and nothing left open. One that answers is
// connected on a later pass.
TEST(ConnectTest, ConnectBesideTheFramesWaitsOutItsLimitOnTheNetworkClock) {
  BlackHole hole;
  TestNetClock clock(5000);
  ServerConnection connection;
  const int before = open_descriptors();
  ASSERT_EQ(connection.begin_connect(hole.address().c_str(), GAME_SERVER_CONNECT_TIMEOUT), 1);
  EXPECT_TRUE(connection.connecting());
  for (int pass = 0; pass < 20; pass++) {
    TestNetClock::now_ms += 499;
    EXPECT_EQ(connection.advance_connect(0), 1) << pass;
  }
  EXPECT_EQ(connection.is_connected(), 0);
  TestNetClock::now_ms = 5000 + GAME_SERVER_CONNECT_TIMEOUT * 1000 - 1;
  EXPECT_EQ(connection.advance_connect(0), 1);
  TestNetClock::now_ms += 1;
  EXPECT_EQ(connection.advance_connect(0), -1);
  EXPECT_STREQ(connection.error_text(), "connection timeout");
  EXPECT_FALSE(connection.connecting());
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_EQ(connection.advance_connect(0), -1) << "nothing under way";

  FakeGameServer fake;
  ASSERT_TRUE(fake.start("idle")) << fake.errors();
  const int result = run_to_end(connection.begin_connect(fake.address().c_str(), GAME_SERVER_CONNECT_TIMEOUT), 1,
                                [&](int wait_ms) { return connection.advance_connect(wait_ms); });
  EXPECT_EQ(result, 0) << connection.error_text();
  EXPECT_EQ(connection.is_connected(), 1);
  connection.close();
  fake.stop();
}
