// Writes the shipped replays and the replay test fixtures (tools/replay_set.h).
//
//   make_replays <source dir> <replay dir> <fixture dir>
//
// Runs with the source directory as its working directory; the output directories
// must exist.
#include <unistd.h>

#include <cstdio>

#include "replay_set.h"
#include "scripted_match.h"
#include "sim/game_state.h"
#include "sim/ode_setup.h"
#include "sim/world.h"

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: make_replays <source dir> <replay dir> <fixture dir>\n");
    return 2;
  }
  if (chdir(argv[1]) != 0) {
    fprintf(stderr, "make_replays: cannot enter %s\n", argv[1]);
    return 1;
  }
  ode_startup();
  init_game_state();
  install_headless_hooks();
  const int failed = write_replay_set(argv[2], argv[3]);
  destroy_world();
  free_game_state();
  ode_shutdown();
  if (failed) {
    fprintf(stderr, "make_replays: failed\n");
    return 1;
  }
  return 0;
}
