// The game room's bout list as the server's BOUT lines build it: each run of member
// lines fills the staging list, and the closing line (a member whose client id is
// -1) makes it the live list in one step, so that nothing ever reads a half
// received list. The closing line also tells this client whether it fights or
// watches, its place in the queue and, before the match has started, the fighters'
// client ids. The lists are the simulation core's (sim/bout.h).
#pragma once

#include "sim/bout.h"

// One BOUT line at position index (0..31; any other position changes nothing):
// - index 0 starts a new run (the staging list emptied); a closing line at 0 also
//   empties the live list: bout count 0, not listed;
// - a closing line at any other index makes the staging list live (bout count,
//   self listed), switches option "beginner" off when this client's entry has a qi
//   above 18, settles the own fighter (below), sets the queue position and, while
//   the match has not started (names_shown 0), gives the fighters the client ids
//   of positions 0..n-1;
// - any other line is stored at index of the staging list with its belt caption
//   ("%s BELT, RANK %i", or "%s BELT, UNRANKED" for a rank below 1); at positions 0
//   and 1 a fighter of the game with that client id takes the member's name.
// The own fighter: once the live list names every fighter position (its last one
// holds a client id), the fighter whose entry carries this client's id becomes the
// own fighter (selected as select_own_fighter does, or only noted while a turn
// runs, so that the turn is not frozen for a preview); with none, this client
// watches: own and selected fighter -1.
void update_bout_list(int index, const BoutMember *member);
