// The room's bout list: the people who fight or wait to fight, in order. The game
// state reads it (names, the beginner test, own fighter); the game-server
// connection fills it, and until it does the list stays empty.
#pragma once

constexpr int BOUT_LIST_SIZE = 32;

// One parsed member line of the bout list (net/bout_lines.h reads it). The
// fields the server sends without meaning to this client are carried as read.
struct BoutMember {
  int client_id;  // -1 on the closing line
  int qi;
  int value9;   // carried
  int value10;  // carried
  int rank;     // below 1: unranked
  int streak;
  int value5;   // carried
  int value11;  // carried
  int user_flags;
  int value8;  // carried
  char name[256];
  char flag_prefix[8];
  char country_code[5];  // upper case; empty for none
  int country_index;     // row of the country table, -1 when not listed
  char text[33];
  int mc;  // 1: the member is marked "(MC)"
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
