#include "app/hook_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cosmetics/apply_customs.h"
#include "cosmetics/cosmetics.h"
#include "files/replay_cache.h"
#include "files/replay_hooks.h"
#include "files/replay_tracks.h"
#include "gui/font_hooks.h"
#include "gui/gui_hooks.h"
#include "match/match_hooks.h"
#include "net/downloads.h"
#include "net/net_hooks.h"
#include "net/server_list.h"
#include "render/render.h"
#include "render/shader/programs.h"
#include "scene/fighter_draw.h"
#include "scene/hud.h"
#include "scene/overlays.h"
#include "scene/scene.h"
#include "scene/shouts.h"
#include "script/console/command_hooks.h"
#include "script/console/console_hooks.h"
#include "script/console/console.h"
#include "script/console/game_command_hooks.h"
#include "script/lua/lua_api.h"
#include "script/lua/lua_draw_hooks.h"
#include "script/lua/lua_fighter_hooks.h"
#include "script/lua/lua_game_hooks.h"
#include "script/script.h"
#include "sim/hooks.h"
#include "world_shader/world_shader.h"

namespace {

using AnyHook = void (*)();

}  // namespace

// Each upward table and its number of entries. The number is checked against the
// record's size: a field added to a table stops the build here until its count is
// raised, and the new entry is then checked like every other (or listed below as
// optional). A single pointer is a table of one entry.
// clang-format off
#define KELMORAD_HOOK_TABLES(X)                 \
  X(sim_hooks,                  13)             \
  X(world_shader_apply_hook,     1)             \
  X(net_hooks,                  14)             \
  X(downloads_finished_hook,     1)             \
  X(server_list_local_qi_hook,   1)             \
  X(replay_hooks,                6)             \
  X(replay_cache_hooks,          5)             \
  X(replay_track_hooks,          1)             \
  X(render_hooks,               12)             \
  X(scene_passes,               10)             \
  X(program_body_hook,           1)             \
  X(load_sound_set_hook,         1)             \
  X(user_folder_name_hook,       1)             \
  X(login_user_name_hook,        1)             \
  X(console_hooks,               9)             \
  X(command_hooks,              23)             \
  X(console_game_hooks,          8)             \
  X(lua_draw_hooks,             13)             \
  X(lua_game_hooks,             31)             \
  X(lua_fighter_hooks,           3)             \
  X(browser_opener,              1)             \
  X(scene_hooks,                 6)             \
  X(overlay_hooks,              11)             \
  X(hud_seam,                   15)             \
  X(cached_grip_markers_hook,    1)             \
  X(shout_text_drawer,           1)             \
  X(match_hooks,                24)             \
  X(gui_hooks,                  28)             \
  X(gui_font_hooks,              5)
// clang-format on

#define KELMORAD_HOOK_SIZE_CHECK(name, count)                                       \
  static_assert(sizeof(name) == (count) * sizeof(AnyHook),                         \
                #name " holds function pointers only, " #count " of them: a field " \
                "added to it raises the count here");
KELMORAD_HOOK_TABLES(KELMORAD_HOOK_SIZE_CHECK)
#undef KELMORAD_HOOK_SIZE_CHECK

#define KELMORAD_HOOK_VIEW(name, count) {#name, static_cast<void *>(&(name)), (count)},
// clang-format off
const HookTableView hook_table_views[] = {
  KELMORAD_HOOK_TABLES(KELMORAD_HOOK_VIEW)
};
// clang-format on
#undef KELMORAD_HOOK_VIEW
const int HOOK_TABLE_COUNT = static_cast<int>(sizeof hook_table_views / sizeof hook_table_views[0]);

// The entries the game leaves empty on purpose, each with its reason.
#define OPTIONAL_ENTRY(table, field, reason) \
  {#table, static_cast<int>(offsetof(decltype(table), field) / sizeof(AnyHook)), #field, reason}
#define OPTIONAL_POINTER(name, reason) {#name, 0, #name, reason}
// clang-format off
const OptionalHook optional_hooks[] = {
  OPTIONAL_POINTER(program_body_hook,
                   "a test seam: tests replace a shader program's text to make it fail"),
};
// clang-format on
#undef OPTIONAL_ENTRY
#undef OPTIONAL_POINTER
const int OPTIONAL_HOOK_COUNT = static_cast<int>(sizeof optional_hooks / sizeof optional_hooks[0]);

namespace {

bool is_optional(const char *table, int entry) {
  for (const OptionalHook &o : optional_hooks) {
    if (o.entry == entry && strcmp(o.table, table) == 0) return true;
  }
  return false;
}

// The empty entries of t that are not optional, appended to out from *n on (those
// past capacity only counted).
void collect_empty(const HookTableView &t, EmptyHook *out, int capacity, int *n) {
  for (int e = 0; e < t.entries; e++) {
    AnyHook entry;
    memcpy(static_cast<void *>(&entry), static_cast<const char *>(t.table) + e * sizeof(AnyHook), sizeof entry);
    if (entry || is_optional(t.name, e)) continue;
    if (*n < capacity) out[*n] = EmptyHook{t.name, e};
    (*n)++;
  }
}

}  // namespace

int empty_hook_entries(EmptyHook *out, int capacity) {
  int n = 0;
  for (const HookTableView &t : hook_table_views) collect_empty(t, out, capacity, &n);
  return n;
}

int empty_hook_entries_in(const char *table) {
  int n = 0;
  for (const HookTableView &t : hook_table_views) {
    if (strcmp(t.name, table) == 0) collect_empty(t, nullptr, 0, &n);
  }
  return n;
}

namespace {

// Appends one line to out (size bytes, always terminated) from *used on; what does
// not fit is cut.
void append_line(char *out, size_t size, size_t *used, const char *text) {
  if (*used >= size - 1) return;
  const int w = snprintf(out + *used, size - *used, "%s\n", text);
  if (w > 0) *used += static_cast<size_t>(w);
  if (*used >= size) *used = size - 1;
}

}  // namespace

int format_missing_bindings(char *out, size_t size) {
  constexpr int kShown = 256;
  EmptyHook empty[kShown];
  const int hooks = empty_hook_entries(empty, kShown);
  const char *rows[kShown];
  const int unbound = console_unbound_rows(rows, kShown);
  const int functions = lua_api_function_count();
  const int count = hooks + unbound + (functions != LUA_API_FUNCTIONS ? 1 : 0);
  if (size == 0) return count;
  out[0] = '\0';
  size_t used = 0;
  char line[160];
  for (int i = 0; i < hooks && i < kShown; i++) {
    snprintf(line, sizeof line, "%s entry %d", empty[i].table, empty[i].entry);
    append_line(out, size, &used, line);
  }
  for (int i = 0; i < unbound && i < kShown; i++) {
    snprintf(line, sizeof line, "console row %s", rows[i]);
    append_line(out, size, &used, line);
  }
  if (functions != LUA_API_FUNCTIONS) {
    snprintf(line, sizeof line, "lua functions %d of %d", functions, LUA_API_FUNCTIONS);
    append_line(out, size, &used, line);
  }
  return count;
}

void abort_on_missing_bindings() {
  char text[8192];
  const int n = format_missing_bindings(text, sizeof text);
  if (n == 0) return;
  fprintf(stderr, "%d bindings the game relies on are missing after start-up:\n%s", n, text);
  abort();
}
