// Test main: ODE is started once for the whole program and closed once at the end,
// as the game does.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "sim/game_state.h"
#include "sim/ode_setup.h"
#include "sim/world.h"

namespace {

// A link a test opens through the game's own opener must not bring up the machine's
// browser: the silent "xdg-open" that tests/CMakeLists.txt writes beside the test
// programs goes first on PATH for the whole program (and for the game binaries and
// death-test children it starts, which find it there already). A test that watches
// the opener puts its own in front.
void put_the_silent_opener_first_on_path() {
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return;
  exe[n] = '\0';
  std::string folder(exe);
  folder = folder.substr(0, folder.rfind('/')) + "/silent-opener";
  if (access((folder + "/xdg-open").c_str(), X_OK) != 0) return;
  const std::string path = getenv("PATH") ? getenv("PATH") : "";
  if (path.rfind(folder + ":", 0) == 0) return;
  setenv("PATH", (folder + ":" + path).c_str(), 1);
}

}  // namespace

int main(int argc, char **argv) {
  put_the_silent_opener_first_on_path();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  ode_startup();
  int result = RUN_ALL_TESTS();
  destroy_world();
  free_game_state();
  ode_shutdown();
  return result;
}
