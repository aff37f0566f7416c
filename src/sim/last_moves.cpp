/*
 * Keeps one int per fighter and joint, zero at start and after clearing, read through a range
 * check.
 */
#include "sim/last_moves.h"

#include <cstring>

int last_moves[MAX_FIGHTERS][NUM_JOINTS];

int get_last_moves_entry(int fighter, int joint) {
  if (fighter < 0 || fighter >= MAX_FIGHTERS || joint < 0 || joint >= NUM_JOINTS) return 0;
  return last_moves[fighter][joint];
}

void clear_last_moves() { memset(last_moves, 0, sizeof last_moves); }
