// The lobby and server-list endpoint tables: hosts from the configured patterns,
// entry 4's fixed address, the order of fail-over, statuses and their texts. The
// endpoints are loopback addresses of their own (127.0.26.x); nothing listens on
// most of them, so they refuse, and a fake listens on the one that answers, on a
// free port the tables are pointed at (a fixed port would meet the same test of
// another build tree running at the same time).
#include <gtest/gtest.h>
#include <netdb.h>

#include <string>
#include <vector>

#include "net/connection.h"
#include "net/endpoints.h"
#include "support/fake_game_server.h"

namespace {

class EndpointsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_config_ = *net_online_config();
    saved_connection_ = get_server_connection();
  }
  void TearDown() override {
    connection_.close();
    gameserver_endpoints_destroy();
    net_set_online_config(&saved_config_);
    lobby_endpoints_init(saved_connection_);
  }
  // The tables' hosts and fixed addresses; the lobby table on connection_.
  void configure(const char *lobby_hosts, const char *lobby_ip, const char *list_hosts = "127.0.26.%i",
                 const char *list_ip = "127.0.26.49", int lobby_port = LOBBY_PORT, int list_port = LIST_SERVER_PORT) {
    OnlineConfig config = *net_online_config();
    config.lobby_port = lobby_port;
    config.list_port = list_port;
    snprintf(config.lobby_hosts, sizeof config.lobby_hosts, "%s", lobby_hosts);
    snprintf(config.lobby_ip, sizeof config.lobby_ip, "%s", lobby_ip);
    snprintf(config.list_hosts, sizeof config.list_hosts, "%s", list_hosts);
    snprintf(config.list_ip, sizeof config.list_ip, "%s", list_ip);
    net_set_online_config(&config);
    lobby_endpoints_init(&connection_);
  }
  static std::vector<std::string> lobby_lines() {
    std::vector<std::string> lines;
    for (int i = 0; i < LOBBY_ENDPOINTS; i++) {
      char line[ENDPOINT_STATUS_TEXT_SIZE];
      lobby_endpoint(i)->status_text(line, sizeof line);
      lines.push_back(line);
    }
    return lines;
  }
  static std::vector<std::string> list_lines() {
    std::vector<std::string> lines;
    for (int i = 0; i < LOBBY_ENDPOINTS; i++) {
      char line[ENDPOINT_STATUS_TEXT_SIZE];
      gameserver_endpoint(i)->status_text(line, sizeof line);
      lines.push_back(line);
    }
    return lines;
  }

  ServerConnection connection_;
  ServerConnection *saved_connection_ = nullptr;
  OnlineConfig saved_config_{};
};

std::string refused(const char *table, const std::string &address) {
  return std::string(table) + "_connect: failed to connect to " + address + "\n";
}

}  // namespace

TEST(EndpointHosts, PatternsAndFixedAddresses) {
  struct Case {
    const char *pattern;
    int number;
    const char *host;  // null: refused
  };
  const std::string long_pattern = std::string(130, 'k') + "%i.invalid";
  const Case cases[] = {
      {"lobby%i.kelm.invalid", 3, "lobby3.kelm.invalid"},
      {"%i.ziz.invalid", 1, "1.ziz.invalid"},
      {"127.0.26.%i", 4, "127.0.26.4"},
      {"lobby.kelm.invalid", 1, nullptr},
      {"lobby%i%i.invalid", 1, nullptr},
      {"lobby%s%i.invalid", 1, nullptr},
      {"lobby%i%n.invalid", 1, nullptr},
      {"%%i", 1, nullptr},
      {long_pattern.c_str(), 1, nullptr},
  };
  for (const Case &c : cases) {
    char host[ENDPOINT_HOST_SIZE] = "old";
    const int result = endpoint_host_from_pattern(c.pattern, c.number, host, sizeof host);
    EXPECT_EQ(result, c.host ? 0 : -1) << c.pattern;
    EXPECT_STREQ(host, c.host ? c.host : "") << c.pattern;
    EXPECT_EQ(check_endpoint_pattern(c.pattern), c.host ? 0 : -1) << c.pattern;
  }
  for (const char *ip : {"127.0.26.4", "127.0.26.40"}) EXPECT_EQ(check_endpoint_ip(ip), 0) << ip;
  for (const char *ip : {"127.0.26", "127.0.26.256", "::1", "kelm.invalid", "", " 127.0.26.4"}) {
    EXPECT_EQ(check_endpoint_ip(ip), -1) << ip;
  }
}

// A fresh table: hosts numbered 1 to 4, entry 4's fixed address already in place,
// entry 0 current, nothing resolved.
TEST_F(EndpointsTest, FreshTablesFromTheConfiguration) {
  configure("lobby%i.kelm.invalid", "127.0.26.44", "list%i.kelm.invalid", "127.0.26.45");
  gameserver_endpoints_init();
  EXPECT_EQ(lobby_lines(), (std::vector<std::string>{
                               "* lobby1.kelm.invalid ip= port=22001 status=0",
                               "- lobby2.kelm.invalid ip= port=22001 status=0",
                               "- lobby3.kelm.invalid ip= port=22001 status=0",
                               "- lobby4.kelm.invalid ip=127.0.26.44 port=22001 status=0",
                           }));
  EXPECT_EQ(list_lines(), (std::vector<std::string>{
                              "* list1.kelm.invalid ip= port=22000 status=0",
                              "- list2.kelm.invalid ip= port=22000 status=0",
                              "- list3.kelm.invalid ip= port=22000 status=0",
                              "- list4.kelm.invalid ip=127.0.26.45 port=22000 status=0",
                          }));
  EXPECT_EQ(lobby_use_endpoint(2), 0);
  EXPECT_EQ(lobby_use_endpoint(4), -1);
  EXPECT_EQ(lobby_use_endpoint(-1), -1);
  EXPECT_EQ(lobby_current_endpoint(), 2);
  EXPECT_EQ(lobby_lines()[2][0], '*');
  EXPECT_EQ(lobby_lines()[0][0], '-');
  EXPECT_EQ(list_lines()[0][0], '*');  // each table has its own current entry
  EXPECT_EQ(lobby_endpoint(4), nullptr);
  EXPECT_EQ(gameserver_endpoint(-1), nullptr);
}

// Current entry 1; entries 0, 1 and 2 refuse; entry 4's fixed address answers: the
// attempts go 1, 0, 2, 3 and entry 3 becomes current. The next join asks it alone.
TEST_F(EndpointsTest, LobbyFailOverTriesTheCurrentThenTheOthersInOrder) {
  FakeGameServer lobby;
  lobby.listen_address = "127.0.26.40:0";
  ASSERT_TRUE(lobby.start_script(
      "expect join kelmko\\n\nexpect QUIT\\n\naccept\nexpect join ziz\\n\nexpect QUIT\\n\n")) << lobby.errors();
  configure("127.0.26.%i", "127.0.26.40", "127.0.26.%i", "127.0.26.49", lobby.port());
  const std::string port = std::to_string(lobby.port());
  ASSERT_EQ(lobby_use_endpoint(1), 0);

  testing::internal::CaptureStderr();
  EXPECT_EQ(lobby_join_room("kelmko"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            refused("lobby", "127.0.26.2:" + port) + refused("lobby", "127.0.26.1:" + port) +
                refused("lobby", "127.0.26.3:" + port));
  EXPECT_EQ(lobby_current_endpoint(), 3);
  EXPECT_EQ(lobby_lines(), (std::vector<std::string>{
                               "- 127.0.26.1 ip=127.0.26.1 port=" + port + " status=2",
                               "- 127.0.26.2 ip=127.0.26.2 port=" + port + " status=2",
                               "- 127.0.26.3 ip=127.0.26.3 port=" + port + " status=2",
                               "* 127.0.26.4 ip=127.0.26.40 port=" + port + " status=0",
                           }));
  EXPECT_TRUE(connection_.is_connected());

  testing::internal::CaptureStderr();
  EXPECT_EQ(lobby_join_room("ziz"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  connection_.close();
  EXPECT_TRUE(lobby.wait_finished());
  EXPECT_EQ(lobby.stop(), "join kelmko\nQUIT\njoin ziz\nQUIT\n");
  EXPECT_EQ(lobby.exit_status(), 0) << lobby.errors();
}

TEST_F(EndpointsTest, NoLobbyAnswers) {
  configure("127.0.26.%i", "127.0.26.41");
  ASSERT_EQ(lobby_use_endpoint(2), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(lobby_join_room("kelmko"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            refused("lobby", "127.0.26.3:22001") + refused("lobby", "127.0.26.1:22001") +
                refused("lobby", "127.0.26.2:22001") + refused("lobby", "127.0.26.41:22001") +
                "lobby_join_room : unable to find any open lobbies\n");
  EXPECT_EQ(lobby_current_endpoint(), 2);
  EXPECT_FALSE(connection_.is_connected());
}

// Names that do not resolve (an empty label: the resolver refuses them without
// asking any server) get status 1 and keep an empty address, scan after scan;
// entry 4 is never looked up. A scan leaves the current entry as it was.
TEST_F(EndpointsTest, ScanRefreshesEveryStatus) {
  configure("kelm%i..invalid", "127.0.26.41");
  ASSERT_EQ(lobby_use_endpoint(1), 0);
  for (int scan = 0; scan < 2; scan++) {
    SCOPED_TRACE(scan);
    testing::internal::CaptureStderr();
    lobby_scan_endpoints();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), refused("lobby", "127.0.26.41:22001"));
    EXPECT_EQ(lobby_lines(), (std::vector<std::string>{
                                 "- kelm1..invalid ip= port=22001 status=1",
                                 "* kelm2..invalid ip= port=22001 status=1",
                                 "- kelm3..invalid ip= port=22001 status=1",
                                 "- kelm4..invalid ip=127.0.26.41 port=22001 status=2",
                             }));
  }
  EXPECT_EQ(lobby_current_endpoint(), 1);
}

// The server-list table connects its own connection the same way and sends
// nothing: the list server speaks first.
TEST_F(EndpointsTest, ServerListFailsOverOnItsOwnConnection) {
  FakeGameServer list;
  list.listen_address = "127.0.26.42:0";
  ASSERT_TRUE(list.start_script("expect QUIT\\n\n")) << list.errors();
  configure("127.0.26.%i", "127.0.26.41", "127.0.26.%i", "127.0.26.42", LOBBY_PORT, list.port());
  const std::string port = std::to_string(list.port());
  gameserver_endpoints_init();
  ASSERT_NE(gameserver_connection(), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(gameserver_refresh(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            refused("gameserver", "127.0.26.1:" + port) + refused("gameserver", "127.0.26.2:" + port) +
                refused("gameserver", "127.0.26.3:" + port));
  EXPECT_EQ(gameserver_current_endpoint(), 3);
  EXPECT_TRUE(gameserver_connection()->is_connected());
  EXPECT_FALSE(connection_.is_connected());  // the game server's is not touched
  gameserver_endpoints_destroy();
  EXPECT_EQ(gameserver_connection(), nullptr);
  EXPECT_TRUE(list.wait_finished());
  EXPECT_EQ(list.stop(), "QUIT\n");  // its first bytes: nothing came before
  EXPECT_EQ(list.exit_status(), 0) << list.errors();

  // Now nothing answers; the table starts afresh, entry 0 current.
  gameserver_endpoints_init();
  testing::internal::CaptureStderr();
  EXPECT_EQ(gameserver_refresh(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            refused("gameserver", "127.0.26.1:" + port) + refused("gameserver", "127.0.26.2:" + port) +
                refused("gameserver", "127.0.26.3:" + port) + refused("gameserver", "127.0.26.42:" + port) +
                "gameserver_refresh : unable to find any gameserver\n");
}

// The built-in tables: every host under ".invalid", no fixed address. A join and a
// refresh try all four entries of each, hand no name to the system's resolver and
// connect nothing: each entry ends "not resolved" with an empty address.
TEST_F(EndpointsTest, BuiltInTablesHoldNoFixedAddressAndAskNoResolver) {
  EXPECT_STREQ(BUILTIN_LOBBY_IP, "");
  EXPECT_STREQ(BUILTIN_LIST_IP, "");
  net_set_online_config(nullptr);
  lobby_endpoints_init(&connection_);
  gameserver_endpoints_init();
  const int lookups = name_lookups_asked();
  testing::internal::CaptureStderr();
  EXPECT_EQ(lobby_join_room("kelmko"), 1);
  EXPECT_EQ(gameserver_refresh(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "lobby_join_room : unable to find any open lobbies\n"
            "gameserver_refresh : unable to find any gameserver\n");
  EXPECT_EQ(name_lookups_asked(), lookups);
  EXPECT_EQ(lobby_lines(), (std::vector<std::string>{
                               "* lobby1.kelmorad.invalid ip= port=22001 status=1",
                               "- lobby2.kelmorad.invalid ip= port=22001 status=1",
                               "- lobby3.kelmorad.invalid ip= port=22001 status=1",
                               "- lobby4.kelmorad.invalid ip= port=22001 status=1",
                           }));
  EXPECT_EQ(list_lines(), (std::vector<std::string>{
                              "* list1.kelmorad.invalid ip= port=22000 status=1",
                              "- list2.kelmorad.invalid ip= port=22000 status=1",
                              "- list3.kelmorad.invalid ip= port=22000 status=1",
                              "- list4.kelmorad.invalid ip= port=22000 status=1",
                          }));
  EXPECT_FALSE(connection_.is_connected());
  EXPECT_FALSE(gameserver_connection()->is_connected());
}

// Without a fixed address entry 4 is looked up by its name like the others.
TEST_F(EndpointsTest, WithoutAFixedAddressTheFourthEntryIsLookedUpByItsName) {
  FakeGameServer lobby;
  lobby.listen_address = "127.0.26.44:0";
  ASSERT_TRUE(lobby.start_script("expect join kelmko\\n\nexpect QUIT\\n\n")) << lobby.errors();
  configure("127.0.26.4%i", "", "127.0.26.%i", "", lobby.port());
  const std::string port = std::to_string(lobby.port());
  ASSERT_EQ(lobby_use_endpoint(3), 0);
  EXPECT_EQ(lobby_lines()[3], "* 127.0.26.44 ip= port=" + port + " status=0");
  EXPECT_EQ(lobby_join_room("kelmko"), 0);
  EXPECT_EQ(lobby_lines()[3], "* 127.0.26.44 ip=127.0.26.44 port=" + port + " status=0");
  connection_.close();
  EXPECT_TRUE(lobby.wait_finished());
  EXPECT_EQ(lobby.stop(), "join kelmko\nQUIT\n");
}

// Names under ".invalid" never resolve: the game answers for them without asking
// the system's resolver, which would send the query off the machine.
TEST(EndpointHosts, InvalidNamesAreNeverLookedUp) {
  struct Case {
    const char *host;
    bool never;
  };
  // clang-format off
  const Case cases[] = {
      {"lobby1.kelmorad.invalid", true},
      {"KELM.INVALID", true},
      {"kelm.invalid.", true},      // the root's dot
      {"invalid", true},
      {".invalid", true},
      {"kelm..invalid", true},
      {"kelm.invalid.ziz", false},  // under another top-level name
      {"kelminvalid", false},
      {"kelm.invalidd", false},
      {"127.0.0.1", false},
      {"localhost", false},
      {"", false},
      {nullptr, false},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.host ? c.host : "(null)");
    EXPECT_EQ(host_name_never_resolves(c.host), c.never);
  }
  char dotted[16] = "old";
  int lookups = name_lookups_asked();
  for (const char *host : {"kelm.invalid", "", static_cast<const char *>(nullptr)}) {
    EXPECT_EQ(lookup_ipv4(host, dotted, sizeof dotted), EAI_NONAME);
    EXPECT_STREQ(dotted, "");
  }
  EXPECT_EQ(name_lookups_asked(), lookups);
  EXPECT_EQ(lookup_ipv4("127.0.26.5", dotted, sizeof dotted), 0);
  EXPECT_STREQ(dotted, "127.0.26.5");
  EXPECT_EQ(name_lookups_asked(), lookups + 1);
  char small[8];
  EXPECT_NE(lookup_ipv4("127.0.26.5", small, sizeof small), 0);
  EXPECT_STREQ(small, "");
}
