/*
 * Keeps the client links to lobby servers alive in small steps. A join stores its plan and
 * credentials in the link, which then works through the plan's targets, by look-up and connect,
 * over later passes until one answers and the log-in goes out. Once a link is up, a poll flushes
 * pending output, may read a line and run its handler from the command table, and pings when due.
 * Handlers write to state that the links share, such as the kept texts and the bout lists. The
 * line buffers are shared too, so links must be polled one at a time, and nothing is polled before
 * the links are created.
 */
#include "net/lobby_links.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "net/account.h"
#include "net/bout_lines.h"
#include "net/connection.h"
#include "net/dispatch.h"
#include "net/lobby_bouts.h"
#include "net/md5.h"
#include "net/net_events.h"
#include "net/services.h"
#include "net/user_list.h"
#include "sim/game_state.h"
#include "sim/global_objects.h"
#include "sim/message_types.h"
#include "sim/number_lists.h"
#include "sim/util.h"

namespace {

long long system_seconds() { return static_cast<long long>(time(nullptr)); }

LobbyClock lobby_clock = system_seconds;

// Banner, INFO, CLIENTS, NEWGAME, DESC: shared by the four links.
constexpr int KEPT_TEXTS = 5;
// A slot whose first byte is zero holds nothing. The links write to the same slots, so a newer
// text from one link replaces an unprinted one from another.
char kept_texts[KEPT_TEXTS][LOBBY_KEPT_TEXT_SIZE];
enum { KEPT_BANNER, KEPT_INFO, KEPT_CLIENTS, KEPT_NEWGAME, KEPT_DESC };

// Rebuilds the line from its parsed parts. A result over 1023 characters is cut at its end, which
// loses the closing newline.
void keep_text(int slot, const char *word, int id, const char *args) {
  snprintf(kept_texts[slot], sizeof kept_texts[slot], "%s %i; %s\n", word, id, args);
}

// A kept text or a bout entry with every byte written as "\xHH".
constexpr int SHOWN_TEXT_SIZE = 4 * LOBBY_KEPT_TEXT_SIZE + 1;

// The texts are the lobby's: their control bytes never reach the terminal.
void print_kept_texts() {
  // The worst case fits: 1023 kept characters at four bytes each make 4092, plus the zero, within
  // the 4097 bytes here.
  char shown[SHOWN_TEXT_SIZE];
  for (char *text : kept_texts) {
    if (!text[0]) continue;
    fputs(escape_control_text(text, shown, sizeof shown), stdout);
    // Emptied once printed, so the next INFO does not repeat a text that has not arrived again.
    text[0] = '\0';
  }
  fflush(stdout);
}

void lobby_cmd_kelmorad(int, int, const char *) {
  snprintf(kept_texts[KEPT_BANNER], sizeof kept_texts[KEPT_BANNER], "KELMORAD 30\n");
}
void lobby_cmd_info(int, int id, const char *args) {
  // Kept before printing, so this INFO is part of its own output. Slot order decides the rest: the
  // banner comes before it, and CLIENTS, NEWGAME and DESC after it, whatever order they arrived
  // in.
  keep_text(KEPT_INFO, "INFO", id, args);
  print_kept_texts();
}
void lobby_cmd_clients(int, int id, const char *args) { keep_text(KEPT_CLIENTS, "CLIENTS", id, args); }
void lobby_cmd_newgame(int, int id, const char *args) { keep_text(KEPT_NEWGAME, "NEWGAME", id, args); }
void lobby_cmd_desc(int, int id, const char *args) { keep_text(KEPT_DESC, "DESC", id, args); }

void lobby_cmd_specs(int, int, const char *args) {
  char names[USER_LIST_NAMES + 1][NAME_SLOT_SIZE] = {};
  split_name_list(args, names, 0, USER_LIST_NAMES);
  UserList *room = global_object<UserList>(SLOT_ROOM_USERS);
  if (room) room->clear();
  int count = 0;
  // Counting stops at the first empty name; the array starts zeroed, so rows the split did not
  // fill end the list. Without a room list the names are still counted, and the count is still
  // stored and printed.
  while (count < USER_LIST_NAMES && names[count][0]) {
    if (room) room->set_name(count, names[count]);
    count++;
  }
  get_local_state()->num_room_users = count;
  printf("found %i lurkers\n", count);
  fflush(stdout);
}

void lobby_cmd_say(int tab, int, const char *args) { NET_EVENT(lobby_message, tab, args, MSGTYPE_NONE); }

void lobby_cmd_bout(int, int id, const char *args) {
  BoutMember member;
  parse_bout_line(args, &member);
  // Must come before the store, which copies the whole member, prefix included.
  user_flag_prefix(member.user_flags, member.flag_prefix);
  store_bout_entry(id, &member, get_lobby_bouts_staging(), get_lobby_bouts());
  // The live list is printed after each BOUT line, not just the closing one. While a run is still
  // filling staging, this shows the list of the run before it.
  const Bout *live = get_lobby_bouts();
  char name[SHOWN_TEXT_SIZE];
  char caption[SHOWN_TEXT_SIZE];
  for (int i = 0; i < BOUT_LIST_SIZE && live[i].name[0]; i++) {
    printf("%i %s %s %i\n", i, escape_control_text(live[i].name, name, sizeof name),
           escape_control_text(live[i].caption, caption, sizeof caption), live[i].client_id);
  }
  fflush(stdout);
}

// One buffer for the line a poll reads: the links are polled one after another
// on the main thread.
char line_buffer[SERVER_LINE_SIZE];
// Handlers get a pointer into this buffer, and the next parsed line overwrites it, so text that
// must last has to be copied.
char args_buffer[LOBBY_ARGS_SIZE];

LobbyConnection *links;
// Written by joined() for looked-up targets only, so a FORWARD, which connects to a fixed address,
// leaves it alone.
char remembered_host[LOBBY_CREDENTIAL_SIZE];

}  // namespace

// clang-format off
const LobbyCommand lobby_message_table[] = {
  {59, "KELMORAD", lobby_cmd_kelmorad},
  {68, "INFO",     lobby_cmd_info},
  {60, "SERVER",   nullptr},
  {6,  "ID",       nullptr},
  {69, "CLIENTS",  lobby_cmd_clients},
  {0,  "NEWGAME",  lobby_cmd_newgame},
  {71, "DESC",     lobby_cmd_desc},
  {9,  "SPECS",    lobby_cmd_specs},
  {10, "SAY",      lobby_cmd_say},
  {LOBBY_CODE_FORWARD, "FORWARD", nullptr},
  {8,  "BOUT",     lobby_cmd_bout},
  {-1, nullptr,    nullptr},
};
// clang-format on

void set_lobby_clock(LobbyClock clock) { lobby_clock = clock ? clock : system_seconds; }

const char *lobby_kept_text(int i) { return i >= 0 && i < KEPT_TEXTS ? kept_texts[i] : ""; }
void clear_lobby_kept_texts() {
  for (char *text : kept_texts) text[0] = '\0';
}

// For "FORWARD 1; host:5000" the word is "FORWARD", the number 1 and the argument " host:5000",
// its leading space kept. That row has no handler, so just its code, 70, comes back and the caller
// acts on it.
int lobby_parse_cmd(int tab, const LobbyCommand *table, const char *line, int *id, char *args_out,
                    int args_size) {
  // Emptied first, so a comment, an unknown word or a line without ';' cannot leave the previous
  // line's argument behind.
  if (args_out && args_size > 0) args_out[0] = '\0';
  if (!line || line[0] == '#') return LOBBY_CODE_COMMENT;
  char word[256] = "";
  int number = 0;
  // Stays 0 when no word matches. "%n" does not count towards sscanf's result, so 1 means that a
  // word was read. A line that starts with a blank or ';' gives an empty word and ends as unknown.
  int word_end = 0;
  // The number as "%i" reads it (0x, octal), saturated: the game server's lines' own reader.
  if (sscanf(line, "%255[^ \t;]%n", word, &word_end) != 1 || !scan_int(line + word_end, &number)) {
    report_peer_line("parse_cmd wrong start", line);
  }
  if (id) *id = number;
  const LobbyCommand *row = table;
  while (row->word && strcmp(row->word, word) != 0) row++;
  if (!row->word) return LOBBY_CODE_UNKNOWN;
  const char *semicolon = strchr(line, ';');
  if (semicolon && args_out && args_size > 0) snprintf(args_out, static_cast<size_t>(args_size), "%s", semicolon + 1);
  if (row->handler) row->handler(tab, number, args_out ? args_out : "");
  return row->code;
}

const char *format_mlogin_line(const char *user, const char *password) {
  static char line[MLOGIN_LINE_SIZE];
  char name[LOBBY_CREDENTIAL_SIZE];
  snprintf(name, sizeof name, "%s", user ? user : "");
  // A line break in the name would end the command early and turn the rest into a second line.
  remove_line_breaks(name);
  char digest[MD5_HEX_SIZE];
  md5_hex(password ? password : "", digest, sizeof digest);
  // The longest line is 7 + 255 + 1 + 32 + 3 = 298 characters, well within the buffer.
  snprintf(line, sizeof line, "mlogin %s %s %llu\n", name, digest, 0ULL);
  return line;
}

// ---- one link ----

// A fresh link has no account: every connect brings the one it logs in with.
LobbyConnection::LobbyConnection() : connection_(new ServerConnection) {}

LobbyConnection::~LobbyConnection() {
  // The connection's close says "QUIT" to a live peer, once.
  connection_->disconnect();
  delete connection_;
}

void LobbyConnection::log_in() {
  // Counted from the log-in, so the first PING goes out 20 seconds after it at the earliest.
  ping_deadline_ = lobby_clock() + LOBBY_PING_SECONDS;
  send_line(format_mlogin_line(user_, password_));
  send_line("SPEC\n");
}

int LobbyConnection::connect(const char *address, const char *user, const char *password) {
  // Zeroed, so room and caption stay empty: joined() then sends no join line and leaves the tab as
  // it is.
  LobbyLinkJoin plan = {};
  snprintf(plan.targets[0].host, sizeof plan.targets[0].host, "%s", address ? address : "");
  plan.targets[0].fixed = true;
  plan.count = 1;
  return join(plan, user, password);
}

int LobbyConnection::join(const LobbyLinkJoin &plan, const char *user, const char *password) {
  // The link's own pair may be handed back (a FORWARD): copied through a buffer.
  char pair[2][LOBBY_CREDENTIAL_SIZE];
  snprintf(pair[0], sizeof pair[0], "%s", user ? user : "");
  snprintf(pair[1], sizeof pair[1], "%s", password ? password : "");
  memcpy(user_, pair[0], sizeof user_);
  memcpy(password_, pair[1], sizeof password_);
  // The buffer held the password, so it is wiped and not left on the stack.
  explicit_bzero(pair, sizeof pair);
  plan_ = plan;
  if (plan_.count > LOBBY_LINK_TARGETS) plan_.count = LOBBY_LINK_TARGETS;
  next_target_ = 0;
  forwards_ = 0;
  try_targets();
  return is_connecting() || connection_->is_connected() ? 0 : 1;
}

// Each failing path goes through target_failed(), which advances next_target_, so the loop must
// end. It returns early with a target under way or joined, and falls out with the stage idle when
// the plan is used up.
void LobbyConnection::try_targets() {
  stage_ = STAGE_IDLE;
  lookup_.cancel();
  while (next_target_ < plan_.count) {
    const LobbyLinkJoin::Target &target = plan_.targets[next_target_];
    if (target.fixed) {
      if (start_connect(target.host)) return;
      continue;
    }
    // 1 means the look-up is under way, 0 that the address is already there, and anything else
    // that it failed.
    const int looked_up = lookup_.begin(target.host);
    if (looked_up == 1) {
      stage_ = STAGE_LOOKUP;
      return;
    }
    if (looked_up != 0) {
      target_failed(true);
    } else if (start_connect_looked_up()) {
      return;
    }
  }
}

bool LobbyConnection::start_connect(const char *address) {
  const int started = connection_->begin_connect(address, LOBBY_LINK_CONNECT_TIMEOUT);
  if (started == 1) {
    stage_ = STAGE_CONNECT;
    return true;
  }
  if (started == 0) {
    joined();
    return true;
  }
  target_failed(false);
  return false;
}

bool LobbyConnection::start_connect_looked_up() {
  // The 16 extra bytes hold the colon, any int (at most 11 characters) and the zero.
  char address[ENDPOINT_IP_SIZE + 16];
  snprintf(address, sizeof address, "%s:%i", lookup_.address(), net_online_config()->lobby_port);
  return start_connect(address);
}

void LobbyConnection::target_failed(bool lookup) {
  if (lookup) {
    NET_EVENT(lobby_message, tab, "Bug: invalid url", MSGTYPE_INGAME);
  } else {
    fputs("network init failed\n", stderr);
  }
  stage_ = STAGE_IDLE;
  // The one place that moves to the next target. Call it once per failure and before
  // try_targets(), or a target is skipped or tried again.
  next_target_++;
}

void LobbyConnection::joined() {
  stage_ = STAGE_IDLE;
  log_in();
  if (plan_.room[0]) {
    // "join " and the newline take 6 bytes around at most 255 of room, so with the zero 262 of the
    // 264 are used.
    char line[LOBBY_CREDENTIAL_SIZE + 8];
    snprintf(line, sizeof line, "join %s\n", plan_.room);
    send_line(line);
  }
  if (plan_.caption[0]) NET_EVENT(lobby_tab_opened, tab, plan_.caption);
  // Success does not advance next_target_, so it still points at the target that answered.
  const LobbyLinkJoin::Target &target = plan_.targets[next_target_];
  if (!target.fixed) snprintf(remembered_host, sizeof remembered_host, "%s", target.host);
}

void LobbyConnection::advance_connect(int wait_ms) {
  if (stage_ == STAGE_LOOKUP) {
    const int looked_up = lookup_.poll(wait_ms);
    if (looked_up == 1) return;
    if (looked_up != 0) {
      target_failed(true);
      try_targets();
    } else if (!start_connect_looked_up()) {
      try_targets();
    }
    return;
  }
  if (stage_ != STAGE_CONNECT) return;
  // If the connection has stopped connecting by some other route, the target counts as failed;
  // otherwise the stage would stay at STAGE_CONNECT.
  const int result = connection_->connecting() ? connection_->advance_connect(wait_ms) : -1;
  if (result == 1) return;
  if (result == 0) {
    joined();
    return;
  }
  target_failed(false);
  try_targets();
}

void LobbyConnection::follow_forward(const char *address) {
  if (forwards_ >= LOBBY_FORWARDS_MAX) {
    fprintf(stderr, "lobby FORWARD not followed: %i moves since the join\n", forwards_);
    return;
  }
  // The link moves as it is: the log-in and SPEC again, no room asked, the tab kept.
  const int followed = forwards_ + 1;
  // connect() goes through join(), which sets forwards_ to zero. The count is therefore taken
  // beforehand and put back afterwards, or the limit would never be reached.
  connect(address, user_, password_);
  forwards_ = followed;
}

int LobbyConnection::quit() {
  // Clearing the stage and the look-up keeps a later poll from carrying on with the abandoned
  // join.
  stage_ = STAGE_IDLE;
  lookup_.cancel();
  return connection_->disconnect();
}

int LobbyConnection::is_connected() const { return connection_->is_connected(); }

int LobbyConnection::send_line(const char *line) { return connection_->send_line(line) < 0 ? 1 : 0; }

void LobbyConnection::poll() { poll_with_input(true); }

void LobbyConnection::poll_with_input(bool input) {
  poll_calls++;
  advance_connect(0);
  if (!connection_->is_connected()) return;
  // Lines the link's socket could not take at once move on (or a link whose
  // server stopped reading is given up) whether or not anything arrived.
  if (connection_->flush_output() < 0) return;
  if (input && connection_->read_line(line_buffer, nullptr) == 0) {
    trim_whitespace(line_buffer);
    int id = 0;
    const int code = lobby_parse_cmd(tab, lobby_message_table, line_buffer, &id, args_buffer, sizeof args_buffer);
    // Followed only after the parse has returned, because the move starts a new connect on this
    // same link.
    if (code == LOBBY_CODE_FORWARD) {
      trim_whitespace(args_buffer);
      follow_forward(args_buffer);
    }
  }
  // Checked again, since the read may have found the peer gone or a FORWARD may have started a new
  // connect.
  if (connection_->is_connected() && lobby_clock() >= ping_deadline_) {
    // Set from the present time, not from the old deadline: a link due at 100 but polled at 150
    // pings once and is next due at 170, with no burst to catch up.
    ping_deadline_ = lobby_clock() + LOBBY_PING_SECONDS;
    puts("PING");
    fflush(stdout);
    send_line("PING\n");
  }
}

// ---- the four links ----

void create_lobby_links() {
  if (!links) links = new LobbyConnection[LOBBY_LINKS];
}

void destroy_lobby_links() {
  // delete[] ends the links in reverse order.
  delete[] links;
  // Lets lobby_link() return null and create_lobby_links() build a new set.
  links = nullptr;
}

LobbyConnection *lobby_link(int i) { return links && i >= 0 && i < LOBBY_LINKS ? &links[i] : nullptr; }

void poll_lobby_links() {
  if (!links) return;
  bool input[LOBBY_LINKS] = {};
  pollfd watched[LOBBY_LINKS];
  int owner[LOBBY_LINKS];
  int count = 0;
  for (int i = 0; i < LOBBY_LINKS; i++) {
    ServerConnection *connection = links[i].server_connection();
    if (!connection->is_connected()) continue;
    // A line already held by the connection would not make its socket readable, so such a link
    // skips the system call and reads directly.
    if (connection->input_waiting()) {
      input[i] = true;
      continue;
    }
    watched[count] = pollfd{connection->descriptor(), POLLIN, 0};
    // Maps the packed poll entries back to links: with links 0 and 2 watched, owner is {0, 2} and
    // watched[1] answers for link 2.
    owner[count++] = i;
  }
  if (count > 0) {
    if (poll(watched, static_cast<nfds_t>(count), 0) < 0) {
      // Interrupted or failed: every watched link reads, as its own poll would.
      for (int k = 0; k < count; k++) input[owner[k]] = true;
    } else {
      // Bytes, the peer's close or an error: read_line finds out which.
      for (int k = 0; k < count; k++) input[owner[k]] = watched[k].revents != 0;
    }
  }
  // Links without input are called too, because their connects, pending output and pings still
  // have to move on.
  for (int i = 0; i < LOBBY_LINKS; i++) links[i].poll_with_input(input[i]);
}

int advance_lobby_link_connects(int wait_ms) {
  if (!links) return 0;
  int under_way = 0;
  for (int i = 0; i < LOBBY_LINKS; i++) {
    if (!links[i].is_connecting()) continue;
    // One wait at most for the pass: the first link under way may take it.
    links[i].advance_connect(under_way ? 0 : wait_ms);
    if (links[i].is_connecting()) under_way = 1;
  }
  return under_way;
}

const char *lobby_remembered_host() { return remembered_host; }
void lobby_forget_host() { remembered_host[0] = '\0'; }

int lobby_link_join(const char *host, const char *room) {
  const int tab = net_chat_tab();
  // Only the first four tabs have a link of their own.
  LobbyConnection *link = lobby_link(tab);
  if (!link) {
    NET_EVENT(lobby_message, tab, format_message("No lobby link on chat tab %i", tab), MSGTYPE_INGAME);
    return 1;
  }
  LobbyLinkJoin plan = {};
  snprintf(plan.targets[0].host, sizeof plan.targets[0].host, "%s", host ? host : "");
  plan.count = 1;
  snprintf(plan.room, sizeof plan.room, "%s", room ? room : "");
  // Cleaned before the caption is copied from it, so both match and the join command stays a
  // single line.
  remove_line_breaks(plan.room);
  memcpy(plan.caption, plan.room, sizeof plan.caption);
  // Set before the join, which may fail or succeed at once and then writes to this tab.
  link->tab = tab;
  return link->join(plan, get_login_user(), get_login_password());
}
