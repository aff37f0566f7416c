/*
 * Keeps the sound settings, the chat key and the redraw flag as plain global state behind small
 * accessors. The effects volume is stored unchanged and reads as 0 while sound_enabled is 0, so
 * turning sound off does not lose it. The music volume is clamped when stored instead, and does
 * not depend on that switch.
 */
#include "app/audio_settings.h"

int effects_volume = 128;
int sound_enabled = 0;

void set_effects_volume(int v) { effects_volume = v; }

int get_effects_volume() { return sound_enabled ? effects_volume : 0; }

namespace {
int music_volume_value = 40;
int chat_toggle_key = 96;
}  // namespace

int music_volume() { return music_volume_value; }

void set_music_volume(int v) {
  // 200 is stored as 128 and -5 as 0.
  music_volume_value = v < 0 ? 0 : (v > MUSIC_MAX_VOLUME ? MUSIC_MAX_VOLUME : v);
}

// clang-format off
SoundCategory sound_category_table[SOUND_CATEGORY_COUNT] = {
  {"shout",          1, 1},
  {"dismember",      1, 2},
  {"fight_alert",    1, 3},
  {"freeze",         1, 4},
  {"game_over",      1, 5},
  {"grading",        1, 6},
  {"grip",           1, 7},
  {"hit",            1, 8},
  {"impact",         1, 9},
  {"joint",          1, 10},
  {"menu",           1, 11},
  {"none",           1, 12},
  {"pain",           1, 13},
  {"ready",          1, 14},
  {"select_player",  1, 15},
  {"splash",         1, 16},
  {"swoosh",         1, 17},
  {"weapon",         1, 0},
};
// clang-format on

int get_chat_toggle() { return chat_toggle_key; }
void set_chat_toggle(int key) { chat_toggle_key = key; }

int chat_redraw_pending = 0;
