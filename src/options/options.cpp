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

// Whose each live value is (guest_writes.h).
GuestMark option_marks[OPTION_COUNT];

// Before option id's value changes.
void note_option_write(int id) { guest_write(&option_marks[id], &option_marks[id], &option_table[id].value); }

// A script's value taken back: the value the option had, with what setting it does.
void restore_option(void *thing, const void *saved) {
  const int id = static_cast<int>(static_cast<GuestMark *>(thing) - option_marks);
  memcpy(&option_table[id].value, saved, sizeof option_table[id].value);
  if (id == OPTION_CHATCACHE) chat_redraw_pending = 1;
}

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
  // The value it has already: nothing changes, and whose it is stays as it was.
  if (option_table[id].value == value) return 0;
  note_option_write(id);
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

GuestMark option_guest_mark(int id) { return id >= 0 && id < OPTION_COUNT ? option_marks[id] : GUEST_MARK_NONE; }

int option_value_as_was(int id) {
  if (id < 0 || id >= OPTION_COUNT) return 0;
  return *guest_as_was(option_marks[id], &option_table[id].value);
}

void options_guest_marks(GuestVisit visit) {
  for (GuestMark &mark : option_marks) visit(&mark, &mark, restore_option);
}

void reset_options() {
  for (int i = 0; i <= OPTION_COUNT; ++i) option_table[i] = option_defaults[i];
  for (GuestMark &mark : option_marks) mark = GUEST_MARK_NONE;
}

void flip_option(int id) {
  if (id < 0 || id >= OPTION_COUNT) return;
  note_option_write(id);
  option_table[id].value ^= 1;
}

int get_shaders() { return option_table[OPTION_SHADERS].value; }
