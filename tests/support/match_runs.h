// Whole local matches for the determinism tests: the fighters' pose, a match played
// with scripted planning phases through a given per-pass step (the frame step of
// the match flow, or the per-frame driver), and the comparison of two runs.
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

struct MatchRun {
  Pose pose;
  float score[MAX_FIGHTERS];
  float injury[MAX_FIGHTERS];
  float bruise[MAX_FIGHTERS][NUM_BODIES];
  int result_frame, result_type, turns, preview_passes, looped_passes;
};

// Plays the local game already started to its end (at most 40000 passes): each
// planning phase chooses both fighters' moves, lets `pass` run the preview for a
// scripted number of passes (some end before the 100-frame track is complete, some
// loop it) and commits. `pass` is one pass of whatever runs the game.
MatchRun play_planned_local_match(void (*pass)());

// Builds the default world, starts a local game with `start` and plays the planned
// match through `pass`, twice: the first run ends at frame 500 after 50 turns with
// some planning outlasting the preview track and some injury, and the second agrees
// with it bit for bit (gtest expectations).
void expect_planned_match_repeats(void (*start)(), void (*pass)());
