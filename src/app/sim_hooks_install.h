// Fills the upward tables of the libraries below the application once at start-up:
// the simulation core's (sim_hooks: sounds, stains, the replay cache's record of a
// frame, the chat), the match flow's (match_hooks: the mixer, the client core, the
// file lists, the GUI, the game server's room and chat tabs) and the scene's (overlay_hooks, scene_hooks, hud_seam: the
// chat store and its line drawer, the open screen, the user list, the cursor).
#pragma once

// Every entry that something in the program implements is set; the others stay
// null and are listed as optional with their reasons in app/hook_check.cpp.
// Entries set before are overwritten. Calling one again changes nothing.
void install_sim_hooks();
void install_match_hooks();
// The GUI's table (gui_hooks): the open screen, game input and the minimised window.
void install_gui_hooks();
// Points the scene's chat and message drawing (overlay_hooks) at the text drawers
// and the chat store, and the HUD's chat and message steps at them; gives the scene
// frame the open screen, the 2D projection and the cached grips.
void install_overlay_hooks();
