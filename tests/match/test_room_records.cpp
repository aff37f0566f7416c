// The game server's lines about the room and what is said in it (SAY, WHISPER,
// USERS, SPECSTATE, CLIENTS, CENTERPRINT, EMOTE), and its customisation and
// player-record lines (the incoming records, GHOST, BET, RPG, OPENER), with the
// replay file's customisation lines through the reader the game installs. The chat
// is a small store of eight tabs of the test's own, so that whispers can find,
// bind and open tabs as the game's chat does.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cosmetics/cosmetics.h"
#include "customs/customs_files.h"
#include "customs/customs_lines.h"
#include "customs/incoming_lines.h"
#include "files/replay_commands.h"
#include "files/replay_events.h"
#include "net/account.h"
#include "net/dispatch.h"
#include "net/services.h"
#include "net/user_list.h"
#include "scene/overlays.h"
#include "scene/scene.h"
#include "sim/game_state.h"
#include "sim/global_objects.h"
#include "match/match_events.h"
#include "app/chat_lines.h"
#include "match/room_lines.h"
#include "match/server_commands.h"
#include "sim/message_types.h"
#include "sim/records.h"
#include "sim/rpg.h"
#include "sim/rule_lines.h"
#include "sim/rules.h"
#include "support/match_env.h"
#include "support/entries_made.h"

namespace {

// ---- the chat store: eight tabs with a name, a bound player and a state ----

constexpr int MAIN_TAB = 1;

// A tab in use: its button shows and its record holds the name, player and state.
void take_tab(int tab, const char *name, int player, int state) {
  ASSERT_EQ(open_chat_tab(name), tab);
  chat_set_tab_name(tab, name);
  chat_set_tab_player(tab, player);
  chat_set_tab_state(tab, state);
}

// Tab 0 is the game room's (its list holds the spectators), tab 1 shows the server;
// no other tab is bound to a player.
void reset_chat() {
  chat_init();
  for (int t = 0; t < CHAT_TABS; t++) {
    hide_chat_tab(t);
    chat_set_tab_player(t, -1);
  }
  take_tab(0, "Arena", -1, 3);
  take_tab(MAIN_TAB, "server", -1, 1);
  chat_set_main_tab(MAIN_TAB);
}

// The store's lines, tab by tab: "<tab>:<type>:<text>".
std::vector<std::string> chat_lines_shown() { return chat_store_lines(); }

void line(const std::string &text, int kind = NET_READER_GAME_SERVER) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  NetReader reader{};
  parse_cmd(kind, buffer.data(), &reader);
}

// Every line the customisation writers make of a record: equal texts, equal records
// as far as the lines carry them.
std::string customs_text(const CustomsRecord *rec) {
  std::string out;
  for (const CustomsLine *row = customs_line_table; row->key; row++) out += row->write(0, rec);
  return out;
}

constexpr int OWN_ID = 7;

class RoomRecordsTest : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    memcpy(saved_table_, net_command_table, sizeof saved_table_);
    install_game_server_commands();
    install_replay_column();
    reset_chat();
    global_objects[SLOT_ROOM_USERS] = &room_users_;
    global_objects[SLOT_TAB_USERS] = tab_users_;
    start_local_match();
    set_own_client_id(OWN_ID);
    net_set_whisper_target("");
    clear_incoming_customs();
  }
  void TearDown() override {
    chat_init();
    for (int t = 0; t < CHAT_TABS; t++) hide_chat_tab(t);
    set_main_chat_tab_caption("game");
    global_objects[SLOT_ROOM_USERS] = nullptr;
    global_objects[SLOT_TAB_USERS] = nullptr;
    clear_incoming_customs();
    clear_rpg_joint_tables();
    net_set_whisper_target("");
    set_login_user("");
    memcpy(net_command_table, saved_table_, sizeof saved_table_);
    MatchTest::TearDown();
  }

  UserList room_users_;
  UserList tab_users_[TAB_USER_LISTS];

 private:
  NetCommand saved_table_[NET_COMMAND_COUNT + 1];
};

// ---- what is said ----

TEST_F(RoomRecordsTest, SayPrintsInTheServersTabTypedBySpeaker) {
  // clang-format off
  struct Case { const char *line; const char *shown; };
  const Case cases[] = {
    {"SAY 0;  Welcome to Arena \r\n", "1:1:Welcome to Arena"},
    {"SAY 7;hello\n",                 "1:16:hello"},
    {"SAY 5;\thi kelm\n",             "1:8:hi kelm"},
    {"SAY -1;who\n",                  "1:8:who"},
  };
  // clang-format on
  for (const Case &c : cases) {
    chat_clear_all();
    line(c.line);
    EXPECT_EQ(chat_lines_shown(), std::vector<std::string>{c.shown}) << c.line;
  }
}

TEST_F(RoomRecordsTest, WhisperFindsBindsOrOpensTheOtherPartysTab) {
  // clang-format off
  struct Case {
    const char *what;
    const char *line;
    const char *target;     // the whisper target before the line
    int taken;              // tabs 2..7 in use by others before the line (0..6)
    std::vector<std::string> shown;
    int tab;                // the tab expected to hold the whisper, -1 none
    int player;             // that tab's partner afterwards
    const char *target_after;
  };
  const Case cases[] = {
    {"both ids own: the whole text", "WHISPER 7;7 *kelm: note to self\n", "", 0,
     {"1:32:7 *kelm: note to self"}, -1, -1, ""},
    {"a two-character name: the whole text", "WHISPER 5;5 *k: hi\n", "", 0,
     {"1:32:5 *k: hi"}, -1, -1, ""},
    {"no name at all", "WHISPER 5;5\n", "", 0, {"1:32:5"}, -1, -1, ""},
    {"the sender's tab exists", "WHISPER 5;4 *ziz: hello there\r\n", "", 1,
     {"2:8:ziz: hello there"}, 2, 4, ""},
    {"to this client, no target: the main tab", "WHISPER 7;5 *ziz: psst\n", "", 0,
     {"1:32:*ziz psst"}, -1, -1, ""},
    {"to this client, the target's tab is bound", "WHISPER 7;5 *ziz: yes\n", "other2", 1,
     {"2:8:ziz: yes"}, 2, 5, ""},
    {"to this client, the target gets a new tab", "WHISPER 7;5 *ziz: new\n", "divir", 0,
     {"2:8:ziz: new"}, 2, 5, ""},
    {"to this client, all eight in use", "WHISPER 7;5 *ziz: full\n", "divir", 6,
     {"1:32:*ziz full"}, -1, -1, ""},
    {"another's whisper opens the sender's tab", "WHISPER 9;5 *kelmko: yo\n", "divir", 0,
     {"2:8:kelmko: yo"}, 2, 5, "divir"},
    {"this client's own whisper, echoed: the receiver's tab", "WHISPER 9;7 *kelm: to you\n", "", 0,
     {"2:8:kelm: to you"}, 2, 9, ""},
    {"another's whisper, all eight in use", "WHISPER 9;5 *kelmko: lost\n", "", 6,
     {"1:32:*kelmko lost"}, -1, -1, ""},
    // A sender id past the int range saturates: it never wraps round to this
    // client's own id (7) and passes for its echoed whisper.
    {"a sender past the int range", "WHISPER 9;4294967303 *kelm: wrapped\n", "", 0,
     {"2:8:kelm: wrapped"}, 2, INT_MAX, ""},
    {"a sender below the int range", "WHISPER 9;-4294967289 *kelm: wrapped\n", "", 0,
     {"2:8:kelm: wrapped"}, 2, INT_MIN, ""},
    {"a sign for a sender: the whole text", "WHISPER 9;- *kelm: hi\n", "", 0,
     {"1:32:- *kelm: hi"}, -1, -1, ""},
  };
  // clang-format on
  for (const Case &c : cases) {
    reset_chat();
    for (int t = 0; t < c.taken; t++) take_tab(2 + t, ("other" + std::to_string(2 + t)).c_str(), 100 + t, 4);
    if (std::string(c.what) == "the sender's tab exists") chat_set_tab_player(2, 4);
    net_set_whisper_target(c.target);
    line(c.line);
    EXPECT_EQ(chat_lines_shown(), c.shown) << c.what;
    EXPECT_STREQ(net_whisper_target(), c.target_after) << c.what;
    if (c.tab >= 0) {
      EXPECT_EQ(chat_tabs.tabs[c.tab].player_id, c.player) << c.what;
      EXPECT_EQ(chat_tabs.tabs[c.tab].state, 2) << c.what;
    }
  }
  // The new tab is named after the name without its colon.
  reset_chat();
  line("WHISPER 9;5 *kelmko: yo\n");
  EXPECT_EQ(std::string(chat_tabs.tabs[2].name), "kelmko");
}

TEST_F(RoomRecordsTest, WhisperFieldsStayWithinTheirBounds) {
  // A 40-character name reads 32 characters; the rest runs into the message.
  const std::string name40(40, 'n');
  line("WHISPER 9;5 *" + name40 + ": hi\n");
  ASSERT_EQ(chat_lines_shown().size(), 1u);
  EXPECT_EQ(std::string(chat_tabs.tabs[2].name), std::string(31, 'n'));
  // The longest message a line holds: read whole, shown cut by the line's buffer.
  reset_chat();
  std::string text = "WHISPER 9;5 *ziz: ";
  text += std::string(2048 - text.size() - 1, 'm') + "\n";
  ASSERT_EQ(text.size(), 2048u);
  line(text);
  ASSERT_EQ(chat_lines_shown().size(), 1u);
  EXPECT_EQ(chat_lines_shown()[0].substr(0, 12), "2:8:ziz: mmm");
  EXPECT_LT(chat_lines_shown()[0].size(), 520u);
  // One character more and the line is dropped whole.
  chat_clear_all();
  line("WHISPER 9;5 *ziz: " + std::string(4000, 'm') + "\n");
  EXPECT_TRUE(chat_lines_shown().empty());
}

TEST_F(RoomRecordsTest, CenterprintAndEmoteShowTrimmedTexts) {
  line("CENTERPRINT 0;  Round two \r\n");
  const CenterMessage *m = get_center_message();
  EXPECT_STREQ(m->lines[0], "Round two");
  EXPECT_STREQ(m->lines[1], "");
  EXPECT_EQ(m->font, CENTERPRINT_FONT);
  EXPECT_EQ(m->colour_row, TEXT_COLOUR_ROW_DEFAULT);
  EXPECT_EQ(m->shadow_row, 0);
  EXPECT_EQ(m->duration, 10000);

  line("EMOTE 1;\t  bows \n");
  EXPECT_STREQ(players[1].emote.text, "bows");
  EXPECT_EQ(players[1].emote.display_ms, 10000);
  // Its control bytes written out, as every server text the screen shows.
  line("EMOTE 1; a\x01" "b\r\n");
  EXPECT_STREQ(players[1].emote.text, "a\\x01b");
  const Emote before = players[0].emote;
  line("EMOTE 2;nobody\n");
  line("EMOTE -1;nobody\n");
  EXPECT_EQ(memcmp(&players[0].emote, &before, sizeof before), 0);
}

// ---- the room's members ----

TEST_F(RoomRecordsTest, UsersFillFromTheirSlotAndZeroStartsAgain) {
  line("USERS 0;kelm\tziz\tdivir\n");
  EXPECT_EQ(get_local_state()->num_room_users, 3);
  line("USERS 3;kelmko\tkelm2\r\n");
  EXPECT_EQ(get_local_state()->num_room_users, 5);
  EXPECT_STREQ(room_users_.names[0], "kelm");
  EXPECT_STREQ(room_users_.names[4], "kelm2");
  EXPECT_STREQ(room_users_.names[5], "");
  // Slots outside the list change nothing.
  for (const char *bad : {"USERS 32;x\n", "USERS -1;x\n", "USERS 1000000;x\n"}) {
    line(bad);
    EXPECT_EQ(get_local_state()->num_room_users, 5) << bad;
    EXPECT_STREQ(room_users_.names[5], "") << bad;
  }
  line("USERS 0;ziz\n");
  EXPECT_EQ(get_local_state()->num_room_users, 1);
  EXPECT_STREQ(room_users_.names[1], "");

  // More names than slots, and names longer than a slot.
  std::string many;
  for (int i = 0; i < 40; i++) many += std::string(i == 0 ? 50 : 3, static_cast<char>('a' + i % 26)) + "\t";
  line("USERS 0;" + many + "\n");
  EXPECT_EQ(get_local_state()->num_room_users, 32);
  EXPECT_EQ(strlen(room_users_.names[0]), 31u);
  line("USERS 30;" + many + "\n");
  EXPECT_EQ(get_local_state()->num_room_users, 32);
}

TEST_F(RoomRecordsTest, SpecstateSetsTheSpectatorsAndTheirBits) {
  UserList &specs = tab_users_[0];
  line("SPECSTATE 0;kelm 1\tziz 6\tdivir 0\tkelmko 7\n");
  EXPECT_EQ(get_local_state()->num_spectators, 4);
  EXPECT_STREQ(specs.names[1], "ziz");
  const int expected[4][3] = {{1, 0, 0}, {0, 2, 4}, {0, 0, 0}, {1, 2, 4}};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(specs.state1[i], expected[i][0]) << i;
    EXPECT_EQ(specs.state2[i], expected[i][1]) << i;
    EXPECT_EQ(specs.state4[i], expected[i][2]) << i;
  }
  // A shorter list clears the bits of the names that left.
  line("SPECSTATE 0;divir 4\n");
  EXPECT_EQ(get_local_state()->num_spectators, 1);
  EXPECT_EQ(specs.state4[0], 4);
  EXPECT_EQ(specs.state1[3] + specs.state2[3] + specs.state4[3], 0);
  for (const char *empty : {"SPECSTATE 0;\n", "SPECSTATE 0;", "SPECSTATE 0;\tkelm 1\n"}) {
    line("SPECSTATE 0;ziz 1\n");
    line(empty);
    EXPECT_EQ(get_local_state()->num_spectators, 0) << empty;
  }
}

TEST_F(RoomRecordsTest, ClientsTwoNamesBothFighters) {
  line("CLIENTS 2;kelm\tziz\r\n");
  EXPECT_STREQ(players[0].name, "kelm");
  EXPECT_STREQ(players[1].name, "ziz");
  for (const char *other : {"CLIENTS 1;divir\tkelmko\n", "CLIENTS 3;divir\tkelmko\n", "CLIENTS 2;\n"}) {
    line(other);
    EXPECT_STREQ(players[0].name, "kelm") << other;
    EXPECT_STREQ(players[1].name, "ziz") << other;
  }
}

// ---- customisation and player records ----

TEST_F(RoomRecordsTest, CustomisationLinesFillOnlyTheirIncomingRecord) {
  const std::string fighter0 = customs_text(&players[0].customs);
  const std::string fighter1 = customs_text(&players[1].customs);
  const std::string empty = customs_text(incoming_customs(0));
  line("BODCOL 1;3 12 25 7 4 130\n");
  EXPECT_EQ(incoming_customs(1)->BODCOL[3], 12);
  EXPECT_EQ(customs_text(incoming_customs(0)), empty);
  EXPECT_EQ(customs_text(&players[0].customs), fighter0);
  EXPECT_EQ(customs_text(&players[1].customs), fighter1);

  // The wire's words reach their readers.
  // clang-format off
  struct Case { const char *line; int CustomsRecord::*field; int value; };
  const Case cases[] = {
    {"BELT 0;300\n",   &CustomsRecord::BELT,   300},
    {"GENDER 0;1\n",   &CustomsRecord::GENDER, 1},
    {"ITEM 0;9 7\n",   &CustomsRecord::blood_colour, 9},
  };
  // clang-format on
  for (const Case &c : cases) {
    line(c.line);
    EXPECT_EQ(incoming_customs(0)->*c.field, c.value) << c.line;
  }
  line("JFORCE 0;2 5\n");
  line("JRELAX 0;2 6\n");
  line("JREPLAY 0;2 8\n");
  line("GRADCOL2 0;20 9\n");
  line("TRAILCOL 0;3 11\n");
  line("TEXJOINT 0;1 1\n");
  line("DECAL 0;4 2 0 0 star\n");
  line("SIG 0;kelm was here\n");
  line("BELTNAME 0;Grey\n");
  line("OBJ4 0;3 12 255 1 0 0 1\n");
  const CustomsRecord *in = incoming_customs(0);
  EXPECT_EQ(in->FORCOL[2], 5);
  EXPECT_EQ(in->RELCOL[2], 6);
  EXPECT_EQ(in->REPCOL[2], 8);
  EXPECT_EQ(in->GRADCOL2[20], 9);
  EXPECT_EQ(in->TRAILCOL[3], 11);
  EXPECT_EQ(in->TEXJOINT[1], 1);
  EXPECT_EQ(in->decal_values[4], 2);
  EXPECT_STREQ(in->decal_names[4], "star");
  EXPECT_STREQ(in->TEXT, "kelm was here");
  EXPECT_STREQ(in->BELTNAME, "Grey");
  EXPECT_EQ(in->object_loaded[4], 3);

  // Other fighters, and the file's own key names, change nothing.
  const std::string both = customs_text(incoming_customs(0)) + customs_text(incoming_customs(1));
  for (const char *bad : {"BODCOL 2;3 12\n", "BODCOL -1;3 12\n", "ITEM 2;9\n", "OBJ4 2;3 1 1 1 1 1 1\n",
                          "HAIR0 9;1 1 1\n", "FORCOL 0;2 99\n", "TEXT 0;0 0 0 0 0 0 divir\n", "TEX 0;x\n",
                          "TEXT 1;0 0 0 0 0 0 divir\n"}) {
    testing::internal::CaptureStderr();
    line(bad);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(customs_text(incoming_customs(0)) + customs_text(incoming_customs(1)), both) << bad;
  }
}

TEST_F(RoomRecordsTest, IncomingRecordShowsAtTheNextNewGame) {
  const int before = players[1].customs.BODCOL[3];
  line("BODCOL 1;3 12\n");
  EXPECT_EQ(players[1].customs.BODCOL[3], before);
  RuleSet rules{};
  apply_rule_preset(1, &rules);
  rules.numplayers = 2;
  line(format_newgame_line(0, &rules));
  EXPECT_EQ(players[1].customs.BODCOL[3], 12);
  EXPECT_EQ(incoming_customs(1)->BODCOL[3], 0);  // applied and cleared
  // What arrived is the fighter's item.dat now; nothing arrived for fighter 0.
  const std::string folder1 = std::string("custom/") + players[1].custom_name;
  const std::string folder0 = std::string("custom/") + players[0].custom_name;
  ASSERT_NE(folder0, folder1);
  EXPECT_NE(dir_.read_file(folder1 + "/item.dat").find("BODCOL 0;0 0 1 0 2 0 3 12"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/" + folder0 + "/item.dat"));
}

TEST_F(RoomRecordsTest, TextFromTheServerIsIgnoredAndFromAReplaySet) {
  const std::string text_line = "TEXT 1;0 0 0 0 0 0 kelm rules\n";
  line(text_line);
  EXPECT_STREQ(incoming_customs(1)->TEXT, "");
  line(text_line, NET_READER_REPLAY);
  EXPECT_STREQ(incoming_customs(1)->TEXT, "kelm rules");
  // A replay's customisation lines for fighters beyond the two incoming records.
  const std::string both = customs_text(incoming_customs(0)) + customs_text(incoming_customs(1));
  for (const char *bad : {"TEXT 2;0 0 0 0 0 0 divir\n", "BODCOL 2;3 12\n", "ITEM 3;1 1\n", "DECAL -1;1 1 0 0 x\n"}) {
    line(bad, NET_READER_REPLAY);
    EXPECT_EQ(customs_text(incoming_customs(0)) + customs_text(incoming_customs(1)), both) << bad;
  }
  line("BODCOL 0;1 33\n", NET_READER_REPLAY);
  EXPECT_EQ(incoming_customs(0)->BODCOL[1], 33);
}

TEST_F(RoomRecordsTest, GhostRewritesTheEquipmentFileAtOnce) {
  set_login_user("kelm");
  ASSERT_TRUE(dir_.write_file("custom/kelm/equipment.dat", "GHOST 0;0 0 0\n"));
  line("GHOST 0;4 5 6\n");
  EXPECT_EQ(get_equipment_record()->values[2], 6);
  EXPECT_EQ(dir_.read_file("custom/kelm/equipment.dat"), "GHOST 0;4 5 6\n");
  // A user name that may not become a folder writes nothing anywhere.
  set_login_user("../x");
  line("GHOST 0;7 8 9\n");
  EXPECT_EQ(dir_.read_file("custom/kelm/equipment.dat"), "GHOST 0;4 5 6\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/x"));
}

// The player's files a game server's lines write in the folders it names: a
// fighter's item.dat at the next new game (its customisation lines) and the
// player's equipment.dat at once (its GHOST line). A player's folder that a link
// leads out of custom/ (into the game's sounds, its data, its scripts, the
// replays, by absolute path, or nowhere yet) takes neither: each save fails as on
// a file that cannot be made, with its line, and nothing is made or written where
// the link leads, not even for a moment; a link that leads nowhere still does. A
// default fighter's folder and another player's folder inside custom/ take both,
// as a folder of the name's own does.
TEST_F(RoomRecordsTest, PlayerFilesFromTheServerStayInsideCustom) {
  namespace fs = std::filesystem;
  struct Row {
    const char *name;
    const char *link;   // custom/orvan's text ("@GAME@" the game folder); null: none
    const char *lands;  // the folder both files land in; null: both refused
  };
  const Row rows[] = {
      {"to the game's sounds", "../data/sounds", nullptr},
      {"to data", "../data", nullptr},
      {"to the scripts", "../data/script", nullptr},
      {"to the replays", "../replay", nullptr},
      {"by absolute path", "@GAME@/data/sounds", nullptr},
      {"leading nowhere, into the scripts", "../data/script/newdir", nullptr},
      {"leading nowhere inside custom/", "notyet", nullptr},
      {"to a default fighter", "kelm", "custom/kelm"},
      {"to another player's folder", "vesk", "custom/vesk"},
      {"no link: the folder made", nullptr, "custom/orvan"},
  };
  RuleSet rules{};
  apply_rule_preset(1, &rules);
  rules.numplayers = 2;
  const std::string newgame = format_newgame_line(0, &rules);
  set_login_user("orvan");
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    for (const char *folder : {"custom", "data", "replay"}) fs::remove_all(dir_.path() + "/" + folder);
    for (const char *file : {"data/sounds/win.wav", "data/stats.dat", "data/script/startup.lua", "replay/mine.rpl",
                             "custom/kelm/head.tga", "custom/vesk/head.tga"}) {
      ASSERT_TRUE(dir_.write_file(file, "the game's own"));
    }
    if (row.link) {
      std::string to = row.link;
      if (to.starts_with("@GAME@")) to = dir_.path() + to.substr(6);
      fs::create_directory_symlink(to, dir_.path() + "/custom/orvan");
    }
    EntriesMade made({dir_.path() + "/data", dir_.path() + "/data/sounds", dir_.path() + "/data/script",
                        dir_.path() + "/replay"});
    testing::internal::CaptureStderr();
    line("GHOST 0;4 5 6\n");
    const std::string equipment_said = testing::internal::GetCapturedStderr();
    // The room's bout list names the fighters: fighter 0 is orvan.
    line("BOUT 0;11 30 4 2 0 0 orvan 0 0 0 0 0 hi 1\n");
    line("BOUT 1;12 5 0 2 0 0 ziz 0 0 0 0 0 hi 1\n");
    line("BOUT 2;-1\n");
    line("BELT 0;321\n");
    testing::internal::CaptureStderr();
    line(newgame);
    const std::string new_game_said = testing::internal::GetCapturedStderr();
    ASSERT_STREQ(players[0].custom_name, "orvan");
    const std::string item_failed = "save_customs failed to open custom/orvan/item.dat\n";
    if (row.lands) {
      EXPECT_EQ(equipment_said, "");
      EXPECT_EQ(new_game_said.find(item_failed), std::string::npos) << new_game_said;
      EXPECT_EQ(dir_.read_file(std::string(row.lands) + "/equipment.dat"), "GHOST 0;4 5 6\n");
      EXPECT_NE(dir_.read_file(std::string(row.lands) + "/item.dat").find("BELT 0;321\n"), std::string::npos);
    } else {
      EXPECT_EQ(equipment_said, "save_equipment failed to open custom/orvan/equipment.dat\n");
      EXPECT_NE(new_game_said.find(item_failed), std::string::npos) << new_game_said;
    }
    EXPECT_EQ(made.names(), std::vector<std::string>{});
    EXPECT_EQ(dir_.read_file("data/sounds/win.wav"), "the game's own");
    EXPECT_EQ(dir_.read_file("custom/kelm/head.tga"), "the game's own");
    EXPECT_FALSE(fs::exists(dir_.path() + "/data/script/newdir"));
    EXPECT_FALSE(fs::exists(dir_.path() + "/custom/notyet"));
  }
}

TEST_F(RoomRecordsTest, BetRpgAndOpenerLinesForFightersOfTheGame) {
  line("BET 0;12 30\n");
  EXPECT_EQ(players[0].bet[0], 12);
  EXPECT_EQ(players[0].bet[1], 30);
  // Fighter record 2 exists, but no third fighter plays.
  players[2].bet[0] = players[2].bet[1] = 0;
  for (const char *bad : {"BET 0;5\n", "BET 0;\n", "BET 2;1 1\n", "BET -1;1 1\n"}) {
    line(bad);
    EXPECT_EQ(players[0].bet[0], 12) << bad;
    EXPECT_EQ(players[0].bet[1], 30) << bad;
    EXPECT_EQ(players[2].bet[0] + players[2].bet[1], 0) << bad;
  }

  for (int e = 0; e < RPG_JOINT_LINE_VALUES; e++) rpg_joint_entry(1, e)->velocity = 50.0f + static_cast<float>(e);
  line("RPG_SPEED 1;1 2 3 4\n");
  for (int e = 0; e < RPG_JOINT_LINE_VALUES; e++) {
    EXPECT_EQ(rpg_joint_entry(1, e)->velocity, e < 4 ? 1.0f + static_cast<float>(e) : 50.0f + static_cast<float>(e))
        << e;
  }
  line("RPG_STRENGTH 0;2.5\n");
  line("RPG_DM_THRESH 0;40 50\n");
  EXPECT_EQ(rpg_joint_entry(0, 0)->strength, 2.5f);
  EXPECT_EQ(rpg_joint_entry(0, 1)->dismember_threshold, 50);

  testing::internal::CaptureStderr();
  line("RPG 1;50 200 50 4 5 6\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(get_rpg_record(1)->z, 50);
  // Sizes below the floor are kept as the line gave them, and the line says the
  // world raises them, once for the line.
  testing::internal::CaptureStderr();
  line("RPG 1;1 2 3 4 5 6\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "server: RPG 1: x 1 lies below the size floor 50, y 2 lies below the size floor 50, z 3 lies below the "
            "size floor 50; played at the floor\n");
  EXPECT_EQ(get_rpg_record(1)->x, 1);
  // Values past their range read as 0 (not set), as ever, and the line says which.
  testing::internal::CaptureStderr();
  line("RPG 0;250 100 100 301 0 0\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "server: RPG 0: x 250 must lie between 0 and 200, speed 301 must lie between 0 and 300; "
            "read as 0 (not set)\n");
  EXPECT_EQ(get_rpg_record(0)->x, 0);
  EXPECT_EQ(get_rpg_record(0)->y, 100);
  EXPECT_EQ(get_rpg_record(0)->speed, 0);
  // Record 2 exists, but no third fighter plays.
  const RpgRecord third = *get_rpg_record(2);
  line("RPG 2;9 9 9 9 9 9\n");
  EXPECT_EQ(memcmp(get_rpg_record(2), &third, sizeof third), 0);

  line("OPENER 1;fbhr 1 3 2 1 1 0 0 0 divir The Long Twist\n");
  EXPECT_STREQ(players[1].opener.text, "fbhr");
  const Opener opener = players[2].opener;
  line("OPENER 2;evil 1 1 1 1 1 0 0 0 x y\n");
  EXPECT_EQ(memcmp(&players[2].opener, &opener, sizeof opener), 0);
}

}  // namespace

namespace {

// ---- a hostile server ----

// The per-fighter records these lines may write, compared whole.
std::string fighter_records() {
  std::string out = customs_text(incoming_customs(0)) + customs_text(incoming_customs(1));
  auto add = [&out](const void *p, size_t n) { out.append(static_cast<const char *>(p), n); };
  for (int f = 0; f < MAX_PLAYERS; f++) {
    add(players[f].bet, sizeof players[f].bet);
    add(&players[f].opener, sizeof players[f].opener);
    add(get_rpg_record(f), sizeof(RpgRecord));
    add(&players[f].emote, sizeof players[f].emote);
  }
  for (int f = 0; f < 2; f++) {
    for (int e = 0; e < RPG_JOINT_ENTRIES; e++) add(rpg_joint_entry(f, e), sizeof(RpgJointEntry));
  }
  return out;
}

TEST_F(RoomRecordsTest, GarbageForOtherFightersChangesNoRecord) {
  const std::string junk = [] {
    std::string s;
    for (int i = 0; i < 1900; i++) s += static_cast<char>(i % 2 ? '\t' : 1 + i % 250);
    return s;
  }();
  // clang-format off
  const char *words[] = {"USERS", "SPECSTATE", "CLIENTS", "SAY", "WHISPER", "CENTERPRINT", "EMOTE",
                         "RPG", "RPG_STRENGTH", "RPG_SPEED", "RPG_DM_THRESH", "OPENER", "BET", "BODCOL",
                         "ITEM", "DECAL", "SIG", "BELTNAME", "TEXBODY", "FLAME4", "HAIR15", "OBJ20", "TEXT"};
  const std::string texts[] = {"", "\n", ";;;\n", "-2147483648 99999999999 x\n", "1e999 nan inf\n",
                               "0 *" + std::string(300, 'k') + "\n", junk + "\n"};
  // clang-format on
  const std::string before = fighter_records();
  for (const char *word : words) {
    for (const char *id : {"2", "-1", "33", "2147483647", "0x7fffffff", "-2147483648"}) {
      for (const std::string &text : texts) {
        const std::string l = std::string(word) + " " + id + ";" + text;
        line(l);
        EXPECT_EQ(fighter_records(), before) << word << " " << id;
      }
    }
  }
  // The room's lists kept to their 32 slots of 31 characters.
  for (int i = 0; i < USER_LIST_NAMES; i++) EXPECT_LT(strlen(room_users_.names[i]), 32u);
  EXPECT_LE(get_local_state()->num_room_users, USER_LIST_NAMES);
  EXPECT_LE(get_local_state()->num_spectators, USER_LIST_NAMES);
}

}  // namespace
