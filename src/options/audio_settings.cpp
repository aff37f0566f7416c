#include "options/audio_settings.h"

int effects_volume = 128;
int sound_enabled = 0;

int get_effects_volume() { return sound_enabled ? effects_volume : 0; }

namespace {
int chat_toggle_key = 96;
}  // namespace

// The number is the row number plus one, 0 in the last row.
SoundCategory sound_category_table[SOUND_CATEGORY_COUNT] = {
#define SOUND_CATEGORY_ROW(name) {#name, 1, (SOUND_CAT_##name + 1) % SOUND_CATEGORY_COUNT},
    SOUND_CATEGORY_LIST(SOUND_CATEGORY_ROW)
#undef SOUND_CATEGORY_ROW
};

int get_chat_toggle() { return chat_toggle_key; }
void set_chat_toggle(int key) { chat_toggle_key = key; }

int chat_redraw_pending = 0;
