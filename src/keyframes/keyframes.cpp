/*
 * Keeps camera keyframes in a fixed array and turns them into a second array with one interpolated
 * camera per game frame. Storing a keyframe leaves the track as it was, so build_camera_track has
 * to run again before camera_track_frame shows the change. The build sorts the store in place,
 * then samples a cubic for each of the six coordinates. Both arrays are shared globals without
 * locking.
 */
#include "keyframes/keyframes.h"

#include <cmath>
#include <cstdio>
#include <cstring>

constexpr double PI = 3.14159265358979323846;

CameraKeyframe camera_keyframes[CAMERA_KEYFRAME_SLOTS];
CameraTrackEntry camera_track[CAMERA_TRACK_FRAMES];

// A null src writes zeros; dst must not be null, so the readers test their optional outputs first.
static void copy3(float *dst, const float *src) {
  for (int i = 0; i < 3; i++) dst[i] = src ? src[i] : 0.0f;
}

void set_camera_keyframe(int frame, const float target[3], const float position[3]) {
  if (frame < 0 || frame > CAMERA_KEYFRAME_MAX_FRAME) {
    fprintf(stderr, "invalid keyframe %i\n", frame);
    return;
  }
  for (CameraKeyframe &k : camera_keyframes) {
    // Used slots form a prefix, so a slot already holding this frame is met before the first free
    // one. Stored frames therefore stay distinct.
    if (k.used && k.frame != frame) continue;
    k.used = 1;
    k.frame = frame;
    copy3(k.target, target);
    copy3(k.position, position);
    return;
  }
}

void clear_camera_keyframes() {
  memset(camera_keyframes, 0, sizeof camera_keyframes);
  memset(camera_track, 0, sizeof camera_track);
}

// Slot 0 is filled first and sorting moves used slots only among themselves, so this one flag
// answers for the whole store.
int has_camera_keyframes() { return camera_keyframes[0].used; }

int camera_keyframe_at(int slot, float target[3], float position[3]) {
  if (slot < 0 || slot >= CAMERA_KEYFRAME_SLOTS) return -1;
  const CameraKeyframe &k = camera_keyframes[slot];
  if (target) copy3(target, k.target);
  if (position) copy3(position, k.position);
  return k.frame;
}

// The six coordinates of a keyframe in track order: target x, y, z, eye x, y, z.
static float keyframe_coordinate(const CameraKeyframe &k, int c) {
  return c < 3 ? k.target[c] : k.position[c - 3];
}

void build_camera_track() {
  int n = 0;
  while (n < CAMERA_KEYFRAME_SLOTS && camera_keyframes[n].used) n++;

  // Selection by swaps: the smallest remaining frame moves to position i and the
  // keyframe it displaces takes its old place.
  for (int i = 0; i < n; i++) {
    int smallest = i;
    for (int j = i + 1; j < n; j++) {
      if (camera_keyframes[j].frame < camera_keyframes[smallest].frame) smallest = j;
    }
    if (smallest != i) {
      const CameraKeyframe displaced = camera_keyframes[i];
      camera_keyframes[i] = camera_keyframes[smallest];
      camera_keyframes[smallest] = displaced;
    }
  }

  // Clears entries of an earlier build, which would otherwise stay valid at frames the keyframes
  // no longer cover.
  memset(camera_track, 0, sizeof camera_track);
  for (int k = 0; k < n; k++) {
    const int start = camera_keyframes[k].frame;
    // Keyframes at 10 and 14 give length 4: frames 10 to 13 get s = 0, 0.25, 0.5, 0.75, and frame
    // 14 comes from the last keyframe with length 1.
    const int length = k < n - 1 ? camera_keyframes[k + 1].frame - start : 1;
    // Near the end the samples repeat the last keyframes they can reach.
    int q[4] = {k, k + 1, k + 2, k + 3};
    // With n = 5, k = 2 samples 2, 3, 4, 4, k = 3 samples 3, 4, 4, 4 and k = 4 samples only
    // itself, so no index reaches past the used slots.
    if (k == n - 3) {
      q[3] = k + 2;
    } else if (k == n - 2) {
      q[2] = q[3] = k + 1;
    } else if (k == n - 1) {
      q[1] = q[2] = q[3] = k;
    }
    for (int t = 0; t < length; t++) {
      const int f = start + t;
      // Keyframe frames may be 4198, one past the last track entry.
      if (f >= CAMERA_TRACK_FRAMES) continue;
      CameraTrackEntry &entry = camera_track[f];
      const float s = static_cast<float>(t) / static_cast<float>(length);
      for (int c = 0; c < 6; c++) {
        const float v = interpolate_cubic(
            keyframe_coordinate(camera_keyframes[q[0]], c),
            keyframe_coordinate(camera_keyframes[q[1]], c),
            keyframe_coordinate(camera_keyframes[q[2]], c),
            keyframe_coordinate(camera_keyframes[q[3]], c), s);
        if (c < 3) {
          entry.target[c] = v;
        } else {
          entry.position[c - 3] = v;
        }
      }
      entry.valid = 1;
    }
  }
}

int camera_track_frame(int frame, float target[3], float position[3]) {
  if (frame < 0 || frame >= CAMERA_TRACK_FRAMES) return 1;
  const CameraTrackEntry &entry = camera_track[frame];
  if (!entry.valid) return 1;
  if (target) copy3(target, entry.target);
  if (position) copy3(position, entry.position);
  return 0;
}

// s from 0 to 1 covers only p0 to p1; p2 and p3 just shape the curve. Samples 0, 1, 4, 9 give a =
// 0, b = 1, c = 0, hence s * s.
float interpolate_cubic(float p0, float p1, float p2, float p3, float s) {
  const double d0 = p0, d1 = p1, d2 = p2, d3 = p3;
  const float a = static_cast<float>(-11.0 * d0 / 6.0 + 3.0 * d1 - 3.0 * d2 / 2.0 + d3 / 3.0);
  const float b = static_cast<float>(d0 - 5.0 * d1 / 2.0 + 2.0 * d2 - d3 / 2.0);
  const float c = static_cast<float>(-d0 / 6.0 + d1 / 2.0 - d2 / 2.0 + d3 / 6.0);
  return p0 + s * a + s * s * b + s * s * s * c;
}

// Tension 1 makes both tangents zero; tension and bias 0 make m1 half of p2 - p0.
float interpolate_tcb(float p0, float p1, float p2, float p3, float s, float tension, float bias) {
  const float m1 = (1.0f - tension) / 2.0f * ((1.0f + bias) * (p1 - p0) + (1.0f - bias) * (p2 - p1));
  const float m2 = (1.0f - tension) / 2.0f * ((1.0f + bias) * (p2 - p1) + (1.0f - bias) * (p3 - p2));
  const float s2 = s * s;
  const float s3 = s2 * s;
  return (2.0f * s3 - 3.0f * s2 + 1.0f) * p1 + (s3 - 2.0f * s2 + s) * m1 +
         (3.0f * s2 - 2.0f * s3) * p2 + (s3 - s2) * m2;
}

// The weight c eases in and out: s = 0.25 gives about 0.146, s = 0.5 gives 0.5.
float interpolate_cosine(float a, float b, float s) {
  const float c = static_cast<float>((1.0 - std::cos(PI * s)) / 2.0);
  return a * (1.0f - c) + b * c;
}

float interpolate_linear(float a, float b, float s) { return a * (1.0f - s) + b * s; }
