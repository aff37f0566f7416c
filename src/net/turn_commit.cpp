#include "net/turn_commit.h"

#include <cstdio>

#include "net/services.h"
#include "sim/body_forces.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/records.h"

namespace {

// Writes one line to the game server; a failure prints the line and is lost contact.
int send_or_lose_contact(const char *line) {
  if (net_send_line(line) >= 0) return 0;
  fprintf(stderr, "Unable to net_send_buf %s\n", line);
  net_lost_contact();
  return -1;
}

// The joint line: the word and fighter, then each planned joint as " joint state".
// Pairs are appended while each, the line feed and the terminator still fit.
void format_joint_line(char line[TURN_LINE_SIZE], const Player &p, int fighter, int batch) {
  int length = snprintf(line, TURN_LINE_SIZE, batch ? "B_JOINT %i;" : "JOINT %i;", fighter);
  for (int j = 0; j < NUM_JOINTS; j++) {
    if (p.joint_move[j] == 0) continue;
    char pair[32];
    const int n = snprintf(pair, sizeof pair, " %i %i", j, p.joint_move[j]);
    if (length + n + 1 >= TURN_LINE_SIZE) break;
    snprintf(line + length, static_cast<size_t>(TURN_LINE_SIZE - length), "%s", pair);
    length += n;
  }
  snprintf(line + length, static_cast<size_t>(TURN_LINE_SIZE - length), "\n");
}

}  // namespace

int net_send_buf(int fighter, int batch) {
  if (fighter < 0 || fighter >= MAX_FIGHTERS) return -1;
  Player &p = players[fighter];
  char line[TURN_LINE_SIZE];
  snprintf(line, sizeof line, batch ? "B_GRIP %i;%i %i\n" : "GRIP %i;%i %i\n", fighter, p.grip_pending[0],
           p.grip_pending[1]);
  if (send_or_lose_contact(line) != 0) return -1;
  format_joint_line(line, p, fighter, batch);
  // Set first: a failed write still counts as sent, the next game starts afresh.
  p.states_sent = 1;
  if (send_or_lose_contact(line) != 0) return -1;
  return 0;
}

void net_send_rtghost() {
  const LocalState *ls = get_local_state();
  GameState *gs = get_game_state();
  const int fighter = ls->own_fighter;
  // The planned pose belongs to a game the server started.
  if (ls->game_type != GAME_TYPE_ONLINE || !ls->server_game) return;
  if (fighter < 0 || fighter >= gs->num_players || fighter >= MAX_FIGHTERS) return;
  if (!net_is_connected()) return;
  // In 64 bits: both clocks may hold any int.
  const long long now = ls->frame_tick;
  if (now <= static_cast<long long>(gs->rtghost_time) + RTGHOST_PERIOD_MS - 1) return;
  gs->rtghost_time = ls->frame_tick;

  int states[NUM_JOINTS];
  for (int j = 0; j < NUM_JOINTS; j++) states[j] = read_joint_state(fighter, j);
  char line[RTGHOST_LINE_SIZE];
  if (format_rtghost_line(line, sizeof line, fighter, states, get_hand0_grip(fighter), get_hand1_grip(fighter),
                          get_current_frame()) < 0) {
    return;
  }
  if (net_send_line(line) < 0) net_lost_contact();
}
