// The room's bout list: the people who fight or wait to fight, in order. The game
// state reads it (names, the beginner test, own fighter); the game-server
// connection fills it, and until it does the list stays empty.
#pragma once

constexpr int BOUT_LIST_SIZE = 32;

struct BoutMember {
  int client_id;  // -1 on the closing line
  int qi;
  int rank;
  int streak;
  int user_flags;
  char name[256];
  char flag_prefix[8];
  char country_code[5];
  int country_index;
  char text[33];
  int mc;
};

struct Bout {
  char name[512];
  int client_id;
  BoutMember member;
  char caption[256];
};

Bout *get_bout_list();
Bout *get_bout(int i);
Bout *get_bouts_staging();
// Empties the live list (every client id back to 0, names empty).
void clear_bouts();
