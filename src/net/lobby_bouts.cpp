/*
 * Collects a list of bouts entry by entry in a staging array and copies it to the live array when
 * the end marker arrives, so readers of the live list do not see a half-received one.
 */
#include "net/lobby_bouts.h"

#include <cstring>

#include "sim/util.h"

namespace {

Bout lobby_live[BOUT_LIST_SIZE];
Bout lobby_staging[BOUT_LIST_SIZE];

void clear_list(Bout *list) { memset(static_cast<void *>(list), 0, sizeof(Bout) * BOUT_LIST_SIZE); }

}  // namespace

Bout *get_lobby_bouts() { return lobby_live; }
Bout *get_lobby_bouts_staging() { return lobby_staging; }

void store_bout_entry(int index, const BoutMember *member, Bout *staging, Bout *live) {
  if (!member || !staging || !live || index < 0 || index >= BOUT_LIST_SIZE) return;
  // A client_id of -1 ends the list. Entries 0 and 1 followed by the marker at index 2 publish two
  // bouts; a marker at index 0 means an empty list and clears both arrays.
  if (member->client_id == -1) {
    if (index == 0) {
      clear_list(staging);
      clear_list(live);
    } else {
      if (live != staging) memcpy(static_cast<void *>(live), staging, sizeof(Bout) * BOUT_LIST_SIZE);
    }
    return;
  }
  // Entry 0 starts a new list, so leftovers of a longer earlier one are wiped.
  if (index == 0) clear_list(staging);
  Bout *entry = &staging[index];
  entry->client_id = member->client_id;
  n_strncpyz(entry->name, member->name, static_cast<int>(sizeof member->name));
  entry->member = *member;
}
