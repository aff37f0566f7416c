/*
 * Keeps two arrays of bouts and hands out pointers into them; get_bout needs an index below
 * BOUT_LIST_SIZE.
 */
#include "sim/bout.h"

#include <cstring>

static Bout bout_list[BOUT_LIST_SIZE];
static Bout bouts_staging[BOUT_LIST_SIZE];

Bout *get_bout_list() { return bout_list; }
Bout *get_bout(int i) { return &bout_list[i]; }
Bout *get_bouts_staging() { return bouts_staging; }
void clear_bouts() { memset(bout_list, 0, sizeof bout_list); }
