// Fills the upward tables of the libraries below the application once at start-up:
// the simulation core's (sim_hooks: sounds, stains, the replay cache's record of a
// frame, the chat), the match flow's (match_hooks: the mixer) and the scene's
// (overlay_hooks, hud_seam: the chat store and its line drawer, the user list, the
// cursor). The GUI fills the entries that reach its windows itself (install_gui).
#pragma once

// Every entry that something in the program implements is set; the others stay
// null and are listed as optional with their reasons in app/hook_check.cpp.
// Entries set before are overwritten. Calling one again changes nothing.
void install_sim_hooks();
void install_match_hooks();
// The network library's table (net_hooks): the chat tabs, the account's
// credentials, the fresh online game of a join and of an accepted greeting, the
// bout members' flag prefixes. Every entry is set.
void install_net_hooks();
// The GUI's table (gui_hooks): the minimised window, quitting, the video mode and
// the pointer warp.
void install_gui_hooks();
// Points the scene's chat and message drawing (overlay_hooks) at the text drawers
// and the chat store, and the HUD's chat and message steps at them.
void install_overlay_hooks();
