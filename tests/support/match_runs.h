// Whole local matches for the determinism tests: a match played with scripted
// planning phases through a given per-pass step (the frame step of the match flow,
// or the per-frame driver), and the comparison of two runs (the fighters' pose is
// support/pose.h).
#pragma once

#include "sim/records.h"
#include "support/pose.h"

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
