// Every body of both fighters as it stands, and the order the next step collides
// the world's geoms in, for tests that compare two runs bit for bit.
#pragma once

#include <ode/ode.h>

#include <vector>

#include "sim/records.h"

struct Pose {
  dReal pos[MAX_FIGHTERS][NUM_BODIES][3];
  dReal quat[MAX_FIGHTERS][NUM_BODIES][4];
  dReal vel[MAX_FIGHTERS][NUM_BODIES][6];  // linear then angular
};

// Every body of the fighters as it stands now.
Pose capture_pose();
// The positions alone, fighter by fighter and body by body: two of them compare
// with == and print their differences.
std::vector<double> body_positions();
// Puts every body of the fighters into pose.
void put_pose(const Pose &pose);
// The geoms of the main collision space in the order the next step collides them.
std::vector<dGeomID> main_space_order();
