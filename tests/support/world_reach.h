// The check every test of real play makes of how near it came to the world bound.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "sim/world_bound.h"

// Real play keeps a hundredfold margin to every bound of the world: the bound's
// rule never changed one of its bodies. The largest values go into the test's
// properties (the margins the world bound's README gives).
inline void expect_far_within_the_world_bound(const WorldReach &reach) {
  constexpr double MARGIN = 100;
  testing::Test::RecordProperty("reach_coordinate", std::to_string(reach.coordinate));
  testing::Test::RecordProperty("reach_speed", std::to_string(reach.speed));
  testing::Test::RecordProperty("reach_spin", std::to_string(reach.spin));
  EXPECT_EQ(reach.brought_back, 0);
  EXPECT_GT(reach.coordinate, 0) << "the rule met the world's bodies";
  EXPECT_LE(MARGIN * reach.coordinate, MAX_ENV_COORD);
  EXPECT_LE(MARGIN * reach.speed, MAX_LINEAR_SPEED);
  EXPECT_LE(MARGIN * reach.spin, MAX_ANGULAR_SPEED);
}
