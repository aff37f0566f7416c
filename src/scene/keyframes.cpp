/*
 * Keeps camera keyframes in one fixed global array that the setter scans from slot 0; nothing here
 * frees a single slot, and has_camera_keyframes relies on that by looking at slot 0 alone.
 */
#include "scene/keyframes.h"

#include <cstdio>
#include <cstring>

CameraKeyframe camera_keyframes[CAMERA_KEYFRAME_SLOTS];

static void copy3(float *dst, const float *src) {
  for (int i = 0; i < 3; i++) dst[i] = src ? src[i] : 0.0f;
}

void set_camera_keyframe(int frame, const float target[3], const float position[3]) {
  if (frame < 0 || frame > CAMERA_KEYFRAME_MAX_FRAME) {
    fprintf(stderr, "invalid keyframe %i\n", frame);
    return;
  }
  for (CameraKeyframe &k : camera_keyframes) {
    // Slots fill in order, so a free slot means the frame is not stored further on: frames 30, 10,
    // 30 take two slots.
    if (k.used && k.frame != frame) continue;
    k.used = 1;
    k.frame = frame;
    copy3(k.target, target);
    copy3(k.position, position);
    return;
  }
}

void clear_camera_keyframes() { memset(camera_keyframes, 0, sizeof camera_keyframes); }

int has_camera_keyframes() { return camera_keyframes[0].used; }

int camera_keyframe_at(int slot, float target[3], float position[3]) {
  if (slot < 0 || slot >= CAMERA_KEYFRAME_SLOTS) return -1;
  const CameraKeyframe &k = camera_keyframes[slot];
  if (target) copy3(target, k.target);
  if (position) copy3(position, k.position);
  return k.frame;
}
