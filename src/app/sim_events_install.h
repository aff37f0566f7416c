// The simulation core's upward table (sim_events: sounds, stains, the replay
// cache's record of a frame), the replay cache's (a restored frame's stains and
// hair), the chat lines of the network and the files, and the guest writes'
// (guest_write_hooks: the place of a script's write, the walks over each store's
// marks), filled once at start-up by the libraries that answer them. The GUI installs its own listeners
// (install_gui), as the match flow does (install_match) and the window's
// renderers' listeners (install_window_hooks).
#pragma once

// Calls every listening library's install; the entries nothing in the program
// answers stay null and are listed as optional with their reasons in
// app/hook_check.cpp. Calling it again changes nothing.
void install_sim_events();
