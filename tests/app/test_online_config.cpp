// data/online.cfg: the game-server address it names reaches the network library;
// a missing or unusable file keeps the built-in ".invalid" address and says so.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/online_config.h"
#include "net/connection.h"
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

// The lobbies the file names become the lobby endpoints; one it leaves out keeps
// its built-in host, and a host without a port gets the lobby port.
TEST_F(OnlineConfigTest, LobbyHostsBecomeTheLobbyEndpoints) {
  ASSERT_TRUE(dir_.write_file("data/online.cfg",
                              "gameserver \"127.0.0.1:4321\"\nlobby0 \"kelm.invalid:5000\"\n"
                              "lobby2 \"ziz.invalid\"\n"));
  EXPECT_EQ(load_online_config(ONLINE_CONFIG_PATH), 0);
  const std::string expected[LOBBY_ENDPOINTS] = {
      "* kelm.invalid ip=0.0.0.0 port=5000 status=0",
      "- lobby1.kelmorad.invalid ip=0.0.0.0 port=22001 status=0",
      "- ziz.invalid ip=0.0.0.0 port=22001 status=0",
      "- lobby3.kelmorad.invalid ip=0.0.0.0 port=22001 status=0",
  };
  for (int i = 0; i < LOBBY_ENDPOINTS; i++) {
    char line[512];
    lobby_endpoint(i)->status_text(line, sizeof line);
    EXPECT_EQ(line, expected[i]);
  }
  EXPECT_EQ(lobby_endpoint(4), nullptr);
  EXPECT_EQ(lobby_endpoint(-1), nullptr);
}

TEST_F(OnlineConfigTest, TheShippedFileNamesAnInvalidHost) {
  const std::string shipped = std::string(KELMORAD_TEST_DATA) + "/../data/online.cfg";
  testing::internal::CaptureStderr();
  EXPECT_EQ(load_online_config(shipped.c_str()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(game_server().ends_with(".invalid:20184")) << game_server();
  for (int i = 0; i < LOBBY_ENDPOINTS; i++) {
    EXPECT_TRUE(std::string(net_online_config()->lobby[i]).ends_with(".invalid:22001")) << i;
  }
  EXPECT_TRUE(std::string(net_online_config()->server_list).ends_with(".invalid:22000"))
      << net_online_config()->server_list;
}

// The list server the file names; without the key the built-in one stays.
TEST_F(OnlineConfigTest, TheListServerIsHandedToTheNetwork) {
  const struct {
    const char *text;
    const char *server_list;
  } cases[] = {
      {"gameserver \"127.0.0.1:4321\"\nserverlist \"127.0.0.3:22000\"\n", "127.0.0.3:22000"},
      {"gameserver \"127.0.0.1:4321\"\n", BUILTIN_SERVER_LIST},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(dir_.write_file("data/online.cfg", c.text));
    EXPECT_EQ(load_online_config(ONLINE_CONFIG_PATH), 0);
    EXPECT_STREQ(net_online_config()->server_list, c.server_list);
  }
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
      {"BadLobby", "gameserver \"kelm.invalid\"\nlobby3 \"ziz.invalid:0\"\n",
       "data/online.cfg: invalid port in ziz.invalid:0\n"},
      {"BadList", "gameserver \"kelm.invalid\"\nserverlist \"ziz.invalid:x\"\n",
       "data/online.cfg: invalid port in ziz.invalid:x\n"},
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
    net_set_online_config(&previous);
    LoadStatus status;
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_online_config(ONLINE_CONFIG_PATH, &status), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(c.report) + keeping);
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(as_printed(status), c.report);
    EXPECT_EQ(game_server(), "game.kelmorad.invalid");
    EXPECT_STREQ(net_online_config()->lobby[3], "lobby3.kelmorad.invalid");
    EXPECT_STREQ(net_online_config()->server_list, BUILTIN_SERVER_LIST);
  }
  // A value the settings store would have cut is refused, not shortened.
  ASSERT_TRUE(dir_.write_file("data/online.cfg", "gameserver \"" + long_host + "\"\n"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(load_online_config(ONLINE_CONFIG_PATH), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "data/online.cfg: gameserver too long\n" + keeping);
  EXPECT_EQ(game_server(), "game.kelmorad.invalid");
}
