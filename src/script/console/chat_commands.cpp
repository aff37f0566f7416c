/*
 * Carries out console commands for the chat, tabs, remembered account, buddies, help and scripts.
 * The dispatcher passes a handler its argument as 16-bit text; handlers that need 8-bit text
 * convert it with console_argument, often through run_worker, and hand it to a console_ worker
 * that other callers can use directly. Answers go to the chat through say. The help and buddy
 * listings count what they print, so that the number of visible chat lines can be fitted to it.
 */
#include "script/console/chat_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/account.h"
#include "net/buddies.h"
#include "net/login.h"
#include "net/services.h"
#include "script/console/console.h"
#include "script/chat/chat.h"
#include "script/script.h"
#include "sim/game_state.h"
#include "sim/message_types.h"
#include "sim/number_lists.h"
#include "sim/rules.h"
#include "sim/server_lines.h"
#include "sim/text16.h"
#include "sim/util.h"

namespace {

constexpr int EMOTE_SECONDS = 10;
constexpr int MAIN_TAB = 0;
constexpr int CHAT_TAB_LAST = 7;
constexpr int CONSOLE_TAB_STATE = 4;
constexpr char UNKNOWN_COMMAND[] = "Unknown command. Use /help for help.";
constexpr char LOGIN_NOT_STORED[] = "Unable to store login information";

// This bypasses console_print, so the messages reach the chat even while the line's output is
// redirected to a file.
void say(const char *text) { chat_print(text, MSGTYPE_INGAME); }

int game_type() { return get_local_state()->game_type; }

void set_visible_lines(int n) {
  chat_set_visible_lines(n);
}
int visible_lines() { return chat_visible_lines(); }

// A row's handler: the argument in the locale's 8-bit set, then the worker.
void run_worker(const uint16_t *argument, void (*worker)(const char *)) {
  char text[CONSOLE_ARG_SIZE];
  console_argument(argument, text, sizeof text);
  // The text lives on this stack frame, so a worker must copy whatever it wants to keep after it
  // returns.
  worker(text);
}

// Workers may be given null by their callers, and neither strcmp nor a %s format may receive it.
const char *text_or_empty(const char *text) { return text ? text : ""; }

// A row the help shows in the current game type.
bool visible_in_help(const ConsoleCommand &row) {
  switch (game_type()) {
    case GAME_TYPE_LOCAL:
      return row.context != ConsoleContext::ONLINE_ONLY;
    case GAME_TYPE_ONLINE:
      return row.context != ConsoleContext::HIDDEN_ONLINE;
    default:
      // In any other game type no row is shown; help then prints nothing and leaves the visible
      // line count alone.
      return false;
  }
}

void print_help_row(const ConsoleCommand &row) {
  // The emote row, for example, prints as "/emote[/em]  <message>".
  say(format_message("/%s[/%s]  %s", row.name, row.alias, row.usage));
}

// The short listing: listed rows the game type shows, leaving out the rows that only
// answer "Unknown command" (help would offer a command that then says it is unknown).
// The lines printed.
int help_short() {
  int printed = 0;
  for (const ConsoleCommand *row = console_command_table; row->name; row++) {
    // realtimeghost is marked LISTED but answers through cmd_unknown, so it is the handler test
    // that drops it.
    if (row->listed != ConsoleListed::LISTED || !visible_in_help(*row) || row->handler == cmd_unknown) continue;
    print_help_row(*row);
    printed++;
  }
  return printed;
}

// The full listing stops before GET: the rows from there on are not for players.
int help_full() {
  int printed = 0;
  for (const ConsoleCommand *row = console_command_table; row->name; row++) {
    // The cut depends on table order: a row placed after GET never appears here, while UNLISTED
    // rows before it do.
    if (!strcmp(row->name, "GET")) break;
    if (!visible_in_help(*row)) continue;
    print_help_row(*row);
    printed++;
  }
  return printed;
}

// The account pair in UTF-16 for the log-in file; password buffers are wiped by
// their owner.
void to_utf16(uint16_t *out, const char *text) {
  const char *t = text_or_empty(text);
  // strnlen caps the length at LOGIN_TEXT_UNITS - 1 bytes, so a longer text is cut.
  utf16_from_local(out, t, static_cast<int>(strnlen(t, LOGIN_TEXT_UNITS - 1)));
}

int save_account(const char *user, const char *password, bool remember) {
  uint16_t user16[TEXT16_MAX_UNITS + 1];
  uint16_t password16[TEXT16_MAX_UNITS + 1];
  to_utf16(user16, user);
  to_utf16(password16, password);
  const int result = save_login_file(user16, password16, remember);
  // explicit_bzero is used because a plain memset on a buffer that is not read again may be
  // optimised away.
  explicit_bzero(password16, sizeof password16);
  return result;
}

}  // namespace

void cut_at_line_break(char *text) {
  // strcspn gives the index of the first CR or LF, or the length when there is none, so "hi\nyou"
  // becomes "hi" and a text without a break just has its terminator rewritten.
  if (text) text[strcspn(text, "\r\n")] = '\0';
}

// ---- chat and messages ----

void cmd_clear(const uint16_t *) { console_clear(nullptr); }

void cmd_chatlines(const uint16_t *argument) {
  char text[CONSOLE_ARG_SIZE];
  console_argument(argument, text, sizeof text);
  set_visible_lines(leading_int(text));
}

// Under a redirection echo writes nowhere: its text is for the chat only.
void cmd_echo(const uint16_t *argument) {
  // The dispatcher passes an empty text rather than null, so argument[0] can be read without a
  // check.
  if (console_out_file() || !argument[0]) return;
  chat_print_w(argument, MSGTYPE_INGAME);
}

void console_emote(const char *text) {
  char message[CONSOLE_ARG_SIZE];
  // The caller's text is const and cut_at_line_break writes in place, so the cut is made on a
  // copy.
  snprintf(message, sizeof message, "%s", text_or_empty(text));
  if (game_type() == GAME_TYPE_ONLINE) {
    cut_at_line_break(message);
    // "emote ", the line feed and the terminator need 8 bytes beyond the message, so even the
    // longest message keeps its closing line feed.
    char line[CONSOLE_ARG_SIZE + 8];
    snprintf(line, sizeof line, "emote %s\n", message);
    net_send_or_lose(line);
    return;
  }
  const int controlled = get_local_state()->selected_player;
  // A selected_player of -1 or 0 passes 0 as the first argument; any other value, such as 3,
  // passes 1.
  show_player_emote(controlled != -1 && controlled != 0 ? 1 : 0, message, EMOTE_SECONDS);
}

void cmd_emote(const uint16_t *argument) { run_worker(argument, console_emote); }

void cmd_unknown(const uint16_t *) { say(UNKNOWN_COMMAND); }

// ---- chat tabs ----

void console_addtab(const char *name) {
  const char *caption = text_or_empty(name);
  const int tab = open_chat_tab(caption);
  // Nothing has been selected or renamed yet at this point, so a refusal leaves the current tab as
  // it was.
  if (tab == -1) {
    say("no more tabs available");
    return;
  }
  chat_select_tab(tab);
  select_chat_tab_widget(tab);
  set_chat_tab_caption(tab, caption);
  // submit_chat_line takes a tab's name as a whisper partner only in state 2; with state 4, lines
  // typed in this tab are said to the room.
  chat_set_tab_state(tab, CONSOLE_TAB_STATE);
  chat_set_tab_name(tab, caption);
  chat_clear_tab_lines(tab);
}

void cmd_addtab(const uint16_t *argument) { run_worker(argument, console_addtab); }

void cmd_closetab(const uint16_t *) {
  const int tab = chat_current_tab();
  if (tab == MAIN_TAB) {
    say("main tab can't be closed");
  } else if (tab > MAIN_TAB && tab <= CHAT_TAB_LAST) {
    close_chat_tab(tab);
  }
}

// ---- account: the password is never printed ----

void console_rememberme() {
  const char *pending_user = get_pending_login_user();
  const char *pending_password = get_pending_login_password();
  // A pending pair replaces the current login only when both halves are filled in, and it must do
  // so before save_account reads the login back.
  if (pending_user[0] && pending_password[0]) {
    set_login_user(pending_user);
    set_login_password(pending_password);
  }
  say(save_account(get_login_user(), get_login_password(), true) == 0 ? "Your account is remembered!" : LOGIN_NOT_STORED);
}

void console_forgetme() {
  char user[LOGIN_TEXT_UNITS];
  char password[LOGIN_TEXT_UNITS];
  // Both texts are copied before the login is cleared, because save_account still needs the old
  // pair to store it with remember off.
  snprintf(user, sizeof user, "%s", get_login_user());
  snprintf(password, sizeof password, "%s", get_login_password());
  forget_login();
  set_login_user("");
  set_login_password("");
  const int result = save_account(user, password, false);
  explicit_bzero(password, sizeof password);
  say(result == 0 ? "Your account is forgotten!" : LOGIN_NOT_STORED);
}

void cmd_rememberme(const uint16_t *) { console_rememberme(); }
void cmd_forgetme(const uint16_t *) { console_forgetme(); }

// ---- buddies ----

namespace {

void buddy_command(const uint16_t *argument, int (*command)(const char *, char *, int)) {
  char name[CONSOLE_ARG_SIZE];
  console_argument(argument, name, sizeof name);
  char message[CONSOLE_ARG_SIZE + 64];
  command(name, message, sizeof message);
  // message is not initialised here, so command has to write at least an empty text into it on
  // every path.
  if (message[0]) say(message);
}

}  // namespace

void cmd_addbuddy(const uint16_t *argument) { buddy_command(argument, buddy_add_command); }
void cmd_removebuddy(const uint16_t *argument) { buddy_command(argument, buddy_remove_command); }

void cmd_listbuddy(const uint16_t *) {
  const char *name = buddy_first();
  if (!name) {
    say("You didn't add any buddy yet. Use /addbuddy or /ab to add one.");
    say("e.g.: /addbuddy ziz");
    return;
  }
  say("Your buddies:");
  // The count starts at 1 for the heading, so three buddies need 4 lines. The view is only ever
  // enlarged here, whereas the help listings set it to their own count even when that is smaller.
  int printed = 1;
  for (; name; name = buddy_next()) {
    say(name);
    printed++;
  }
  if (visible_lines() < printed) set_visible_lines(printed);
}

// ---- help ----

void console_help_list(const char *text) {
  const char *t = text_or_empty(text);
  if (!strcmp(t, "set")) {
    for (const RuleRow &rule : rule_table) {
      // A row without a name ends the rules early.
      if (!rule.name) break;
      say(format_message("%s[%s]", rule.name, rule.short_name));
    }
    set_visible_lines(RULE_TABLE_ROWS);
  } else if (!strcmp(t, "full")) {
    const int printed = help_full();
    // A listing that printed nothing must not shrink the chat to 0 lines.
    if (printed) set_visible_lines(printed);
  }
}

void cmd_help(const uint16_t *argument) {
  if (argument[0]) {
    run_worker(argument, console_help_list);
    return;
  }
  const int printed = help_short();
  if (printed) set_visible_lines(printed);
}

void cmd_fullhelp(const uint16_t *) { console_help_list("full"); }

// ---- scripts ----

int load_script(const char *request) {
  LuaHost *host = get_lua_host();
  // The hook has to fire before the load, while the scripts that are being left can still answer
  // it.
  lua_hook_leave_game(host);
  return lua_load_script(host, text_or_empty(request));
}

void console_loadscript(const char *request) {
  if (load_script(request) != 0) say(format_message("Error loading script: %s", text_or_empty(request)));
}

void cmd_loadscript(const uint16_t *argument) { run_worker(argument, console_loadscript); }

void cmd_removehooks(const uint16_t *argument) {
  char name[CONSOLE_ARG_LARGE_SIZE];
  console_argument(argument, name, sizeof name);
  // The row is REQUIRED, so the dispatcher answers a missing name itself and does not call this
  // handler with an empty argument.
  lua_remove_hooks(get_lua_host(), name);
}
