// Recording a match frame by frame and playing the records back. The recorder
// stores what the players chose (joint states, grips, shouts), which joints broke
// and the motion of every body and movable environment object into a
// RecordedFrame; playback puts the same choices and motion back so the simulation
// repeats the game.
//
// Only fighter records 0 and 1 that are built and not marked not_recorded (the
// ghost copies are) take part. Records read from a replay file are not trusted:
// a joint state outside 0..4, a grip or break event outside 0..2 counts as none.
#pragma once

#include "sim/recorded_frame.h"

// Fills rec from the current state. Bodies are always stored; choices, shouts and
// breaks are the items. Returns the number of items (a keyframe counts as one);
// 0 means nothing happened and the caller keeps its record index. Pending shouts
// and break events are consumed. Null rec: 0.
int record_frame(int keyframe, RecordedFrame *rec);

// The frame step's recorder: record_frame into recorded_frames[record_index],
// advancing record_index when something was stored. Returns 1, storing nothing,
// once the store is full (record_index above 4095; one notice per game), else 0.
int record_next_frame(int keyframe);

// Applies recorded_frames[index] when its frame equals frame (choices, shouts,
// breaks, body and object motion) and returns 0; returns 1 when it is not due,
// including for an index outside 0..4095.
int replay_apply_frame(int frame, int index);

// replay_apply_frame(frame, replay_index), advancing replay_index when it applied;
// 1 when nothing was due.
int replay_step(int frame);

// Rewinding: from the record at replay_index, when it belongs to frame, restores
// grips, joint choices and breaks only (no blood, points or sound; body motion is
// the replay cache's business). Nothing for an index outside 0..4095.
void replay_apply_joint_states(int frame);

// Puts one fighter into the recorded state: grips, joint choices, breaks (with
// their points and sounds) and body motion by rec's flags; no shout, no objects.
// 1 for a null rec or a fighter that is not recorded (invalid index, ghost copy),
// else 0.
int apply_record_to_fighter(int fighter, const RecordedFrame *rec);

// Sets match_frame and replay_index to frame; when turn_snapshot belongs to that
// frame, drops every grab joint and puts fighters 0 and 1 back from it.
void set_frame(int frame);

// Zeroes every recorded frame, replay_mode, record_index, replay_index and
// match_frame.
void reset_recording();

// 1 when no fighter has an item in the record at replay_index (also for an index
// outside 0..4095), else 0.
int frame_is_empty();
