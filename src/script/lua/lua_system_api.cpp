// The scripts' remaining functions: the chat and the console, the chat input line
// and the chat tab's lines, the room's bouts and spectators, the account name,
// the download queue, the options, directory listings, screenshots, the browser,
// sound, and small utilities (data paths, the last load error, the shift keys).
//
// Scripts are outside content: names that become paths must be plain relative
// names inside the game folder (a refused name reads like a missing one), links
// open through launch_browser (never a shell), and console lines run through the
// dispatcher with its own redirection and path rules.
//
// Errors leave these functions by the library's long jump: nothing here holds an
// object with a destructor while a Lua function may raise.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "audio/sound.h"
#include "files/file_lists.h"
#include "net/account.h"
#include "net/downloads.h"
#include "net/services.h"
#include "net/user_list.h"
#include "options/audio_settings.h"
#include "options/options.h"
#include "render/screen_image.h"
#include "script/chat/text_line_buffer.h"
#include "script/console/console.h"
#include "script/chat/chat.h"
#include "script/lua/lua_api.h"
#include "script/lua/lua_budget.h"
#include "script/lua/lua_checks.h"
#include "script/lua/lua_host.h"
#include "script/script.h"
#include "sim/bout.h"
#include "sim/file_policy.h"
#include "sim/game_state.h"
#include "sim/global_objects.h"
#include "sim/line_ring.h"
#include "sim/message_types.h"
#include "sim/records.h"
#include "sim/util.h"

using namespace lua_checks;

namespace {

constexpr int kMaxListedName = 62;  // longer file names are left out of get_files
constexpr int kMaxVolume = 128;
constexpr size_t kMaxPath = 255;  // longer folder names are no folder of the game
// run_cmd may load a script that calls run_cmd again; past this depth the line is
// not run, so that a script cannot recurse until the stack gives out.
constexpr int kMaxCommandDepth = 8;
int command_depth = 0;

int hook_int(int (*f)()) { return f ? f() : 0; }

void chat(const char *text, int skip_hook) {
  chat_print_ex(text, MSGTYPE_INGAME, skip_hook);
}

// Pushes at most size bytes of a fixed slot that need not end in a zero.
void push_slot(lua_State *L, const char *slot, size_t size) {
  lua_pushlstring(L, slot, strnlen(slot, size));
}

// ---- chat and console ----

int l_echo(lua_State *L) {
  need_args(L, 1, "Usage: echo(string message)");
  chat(luaL_checkstring(L, 1), 1);
  return 0;
}

// The line runs through the console's dispatcher. A line a row answered is echoed
// into the chat (password masked). It is not handed to the game server: the
// dispatcher has already acted on it, and a line sent without its line end would
// glue itself to the next one.
int l_run_cmd(lua_State *L) {
  need_args(L, 1, "Usage: run_cmd(string command)");
  const char *text = luaL_checkstring(L, 1);
  if (command_depth >= kMaxCommandDepth) return 0;
  // The echo is taken before the command runs: the command may run Lua that
  // reuses this stack slot.
  char echo[CONSOLE_LINE_UNITS * 4];
  console_mask_password(text, echo, sizeof echo);
  command_depth++;
  const int handled = console_run_command(text) == 0;
  command_depth--;
  // A script stopped inside the line's work hears nothing more (the echo would
  // fire its hooks): the stop is raised as the call returns.
  if (handled && !lua_budget_stopping(L)) chat(echo, 0);
  return 0;
}

int l_get_errno(lua_State *L) {
  const LuaHost *host = lua_host_of(L);
  lua_pushinteger(L, host ? host->load_error : 0);
  return 1;
}

int l_kmdata(lua_State *L) {
  need_args(L, 1, "Usage: kmdata(string path)");
  lua_pushstring(L, data_file_path(luaL_checkstring(L, 1), 0));
  return 1;
}

// ---- options ----

int l_get_option(lua_State *L) {
  need_args(L, 1, "Usage: value = get_option(string option_name)");
  const int id = find_option(luaL_checkstring(L, 1));
  if (id < 0) return 0;
  lua_pushinteger(L, option_value(id));
  return 1;
}

int l_set_option(lua_State *L) {
  need_args(L, 2, "Usage: set_option(string option_name, integer value)");
  const char *name = luaL_checkstring(L, 1);
  set_option_by_name(name, check_int(L, 2));
  return 0;
}

int l_get_beginner(lua_State *L) {
  const int id = find_option("beginner");
  lua_pushnumber(L, id < 0 ? 0 : option_value(id));
  return 1;
}

// ---- files ----

// The names in a folder of the game directory containing suffix; any folder name
// that is not a plain relative path gives the empty table of a missing folder.
int l_get_files(lua_State *L) {
  need_exactly(L, 2, "Usage: files = get_files(directory, suffix)");
  const char *directory = luaL_checkstring(L, 1);
  const char *suffix = luaL_checkstring(L, 2);
  lua_newtable(L);
  if (strlen(directory) > kMaxPath || !file_policy_may_read(directory)) return 1;
  // The console's dir listing and this share the one static list of files.
  static_file_list_scan(directory, suffix, nullptr);
  const FileList *list = static_file_list_get();
  int key = 1;
  for (int i = 0; i < list->count; i++) {
    const char *name = list->names[i];
    if (strlen(name) > kMaxListedName) continue;
    lua_pushstring(L, name);
    lua_rawseti(L, -2, key++);
  }
  return 1;
}

int l_screenshot(lua_State *L) {
  need_args(L, 1, "Usage: screenshot(string filename, [number filetype])");
  const char *name = luaL_checkstring(L, 1);
  const int type = lua_gettop(L) >= 2 ? check_int(L, 2) : 0;
  int result = -1;  // the writer's failure: a refused name or no window
  if (name[0] && is_safe_path(name, 0)) {
    char path[300];
    if (snprintf(path, sizeof path, "screenshots/%s", name) < static_cast<int>(sizeof path) &&
        file_policy_allows(FILE_GUEST_SCREENSHOT, FILE_USE_WRITE, path)) {
      result = save_screen_image(path, type);
    }
  }
  lua_pushinteger(L, result);
  return 1;
}

int l_open_url(lua_State *L) {
  need_args(L, 1, "Usage: open_url(string URL)");
  launch_browser(luaL_checkstring(L, 1), 0);
  return 0;
}

// ---- keyboard and sound ----

int l_get_shift_key_state(lua_State *L) {
  lua_pushinteger(L, static_cast<int>(SDL_GetModState()) & 3);
  return 1;
}

int l_get_volume(lua_State *L) {
  need_exactly(L, 0, "Usage: volume = get_volume()");
  lua_pushinteger(L, get_effects_volume());
  return 1;
}

int l_set_volume(lua_State *L) {
  need_args(L, 1, "Usage: set_volume(integer volume)");
  int volume = check_int(L, 1);
  // The mixer's range: below it the mixer would only answer a query.
  if (volume < 0) volume = 0;
  if (volume > kMaxVolume) volume = kMaxVolume;
  set_effects_volume(volume);
  return 0;
}

int l_enable_sound(lua_State *L) {
  need_exactly(L, 0, "Usage: enable_sound()");
  sound_on();
  return 0;
}

int l_disable_sound(lua_State *L) {
  need_exactly(L, 0, "Usage: disable_sound()");
  sound_off();
  return 0;
}

// ---- chat input and chat lines ----

// The input line is the global object of its slot; none (headless) does nothing.
TextLineBuffer *chat_input_line() { return global_object<TextLineBuffer>(SLOT_CHAT_LINE); }

int l_chat_input_activate(lua_State *) {
  text_line_buffer_activate(chat_input_line());
  return 0;
}
int l_chat_input_deactivate(lua_State *) {
  text_line_buffer_deactivate(chat_input_line());
  return 0;
}
int l_chat_input_is_active(lua_State *L) {
  const TextLineBuffer *line = chat_input_line();
  lua_pushboolean(L, line && line->is_active());
  return 1;
}
int l_chat_input_clear(lua_State *) {
  text_line_buffer_clear(chat_input_line());
  return 0;
}

int push_count(lua_State *L, int (*f)()) {
  lua_pushinteger(L, hook_int(f));
  return 1;
}
int l_get_total_chat_lines(lua_State *L) { return push_count(L, chat_current_tab_count); }
int l_get_cur_chat_lines(lua_State *L) { return push_count(L, chat_visible_lines); }
int l_get_compact_chat_lines(lua_State *L) { return push_count(L, chat_compact_lines); }
int l_get_full_mode_chat_lines(lua_State *L) { return push_count(L, chat_full_mode_lines); }

int l_get_chat_type(lua_State *L) {
  need_args(L, 1, "Usage: get_chat_type(integer index)");
  const int index = check_int(L, 1);
  check_range(L, index, chat_current_tab_count(), "message index out of range");
  lua_pushinteger(L, chat_line_type(index));
  return 1;
}

// ---- room, account and downloads ----

int l_get_master(lua_State *L) {
  const char *user = get_login_user();
  chat(user, 0);
  lua_newtable(L);
  lua_newtable(L);
  set_string(L, "nick", user);
  lua_setfield(L, -2, "master");
  return 1;
}

int bout_count() {
  const int n = get_local_state()->num_bouts;
  return n < 0 ? 0 : n > BOUT_LIST_SIZE ? BOUT_LIST_SIZE : n;
}

int l_get_bouts(lua_State *L) {
  lua_newtable(L);
  const int n = bout_count();
  for (int i = 0; i < n; i++) {
    const Bout *b = get_bout(i);
    push_slot(L, b->name, sizeof b->name);
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

int l_get_bout_info(lua_State *L) {
  need_args(L, 1, "Usage: get_bout_info(integer bout_index)");
  const int i = check_int(L, 1);
  check_range(L, i, bout_count(), "player index out of range");
  const Bout *b = get_bout(i);
  lua_newtable(L);
  push_slot(L, b->name, sizeof b->name);
  lua_setfield(L, -2, "nick");
  set_number(L, "games_played", b->member.qi);
  set_number(L, "rank", b->member.rank);
  set_number(L, "streak", b->member.streak);
  const char *belt = players[0].customs.BELTNAME;
  push_slot(L, belt, sizeof players[0].customs.BELTNAME);
  lua_setfield(L, -2, "custombeltname");
  return 1;
}

// The room's people are the first chat tab's user list (null before the lists are
// made).
const UserList *room_users() { return global_object<UserList>(SLOT_TAB_USERS); }

// A name slot of 32 bytes need not end in a zero: at most 31 characters are read.
void push_user_name(lua_State *L, const char *slot) { push_slot(L, slot, USER_NAME_SIZE - 1); }

int l_get_spectators(lua_State *L) {
  lua_newtable(L);
  const UserList *users = room_users();
  if (!users) return 1;
  for (int i = 0; i < USER_LIST_NAMES && users->names[i][0]; i++) {
    push_user_name(L, users->names[i]);
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

int l_get_spectator_info(lua_State *L) {
  need_args(L, 1, "Usage: get_spectator_info(integer spec_index)");
  const int i = check_int(L, 1);
  check_range(L, i, USER_LIST_NAMES, "player index out of range");
  const UserList *users = room_users();
  if (!users || !users->names[i][0]) return lua_usage_error(L, "player not a spectator");
  lua_newtable(L);
  push_user_name(L, users->names[i]);
  lua_setfield(L, -2, "nick");
  return 1;
}

int l_get_bet_info(lua_State *L) {
  need_args(L, 1, "Usage: get_bet_info(integer player)");
  const int p = check_int(L, 1);
  // The bets belong to the two sides of a bout: fighters 0 and 1 only.
  check_range(L, p, 2, "player index out of range");
  lua_newtable(L);
  set_integer(L, "kc", players[p].bet[0]);
  set_integer(L, "num", players[p].bet[1]);
  return 1;
}

int l_get_downloads(lua_State *L) {
  lua_newtable(L);
  const LineRing *queue = download_queue_lines();
  if (!queue) return 1;
  int key = 1;
  for (int i = 0; i < LINE_RING_LINES; i++) {
    if (!queue->lines[i][0]) continue;
    push_slot(L, queue->lines[i], LINE_RING_LINE_SIZE);
    lua_rawseti(L, -2, key++);
  }
  return 1;
}

int l_reset_server(lua_State *) {
  if (!net_is_connected() || net_send_line("reset\n") < 0) net_lost_contact();
  return 0;
}

int l_open_upmenu(lua_State *) { return 0; }

}  // namespace

const luaL_Reg lua_system_rows[] = {
    {"kmdata", l_kmdata},
    {"echo", l_echo},
    {"run_cmd", l_run_cmd},
    {"get_beginner", l_get_beginner},
    {"open_upmenu", l_open_upmenu},
    {"get_files", l_get_files},
    {"get_shift_key_state", l_get_shift_key_state},
    {"get_bouts", l_get_bouts},
    {"get_bout_info", l_get_bout_info},
    {"get_spectators", l_get_spectators},
    {"get_spectator_info", l_get_spectator_info},
    {"get_bet_info", l_get_bet_info},
    {"get_master", l_get_master},
    {"get_downloads", l_get_downloads},
    {"reset_server", l_reset_server},
    {"get_option", l_get_option},
    {"set_option", l_set_option},
    {"open_url", l_open_url},
    {"screenshot", l_screenshot},
    {"enable_sound", l_enable_sound},
    {"disable_sound", l_disable_sound},
    {"set_volume", l_set_volume},
    {"get_volume", l_get_volume},
    {"get_errno", l_get_errno},
    {"get_total_chat_lines", l_get_total_chat_lines},
    {"get_cur_chat_lines", l_get_cur_chat_lines},
    {"get_compact_chat_lines", l_get_compact_chat_lines},
    {"get_full_mode_chat_lines", l_get_full_mode_chat_lines},
    {"get_chat_type", l_get_chat_type},
    {"chat_input_activate", l_chat_input_activate},
    {"chat_input_deactivate", l_chat_input_deactivate},
    {"chat_input_is_active", l_chat_input_is_active},
    {"chat_input_clear", l_chat_input_clear},
    {nullptr, nullptr},
};
