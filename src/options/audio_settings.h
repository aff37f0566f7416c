// The audio volumes and switches, the chat-toggle key and the chat redraw flag as
// the settings file reads and writes them. The setters that reach the mixer
// (set_effects_volume in audio/sound.h, set_music_volume in audio/music.h) belong to the
// sound and music code above.
#pragma once

constexpr int SOUND_CATEGORY_COUNT = 18;
constexpr int MUSIC_MAX_VOLUME = 128;

// Effects volume 0..128, 128 at start; kept while sound is off.
extern int effects_volume;
// Sound plays only while 1; 0 at start.
extern int sound_enabled;
// The effects volume while sound is on, else 0.
int get_effects_volume();


// The switchable sound categories in row order: one line each, expanded into the
// row ids below and the table's names.
#define SOUND_CATEGORY_LIST(X) \
  X(shout) X(dismember) X(fight_alert) X(freeze) X(game_over) X(grading) X(grip) X(hit) \
  X(impact) X(joint) X(menu) X(none) X(pain) X(ready) X(select_player) X(splash) X(swoosh) \
  X(weapon)

enum SoundCategoryId : int {
#define SOUND_CATEGORY_ID(name) SOUND_CAT_##name,
  SOUND_CATEGORY_LIST(SOUND_CATEGORY_ID)
#undef SOUND_CATEGORY_ID
};
static_assert(SOUND_CAT_weapon + 1 == SOUND_CATEGORY_COUNT, "one id per category row");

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
