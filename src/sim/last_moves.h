// Each joint's state of fighters 0 and 1 at the end of the last turn: committing a
// turn stores them, and the client core's accessor reads them.
#pragma once

#include "sim/records.h"

extern int last_moves[MAX_FIGHTERS][NUM_JOINTS];

// The stored state of one joint; 0 for a fighter or joint out of range.
int get_last_moves_entry(int fighter, int joint);
// Forgets every stored state.
void clear_last_moves();
