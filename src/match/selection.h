// Choosing the fighter the player looks at and works with, this client's own
// fighter in a room, the fighters' ready flags, and the names of a new game.
#pragma once

// Makes fighter the selected fighter and its body selection body 0, without sound.
// 1 (nothing changed) for an index that is not a built fighter of the game, else 0.
int select_player_silent(int fighter);
// As select_player_silent, and the select_player sound plays and the ghost preview
// of that fighter starts. 1 (nothing changed) for an invalid index, else 0.
int select_player_with_sound(int fighter);
// The fighter's turn_ready := flag; the select_player sound plays when flag is 1 or
// any fighter is ready afterwards. 1 (nothing changed) for an invalid index, else 0.
int set_player_ready_flag(int fighter, int flag);

// A fighter a click may not select (a script's lock); -1 none.
void set_player_select_lock(int fighter);
int get_player_select_lock();

// Makes own_fighter the fighter whose bout entry carries this client's id (the
// last such fighter), selecting it; -1 when none does.
void select_own_fighter();
// own_fighter := -1 while a fighter of the game has no bout entry, else
// select_own_fighter.
void refresh_own_fighter();

// The centred "name vs name" message of a new game (font 2, five seconds, the text
// colour); sets names_shown.
constexpr int NAMES_MESSAGE_FONT = 2;
constexpr int NAMES_MESSAGE_SECONDS = 5;
void show_fighter_names();
