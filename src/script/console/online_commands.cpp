#include "script/console/online_commands.h"

#include <cstdio>
#include <cstring>

#include "net/account.h"
#include "net/connection.h"
#include "net/services.h"
#include "net/worker.h"
#include "script/console/console.h"
#include "script/chat/chat.h"
#include "sim/file_policy.h"
#include "sim/game_state.h"
#include "sim/global_objects.h"
#include "sim/message_types.h"
#include "sim/number_lists.h"
#include "sim/util.h"

namespace {

// The chat shows at most this many lines; list never asks for more.
constexpr int LIST_VISIBLE_LINES_MAX = 18;
constexpr int WHISPER_MESSAGE_SIZE = 256;  // 255 characters of message and the terminator
constexpr int LOBBY_WORDS = 8;
// The port a host named alone is joined on: the command's own default, kept as
// players know it, although game servers listen on 20184 unless they say otherwise
// (where an address without a port goes everywhere else).
constexpr char CONNECT_DEFAULT_PORT[] = "22000";
constexpr long PORT_MAX = 65535;

// Every word a command reads from its argument fits: the argument itself holds at
// most CONSOLE_ARG_SIZE - 1 bytes. The reads below name this width.
using Word = char[CONSOLE_ARG_SIZE];
#define WORD_READ "%511s"
static_assert(CONSOLE_ARG_SIZE == 512, "WORD_READ's width is CONSOLE_ARG_SIZE - 1");

void say(const char *text) { chat_print(text, MSGTYPE_INGAME); }

int multiplayer() { return get_local_state()->game_type == GAME_TYPE_ONLINE; }

void set_visible_lines(int n) {
  chat_set_visible_lines(n);
}

ServerBrowser *server_browser() { return global_object<ServerBrowser>(SLOT_SERVER_BROWSER); }

// A row's handler: the argument in the locale's 8-bit set, then the worker.
void run_worker(const uint16_t *argument, void (*worker)(const char *)) {
  char text[CONSOLE_ARG_SIZE];
  console_argument(argument, text, sizeof text);
  worker(text);
}

// The server list's entries, each through its snapshot, in list order.
template <class Visit>
void for_each_room(Visit visit) {
  ServerBrowser *browser = server_browser();
  const int count = browser ? browser->entry_count() : 0;
  ServerListRecord room;
  for (int i = 0; i < count; i++) {
    ServerListEntry::snapshot(browser->entry(i), &room);
    visit(i, room);
  }
}

void list_lobby_endpoints() {
  char line[SERVER_HOST_SIZE + 64];
  for (int i = 0; i < LOBBY_ENDPOINTS; i++) {
    lobby_endpoint(i)->status_text(line, sizeof line);
    say(line);
  }
}

void console_pass(const char *text) {
  char line[CONSOLE_ARG_SIZE + 8];
  snprintf(line, sizeof line, "pass %s\n", text);
  net_send_or_lose(line);
}

// A pop-up worker: the sender with the name, in multiplayer only.
void in_multiplayer(int (*sender)(const char *), const char *name) {
  if (multiplayer()) sender(name ? name : "");
}

// "op", "deop", "stats": sent in any game type.
void send_with_name(const char *word, const char *name) {
  char line[CONSOLE_ARG_SIZE + 16];
  snprintf(line, sizeof line, "%s %s\n", word, name ? name : "");
  net_send_or_lose(line);
}

}  // namespace

// ---- server list ----

namespace {

// The listings /list waits to print while the fetch runs beside the frames: the
// chat's (one covers every /list to the chat meanwhile: they would all show the same
// rooms) and those of redirected /lists, each on a stream of its own that stays open
// after the command until the listing is written. A fixed number of files may wait.
constexpr int LISTINGS_WAITING_MAX = 4;
struct WaitingListings {
  bool chat = false;
  FILE *files[LISTINGS_WAITING_MAX] = {};
  int file_count = 0;
};
WaitingListings waiting_listings;

// Writes the listing to file, or to the chat (type 4) when file is null.
void print_listing(FILE *file) {
  int rooms = 0;
  int users = 0;
  char line[SERVER_HOST_SIZE + 2 * SERVER_TEXT_SIZE + 64];
  auto print = [file](const char *text) {
    if (file) {
      fprintf(file, "%s\n", text);
    } else {
      say(text);
    }
  };
  for_each_room([&](int i, const ServerListRecord &room) {
    if (room.has_server_line) {
      snprintf(line, sizeof line, "%s %i/%i %s", room.room_name, room.players, room.max_players,
               room.description);
      users += room.players;
    } else {
      snprintf(line, sizeof line, "#%i %s %i/%i No Connection..", i + 1, room.address, room.players,
               room.max_players);
    }
    print(line);
    rooms++;
  });
  snprintf(line, sizeof line, "# concurrent users : %i", users);
  print(line);
  set_visible_lines(rooms < LIST_VISIBLE_LINES_MAX ? rooms : LIST_VISIBLE_LINES_MAX);
}

// The fetch has ended: every waiting listing is written, each file closed. A list
// server that never ended its list within the fetch's limit, or one whose list was
// cut (rooms past the last the game keeps, a line it cannot read), is said in the
// chat (once, whichever listings waited): what was listed is only what came before.
void print_waiting_listings() {
  WaitingListings listings = waiting_listings;
  waiting_listings = WaitingListings{};
  if (listings.chat) print_listing(nullptr);
  for (int i = 0; i < listings.file_count; i++) {
    print_listing(listings.files[i]);
    // A listing the disk did not take is said, not left as a short file.
    const bool failed = ferror(listings.files[i]) != 0;
    if (fclose(listings.files[i]) != 0 || failed) say("The server list could not be written to its file");
  }
  ServerBrowser *browser = server_browser();
  if (!browser) return;
  switch (browser->last_fetch_end()) {
    case SERVER_LIST_TIMED_OUT:
      say(format_message("The server list did not end within %i s", (browser->fetch_limit_ms + 999) / 1000));
      break;
    case SERVER_LIST_CUT_AT_ROOMS:
      say(format_message("The server list was longer than the game keeps: cut at %i rooms", SERVER_LIST_MAX));
      break;
    case SERVER_LIST_BAD_LINE:
      say(format_message("The server list was cut after %i rooms: a line over %i bytes or with a zero byte",
                         browser->entry_count(), SERVER_LINE_LONGEST));
      break;
    case SERVER_LIST_ENDED: break;
  }
}

// A stream of its own on the redirection's file, open after the command ends; null
// when none can be had.
FILE *keep_redirection(FILE *out) { return file_policy_dup_stream(out); }

}  // namespace

void console_list() {
  // The list is fetched beside the frames; the listing follows once the fetch has
  // ended, to where this command's output goes (the chat, or its redirection's file).
  if (FILE *out = console_out_file()) {
    FILE *kept = waiting_listings.file_count < LISTINGS_WAITING_MAX ? keep_redirection(out) : nullptr;
    if (!kept) {
      say("The server list is still being fetched");
      return;
    }
    waiting_listings.files[waiting_listings.file_count++] = kept;
  } else {
    waiting_listings.chat = true;
  }
  after_server_list_refresh(print_waiting_listings);
}

void console_search(const char *pattern) {
  if (!pattern) pattern = "";
  char wanted[CONSOLE_ARG_SIZE];
  snprintf(wanted, sizeof wanted, "%s", pattern);
  say(format_message("Searching for %s", wanted));
  const bool everyone = strcmp(wanted, "*") == 0;
  ascii_to_lower(wanted);
  int matches = 0;
  for_each_room([&](int, const ServerListRecord &room) {
    for (int c = 0; c < SERVER_CLIENT_SLOTS && room.clients[c][0]; c++) {
      char name[SERVER_CLIENT_NAME_SIZE];
      snprintf(name, sizeof name, "%s", room.clients[c]);
      ascii_to_lower(name);
      if (!everyone && !strstr(name, wanted)) continue;
      char line[SERVER_TEXT_SIZE + SERVER_CLIENT_NAME_SIZE + 2];
      snprintf(line, sizeof line, "%s %s", room.room_name, room.clients[c]);
      console_print(line, MSGTYPE_INGAME);
      matches++;
    }
  });
  if (matches > 0) set_visible_lines(matches + 2);
}

void cmd_list(const uint16_t *) { console_list(); }

void cmd_refresh(const uint16_t *) {
  say("refreshing server list");
  start_server_list_refresh();
}

void cmd_search(const uint16_t *argument) { run_worker(argument, console_search); }

// ---- rooms and connections ----

void console_join(const char *room) { join_lobby_room(room ? room : ""); }

namespace {

void connect_host_unresolved(const char *host) {
  say(format_message("Error: invalid url %s", host));
  console_print_usage("connect");
}

// The words of a connect line: the host, the port (the default when left out) and
// the lobby's address (empty when left out).
struct ConnectWords {
  Word host = "";
  Word port = "";
  Word lobby = "";
};

bool is_port(const char *text) {
  long value = 0;
  for (const char *c = text; *c; c++) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + (*c - '0');
    if (value > PORT_MAX) return false;
  }
  return text[0] != '\0' && value >= 1;
}

// False for text out of the command's forms. "host:port" is the form a player
// coming from an address bar types; read as a host it was looked up as a name and
// shown joined to the default port ("Connecting to h:p:22000") before failing.
bool read_connect_words(const char *text, ConnectWords *w) {
  const int words = sscanf(text ? text : "", WORD_READ " " WORD_READ " " WORD_READ, w->host, w->port, w->lobby);
  if (words < 1 || strchr(w->host, ':')) return false;
  if (words < 2) snprintf(w->port, sizeof w->port, "%s", CONNECT_DEFAULT_PORT);
  return is_port(w->port);
}

}  // namespace

bool connect_form(const uint16_t *argument) {
  char text[CONSOLE_ARG_SIZE];
  console_argument(argument, text, sizeof text);
  ConnectWords words;
  return read_connect_words(text, &words);
}

void console_connect(const char *text) {
  ConnectWords words;
  if (!read_connect_words(text, &words)) {
    console_print_usage("connect");
    return;
  }
  // The host is looked up beside the frames; its join follows with the dotted
  // address (and the lobby when a third word names one).
  join_game_server_named(words.host, words.port, words.lobby, connect_host_unresolved);
}

void cmd_join(const uint16_t *argument) { run_worker(argument, console_join); }
void cmd_connect(const uint16_t *argument) { run_worker(argument, console_connect); }
void cmd_reconnect(const uint16_t *) { join_game_server(net_last_game_server()); }
// The current chat tab's lobby link closes; a join in progress ends as well: the
// room it waits on is the link the player means to leave.
void cmd_disconnect(const uint16_t *) {
  net_end_join();
  lobby_link_close_current();
}

void console_lobby(const char *text) {
  Word words[LOBBY_WORDS] = {};
  sscanf(text ? text : "",
         WORD_READ " " WORD_READ " " WORD_READ " " WORD_READ " " WORD_READ " " WORD_READ " " WORD_READ
         " " WORD_READ,
         words[0], words[1], words[2], words[3], words[4], words[5], words[6], words[7]);
  const char *command = words[0];
  if (!command[0]) {
    say("Usage: /lobby help - show commands");
    return;
  }
  if (strcmp(command, "help") == 0) {
    say("/lobby scan - scan lobbies");
    say("/lobby use <index> - use lobby");
    say("/lobby list - list lobbies");
    return;
  }
  if (strcmp(command, "scan") == 0) {
    // The four connects run beside the frames; the list follows once each entry
    // has its fresh status.
    net_scan_lobbies(list_lobby_endpoints);
    return;
  } else if (strcmp(command, "use") == 0) {
    // Any word reads as its leading decimal number; none as 0.
    if (lobby_use_endpoint(leading_int(words[1])) != 0) say("invalid index");
  } else if (strcmp(command, "list") != 0) {
    return;
  }
  list_lobby_endpoints();
}

void cmd_lobby(const uint16_t *argument) { run_worker(argument, console_lobby); }

// ---- requests to the game server ----

void cmd_spec(const uint16_t *) {
  net_send_spec();
  say("joining spectators");
}
void cmd_enter(const uint16_t *) { net_send_enter(); }
void cmd_pass(const uint16_t *argument) { run_worker(argument, console_pass); }

void console_login(const char *text) {
  Word user = "", password = "";
  sscanf(text ? text : "", WORD_READ " " WORD_READ, user, password);
  set_pending_login_user(user);
  set_pending_login_password(password);
  net_send_login(user, password);
}

void cmd_login(const uint16_t *argument) { run_worker(argument, console_login); }

void console_whisper(const char *text) {
  if (!multiplayer()) return;
  Word name = "";
  // "%255c" takes up to 255 characters, blanks included, and adds no terminator:
  // the buffer starts zeroed and keeps its last byte.
  char message[WHISPER_MESSAGE_SIZE] = {};
  sscanf(text ? text : "", WORD_READ " %255c", name, message);
  net_send_whisper(name, message);
}

void cmd_whisper(const uint16_t *argument) { run_worker(argument, console_whisper); }

// ---- player pop-up menu ----

void console_kick(const char *name) { in_multiplayer(net_send_kick, name); }
void console_mute(const char *name) { in_multiplayer(net_send_mute, name); }
void console_unmute(const char *name) { in_multiplayer(net_send_unmute, name); }
void console_fspec(const char *name) { in_multiplayer(net_send_fspec, name); }
void console_fenter(const char *name) { in_multiplayer(net_send_fenter, name); }
void console_fknock(const char *name) { in_multiplayer(net_send_fknock, name); }
void console_nudgeup(const char *name) { in_multiplayer(net_send_nudgeup, name); }
void console_nudgedown(const char *name) { in_multiplayer(net_send_nudgedown, name); }
void console_specall(const char *) {
  if (multiplayer()) net_send_specall();
}
void console_scramble(const char *) {
  if (multiplayer()) net_send_scramble();
}
void console_op(const char *name) { send_with_name("op", name); }
void console_deop(const char *name) { send_with_name("deop", name); }
void console_stats(const char *name) { send_with_name("stats", name); }
