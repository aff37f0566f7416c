/*
 * Fills room name slots by index and counts them up to the first empty one.
 */
#include "net/user_list.h"

#include <cstring>

#include "sim/global_objects.h"
#include "sim/util.h"

void UserList::clear() {
  memset(names, 0, sizeof names);
  memset(state1, 0, sizeof state1);
  memset(state2, 0, sizeof state2);
  memset(state4, 0, sizeof state4);
}

void UserList::set_name(int i, const char *name) {
  if (i < 0 || i >= USER_LIST_NAMES) return;
  n_strncpyz(names[i], name ? name : "", USER_NAME_SIZE);
}

void UserList::set_state(int i, int word) {
  if (i < 0 || i >= USER_LIST_NAMES) return;
  // The masked bit itself is kept: word 6 stores 0, 2 and 4.
  state1[i] = word & 1;
  state2[i] = word & 2;
  state4[i] = word & 4;
}

int UserList::name_count() const {
  // The bound is tested before the slot, so a full list gives 32 without reading past names.
  int n = 0;
  while (n < USER_LIST_NAMES && names[n][0] != '\0') n++;
  return n;
}

UserList *get_game_user_list() { return global_object<UserList>(SLOT_ROOM_USERS); }
