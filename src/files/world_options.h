// The world options file: lines of a key and a number that tune the contact surfaces
// and the physics step, or change the live world's gravity and constraint mixing at
// once. The file is a player's own text, so every line of any length and value is
// read bounded and a value the physics cannot take is refused with one stderr line.
// Main thread only.
#pragma once

constexpr int WORLD_OPTION_LINE_MAX = 1024;  // characters of a line that are read
constexpr int WORLD_OPTION_KEY_SIZE = 256;   // a longer key is cut (and is unknown)

// The record the options fill, its defaults and reset_world_options live in the
// core, which reads them.
#include "sim/world_options.h"
#include "sim/load_status.h"

enum WorldOptionResult : int {
  WORLD_OPTION_APPLIED = 0,  // a table key with a usable value (or "ground.mu")
  WORLD_OPTION_SKIPPED = 1,  // empty line or a '#' comment key
  WORLD_OPTION_UNKNOWN = 2,  // "Unknown option %s\n" on stderr
  WORLD_OPTION_REFUSED = 3,  // a missing, non-finite or (step size) non-positive value
};

// One line "key value" (at most WORLD_OPTION_LINE_MAX characters are looked at).
// Gravity becomes (0, 0, value) and the constraint mixing value at once when a world
// exists. Returns a WorldOptionResult; a refused value keeps the old one. status
// (optional) fails with the stderr line of an unknown key or a refused value.
int apply_world_option_line(const char *line, LoadStatus *status = nullptr);

// Reads the options file at path (the caller checks a name from outside before it
// becomes the path). Lines longer than WORLD_OPTION_LINE_MAX are cut there, their
// rest discarded; a line that is refused does not fail the file. 0 read; 1,
// silently, when the file does not open: status (optional) then holds
// "Unable to open <path>", printed nowhere.
int load_world_options(const char *path, LoadStatus *status = nullptr);
