// The game server's column of the line dispatcher: a room starting a game, the echo
// test and the other room lines, a whole turn of server states taken over at the
// turn's end, the bout list, and a hostile server whose lines must change nothing
// they do not own. Lines go through parse_cmd as the game-server poll hands them
// over; blocks follow their line at an unaligned address, as in the poll's buffer.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "files/replay_commands.h"
#include "net/net_events.h"
#include "net/account.h"
#include "net/bout_lines.h"
#include "net/dispatch.h"
#include "net/services.h"
#include "options/options.h"
#include "script/script.h"
#include "sim/bout.h"
#include "sim/break_states.h"
#include "sim/breaks.h"
#include "sim/game_state.h"
#include "match/game_starts.h"
#include "match/match_events.h"
#include "match/new_game.h"
#include "match/server_commands.h"
#include "match/step_frame.h"
#include "match/turn_cycle.h"
#include "sim/number_lists.h"
#include "sim/records.h"
#include "sim/rule_lines.h"
#include "sim/rules.h"
#include "sim/server_lines.h"
#include "sim/turns.h"
#include "sim/util.h"
#include "sim/world.h"
#include "sim/world_writes.h"
#include "app/chat_lines.h"
#include "support/game_server_link.h"
#include "support/match_env.h"
#include "support/mixer_log.h"
#include "support/hook_probe.h"
#include "support/step_bound.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_server_commands {

namespace {

// ---- what the application is asked to do ----

struct Seen {
  std::vector<std::string> room_names;
  int room_settings;
  int select_sounds;
};
Seen seen;

constexpr int MAIN_TAB = 3;
constexpr int WHISPER_TAB = 6;
constexpr int WHISPER_PARTNER = 5;

// The chat store with the server's tab at 3 (bound to client 0) and the whisper
// partner's at 6; no other tab is bound.
void reset_chat_store() {
  chat_init();
  for (int t = 0; t < CHAT_TABS; t++) chat_set_tab_player(t, -1);
  chat_set_main_tab(MAIN_TAB);
  chat_set_tab_player(MAIN_TAB, 0);
  chat_set_tab_player(WHISPER_TAB, WHISPER_PARTNER);
}

// The store's lines, tab by tab ("<tab>:<type>:<text>").
std::vector<std::string> chat_seen() { return chat_store_lines(); }

void clear_chat_seen() { chat_clear_all(); }
void record_room_name(const char *name) { seen.room_names.emplace_back(name); }
void record_select_sound() { seen.select_sounds++; }
void record_room_settings() { seen.room_settings++; }

// ---- lines and blocks ----

// One text line through the game-server column.
void line(const std::string &text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  NetReader reader{};
  parse_cmd(NET_READER_GAME_SERVER, buffer.data(), &reader);
  EXPECT_EQ(reader.block_pending, 0) << text;
}

// A P_ line and its block: the count word (host order) and the values
// (little-endian) right after the text's zero byte, at an odd address.
void block_line(const std::string &text, const std::vector<int32_t> &values, int32_t count = INT32_MIN) {
  if (count == INT32_MIN) count = static_cast<int32_t>(values.size()) + 1;
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  NetReader reader{};
  parse_cmd(NET_READER_GAME_SERVER, buffer.data(), &reader);
  ASSERT_EQ(reader.block_pending, 1) << text;
  std::vector<char> block(1 + sizeof(int32_t) * (values.size() + 1));
  memcpy(block.data() + 1, &count, sizeof count);
  for (size_t i = 0; i < values.size(); i++) {
    const uint32_t v = static_cast<uint32_t>(values[i]);
    const unsigned char le[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                 static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    memcpy(block.data() + 1 + sizeof(int32_t) * (i + 1), le, 4);
  }
  parse_cmd(NET_READER_GAME_SERVER, block.data() + 1, &reader);
}

std::string numbers(const double *v, int n) {
  std::string out;
  char word[64];
  for (int i = 0; i < n; i++) {
    snprintf(word, sizeof word, " %.17g", v[i]);
    out += word;
  }
  return out;
}

std::vector<int32_t> fixed(const double *v, int n) {
  std::vector<int32_t> out;
  for (int i = 0; i < n; i++) out.push_back(double_to_fixed6(v[i]));
  return out;
}

// Everything a line may write outside the world's bodies: compared whole when a
// line must change nothing.
std::vector<unsigned char> records_snapshot() {
  std::vector<unsigned char> out;
  auto add = [&out](const void *p, size_t n) {
    const auto *bytes = static_cast<const unsigned char *>(p);
    out.insert(out.end(), bytes, bytes + n);
  };
  add(players, sizeof players);
  add(get_game_state(), sizeof(GameState));
  add(get_local_state(), sizeof(LocalState));
  add(get_match_result(), sizeof(MatchResult));
  add(get_batch_store(), sizeof(BatchSlot) * BATCH_SLOTS);
  add(get_bout_list(), sizeof(Bout) * BOUT_LIST_SIZE);
  add(get_bouts_staging(), sizeof(Bout) * BOUT_LIST_SIZE);
  add(get_rules(), sizeof(RuleSet));
  add(get_world_def()->objects, sizeof get_world_def()->objects);
  const int pending = has_pending_game_rules();
  add(&pending, sizeof pending);
  add(&queue_position, sizeof queue_position);
  return out;
}

class ServerCommandsTest : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    memcpy(saved_table_, net_command_table, sizeof saved_table_);
    install_game_server_commands();
    seen = Seen{};
    reset_chat_store();
    net_events.room_name_changed = record_room_name;
    audio_call_observer = [](const AudioCallRecord &call) {
      if (call.call == AudioCall::SelectPlayerSound) record_select_sound();
    };
    mixer_.open();
    match_events.send_created_room_settings = record_room_settings;
    server_command_log = ServerCommandLog{};
    start_local_match();
    LocalState *ls = get_local_state();
    ls->game_type = 1;
    ls->num_bouts = 2;
    ls->own_fighter = 0;
    ls->frame_tick = 50000;
    ls->turn_timeout = 0;
    queue_position = 0;
  }
  void TearDown() override {
    chat_init();
    release_pending_game_rules();
    memcpy(net_command_table, saved_table_, sizeof saved_table_);
    mixer_.close();
    MatchTest::TearDown();
  }

  // Runs the started turn as the per-frame driver does until it ends; returns the
  // frames it ran.
  static int run_turn() {
    GameState *gs = get_game_state();
    int frames = 0;
    for (; frames < 1000 && gs->turn_frame != 0; frames++) {
      EXPECT_TRUE(step_live_or_preview());
      sync_online_turn();
    }
    return frames;
  }

 private:
  NetCommand saved_table_[NET_COMMAND_COUNT + 1];
  MixerLog mixer_;
};

std::string newgame_line() {
  RuleSet rules{};
  apply_rule_preset(1, &rules);
  rules.numplayers = 2;
  return format_newgame_line(0, &rules);
}

// ---- the room and its game ----

TEST_F(ServerCommandsTest, RoomStartsAnOnlineGameWithTheCollectedTeamsAndPlaces) {
  get_local_state()->games_started = 0;
  line("SERVER 0;lobby Arena\n");
  line("ID 0;7\n");
  line("TEAMS 2;1 1\n");
  ASSERT_TRUE(has_pending_game_rules());
  EXPECT_EQ(pending_game_rules()->numplayers, 2);
  EXPECT_EQ(pending_game_rules()->teams, 2);
  line("ENGAGE 0;1.5 0.25 0 0 0 90\n");
  line("ENGAGE 1;-1.5 -0.25 0 0 0 270\n");
  line(newgame_line());

  EXPECT_EQ(seen.room_names, std::vector<std::string>{"Arena"});
  EXPECT_EQ(get_own_client_id(), 7);
  EXPECT_EQ(get_local_state()->game_type, 1);
  EXPECT_EQ(get_game_state()->num_players, 2);
  const RuleSet *rules = get_rules();
  EXPECT_EQ(rules->team[0], 1);
  EXPECT_EQ(rules->team[1], 1);
  EXPECT_EQ(rules->engage_explicit, 1);
  EXPECT_FLOAT_EQ(rules->engageplayerpos[0][0], 1.5f);
  EXPECT_FLOAT_EQ(rules->engageplayerpos[1][1], -0.25f);
  EXPECT_EQ(rules->engageplayerrot[0][2], 90);
  EXPECT_EQ(rules->engageplayerrot[1][2], 270);
  EXPECT_EQ(get_local_state()->games_started, 1);
  EXPECT_FALSE(has_pending_game_rules());
  EXPECT_EQ(seen.room_settings, 1);
}

TEST_F(ServerCommandsTest, EchoReplyPassesOnlyWhenWhole) {
  const std::string letters(1500, 'A');
  // clang-format off
  struct Case { std::string args; bool passes; };
  const Case cases[] = {
    {letters + "\n", true},
    {letters + "\nmore", true},
    {letters.substr(0, 1499) + "B\n", false},
    {letters, false},                 // the line feed missing
    {letters.substr(0, 1499) + "\n", false},
    {"AAAAAAAAA\n", false},           // a 10-character reply
    {"", false},
  };
  // clang-format on
  for (const Case &c : cases) {
    clear_chat_seen();
    line("ECHO 0;" + c.args);
    EXPECT_EQ(echo_reply_passes(c.args.c_str()), c.passes ? 1 : 0);
    const std::vector<std::string> expected{c.passes ? "0:1:echo test succeded" : "0:4:echo test failed"};
    EXPECT_EQ(chat_seen(), expected) << c.args.size();
  }
}

TEST_F(ServerCommandsTest, RoomLinesPrintInTheServersTab) {
  // clang-format off
  struct Case { const char *line; std::vector<std::string> chat; };
  const Case cases[] = {
    {"CONNECT 0;\n",               {"3:1:Player connected"}},
    {"DISCONNECT 5;  kelm left \n", {"3:1:kelm left", "6:1:kelm left"}},
    {"DISCONNECT 9;ziz left\n",    {"3:1:ziz left"}},
    {"DISCONNECT 0;divir left\n",  {"3:1:divir left"}},  // the partner tab is the main tab
    {"STEAM 0;76561197960287930\n", {}},
    {"STEAM 0;99999999999999999999999\n", {}},
  };
  // clang-format on
  for (const Case &c : cases) {
    clear_chat_seen();
    line(c.line);
    EXPECT_EQ(chat_seen(), c.chat) << c.line;
  }
}

TEST_F(ServerCommandsTest, RoomNameIsTheSecondWordCutToSixteen) {
  line("SERVER 0;x Dojo\n");
  line("SERVER 0;x abcdefghijklmnopqrstuvwxyz\n");
  line("SERVER 0;lonely\n");  // no room name: nothing
  line("SERVER 0;\n");
  EXPECT_EQ(seen.room_names, (std::vector<std::string>{"Dojo", "abcdefghijklmnop"}));
}

TEST_F(ServerCommandsTest, KickPrintsLeavesAndCancelsTheAutosaveOnlyForOne) {
  for (int number : {0, 1}) {
    GameServerLink server;
    clear_chat_seen();
    get_local_state()->autosave_enabled = 1;
    ASSERT_EQ(net_is_connected(), 1);
    line("KICK " + std::to_string(number) + ";  You were kicked\n");
    EXPECT_EQ(chat_seen(), std::vector<std::string>{"3:1:You were kicked"});
    EXPECT_EQ(get_local_state()->autosave_enabled, number == 1 ? 0 : 1);
    EXPECT_EQ(net_is_connected(), 0);
    EXPECT_EQ(server.received(), "QUIT\n");
  }
}

TEST_F(ServerCommandsTest, ServerCommandsReachOnlyTheGate) {
  line("RUN 0;loadscript evil.lua  \t\r\n");
  EXPECT_EQ(server_command_log.refused, 1);
  EXPECT_STREQ(server_command_log.last, "loadscript evil.lua");
  line("RUN 0;\n");
  EXPECT_EQ(server_command_log.refused, 2);
  EXPECT_STREQ(server_command_log.last, "");
  // A script and a redirection are refused: nothing runs, no file is made.
  ASSERT_TRUE(dir_.write_file("x.kms", "chatlines\n"));
  clear_chat_seen();
  line("RUN 0;exec x.kms\n");
  line("RUN 0;history > h.txt\n");
  EXPECT_EQ(server_command_log.refused, 4);
  EXPECT_STREQ(server_command_log.last, "history > h.txt");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/h.txt"));
  EXPECT_TRUE(chat_seen().empty());
  // An allow-listed row runs: its usage message shows the dispatcher answered.
  line("RUN 0;chatlines\n");
  EXPECT_EQ(server_command_log.refused, 4);
  EXPECT_EQ(chat_seen(), std::vector<std::string>{"0:4:Usage: /chatlines <number>"});
}

TEST_F(ServerCommandsTest, FailingAnnounceIsReportedAndTheGameGoesOn) {
  // The script defines no announce_callback.
  testing::internal::CaptureStderr();
  line("ANNOUNCE 3;a new champion\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "error running function `announce_callback': attempt to call a nil value");
  // One that errors is reported with its message.
  lua_State *L = hook_probe_host()->state;
  ASSERT_EQ(luaL_dostring(L, "function announce_callback(n, text) error('no ' .. text, 0) end"), 0);
  testing::internal::CaptureStderr();
  line("ANNOUNCE 3;champion\n");
  // The text reaches the script as the line gave it, line feed included.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error running function `announce_callback': no champion\n");
  // Without a host.
  set_lua_host(nullptr);
  testing::internal::CaptureStderr();
  line("ANNOUNCE 3;a new champion\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "error running function `announce_callback': no script host");
}

TEST_F(ServerCommandsTest, AnnounceReachesTheScriptsCallback) {
  lua_State *L = hook_probe_host()->state;
  ASSERT_EQ(luaL_dostring(L, "function announce_callback(n, text) heard = n .. '|' .. text end"), 0);
  testing::internal::CaptureStderr();
  line("ANNOUNCE 3;a new champion\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  lua_getglobal(L, "heard");
  EXPECT_STREQ(lua_tostring(L, -1), "3|a new champion\n");
  lua_pop(L, 1);
}

TEST_F(ServerCommandsTest, PauseRulesTeamsAndPlaces) {
  line("PAUSE 0;\n");
  EXPECT_EQ(hook_calls("enter_freeze"), 1);
  line("UNPAUSE 0;\n");
  EXPECT_EQ(get_game_state()->game_paused, 0);
  EXPECT_EQ(hook_calls("exit_freeze"), 1);

  std::string rules = newgame_line();
  rules.replace(0, strlen("NEWGAME"), "NEWRULES");
  get_rules()->reactiontime = 0;
  line(rules);
  EXPECT_EQ(get_rules()->reactiontime, 20);
  EXPECT_EQ(get_local_state()->turn_timeout, 50000 + 20 * 1000);

  // Team counts and fighters the pending record has no room for: not even a record.
  for (const char *refused : {"TEAMS 3;0 1 2\n", "TEAMS 10000;1\n", "TEAMS -1;\n", "ENGAGE 2;1 2 3 0 0 0\n",
                              "ENGAGE -1;1 2 3 0 0 0\n", "ENGAGE 9;1 2 3 0 0 0\n"}) {
    line(refused);
    EXPECT_FALSE(has_pending_game_rules()) << refused;
  }
  line("TEAMS 2;0 0\n");
  EXPECT_EQ(pending_game_rules()->teams, 1);
}

// ---- the rules a room's game plays ----

// A room's game on mod, with values no preset holds in every field the line carries:
// 300 frames, turns of 20 and 30, 25 s to react, disqualification and dismemberment,
// engage distance 140, damage 1, a dojo of 300, dismemberment at 70, fracture at 40,
// dojo type 1, a pull of 15, points up to 50 and 12 contacts.
std::string room_game_payload(const std::string &mod) {
  return "300 20,30 25 0 0 3 140 1 0 " + mod +
         " 0 300 70 40 0 0 1 0 2 0 0 0 0 0 1 0.000000 0.000000 -15.000000 0 0 0 50 12\n";
}

// The payload the rules in force would be sent as.
std::string payload_of(const RuleSet *rules) {
  const std::string line = format_newgame_line(1, rules);
  return line.substr(line.find(';') + 1);
}

// The game a room's line started plays the line: its rules, those /set lists as
// played now, the world's pull and the first turn's length.
void plays_line(const std::string &payload) {
  EXPECT_EQ(payload_of(get_rules()), payload);
  EXPECT_EQ(memcmp(get_game_start_rules(), get_rules(), sizeof(RuleSet)), 0);
  dVector3 pull;
  dWorldGetGravity(get_world(), pull);
  EXPECT_EQ(pull[2], -15.0);
  start_turn(0);
  EXPECT_EQ(get_game_state()->turn_frame, 20 + 1);
}

// A room's game plays the line the server sent, whatever the room played before:
// a game on each shipped mod, or on the built-in world by another of its names.
// Every client of the room then simulates the server's world, the one that has
// just joined (whose last game was the built-in world) as well as the one that
// played the room's last game with it. The built-in world's online preset used to
// go over the line whenever the world before was another (120 frames, turns of 10,
// the earth's pull, no point threshold, 8 contacts), for the fighters and the
// spectators alike. A game naming a mod after another's, and the room's NEWRULES,
// play their lines too.
TEST_F(ServerCommandsTest, ARoomsGamePlaysItsLineWhateverTheRoomPlayedBefore) {
  std::vector<std::string> before = {"classic"};
  std::filesystem::create_directories(dir_.path() + "/data/mod");
  for (const auto &entry : std::filesystem::directory_iterator(std::string(KELMORAD_SOURCE_DIR) + "/data/mod")) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".kmm")) continue;
    std::filesystem::copy_file(entry.path(), dir_.path() + "/data/mod/" + name);
    before.push_back(name);
  }
  std::sort(before.begin() + 1, before.end());
  ASSERT_EQ(before.size(), 6u) << "the built-in world and the five shipped mods";

  const std::string builtin = room_game_payload("classic");
  for (const int own_id : {7, 8}) {
    for (size_t i = 0; i < before.size(); i++) {
      const std::string &mod = before[i];
      SCOPED_TRACE(mod + (own_id == 7 ? ", fighter 0" : ", spectator"));
      line("ID 0;" + std::to_string(own_id) + "\n");
      line("BOUT 0;7 0 0 0 0 0 kelm 0 0 0 0 0 0 0\n");
      line("BOUT 1;9 0 0 0 0 0 ziz 0 0 0 0 0 0 0\n");
      line("BOUT 2;-1 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
      // The game before, itself after a game on another world (the row before's).
      line("NEWGAME 0;" + room_game_payload(before[(i + before.size() - 1) % before.size()]));
      {
        SCOPED_TRACE("the game before");
        line("NEWGAME 0;" + room_game_payload(mod));
        plays_line(room_game_payload(mod));
      }
      {
        SCOPED_TRACE("NEWRULES over it");
        line("NEWRULES 0;" + builtin);
        EXPECT_EQ(payload_of(get_rules()), builtin);
      }
      {
        SCOPED_TRACE("the built-in world's game");
        line("NEWGAME 0;" + builtin);
        plays_line(builtin);
        EXPECT_EQ(get_local_state()->own_fighter, own_id == 7 ? 0 : -1);
      }
    }
  }
  EXPECT_EQ(chat_seen(), std::vector<std::string>{});
}

// A room's game plays its line to the byte whatever the local rules hold (a mod's
// own match length, a pull and maxcontacts set since) and whatever keep flags the
// remembered settings leave live until the first local start. The local rules wait
// untouched, and the local game after the room plays them on their mod's world,
// read again after the room's.
TEST_F(ServerCommandsTest, ARoomsGamePlaysItsLineWhateverTheLocalRulesHold) {
  std::filesystem::create_directories(dir_.path() + "/data/mod");
  for (const char *name : {"static_arena.kmm", "moon_gravity_colours.kmm"}) {
    std::filesystem::copy_file(std::string(KELMORAD_SOURCE_DIR) + "/data/mod/" + name,
                               dir_.path() + "/data/mod/" + name);
  }
  RuleSet *local = get_local_rules();
  n_strncpyz(local->mod, "static_arena.kmm", RULE_TEXT_SIZE);
  note_local_mod_choice();
  start_local_game();
  ASSERT_EQ(get_rules()->matchframes, 700);
  set_rule("gravity", "0 0 -5", local);
  set_rule("maxcontacts", "32", local);
  const RuleSet before = *local;
  for (const bool remembered_flags : {false, true}) {
    for (const char *mod : {"static_arena.kmm", "moon_gravity_colours.kmm", "classic"}) {
      SCOPED_TRACE(std::string(mod) + (remembered_flags ? ", the settings' keep flags live" : ""));
      if (remembered_flags) {
        for (int id = 0; id <= RULE_DRAWWINNER; id++) rule_keep_flags[id] = 1;
      }
      line("ID 0;7\n");
      line("BOUT 0;7 0 0 0 0 0 kelm 0 0 0 0 0 0 0\n");
      line("BOUT 1;9 0 0 0 0 0 ziz 0 0 0 0 0 0 0\n");
      line("NEWGAME 0;" + room_game_payload(mod));
      plays_line(room_game_payload(mod));
      EXPECT_EQ(memcmp(local, &before, sizeof before), 0);
    }
  }
  start_local_game();
  EXPECT_STREQ(loaded_mod_name, "static_arena.kmm");
  EXPECT_STREQ(get_rules()->mod, "static_arena.kmm");
  EXPECT_EQ(get_rules()->matchframes, 700);
  EXPECT_STREQ(get_rule_text("gravity", get_rules()), "0.00 0.00 -5.00");
  EXPECT_EQ(get_rules()->maxcontacts, 32);
}

// ---- a turn of server states ----

TEST_F(ServerCommandsTest, TurnStartsWhenEveryStateIsInAndEndsOnTheServersStates) {
  GameServerLink server;
  // The server's state: every body a little to the side, turned as it is, at rest.
  double qat[MAX_FIGHTERS][NUM_BODIES][4], pos[MAX_FIGHTERS][NUM_BODIES][3], vel[NUM_BODIES][3] = {};
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (int b = 0; b < NUM_BODIES; b++) {
      const dReal *p = dBodyGetPosition(players[f].body[b]);
      const dReal *q = dBodyGetQuaternion(players[f].body[b]);
      for (int k = 0; k < 3; k++) pos[f][b][k] = p[k] + (k == 0 ? 0.3125 + 0.01 * b : 0.0);
      for (int k = 0; k < 4; k++) qat[f][b][k] = q[k];
    }
  }
  line("QAT 0;" + numbers(&qat[0][0][0], NUM_BODIES * 4) + "\n");
  line("POS 0;" + numbers(&pos[0][0][0], NUM_BODIES * 3) + "\n");
  line("LINVEL 0;" + numbers(&vel[0][0], NUM_BODIES * 3) + "\n");
  line("ANGVEL 0;" + numbers(&vel[0][0], NUM_BODIES * 3) + "\n");
  block_line("P_QAT 1;", fixed(&qat[1][0][0], NUM_BODIES * 4));
  block_line("P_POS 1;", fixed(&pos[1][0][0], NUM_BODIES * 3));
  block_line("P_LINVEL 1;", fixed(&vel[0][0], NUM_BODIES * 3));
  block_line("P_ANGVEL 1;", fixed(&vel[0][0], NUM_BODIES * 3));
  line("CRUSH 0;");
  line("CRUSH 1;");
  line("FRACT 0;");
  line("FRACT 1;4");
  EXPECT_EQ(players[0].staged_flags, 0x11f);
  EXPECT_EQ(players[1].staged_flags, 0x11f);
  line("GAME 0;0 0\n");
  EXPECT_EQ(players[0].staged_flags, TURN_STATES_COMPLETE);
  EXPECT_EQ(players[1].staged_flags, TURN_STATES_COMPLETE);

  sync_online_turn();
  EXPECT_EQ(turn_started, 0);  // no move is in yet
  line("JOINT 0; 4 1 5 2\n");
  line("JOINT 1;\n");
  EXPECT_EQ(players[0].turn_ready, 1);
  EXPECT_EQ(players[1].turn_ready, 1);
  EXPECT_GE(seen.select_sounds, 2);

  sync_online_turn();
  ASSERT_EQ(turn_started, 1);
  EXPECT_GT(run_turn(), 0);

  for (int b = 0; b < NUM_BODIES; b++) {
    const dReal *p0 = dBodyGetPosition(players[0].body[b]);
    const dReal *p1 = dBodyGetPosition(players[1].body[b]);
    for (int k = 0; k < 3; k++) {
      EXPECT_DOUBLE_EQ(p0[k], pos[0][b][k]) << b;
      EXPECT_NEAR(p1[k], pos[1][b][k], 1e-6) << b;
    }
    const dReal *q1 = dBodyGetQuaternion(players[1].body[b]);
    for (int k = 0; k < 4; k++) EXPECT_NEAR(std::fabs(q1[k]), std::fabs(qat[1][b][k]), 1e-6) << b;
  }
  EXPECT_EQ(players[1].joint_state[4].break_state, BREAK_FRACTURED);
  EXPECT_EQ(players[0].joint_state[4].break_state, BREAK_INTACT);
  EXPECT_EQ(players[0].staged_flags, 0);
  EXPECT_EQ(get_game_state()->received, 0);
}

// A server whose turn state stands every body of both fighters on one point (each
// value finite and in range): the game takes it over at the end of the turn, and
// every frame of the next turn steps within the bounded world step, the first ones
// with the iterative solver, until the turn ends on the server's states again.
TEST_F(ServerCommandsTest, ATurnStateOfEveryBodyOnOnePointStepsWithinTheBound) {
  GameServerLink server;
  double qat[NUM_BODIES][4] = {}, pos[NUM_BODIES][3], vel[NUM_BODIES][3] = {};
  for (int b = 0; b < NUM_BODIES; b++) {
    qat[b][0] = 1.0;
    pos[b][0] = 1.0;
    pos[b][1] = 0.0;
    pos[b][2] = 1.0;
  }
  auto send_turn = [&] {
    for (int f = 0; f < MAX_FIGHTERS; f++) {
      const std::string id = std::to_string(f) + ";";
      line("QAT " + id + numbers(&qat[0][0], NUM_BODIES * 4) + "\n");
      line("POS " + id + numbers(&pos[0][0], NUM_BODIES * 3) + "\n");
      line("LINVEL " + id + numbers(&vel[0][0], NUM_BODIES * 3) + "\n");
      line("ANGVEL " + id + numbers(&vel[0][0], NUM_BODIES * 3) + "\n");
      line("CRUSH " + id);
      line("FRACT " + id);
    }
    line("GAME 0;0 0\n");
    line("JOINT 0;\n");
    line("JOINT 1;\n");
    sync_online_turn();
    return turn_started == 1;
  };
  ASSERT_TRUE(send_turn());
  EXPECT_GT(run_turn(), 0);
  ASSERT_EQ(dBodyGetPosition(players[1].body[BODY_HEAD])[0], 1.0) << "the server's state stands";

  ASSERT_TRUE(send_turn());
  GameState *gs = get_game_state();
  int frames = 0, iterative = 0;
  for (; frames < 1000 && gs->turn_frame != 0; frames++) {
    last_step_cost = StepCost{};
    EXPECT_TRUE(step_live_or_preview());
    sync_online_turn();
    iterative += expect_step_within_bound(last_step_cost, "frame " + std::to_string(frames));
  }
  EXPECT_GT(frames, 0);
  EXPECT_GT(iterative, 0);
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (dBodyID body : players[f].body) {
      const dReal *p = dBodyGetPosition(body);
      EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << f;
    }
  }
}

TEST_F(ServerCommandsTest, WorldAndGameAloneRunTheTurnOnTheLocalSimulation) {
  GameServerLink server;
  // Whatever sits in the staging from before must stay there.
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (auto &p : players[f].staged_pos) p[0] = p[1] = p[2] = 100.0;
  }
  line("WORLD 0;\n");
  line("GAME 0;0 0\n");
  EXPECT_EQ(get_game_state()->received, TURN_STATES_COMPLETE);
  line("JOINT 0;\n");
  line("JOINT 1;\n");
  sync_online_turn();
  ASSERT_EQ(turn_started, 1);
  EXPECT_GT(run_turn(), 0);
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    EXPECT_LT(dBodyGetPosition(players[f].body[BODY_HEAD])[2], 50.0) << f;
  }
  EXPECT_EQ(get_game_state()->received, 0);
}

TEST_F(ServerCommandsTest, ShortListsFillTheirLeadingEntriesAndStillCount) {
  for (auto &p : players[1].staged_pos) p[0] = p[1] = p[2] = -7.0;
  std::string text = "POS 1;";
  for (int b = 0; b < 10; b++) text += " " + std::to_string(b) + " 1 2";
  line(text + "\n");
  EXPECT_EQ(players[1].staged_flags, 0x8);
  EXPECT_DOUBLE_EQ(players[1].staged_pos[9][0], 9.0);
  EXPECT_DOUBLE_EQ(players[1].staged_pos[10][0], -7.0);

  // A block of ten values: three bodies and one value of the fourth.
  std::vector<int32_t> values(10, 250000);
  block_line("P_LINVEL 1;", values);
  EXPECT_EQ(players[1].staged_flags, 0x8 | 0x2);
  EXPECT_DOUBLE_EQ(players[1].staged_linvel[3][0], 0.25);
  EXPECT_DOUBLE_EQ(players[1].staged_linvel[3][1], 0.0);
}

TEST_F(ServerCommandsTest, BlocksDecodeNoMoreThanTheStagingHolds) {
  // 85 values for 84 places, and a count far beyond the values the staging holds:
  // the values that fit are taken, nothing past the staging is written.
  Player guard = players[0];
  block_line("P_QAT 0;", std::vector<int32_t>(85, 500000));
  for (const auto &q : players[0].staged_qat) {
    for (double v : q) EXPECT_DOUBLE_EQ(v, 0.5);
  }
  EXPECT_EQ(memcmp(players[0].staged_pos, guard.staged_pos, sizeof guard.staged_pos), 0);
  block_line("P_POS 1;", std::vector<int32_t>(1000, -1500000));
  EXPECT_DOUBLE_EQ(players[1].staged_pos[20][2], -1.5);
  EXPECT_EQ(memcmp(players[1].staged_angvel, guard.staged_angvel, sizeof guard.staged_angvel), 0);

  // Counts that announce no block change nothing.
  const std::vector<unsigned char> settled = records_snapshot();
  block_line("P_QAT 0;", {}, 0);
  block_line("P_POS 0;", {7}, -5);
  block_line("P_ENV 0;", {7}, INT32_MIN + 1);
  EXPECT_EQ(records_snapshot(), settled);
}

TEST_F(ServerCommandsTest, EnvironmentBlockFillsTheMovableObjectsInOrder) {
  WorldDef *def = get_world_def();
  const EnvObjectDef saved[4] = {def->objects[0], def->objects[1], def->objects[2], def->objects[3]};
  for (int i = 0; i < 4; i++) {
    DefinitionWriter::copy(&def->objects[i], EnvObjectDef{.defined = 1, .recv_pos = {-9.0}});
  }
  DefinitionWriter::set(&def->objects[1], def->objects[1].flag, FLAG_STATIC);
  def->env_states_pending = 0;
  // Object 0, then object 2 (1 is static); object 3 is past the block's end.
  std::vector<int32_t> values;
  for (int o = 0; o < 2; o++) {
    for (int k = 0; k < PACKED_OBJECT_WORDS; k++) values.push_back((o + 1) * 1000000 + k * 1000);
  }
  values.push_back(123);  // a partial third object
  block_line("P_ENV 0;", values);
  EXPECT_EQ(def->env_states_pending, 1);
  EXPECT_DOUBLE_EQ(def->objects[0].recv_pos[0], 1.0);
  EXPECT_DOUBLE_EQ(def->objects[0].recv_linvel[2], 1.012);
  EXPECT_DOUBLE_EQ(def->objects[1].recv_pos[0], -9.0);
  EXPECT_DOUBLE_EQ(def->objects[2].recv_pos[0], 2.0);
  EXPECT_DOUBLE_EQ(def->objects[2].recv_quat[0], 2.003);
  EXPECT_DOUBLE_EQ(def->objects[3].recv_pos[0], -9.0);
  for (int i = 0; i < 4; i++) DefinitionWriter::copy(&def->objects[i], saved[i]);
}

TEST_F(ServerCommandsTest, HingeMotorsTakeTheValuesAtOnce) {
  std::string fmax = "HINGEFMAX 1;", vel = "HINGEVEL 1;";
  for (int j = 0; j < NUM_JOINTS; j++) {
    fmax += " " + std::to_string(10 + j);
    vel += " " + std::to_string(j - 5);
  }
  line(fmax + "\n");
  line(vel + "\n");
  for (int j = 0; j < NUM_JOINTS; j++) {
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(players[1].joint[j], dParamFMax), 10.0 + j) << j;
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(players[1].joint[j], dParamVel), j - 5.0) << j;
  }
  EXPECT_EQ(players[1].staged_flags, 0xc0);
  EXPECT_EQ(players[0].staged_flags, 0);
}

TEST_F(ServerCommandsTest, BreaksAreStagedForTheirFrame) {
  line("BREAK 0;30 4\n");
  line("DISCL 1;7 19\n");
  line("CRUSH 1;2 3 \n");  // a blank before the line end is no joint 0
  EXPECT_EQ(players[0].staged_joint_state[4].break_state, BREAK_DISMEMBERED);
  EXPECT_EQ(players[0].staged_joint_state[4].break_value, 30);
  EXPECT_EQ(players[1].staged_joint_state[19].break_state, BREAK_FRACTURED);
  EXPECT_EQ(players[1].staged_joint_state[19].break_value, 7);
  EXPECT_EQ(players[1].staged_joint_state[2].break_state, BREAK_DISMEMBERED);
  EXPECT_EQ(players[1].staged_joint_state[0].break_state, BREAK_INTACT);
  EXPECT_EQ(players[0].staged_flags, 0);  // BREAK and DISCL carry no bit

  apply_staged_breaks(6);
  EXPECT_EQ(players[1].joint_state[2].break_state, BREAK_DISMEMBERED);
  EXPECT_EQ(players[1].joint_state[19].break_state, BREAK_INTACT);
  EXPECT_EQ(players[0].joint_state[4].break_state, BREAK_INTACT);
  apply_staged_breaks(30);
  EXPECT_EQ(players[1].joint_state[19].break_state, BREAK_FRACTURED);
  EXPECT_EQ(players[0].joint_state[4].break_state, BREAK_DISMEMBERED);
}

TEST_F(ServerCommandsTest, MovesReadyFlagsFramesAndGrabs) {
  line("GRIP 1;1 2\n");
  EXPECT_EQ(players[1].grip_pending[0], 1);
  EXPECT_EQ(players[1].grip_pending[1], 2);

  line("BATCH 1;5\n");
  EXPECT_EQ(players[1].batch_slot, 5);
  EXPECT_EQ(players[1].turn_ready, 0);
  line("B_GRIP 1;2 1\n");
  line("B_JOINT 1;3 4\n");
  EXPECT_EQ(get_batch_store()[5].l_hand[1], 2);
  EXPECT_EQ(get_batch_store()[5].joints[1][3], 4);
  line("BATCH 1;-1\n");
  EXPECT_EQ(players[1].turn_ready, 1);
  EXPECT_EQ(players[1].batch_slot, 5);
  EXPECT_EQ(seen.select_sounds, 1);

  line("READY 0;\n");
  EXPECT_EQ(players[0].ready, 1);
  EXPECT_EQ(MixerLog::count(SOUND_SET_INTERFACE, SOUND_READY), 1);

  line("FRAME 77;10 20 30 40\n");
  EXPECT_FLOAT_EQ(players[0].injury, 10.0f);
  EXPECT_FLOAT_EQ(players[1].injury, 20.0f);
  EXPECT_FLOAT_EQ(players[0].score, 30.0f);
  EXPECT_FLOAT_EQ(players[1].score, 40.0f);
  EXPECT_EQ(replay_last_frame_number(), 77);
  line("FRAME 78;5\n");
  EXPECT_FLOAT_EQ(players[0].injury, 5.0f);
  EXPECT_FLOAT_EQ(players[1].injury, 20.0f);
  EXPECT_FLOAT_EQ(players[1].score, 40.0f);
  EXPECT_EQ(replay_last_frame_number(), 78);

  line("GRAB 1;3 4 1 9 0.5 1.5 2.5\n");
  const GrabRecord &g = players[1].net_grab[1];
  EXPECT_EQ(g.valid, 1);
  EXPECT_EQ(g.carried[0], 3);
  EXPECT_EQ(g.carried[2], 9);
  EXPECT_DOUBLE_EQ(g.anchor[2], 2.5);
  EXPECT_EQ(players[1].net_grab[0].valid, 0);
  EXPECT_EQ(players[1].replay_grab[1].valid, 0);

  dVector3 sides;
  line("SIZE 0;11 1 30 1\n");
  dGeomBoxGetLengths(players[0].geom[BODY_R_HAND], sides);
  EXPECT_FLOAT_EQ(static_cast<float>(sides[0]), get_world_def()->bodies[0][BODY_R_HAND].alt_sides[0]);
}

// ---- the bout list ----

std::string member(int id, int qi, int rank, const char *name, const char *country = "0") {
  return std::to_string(id) + " " + std::to_string(qi) + " " + std::to_string(rank) + " 2 0 0 " + name +
         " 0 0 0 0 " + country + " hi 1\n";
}

TEST_F(ServerCommandsTest, BoutRunBecomesLiveOnItsClosingLine) {
  LocalState *ls = get_local_state();
  set_own_client_id(7);
  ls->names_shown = 0;
  line("BOUT 0;" + member(11, 30, 4, "kelm"));
  line("BOUT 1;" + member(12, 5, 0, "ziz"));
  line("BOUT 2;" + member(7, 2, 1, "divir"));
  EXPECT_EQ(ls->num_bouts, 2);  // nothing live before the closing line
  EXPECT_EQ(ls->bout_staging_count, 3);
  line("BOUT 3;-1\n");

  EXPECT_EQ(ls->num_bouts, 3);
  EXPECT_EQ(ls->self_listed, 1);
  EXPECT_EQ(queue_position, 1);
  EXPECT_STREQ(get_bout(2)->name, "divir");
  EXPECT_EQ(get_bout(3)->client_id, 0);
  EXPECT_NE(strstr(get_bout(0)->caption, " BELT, RANK 4"), nullptr);
  EXPECT_NE(strstr(get_bout(1)->caption, " BELT, UNRANKED"), nullptr);
  // Both fighters are other players: this client watches.
  EXPECT_EQ(ls->own_fighter, -1);
  EXPECT_EQ(ls->selected_player, -1);
  EXPECT_EQ(players[0].client_id, 11);
  EXPECT_EQ(players[1].client_id, 12);
  EXPECT_EQ(get_bout(0)->member.mc, 1);
  EXPECT_STREQ(get_bout(0)->member.text, "hi");

  // Now this client fights as fighter 1.
  line("BOUT 0;" + member(11, 30, 4, "kelm"));
  line("BOUT 1;" + member(7, 2, 1, "divir"));
  line("BOUT 2;-1\n");
  EXPECT_EQ(ls->own_fighter, 1);
  EXPECT_EQ(queue_position, 0);
  EXPECT_EQ(ls->num_bouts, 2);
}

TEST_F(ServerCommandsTest, BoutClosingAtZeroEmptiesTheRoomAndRestartsTheMatch) {
  LocalState *ls = get_local_state();
  line("BOUT 0;" + member(11, 30, 4, "kelm"));
  line("BOUT 1;" + member(12, 5, 0, "ziz"));
  line("BOUT 2;-1\n");
  get_game_state()->match_frame = 50;
  line("BOUT 0;-1\n");
  EXPECT_EQ(ls->num_bouts, 0);
  EXPECT_EQ(ls->self_listed, 0);
  EXPECT_EQ(get_bout(0)->client_id, 0);
  EXPECT_EQ(get_bouts_staging()[0].client_id, 0);
  EXPECT_EQ(get_game_state()->match_frame, 0);  // a fighter's place is empty

  // A full list leaves the match alone.
  line("BOUT 0;" + member(11, 30, 4, "kelm"));
  line("BOUT 1;" + member(12, 5, 0, "ziz"));
  get_game_state()->match_frame = 50;
  line("BOUT 2;-1\n");
  EXPECT_EQ(get_game_state()->match_frame, 50);
}

TEST_F(ServerCommandsTest, BoutBeginnerOptionGoesPastQiEighteen) {
  set_own_client_id(7);
  for (int qi : {18, 19}) {
    set_option(OPTION_BEGINNER, 1);
    line("BOUT 0;" + member(7, qi, 1, "divir"));
    line("BOUT 1;-1\n");
    EXPECT_EQ(option_value(OPTION_BEGINNER), qi > 18 ? 0 : 1) << qi;
  }
}

// Four members with their countries, the local player last: it waits third in
// the queue, its qi ends the beginner option, and an empty room clears both lists.
TEST_F(ServerCommandsTest, BoutFourMembersCountriesAndTheQueue) {
  LocalState *ls = get_local_state();
  set_own_client_id(7);
  ls->names_shown = 0;
  set_option(OPTION_BEGINNER, 1);
  const std::string long_name(300, 'k');
  testing::internal::CaptureStderr();
  line("BOUT 0;" + member(11, 30, 4, "kelm", "fr"));
  // A name over 255 characters is cut; the rest of it ends that line's reading.
  line("BOUT 1;" + member(12, 5, 0, long_name.c_str(), "0"));
  line("BOUT 2;" + member(13, 2, 1, "kelmko", "XX"));
  line("BOUT 3;" + member(7, 25, 1, "divir", "De"));
  line("BOUT 4;-1\n");
  const std::vector<std::string> reports =
      lines_starting_with(testing::internal::GetCapturedStderr(), "XX country");
  EXPECT_EQ(reports, std::vector<std::string>{"XX country code not yet supported"});

  EXPECT_EQ(ls->num_bouts, 4);
  EXPECT_EQ(ls->self_listed, 1);
  EXPECT_EQ(queue_position, 2);
  EXPECT_EQ(option_value(OPTION_BEGINNER), 0);
  EXPECT_EQ(ls->own_fighter, -1);  // positions 0 and 1 are the others
  // clang-format off
  struct Expect { const char *code; int index; size_t name_length; };
  const Expect expected[] = {
    {"FR", find_country_code("FR"), 4}, {"", -1, 255}, {"XX", -1, 6}, {"DE", find_country_code("DE"), 5},
  };
  // clang-format on
  for (int i = 0; i < 4; i++) {
    EXPECT_STREQ(get_bout(i)->member.country_code, expected[i].code) << i;
    EXPECT_EQ(get_bout(i)->member.country_index, expected[i].index) << i;
    EXPECT_EQ(strlen(get_bout(i)->name), expected[i].name_length) << i;
  }
  EXPECT_GE(find_country_code("FR"), 0);
  EXPECT_EQ(get_bout(4)->client_id, 0);

  line("BOUT 0;-1\n");
  EXPECT_EQ(ls->num_bouts, 0);
  EXPECT_EQ(ls->self_listed, 0);
  for (int i = 0; i < BOUT_LIST_SIZE; i++) {
    EXPECT_EQ(get_bout(i)->client_id, 0) << i;
    EXPECT_STREQ(get_bout(i)->name, "") << i;
    EXPECT_EQ(get_bouts_staging()[i].client_id, 0) << i;
    EXPECT_STREQ(get_bouts_staging()[i].name, "") << i;
  }
}

TEST_F(ServerCommandsTest, BoutPositionsOutsideTheListChangeNothing) {
  const std::vector<unsigned char> before = records_snapshot();
  for (int position : {32, 40, -1, -3, INT_MAX}) line("BOUT " + std::to_string(position) + ";" + member(3, 1, 1, "kelm"));
  EXPECT_EQ(records_snapshot(), before);
}

TEST(BoutLine, ReadsTheFourteenFields) {
  BoutMember m;
  parse_bout_line("12 30 4 2 5 6 kelm 8 9 10 11 de some text 3\n", &m);
  EXPECT_EQ(m.client_id, 12);
  EXPECT_EQ(m.qi, 30);
  EXPECT_EQ(m.rank, 4);
  EXPECT_EQ(m.streak, 2);
  EXPECT_EQ(m.value5, 5);
  EXPECT_EQ(m.user_flags, 6);
  EXPECT_STREQ(m.name, "kelm");
  EXPECT_EQ(m.value8, 8);
  EXPECT_EQ(m.value11, 11);
  EXPECT_STREQ(m.country_code, "DE");
  EXPECT_EQ(m.country_index, find_country_code("DE"));
  EXPECT_STREQ(country_code_table[m.country_index], "DE");
  EXPECT_STREQ(m.text, "some");
  EXPECT_EQ(m.mc, 0);  // "text" is no number: the MC word stays 0

  parse_bout_line("1 2 3 4 5 6 ziz 8 9 10 11 de txt 3\n", &m);
  EXPECT_EQ(m.mc, 1);

  // A name over 255 characters is cut, its rest is no number: the reading stops.
  const std::string longer(300, 'n');
  parse_bout_line(("1 2 3 4 5 6 " + longer + " 8 9 10 11 de txt 1\n").c_str(), &m);
  EXPECT_EQ(strlen(m.name), 255u);
  EXPECT_EQ(m.value8, 0);
  EXPECT_EQ(m.country_index, -1);
}

TEST(BoutLine, CountryCodes) {
  // clang-format off
  struct Case { const char *line; const char *code; bool listed; const char *report; };
  const Case cases[] = {
    {"1 0 0 0 0 0 kelm 0 0 0 0 de t 0\n",  "DE", true,  ""},
    {"1 0 0 0 0 0 kelm 0 0 0 0 0 t 0\n",   "",   false, ""},
    {"-1\n",                               "",   false, ""},
    {"-1 0 0 0 0 0 x 0 0 0 0 QQ t 0\n",    "",   false, ""},
    {"1 0 0 0 0 0 kelm 0 0 0 0 QQ t 0\n",  "QQ", false, "QQ country code not yet supported\n"},
    {"1 0 0 0 0 0 kelm 0 0 0 0 usa t 0\n", "USA", true, ""},
    {"1 0 0 0 0 0 kelm\n",                 "",   false, ""},
  };
  // clang-format on
  for (const Case &c : cases) {
    BoutMember m;
    testing::internal::CaptureStderr();
    parse_bout_line(c.line, &m);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report) << c.line;
    EXPECT_STREQ(m.country_code, c.code) << c.line;
    EXPECT_EQ(m.country_index >= 0, c.listed) << c.line;
  }
  EXPECT_EQ(COUNTRY_CODES, 296);
  EXPECT_STREQ(country_code_table[0], "AB");
  EXPECT_STREQ(country_code_table[COUNTRY_CODES - 1], "ZW");
}

// ---- a hostile server ----

TEST_F(ServerCommandsTest, HostileLinesChangeNothingTheyDoNotOwn) {
  const std::string long_list = [] {
    std::string s;
    while (s.size() < 4000) s += " 1e308";
    return s;
  }();
  // clang-format off
  const std::vector<std::string> lines = {
    "", "\n", "garbage\n", "QAT\n", "QAT x;1 2 3\n", ";;;\n", "P_QAT\n",
    "QAT 9;1 2 3 4\n", "QAT -1;1 2 3 4\n", "POS 2;1 2 3\n", "LINVEL 9;1 1 1\n", "ANGVEL -1;1\n",
    "HINGEFMAX 9;1 2 3\n", "HINGEVEL -1;1 2\n", "CRUSH 9;1 2\n", "FRACT -1;3\n",
    "BREAK 0;30 25\n", "BREAK 0;30 -1\n", "DISCL 1;7 20\n", "DISCL 1;7\n", "BREAK 9;1 1\n",
    "GRIP 9;1 1\n", "GRIP 0;7 7\n", "B_GRIP 9;1 1\n", "JOINT 9;1 1\n", "JOINT -1;1 1\n",
    "B_JOINT 2;1 1\n", "BATCH 0;1000000000\n", "BATCH 0;1024\n", "BATCH 0;-2\n", "BATCH 9;-1\n",
    "BATCH 0;\n", "READY 9;\n", "READY -1;\n", "SIZE 0;30 1\n", "SIZE 0;-1 1\n", "SIZE 9;11 1\n",
    "GRAB 0;1 2 2 4 0 0 0\n", "GRAB 0;1 2 -1 4 0 0 0\n", "GRAB 9;1 2 0 4 0 0 0\n", "GRAB 0;1 2\n",
    "TEAMS 10000;1 1\n", "TEAMS 3;1 1 1\n", "ENGAGE 9;1 2 3 0 0 0\n", "ENGAGE -1;0 0 0 0 0 0\n",
    "BOUT 40;1 2 3\n", "BOUT -1;1\n", "WIN 1;1 2\n", "WIN2 1;1\n", "LOST 1;\n", "LOST 1;9 1 0 0 0\n",
    "QAT 0;" + long_list + "\n",  // over 2048 characters: dropped
    std::string("DISCL 0;5\0 3\n", 13),  // the zero byte ends the text before the joint
  };
  // clang-format on
  const std::vector<unsigned char> before = records_snapshot();
  for (const std::string &text : lines) {
    testing::internal::CaptureStderr();
    line(text);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(records_snapshot(), before) << text;
  }
  // The same hostile numbers in blocks.
  for (const char *word : {"P_QAT 9;", "P_POS -1;", "P_LINVEL 2;", "P_ANGVEL 9;"}) {
    block_line(word, std::vector<int32_t>(100, INT32_MAX));
    EXPECT_EQ(records_snapshot(), before) << word;
  }
}

TEST_F(ServerCommandsTest, LongAndBurstLinesKeepWithinTheirBuffers) {
  // Lines of 2048 characters are read, 2049 and longer dropped.
  for (size_t length : {2047u, 2048u, 2049u, 3000u, 4096u}) {
    std::string text = "QAT 1;";
    while (text.size() < length - 1) text += " 0.5";
    text.resize(length - 1, ' ');
    text += "\n";
    players[1].staged_flags = 0;
    line(text);
    EXPECT_EQ(players[1].staged_flags, length <= 2048 ? 1 : 0) << length;
  }

  // A burst of 100 lines over the connection, read as the poll reads it.
  GameServerLink server;
  std::string burst;
  for (int i = 0; i < 100; i++) {
    burst += i % 3 == 0 ? "READY 1;\n" : i % 3 == 1 ? "FRAME " + std::to_string(i) + ";1 2\n" : "GARBAGE\n";
  }
  ASSERT_EQ(send(server.peer(), burst.data(), burst.size(), 0), static_cast<ssize_t>(burst.size()));
  char buffer[SERVER_LINE_SIZE];
  int handled = 0;
  testing::internal::CaptureStderr();
  for (int i = 0; i < 200; i++) {
    int offset = 0;
    if (server.connection().read_line(buffer, &offset) != 0) break;
    NetReader reader{};
    parse_cmd(NET_READER_GAME_SERVER, buffer, &reader);
    handled++;
    if (offset > 0) {
      parse_cmd(NET_READER_GAME_SERVER, buffer + offset, &reader);
      handled++;
    }
  }
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(handled, 100);
  EXPECT_EQ(replay_last_frame_number(), 97);
  EXPECT_EQ(MixerLog::count(SOUND_SET_INTERFACE, SOUND_READY), 34);
  EXPECT_NE(report.find("parse_cmd wrong start GARBAGE"), std::string::npos);
}

}  // namespace

}  // namespace test_server_commands
