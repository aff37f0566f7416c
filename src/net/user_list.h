// The names of the people in a room, with three state bits per name: the game
// room's list (global object slot 10, filled by the game server's USERS line and a
// lobby link's SPECS line) and the eight per-chat-tab lists (slot 12; list 0 takes
// the game room's spectators with their SPECSTATE bits). The handlers that fill
// them keep the number of names outside the record.
#pragma once

constexpr int USER_LIST_NAMES = 32;
constexpr int USER_NAME_SIZE = 32;  // 31 characters and the terminator

class UserList {
 public:
  UserList() { clear(); }

  // Every name empty, every state value 0.
  void clear();
  // Name slot i := name, cut to 31 characters (null: empty); nothing outside 0..31.
  void set_name(int i, const char *name);
  // The three state bits of slot i from a state word (bits 1, 2 and 4 kept as 0/1,
  // 0/2 and 0/4); nothing outside 0..31.
  void set_state(int i, int word);
  // Names before the first empty one.
  int name_count() const;

  // Up to 32 names; the first empty name ends the list.
  char names[USER_LIST_NAMES][USER_NAME_SIZE];
  int state1[USER_LIST_NAMES];  // 0 or 1: marked "(MC)"
  int state2[USER_LIST_NAMES];  // 0 or 2: marked "(afk)"
  int state4[USER_LIST_NAMES];  // 0 or 4: drawn in the second colour
};

// The game room's list (global object slot 10); null before the start-up makes it
// and after the shutdown frees it.
UserList *get_game_user_list();
