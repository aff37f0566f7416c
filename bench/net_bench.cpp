// The game server's lines on the client: parse_cmd over the mix of words a room
// sends, and one whole turn of two fighters' traffic (body states as text lines or
// P_ blocks, breaks, grips, joint moves and the scores) written into a socket pair,
// read and dispatched by net_read_and_dispatch, the per-frame poll's read.
// The dispatch is measured twice: with handlers that do nothing (the framing and
// the table look-up alone) and with the game-server column the game installs.
// Counters: per_line and per_turn (time per line and per turn). Target: a turn
// under 80 µs.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/dispatch.h"
#include "net/services.h"
#include "match/server_commands.h"
#include "sim/game_state.h"
#include "sim/ode_setup.h"
#include "sim/records.h"
#include "sim/world.h"

namespace {

// The words of a turn's traffic and of the mix; the no-op column installs these.
const char *const kTurnWords[] = {"QAT",   "POS",   "LINVEL", "ANGVEL", "P_QAT", "P_POS", "P_LINVEL",
                                  "P_ANGVEL", "CRUSH", "FRACT", "GRIP",  "JOINT", "GAME"};

void nothing(int, const char *) {}

void install_noop_column() {
  for (const char *word : kTurnWords) net_set_handler(NET_READER_GAME_SERVER, word, nothing);
}

// The words of the mix back to no handler; the game-server column installs them
// again each time.
void clear_column() {
  for (const char *word : kTurnWords) net_set_handler(NET_READER_GAME_SERVER, word, nullptr);
}

// Once per run: the physics engine, the game records and the default world of two
// fighters, which the state handlers stage into.
void set_up() {
  static bool done = false;
  if (done) return;
  done = true;
  ode_startup();
  init_game_state();
  init_default_world();
  get_game_state()->num_players = 2;
}

// Values like a fighter's: positions around the spot, unit-size quaternion parts,
// velocities of a few units a second. Repeatable.
struct Values {
  uint32_t seed = 20184;
  double next(double scale) {
    seed = seed * 1664525u + 1013904223u;
    return (static_cast<double>(seed >> 8) / 16777216.0 * 2.0 - 1.0) * scale;
  }
};

std::string text_line(const char *word, int fighter, int count, Values *v, double scale) {
  std::string line = std::string(word) + " " + std::to_string(fighter) + ";";
  char number[32];
  for (int i = 0; i < count; i++) {
    snprintf(number, sizeof number, " %.6f", v->next(scale));
    line += number;
  }
  return line + "\n";
}

void put_le32(std::string *out, uint32_t w) {
  for (int b = 0; b < 4; b++) out->push_back(static_cast<char>((w >> (8 * b)) & 0xff));
}

// "P_WORD f;", its zero byte, the count word (itself included), the values in
// millionths, all little-endian, and the closing line feed.
std::string block_line(const char *word, int fighter, int count, Values *v, double scale) {
  std::string line = std::string("P_") + word + " " + std::to_string(fighter) + ";";
  line.push_back('\0');
  put_le32(&line, static_cast<uint32_t>(count + 1));
  for (int i = 0; i < count; i++) {
    put_le32(&line, static_cast<uint32_t>(static_cast<int32_t>(v->next(scale) * 1000000.0)));
  }
  return line + "\n";
}

struct Turn {
  std::string bytes;
  int lines = 0;
};

// How a turn's body states travel: every fighter's as text lines, every fighter's
// as P_ blocks, or fighter 0's as text and fighter 1's as blocks.
enum TurnForm { TEXT_TURN = 0, BLOCK_TURN = 1, MIXED_TURN = 2 };
const char *const kTurnFormNames[] = {"text lines", "P_ blocks", "text and blocks"};

// What a server sends for one turn of two fighters: each fighter's four body state
// lines, its breaks, grips and joint moves, then the scores.
Turn make_turn(int form) {
  Values v;
  Turn t;
  auto add = [&t](const std::string &line) {
    t.bytes += line;
    t.lines++;
  };
  for (int f = 0; f < 2; f++) {
    const bool blocks = form == BLOCK_TURN || (form == MIXED_TURN && f == 1);
    auto state = blocks ? block_line : text_line;
    add(state("QAT", f, 84, &v, 1.0));
    add(state("POS", f, 63, &v, 2.0));
    add(state("LINVEL", f, 63, &v, 4.0));
    add(state("ANGVEL", f, 63, &v, 8.0));
    add("CRUSH " + std::to_string(f) + ";\n");
    add(f == 0 ? "FRACT 0;\n" : "FRACT 1;4\n");
    add("GRIP " + std::to_string(f) + ";" + (f == 0 ? "0 1" : "1 0") + "\n");
    add("JOINT " + std::to_string(f) + "; 0 1 4 2 5 2 12 3 17 4\n");
  }
  add("GAME 40;0 0 1200 300\n");
  return t;
}

void set_counters(benchmark::State &state, int lines_per_turn) {
  const double turns = static_cast<double>(state.iterations());
  // Rates inverted: seconds per item, shown with their prefix ("850n" is 850 ns).
  const auto per_item = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
  state.counters["per_line"] = benchmark::Counter(turns * lines_per_turn, per_item);
  state.counters["per_turn"] = benchmark::Counter(turns, per_item);
  state.counters["lines"] = lines_per_turn;
}

// parse_cmd alone over the words of a room: the state lines, scores, joint moves,
// a chat word without a game-server handler and a comment.
void parse_mix(benchmark::State &state, void (*install)()) {
  set_up();
  install();
  Values v;
  std::vector<std::string> mix = {
      text_line("QAT", 0, 84, &v, 1.0),
      text_line("POS", 1, 63, &v, 2.0),
      "GAME 40;0 0 1200 300\n",
      "JOINT 1; 0 1 4 2 5 2 12 3 17 4\n",
      "SAY 3;kelm: nice throw\n",
      "# a comment the server left\n",
      "JOINT 0; 3 1 17 4\n",
      "SAY 5;ziz: again?\n",
  };
  std::vector<std::vector<char>> lines;
  for (const std::string &s : mix) lines.emplace_back(s.c_str(), s.c_str() + s.size() + 1);
  NetReader reader{};
  for (auto _ : state) {
    for (std::vector<char> &line : lines) parse_cmd(NET_READER_GAME_SERVER, line.data(), &reader);
    benchmark::DoNotOptimize(reader.row);
  }
  clear_column();
  set_counters(state, static_cast<int>(lines.size()));
}

void read_turn(benchmark::State &state, void (*install)()) {
  set_up();
  install();
  const int form = static_cast<int>(state.range(0));
  const Turn turn = make_turn(form);
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  ServerConnection connection;
  connection.attach(fds[0]);
  static char buffer[SERVER_LINE_SIZE + 1];
  NetReader reader{};
  for (auto _ : state) {
    if (send(fds[1], turn.bytes.data(), turn.bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(turn.bytes.size())) {
      state.SkipWithError("send");
      break;
    }
    int got = 0;
    while ((got = net_read_and_dispatch(&connection, buffer, &reader)) == 0) {
    }
    if (got < 0) {
      state.SkipWithError(connection.error_text());
      break;
    }
  }
  connection.close();
  close(fds[1]);
  clear_column();
  set_counters(state, turn.lines);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * turn.bytes.size()));
  state.SetLabel(kTurnFormNames[form]);
}

void BM_ParseCmdMixNoop(benchmark::State &state) { parse_mix(state, install_noop_column); }
void BM_ParseCmdMixGameServer(benchmark::State &state) { parse_mix(state, install_game_server_commands); }
void BM_ReadTurnNoop(benchmark::State &state) { read_turn(state, install_noop_column); }
void BM_ReadTurnGameServer(benchmark::State &state) { read_turn(state, install_game_server_commands); }

BENCHMARK(BM_ParseCmdMixNoop);
BENCHMARK(BM_ParseCmdMixGameServer);
BENCHMARK(BM_ReadTurnNoop)->DenseRange(TEXT_TURN, MIXED_TURN)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadTurnGameServer)->DenseRange(TEXT_TURN, MIXED_TURN)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
