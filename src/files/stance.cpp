#include "files/stance.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/file_policy.h"
#include "sim/game_state.h"
#include "sim/records.h"
#include "sim/util.h"
#include "sim/world_bound.h"

namespace {

constexpr int STANCE_VALUES = 7;  // position 3, quaternion 4
constexpr char STANCE_SUFFIX[] = ".sta";

bool is_built_fighter(int player) {
  if (player < 0 || player >= built_fighter_count || player >= MAX_PLAYERS) return false;
  for (dBodyID body : players[player].body) {
    if (!body) return false;
  }
  return true;
}

// One line of the file into line, at most STANCE_LINE_MAX characters kept; the
// rest of a longer line is dropped so that it does not fill the next body. False
// at the end of the file.
bool read_bounded_line(FILE *file, char (&line)[STANCE_LINE_MAX + 1]) {
  int n = 0;
  int c = fgetc(file);
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = fgetc(file)) {
    if (n < STANCE_LINE_MAX) line[n++] = static_cast<char>(c);
  }
  line[n] = '\0';
  return true;
}

// Writes one slot to path through a temporary file. 0 written; 1 when the file
// cannot be created ("Unable to open %s\n"), 2 when a write, the close or the
// rename fails ("Unable to write %s\n"); nothing is left at the temporary name.
// The slot's name may be a player's: the files are made beneath the game folder,
// so a link in stance/ that leads out is a file that cannot be created.
int write_stance_file(const Stance &s, const char *path) {
  FileReplace out;
  if (!file_replace_begin(&out, FILE_GAME_BENEATH, data_file_path(path, 1))) {
    fprintf(stderr, "Unable to open %s\n", path);
    return 1;
  }
  FILE *file = out.file;
  bool failed = false;
  for (int b = 0; b < NUM_BODIES && !failed; b++) {
    const double *p = s.pos[b];
    // As the reader keeps it: a rotation whose six places would read back past the
    // world bound (a stance loaded from a file may hold one barely long enough) is
    // written at length 1, the same rotation (sim/world_bound.h). A position needs
    // no such care: its bound is a whole number.
    double q[4] = {s.quat[b][0], s.quat[b][1], s.quat[b][2], s.quat[b][3]};
    keep_quaternion_readable(q, 6);
    if (fprintf(file, "%4f %4f %4f %4f %4f %4f %4f\n", p[0], p[1], p[2], q[0], q[1], q[2], q[3]) < 0) {
      failed = true;
    }
  }
  if (file_replace_end(&out, !failed) != 0) failed = true;
  if (failed) {
    fprintf(stderr, "Unable to write %s\n", path);
    return 2;
  }
  return 0;
}

}  // namespace

int read_stance_line(const char *line, Stance *s, int body) {
  if (!line || !s || body < 0 || body >= NUM_BODIES) return 0;
  char text[STANCE_LINE_MAX + 1];
  const size_t length = strnlen(line, STANCE_LINE_MAX);
  memcpy(text, line, length);
  text[length] = '\0';

  // Values are read in order as the line's numbers; the first text that is no
  // number ends the line. A value that is not finite is stepped over rather than
  // stored: placed into a body it would wreck the world at its next step. A
  // position past the world bound is cut to it, and a rotation that cannot be
  // normalised becomes the identity (sim/world_bound.h).
  double *targets[STANCE_VALUES] = {&s->pos[body][0],  &s->pos[body][1],  &s->pos[body][2], &s->quat[body][0],
                                    &s->quat[body][1], &s->quat[body][2], &s->quat[body][3]};
  const char *p = text;
  int stored = 0;
  for (double *target : targets) {
    char *end = nullptr;
    const float v = strtof(p, &end);
    if (end == p) break;
    p = end;
    if (!std::isfinite(v)) continue;
    *target = static_cast<double>(v);
    stored++;
  }
  cut_position(s->pos[body]);
  cut_quaternion(s->quat[body]);
  return stored;
}

int load_stance_file(const char *name, LoadStatus *status) {
  const char *shown = name ? name : "";
  char path[STANCE_PATH_MAX + 1];
  FILE *file = nullptr;
  // A name that could climb out of the folder is refused as if it were missing, and
  // so are an empty one and one whose path would be cut (it would open some other
  // file).
  if (name && name[0] != '\0' && is_safe_path(name, 0)) {
    const int length = snprintf(path, sizeof path, "stance/%s", name);
    if (length > 0 && length <= STANCE_PATH_MAX) file = fopen(data_file_path(path, 0), "rb");
  }
  // A folder opens too, but holds no stance.
  struct stat info;
  if (file && (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))) {
    fclose(file);
    file = nullptr;
  }
  if (!file) return load_failed(status, stderr, "Unable to open stance %s", shown);

  int slot = 0;
  for (int i = 0; i < STANCE_SLOT_COUNT; i++) {
    if (stance_slots[i].name[0] == '\0') {
      slot = i;
      break;
    }
  }
  Stance &s = stance_slots[slot];
  char line[STANCE_LINE_MAX + 1];
  for (int body = 0; body < NUM_BODIES && read_bounded_line(file, line); body++) read_stance_line(line, &s, body);
  fclose(file);

  // The slot's name is the file name without its ".sta", cut on a copy: the
  // caller's text may be a literal.
  char slot_name[STANCE_NAME_SIZE];
  n_strncpyz(slot_name, name, STANCE_NAME_SIZE);
  if (char *suffix = strstr(slot_name, STANCE_SUFFIX)) *suffix = '\0';
  n_strncpyz(s.name, slot_name, STANCE_NAME_SIZE);
  load_succeeded(status);
  return 0;
}

int save_stance_files() {
  for (const Stance &s : stance_slots) {
    if (s.name[0] == '\0') continue;
    char path[STANCE_PATH_MAX + 1];
    const int length = snprintf(path, sizeof path, "stance/%s%s", s.name, STANCE_SUFFIX);
    // Slot names come from players too (store_stance); an unsafe one, or one whose
    // path would be cut, is a file that cannot be created.
    if (!is_safe_path(s.name, 0) || length < 0 || length > STANCE_PATH_MAX) {
      fprintf(stderr, "Unable to open %s\n", path);
      return 1;
    }
    if (write_stance_file(s, path) != 0) return 1;
  }
  return 0;
}

void set_stance_motors(int player) {
  if (!is_built_fighter(player)) return;
  for (dJointID hinge : players[player].joint) {
    if (!hinge) continue;
    dJointSetHingeParam(hinge, dParamFMax, STANCE_HOLD_FMAX);
    dJointSetHingeParam(hinge, dParamVel, 0);
  }
}

int apply_stance_at(int slot, int player, const float position[3]) {
  // Slots above 16 only store poses; a negative one would index before the table.
  if (slot < 0 || slot > MAX_APPLIED_STANCE || stance_slots[slot].name[0] == '\0') return 1;
  if (!is_built_fighter(player) || !position) return 1;
  for (int k = 0; k < 3; k++) {
    if (!std::isfinite(position[k])) return 1;
  }
  set_stance_motors(player);
  const Stance &s = stance_slots[slot];
  const double *anchor = s.pos[BODY_STOMACH];
  const double shift[3] = {position[0] - anchor[0], position[1] - anchor[1], position[2] - anchor[2]};
  for (int b = 0; b < NUM_BODIES; b++) {
    dBodyID body = players[player].body[b];
    const double at[3] = {s.pos[b][0] + shift[0], s.pos[b][1] + shift[1], s.pos[b][2] + shift[2]};
    set_body_position_within_bound(body, at);
    const double *q = s.quat[b];
    // A body whose file line held no quaternion has length 0, which the physics
    // cannot normalise: it stands upright instead.
    if (q[0] == 0 && q[1] == 0 && q[2] == 0 && q[3] == 0) {
      const dQuaternion upright = {1, 0, 0, 0};
      dBodySetQuaternion(body, upright);
    } else {
      set_body_quaternion_within_bound(body, q);
    }
    dBodySetLinearVel(body, 0, 0, 0);
    dBodySetAngularVel(body, 0, 0, 0);
    dBodySetForce(body, 0, 0, 0);
    dBodySetTorque(body, 0, 0, 0);
  }
  players[player].stance_index = slot;
  return 0;
}

int store_stance(int player, const char *name) {
  if (get_game_state()->num_players > 0) save_stance(player, name);
  return 0;
}
