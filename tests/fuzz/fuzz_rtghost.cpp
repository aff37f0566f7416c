// libFuzzer harness of the RTGHOST payload reader (the text after "RTGHOST %i;").
//
// Input: byte 0 picks the fighter (-2..3), byte 1 the fighter count of the game
// (-1..3), the rest is the payload. Besides the sanitizers' checks: a refused payload
// leaves every real-time control as it was, an accepted one stores joint states 0..4
// and grips 1 or 2, and the line written from the stored controls reads back into
// the same controls.
//
// The game sends these lines (format_rtghost_line) and reads none: the game
// server's column has no RTGHOST row. The reader is fuzzed as the interface it stays,
// and every line the writer makes must read back.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_check.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/ode_setup.h"
#include "sim/records.h"

namespace {

constexpr size_t TEXT_MAX = 8192;

struct Controls {
  int move[MAX_PLAYERS][NUM_JOINTS];
  int grip[MAX_PLAYERS][2];
  int frame[MAX_PLAYERS];
};

Controls capture() {
  Controls c;
  memset(&c, 0, sizeof c);
  for (int i = 0; i < MAX_PLAYERS; i++) {
    memcpy(c.move[i], players[i].rtghost_move, sizeof c.move[i]);
    memcpy(c.grip[i], players[i].rtghost_grip, sizeof c.grip[i]);
    c.frame[i] = players[i].rtghost_frame;
  }
  return c;
}

bool same(const Controls &a, const Controls &b) { return memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_start_game_records();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static char text[TEXT_MAX + 1];
  if (!fuzz_frame_text(data, size, 2, text, TEXT_MAX)) return 0;
  const int fighter = data[0] % 6 - 2;
  const int n = data[1] % 5 - 1;
  get_game_state()->num_players = n;

  const Controls before = capture();
  const int result = apply_rtghost_line(fighter, text);
  const Controls after = capture();
  const bool valid_fighter = fighter >= 0 && fighter < n && fighter < MAX_FIGHTERS;
  if (result != 0 || !valid_fighter) {
    FUZZ_CHECK(result != 0);
    FUZZ_CHECK(same(before, after));
    return 0;
  }

  const Player &p = players[fighter];
  for (int m : p.rtghost_move) FUZZ_CHECK(m >= MOTOR_NONE && m <= MOTOR_RELAX);
  for (int g : p.rtghost_grip) FUZZ_CHECK(g == 1 || g == 2);
  // Nothing else changed.
  Controls expected = before;
  memcpy(expected.move[fighter], after.move[fighter], sizeof expected.move[fighter]);
  memcpy(expected.grip[fighter], after.grip[fighter], sizeof expected.grip[fighter]);
  expected.frame[fighter] = after.frame[fighter];
  FUZZ_CHECK(same(expected, after));

  // A player's client sends 1 for a gripping hand and 0 otherwise.
  char line[RTGHOST_LINE_SIZE];
  const int written = format_rtghost_line(line, sizeof line, fighter, p.rtghost_move, p.rtghost_grip[0] == 1,
                                          p.rtghost_grip[1] == 1, p.rtghost_frame);
  FUZZ_CHECK(written > 0 && line[written - 1] == '\n');
  const char *payload = strchr(line, ';');
  FUZZ_CHECK(payload != nullptr);
  FUZZ_CHECK(apply_rtghost_line(fighter, payload + 1) == 0);
  FUZZ_CHECK(same(capture(), after));
  return 0;
}
