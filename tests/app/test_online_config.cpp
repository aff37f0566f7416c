// data/online.cfg: the game-server address it names reaches the network library;
// a missing file keeps the built-in ".invalid" addresses and says so, a bad line
// is skipped alone with a message naming its key.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/online_config.h"
#include "net/connection.h"
#include "net/endpoints.h"
#include "net/services.h"
#include "support/load_status_check.h"
#include "support/test_env.h"

namespace {

class OnlineConfigTest : public SimTest {
 protected:
  void TearDown() override { net_set_online_config(nullptr); }
  std::string game_server() const { return net_online_config()->game_server; }
};

}  // namespace

TEST_F(OnlineConfigTest, GameServerAddressIsHandedToTheNetwork) {
  ASSERT_TRUE(dir_.write_file("data/online.cfg", "# hosts\ngameserver \"127.0.0.1:4321\"\nlater \"x\"\n"));
  LoadStatus status;
  testing::internal::CaptureStderr();
  EXPECT_EQ(load_online_config(ONLINE_CONFIG_PATH, &status), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(status.ok);
  EXPECT_EQ(game_server(), "127.0.0.1:4321");
}

// The endpoint hosts and fixed addresses, the web and content hosts the file names reach the
// network library; a key it leaves out keeps its built-in value.
TEST_F(OnlineConfigTest, EndpointAndWebHostsReachTheNetwork) {
  ASSERT_TRUE(dir_.write_file("data/online.cfg",
                              "gameserver \"127.0.0.1:4321\"\nlobbyhosts \"kelm%i.invalid\"\n"
                              "lobbyip \"127.0.26.7\"\nwebhost \"127.0.0.1:8080\"\n"
                              "contenthost \"127.0.0.1:8081\"\n"));
  EXPECT_EQ(load_online_config(ONLINE_CONFIG_PATH), 0);
  const std::string expected[LOBBY_ENDPOINTS] = {
      "* kelm1.invalid ip= port=22001 status=0",
      "- kelm2.invalid ip= port=22001 status=0",
      "- kelm3.invalid ip= port=22001 status=0",
      "- kelm4.invalid ip=127.0.26.7 port=22001 status=0",
  };
  for (int i = 0; i < LOBBY_ENDPOINTS; i++) {
    char line[512];
    lobby_endpoint(i)->status_text(line, sizeof line);
    EXPECT_EQ(line, expected[i]);
  }
  EXPECT_EQ(lobby_endpoint(4), nullptr);
  EXPECT_EQ(lobby_endpoint(-1), nullptr);
  const OnlineConfig *config = net_online_config();
  EXPECT_STREQ(config->web_host, "127.0.0.1:8080");
  EXPECT_STREQ(config->content_host, "127.0.0.1:8081");
  EXPECT_STREQ(config->list_hosts, BUILTIN_LIST_HOSTS);
  EXPECT_STREQ(config->list_ip, "");  // none built in
  char line[512];
  gameserver_endpoint(3)->status_text(line, sizeof line);
  EXPECT_STREQ(line, "- list4.kelmorad.invalid ip= port=22000 status=0");

  // An empty fixed address is taken as none, also after a file that named one.
  ASSERT_TRUE(dir_.write_file("data/online.cfg", "gameserver \"127.0.0.1:4321\"\nlobbyip \"\"\nlistip \"\"\n"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(load_online_config(ONLINE_CONFIG_PATH), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_STREQ(net_online_config()->lobby_ip, "");
  EXPECT_STREQ(net_online_config()->list_ip, "");
  lobby_endpoint(3)->status_text(line, sizeof line);
  EXPECT_STREQ(line, "- lobby4.kelmorad.invalid ip= port=22001 status=0");
}

TEST_F(OnlineConfigTest, TheShippedFileNamesAnInvalidHost) {
  const std::string shipped = std::string(KELMORAD_TEST_DATA) + "/../data/online.cfg";
  testing::internal::CaptureStderr();
  EXPECT_EQ(load_online_config(shipped.c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(game_server().ends_with(".invalid:20184")) << game_server();
  // Every name lies under ".invalid", which is never looked up, and no fixed
  // address is given: the game talks to no one until a player names a server.
  const OnlineConfig *config = net_online_config();
  for (const char *name : {config->lobby_hosts, config->list_hosts, config->web_host, config->content_host}) {
    EXPECT_TRUE(std::string(name).ends_with(".invalid")) << name;
  }
  EXPECT_STREQ(config->lobby_ip, "");
  EXPECT_STREQ(config->list_ip, "");
  char host[SERVER_HOST_SIZE];
  int port = 0;
  char error[SERVER_ERROR_SIZE];
  for (const char *address : {config->game_server, config->web_host, config->content_host, config->forum_host}) {
    ASSERT_EQ(parse_server_address(address, host, &port, error, sizeof error), 0) << address;
    EXPECT_TRUE(host_name_never_resolves(host)) << address;
  }
  for (int i = 0; i < LOBBY_ENDPOINTS; i++) {
    for (const ServerEndpoint *e : {lobby_endpoint(i), gameserver_endpoint(i)}) {
      EXPECT_TRUE(host_name_never_resolves(e->host)) << e->host;
      EXPECT_STREQ(e->ip, "") << e->host;
    }
    EXPECT_TRUE(host_name_never_resolves(config->link_hosts[i])) << config->link_hosts[i];
  }
  EXPECT_TRUE(host_name_never_resolves(config->link_address));
  EXPECT_STREQ(config->lobby_hosts, "lobby%i.kelmorad.invalid");
  for (const char *name : {config->link_hosts[0], config->link_hosts[1], config->link_hosts[2],
                           config->link_hosts[3], config->link_address, config->content_host,
                           config->forum_host}) {
    EXPECT_TRUE(std::string(name).ends_with(".invalid")) << name;
  }
  EXPECT_STREQ(config->update_site, "www.kelmorad.invalid/download");
}

// The lobby-link hosts, the content and forum hosts and the update site reach the
// network library; keys left out keep their built-in values.
TEST_F(OnlineConfigTest, LinkContentForumAndUpdateHostsReachTheNetwork) {
  ASSERT_TRUE(dir_.write_file("data/online.cfg",
                              "gameserver \"kelm.invalid\"\nlobbylink2 \"127.0.26.9\"\n"
                              "lobbylinkaddress \"ziz.invalid\"\ncontenthost \"127.0.0.1:8081\"\n"
                              "forumhost \"forum.ziz.invalid\"\nupdatesite \"ziz.invalid/new\"\n"));
  EXPECT_EQ(load_online_config(ONLINE_CONFIG_PATH), 0);
  const OnlineConfig *config = net_online_config();
  EXPECT_STREQ(config->link_hosts[0], BUILTIN_LINK_HOSTS[0]);
  EXPECT_STREQ(config->link_hosts[1], "127.0.26.9");
  EXPECT_STREQ(config->link_hosts[3], BUILTIN_LINK_HOSTS[3]);
  EXPECT_STREQ(config->link_address, "ziz.invalid");
  EXPECT_STREQ(config->content_host, "127.0.0.1:8081");
  EXPECT_STREQ(config->forum_host, "forum.ziz.invalid");
  EXPECT_STREQ(config->update_site, "ziz.invalid/new");
}

// No file: every built-in value, said on stderr and in the status.
TEST_F(OnlineConfigTest, AMissingFileKeepsEveryBuiltInValue) {
  OnlineConfig previous{};
  snprintf(previous.game_server, sizeof previous.game_server, "%s", "ziz.invalid");
  net_set_online_config(&previous);
  LoadStatus status;
  testing::internal::CaptureStderr();
  EXPECT_EQ(load_online_config(ONLINE_CONFIG_PATH, &status), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "unable to open data/online.cfg\nkeeping the built-in game server game.kelmorad.invalid\n");
  EXPECT_FALSE(status.ok);
  EXPECT_EQ(as_printed(status), "unable to open data/online.cfg\n");
  EXPECT_EQ(game_server(), "game.kelmorad.invalid");
  EXPECT_STREQ(net_online_config()->web_host, BUILTIN_WEB_HOST);
}

// A line whose value is of the wrong form is skipped alone, with a message naming
// its key: that key keeps its built-in value, every other line of the file is
// taken. The game server's line too (then the built-in game server is said).
TEST_F(OnlineConfigTest, ABadLineIsSkippedAndTheOthersTaken) {
  const std::string keeping = "keeping the built-in game server game.kelmorad.invalid\n";
  const std::string long_host(130, 'k');
  const std::string too_long = "gameserver \"" + long_host + "\"\n";
  struct BadLine {
    const char *line;
    const char *report;
  };
  const BadLine cases[] = {
      {"gameserver \"\"\n", "data/online.cfg: no gameserver\n"},
      {"gameserver \"kelm.invalid:70000\"\n",
       "data/online.cfg: skipping gameserver: invalid port in kelm.invalid:70000\n"},
      {"gameserver \"kelm.invalid:\"\n", "data/online.cfg: skipping gameserver: invalid port in kelm.invalid:\n"},
      // A value the settings store would have cut is refused, not shortened.
      {too_long.c_str(), "data/online.cfg: skipping gameserver: gameserver too long\n"},
      {"webhost \"ziz.invalid:0\"\n", "data/online.cfg: skipping webhost: invalid port in ziz.invalid:0\n"},
      {"lobbyhosts \"ziz.invalid\"\n", "data/online.cfg: skipping lobbyhosts: invalid host pattern in ziz.invalid\n"},
      {"listhosts \"ziz%i%s.invalid\"\n",
       "data/online.cfg: skipping listhosts: invalid host pattern in ziz%i%s.invalid\n"},
      {"lobbyip \"ziz.invalid\"\n", "data/online.cfg: skipping lobbyip: invalid address in ziz.invalid\n"},
      {"lobbylink3 \"ziz.invalid:22001\"\n",
       "data/online.cfg: skipping lobbylink3: invalid host in ziz.invalid:22001\n"},
      {"contenthost \"ziz.invalid:x\"\n", "data/online.cfg: skipping contenthost: invalid port in ziz.invalid:x\n"},
      {"updatesite \"ziz.invalid/a b\"\n", "data/online.cfg: skipping updatesite: invalid site in ziz.invalid/a b\n"},
      {"listip \"127.0.26\"\n", "data/online.cfg: skipping listip: invalid address in 127.0.26\n"},
  };
  for (const BadLine &c : cases) {
    SCOPED_TRACE(c.line);
    const bool game_server_line = std::string(c.line).starts_with("gameserver");
    // The good lines around it: the game server (unless the bad line is its own),
    // the forum host and a lobby link.
    ASSERT_TRUE(dir_.write_file("data/online.cfg", std::string(game_server_line ? "" : "gameserver \"kelm.invalid\"\n") +
                                                       "forumhost \"forum.ziz.invalid\"\n" + c.line +
                                                       "lobbylink1 \"kelm.invalid\"\n"));
    LoadStatus status;
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_online_config(ONLINE_CONFIG_PATH, &status), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(c.report) + (game_server_line ? keeping : ""));
    EXPECT_TRUE(status.ok);
    EXPECT_EQ(as_printed(status), c.report);
    const OnlineConfig *config = net_online_config();
    EXPECT_EQ(game_server(), game_server_line ? "game.kelmorad.invalid" : "kelm.invalid");
    EXPECT_STREQ(config->forum_host, "forum.ziz.invalid");
    EXPECT_STREQ(config->link_hosts[0], "kelm.invalid");
    EXPECT_STREQ(config->lobby_hosts, BUILTIN_LOBBY_HOSTS);
    EXPECT_STREQ(config->web_host, BUILTIN_WEB_HOST);
    EXPECT_STREQ(config->list_hosts, BUILTIN_LIST_HOSTS);
    EXPECT_STREQ(config->link_hosts[2], BUILTIN_LINK_HOSTS[2]);
    EXPECT_STREQ(config->update_site, "www.kelmorad.invalid/download");
    EXPECT_STREQ(config->lobby_ip, "");
    EXPECT_STREQ(config->list_ip, "");
  }

  // Two bad lines: each said, the good ones between them taken.
  ASSERT_TRUE(dir_.write_file("data/online.cfg",
                              "webhost \"ziz.invalid:0\"\ngameserver \"kelm.invalid:4321\"\n"
                              "listip \"kelm\"\ncontenthost \"127.0.0.1:8081\"\n"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(load_online_config(ONLINE_CONFIG_PATH), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "data/online.cfg: skipping listip: invalid address in kelm\n"
            "data/online.cfg: skipping webhost: invalid port in ziz.invalid:0\n");
  EXPECT_EQ(game_server(), "kelm.invalid:4321");
  EXPECT_STREQ(net_online_config()->content_host, "127.0.0.1:8081");
  EXPECT_STREQ(net_online_config()->web_host, BUILTIN_WEB_HOST);
}
