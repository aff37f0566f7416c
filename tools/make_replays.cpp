// Writes the shipped replays and the replay test fixtures (tools/replay_set.h).
//
//   make_replays <source dir> <replay dir> <fixture dir>
//
// The output directories, relative to the source directory, must exist. The
// matches play in a temporary game folder holding the mods they use, so that no
// fixture's mod lands among the shipped ones.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "replay_set.h"
#include "scripted_match.h"
#include "sim/game_state.h"
#include "sim/ode_setup.h"
#include "sim/world.h"

namespace fs = std::filesystem;

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: make_replays <source dir> <replay dir> <fixture dir>\n");
    return 2;
  }
  std::error_code ec;
  const fs::path source = fs::absolute(argv[1], ec);
  if (ec || chdir(source.c_str()) != 0) {
    fprintf(stderr, "make_replays: cannot enter %s\n", argv[1]);
    return 1;
  }
  const std::string replays = fs::absolute(argv[2]).string();
  const std::string fixtures = fs::absolute(argv[3]).string();
  std::string game = (fs::temp_directory_path(ec) / "kelmorad-make-replays-XXXXXX").string();
  if (ec || !mkdtemp(game.data()) || chdir(game.c_str()) != 0) {
    fprintf(stderr, "make_replays: cannot make a game folder\n");
    return 1;
  }
  int failed = lay_out_replay_set_mods(source.c_str()) ? 0 : 1;
  if (failed) fprintf(stderr, "make_replays: the mods were not copied\n");
  if (!failed) {
    ode_startup();
    init_game_state();
    install_headless_hooks();
    failed = write_replay_set(replays.c_str(), fixtures.c_str());
    destroy_world();
    free_game_state();
    ode_shutdown();
  }
  if (chdir(source.c_str()) != 0 || fs::remove_all(game, ec) == 0 || ec) {
    fprintf(stderr, "make_replays: %s was not removed\n", game.c_str());
  }
  if (failed) {
    fprintf(stderr, "make_replays: failed\n");
    return 1;
  }
  return 0;
}
