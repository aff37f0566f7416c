// Placeholder of the online services: see services.h for what replaces it.
#include "net/services.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "net/dispatch.h"
#include "sim/bout.h"
#include "sim/game_state.h"
#include "sim/global_objects.h"
#include "sim/hooks.h"
#include "sim/message_types.h"
#include "sim/util.h"

namespace {

// Copies a fixed-size text field, cut and terminated.
template <size_t N>
void copy_field(char (&dst)[N], const char *src) {
  snprintf(dst, N, "%s", src);
}

}  // namespace

int net_is_connected() {
  ServerConnection *game_server = get_server_connection();
  return game_server && game_server->is_connected() ? 1 : 0;
}

int is_online_connected() { return get_local_state()->game_type == 1 && net_is_connected(); }

int net_send_line(const char *text) {
  if (!net_is_connected()) return -1;
  return get_server_connection()->send_line(text);
}

void net_lost_contact() {
  SIM_HOOK(chat_print, "Disconnected. Lost contact with server", MSGTYPE_INGAME);
  server_connection_quit(get_server_connection());
  clear_bouts();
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
  SIM_HOOK(chat_print, "disconnected", MSGTYPE_INGAME);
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

int send_named(const char *word, const char *name) {
  char line[NAMED_LINE_SIZE];
  format_line(line, sizeof line, "%s %s\n", word, name ? name : "");
  return net_send_or_lose(line);
}

char whisper_target[32];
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

int net_send_whisper(const char *name, const char *message) {
  if (!name) name = "";
  char line[SHORT_LINE_SIZE];
  format_line(line, sizeof line, "whisper %s %s\n", name, message ? message : "");
  net_set_whisper_target(name);
  return net_send_or_lose(line);
}

int net_send_login(const char *user, const char *password) {
  if (!net_is_connected()) return -1;
  char digest[MD5_HEX_SIZE];
  md5_hex(password, digest, sizeof digest);
  char line[SHORT_LINE_SIZE];
  format_line(line, sizeof line, "mlogin %s %s %llu\n", user ? user : "", digest, 0ULL);
  return net_send_or_lose(line);
}

const char *net_whisper_target() { return whisper_target; }
void net_set_whisper_target(const char *name) {
  if (name) copy_field(whisper_target, name);
}

// ---- joining game servers and lobby rooms ----

int join_game_server(const char *address_in) {
  // A copy first: reconnect hands over last_game_server itself.
  char address[JOIN_ADDRESS_SIZE];
  copy_field(address, address_in ? address_in : "");
  copy_field(last_game_server, address);
  net_disconnect();
  whisper_target[0] = '\0';
  const char *reason = "no game-server connection";
  if (ServerConnection *game_server = get_server_connection()) {
    if (game_server->connect(address, GAME_SERVER_CONNECT_TIMEOUT) == 0) {
      SIM_HOOK(chat_print, format_message("Connected to %s", address), MSGTYPE_INGAME);
      return 0;
    }
    reason = game_server->error_text();
  }
  SIM_HOOK(chat_print, format_message("Failed to connect to %s %s", address, reason), MSGTYPE_INGAME);
  return 1;
}

const char *net_last_game_server() {
  return last_game_server[0] ? last_game_server : net_online_config()->game_server;
}

int join_game_server_and_lobby(const char *address, const char *) {
  join_game_server(address);
  return 0;
}

int join_lobby_room(const char *) {
  net_disconnect();
  SIM_HOOK(chat_print, "Failed to connect to lobbies no lobby reachable", MSGTYPE_INGAME);
  return 1;
}

void lobby_link_close_current() {}

// ---- rooms ----

void LobbyConnection::poll() { poll_calls++; }
