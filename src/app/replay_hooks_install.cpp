// The replay layer's upward calls, pointed at the subsystems above it.
#include "app/replay_hooks_install.h"

#include "cosmetics/cosmetics.h"
#include "files/replay_hooks.h"
#include "match/game_starts.h"

void install_replay_hooks() {
  ReplayHooks &h = replay_hooks;
  // -- the events that stay --
  h.start_replay_game = start_replay_game;

  // -- work of a library below --
}
