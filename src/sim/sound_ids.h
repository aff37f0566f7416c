// The sound effects the game names, as rows of the sound table (app/sound_table.h
// holds the files): the simulation and the match flow record and play them by row,
// the audio plays them. Every sound set has the same rows.
#pragma once

constexpr int SOUND_COUNT = 68;

// Sets 0 and 1 are the two fighters' sets; the interface set is the local user's.
constexpr int SOUND_SET_COUNT = 3;
constexpr int SOUND_SET_INTERFACE = 2;

// The rows the code names.
enum SoundRowId : int {
  SOUND_PAIN1 = 0,
  SOUND_HIT_HEAD1 = 8,
  SOUND_HIT_HEAD2 = 9,
  SOUND_HIT_HEAD3 = 10,
  SOUND_DISMEMBER1 = 22,
  SOUND_DISMEMBER5 = 26,
  SOUND_SWOOSH_HAND = 27,
  SOUND_SWOOSH_FEET = 28,
  SOUND_MENU_CLICK = 31,
  SOUND_SELECT_PLAYER = 32,
  SOUND_JOINT_HOLD = 33,
  SOUND_JOINT_OVER = 34,
  SOUND_JOINT_CHANGE = 35,
  SOUND_FIGHT_ALERT = 36,
  SOUND_WIN = 37,
  SOUND_DQ = 38,
  SOUND_DRAW = 39,
  SOUND_READY = 53,
  SOUND_KIAI = 54,
  SOUND_SHOUT = 55,
  SOUND_FREEZE_ENTER = 56,
  SOUND_FREEZE_EXIT = 57,
  SOUND_GRIP = 58,
  SOUND_NECK_FRACTURE = 59,
  SOUND_TRIGGER = 60,
};
