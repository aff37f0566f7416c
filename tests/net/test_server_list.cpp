// The server list: rooms from a list server's stream (the loopback fake) and from
// files of list lines, the bounds of the record, the sort columns and the filters.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "list_fake.h"
#include "net/endpoints.h"
#include "net/server_list.h"
#include "sim/rule_lines.h"
#include "support/test_env.h"

namespace {

std::set<std::string> buddies;
int test_is_buddy(const char *name) { return buddies.count(name) ? 1 : 0; }

// A NEWGAME line of online rules with mod as the mod name.
std::string newgame_line(const char *mod) {
  RuleSet rules;
  memset(static_cast<void *>(&rules), 0, sizeof rules);
  parse_newgame_line_detached("", &rules, 1);
  snprintf(rules.mod, sizeof rules.mod, "%s", mod);
  std::string line = format_newgame_line(0, &rules);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

class ServerBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_.register_handlers();
    browser_.buddy_check = test_is_buddy;
    buddies = {"Ziz"};
  }

  ServerListRecord room(int slot) {
    ServerListRecord r;
    browser_.entry(slot)->read(&r);
    return r;
  }
  // The room names of the visible order.
  std::vector<std::string> visible_names() {
    std::vector<std::string> names;
    const ServerListOrder o = browser_.read_order();
    for (int i = 0; i < o.count; i++) names.push_back(room(o.slots[i]).room_name);
    for (int i = o.count; i < SERVER_LIST_MAX; i++) EXPECT_EQ(o.slots[i], -1) << i;
    EXPECT_EQ(browser_.visible_count(), o.count);
    return names;
  }
  bool load(const std::string &lines) {
    EXPECT_TRUE(dir_.write_file("list.txt", lines));
    return browser_.load_file("list.txt") == 0;
  }

  TempGameDir dir_;
  ServerBrowser browser_;
};

}  // namespace

// Two rooms streamed by the fake, then it closes: every field where it belongs, the
// last room's CLIENTS line (after its DESC) kept, buddies counted, and the client
// says nothing to a list server.
TEST_F(ServerBrowserTest, TwoRoomsFromTheStream) {
  ListFake fake("127.0.0.41");
  ASSERT_TRUE(fake.start_script("line KELMORAD 0;\n"
                                "line SERVER 0;127.0.0.1:20184 dojo\n"
                                "line " + newgame_line("zeta.kmm") + "\n"
                                "line INFO 3;8 1 10 200 4 5 40 2 1\n"
                                "line DESC 0;  kelm's room  \n"
                                "line CLIENTS 0;kelm\\tZiz\\t[TEAM]divir\n"
                                "line KELMORAD 0;\n"
                                "line SERVER 0;127.0.0.1:20185 arena\n"
                                "line INFO 1;4\n"
                                "line DESC 0;open fights\n"
                                "line CLIENTS 0;Ziz\n"
                                "close\n"))
      << fake.errors();
  EXPECT_EQ(browser_.refresh(), 1);
  EXPECT_EQ(browser_.is_refreshing(), 0);
  ASSERT_EQ(browser_.entry_count(), 2);

  const ServerListRecord a = room(0);
  EXPECT_EQ(a.slot, 0);
  EXPECT_STREQ(a.address, "127.0.0.1:20184");
  EXPECT_STREQ(a.room_name, "dojo");
  EXPECT_STREQ(a.description, "kelm's room");
  EXPECT_STREQ(a.rules.mod, "zeta.kmm");
  EXPECT_STREQ(a.clients[0], "kelm");
  EXPECT_STREQ(a.clients[1], "Ziz");
  EXPECT_STREQ(a.clients[2], "[TEAM]divir");
  EXPECT_STREQ(a.clients[3], "");
  EXPECT_EQ(a.buddies, 1);
  const int numbers[] = {a.players, a.max_players, a.password, a.min_belt, a.max_belt, a.tournament,
                         a.min_bet, a.total_bets, a.entry_fee, a.official, a.has_server_line};
  EXPECT_EQ(std::vector<int>(std::begin(numbers), std::end(numbers)),
            (std::vector<int>{3, 8, 1, 10, 200, 4, 5, 40, 2, 1, 1}));

  const ServerListRecord b = room(1);
  EXPECT_EQ(b.slot, 1);
  EXPECT_STREQ(b.room_name, "arena");
  EXPECT_EQ(b.players, 1);
  EXPECT_EQ(b.max_players, 4);
  EXPECT_EQ(b.official, 0) << "missing INFO numbers read as 0";
  EXPECT_STREQ(b.clients[0], "Ziz");
  EXPECT_EQ(b.buddies, 1);
  EXPECT_STREQ(b.rules.mod, "");

  EXPECT_EQ(visible_names(), (std::vector<std::string>{"dojo", "arena"}));
  EXPECT_EQ(fake.stop(), "");
}

// 257 rooms: the list keeps 256, and the lines of the 257th change none of them.
TEST_F(ServerBrowserTest, TheRoomsPastTheLastSlotAreIgnored) {
  ListFake fake("127.0.0.42");
  ASSERT_TRUE(fake.start("many_rooms")) << fake.errors();
  browser_.refresh();
  ASSERT_EQ(browser_.entry_count(), SERVER_LIST_MAX);
  EXPECT_STREQ(room(255).room_name, "room255");
  EXPECT_STREQ(room(255).address, "127.0.0.1:20255");
  EXPECT_EQ(browser_.read_order().count, SERVER_LIST_MAX);
}

// Bytes that are no lines end the fetch like a close: the rooms before them stay.
TEST_F(ServerBrowserTest, GarbageEndsTheFetchKeepingTheRoomsBefore) {
  ListFake fake("127.0.0.43");
  ASSERT_TRUE(fake.start("garbage")) << fake.errors();
  testing::internal::CaptureStderr();
  browser_.refresh();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(browser_.is_refreshing(), 0);
  ASSERT_GE(browser_.entry_count(), 1);
  EXPECT_STREQ(room(0).room_name, "before");
}

// No list server: the order is emptied, the rooms of the last fetch stay.
TEST_F(ServerBrowserTest, NoListServerKeepsTheRoomsAndShowsNone) {
  ASSERT_TRUE(load("KELMORAD 0;\nSERVER 0;127.0.0.1:1 kept\n"));
  ListFake fake("127.0.0.44");  // configured, never started: the connection is refused
  testing::internal::CaptureStderr();
  browser_.refresh();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "gameserver_connect: failed to connect to 127.0.0.44:22000\n"
            "gameserver_refresh : unable to find any gameserver\n");
  EXPECT_EQ(browser_.entry_count(), 1);
  EXPECT_STREQ(room(0).room_name, "kept");
  EXPECT_EQ(visible_names(), std::vector<std::string>{});
}

// What one room's lines leave in its record, each case a list file of its own.
TEST_F(ServerBrowserTest, RoomLinesAndTheirBounds) {
  std::string many_names;
  for (int i = 0; i < 33; i++) many_names += (i ? "\t" : "") + numbered("n", i);
  const std::string long_name(40, 'k');
  struct Case {
    const char *name;
    std::string lines;
    std::vector<std::string> clients;  // the stored names, in order
    int buddies;
    int count;
  };
  buddies = {"n0", "n31", "n32", std::string(31, 'k')};
  const Case cases[] = {
      {"33 names keep 32, the 33rd buddy not counted", "KELMORAD 0;\nCLIENTS 0;" + many_names + "\n",
       [] {
         std::vector<std::string> v;
         for (int i = 0; i < 32; i++) v.push_back(numbered("n", i));
         return v;
       }(),
       2, 1},
      {"a 40-character name keeps 31", "KELMORAD 0;\nCLIENTS 0;" + long_name + "\tziz\n",
       {std::string(31, 'k'), "ziz"}, 1, 1},
      {"lines before the first KELMORAD change nothing",
       "SERVER 0;127.0.0.1:1 early\nDESC 0;early\nINFO 5;9\nCLIENTS 0;n0\nKELMORAD 0;\n", {}, 0, 1},
      {"an empty CLIENTS line stores none", "KELMORAD 0;\nCLIENTS 0;\n", {}, 0, 1},
      {"a P_ line and an unknown word are passed over", "P_QAT 0;\nKELMORAD 0;\nZZZ 1;x\nCLIENTS 0;n0\n",
       {"n0"}, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(load(c.lines));
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(browser_.entry_count(), c.count);
    const ServerListRecord r = room(0);
    std::vector<std::string> stored;
    for (const auto &name : r.clients) {
      if (!name[0]) break;
      stored.emplace_back(name);
    }
    EXPECT_EQ(stored, c.clients);
    EXPECT_EQ(r.buddies, c.buddies);
    EXPECT_STREQ(r.room_name, "");
    EXPECT_STREQ(r.description, "");
    EXPECT_EQ(r.players, 0);
    EXPECT_EQ(r.has_server_line, 0);
  }
}

TEST_F(ServerBrowserTest, HugeInfoNumbersAreClampedAndSortWithoutOverflow) {
  ASSERT_TRUE(load("KELMORAD 0;\nSERVER 0;h:1 big\nINFO 2147483647;99999999999 -99999999999\n"
                   "KELMORAD 0;\nSERVER 0;h:2 small\nINFO -5;1\n"));
  EXPECT_EQ(room(0).max_players, INT_MAX);
  EXPECT_EQ(room(0).password, INT_MIN);
  browser_.set_sort(3, 0);
  EXPECT_EQ(visible_names(), (std::vector<std::string>{"small", "big"}));
  browser_.set_sort(3, 1);
  EXPECT_EQ(visible_names(), (std::vector<std::string>{"big", "small"}));
}

TEST_F(ServerBrowserTest, LoadFileThatDoesNotOpen) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(browser_.load_file("missing.txt"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open missing.txt\n");
  EXPECT_EQ(browser_.is_refreshing(), 0);
}

// The mod column: named mods, then "classic", then rooms without a mod, in both
// directions; only the names among themselves turn round.
TEST_F(ServerBrowserTest, ModColumnKeepsClassicAndEmptyLast) {
  std::string lines;
  const char *mods[] = {"zeta", "", "classic", "Alpha"};
  for (const char *mod : mods) {
    lines += "KELMORAD 0;\nSERVER 0;h:1 " + std::string(mod[0] ? mod : "none") + "\n";
    if (mod[0]) lines += newgame_line(mod) + "\n";
    lines += "DESC 0;x\n";
  }
  ASSERT_TRUE(load(lines));
  browser_.set_sort(2, 0);
  EXPECT_EQ(visible_names(), (std::vector<std::string>{"Alpha", "zeta", "classic", "none"}));
  browser_.set_sort(2, 1);
  EXPECT_EQ(visible_names(), (std::vector<std::string>{"zeta", "Alpha", "classic", "none"}));
}

// A column button flips the direction it had; equal rooms keep their slot order.
TEST_F(ServerBrowserTest, ClickingRoomTwiceAndEqualRoomsStayInSlotOrder) {
  ASSERT_TRUE(load("KELMORAD 0;\nSERVER 0;h:1 beta\nDESC 0;same\n"
                   "KELMORAD 0;\nSERVER 0;h:2 Alpha\nDESC 0;same\n"
                   "KELMORAD 0;\nSERVER 0;h:3 gamma\nDESC 0;same\n"));
  browser_.toggle_sort_column(4);
  EXPECT_EQ(browser_.sort_setting().descending, 1);
  EXPECT_EQ(visible_names(), (std::vector<std::string>{"gamma", "beta", "Alpha"}));
  browser_.toggle_sort_column(4);
  EXPECT_EQ(browser_.sort_setting().descending, 0);
  EXPECT_EQ(visible_names(), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  browser_.set_sort(1, 1);
  EXPECT_EQ(visible_names(), (std::vector<std::string>{"beta", "Alpha", "gamma"}));
}

// The belt filter against qi 120, and the three check boxes; the belt check box
// puts the sort back to the first column.
TEST_F(ServerBrowserTest, FiltersLetThroughOnlyTheRoomsThatPass) {
  ASSERT_TRUE(load("KELMORAD 0;\nSERVER 0;h:1 open\nINFO 1;8 0 0 0 1 0 0 0 1\n"
                   "KELMORAD 0;\nSERVER 0;h:2 above\nINFO 1;8 1 150 0 0 0 0 0 0\n"
                   "KELMORAD 0;\nSERVER 0;h:3 below\nINFO 1;8 0 100 110 0 0 0 0 1\n"
                   "KELMORAD 0;\nSERVER 0;h:4 at\nINFO 1;8 0 100 120 1 0 0 0 0\n"
                   "DESC 0;x\n"));
  browser_.publish_local_qi(120);
  browser_.set_sort(4, 1);
  browser_.set_show_all_belts(false);
  EXPECT_EQ(browser_.sort_setting().column, 0);
  EXPECT_EQ(browser_.sort_setting().descending, 0);
  EXPECT_EQ(visible_names(), (std::vector<std::string>{"open", "at"}));
  browser_.set_show_all_belts(true);
  struct Case {
    void (ServerBrowser::*set)(bool);
    std::vector<std::string> visible;
  };
  const Case cases[] = {
      {&ServerBrowser::set_hide_password, {"open", "below", "at"}},
      {&ServerBrowser::set_official_only, {"open", "below"}},
      {&ServerBrowser::set_tourney_only, {"open", "at"}},
  };
  for (const Case &c : cases) {
    (browser_.*c.set)(true);
    EXPECT_EQ(visible_names(), c.visible);
    (browser_.*c.set)(false);
  }
  EXPECT_EQ(visible_names(), (std::vector<std::string>{"open", "above", "below", "at"}));
}

// The filters hold at a fetch's end too: the last order is filtered, not every slot.
TEST_F(ServerBrowserTest, AFetchEndsWithTheFilteredOrder) {
  browser_.set_hide_password(true);
  ASSERT_TRUE(load("KELMORAD 0;\nSERVER 0;h:1 locked\nINFO 1;8 1\nKELMORAD 0;\nSERVER 0;h:2 free\nINFO 1;8 0\n"));
  EXPECT_EQ(visible_names(), std::vector<std::string>{"free"});
}

// A reader's snapshot: texts always terminated in their fields, later changes seen.
TEST(ServerListEntryTest, SnapshotsCarryTerminatedTextsAndLaterChanges) {
  ServerListEntry entry;
  ServerListRecord out;
  ServerListEntry::snapshot(&entry, &out);
  EXPECT_EQ(out.slot, -1) << "a never-used entry";
  EXPECT_EQ(out.has_server_line, 1);
  ServerListRecord r;
  memset(static_cast<void *>(&r), 'k', sizeof r);  // no text terminated
  r.players = 1;
  entry.publish(r);
  ServerListEntry::snapshot(&entry, &out);
  EXPECT_EQ(strlen(out.room_name), sizeof out.room_name - 1);
  EXPECT_EQ(strlen(out.address), sizeof out.address - 1);
  EXPECT_EQ(strlen(out.clients[SERVER_CLIENT_SLOTS - 1]), sizeof out.clients[0] - 1);
  EXPECT_EQ(out.players, 1);
  r.players = 2;
  entry.publish(r);
  ServerListEntry::snapshot(&entry, &out);
  EXPECT_EQ(out.players, 2);
}
