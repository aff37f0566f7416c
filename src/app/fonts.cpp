// Opening and closing of the four font slots.
#include "app/fonts.h"

#include <SDL_ttf.h>

#include <cstdio>

// clang-format off
GlyphCache font_slots[FONT_SLOTS] = {
  {0, "data/fonts/kelmorad.ttf", 58, 1.0f, 0, 0, 1, nullptr},
  {1, "data/fonts/ascii.ttf",    15, 1.0f, 0, 0, 0, nullptr},
  {2, "data/fonts/kelmorad.ttf", 24, 1.0f, 0, 0, 0, nullptr},
  {3, "data/fonts/misc.ttf",     36, 1.0f, 0, 0, 1, nullptr},
};
// clang-format on

static void close_slot(GlyphCache &slot) {
  if (!slot.font) return;
  TTF_CloseFont(slot.font);
  slot.font = nullptr;
  slot.max_width = 0;
}

int init_font_ttf() {
  for (GlyphCache &slot : font_slots) {
    if (!slot.path) continue;
    // A renderer built while another's fonts are still open must not leak them.
    close_slot(slot);
    slot.font = TTF_OpenFont(slot.path, slot.point_size);
    if (!slot.font) {
      fprintf(stderr, "init_font_ttf: Error with loading font %i\n", slot.index);
      return 1;
    }
    TTF_SetFontStyle(slot.font, TTF_STYLE_NORMAL);
    TTF_SetFontHinting(slot.font, TTF_HINTING_LIGHT);
    slot.height = TTF_FontHeight(slot.font);
  }
  return 0;
}

int init_fonts() { return init_font_ttf(); }

void free_fonts() {
  for (GlyphCache &slot : font_slots) close_slot(slot);
}
