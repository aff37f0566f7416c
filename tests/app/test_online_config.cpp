// data/online.cfg: the game-server address it names reaches the network library;
// a missing or unusable file keeps the built-in ".invalid" address and says so.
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

struct BadFile {
  const char *name;
  const char *text;  // null: no file
  const char *report;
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

TEST_F(OnlineConfigTest, MissingOrBadFileKeepsTheBuiltInAddress) {
  const std::string keeping = "keeping the built-in game server game.kelmorad.invalid\n";
  const std::string long_host(130, 'k');
  const BadFile cases[] = {
      {"Missing", nullptr, "unable to open data/online.cfg\n"},
      {"NoKey", "lobby \"x.invalid\"\n", "data/online.cfg: no gameserver\n"},
      {"EmptyValue", "gameserver \"\"\n", "data/online.cfg: no gameserver\n"},
      {"BadPort", "gameserver \"kelm.invalid:70000\"\n",
       "data/online.cfg: invalid port in kelm.invalid:70000\n"},
      {"ColonOnly", "gameserver \"kelm.invalid:\"\n", "data/online.cfg: invalid port in kelm.invalid:\n"},
      {"BadWebHost", "gameserver \"kelm.invalid\"\nwebhost \"ziz.invalid:0\"\n",
       "data/online.cfg: invalid port in ziz.invalid:0\n"},
      {"PatternWithoutNumber", "gameserver \"kelm.invalid\"\nlobbyhosts \"ziz.invalid\"\n",
       "data/online.cfg: invalid host pattern in ziz.invalid\n"},
      {"PatternWithAFormat", "gameserver \"kelm.invalid\"\nlisthosts \"ziz%i%s.invalid\"\n",
       "data/online.cfg: invalid host pattern in ziz%i%s.invalid\n"},
      {"NameForAFixedAddress", "gameserver \"kelm.invalid\"\nlobbyip \"ziz.invalid\"\n",
       "data/online.cfg: invalid address in ziz.invalid\n"},
      {"LinkHostWithAPort", "gameserver \"kelm.invalid\"\nlobbylink3 \"ziz.invalid:22001\"\n",
       "data/online.cfg: invalid host in ziz.invalid:22001\n"},
      {"BadContentPort", "gameserver \"kelm.invalid\"\ncontenthost \"ziz.invalid:x\"\n",
       "data/online.cfg: invalid port in ziz.invalid:x\n"},
      {"SiteWithABlank", "gameserver \"kelm.invalid\"\nupdatesite \"ziz.invalid/a b\"\n",
       "data/online.cfg: invalid site in ziz.invalid/a b\n"},
      {"ShortFixedAddress", "gameserver \"kelm.invalid\"\nlistip \"127.0.26\"\n",
       "data/online.cfg: invalid address in 127.0.26\n"},
  };
  for (const BadFile &c : cases) {
    SCOPED_TRACE(c.name);
    std::remove("data/online.cfg");
    if (c.text) {
      ASSERT_TRUE(dir_.write_file("data/online.cfg", c.text));
    }
    // A value the network held before is not kept either.
    OnlineConfig previous{};
    snprintf(previous.game_server, sizeof previous.game_server, "%s", "ziz.invalid");
    snprintf(previous.web_host, sizeof previous.web_host, "%s", "kelmko.invalid");
    net_set_online_config(&previous);
    LoadStatus status;
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_online_config(ONLINE_CONFIG_PATH, &status), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(c.report) + keeping);
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(as_printed(status), c.report);
    EXPECT_EQ(game_server(), "game.kelmorad.invalid");
    EXPECT_STREQ(net_online_config()->lobby_hosts, BUILTIN_LOBBY_HOSTS);
    EXPECT_STREQ(net_online_config()->web_host, BUILTIN_WEB_HOST);
  }
  // A value the settings store would have cut is refused, not shortened.
  ASSERT_TRUE(dir_.write_file("data/online.cfg", "gameserver \"" + long_host + "\"\n"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(load_online_config(ONLINE_CONFIG_PATH), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "data/online.cfg: gameserver too long\n" + keeping);
  EXPECT_EQ(game_server(), "game.kelmorad.invalid");
}
