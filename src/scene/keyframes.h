// The camera keyframe store: up to 4198 keyframes (a game frame with the point
// looked at and the eye) that the free-cam keys, the free-cam recorder and replay
// CAM lines fill, and that the replay writer saves. Filled from slot 0 upwards, so
// the used slots form a prefix and a free slot shows frame 0. Main thread only.
//
// This file holds the store itself; the camera track built from it (sorting,
// interpolation, playback) belongs beside it.
#pragma once

constexpr int CAMERA_KEYFRAME_SLOTS = 4198;
constexpr int CAMERA_KEYFRAME_MAX_FRAME = 4198;

struct CameraKeyframe {
  int used;    // 1 when the slot holds a keyframe
  int frame;   // game frame, 0..4198
  int unused;  // stays 0
  float target[3];
  float position[3];
};

extern CameraKeyframe camera_keyframes[CAMERA_KEYFRAME_SLOTS];

// Stores a keyframe in the first slot that is free or already holds frame (a
// keyframe for a stored frame replaces it). A frame outside 0..4198 prints
// "invalid keyframe %i\n" on stderr and stores nothing; a full store drops the
// keyframe silently. Null target or position count as zeros.
void set_camera_keyframe(int frame, const float target[3], const float position[3]);
// Zeroes every slot.
void clear_camera_keyframes();
// Slot 0's used word: 1 when any keyframe is stored.
int has_camera_keyframes();
// Slot `slot` for readers outside the scene (the replay writer): its frame (0 for a
// free slot) with target and position copied out; -1, outputs untouched, for a
// slot outside 0..4197.
int camera_keyframe_at(int slot, float target[3], float position[3]);
