// The lines the console and the player menu send to the game server: each sender's
// exact line, lines cut by their buffer still ending with a line feed, the log-in
// line with the password's digest, and the lost-contact report of a failed send.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/services.h"
#include "net/net_events.h"
#include "support/game_server_link.h"
#include "support/hook_tables.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_senders {

namespace {

std::vector<std::string> chat;
void record_chat(const char *text, int type) { chat.push_back(std::to_string(type) + ":" + text); }

struct NamedSender {
  int (*send)(const char *);
  const char *line;  // for "ziz"
};

struct PlainSender {
  int (*send)();
  const char *line;
};

class SendersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kept_.keep(net_events);
    net_events.connection_notice = record_chat;
    chat.clear();
  }
  void TearDown() override {
    kept_.restore();
    net_set_whisper_target("");
  }
  HookTables kept_;
};

}  // namespace

TEST_F(SendersTest, EachSenderWritesItsLine) {
  GameServerLink link;
  const PlainSender plain[] = {{net_send_spec, "SPEC\n"},         {net_send_enter, "ENTER\n"},
                               {net_send_reset, "reset\n"},       {net_send_specall, "specall\n"},
                               {net_send_scramble, "scramble\n"}};
  const NamedSender named[] = {
      {net_send_kick, "kick ziz\n"},           {net_send_mute, "mute ziz\n"},
      {net_send_unmute, "unmute ziz\n"},       {net_send_fspec, "fspec ziz\n"},
      {net_send_fenter, "fenter ziz\n"},       {net_send_fknock, "fknock ziz\n"},
      {net_send_nudgeup, "nudgeup ziz\n"},     {net_send_nudgedown, "nudgedown ziz\n"},
      {net_send_centerprint, "centerprint ziz\n"},
  };
  for (const PlainSender &s : plain) {
    EXPECT_EQ(s.send(), static_cast<int>(strlen(s.line)));
    EXPECT_EQ(link.received(), s.line);
  }
  for (const NamedSender &s : named) {
    EXPECT_EQ(s.send("ziz"), static_cast<int>(strlen(s.line)));
    EXPECT_EQ(link.received(), s.line);
  }
  net_send_whisper("ziz", "well fought");
  EXPECT_EQ(link.received(), "whisper ziz well fought\n");
  EXPECT_STREQ(net_whisper_target(), "ziz");
  net_send_login("kelm", "");
  EXPECT_EQ(link.received(), "mlogin kelm d41d8cd98f00b204e9800998ecf8427e 0\n");
  EXPECT_EQ(chat, std::vector<std::string>{});
}

TEST_F(SendersTest, LongLinesAreCutAndKeepTheirLineFeed) {
  GameServerLink link;
  const std::string text(3000, 'k');
  net_send_centerprint(text.c_str());
  const std::string centerprint = link.received();
  EXPECT_EQ(centerprint.size(), 2047u);
  EXPECT_EQ(centerprint, "centerprint " + text.substr(0, 2034) + "\n");
  net_send_whisper(text.c_str(), "hi");
  const std::string whisper = link.received();
  EXPECT_EQ(whisper, "whisper " + text.substr(0, 502) + "\n");
  // The target keeps 31 characters of the name.
  EXPECT_EQ(std::string(net_whisper_target()), text.substr(0, 31));
}

// A failed send reports lost contact once a link: the senders after it find the
// same link gone and say nothing more. The next link's loss is told again.
TEST_F(SendersTest, FailedSendReportsLostContactOnceALinkAndLoginNeedsAConnection) {
  const std::string lost = "4:Disconnected. Lost contact with server";
  {
    GameServerLink link;
    link.connection().close();
    EXPECT_EQ(net_send_login("kelm", "s3cret"), -1);
    EXPECT_EQ(chat, std::vector<std::string>{});
    EXPECT_EQ(net_send_kick("ziz"), -1);
    EXPECT_EQ(net_send_spec(), -1);
    EXPECT_EQ(net_send_reset(), -1);
    EXPECT_EQ(chat, std::vector<std::string>{lost});
  }
  GameServerLink again;
  again.close_peer();
  for (int i = 0; i < 3; i++) EXPECT_EQ(net_send_spec(), -1) << i;
  EXPECT_EQ(chat, (std::vector<std::string>{lost, lost}));
}

}  // namespace test_senders
