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

// A script's value taken back: the value the option had, with what setting it does.
void restore_option(void *thing, const void *saved);

}  // namespace

// The one writer of the live values: every setter below comes through it.
class OptionWriter {
 public:
  // A change of option id's value, marked as its writer's; an equal value changes
  // nothing but the mark of the player's choice.
  static bool write(int id, int value, OptionWrite how) {
    Closed<int, OptionWriter> &live = option_table[id].value;
    if (live.same(value)) {
      if (how == OptionWrite::CHOICE) guest_choice_unchanged(&option_marks[id], &option_marks[id]);
      return false;
    }
    guest_write(&option_marks[id], &option_marks[id], &live.get());
    put(id, value);
    return true;
  }
  // The value itself, unmarked: the mark's own applier, and the defaults put back.
  // The chat's cached drawing is redrawn when its cache mode changes, by any route.
  static void put(int id, int value) {
    option_table[id].value.set(value);
    if (id == OPTION_CHATCACHE) chat_redraw_pending = 1;
  }
};

namespace {

void restore_option(void *thing, const void *saved) {
  const int id = static_cast<int>(static_cast<GuestMark *>(thing) - option_marks);
  int value;
  memcpy(&value, saved, sizeof value);
  OptionWriter::put(id, value);
}

}  // namespace

// clang-format off
constinit Option option_table[OPTION_COUNT + 1] = {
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

void set_option(int id, int value, OptionWrite write) {
  if (id >= 0 && id < OPTION_COUNT) OptionWriter::write(id, value, write);
}

int set_option_by_name(const char *name, int value, OptionWrite write) {
  int id = find_option(name);
  if (id < 0) return 1;
  if (is_menu_only(id)) return 2;
  if (id == OPTION_HAIR || id == OPTION_OBJ || id == OPTION_HAIRQUALITY) value = value != 0;
  OptionWriter::write(id, value, write);
  return 0;
}

void print_option_usage(FILE *out) {
  for (int i = 0; option_table[i].name; ++i) {
    if (option_table[i].kind != 0)
      fprintf(out, "   -%s %i\n", option_table[i].name, option_value(i));
    else
      fprintf(out, "   -%s\n", option_table[i].name);
  }
}

GuestMark option_guest_mark(int id) { return id >= 0 && id < OPTION_COUNT ? option_marks[id] : GUEST_MARK_NONE; }

int option_value_as_was(int id) {
  if (id < 0 || id >= OPTION_COUNT) return 0;
  return *guest_as_was(option_marks[id], &option_table[id].value.get());
}

void options_guest_marks(GuestVisit visit) {
  for (GuestMark &mark : option_marks) visit(&mark, &mark, restore_option);
}

void reset_options() {
  for (int i = 0; i < OPTION_COUNT; ++i) OptionWriter::put(i, option_defaults[i].value);
  for (GuestMark &mark : option_marks) mark = GUEST_MARK_NONE;
}

void flip_option(int id) {
  if (id < 0 || id >= OPTION_COUNT) return;
  // A flip always changes the value, so the kind of write never counts.
  OptionWriter::write(id, option_table[id].value ^ 1, OptionWrite::ROUTINE);
}

int get_shaders() { return option_value(OPTION_SHADERS); }
