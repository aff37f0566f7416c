// Fills the upward tables of the libraries below the application once at start-up:
// the simulation core's (sim_hooks: sounds, stains, the replay cache's record of a
// frame, the chat) and the scene's (hud_seam: the cursor). The GUI fills the entries
// that reach its windows itself (install_gui), the match flow its answers to the
// games the network and the replays start (install_match).
#pragma once

// Every entry that something in the program implements is set; the others stay
// null and are listed as optional with their reasons in app/hook_check.cpp.
// Entries set before are overwritten. Calling one again changes nothing.
void install_sim_hooks();
// The GUI's table (gui_hooks): the minimised window, quitting, the video mode and
// the pointer warp.
void install_gui_hooks();
// The HUD's cursor (hud_seam).
void install_hud_seam();
