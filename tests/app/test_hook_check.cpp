// The hook-completeness check: after the start-up has installed every upward table,
// no entry the game relies on is empty; the check names an entry emptied afterwards
// and stops a debug start with the list; every table a library below app declares
// is one the check knows.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/client_main.h"
#include "app/hook_check.h"
#include "app/sdl_app.h"
#include "files/replay_cache.h"
#include "match/console_match_commands.h"
#include "match/match_events.h"
#include "script/console/console.h"
#include "script/lua/lua_api.h"
#include "sim/world.h"
#include "support/hook_tables.h"
#include "support/match_env.h"
#include "support/test_env.h"

namespace {

// Every table emptied, then filled as the program fills them: create_global_objects,
// then the window's side that the main loop installs before its window.
class HookCheckTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    reset_match_state();
    kept_.keep_all_and_clear();
    destroy_world();  // the program starts without a world
    testing::internal::CaptureStderr();
    create_global_objects();
    testing::internal::GetCapturedStderr();
    install_window_hooks();
  }
  void TearDown() override {
    destroy_global_objects();
    reset_match_state();
    renderer_opens_fonts(false);  // switched on with the window's side
  }

  HookTables kept_;  // given back after everything else
};

std::vector<std::string> empty_entries() {
  std::vector<std::string> names;
  EmptyHook empty[64];
  const int n = empty_hook_entries(empty, 64);
  char name[160];
  for (int i = 0; i < n && i < 64; i++) {
    hook_entry_name(empty[i].table, empty[i].entry, name, sizeof name);
    names.push_back(name);
  }
  return names;
}

TEST_F(HookCheckTest, NothingTheGameReliesOnIsMissingAfterStartUp) {
  EXPECT_EQ(empty_entries(), std::vector<std::string>{});
  EXPECT_EQ(console_unbound_rows(nullptr, 0), 0);
  EXPECT_EQ(lua_api_added_group_count(), LUA_API_ADDED_GROUPS);
  EXPECT_EQ(lua_api_rows_without_function(nullptr, 0), 0);
  char text[256] = "unchanged";
  EXPECT_EQ(format_missing_bindings(text, sizeof text), 0);
  EXPECT_STREQ(text, "");
}

// One entry lost after the start-up, as a move of code once lost one: the check
// names it by its table and its field, and the start stops with it.
TEST_F(HookCheckTest, AnEntryEmptiedAfterStartUpIsNamed) {
  replay_cache_events.clear_floor_stains = nullptr;
  match_events.send_created_room_settings = nullptr;
  const std::vector<std::string> expected = {"replay_cache_events.clear_floor_stains",
                                             "match_events.send_created_room_settings"};
  EXPECT_EQ(empty_entries(), expected);
  char text[256];
  EXPECT_EQ(format_missing_bindings(text, sizeof text), 2);
  EXPECT_EQ(std::string(text), expected[0] + "\n" + expected[1] + "\n");
  // A short buffer keeps what fits, terminated.
  char cut[10];
  EXPECT_EQ(format_missing_bindings(cut, sizeof cut), 2);
  EXPECT_EQ(std::string(cut), expected[0].substr(0, 9));
  EXPECT_EQ(format_missing_bindings(nullptr, 0), 2);
  EXPECT_EQ(empty_hook_entries(nullptr, 0), 2);
  EXPECT_DEATH(abort_on_missing_bindings(),
               "2 bindings the game relies on are missing after start-up:\n" + expected[0]);
}

// A console row whose library did not bind its handler, a group of the game API
// lost or one too many, and a row without its function are named with the empty
// entries.
TEST_F(HookCheckTest, AnUnboundRowAMissingGroupAndARowWithoutItsFunctionAreNamed) {
  ASSERT_EQ(console_bind("loadreplay", nullptr), 0);
  match_events.send_created_room_settings = nullptr;
  char text[256];
  EXPECT_EQ(format_missing_bindings(text, sizeof text), 2);
  EXPECT_EQ(std::string(text), "match_events.send_created_room_settings\nconsole row loadreplay\n");
  EXPECT_DEATH(abort_on_missing_bindings(), "2 bindings the game relies on are missing after start-up:\n"
                                            "match_events.send_created_room_settings\nconsole row loadreplay\n");
  install_match_console();  // the match flow binds its row again
  // A row whose function was left out: named, and one group too many.
  static const luaL_Reg extra[] = {{"extra_function", [](lua_State *) { return 0; }},
                                   {"kelm_bodiless", nullptr},
                                   {nullptr, nullptr}};
  ASSERT_TRUE(lua_api_add_group("extra", extra));
  EXPECT_EQ(format_missing_bindings(text, sizeof text), 3);
  EXPECT_EQ(std::string(text), "match_events.send_created_room_settings"
                               "\nlua function kelm_bodiless without its function\nlua groups 6 of 5 added\n");
  lua_api_remove_group(extra);
  EXPECT_EQ(format_missing_bindings(text, sizeof text), 1);
}

// One binding of each kind lost, as the game's start meets it in every build (the
// check has no build of its own): an entry of a table and a lone pointer, named by
// field; a console row; a game API row lost with its name, named from the list of
// names the build compiles in.
TEST_F(HookCheckTest, OneLostBindingOfEachKindIsNamed) {
  sim_events.play_grip_sound = nullptr;
  world_shader_apply_hook = nullptr;
  ASSERT_EQ(console_bind("loadreplay", nullptr), 0);
  // The GUI's game_control group added again without open_menu.
  const LuaApiGroup *gui = nullptr;
  for (int i = 0; i < lua_api_group_count(); i++) {
    const LuaApiGroup *g = lua_api_group(i);
    for (const luaL_Reg *row = g->rows; row->name; row++) {
      if (strcmp(row->name, "open_menu") == 0) gui = g;
    }
  }
  ASSERT_NE(gui, nullptr);
  const LuaApiGroup original = *gui;
  std::vector<luaL_Reg> without;
  for (const luaL_Reg *row = original.rows; row->name; row++) {
    if (strcmp(row->name, "open_menu") != 0) without.push_back(*row);
  }
  without.push_back({nullptr, nullptr});
  ASSERT_TRUE(lua_api_remove_group(original.rows));
  ASSERT_TRUE(lua_api_add_group(original.name, without.data()));
  const std::string expected =
      "sim_events.play_grip_sound\nworld_shader_apply_hook\nconsole row loadreplay\nlua function open_menu missing\n";
  char text[512];
  EXPECT_EQ(format_missing_bindings(text, sizeof text), 4);
  EXPECT_EQ(std::string(text), expected);
  EXPECT_DEATH(abort_on_missing_bindings(), "4 bindings the game relies on are missing after start-up:\n" + expected);
  lua_api_remove_group(without.data());
  lua_api_add_group(original.name, original.rows);
  install_match_console();
  EXPECT_EQ(lua_api_missing_rows(nullptr, 0), 0);
  EXPECT_GT(lua_api_listed_name_count(), 180);
}

// The entries listed as optional are empty after the start-up (a listed entry that
// gets filled is no longer optional: the list must say what the game does), each
// with its reason.
TEST_F(HookCheckTest, TheOptionalEntriesAreEmptyAndGiveTheirReason) {
  for (int i = 0; i < OPTIONAL_HOOK_COUNT; i++) {
    const OptionalHook &o = optional_hooks[i];
    SCOPED_TRACE(std::string(o.table) + "." + o.field);
    EXPECT_GT(strlen(o.reason), 10u);
    const HookTableView *view = nullptr;
    for (int t = 0; t < HOOK_TABLE_COUNT; t++) {
      if (strcmp(hook_table_views[t].name, o.table) == 0) view = &hook_table_views[t];
    }
    ASSERT_NE(view, nullptr);
    ASSERT_LT(o.entry, view->entries);
    void (*entry)();
    memcpy(static_cast<void *>(&entry), static_cast<const char *>(view->table) + o.entry * sizeof entry, sizeof entry);
    EXPECT_EQ(entry, nullptr);
  }
}

// The headers of the libraries below app, without their comments, by path.
std::map<std::string, std::string> headers_below_app() {
  namespace fs = std::filesystem;
  const fs::path src = fs::path(KELMORAD_TEST_DATA) / ".." / "src";
  std::map<std::string, std::string> texts;
  for (const auto &entry : fs::recursive_directory_iterator(src)) {
    if (entry.path().extension() != ".h") continue;
    if (fs::relative(entry.path(), src).begin()->string() == "app") continue;
    std::ifstream in(entry.path());
    std::string text;
    for (std::string line; std::getline(in, line);) text += line.substr(0, line.find("//")) + "\n";
    texts[fs::relative(entry.path(), src).string()] = text;
  }
  return texts;
}

// Whether `type` holds function pointers only: an alias of a function pointer, or
// a record whose every field is one (no member function, no data), as declared in
// one of the headers.
bool holds_function_pointers_only(const std::map<std::string, std::string> &headers, const std::string &type) {
  const std::regex alias("\\busing\\s+" + type + "\\s*=[^;]*\\(\\s*\\*\\s*\\)\\s*\\(");
  const std::regex field(R"(^[\w\s:<>,*&]*\(\s*\*\s*\w+\s*\)\s*\([^;{}]*\)\s*$)");
  for (const auto &[path, text] : headers) {
    const std::string head = "struct " + type + " {";
    const size_t at = text.find(head);
    if (at == std::string::npos) {
      if (text.find("using " + type) != std::string::npos && std::regex_search(text, alias)) return true;
      continue;
    }
    const size_t open = at + head.size();
    const size_t close = text.find("};", open);
    if (close == std::string::npos) return false;
    const std::string body = text.substr(open, close - open);
    if (body.find('{') != std::string::npos) return false;  // a member function or a nested record
    int fields = 0;
    std::stringstream members(body);
    for (std::string member; std::getline(members, member, ';');) {
      for (char &c : member) c = c == '\n' ? ' ' : c;
      if (member.find_first_not_of(' ') == std::string::npos) continue;
      fields++;
      if (!std::regex_match(member, field)) return false;
    }
    return fields > 0;
  }
  return false;
}

// Every global of function pointers a library below app declares, whatever its
// name: a record of function pointers, a lone pointer (written out or through an
// alias). Each is an upward table the check goes over, or one of the test seams
// below: a library's own function (or null) that only tests replace. A read-only
// table (const) is no one's to fill.
TEST(HookCheck, EveryTableDeclaredBelowAppIsChecked) {
  // clang-format off
  const std::map<std::string, std::string> test_seams = {
    {"audio_call_observer",         "what the libraries above ask of the audio library, seen by tests"},
    {"shell_call_observer",         "the window shells' calls, seen by tests"},
    {"modmaker_ticks",              "the Mod Maker's double-click clock (SDL_GetTicks); tests step their own"},
    {"frame_clock_source",          "the frames' clock (SDL_GetTicks); tests that drive frames step their own"},
    {"model_file_clock_source",     "the clock a model file is named by (CLOCK_REALTIME); tests set the files' age"},
    {"modmaker_unproject",          "the Mod Maker's picking ray through the view; tests aim their own"},
    {"lua_gui_open_screen",         "the screens the scripts open (open_screen); tests record them"},
    {"url_opener_stand_in",         "the links the game opens, taken by tests instead of the desktop"},
    {"pointer_warp_observer",       "the pointer warps asked for, seen by tests"},
    {"video_mode_request_observer", "the video modes asked for, seen by tests"},
    {"cursor_shape_observer",       "the cursor shapes asked for, seen by tests"},
    {"glyph_draw_observer",         "the glyph quads drawn, seen by tests"},
    {"text_draw_observer",          "the texts drawn, seen by tests"},
    {"ortho_2d_observer",           "the 2D projections pushed and popped, seen by tests"},
    {"chat_cache_status",           "the chat cache's framebuffer status; tests force a failure"},
    {"bump_try_alloc",              "the bump map's allocations; tests make them fail"},
  };
  // clang-format on
  std::set<std::string> listed;
  for (int t = 0; t < HOOK_TABLE_COUNT; t++) listed.insert(hook_table_views[t].name);
  const auto headers = headers_below_app();
  const std::regex lone(R"(^extern\b[^;=]*\(\s*\*\s*(\w+)\s*\)\s*\()");
  const std::regex typed(R"(^extern\s+(\w+)\s+(\w+)\s*;)");
  std::set<std::string> found;
  for (const auto &[path, text] : headers) {
    std::stringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("extern ", 0) != 0) continue;
      std::smatch m;
      std::string name;
      if (std::regex_search(line, m, lone)) {
        name = m[1];
      } else if (std::regex_search(line, m, typed) && holds_function_pointers_only(headers, m[1])) {
        name = m[2];
      } else {
        continue;
      }
      found.insert(name);
      EXPECT_TRUE(listed.count(name) || test_seams.count(name))
          << name << " in " << path << " holds function pointers: list it in app/hook_tables.h";
    }
  }
  // The scan sees every listed table and every seam (a listed name it cannot find
  // means the scan went blind, a seam it cannot find is gone from the tree).
  for (const std::string &name : listed) EXPECT_TRUE(found.count(name)) << name << " not found by the scan";
  for (const auto &[name, reason] : test_seams) EXPECT_TRUE(found.count(name)) << name << " not found by the scan";
}

// Zeroed, every table is reported from its first entry on.
TEST(HookCheck, EmptyTablesAreReportedInLibraryOrder) {
  HookTables kept;
  kept.keep_all_and_clear();
  int all = 0;
  for (int t = 0; t < HOOK_TABLE_COUNT; t++) all += hook_table_views[t].entries;
  EmptyHook first[1];
  EXPECT_EQ(empty_hook_entries(first, 1), all - OPTIONAL_HOOK_COUNT);
  EXPECT_STREQ(first[0].table, "guest_write_hooks") << "the options, the lowest library, first";
  EXPECT_EQ(first[0].entry, 0);
}

// The tests' keeper of the tables goes over the same list as the check: in a
// program that links every library, every table the check views, and each comes
// back as it was.
TEST(HookCheck, TheTestsKeeperHoldsEveryTableTheCheckViews) {
  EXPECT_EQ(linked_hook_tables(), HOOK_TABLE_COUNT);
  const auto before = sim_events.play_grip_sound;
  const auto applied = world_shader_apply_hook;
  {
    HookTables kept;
    kept.keep_all_and_clear();
    EXPECT_EQ(empty_hook_entries(nullptr, 0), [] {
      int all = 0;
      for (int t = 0; t < HOOK_TABLE_COUNT; t++) all += hook_table_views[t].entries;
      return all - OPTIONAL_HOOK_COUNT;
    }());
    sim_events.play_grip_sound = [](int) {};
    kept.keep(sim_events);  // kept already: given back as first kept
  }
  EXPECT_EQ(sim_events.play_grip_sound, before);
  EXPECT_EQ(world_shader_apply_hook, applied);
}

}  // namespace
