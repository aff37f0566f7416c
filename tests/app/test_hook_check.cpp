// The hook-completeness check: after the start-up has installed every upward table,
// no entry the game relies on is empty; the check names an entry emptied afterwards
// and stops a debug start with the list; every table a library below app declares
// is one the check knows.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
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
  for (int i = 0; i < n && i < 64; i++) names.push_back(std::string(empty[i].table) + " entry " + std::to_string(empty[i].entry));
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
// names it by its table and its place there, and a debug start stops with it.
TEST_F(HookCheckTest, AnEntryEmptiedAfterStartUpIsNamed) {
  replay_cache_events.clear_floor_stains = nullptr;
  match_events.send_created_room_settings = nullptr;
  const int stains = static_cast<int>(offsetof(ReplayCacheEvents, clear_floor_stains) / sizeof(void (*)()));
  const int account = static_cast<int>(offsetof(MatchEvents, send_created_room_settings) / sizeof(void (*)()));
  const std::vector<std::string> expected = {"replay_cache_events entry " + std::to_string(stains),
                                             "match_events entry " + std::to_string(account)};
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
  const int account = static_cast<int>(offsetof(MatchEvents, send_created_room_settings) / sizeof(void (*)()));
  char text[256];
  EXPECT_EQ(format_missing_bindings(text, sizeof text), 2);
  EXPECT_EQ(std::string(text), "match_events entry " + std::to_string(account) + "\nconsole row loadreplay\n");
  EXPECT_DEATH(abort_on_missing_bindings(), "2 bindings the game relies on are missing after start-up:\n"
                                            "match_events entry [0-9]+\nconsole row loadreplay\n");
  install_match_console();  // the match flow binds its row again
  // A row whose function was left out: named, and one group too many.
  static const luaL_Reg extra[] = {{"extra_function", [](lua_State *) { return 0; }},
                                   {"kelm_bodiless", nullptr},
                                   {nullptr, nullptr}};
  ASSERT_TRUE(lua_api_add_group("extra", extra));
  EXPECT_EQ(format_missing_bindings(text, sizeof text), 3);
  EXPECT_EQ(std::string(text), "match_events entry " + std::to_string(account) +
                                   "\nlua function kelm_bodiless without its function\nlua groups 6 of 5 added\n");
  lua_api_remove_group(extra);
  EXPECT_EQ(format_missing_bindings(text, sizeof text), 1);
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

// Every upward table or pointer declared by a library below app ("extern ...
// *_hooks;", "*_hook", "*_seam", "*_passes", "*_events") is one the check goes over.
TEST(HookCheck, EveryTableDeclaredBelowAppIsChecked) {
  std::set<std::string> listed;
  for (int t = 0; t < HOOK_TABLE_COUNT; t++) listed.insert(hook_table_views[t].name);
  const std::regex declaration(R"(^extern\b[^;=]*?\b([a-z_]+_(hooks|hook|seam|passes|events))\b[^;=]*;)");
  namespace fs = std::filesystem;
  const fs::path src = fs::path(KELMORAD_TEST_DATA) / ".." / "src";
  int found = 0;
  for (const auto &entry : fs::recursive_directory_iterator(src)) {
    if (entry.path().extension() != ".h") continue;
    if (fs::relative(entry.path(), src).begin()->string() == "app") continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      std::smatch m;
      if (line.rfind("extern", 0) != 0 || !std::regex_search(line, m, declaration)) continue;
      found++;
      EXPECT_TRUE(listed.count(m[1].str())) << m[1] << " in " << entry.path() << " is not in hook_table_views";
    }
  }
  // The scan read the declarations at all (a wrong folder finds none); how many
  // there are changes as tables go.
  EXPECT_GT(found, 0);
}

// Zeroed, every table is reported from its first entry on.
TEST(HookCheck, EmptyTablesAreReportedInLibraryOrder) {
  HookTables kept;
  kept.keep_all_and_clear();
  int all = 0;
  for (int t = 0; t < HOOK_TABLE_COUNT; t++) all += hook_table_views[t].entries;
  EmptyHook first[1];
  EXPECT_EQ(empty_hook_entries(first, 1), all - OPTIONAL_HOOK_COUNT);
  EXPECT_STREQ(first[0].table, "ode_failure_hooks");
  EXPECT_EQ(first[0].entry, 0);
}

// The tests' keeper of the tables goes over the same list as the check: in a
// program that links every library, every table the check views, and each comes
// back as it was.
TEST(HookCheck, TheTestsKeeperHoldsEveryTableTheCheckViews) {
  EXPECT_EQ(linked_hook_tables(), HOOK_TABLE_COUNT);
  const auto before = sim_events.chat_print;
  const auto applied = world_shader_apply_hook;
  {
    HookTables kept;
    kept.keep_all_and_clear();
    EXPECT_EQ(empty_hook_entries(nullptr, 0), [] {
      int all = 0;
      for (int t = 0; t < HOOK_TABLE_COUNT; t++) all += hook_table_views[t].entries;
      return all - OPTIONAL_HOOK_COUNT;
    }());
    sim_events.chat_print = [](const char *, int) {};
    kept.keep(sim_events);  // kept already: given back as first kept
  }
  EXPECT_EQ(sim_events.chat_print, before);
  EXPECT_EQ(world_shader_apply_hook, applied);
}

}  // namespace
