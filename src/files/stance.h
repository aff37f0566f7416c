// Stance files: a whole-fighter pose kept in a stance slot (sim/placement.h) and in
// "stance/<name>.sta", one line per body in body order holding the position and the
// quaternion (w, x, y, z). Reading one file into a slot, writing every named slot,
// placing a fighter in a stored pose and storing the current pose. Stance names come
// from players, so they pass is_safe_path before they become paths. Main thread only.
#pragma once

#include "sim/load_status.h"
#include "sim/placement.h"

constexpr int STANCE_PATH_MAX = 254;   // characters of a stance file's path
constexpr int STANCE_LINE_MAX = 255;   // characters of a stance line that are read
constexpr int STANCE_HOLD_FMAX = 5;    // hinge force that holds a placed pose

// One line "x y z qw qx qy qz" into body `body` of slot s: each value that reads as
// a finite number replaces the stored one, the others stay as they were; then a
// position past the world bound is cut to it and a rotation that cannot be
// normalised (but for four zeros) becomes the identity. Returns the number of
// values stored (0 for a body outside 0..20).
int read_stance_line(const char *line, Stance *s, int body);

// Reads "stance/<name>" (name usually ends in ".sta") into the first slot without a
// name, or slot 0 when all 32 are named: line k fills body k, at most 21 lines, longer
// lines cut at STANCE_LINE_MAX. The slot is then named after name up to its first
// ".sta" (the caller's text is left alone). A name that is not a safe file name, too
// long for the path, or whose file does not open gives "Unable to open stance %s\n"
// on stderr and 1, with no slot changed; 0 when read. status (optional) gets the
// outcome and that line.
int load_stance_file(const char *name, LoadStatus *status = nullptr);

// Writes every named slot, in slot order, to "stance/<name>.sta" (the folder must
// exist), each through a temporary file renamed into place. The first file that
// cannot be made stops it with "Unable to open %s\n" (or "Unable to write %s\n" for
// a failed write) and 1; a slot name that is not a safe file name counts as such a
// file. 0 when all were written.
int save_stance_files();

// Every hinge motor of the fighter: maximum force STANCE_HOLD_FMAX, velocity 0.
// Nothing for a fighter that is not built.
void set_stance_motors(int player);

// Puts a built fighter into the pose of a named slot 0..16 so that its stomach (body
// 3) lands on position; velocities, forces and torques become 0, the motors hold,
// and the fighter's stance number becomes slot. 1 (nothing changed) for a slot that
// is negative, above 16 or unnamed, or a fighter that is not built; else 0.
int apply_stance_at(int slot, int player, const float position[3]);

// Stores the fighter's current pose under name (save_stance) when the game has
// fighters. Always 0.
int store_stance(int player, const char *name);
