// The lobby's pair of bout lists, shared by the four lobby links: each run of BOUT
// member lines fills the staging list and the closing line (client id -1) makes it
// live. The game room's pair, with everything its closing line settles, is the
// match flow's (match/bout_list.h).
#pragma once

#include "sim/bout.h"

// The lobby's live list and its staging list, BOUT_LIST_SIZE entries each.
Bout *get_lobby_bouts();
Bout *get_lobby_bouts_staging();

// One lobby BOUT line at position index into the pair (staging, live): a closing
// line at position 0 empties both lists; a closing line elsewhere copies staging
// into live; any other line is stored at index of staging (client id, name cut to
// 255 characters, the whole member; no caption), after emptying staging when it is
// the first position. Positions outside 0..31, and a null list or member, change
// nothing: a server cannot write past the 32 places of a list.
void store_bout_entry(int index, const BoutMember *member, Bout *staging, Bout *live);
