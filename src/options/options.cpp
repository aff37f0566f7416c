#include "options/options.h"

#include <cstring>

#include "options/audio_settings.h"

namespace {

// The defaults, kept apart from the live table so reset_options can restore them.
// clang-format off
constexpr Option option_defaults[OPTION_COUNT + 1] = {
#define KELMORAD_OPTION_ROW(id, name, value, kind) {OPTION_##id, name, value, kind},
  KELMORAD_OPTIONS(KELMORAD_OPTION_ROW)
#undef KELMORAD_OPTION_ROW
  {-1, nullptr, 0, 0},
};
// clang-format on

// Only the options menu may change these: it rebuilds the renderer after them.
bool is_menu_only(int id) { return id >= OPTION_FLUID && id <= OPTION_SHADERS; }

}  // namespace

// clang-format off
Option option_table[OPTION_COUNT + 1] = {
#define KELMORAD_OPTION_ROW(id, name, value, kind) {OPTION_##id, name, value, kind},
  KELMORAD_OPTIONS(KELMORAD_OPTION_ROW)
#undef KELMORAD_OPTION_ROW
  {-1, nullptr, 0, 0},
};
// clang-format on

int find_option(const char *name) {
  if (!name) return -1;
  for (int i = 0; option_table[i].name; ++i) {
    if (strcmp(option_table[i].name, name) == 0) return i;
  }
  return -1;
}

int set_option_by_name(const char *name, int value) {
  int id = find_option(name);
  if (id < 0) return 1;
  if (is_menu_only(id)) return 2;
  if (id == OPTION_HAIR || id == OPTION_OBJ || id == OPTION_HAIRQUALITY) value = value != 0;
  option_table[id].value = value;
  if (id == OPTION_CHATCACHE) chat_redraw_pending = 1;
  return 0;
}

void print_option_usage(FILE *out) {
  for (int i = 0; option_table[i].name; ++i) {
    if (option_table[i].kind != 0)
      fprintf(out, "   -%s %i\n", option_table[i].name, option_table[i].value);
    else
      fprintf(out, "   -%s\n", option_table[i].name);
  }
}

void reset_options() {
  for (int i = 0; i <= OPTION_COUNT; ++i) option_table[i] = option_defaults[i];
}

void flip_option(int id) {
  if (id >= 0 && id < OPTION_COUNT) option_table[id].value ^= 1;
}

int get_shaders() { return option_table[OPTION_SHADERS].value; }
