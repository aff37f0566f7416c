// The camera keyframe store: up to 4198 keyframes (a game frame with the point
// looked at and the eye) that the free-cam keys, the free-cam recorder and replay
// CAM lines fill, and that the replay writer saves. Filled from slot 0 upwards, so
// the used slots form a prefix and a free slot shows frame 0. Main thread only.
//
// Beside the store lives the camera track built from it: one interpolated camera
// per game frame, which the keyframe playback places the camera from.
#pragma once

constexpr int CAMERA_KEYFRAME_SLOTS = 4198;
constexpr int CAMERA_KEYFRAME_MAX_FRAME = 4198;
// Track entries exist for frames 0..4197 only: a keyframe at 4198 is kept and
// saved but plays nothing.
constexpr int CAMERA_TRACK_FRAMES = 4198;

struct CameraKeyframe {
  int used;    // 1 when the slot holds a keyframe
  int frame;   // game frame, 0..4198
  int unused;  // stays 0
  float target[3];
  float position[3];
};

extern CameraKeyframe camera_keyframes[CAMERA_KEYFRAME_SLOTS];

struct CameraTrackEntry {
  int valid;  // 1 when the frame has a camera
  float target[3];
  float position[3];
};

// Entry f is the camera of game frame f.
extern CameraTrackEntry camera_track[CAMERA_TRACK_FRAMES];

// Stores a keyframe in the first slot that is free or already holds frame (a
// keyframe for a stored frame replaces it). A frame outside 0..4198 prints
// "invalid keyframe %i\n" on stderr and stores nothing; a full store drops the
// keyframe silently. Null target or position count as zeros.
void set_camera_keyframe(int frame, const float target[3], const float position[3]);
// Zeroes every slot and the whole camera track.
void clear_camera_keyframes();
// Slot 0's used word: 1 when any keyframe is stored.
int has_camera_keyframes();
// Slot `slot` for readers outside the scene (the replay writer): its frame (0 for a
// free slot) with target and position copied out; -1, outputs untouched, for a
// slot outside 0..4197.
int camera_keyframe_at(int slot, float target[3], float position[3]);

// Sorts the stored keyframes by frame (the store stays sorted) and rebuilds the
// track: from each keyframe's frame up to the next one's, the cubic through that
// keyframe and the next three; the last keyframe gives its own frame alone.
void build_camera_track();
// 0 with the frame's target and eye copied out; 1, outputs untouched, when the
// frame has no entry (never built, or outside 0..4197).
int camera_track_frame(int frame, float target[3], float position[3]);

// The cubic through (0, p0), (1, p1), (2, p2), (3, p3), evaluated at s.
float interpolate_cubic(float p0, float p1, float p2, float p3, float s);
// Hermite curve from p1 (s = 0) to p2 (s = 1) with tension and bias tangents.
float interpolate_tcb(float p0, float p1, float p2, float p3, float s, float tension, float bias);
float interpolate_cosine(float a, float b, float s);
float interpolate_linear(float a, float b, float s);
