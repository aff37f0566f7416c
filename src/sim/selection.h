// Choosing the fighter the player looks at and works with.
#pragma once

// Makes fighter the selected fighter. For now this sets selected_player only; the
// selection sound and the ghost preview of the fighter join it later.
void select_player_with_sound(int fighter);
