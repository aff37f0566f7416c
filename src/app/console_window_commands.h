// The console rows whose work is the window's and the main loop's: quit (the main
// loop ends after the current frame) and screenshot (the next finished frame is
// saved, named and reported by the window). Bound to their rows of the console
// table at start-up (install_window_console).
#pragma once

// Binds the rows; client_main calls it before the first line is dispatched, and a
// second call binds the same handlers again.
void install_window_console();
