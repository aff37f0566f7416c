// Points the console's game and display commands (console_game_hooks) at the match
// flow and the application: local games and READY, the selected fighter, openers,
// replays, the video mode, screenshots and quitting.
#pragma once

// Every entry is set; calling it again changes nothing.
void install_console_game_hooks();
