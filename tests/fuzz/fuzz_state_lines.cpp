// libFuzzer harness of the game server's state lines (GAME, WIN, WIN2, LOST, TEAMS,
// EMOTE, GRIP, JOINT, B_GRIP, B_JOINT and a replay's EMOTE).
//
// Input: byte 0 picks the line, byte 1 the fighter count of the game (-1..3), bytes 2
// to 5 the line's integer (little-endian), the rest is the text after the semicolon.
// Besides the sanitizers' checks, every stored value must stay in its range.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_check.h"
#include "sim/game_state.h"
#include "sim/ode_setup.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/server_lines.h"

namespace {

constexpr size_t TEXT_MAX = 8192;

enum Line { GAME, WIN, WIN2, LOST, TEAMS, EMOTE, GRIP, JOINT, B_GRIP, B_JOINT, REPLAY_EMOTE, LINE_KINDS };

// n: the fighters of the game the line was read in; a result names only them.
// The match result starts zeroed (entries 0) for every input.
void check_invariants(int kind, int n) {
  const MatchResult *mr = get_match_result();
  for (int i = 0; (kind == WIN || kind == WIN2) && i < n; i++) {
    FUZZ_CHECK(mr->winners[i] == -1 || (mr->winners[i] >= 0 && mr->winners[i] < n));
    FUZZ_CHECK(mr->losers[i] == -1 || (mr->losers[i] >= 0 && mr->losers[i] < n));
  }
  for (int i = 0; i < MAX_PLAYERS; i++) {
    const Player &p = players[i];
    for (int g : p.grip_pending) FUZZ_CHECK(g >= 0 && g <= 2);
    for (int m : p.joint_move) FUZZ_CHECK(m >= MOTOR_NONE && m <= MOTOR_RELAX);
    FUZZ_CHECK(memchr(p.emote.text, '\0', sizeof p.emote.text) != nullptr);
  }
  const BatchSlot *store = get_batch_store();
  for (int s = 0; s < BATCH_SLOTS; s++) {
    for (int f = 0; f < MAX_FIGHTERS; f++) {
      FUZZ_CHECK(store[s].l_hand[f] >= 0 && store[s].l_hand[f] <= 2);
      FUZZ_CHECK(store[s].r_hand[f] >= 0 && store[s].r_hand[f] <= 2);
    }
  }
  const RuleSet *rules = get_rules();
  FUZZ_CHECK(rules->numplayers <= MAX_FIGHTERS);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_start_game_records();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static char text[TEXT_MAX + 1];
  if (!fuzz_frame_text(data, size, 6, text, TEXT_MAX)) return 0;
  const int kind = data[0] % LINE_KINDS;
  const int n = data[1] % 5 - 1;
  uint32_t raw = 0;
  for (int b = 0; b < 4; b++) raw |= static_cast<uint32_t>(data[2 + b]) << (8 * b);
  const int id = static_cast<int32_t>(raw);

  // Each input is a line of its own game: a result names the fighters of that game.
  memset(static_cast<void *>(get_match_result()), 0, sizeof(MatchResult));
  get_game_state()->num_players = n;
  const int fighters = n < 0 ? 0 : (n < MAX_FIGHTERS ? n : MAX_FIGHTERS);
  // The batch slot a BATCH line would have chosen: taken from the id's high bits.
  for (int i = 0; i < MAX_FIGHTERS; i++) players[i].batch_slot = id >> 8;

  switch (kind) {
    case GAME: handle_game_line(id, text); break;
    case WIN: handle_win_line(id, text); break;
    case WIN2: handle_win2_line(id, text); break;
    case LOST: handle_lost_line(id, text); break;
    case TEAMS: handle_teams_line(id, text, get_rules()); break;
    case EMOTE: handle_emote_line(id, text); break;
    case GRIP: handle_grip_line(id, text); break;
    case JOINT: handle_joint_line(id, text); break;
    case B_GRIP: handle_batch_grip_line(static_cast<int8_t>(id & 0xff), text); break;
    case B_JOINT: handle_batch_joint_line(static_cast<int8_t>(id & 0xff), text); break;
    case REPLAY_EMOTE: record_emote(id >> 8, static_cast<int8_t>(id & 0xff), text); break;
    default: break;
  }
  check_invariants(kind, fighters);
  return 0;
}
