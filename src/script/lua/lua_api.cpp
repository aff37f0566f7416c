// The game API's groups and their registration: see lua_api.h.
#include "script/lua/lua_api.h"

#include <cstring>
#include <iterator>

namespace {

// The list of every name (lua/api_names.txt), compiled in: {group, name}.
struct ListedName {
  const char *group;
  const char *name;
};
const ListedName listed_names[] = {
#include "lua_api_names.inc"
};

// Whether a group of that name has a row of that name.
bool group_has_row(const char *group, const char *name) {
  for (int i = 0; i < lua_api_group_count(); i++) {
    const LuaApiGroup *g = lua_api_group(i);
    // Keeps scanning after a matching group, since an added group may carry the same name as an
    // own one. A row of that name in a differently named group does not count.
    if (strcmp(g->name, group) != 0) continue;
    for (const luaL_Reg *row = g->rows; row->name; row++) {
      if (strcmp(row->name, name) == 0) return true;
    }
  }
  return false;
}

// The script library's own groups, in the order the host registers them (the
// order the game has always registered its functions in).
// clang-format off
const LuaApiGroup own_groups[] = {
  {"hooks",              lua_hook_rows},
  {"drawing",            lua_draw_rows},
  {"game_control",       lua_game_rows},
  {"objects_and_blood",  lua_world_rows},
  {"system",             lua_system_rows},
  {"fighter_queries",    lua_fighter_query_rows},
  {"fighter_changes",    lua_fighter_change_rows},
  {"fighter_appearance", lua_fighter_look_rows},
};
// clang-format on
constexpr int OWN_GROUPS = static_cast<int>(std::size(own_groups));
// Strictly less, because equality would give added_groups a length of zero, which is not a valid
// array.
static_assert(OWN_GROUPS < LUA_API_GROUP_CAPACITY, "room for the groups the libraries above add");

// Only the first added_count entries are in use, packed from the front in the order they were
// added.
LuaApiGroup added_groups[LUA_API_GROUP_CAPACITY - OWN_GROUPS];
int added_count = 0;

// Rows end at the entry whose name is null; a table without one would be read past its end.
int row_count(const luaL_Reg *rows) {
  int n = 0;
  while (rows[n].name) n++;
  return n;
}

}  // namespace

// Stores the two pointers without copying, so the name and the rows must outlive the group's stay
// here. The rows pointer is its identity: adding the same rows again succeeds and keeps the first
// name.
bool lua_api_add_group(const char *name, const luaL_Reg *rows) {
  if (!name || !rows) return false;
  for (int i = 0; i < added_count; i++) {
    if (added_groups[i].rows == rows) return true;
  }
  if (added_count == static_cast<int>(std::size(added_groups))) return false;
  added_groups[added_count++] = LuaApiGroup{name, rows};
  return true;
}

bool lua_api_remove_group(const luaL_Reg *rows) {
  for (int i = 0; i < added_count; i++) {
    if (added_groups[i].rows != rows) continue;
    // Closes the gap and keeps the order, so later groups move down one index and pointers got
    // earlier from lua_api_group may now show another group.
    for (int j = i + 1; j < added_count; j++) added_groups[j - 1] = added_groups[j];
    added_count--;
    return true;
  }
  return false;
}

int lua_api_group_count() { return OWN_GROUPS + added_count; }

const LuaApiGroup *lua_api_group(int index) {
  if (index < 0 || index >= lua_api_group_count()) return nullptr;
  // With 8 own groups, index 7 is the last of them and index 8 is added_groups[0].
  return index < OWN_GROUPS ? &own_groups[index] : &added_groups[index - OWN_GROUPS];
}

int lua_api_function_count() {
  int n = 0;
  for (int i = 0; i < lua_api_group_count(); i++) n += row_count(lua_api_group(i)->rows);
  return n;
}

int lua_api_added_group_count() { return added_count; }

int lua_api_listed_name_count() { return static_cast<int>(std::size(listed_names)); }

// Returns the full count even when out is too small: 5 missing names with capacity 3 write 3 and
// return 5.
int lua_api_missing_rows(const char **out, int capacity) {
  int n = 0;
  for (const ListedName &listed : listed_names) {
    if (group_has_row(listed.group, listed.name)) continue;
    if (out && n < capacity) out[n] = listed.name;
    n++;
  }
  return n;
}

int lua_api_rows_without_function(const char **out, int capacity) {
  int n = 0;
  for (int i = 0; i < lua_api_group_count(); i++) {
    for (const luaL_Reg *row = lua_api_group(i)->rows; row->name; row++) {
      if (row->func) continue;
      if (out && n < capacity) out[n] = row->name;
      n++;
    }
  }
  return n;
}

void lua_register_rows(lua_State *L, const luaL_Reg *rows) {
  for (const luaL_Reg *row = rows; row->name; row++) {
    if (row->func) lua_register_api(L, row->name, row->func);
  }
}

void lua_register_api_groups(lua_State *L) {
  // Groups added after this call do not reach L until their rows are registered too.
  for (int i = 0; i < lua_api_group_count(); i++) lua_register_rows(L, lua_api_group(i)->rows);
}
