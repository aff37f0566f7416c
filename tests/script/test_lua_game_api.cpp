// The scripts' game-control functions and the shared conventions of the API, run
// in the probe host's state over a real headless match, the real chat store and
// the application's bindings: registration of every game function, usage and range
// errors (chat line without prefix, Lua error with it, never the console hook),
// the game flow, the world state and the rules as tables, the built-in world from
// classic.kmm, menus and tutorials.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/client_main.h"
#include "files/mod_writer.h"
#include "files/replay_cache.h"
#include "gui/lua_gui_api.h"
#include "gui/screens.h"
#include "scene/camera.h"
#include "script/api_names_list.h"
#include "script/lua/lua_api.h"
#include "script/lua_game_env.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "match/new_game.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "match/step_frame.h"
#include "match/turn_cycle.h"

namespace {

using Lines = std::vector<std::string>;

// The list of every API name, api_names.txt: each group's names in the list's order.
std::map<std::string, std::vector<std::string>> listed_groups() {
  std::map<std::string, std::vector<std::string>> groups;
  for (const auto &[group, name] : listed_api_names()) groups[group].push_back(name);
  // A non-fatal check, since the ASSERT forms return nothing and cannot stand in a function with a
  // result. An empty map still goes back to the caller.
  EXPECT_FALSE(groups.empty()) << "the list of names";
  return groups;
}

// Builds the set of listed names and the set of C functions found in the globals, then looks for
// each name in the other set. Checking both directions makes a failure name the function that is
// extra or missing.
TEST_F(LuaGameTest, EveryGameFunctionIsAGlobalFunction) {
  std::set<std::string> listed;
  for (const auto &[group, names] : listed_groups()) {
    // insert() reports false for a name the set already holds, so a name that stands in two groups
    // fails here as well as one repeated within a group.
    for (const std::string &name : names) EXPECT_TRUE(listed.insert(name).second) << name << " listed twice";
  }
  // Counts distinct names. A function added to the list or taken from it needs this number changed
  // too.
  EXPECT_EQ(listed.size(), 186u);

  // Every C function among the globals, compared as a whole with the list.
  std::set<std::string> registered;
  // nil asks lua_next for the first pair. After that the key of the last round has to be on top of
  // the stack whenever lua_next is called.
  lua_pushnil(L());
  while (lua_next(L(), LUA_GLOBALSINDEX) != 0) {
    // The key's type is tested before lua_tostring reads it: that call turns a number key into a
    // string in place, which would confuse the next lua_next.
    if (lua_iscfunction(L(), -1) && lua_type(L(), -2) == LUA_TSTRING) {
      registered.insert(lua_tostring(L(), -2));
    }
    // Drops the value and leaves the key, from which lua_next goes on.
    lua_pop(L(), 1);
  }
  lua_settop(L(), 0);
  // The base library's own functions are C functions too.
  for (const char *library : {"assert", "collectgarbage", "dofile", "error", "gcinfo", "getfenv",
                              "getmetatable", "load", "loadfile", "loadstring", "next", "pcall",
                              "print", "rawequal", "rawget", "rawset", "select", "setfenv",
                              "setmetatable", "tonumber", "tostring", "type", "unpack", "xpcall",
                              "require", "module", "newproxy", "ipairs", "pairs"}) {
    // Erasing a name that is not in the set does nothing, so the library list may hold names this
    // Lua does not register.
    registered.erase(library);
  }
  registered.erase("probe_action");  // the test probe's own
  for (const std::string &name : registered) EXPECT_TRUE(listed.count(name)) << "extra " << name;
  for (const std::string &name : listed) EXPECT_TRUE(registered.count(name)) << "missing " << name;
}

// The host's groups are the list's groups: each group's names are the rows of the
// groups of that name, whichever library added them (a library above the scripts
// adds its functions to the group the list puts them in, after the script
// library's own rows, so the order within a group is not the list's).
TEST_F(LuaGameTest, TheGroupsAreTheListsGroups) {
  // Multisets keep duplicates but not order: a function registered twice under a group name is a
  // mismatch, while rows in another order are not.
  std::map<std::string, std::multiset<std::string>> registered, listed;
  for (int i = 0; i < lua_api_group_count(); i++) {
    const LuaApiGroup *group = lua_api_group(i);
    // The row array carries no length; a row with a null name ends it. Groups sharing a name
    // collect under one key.
    for (const luaL_Reg *row = group->rows; row->name; row++) registered[group->name].insert(row->name);
  }
  for (const auto &[group, names] : listed_groups()) listed[group].insert(names.begin(), names.end());
  EXPECT_EQ(registered, listed);
  EXPECT_EQ(lua_api_added_group_count(), LUA_API_ADDED_GROUPS);
  EXPECT_EQ(lua_api_rows_without_function(nullptr, 0), 0);
}

// ---- conventions ----

struct UsageRow {
  // Pasted after "return" inside a function, so it has to be an expression, not a statement.
  const char *call;
  const char *text;  // the chat line, and the end of the Lua error
};

TEST_F(LuaGameTest, UsageAndRangeErrorsGoToTheChatPastTheConsoleHookAndRaise) {
  // Index 128 is out of range, while 0 is in range but has no object, hence the two texts for
  // get_obj_pos. The rows with 0/0 and 1/0 pass NaN and infinity, which are numbers by type, so a
  // type check alone would let them through.
  const UsageRow rows[] = {
      {"get_obj_pos(-1)", "index out of range"},
      {"get_obj_pos(128)", "index out of range"},
      {"get_obj_pos(0)", "Environment object does not exist"},
      {"get_blood_radius(256)", "blood index out of range"},
      {"get_blood_age(-1)", "blood index out of range"},
      {"get_spectator_info(32)", "player index out of range"},
      {"get_spectator_info(0)", "player not a spectator"},
      {"get_bet_info(2)", "player index out of range"},
      {"get_bout_info(0)", "player index out of range"},
      {"get_chat_type(0)", "message index out of range"},
      {"set_camera_angle(1, 2)", "Usage: set_camera_angle(number angle)"},
      {"set_camera_angle()", "Usage: set_camera_angle(number angle)"},
      {"get_files(\"data\")", "Usage: files = get_files(directory, suffix)"},
      {"run_frames(-1)", "frames out of range"},
      {"run_frames()", "Usage: run_frames(integer frames)"},
      {"get_game_rules(1)", "Usage: rules = get_game_rules()\n"},
      {"get_volume(0)", "Usage: volume = get_volume()"},
      {"enable_sound(1)", "Usage: enable_sound()"},
      {"set_obj_pos(0, 1, 2)", "Usage: set_obj_pos(object_index, x, y, z)"},
      {"set_camera_pos(0, 0, 0/0)",
       "Usage: set_camera_pos(number pos_x, number pos_y, number pos_z)"},
      {"set_replay_speed(1/0)", "Usage: set_replay_speed(speed)"},
      {"open_menu()", "Usage: open_menu(int menu)"},
      {"echo()", "Usage: echo(string message)"},
      {"run_cmd()", "Usage: run_cmd(string command)"},
      {"get_option()", "Usage: value = get_option(string option_name)"},
      {"screenshot()", "Usage: screenshot(string filename, [number filetype])"},
  };
  // Read once before the rows and compared once after them, so a console hook fired by any row
  // fails the test.
  const int hook_before = hook_calls("console");
  for (const UsageRow &row : rows) {
    SCOPED_TRACE(row.call);
    chat_clear_all();
    // pcall catches the error and leaves its status and text in the globals ok and message, which
    // the checks below read.
    run(std::string("ok, message = pcall(function() return ") + row.call + " end)");
    EXPECT_EQ(number("ok and 1 or 0"), 0);
    const std::string message = text("message");
    const std::string expected = row.text;
    // Fatal, because the subtraction below is unsigned: with a message shorter than the expected
    // text it would wrap around and substr would throw.
    ASSERT_GE(message.size(), expected.size());
    EXPECT_EQ(message.substr(message.size() - expected.size()), expected);
    // The text was loaded from a string, so Lua's position starts with "[string". find() giving 0
    // means the message begins with it.
    EXPECT_EQ(message.find("[string"), 0u) << "the position prefix: " << message;
    // The chat shows the text without the line feed that closes it.
    std::string shown = expected;
    if (!shown.empty() && shown.back() == '\n') shown.pop_back();
    EXPECT_EQ(chat(), Lines{shown});
  }
  EXPECT_EQ(hook_calls("console"), hook_before) << "usage texts never reach the console hook";
}

// Here the argument's type is wrong, not its count or range. The error then comes from Lua's own
// argument check, which writes nothing to the chat, so the list must be empty.
TEST_F(LuaGameTest, AWrongTypeRaisesTheLibrarysBadArgumentWithoutAChatLine) {
  for (const char *call : {"run_frames('x')", "get_obj_pos({})", "set_camera_pos(1, 'a', 2)",
                           "get_files('data', {})", "echo({})", "get_blood_pos(nil)"}) {
    SCOPED_TRACE(call);
    chat_clear_all();
    run(std::string("ok, message = pcall(function() return ") + call + " end)");
    EXPECT_EQ(number("ok and 1 or 0"), 0);
    EXPECT_NE(text("message").find("bad argument"), std::string::npos) << text("message");
    EXPECT_EQ(chat(), Lines{});
  }
}

// ---- game flow ----

TEST_F(LuaGameTest, RunFramesRunsATurnOfExactlyThatManyFrames) {
  GameState *gs = get_game_state();
  const int start = gs->match_frame;
  EXPECT_EQ(run("run_frames(0)"), "");
  EXPECT_EQ(gs->game_paused, 1) << "0 frames: nothing starts";
  EXPECT_EQ(number("is_game_frozen()"), 1);

  EXPECT_EQ(run("run_frames(3)"), "");
  EXPECT_EQ(number("is_game_frozen()"), 0);
  // The display passes of the running game until the turn is used up.
  for (int pass = 0; pass < 20 && gs->turn_frame != 0; pass++) {
    sync_online_turn();
    EXPECT_TRUE(step_live_or_preview());
  }
  EXPECT_EQ(gs->turn_frame, 0);
  EXPECT_EQ(gs->match_frame, start + 3);
}

TEST_F(LuaGameTest, FreezeAndUnfreezeMoveTheTurnLock) {
  GameState *gs = get_game_state();
  // Starts from the running state, so that freeze_game has a value to change.
  gs->game_paused = 0;
  EXPECT_EQ(run("freeze_game()"), "");
  EXPECT_EQ(gs->game_paused, 1);
  EXPECT_EQ(run("unfreeze_game()"), "");
  EXPECT_EQ(gs->game_paused, 0);
}

TEST_F(LuaGameTest, StepGameCommitsTheTurnAndFiresExitFreeze) {
  const int before = hook_calls("exit_freeze");
  EXPECT_EQ(run("step_game()"), "");
  EXPECT_EQ(hook_calls("exit_freeze"), before + 1);
  EXPECT_EQ(number("is_game_frozen()"), 0) << "the next turn runs";
}

TEST_F(LuaGameTest, SetGhostStartsAndEndsThePreviewAndIgnoresOtherModes) {
  GameState *gs = get_game_state();
  // A mode outside the known ones raises no error and leaves the preview off.
  EXPECT_EQ(run("set_ghost(3)"), "");
  EXPECT_EQ(number("get_ghost()"), 0);
  EXPECT_EQ(run("set_ghost(2)"), "");
  EXPECT_EQ(gs->ghost_mode, 2);
  EXPECT_EQ(number("get_ghost()"), 2);
  EXPECT_EQ(run("set_ghost('x')"), "") << "loose: a non-number is 0";
  EXPECT_EQ(number("get_ghost()"), 0);
}

TEST_F(LuaGameTest, GameoverTimelimitAndReplaySpeedAreStored) {
  // The fraction is cut towards zero: -1.7 becomes -1, where rounding down would give -2. Text
  // that is no number becomes 0.
  EXPECT_EQ(run("set_gameover_timelimit(-1.7)"), "");
  EXPECT_EQ(get_game_state()->gameover_timelimit, -1);
  EXPECT_EQ(run("set_gameover_timelimit('x')"), "");
  EXPECT_EQ(get_game_state()->gameover_timelimit, 0);
  EXPECT_EQ(run("set_replay_speed(-0.5)"), "");
  EXPECT_EQ(number("get_replay_speed()"), -0.5);
  // NaN is refused with an error, and the speed of -0.5 stored before stays, as the next check
  // shows.
  EXPECT_NE(run("set_replay_speed(0/0)"), "");
  EXPECT_EQ(current_replay_speed(), -0.5);
}

TEST_F(LuaGameTest, SetDefaultRulesResetsTheLocalRules) {
  RuleSet *local = get_local_rules();
  local->matchframes = 7;
  EXPECT_EQ(run("set_default_rules()"), "");
  RuleSet preset{};
  apply_rule_preset(0, &preset);
  EXPECT_EQ(local->matchframes, preset.matchframes);
  // Shows that the preset's own value is not 7; otherwise the check above would pass without any
  // reset.
  EXPECT_NE(local->matchframes, 7);
}

TEST_F(LuaGameTest, EndTutorialSetsTheEndThreeSecondsAhead) {
  get_local_state()->frame_tick = 12000;
  get_game_state()->gameover_timelimit = -1;  // no replay restart
  EXPECT_EQ(run("end_tutorial()"), "");
  // The end is the current tick plus 3000 ms: 12000 + 3000 = 15000.
  EXPECT_EQ(lua_tutorial_end_ms(), 15000);
}

// ---- tables ----

TEST_F(LuaGameTest, WorldStateHoldsTheGameValuesAndTheWinner) {
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  gs->match_frame = 40;
  gs->match_turn = 3;
  ls->selected_joint = 5;
  ls->frame_tick = 777;
  RuleSet *rules = get_rules();
  rules->turnframes_count = 2;
  rules->turnframes[0] = 10;
  rules->turnframes[1] = 20;
  gs->winners[0] = -1;
  gs->winners[1] = 1;
  run("w = get_world_state()");
  EXPECT_EQ(number("w.match_frame"), 40);
  EXPECT_EQ(number("w.match_turn"), 3);
  // Turn 3 has no entry of its own in a list of two, yet it must get a value from the list, here
  // the second one.
  EXPECT_EQ(number("w.match_turn_frame"), 20) << "turn 3 of a list of 2";
  EXPECT_EQ(number("w.selected_joint"), 5);
  EXPECT_EQ(number("w.frame_tick"), 777);
  EXPECT_EQ(number("w.num_players"), 2);
  EXPECT_EQ(number("w.game_frame"), rules->matchframes);
  EXPECT_EQ(number("w.winner"), 1);
  // The # operator does not count string keys, so the pairs are walked. A field set to nil would
  // be absent and lower the count; a new field needs the number below changed.
  int keys = static_cast<int>(number("(function() local n = 0 for _ in pairs(w) do n = n + 1 end "
                                     "return n end)()"));
  EXPECT_EQ(keys, 18);

  // winners[1] still holds 1 here, so with both slots filled the first one decides.
  gs->winners[0] = 0;
  EXPECT_EQ(number("get_world_state().winner"), 0);
  gs->winners[0] = gs->winners[1] = -1;
  EXPECT_EQ(number("get_world_state().winner"), -1) << "a draw";

  // A zeroed rule set has no turn list: no entry, no division by zero.
  rules->turnframes_count = 0;
  EXPECT_EQ(number("get_world_state().match_turn_frame"), 0);
}

TEST_F(LuaGameTest, GameRulesAreIntegersForNumberRulesAndTextOtherwise) {
  run("r = get_game_rules()");
  EXPECT_EQ(text("type(r.matchframes)"), "number");
  EXPECT_EQ(number("r.matchframes"), get_rules()->matchframes);
  // Lua's == does not convert between text and numbers, so a script has to compare such a rule
  // with text.
  EXPECT_EQ(text("type(r.gravity)"), "string");
  EXPECT_EQ(text("r.gravity"), format_rule_value(RULE_GRAVITY, get_rules()));
  EXPECT_EQ(text("type(r.dismemberment)"), "string");
  EXPECT_EQ(text("r.mod"), get_rules()->mod);
  EXPECT_EQ(number("(function() local n = 0 for _ in pairs(r) do n = n + 1 end return n end)()"),
            26);
}

// ---- the built-in world ----

TEST_F(LuaGameTest, InitModWorldBuildsTheWorldWithOrWithoutClassicKmm) {
  // Without data/mod/classic.kmm the built-in world is built all the same.
  std::filesystem::remove("data/mod/classic.kmm");
  EXPECT_EQ(run("init_mod_world()"), "");
  ASSERT_NE(get_world(), nullptr);
  EXPECT_NE(players[0].body[0], nullptr);
  EXPECT_EQ(get_env_object(0), nullptr);

  // The shipped file is the built-in world.
  std::filesystem::create_directories("data/mod");
  // copy_file without options fails if the target exists, so it relies on the removal at the start
  // of the test.
  std::filesystem::copy_file(KELMORAD_SOURCE_DIR "/data/mod/classic.kmm", "data/mod/classic.kmm");
  EXPECT_EQ(run("init_mod_world()"), "");
  ASSERT_NE(get_world(), nullptr);
  const dReal *head = dBodyGetPosition(players[0].body[0]);
  EXPECT_GT(head[2], 1.0) << "fighters placed standing";
  // Unfreezes the match for the ten steps; a head height that is still finite after them rules out
  // NaN or infinity from the physics.
  get_game_state()->game_paused = 0;
  for (int i = 0; i < 10; i++) EXPECT_TRUE(step_frame());
  EXPECT_TRUE(std::isfinite(dBodyGetPosition(players[0].body[0])[2]));
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, not
// an error, which is why the caller checks the written text for emptiness.
std::string file_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// classic.kmm is the compiled-in world as the mod writer writes it, after its
// description and message.
TEST_F(LuaGameTest, TheShippedClassicKmmIsTheBuiltInWorld) {
  std::filesystem::create_directories("data/mod");
  ASSERT_EQ(export_world(FILE_GUEST_CONSOLE, get_default_world_def(), "data/mod/now.kmm"), 0);
  const std::string written = file_text("data/mod/now.kmm");
  EXPECT_FALSE(written.empty());
  std::string shipped = file_text(KELMORAD_SOURCE_DIR "/data/mod/classic.kmm");
  // Takes one line off the front per pass and stops at the first line of another kind, so
  // everything after that is compared byte for byte.
  while (shipped.starts_with("#") || shipped.starts_with("message ") || shipped.starts_with("\n")) {
    shipped.erase(0, shipped.find('\n') + 1);
  }
  // Compared inside EXPECT_TRUE, so a failure prints this sentence and not both whole files.
  EXPECT_TRUE(written == shipped) << "data/mod/classic.kmm differs from the built-in world";
}

TEST_F(LuaGameTest, InitModWorldDuringPlaybackDoesNothing) {
  // With playback on, the call must succeed quietly and leave the same world in place, even though
  // the mod file is gone.
  get_local_state()->replay_mode = 1;
  dWorldID before = get_world();
  std::filesystem::remove("data/mod/classic.kmm");
  EXPECT_EQ(run("init_mod_world()"), "");
  EXPECT_EQ(get_world(), before);
}

// ---- screens ----

std::vector<int> opened_screens;
// Stands in for open_screen behind a plain function pointer, which can carry no state, so the ids
// go into a global vector.
bool record_screen(int id) {
  opened_screens.push_back(id);
  return true;
}

// The GUI's screen opener replaced by a recorder while a test runs.
class LuaScreensTest : public LuaGameTest {
 protected:
  void SetUp() override {
    LuaGameTest::SetUp();
    opened_screens.clear();
    lua_gui_open_screen = record_screen;
  }
  void TearDown() override {
    // The pointer is global and outlives the test; left alone, later tests would go on calling the
    // recorder.
    lua_gui_open_screen = open_screen;
    LuaGameTest::TearDown();
  }
};

TEST_F(LuaScreensTest, OpenMenuMapsItsTwelveNumbersToScreens) {
  // Eighteen numbers are tried and twelve screens are expected, so six of them open nothing and
  // leave no entry.
  for (int menu = -1; menu <= 16; menu++) run("open_menu(" + std::to_string(menu) + ")");
  EXPECT_EQ(opened_screens, (std::vector<int>{0, 1, 12, 15, 14, 2, 3, 7, 4, 6, 10, 11}));
  opened_screens.clear();
  // 2^31 is one more than a 32-bit int can hold and 0/0 is NaN. Neither may end up as a valid menu
  // number; the single entry, 2, comes from menu 6.
  run("open_menu(6) open_menu(13) open_menu(11) open_menu(2^31) open_menu(0/0)");
  EXPECT_EQ(opened_screens, std::vector<int>{2});
}

TEST_F(LuaScreensTest, RunTutorialEntersTheLessonScreensFromTheDefaultCamera) {
  // A mode other than the default, so the test can tell a refused lesson, which leaves 3, from an
  // accepted one, which sets 0.
  get_camera_state()->mode = 3;
  run("run_tutorial(0) run_tutorial(5) run_tutorial('x')");
  EXPECT_EQ(opened_screens, std::vector<int>{});
  EXPECT_EQ(get_camera_state()->mode, 3);
  // 2.9 is cut to 2 and opens the second lesson, screen 24.
  run("run_tutorial(1) run_tutorial(2.9) run_tutorial(3) run_tutorial(4)");
  EXPECT_EQ(opened_screens, (std::vector<int>{23, 24, 25, 26}));
  EXPECT_EQ(get_camera_state()->mode, 0);
  // The camera state is shared beyond this test, so it is put back.
  reset_camera_state();
}

TEST_F(LuaGameTest, ExportModWritesOnlyInsideTheGameFolder) {
  EXPECT_EQ(run("export_mod('scripted.kmm')"), "");
  EXPECT_TRUE(std::filesystem::exists("scripted.kmm"));
  chat_clear_all();
  // The refusal is a chat line, not a Lua error, so run() still returns an empty text.
  EXPECT_EQ(run("export_mod('../../escaped.kmm')"), "");
  EXPECT_FALSE(std::filesystem::exists("../../escaped.kmm"));
  // Nor may the file land in the game folder with the "../" parts stripped from its name.
  EXPECT_FALSE(std::filesystem::exists("escaped.kmm"));
  EXPECT_EQ(chat(), Lines{"unable to export to ../../escaped.kmm"});
}

}  // namespace
