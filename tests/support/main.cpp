// Test main: ODE is started once for the whole program and closed once at the end,
// as the game does.
#include <gtest/gtest.h>

#include "sim/game_state.h"
#include "sim/ode_setup.h"
#include "sim/world.h"

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  ode_startup();
  int result = RUN_ALL_TESTS();
  destroy_world();
  free_game_state();
  ode_shutdown();
  return result;
}
