#include "app/hook_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "app/hook_tables.h"
#include "script/console/console.h"
#include "script/lua/lua_api.h"

namespace {

using AnyHook = void (*)();

}  // namespace

// Each table's count is checked against its record's size: a field added to a
// table stops the build here until its count is raised in KELMORAD_HOOK_TABLES,
// and the new entry is then checked like every other (or listed below as optional).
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

namespace {

// Every entry's field, table by table in the list's order, read from the tables'
// headers by the build (cmake/generated_lists.cmake).
struct HookField {
  const char *table;
  const char *field;
};
constexpr HookField hook_fields[] = {
#include "hook_fields.inc"
};
#define KELMORAD_HOOK_COUNT(name, count) +(count)
static_assert(std::size(hook_fields) == 0 KELMORAD_HOOK_TABLES(KELMORAD_HOOK_COUNT),
              "one field name for every entry of every listed table");
#undef KELMORAD_HOOK_COUNT

// The field of entry `entry` of the named table; "?" past the list.
const char *field_name(const char *table, int entry) {
  int seen = 0;
  for (const HookField &f : hook_fields) {
    if (strcmp(f.table, table) != 0) continue;
    if (seen++ == entry) return f.field;
  }
  return "?";
}

}  // namespace

void hook_entry_name(const char *table, int entry, char *out, size_t size) {
  const char *field = field_name(table, entry);
  if (strcmp(field, table) == 0) {
    snprintf(out, size, "%s", table);  // a lone pointer
  } else {
    snprintf(out, size, "%s.%s", table, field);
  }
}

// The entries the game leaves empty on purpose, each with its reason.
#define OPTIONAL_ENTRY(table, field, reason) \
  {#table, static_cast<int>(offsetof(decltype(table), field) / sizeof(AnyHook)), #field, reason}
#define OPTIONAL_POINTER(name, reason) {#name, 0, #name, reason}
// clang-format off
const OptionalHook optional_hooks[] = {
  OPTIONAL_POINTER(program_body_hook,
                   "a test seam: tests replace a shader program's text to make it fail"),
  OPTIONAL_ENTRY(chat_events, message_added,
                 "a test seam: tests read each message that reaches the chat store with its hook flag"),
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
  const char *bodiless[kShown];
  const int without = lua_api_rows_without_function(bodiless, kShown);
  const char *lost[kShown];
  const int missing = lua_api_missing_rows(lost, kShown);
  const int groups = lua_api_added_group_count();
  const int count = hooks + unbound + without + missing + (groups != LUA_API_ADDED_GROUPS ? 1 : 0);
  if (size == 0) return count;
  out[0] = '\0';
  size_t used = 0;
  char line[160];
  for (int i = 0; i < hooks && i < kShown; i++) {
    hook_entry_name(empty[i].table, empty[i].entry, line, sizeof line);
    append_line(out, size, &used, line);
  }
  for (int i = 0; i < unbound && i < kShown; i++) {
    snprintf(line, sizeof line, "console row %s", rows[i]);
    append_line(out, size, &used, line);
  }
  for (int i = 0; i < without && i < kShown; i++) {
    snprintf(line, sizeof line, "lua function %s without its function", bodiless[i]);
    append_line(out, size, &used, line);
  }
  for (int i = 0; i < missing && i < kShown; i++) {
    snprintf(line, sizeof line, "lua function %s missing", lost[i]);
    append_line(out, size, &used, line);
  }
  if (groups != LUA_API_ADDED_GROUPS) {
    snprintf(line, sizeof line, "lua groups %d of %d added", groups, LUA_API_ADDED_GROUPS);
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
