// The online services of the game server's room: joining, the log-in after the
// greeting and the lines the console and the player menu send.
#include "net/services.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "net/account.h"
#include "net/dispatch.h"
#include "net/login.h"
#include "net/net_events.h"
#include "net/worker.h"
#include "options/options.h"
#include "sim/bout.h"
#include "sim/game_state.h"
#include "sim/global_objects.h"
#include "sim/message_types.h"
#include "sim/util.h"

namespace {

// Copies a fixed-size text field, cut and terminated.
template <size_t N>
void copy_field(char (&dst)[N], const char *src) {
  const size_t length = strnlen(src, N - 1);
  memmove(dst, src, length);
  dst[length] = '\0';
}

}  // namespace

int net_is_connected() {
  ServerConnection *game_server = get_server_connection();
  return game_server && game_server->is_connected() ? 1 : 0;
}

int is_online_connected() { return get_local_state()->game_type == GAME_TYPE_ONLINE && net_is_connected(); }

int net_send_line(const char *text) {
  if (!net_is_connected()) return -1;
  return get_server_connection()->send_line(text);
}

void net_disconnect() {
  server_connection_quit(get_server_connection());
  clear_bouts();
  get_local_state()->num_room_users = 0;
  if (UserList *room_users = global_object<UserList>(SLOT_ROOM_USERS)) room_users->clear();
}

int net_disconnect_verbose() {
  LocalState *ls = get_local_state();
  ls->num_bouts = 0;
  ls->num_spectators = 0;
  const int was_up = net_is_connected();
  server_connection_quit(get_server_connection());
  if (!was_up) return 1;
  NET_EVENT(connection_notice, "disconnected", MSGTYPE_INGAME);
  return 0;
}

void net_address_text(char *out, int size) {
  if (ServerConnection *game_server = get_server_connection()) {
    game_server->address_text(out, size);
  } else {
    ServerConnection none;
    none.address_text(out, size);
  }
}

void net_reset_ping_timer() {
  LocalState *ls = get_local_state();
  // The clock wraps like the clock itself instead of overflowing.
  ls->ping_deadline = static_cast<int>(static_cast<unsigned>(ls->frame_tick) + NET_PING_INTERVAL_MS);
}

void net_send_ready() {
  if (net_send_line("READY\n") < 0) net_lost_contact();
  get_match_result()->ready_sent = 1;
}

int net_read_and_dispatch(ServerConnection *connection, char buffer[SERVER_LINE_SIZE], NetReader *reader) {
  int offset = 0;
  const int got = connection->read_line(buffer, &offset);
  if (got != 0) return got;
  const bool block_line = buffer[0] == 'P' && buffer[1] == '_';
  parse_cmd(NET_READER_GAME_SERVER, buffer, reader);
  if (offset > 0 && offset < SERVER_LINE_SIZE && (!block_line || reader->block_pending)) {
    parse_cmd(NET_READER_GAME_SERVER, buffer + offset, reader);
  }
  *reader = NetReader{};
  return 0;
}

// ---- lines to the game server ----

int net_send_or_lose(const char *line) {
  const int sent = net_send_line(line);
  if (sent < 0) net_lost_contact();
  return sent;
}

namespace {

// A line longer than any console argument with its word; longer ones are cut.
constexpr int NAMED_LINE_SIZE = 2048;
// The whisper and login lines' buffer.
constexpr int SHORT_LINE_SIZE = 512;

// Formats a line into out; a line cut by the buffer still ends with its line feed,
// so that the server never reads it together with the next one.
__attribute__((format(printf, 3, 4))) void format_line(char *out, int size, const char *format, ...) {
  va_list args;
  va_start(args, format);
  const int length = vsnprintf(out, static_cast<size_t>(size), format, args);
  va_end(args);
  if (length >= size) out[size - 2] = '\n';
}

// Caller text as it goes into a line: cut to out's size, line breaks removed.
void clean_text(const char *text, char *out, int size) {
  snprintf(out, static_cast<size_t>(size), "%s", text ? text : "");
  remove_line_breaks(out);
}

int send_named(const char *word, const char *name) {
  char text[NAMED_LINE_SIZE];
  clean_text(name, text, sizeof text);
  char line[NAMED_LINE_SIZE];
  format_line(line, sizeof line, "%s %s\n", word, text);
  return net_send_or_lose(line);
}

char whisper_target[32];
int chat_tab;
// Room for any address a console line can name (a cut one would be another host).
constexpr int JOIN_ADDRESS_SIZE = 1024;
char last_game_server[JOIN_ADDRESS_SIZE];

}  // namespace

int net_send_spec() { return net_send_or_lose("SPEC\n"); }
int net_send_enter() { return net_send_or_lose("ENTER\n"); }
int net_send_reset() { return net_send_or_lose("reset\n"); }
int net_send_specall() { return net_send_or_lose("specall\n"); }
int net_send_scramble() { return net_send_or_lose("scramble\n"); }
int net_send_kick(const char *name) { return send_named("kick", name); }
int net_send_mute(const char *name) { return send_named("mute", name); }
int net_send_unmute(const char *name) { return send_named("unmute", name); }
int net_send_fspec(const char *name) { return send_named("fspec", name); }
int net_send_fenter(const char *name) { return send_named("fenter", name); }
int net_send_fknock(const char *name) { return send_named("fknock", name); }
int net_send_nudgeup(const char *name) { return send_named("nudgeup", name); }
int net_send_nudgedown(const char *name) { return send_named("nudgedown", name); }
int net_send_centerprint(const char *text) { return send_named("centerprint", text); }

int net_send_nudge(const char *name) { return send_named("nudge", name); }
int net_send_rpg(const char *name) { return send_named("rpg", name); }
int net_send_matchmakemod(const char *mode) { return send_named("matchmakemod", mode); }
int net_send_lockdown() { return net_send_or_lose("lockdown\n"); }
int net_send_knockout() { return net_send_or_lose("knockout\n"); }

void remove_line_breaks(char *text) {
  if (!text) return;
  char *out = text;
  for (const char *p = text; *p; p++) {
    if (*p != '\r' && *p != '\n') *out++ = *p;
  }
  *out = '\0';
}

int net_send_whisper(const char *name_in, const char *message_in) {
  char name[SHORT_LINE_SIZE];
  char message[SHORT_LINE_SIZE];
  clean_text(name_in, name, sizeof name);
  clean_text(message_in, message, sizeof message);
  char line[SHORT_LINE_SIZE];
  format_line(line, sizeof line, "whisper %s %s\n", name, message);
  net_set_whisper_target(name);
  return net_send_or_lose(line);
}

int net_send_login(const char *user, const char *password) {
  if (!net_is_connected()) return -1;
  return net_send_mlogin(user, password);
}

int net_send_mlogin(const char *user, const char *password) {
  if (!net_is_connected()) return -1;
  return net_send_or_lose(format_mlogin_line(user, password));
}

int net_relogin() {
  if (!net_is_connected()) return -1;
  return net_send_mlogin(get_login_user(), get_login_password());
}

void net_send_stats() {
  if (FILE *stats = fopen(NET_STATS_PATH, "rb")) {
    bool lost = false;
    char line[4096];
    while (fgets(line, sizeof line, stats)) {
      if (net_send_line(line) < 0) {
        net_lost_contact();
        lost = true;
        break;
      }
    }
    fclose(stats);
    // Statistics that did not all reach the server stay for the next log-in.
    if (!lost) unlink(NET_STATS_PATH);
  }
  char name[32];
  clean_text(get_login_user(), name, sizeof name);
  char line[SHORT_LINE_SIZE];
  format_line(line, sizeof line, "TUTORIAL 0;%s %i\n", name, option_value(OPTION_BEGINNER));
  net_send_or_lose(line);
}

int net_send_version() {
  char line[64];
  format_line(line, sizeof line, "VERSION 0;%i %s\n", NET_VERSION_NUMBER, NET_VERSION_TEXT);
  return net_send_or_lose(line);
}

namespace {
// The join under way is over: the server greeted the client or started its game
// (defined with the joins).
void join_over();
}  // namespace

void net_on_version_ok() {
  join_over();
  if (net_is_connected()) net_send_mlogin(get_login_user(), get_login_password());
  net_send_stats();
  net_send_version();
  NET_EVENT(start_online_game);
}

int net_send_nick(const char *name_in) {
  char name[32];
  clean_text(name_in, name, sizeof name);
  sanitize_filename(name);
  if (!name[0]) copy_field(name, "Unnamed");
  set_login_user(name);
  char line[64];
  format_line(line, sizeof line, "NICK %s\n", name);
  return net_send_or_lose(line);
}

int net_chat_tab() { return chat_tab; }
void net_set_chat_tab(int tab) {
  if (tab >= 0 && tab < 8) chat_tab = tab;
}

const char *net_whisper_target() { return whisper_target; }
void net_set_whisper_target(const char *name) {
  if (name) copy_field(whisper_target, name);
}

// ---- joining game servers and lobby rooms ----

namespace {

char lobby_room[256];

// What the game-server connection is doing beside the frames: nothing, joining a
// game server, joining a lobby room through the endpoints, scanning them, or (for
// /connect) looking a host up before its join. One at a time: each start gives up
// the one under way.
// ANSWER: the link is up and the join not over yet: a game server that was reached
// has still to greet the client, or a lobby took the join line and its move to the
// room is awaited; lines go to the peer meanwhile (see answer_link_lost).
enum class ServerWork { NONE, JOIN, LOBBY_JOIN, ANSWER, SCAN, LOOKUP };
struct ServerJoin {
  ServerWork work = ServerWork::NONE;
  char address[JOIN_ADDRESS_SIZE] = {};  // the game server being joined
  char back[JOIN_ADDRESS_SIZE] = {};     // where a move that fails leads back; "" none
  char room[sizeof lobby_room] = {};     // the lobby room being joined
  // When the game server's join began (net_clock_ms): its greeting is due within
  // the connect's own limit from there.
  long long started_ms = 0;
  // The room remembered before a lobby's join that may still go unanswered, when
  // the join must be over (net_clock_ms), and the link that waits for its end.
  char previous_room[sizeof lobby_room] = {};
  long long answer_deadline = 0;
  const ServerConnection *answer_connection = nullptr;
  unsigned answer_link = 0;
  // The watched link is a lobby's (else a game server's); it was lost before the
  // join was over (its failure said).
  bool answer_from_lobby = false;
  bool answer_lost = false;
  // A line was refused while this join connects: said once a join.
  bool refusal_said = false;
  // A link was lost while the game was still the online game a join starts (no
  // game of the server's yet): the local game comes back on the next pass.
  bool lost_in_join_game = false;
  // /connect's look-up: the host, the port text and the lobby address that follow.
  NameLookup lookup;
  char host[JOIN_ADDRESS_SIZE] = {};
  // A port is at most five digits: longer text is cut here and then refused as a
  // port, and the looked-up address with it always fits a join's address.
  char port[16] = {};
  char lobby[JOIN_ADDRESS_SIZE] = {};
  void (*unresolved)(const char *host) = nullptr;
  void (*scan_done)() = nullptr;
};
ServerJoin server_join;

// The room's moves (FORWARD and JOIN) followed since the player's own last join
// or the last turn the player played, and whether the move past the bound was
// refused.
int moves_followed;
bool moves_refused;

void give_up_server_work() {
  if (server_join.work == ServerWork::LOBBY_JOIN || server_join.work == ServerWork::SCAN) lobby_fail_over_cancel();
  server_join.lookup.cancel();
  server_join.work = ServerWork::NONE;
  server_join.refusal_said = false;
  server_join.lost_in_join_game = false;
}

void say(const char *text) { NET_EVENT(connection_notice, text, MSGTYPE_INGAME); }

// A join whose link is not up yet: its look-up, its connect, or the lobby
// fail-over's (a scan's too, which connects the same connection). While a host is
// looked up the room the player is in stays its link: a loss of that link is a loss.
bool join_connecting() {
  ServerConnection *game_server = get_server_connection();
  switch (server_join.work) {
    case ServerWork::JOIN: return game_server && game_server->connecting();
    case ServerWork::LOOKUP: return !(game_server && game_server->is_connected());
    case ServerWork::LOBBY_JOIN:
    case ServerWork::SCAN: return true;
    case ServerWork::NONE:
    case ServerWork::ANSWER: return false;
  }
  return false;
}

void begin_game_server_join(const char *address_in, const char *back);

// The link just made is watched until the join is over (ANSWER): the join must be
// over by deadline, and a loss before then is the join's failure.
void watch_answer(bool from_lobby, long long deadline) {
  server_join.work = ServerWork::ANSWER;
  server_join.answer_from_lobby = from_lobby;
  server_join.answer_lost = false;
  server_join.answer_deadline = deadline;
  server_join.answer_connection = get_server_connection();
  server_join.answer_link = server_join.answer_connection ? server_join.answer_connection->links_made() : 0;
}

void game_server_joined() {
  // Only an address that was reached is where reconnect goes: a server that cannot
  // be reached (a bad redirect, a typing error) never replaces it.
  copy_field(last_game_server, server_join.address);
  say(format_message("Connected to %s", server_join.address));
  // Reached is not joined: a server that accepts and closes at once, or says
  // anything but its greeting and then nothing, would leave the player in the
  // online game the join started, waiting for a NEWGAME that never comes. Its
  // greeting (or its first game) ends the join, within the connect's own limit
  // counted from the join's start as the connect's is, whatever other lines come
  // meanwhile; a loss before then is the join's failure.
  watch_answer(false, server_join.started_ms + static_cast<long long>(GAME_SERVER_CONNECT_TIMEOUT) * 1000);
}

// A join that failed has said so: that is all there is to say about its link. A
// line sent afterwards finds no link to lose (none was made; the room left for
// the join was left on purpose) and adds no "Lost contact".
void join_failure_said(const char *text) {
  say(text);
  if (ServerConnection *game_server = get_server_connection()) game_server->first_report_of_loss();
}

// A join that failed with no room to go back to. The old room was left for it, and
// the online game leaving it started only waits for this server's NEWGAME, which
// will never come: greyed fighters, "Not Connected", "Waiting..", and keys and
// clicks that reach no one. Unlike a lost server's game, it holds no match to look
// at, so the game falls back from online at once, through the game flow's own fall
// back (what Space over a replay and Ctrl+N do once the server is gone); the chat's
// "Failed to connect" line says why.
void join_failed_in_no_room() { NET_EVENT(join_failed_game); }

// A game server's join that failed: a move to a server that cannot be joined
// leaves the player where they came from; else in no room.
void lead_back_or_fall_back() {
  char back[JOIN_ADDRESS_SIZE];
  copy_field(back, server_join.back);
  if (back[0]) {
    begin_game_server_join(back, "");
  } else {
    join_failed_in_no_room();
  }
}

void game_server_join_failed(const char *reason) {
  server_join.work = ServerWork::NONE;
  join_failure_said(format_message("Failed to connect to %s %s", server_join.address, reason));
  lead_back_or_fall_back();
}

// The watched link was lost before the join was over (net_lost_contact said how):
// a lobby's room was never joined, and a game server's join failed like one that
// could not be reached, leading back where a move came from.
void answer_link_lost() {
  server_join.work = ServerWork::NONE;
  if (server_join.answer_from_lobby) {
    copy_field(lobby_room, server_join.previous_room);
    join_failed_in_no_room();
    return;
  }
  lead_back_or_fall_back();
}

// The watched link lost before the join was over: the failure said as a join's,
// with the reason the read or write gave ("connection closed" for a peer that just
// closed, which leaves no system text), the link closed.
void say_answer_link_lost(ServerConnection *game_server) {
  const char *reason = game_server && game_server->error_text()[0] ? game_server->error_text() : "connection closed";
  if (server_join.answer_from_lobby) {
    join_failure_said(format_message("Failed to connect to lobbies %s", reason));
  } else {
    join_failure_said(format_message("Failed to connect to %s %s", server_join.address, reason));
  }
  server_join.answer_lost = true;
  server_connection_quit(game_server);
  clear_bouts();
}

// Leaves the room and starts connecting to address; back: where a failure leads.
void begin_game_server_join(const char *address_in, const char *back) {
  give_up_server_work();
  // A copy first: reconnect hands over last_game_server itself.
  char address[JOIN_ADDRESS_SIZE];
  clean_text(address_in, address, sizeof address);
  copy_field(server_join.back, back ? back : "");
  copy_field(server_join.address, address);
  server_join.started_ms = net_clock_ms();
  set_room_name("game");
  net_leave_room();
  whisper_target[0] = '\0';
  ServerConnection *game_server = get_server_connection();
  if (!game_server) {
    game_server_join_failed("no game-server connection");
    return;
  }
  say(format_message("Connecting to %s", address));
  const int started = game_server->begin_connect(address, GAME_SERVER_CONNECT_TIMEOUT);
  if (started == 1) {
    server_join.work = ServerWork::JOIN;
  } else if (started == 0) {
    game_server_joined();
  } else {
    game_server_join_failed(game_server->error_text());
  }
}

// Lobby link 0 connects to lobby_address beside a game server's join, when it is
// neither up nor on its way.
void join_lobby_beside(const char *lobby_address) {
  LobbyConnection *link = lobby_link(0);
  if (!link || link->is_connected() || link->is_connecting()) return;
  link->tab = 0;
  LobbyLinkJoin plan = {};
  clean_text(lobby_address, plan.targets[0].host, sizeof plan.targets[0].host);
  plan.targets[0].fixed = true;
  plan.count = 1;
  copy_field(plan.caption, "Lobby");
  link->join(plan, get_login_user(), get_login_password());
}

void lobby_room_join_ended(int result) {
  server_join.work = ServerWork::NONE;
  if (result != 0) {
    ServerConnection *game_server = get_server_connection();
    const char *reason = game_server ? game_server->error_text() : "no game-server connection";
    join_failure_said(format_message("Failed to connect to lobbies %s", reason));
    join_failed_in_no_room();
    return;
  }
  copy_field(server_join.previous_room, lobby_room);
  copy_field(lobby_room, server_join.room);
  // The lobby took the join line; it moves the client on (FORWARD, JOIN: a join of
  // its own), greets it or starts its game within the limit a game server's
  // connect has, whatever other lines (a SAY, a KELMLOBBY) come meanwhile, or the
  // join fails.
  watch_answer(true, net_clock_ms() + static_cast<long long>(LOBBY_ANSWER_TIMEOUT) * 1000);
}

// The watched link is this connection's current one (up or just lost).
bool is_watched_link(const ServerConnection *game_server) {
  return game_server && game_server == server_join.answer_connection &&
         game_server->links_made() == server_join.answer_link;
}

// The link that took the lobby's join line (or reached the game server) is still
// the one up.
bool answer_link_up(const ServerConnection *game_server) {
  return is_watched_link(game_server) && game_server->is_connected();
}

// The game is still the online game a join starts: the server has started none of
// its own (no NEWGAME) and no replay is shown, so there is nothing to look at, only
// "Waiting..".
bool in_join_game() {
  const LocalState *ls = get_local_state();
  return ls->game_type == GAME_TYPE_ONLINE && !ls->server_game && ls->replay_mode == 0;
}

// A lobby that took the join and said nothing within the limit: its link closed,
// the failure said as a connect's time-out, the room remembered before kept.
void lobby_answer_timed_out() {
  server_join.work = ServerWork::NONE;
  copy_field(lobby_room, server_join.previous_room);
  ServerConnection *game_server = get_server_connection();
  server_connection_quit(game_server);
  clear_bouts();
  if (game_server) game_server->set_error("connection timeout");
  join_failure_said("Failed to connect to lobbies connection timeout");
  join_failed_in_no_room();
}

// A loss from here on is a lost room's, and no limit runs.
void join_over() {
  if (server_join.work == ServerWork::ANSWER) server_join.work = ServerWork::NONE;
}

// A join from the moment it left the room to its end (a /connect's look-up, which
// leaves the room only once the host is found, included).
bool join_in_progress() {
  switch (server_join.work) {
    case ServerWork::JOIN:
    case ServerWork::LOBBY_JOIN:
    case ServerWork::ANSWER:
    case ServerWork::LOOKUP: return true;
    case ServerWork::NONE:
    case ServerWork::SCAN: return false;
  }
  return false;
}

// A game server reached that said nothing within the connect's limit: its link
// closed and the join failed with the connect's own time-out text.
void greeting_timed_out() {
  ServerConnection *game_server = get_server_connection();
  server_connection_quit(game_server);
  clear_bouts();
  if (game_server) game_server->set_error("connection timeout");
  game_server_join_failed("connection timeout");
}

int begin_lobby_room_join(const char *room_in) {
  give_up_server_work();
  net_leave_room();
  const char *room = room_in ? room_in : "";
  if (strlen(room) >= sizeof server_join.room) {
    say("Failed to connect to lobbies room name too long");
    join_failed_in_no_room();
    return 1;
  }
  clean_text(room, server_join.room, sizeof server_join.room);
  say(format_message("Connecting to lobbies for %s", server_join.room));
  const int started = lobby_join_room_begin(server_join.room);
  if (started == FAIL_OVER_UNDER_WAY) {
    server_join.work = ServerWork::LOBBY_JOIN;
    return 0;
  }
  lobby_room_join_ended(started);
  return started == 0 ? 0 : 1;
}

// A move of the room's: counted, or refused past the bound (once in a row).
bool move_allowed() {
  if (moves_followed < NET_ROOM_MOVES_MAX) {
    moves_followed++;
    return true;
  }
  if (!moves_refused) {
    char here[SERVER_HOST_SIZE + 16];
    net_address_text(here, sizeof here);
    say(format_message("Stopped after %i moves without a turn of yours; staying on %s", NET_ROOM_MOVES_MAX,
                       here));
    moves_refused = true;
  }
  return false;
}

// The player's own join, or a turn the player played: the room's moves are
// counted afresh.
void moves_count_afresh() {
  moves_followed = 0;
  moves_refused = false;
}

void server_lookup_ended(int code) {
  server_join.work = ServerWork::NONE;
  if (code != 0) {
    if (server_join.unresolved) server_join.unresolved(server_join.host);
    return;
  }
  char address[JOIN_ADDRESS_SIZE];
  snprintf(address, sizeof address, "%s:%s", server_join.lookup.address(), server_join.port);
  if (server_join.lobby[0]) {
    char lobby[JOIN_ADDRESS_SIZE];
    copy_field(lobby, server_join.lobby);
    join_game_server_and_lobby(address, lobby);
  } else {
    join_game_server(address);
  }
}

}  // namespace

void net_lost_contact() {
  // A join that is still connecting has no link to lose: the line that could not
  // go is refused, said once a join, and the join goes on to its own end. The
  // line is not kept for later: the server has not greeted the client nor taken
  // its log-in yet, a line meant for the room left would reach another, and a
  // script's lines of every frame would pile up in front of the log-in.
  if (join_connecting()) {
    if (!server_join.refusal_said) say("Still connecting; the line was not sent");
    server_join.refusal_said = true;
    return;
  }
  ServerConnection *game_server = get_server_connection();
  // A join is not over before the server's greeting (or, from a lobby, its move):
  // a link lost until then (refused, closed, reset) is the join's failure, said as
  // one; net_advance_connects ends the join on its next pass.
  if (server_join.work == ServerWork::ANSWER && !server_join.answer_lost && is_watched_link(game_server)) {
    say_answer_link_lost(game_server);
    return;
  }
  // A link is lost once: the senders that find it gone afterwards (a script that
  // sends every frame) add no line.
  if (!game_server || game_server->first_report_of_loss()) say("Disconnected. Lost contact with server");
  server_connection_quit(game_server);
  clear_bouts();
  // A room lost before it started a game of its own leaves nothing to look at: the
  // local game comes back (on the next pass, outside the sender that found the loss).
  if (in_join_game()) server_join.lost_in_join_game = true;
}

void net_turn_played() { moves_count_afresh(); }

void net_server_game_started() { join_over(); }

int net_join_in_progress() { return join_in_progress() ? 1 : 0; }

namespace {

// Ends the join in progress without a word: true when it had left the room (its
// link, up or on its way, closed), false when there was none or only a /connect's
// look-up (the room the player is in was not left yet, and stays).
bool give_up_join() {
  if (!join_in_progress()) return false;
  const ServerWork work = server_join.work;
  const bool lobby_answer = work == ServerWork::ANSWER && server_join.answer_from_lobby;
  give_up_server_work();
  if (work == ServerWork::LOOKUP) return false;
  if (lobby_answer) copy_field(lobby_room, server_join.previous_room);
  // The link the join made says goodbye; a connect under way is dropped unsent.
  server_connection_quit(get_server_connection());
  clear_bouts();
  return true;
}

}  // namespace

void net_give_up_join() { give_up_join(); }

int net_end_join() {
  if (!join_in_progress()) return 1;
  if (give_up_join()) {
    join_failure_said("disconnected");
    join_failed_in_no_room();
  }
  return 0;
}

void net_leave_room() {
  net_disconnect();
  matchmake_flag = 0;
  NET_EVENT(leave_room_game);
}

int join_game_server(const char *address) {
  moves_count_afresh();
  begin_game_server_join(address, "");
  return server_join.work == ServerWork::JOIN || net_is_connected() ? 0 : 1;
}

const char *net_last_game_server() {
  return last_game_server[0] ? last_game_server : net_online_config()->game_server;
}

int join_game_server_and_lobby(const char *address, const char *lobby_address) {
  moves_count_afresh();
  NET_EVENT(game_tab_opened);
  begin_game_server_join(address, "");
  join_lobby_beside(lobby_address);
  return 0;
}

void join_game_server_named(const char *host, const char *port, const char *lobby,
                            void (*unresolved)(const char *host)) {
  give_up_server_work();
  clean_text(host, server_join.host, sizeof server_join.host);
  clean_text(port, server_join.port, sizeof server_join.port);
  clean_text(lobby, server_join.lobby, sizeof server_join.lobby);
  server_join.unresolved = unresolved;
  const int looked_up = server_join.lookup.begin(server_join.host);
  if (looked_up == 1) {
    say(format_message("Connecting to %s:%s", server_join.host, server_join.port));
    server_join.work = ServerWork::LOOKUP;
    return;
  }
  server_lookup_ended(looked_up);
}

void net_follow_forward(const char *game, const char *lobby) {
  if (!move_allowed()) return;
  char previous[SERVER_HOST_SIZE + 16];
  net_address_text(previous, sizeof previous);
  // A lobby's move has no room to lead back to: the lobby is no game server (it
  // would never greet), and the player is in the join's online game. A server
  // that cannot be joined then gives the local game back.
  if (server_join.work == ServerWork::ANSWER && server_join.answer_from_lobby) previous[0] = '\0';
  if (lobby && lobby[0]) {
    NET_EVENT(game_tab_opened);
    begin_game_server_join(game, previous);
    join_lobby_beside(lobby);
  } else {
    begin_game_server_join(game, previous);
  }
}

void net_follow_join(const char *room) {
  if (move_allowed()) begin_lobby_room_join(room);
}

int join_lobby_room(const char *room) {
  moves_count_afresh();
  return begin_lobby_room_join(room);
}

const char *net_lobby_room() { return lobby_room; }

void net_forget_session() {
  give_up_server_work();
  for (char *text : {server_join.address, server_join.back, server_join.room, server_join.previous_room,
                     server_join.host, server_join.port, server_join.lobby}) {
    text[0] = '\0';
  }
  server_join.unresolved = nullptr;
  server_join.scan_done = nullptr;
  forget_account();
  forget_login();
  lobby_room[0] = '\0';
  last_game_server[0] = '\0';
  whisper_target[0] = '\0';
  chat_tab = 0;
  moves_count_afresh();
}

void net_scan_lobbies(void (*done)()) {
  give_up_server_work();
  server_join.scan_done = done;
  if (lobby_scan_begin() == FAIL_OVER_UNDER_WAY) {
    server_join.work = ServerWork::SCAN;
  } else if (done) {
    done();
  }
}

int net_advance_connects(int wait_ms) {
  ServerConnection *game_server = get_server_connection();
  switch (server_join.work) {
    case ServerWork::NONE: break;
    case ServerWork::JOIN: {
      // A connection closed under the join (a disconnect) gave it up.
      if (!game_server || !game_server->connecting()) {
        server_join.work = ServerWork::NONE;
        break;
      }
      const int result = game_server->advance_connect(wait_ms);
      if (result == 0) {
        game_server_joined();
      } else if (result < 0) {
        game_server_join_failed(game_server->error_text());
      }
      break;
    }
    case ServerWork::LOBBY_JOIN: {
      const int result = lobby_fail_over_advance(wait_ms);
      if (result == -1) {
        server_join.work = ServerWork::NONE;
      } else if (result != FAIL_OVER_UNDER_WAY) {
        lobby_room_join_ended(result);
      }
      break;
    }
    case ServerWork::ANSWER:
      if (server_join.answer_lost) {
        answer_link_lost();
      } else if (!answer_link_up(game_server)) {
        // A link closed on purpose meanwhile (a greeting of another version, a
        // KICK) or replaced was told by whoever ended it; a lobby's room was never
        // joined. A player still left in the join's online game gets the local
        // game back; one who went on to another game (a replay, a local game) keeps it.
        server_join.work = ServerWork::NONE;
        if (server_join.answer_from_lobby) copy_field(lobby_room, server_join.previous_room);
        if (in_join_game() && !net_is_connected()) join_failed_in_no_room();
      } else if (net_clock_ms() >= server_join.answer_deadline) {
        if (server_join.answer_from_lobby) {
          lobby_answer_timed_out();
        } else {
          greeting_timed_out();
        }
      }
      break;
    case ServerWork::SCAN:
      if (lobby_fail_over_advance(wait_ms) != FAIL_OVER_UNDER_WAY) {
        server_join.work = ServerWork::NONE;
        if (server_join.scan_done) server_join.scan_done();
      }
      break;
    case ServerWork::LOOKUP: {
      const int code = server_join.lookup.poll(wait_ms);
      if (code != 1) server_lookup_ended(code);
      break;
    }
  }
  if (server_join.lost_in_join_game && server_join.work == ServerWork::NONE) {
    server_join.lost_in_join_game = false;
    if (in_join_game() && !net_is_connected()) join_failed_in_no_room();
  }
  // The wait for the peer's answer is a watch, not a connect: it is never waited
  // for here.
  const bool connecting = server_join.work != ServerWork::NONE && server_join.work != ServerWork::ANSWER;
  const int links = advance_lobby_link_connects(connecting ? 0 : wait_ms);
  const int list = advance_server_list_wait();
  return connecting || links || list ? 1 : 0;
}

int net_connects_under_way() {
  if (server_join.work != ServerWork::NONE && server_join.work != ServerWork::ANSWER) return 1;
  for (int i = 0; i < LOBBY_LINKS; i++) {
    if (LobbyConnection *link = lobby_link(i); link && link->is_connecting()) return 1;
  }
  return 0;
}

int net_send_join_room() {
  if (!net_is_connected()) return -1;
  char line[sizeof lobby_room + 8];
  format_line(line, sizeof line, "join %s\n", lobby_room);
  return net_send_or_lose(line);
}

int lobby_link_join_if_named(const char *host, const char *room) {
  if (!host || !host[0]) return 1;
  return lobby_link_join(host, room);
}

int lobby_link_join_builtin(const char *room) {
  const int tab = net_chat_tab();
  LobbyConnection *link = lobby_link(tab);
  if (!link) {
    NET_EVENT(lobby_message, tab, format_message("No lobby link on chat tab %i", tab), MSGTYPE_INGAME);
    return 0;
  }
  // The remembered host, the configured ones, then the fixed address: tried in
  // turn beside the frames until one answers.
  LobbyLinkJoin plan = {};
  auto add = [&plan](const char *host, bool fixed) {
    if (!host[0] || plan.count == LOBBY_LINK_TARGETS) return;
    copy_field(plan.targets[plan.count].host, host);
    plan.targets[plan.count++].fixed = fixed;
  };
  add(lobby_remembered_host(), false);
  const OnlineConfig *config = net_online_config();
  for (const char *host : config->link_hosts) add(host, false);
  char address[SERVER_HOST_SIZE + 8];
  snprintf(address, sizeof address, "%s:%i", config->link_address, config->lobby_port);
  add(address, true);
  clean_text(room, plan.room, sizeof plan.room);
  copy_field(plan.caption, plan.room);
  link->tab = tab;
  link->join(plan, get_login_user(), get_login_password());
  return 0;
}

void lobby_link_close_current() {
  const int tab = net_chat_tab();
  if (LobbyConnection *link = lobby_link(tab)) link->quit();
}

