#include "match/room_lines.h"

#include <cstdio>
#include <cstring>

#include "net/dispatch.h"
#include "net/services.h"
#include "net/user_list.h"
#include "scene/overlays.h"
#include "scene/scene.h"
#include "script/chat/chat.h"
#include "sim/game_state.h"
#include "sim/global_objects.h"
#include "sim/message_types.h"
#include "sim/number_lists.h"
#include "sim/server_lines.h"
#include "sim/util.h"

namespace {

// The argument text trimmed (trim_whitespace) in a copy; a line is at most
// NET_LINE_MAX characters.
struct Trimmed {
  char buffer[NET_LINE_MAX + 1];
  const char *text;
  explicit Trimmed(const char *args) {
    n_strncpyz(buffer, args ? args : "", static_cast<int>(sizeof buffer));
    text = trim_whitespace(buffer);
  }
};

int main_tab() { return chat_main_tab(); }

void print_in_tab(int tab, const char *text, int type) { chat_print_tab(tab, text, type); }

// ---- the room's lists ----

// Splits names into list from slot `first` on, as split_name_list_flags lays them
// out (it needs one slot past the last); the list keeps the slots before first.
// flags (USER_LIST_NAMES + 1 entries, zeroed) gets each name's state digit when
// given. Returns the first empty slot at or after first.
int split_into_list(UserList *list, const char *text, int first, int *flags) {
  char names[USER_LIST_NAMES + 1][NAME_SLOT_SIZE] = {};
  static_assert(NAME_SLOT_SIZE == USER_NAME_SIZE, "the split fills the list's own slots");
  memcpy(names, list->names, sizeof list->names);
  // A line end the server sent with the last name is no part of it.
  char line[NET_LINE_MAX + 1];
  n_strncpyz(line, text ? text : "", static_cast<int>(sizeof line));
  size_t n = strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
  if (flags)
    split_name_list_flags(line, names, flags, first, USER_LIST_NAMES);
  else
    split_name_list(line, names, first, USER_LIST_NAMES);
  memcpy(list->names, names, sizeof list->names);
  int next = first;
  while (next < USER_LIST_NAMES && list->names[next][0] != '\0') next++;
  return next;
}

void on_users(int id, const char *args) {
  UserList *list = global_object<UserList>(SLOT_ROOM_USERS);
  if (!list || id < 0 || id >= USER_LIST_NAMES) return;
  if (id == 0) list->clear();
  get_local_state()->num_room_users = split_into_list(list, args, id, nullptr);
}

// The spectators of the game room: chat tab 0's list, each name with its state
// digit.
void on_specstate(int, const char *args) {
  UserList *lists = global_object<UserList>(SLOT_TAB_USERS);
  if (!lists) return;
  UserList *list = &lists[0];
  memset(list->state1, 0, sizeof list->state1);
  memset(list->state2, 0, sizeof list->state2);
  memset(list->state4, 0, sizeof list->state4);
  int flags[USER_LIST_NAMES + 1] = {};
  const int count = split_into_list(list, args, 0, flags);
  for (int i = 0; i < count; i++) list->set_state(i, flags[i]);
  get_local_state()->num_spectators = count;
}

void on_ignored(int, const char *) {}

// "CLIENTS 2;<fighter 0>\t<fighter 1>": the fighters' names. A name the line lacks
// leaves that fighter's name alone.
void on_clients(int id, const char *args) {
  if (id != 2) return;
  char names[3][NAME_SLOT_SIZE] = {};
  split_name_list(args ? args : "", names, 0, 2);
  for (int f = 0; f < 2; f++) {
    const char *name = trim_whitespace(names[f]);
    if (name[0] != '\0') set_player_name(f, name);
  }
}

// ---- what is said ----

void on_say(int id, const char *args) {
  const Trimmed message(args);
  const int type = id == 0 ? MSGTYPE_SERVER : id == get_own_client_id() ? MSGTYPE_PLAYER : MSGTYPE_USER;
  print_in_tab(main_tab(), message.text, type);
}

// A whisper's name: the sender's name and a colon, at most 32 characters.
constexpr int WHISPER_NAME_CHARS = 32;
// What a whisper line shows is cut at the chat's 299 characters anyway.
constexpr int WHISPER_SHOWN_SIZE = 512;

void print_whisper_in_tab(int tab, const char *name, const char *message) {
  char shown[WHISPER_SHOWN_SIZE];
  snprintf(shown, sizeof shown, "%s: %s", name, message);
  print_in_tab(tab, shown, MSGTYPE_USER);
  chat_set_tab_state(tab, 2);
}

void print_whisper_in_main_tab(const char *name, const char *message) {
  char shown[WHISPER_SHOWN_SIZE];
  snprintf(shown, sizeof shown, "*%s %s", name, message);
  print_in_tab(main_tab(), shown, MSGTYPE_WHISPER);
}

// The tab named tab_name, bound to party, or a new whisper tab for party with that
// name; -1 when none exists and all eight are in use.
int whisper_tab(int party, const char *tab_name) {
  const int named = chat_find_tab_by_name(tab_name);
  if (named >= 0) {
    chat_set_tab_player(named, party);
    return named;
  }
  return chat_open_whisper_tab(party, tab_name);
}

// "WHISPER <line id>;<sender id> *<name>: <message>". The line's id is the
// receiver; a whisper this client sent comes back with its own id as sender.
void on_whisper(int id, const char *args) {
  const Trimmed whole(args);
  const int own = get_own_client_id();
  int sender = 0;
  char name[WHISPER_NAME_CHARS + 1] = "";
  char message[NET_LINE_MAX + 1] = "";
  // Every field has its width: a line holds at most NET_LINE_MAX characters.
  // The sender as "%i" reads it, saturated.
  const char *rest = scan_int(args ? args : "", &sender);
  if (rest) sscanf(rest, " *%32s %2048[^\n]", name, message);
  static_assert(NET_LINE_MAX == 2048, "the message's width is the line's");
  // A line end the server put before the line feed is no part of the message.
  size_t m = strlen(message);
  while (m > 0 && (message[m - 1] == '\r' || message[m - 1] == ' ' || message[m - 1] == '\t')) message[--m] = '\0';

  int party = sender;
  if (sender == own) {
    if (id == own) {
      print_in_tab(main_tab(), whole.text, MSGTYPE_WHISPER);
      return;
    }
    party = id;
  }
  size_t n = strlen(name);
  if (n <= 2) {
    print_in_tab(main_tab(), whole.text, MSGTYPE_WHISPER);
    return;
  }
  name[n - 1] = '\0';  // the colon after the name

  const int bound = chat_find_tab_by_player(party);
  if (bound >= 0) {
    print_whisper_in_tab(bound, name, message);
    return;
  }
  if (id == own) {
    // The answer to a whisper this client sent: it goes where the player whispered.
    char target[WHISPER_NAME_CHARS];
    n_strncpyz(target, net_whisper_target(), static_cast<int>(sizeof target));
    if (target[0] == '\0') {
      print_whisper_in_main_tab(name, message);
      return;
    }
    const int tab = whisper_tab(party, target);
    if (tab >= 0)
      print_whisper_in_tab(tab, name, message);
    else
      print_whisper_in_main_tab(name, message);
    net_set_whisper_target("");
    return;
  }
  const int tab = whisper_tab(party, name);
  if (tab >= 0)
    print_whisper_in_tab(tab, name, message);
  else
    print_whisper_in_main_tab(name, message);
}

// The server's text as the screen shows it: its control bytes written out.
struct Shown {
  char text[4 * NET_LINE_MAX + 1];
  explicit Shown(const char *args) { escape_control_text(Trimmed(args).text, text, sizeof text); }
};

void on_centerprint(int, const char *args) {
  const Shown message(args);
  set_center_message(CENTERPRINT_FONT, TEXT_COLOUR_ROW_DEFAULT, CENTERPRINT_SECONDS, message.text, nullptr,
                     nullptr, 0);
}

// The line reaches the emote whole: it holds the longest line the connection reads.
static_assert(NET_LINE_MAX < EMOTE_LINE_SIZE, "an EMOTE line's text is read whole");

void on_emote(int id, const char *args) { handle_emote_line(id, args); }

// clang-format off
const NetHandlerRow room_handlers[] = {
  {"USERS",       on_users},
  {"SPECSTATE",   on_specstate},
  {"SPECS",       on_ignored},
  {"INFO",        on_ignored},
  {"CLIENTS",     on_clients},
  {"SAY",         on_say},
  {"WHISPER",     on_whisper},
  {"CENTERPRINT", on_centerprint},
  {"EMOTE",       on_emote},
};
// clang-format on

}  // namespace

void install_room_commands() {
  net_install_column(NET_READER_GAME_SERVER, room_handlers,
                     static_cast<int>(sizeof room_handlers / sizeof room_handlers[0]));
}
