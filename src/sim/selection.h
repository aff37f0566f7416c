// Choosing the fighter the player looks at and works with.
#pragma once

// Makes fighter the selected fighter: the select_player sound plays, its body
// selection goes to body 0 and the ghost preview of that fighter starts. Nothing
// for an index that is not a built fighter of the game.
void select_player_with_sound(int fighter);
