// One recorded frame of a match: the players' choices, the joints that broke and
// the motion of every body and movable environment object.
#pragma once

#include "sim/records.h"

constexpr int RECORDED_FRAME_COUNT = 4096;
constexpr int RECORDED_ENV_OBJECTS = 16;

// Per-fighter flags of a recorded frame.
enum RecordFlag {
  REC_QAT = 0x1,
  REC_LINVEL = 0x2,
  REC_ANGVEL = 0x4,
  REC_POS = 0x8,
  REC_CRUSH = 0x10,
  REC_FRACT = 0x100,
  REC_EMOTE = 0x200,
};

struct RecordedFrame {
  int frame;
  double quat[2][NUM_BODIES][4];
  double pos[2][NUM_BODIES][3];
  double angvel[2][NUM_BODIES][3];
  double linvel[2][NUM_BODIES][3];
  int joint_state[2][NUM_JOINTS];
  int break_event[2][NUM_JOINTS];
  float injury[2];
  float score[2];
  int count[2];
  int flags[2];
  int grip_r[2];
  int grip_l[2];
  char emote[2][80];
  double env_pos[RECORDED_ENV_OBJECTS][3];
  double env_quat[RECORDED_ENV_OBJECTS][4];
  double env_angvel[RECORDED_ENV_OBJECTS][3];
  double env_linvel[RECORDED_ENV_OBJECTS][3];
  int env_present;
};

// The store of RECORDED_FRAME_COUNT frames (null before init_game_state). Read it
// freely; write a frame only through get_recorded_frame, which notes it: a clear
// zeroes only the frames noted since the last one (the rest are still zero).
extern RecordedFrame *recorded_frames;
// Frame i (0..RECORDED_FRAME_COUNT - 1) to write, noted for the next clear.
RecordedFrame *get_recorded_frame(int i);
