// The audio volumes and switches, the chat-toggle key and the chat redraw flag as
// the settings file reads and writes them. These are the state parts only: the
// mixer calls behind them come with the sound, music, keyboard and chat code.
#pragma once

constexpr int SOUND_CATEGORY_COUNT = 18;
constexpr int MUSIC_MAX_VOLUME = 128;

// Effects volume 0..128, 128 at start; kept while sound is off.
extern int effects_volume;
// Sound plays only while 1; 0 at start.
extern int sound_enabled;
// Stores the effects volume (and, once the mixer exists, applies it while sound is on).
void set_effects_volume(int v);
// The effects volume while sound is on, else 0.
int get_effects_volume();

// Music volume 0..128, 40 at start.
int music_volume();
// Stores v clamped to 0..128.
void set_music_volume(int v);

struct SoundCategory {
  const char *name;  // also the default.cfg key of the switch
  int enabled;       // 1 at start
  int number;        // row number plus one, 0 in the last row
};

// The 18 switchable sound categories, in row order.
extern SoundCategory sound_category_table[SOUND_CATEGORY_COUNT];

// The key code that opens the chat input in game; 96 (back-quote) at start.
int get_chat_toggle();
void set_chat_toggle(int key);

// Set by every change of the chat store and its scroll lists; cleared by the chat drawing.
extern int chat_redraw_pending;
