// The small records of the online game: a room's user list, the matchmaking
// request with its text forms and fit score, the opener lines and texts, the
// lobby's bout pair and the HUD's "do I fight" test.
#include <climits>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "net/lobby_bouts.h"
#include "net/matchmake.h"
#include "net/online_status.h"
#include "net/opener.h"
#include "net/services.h"
#include "net/user_list.h"
#include "sim/game_state.h"

namespace {

// ---- user lists ----

TEST(UserListTest, ClearEmptiesNamesAndStatesAndNamesAreCut) {
  UserList list;
  EXPECT_EQ(list.name_count(), 0);
  const std::string forty(40, 'z');
  list.set_name(0, "kelm");
  list.set_name(1, forty.c_str());
  list.set_name(31, "divir");
  list.set_name(32, "out");  // outside: nothing
  list.set_name(-1, "out");
  list.set_state(1, 7);
  list.set_state(31, 6 | 8);
  list.set_state(40, 7);
  EXPECT_EQ(list.names[1], std::string(31, 'z'));
  EXPECT_EQ(list.name_count(), 2);  // the first empty name ends the list
  EXPECT_EQ(list.state1[1], 1);
  EXPECT_EQ(list.state2[1], 2);
  EXPECT_EQ(list.state4[1], 4);
  EXPECT_EQ(list.state1[31], 0);
  EXPECT_EQ(list.state2[31], 2);
  EXPECT_EQ(list.state4[31], 4);

  list.clear();
  for (int i = 0; i < USER_LIST_NAMES; i++) {
    EXPECT_STREQ(list.names[i], "") << i;
    EXPECT_EQ(list.state1[i] | list.state2[i] | list.state4[i], 0) << i;
  }
}

// ---- matchmaking ----

MatchmakeRequest request(const char *mode, int value, int min, int max) {
  MatchmakeRequest r{};
  matchmake_set_request(&r, mode, value, min, max);
  return r;
}

TEST(MatchmakeTest, FitScoresByModeAndRanges) {
  // clang-format off
  struct Case { MatchmakeRequest a, b; int score; };
  const Case cases[] = {
    // Different modes without "*": nothing, whatever the numbers.
    {request("aikido.kmm", 50, 0, 0),   request("judo.kmm", 50, 0, 0),     0},
    {request("aikido.kmm", 50, 0, 0),   request("Aikido.kmm", 50, 0, 0),   0},
    // Equal modes: how many of the two lie in the other's range.
    {request("aikido.kmm", 50, 0, 0),   request("aikido.kmm", 60, 0, 0),   2},
    {request("aikido.kmm", 50, 20, 100), request("aikido.kmm", 10, 0, 0),  1},  // a fits b only
    {request("aikido.kmm", 10, 0, 0),   request("aikido.kmm", 50, 20, 100), 1}, // b fits a only
    {request("aikido.kmm", 10, 20, 30), request("aikido.kmm", 40, 20, 30), 0},
    {request("aikido.kmm", 30, 20, 30), request("aikido.kmm", 20, 20, 30), 2},  // the limits fit
    {request("aikido.kmm", 31, 20, 30), request("aikido.kmm", 19, 20, 30), 0},
    // "*" on either side: one more for each.
    {request("*", 50, 0, 0),            request("judo.kmm", 60, 0, 0),     3},
    {request("judo.kmm", 50, 0, 0),     request("*", 60, 0, 0),            3},
    {request("*", 5, 10, 20),           request("*", 50, 10, 20),          1},
    {request("*", 15, 10, 20),          request("judo.kmm", 50, 0, 0),     2},  // a fits b only
    {request("*", 50, 10, 20),          request("judo.kmm", 15, 60, 70),   2},  // b fits a only
    {request("*", INT_MAX, INT_MIN, 0), request("", INT_MIN, INT_MIN, 0),  3},
  };
  // clang-format on
  for (const Case &c : cases) {
    EXPECT_EQ(matchmake_compare(&c.a, &c.b), c.score)
        << c.a.mode << " " << c.a.value << " [" << c.a.min << "," << c.a.max << "] vs " << c.b.mode << " "
        << c.b.value << " [" << c.b.min << "," << c.b.max << "]";
  }
  EXPECT_EQ(matchmake_compare(nullptr, &cases[0].b), 0);
}

TEST(MatchmakeTest, TextFormsWriteAndReadBack) {
  MatchmakeRequest r = request("aikido.kmm", 30, 10, 0);
  EXPECT_STREQ(matchmake_request_text(&r), "aikido.kmm 10 0");
  EXPECT_STREQ(matchmake_line(&r), "matchmake aikido.kmm 10 0\n");

  // clang-format off
  struct Case { std::string text; int result; std::string mode; int min, max; };
  const Case cases[] = {
    {"judo.kmm 5 200",                    0, "judo.kmm", 5, 200},
    {"  * 0x10 -3\n",                     0, "*", 16, -3},
    {std::string(100, 'm') + " 7 8",      0, std::string(63, 'm'), 7, 8},  // cut, numbers still read
    {"judo.kmm 5",                        1, "judo.kmm", 5, 99},  // max kept
    {"judo.kmm x 4",                      1, "judo.kmm", 98, 99},
    {"",                                  1, "keep", 98, 99},
    {"judo.kmm 99999999999 1",            0, "judo.kmm", INT_MAX, 1},
  };
  // clang-format on
  for (const Case &c : cases) {
    MatchmakeRequest read = request("keep", 42, 98, 99);
    EXPECT_EQ(matchmake_read_request(c.text.c_str(), &read), c.result) << c.text;
    EXPECT_EQ(read.mode, c.mode) << c.text;
    EXPECT_EQ(read.min, c.min) << c.text;
    EXPECT_EQ(read.max, c.max) << c.text;
    EXPECT_EQ(read.value, 42) << c.text;  // the text does not carry it
  }
  EXPECT_EQ(matchmake_read_request(nullptr, &r), 1);

  // A mode too long for the request is cut on the way in as well.
  matchmake_set_request(&r, std::string(80, 'q').c_str(), 1, 2, 3);
  EXPECT_EQ(std::string(r.mode), std::string(63, 'q'));
  matchmake_set_request(&r, nullptr, 4, 5, 6);  // the mode stays
  EXPECT_EQ(std::string(r.mode), std::string(63, 'q'));
  EXPECT_EQ(r.max, 6);
}

// ---- openers ----

TEST(OpenerTest, LineRoundTripWithAnEmptyNameAndALongTitle) {
  Opener o{};
  const std::string title = "the long kelmko " + std::string(54, 't');  // 70 characters
  parse_opener_line(("kelmopen 1 12 3 4 1 7 8 9 divir " + title + "\n").c_str(), &o);
  EXPECT_STREQ(o.text, "kelmopen");
  EXPECT_EQ(o.known, 1);
  EXPECT_EQ(o.wins, 12);
  EXPECT_EQ(o.losses, 3);
  EXPECT_EQ(o.draws, 4);
  EXPECT_EQ(o.has_author, 1);
  EXPECT_EQ(o.value7, 7);
  EXPECT_EQ(o.value8, 8);
  EXPECT_EQ(o.value9, 9);
  EXPECT_STREQ(o.author, "divir");
  EXPECT_EQ(o.title, title.substr(0, OPENER_TITLE_SIZE - 1));

  o.text[0] = '\0';
  const std::string line = format_opener_line(1, &o);
  EXPECT_EQ(line, "OPENER 1;empty 1 12 3 4 1 7 8 9 divir " + title.substr(0, 63) + "\n");
  Opener back{};
  parse_opener_line(line.substr(strlen("OPENER 1;")).c_str(), &back);
  EXPECT_STREQ(back.text, "empty");
  EXPECT_EQ(memcmp(back.title, o.title, sizeof o.title), 0);
  EXPECT_EQ(back.wins, 12);
  EXPECT_EQ(back.value9, 9);

  // An empty author reads back as a word too, so the title stays the title.
  Opener plain{};
  strcpy(plain.text, "ziz");
  strcpy(plain.title, "two words");
  const std::string written = format_opener_line(0, &plain);
  EXPECT_EQ(written, "OPENER 0;ziz 0 0 0 0 0 0 0 0 empty two words\n");
  Opener again{};
  parse_opener_line(written.substr(strlen("OPENER 0;")).c_str(), &again);
  EXPECT_STREQ(again.author, "empty");
  EXPECT_STREQ(again.title, "two words");
}

TEST(OpenerTest, HostileLinesStayInsideTheFields) {
  // clang-format off
  struct Case { std::string args; std::string name; int wins; std::string author; std::string title; };
  const Case cases[] = {
    // Words longer than their fields are cut and the reading goes on.
    {std::string(40, 'n') + " 1 2 3 4 1 7 8 9 " + std::string(50, 'a') + " title",
                                                 std::string(31, 'n'), 2, std::string(31, 'a'), "title"},
    // A field that does not read stops the reading: the rest keeps its values.
    {"kelm 1 x 3 4 1 7 8 9 ziz title",          "kelm", -5, "old", "old title"},
    {"kelm 1 2 3 4 1 7 8 9",                    "kelm", 2,  "old", "old title"},
    {"kelm 1 2 3 4 1 7 8 9 ziz",                "kelm", 2,  "ziz", "old title"},
    {"kelm 1 2 3 4 1 7 8 9 ziz   \n",           "kelm", 2,  "ziz", "old title"},
    {"",                                        "old",  -5, "old", "old title"},
    {"kelm 1 99999999999 3 4 1 7 8 9 ziz t\nx", "kelm", INT_MAX, "ziz", "t"},
  };
  // clang-format on
  for (const Case &c : cases) {
    Opener o{};
    strcpy(o.text, "old");
    strcpy(o.author, "old");
    strcpy(o.title, "old title");
    o.wins = -5;
    parse_opener_line(c.args.c_str(), &o);
    EXPECT_EQ(o.text, c.name) << c.args;
    EXPECT_EQ(o.wins, c.wins) << c.args;
    EXPECT_EQ(o.author, c.author) << c.args;
    EXPECT_EQ(o.title, c.title) << c.args;
  }
  parse_opener_line(nullptr, nullptr);  // nothing to do
}

TEST(OpenerTest, ConsoleAndPanelTexts) {
  // clang-format off
  struct Case { const char *name, *title, *author; int known, has_author; const char *console, *panel; };
  const Case cases[] = {
    {"",     "",      "",      1, 1, "Opener only available after first turn", ""},
    {"kelm", "Kelm's rush", "divir", 0, 1, "kelm",                            "Kelm's rush\nW:5 L:6 D:7"},
    {"kelm", "Kelm's rush", "divir", 1, 1,
             "kelm (Kelm's rush by divir) win: 5 lose: 6 draw: 7",            "Kelm's rush\nW:5 L:6 D:7"},
    {"kelm", "x",     "divir", 1, 0, "kelm win: 5 lose: 6 draw: 7",           "kelm\nW:5 L:6 D:7"},
    {"k",    "x",     "",      1, 0, "k win: 5 lose: 6 draw: 7",              ""},
  };
  // clang-format on
  for (const Case &c : cases) {
    Opener o{};
    strcpy(o.text, c.name);
    strcpy(o.title, c.title);
    strcpy(o.author, c.author);
    o.known = c.known;
    o.has_author = c.has_author;
    o.wins = 5;
    o.losses = 6;
    o.draws = 7;
    char out[128];
    opener_console_text(&o, out, sizeof out);
    EXPECT_STREQ(out, c.console) << c.name << "/" << c.title;
    opener_panel_text(&o, out, sizeof out);
    EXPECT_STREQ(out, c.panel) << c.name << "/" << c.title;
  }
}

// ---- the lobby's bout pair ----

BoutMember lobby_member(int id, const std::string &name) {
  BoutMember m{};
  m.client_id = id;
  m.country_index = -1;
  snprintf(m.name, sizeof m.name, "%s", name.c_str());
  return m;
}

TEST(LobbyBoutsTest, ARunBecomesLiveOnItsClosingLine) {
  Bout *live = get_lobby_bouts();
  Bout *staging = get_lobby_bouts_staging();
  const BoutMember closing = lobby_member(-1, "");
  const BoutMember kelm = lobby_member(4, "kelm");
  store_bout_entry(0, &closing, staging, live);

  store_bout_entry(0, &kelm, staging, live);
  const BoutMember ziz = lobby_member(9, "ziz");
  store_bout_entry(1, &ziz, staging, live);
  EXPECT_EQ(live[0].client_id, 0);  // nothing live before the closing line
  store_bout_entry(2, &closing, staging, live);
  EXPECT_EQ(live[0].client_id, 4);
  EXPECT_STREQ(live[1].name, "ziz");
  EXPECT_EQ(live[1].member.client_id, 9);
  EXPECT_STREQ(live[1].caption, "");  // the lobby's list has no captions
  EXPECT_EQ(live[2].client_id, 0);

  // A new run starts from an empty staging list and leaves live alone until closed.
  const BoutMember divir = lobby_member(5, std::string(300, 'd'));
  store_bout_entry(0, &divir, staging, live);
  EXPECT_EQ(staging[1].client_id, 0);
  EXPECT_EQ(strlen(staging[0].name), 255u);
  EXPECT_EQ(live[1].client_id, 9);

  // Positions outside the list and missing lists change nothing.
  Bout before[BOUT_LIST_SIZE];
  memcpy(static_cast<void *>(before), staging, sizeof before);
  for (int position : {32, 40, -3, INT_MAX, INT_MIN}) store_bout_entry(position, &kelm, staging, live);
  store_bout_entry(1, nullptr, staging, live);
  store_bout_entry(1, &kelm, nullptr, live);
  EXPECT_EQ(memcmp(before, staging, sizeof before), 0);

  // A closing line at 0 empties both.
  store_bout_entry(0, &closing, staging, live);
  for (int i = 0; i < BOUT_LIST_SIZE; i++) {
    EXPECT_EQ(live[i].client_id, 0) << i;
    EXPECT_EQ(staging[i].client_id, 0) << i;
    EXPECT_STREQ(live[i].name, "") << i;
  }
}

// ---- the HUD's test ----

TEST(OnlineStatusTest, SelfInBoutListLooksAtTheFightersOnly) {
  Bout list[BOUT_LIST_SIZE]{};
  list[0].client_id = 11;
  list[1].client_id = 12;
  list[2].client_id = 7;
  GameState gs{};
  LocalState ls{};
  // clang-format off
  struct Case { int own, fighters; bool fights; };
  const Case cases[] = {
    {11, 2, true}, {12, 2, true}, {7, 2, false}, {7, 3, true}, {11, 0, false}, {11, -4, false},
    {0, 40, true},  // the fighter count is held to the list: empty places have id 0
    {3, 40, false},
  };
  // clang-format on
  for (const Case &c : cases) {
    ls.own_client_id = c.own;
    gs.num_players = c.fighters;
    EXPECT_EQ(is_self_in_bout_list(list, &gs, &ls), c.fights) << c.own << " " << c.fighters;
  }
  EXPECT_FALSE(is_self_in_bout_list(nullptr, &gs, &ls));
  EXPECT_FALSE(is_self_in_bout_list(list, nullptr, &ls));
  EXPECT_FALSE(is_self_in_bout_list(list, &gs, nullptr));
}

}  // namespace
