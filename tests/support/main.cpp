// Test main: ODE is started once for the whole program and closed once at the end,
// as the game does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "sim/game_state.h"
#include "sim/ode_setup.h"
#include "sim/world.h"

namespace {

// A link a test opens through the game's own opener must not bring up the machine's
// browser: a silent "xdg-open" goes first on PATH for the whole program (and the
// game binaries it starts). A test that watches the opener puts its own in front.
std::string opener_folder;

void put_a_silent_opener_first_on_path() {
  char folder[] = "/tmp/kelmorad-opener-XXXXXX";
  if (!mkdtemp(folder)) return;
  opener_folder = folder;
  const std::string opener = opener_folder + "/xdg-open";
  std::ofstream(opener) << "#!/bin/sh\nexit 0\n";
  chmod(opener.c_str(), 0755);
  const char *path = getenv("PATH");
  setenv("PATH", (std::string(folder) + ":" + (path ? path : "")).c_str(), 1);
}

void remove_the_silent_opener() {
  if (opener_folder.empty()) return;
  unlink((opener_folder + "/xdg-open").c_str());
  rmdir(opener_folder.c_str());
}

}  // namespace

int main(int argc, char **argv) {
  put_a_silent_opener_first_on_path();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  ode_startup();
  int result = RUN_ALL_TESTS();
  destroy_world();
  free_game_state();
  ode_shutdown();
  remove_the_silent_opener();
  return result;
}
