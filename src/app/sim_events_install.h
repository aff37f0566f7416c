// Fills the simulation core's upward table (sim_events: sounds, stains, the replay
// cache's record of a frame, the chat) and the replay cache's (a restored frame's
// stains and hair) once at start-up. The GUI fills the entries that reach its
// windows itself (install_gui), the match flow its answers to the games the network
// and the replays start (install_match).
#pragma once

// Every entry that something in the program implements is set; the others stay
// null and are listed as optional with their reasons in app/hook_check.cpp.
// Entries set before are overwritten. Calling one again changes nothing.
void install_sim_events();
