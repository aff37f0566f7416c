// libFuzzer harness of the game server's lines as the client takes them. The input
// is what a server sends: its bytes go into one end of a socket pair whose other end
// is the game-server connection, and net_read_and_dispatch (the per-frame poll's
// read) frames them into text lines and P_ blocks and hands each to parse_cmd with
// the game-server column. The bytes are read first as they stand (a
// last line may stay incomplete: the server went quiet), then once more after the
// server closed its end. An online game of two fighters stands, so the state lines
// stage into real fighter records and the hinge lines reach real joints; NEWGAME
// lines start real games.
//
// Besides the sanitizers' checks: every staged value the game reads later stays in
// its range, and no fighter, bout or team count leaves its table.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "fuzz_check.h"
#include "net/dispatch.h"
#include "net/services.h"
#include "sim/bout.h"
#include "sim/game_state.h"
#include "match/game_starts.h"
#include "match/server_commands.h"
#include "sim/ode_setup.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/server_lines.h"

namespace {

ServerConnection *connection;
char line_buffer[SERVER_LINE_SIZE];

// Once per process: the physics engine, the game records, the game-server column
// and an online game of two fighters. The reports of faulty lines go to /dev/null.
bool start_up() {
  fuzz_quiet_reports();
  fuzz_start_game_records();
  install_game_server_commands();
  connection = new ServerConnection;
  lobby_endpoints_init(connection);
  start_online_game();
  return true;
}

// Every line that is complete; a handler may close the connection (KICK).
void read_all() {
  NetReader reader{};
  while (connection->is_connected() && net_read_and_dispatch(connection, line_buffer, &reader) == 0) {
  }
}

// What the client sent back (PING, READY, ...) is read and dropped, so that its
// sends never wait on a full socket.
void drain(int peer) {
  char scrap[4096];
  while (recv(peer, scrap, sizeof scrap, MSG_DONTWAIT) > 0) {
  }
}

void check_invariants() {
  const GameState *gs = get_game_state();
  const LocalState *ls = get_local_state();
  FUZZ_CHECK(gs->num_players >= 0 && gs->num_players <= MAX_FIGHTERS);
  FUZZ_CHECK(get_rules()->numplayers <= MAX_FIGHTERS);
  FUZZ_CHECK(ls->own_fighter >= -1 && ls->own_fighter < MAX_FIGHTERS);
  FUZZ_CHECK(ls->num_bouts >= 0 && ls->num_bouts <= BOUT_LIST_SIZE);
  for (int f = 0; f < MAX_PLAYERS; f++) {
    const Player &p = players[f];
    for (int g : p.grip_pending) FUZZ_CHECK(g >= 0 && g <= 2);
    for (int m : p.joint_move) FUZZ_CHECK(m >= MOTOR_NONE && m <= MOTOR_RELAX);
    for (const JointState &s : p.staged_joint_state) FUZZ_CHECK(s.break_state >= 0 && s.break_state <= 2);
    FUZZ_CHECK(p.turn_ready == 0 || p.turn_ready == 1);
    FUZZ_CHECK(strnlen(p.name, NAME_SIZE) < NAME_SIZE);
  }
  for (int i = 0; i < BOUT_LIST_SIZE; i++) {
    const Bout *b = get_bout(i);
    FUZZ_CHECK(strnlen(b->name, sizeof b->name) < sizeof b->name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool started = start_up();
  (void)started;
  int fds[2];
  FUZZ_CHECK(socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0);
  FUZZ_CHECK(connection->attach(fds[0]) == 0);
  // Each input starts a turn of its own: nothing staged or announced before it.
  release_pending_game_rules();
  for (int f = 0; f < MAX_PLAYERS; f++) {
    players[f].staged_flags = 0;
    players[f].turn_ready = 0;
  }
  get_game_state()->received = 0;
  get_local_state()->game_type = 1;

  // The input fits the socket's buffer whole (libFuzzer's -max_len is 4096).
  size_t sent = 0;
  while (sent < size) {
    const ssize_t n = send(fds[1], data + sent, size - sent, MSG_NOSIGNAL);
    FUZZ_CHECK(n > 0);
    sent += static_cast<size_t>(n);
  }
  read_all();
  drain(fds[1]);
  close(fds[1]);
  read_all();
  // Whatever the server left half sent, its close ends the connection: the reader
  // never waits for the rest of a line.
  FUZZ_CHECK(!connection->is_connected());
  check_invariants();
  return 0;
}
