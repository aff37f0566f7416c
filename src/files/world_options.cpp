#include "files/world_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/records.h"
#include "sim/util.h"
#include "sim/world.h"
#include "sim/world_bound.h"

namespace {

enum OptionKind {
  KIND_IGNORED,    // accepted, sets nothing
  KIND_VALUE,      // stored in world_options
  KIND_STEP_SIZE,  // stored, above zero and cut to MIN_STEP_SIZE..MAX_STEP_SIZE
  KIND_GRAVITY,    // the live world at once
  KIND_CFM,
};

struct OptionRow {
  const char *key;
  OptionKind kind;
  float WorldOptions::*field;
};

// clang-format off
constexpr OptionRow option_table[] = {
  // "ground.mu" has no value of its own to set: the ground's friction comes from
  // the mod (world friction), so the key is accepted and changes nothing.
  {"ground.mu",         KIND_IGNORED,   nullptr},
  {"player.mu",         KIND_VALUE,     &WorldOptions::player_mu},
  {"ground.bounce",     KIND_VALUE,     &WorldOptions::ground_bounce},
  {"ground.bounce_vel", KIND_VALUE,     &WorldOptions::ground_bounce_vel},
  {"player.bounce",     KIND_VALUE,     &WorldOptions::player_bounce},
  {"player.bounce_vel", KIND_VALUE,     &WorldOptions::player_bounce_vel},
  {"world.gravity",     KIND_GRAVITY,   nullptr},
  {"world.cfm",         KIND_CFM,       nullptr},
  // A step of zero or less would stall or run the world backwards, and a
  // non-finite one poisons every body at the next step; one shorter or longer than
  // the world bound's (MIN_STEP_SIZE, MAX_STEP_SIZE) is cut to it.
  {"world.stepsize",    KIND_STEP_SIZE, &WorldOptions::world_stepsize},
};
// clang-format on

const OptionRow *find_option(const char *key) {
  for (const OptionRow &row : option_table) {
    if (strcmp(row.key, key) == 0) return &row;
  }
  return nullptr;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The number after the key; false when none starts there or it is not finite
// (a NaN or infinite gravity or friction would wreck the world at its next step).
bool read_value(const char *text, float *out) {
  char *end = nullptr;
  const float v = strtof(text, &end);
  if (end == text || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// One line of a file into line (at most WORLD_OPTION_LINE_MAX characters kept, the
// rest of a longer line dropped rather than read as a line of its own). False at
// the end of the file.
bool read_bounded_line(FILE *file, char (&line)[WORLD_OPTION_LINE_MAX + 1]) {
  int n = 0;
  int c = fgetc(file);
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = fgetc(file)) {
    if (n < WORLD_OPTION_LINE_MAX) line[n++] = static_cast<char>(c);
  }
  line[n] = '\0';
  return true;
}

}  // namespace

int apply_world_option_line(const char *line, LoadStatus *status) {
  load_succeeded(status);
  if (!line) return WORLD_OPTION_SKIPPED;
  const char *p = line;
  const char *limit = line + strnlen(line, WORLD_OPTION_LINE_MAX);
  while (p < limit && is_blank(*p)) p++;
  if (p == limit) return WORLD_OPTION_SKIPPED;

  // The key is read bounded: a long first word is cut, never copied whole.
  char key[WORLD_OPTION_KEY_SIZE];
  int n = 0;
  while (p < limit && !is_blank(*p)) {
    if (n < WORLD_OPTION_KEY_SIZE - 1) key[n++] = *p;
    p++;
  }
  key[n] = '\0';
  if (key[0] == '#') return WORLD_OPTION_SKIPPED;

  const OptionRow *row = find_option(key);
  if (!row) {
    load_failed(status, stderr, "Unknown option %s", key);
    return WORLD_OPTION_UNKNOWN;
  }
  if (row->kind == KIND_IGNORED) return WORLD_OPTION_APPLIED;

  // strtof must not run past the part of the line that was read.
  char value_text[WORLD_OPTION_LINE_MAX + 1];
  const size_t rest = static_cast<size_t>(limit - p);
  memcpy(value_text, p, rest);
  value_text[rest] = '\0';
  float value = 0;
  if (!read_value(value_text, &value) || (row->kind == KIND_STEP_SIZE && !(value > 0))) {
    load_failed(status, stderr, "Invalid value for option %s", key);
    return WORLD_OPTION_REFUSED;
  }

  switch (row->kind) {
    case KIND_VALUE: world_options.*row->field = value; break;
    case KIND_STEP_SIZE:
      world_options.*row->field =
          static_cast<float>(std::clamp(static_cast<double>(value), MIN_STEP_SIZE, MAX_STEP_SIZE));
      break;
    case KIND_GRAVITY:
      // A pull past the world bound is cut to it, as the gravity rule is.
      if (world_exists()) set_gravity_within_bound(get_world(), 0, 0, value);
      break;
    case KIND_CFM:
      if (world_exists()) dWorldSetCFM(get_world(), value);
      break;
    case KIND_IGNORED: break;
  }
  return WORLD_OPTION_APPLIED;
}

int load_world_options(const char *path, LoadStatus *status) {
  if (!path) return load_failed(status, nullptr, "Unable to open ");
  FILE *file = fopen(data_file_path(path, 0), "rb");
  if (!file) return load_failed(status, nullptr, "Unable to open %s", path);
  char line[WORLD_OPTION_LINE_MAX + 1];
  while (read_bounded_line(file, line)) apply_world_option_line(line);
  fclose(file);
  load_succeeded(status);
  return 0;
}
