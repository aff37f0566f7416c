// Choosing the fighter the player looks at and works with, and the fighters'
// ready flags.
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
