// Fuzzes the mod reader and the mod editor's save-and-reload cycle. Per input: the
// mod module back at its program-start state, the input read offline as a mod
// through the same reading loop as open_mod (over fmemopen), save_mod to a
// temporary file, and that file read back the same way. Besides the sanitizers it
// checks what must hold for any file: selections and the log stay in their bounds,
// no value that is not a finite number reaches the definition, the written mod is
// accepted whole, and object joints only join defined objects 1..17.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_check.h"
#include "files/mod_reader.h"
#include "files/mod_writer.h"
#include "sim/game_state.h"

namespace {

// The reader reports every faulty line on stderr, thousands a second here. Only
// the stdio stream goes to /dev/null: the sanitizers and libFuzzer write to the
// original descriptor and stream.
bool quiet_reports() {
  fuzz_quiet_reports();
  return true;
}

template <typename T>
bool all_finite(const T *v, int n) {
  for (int i = 0; i < n; i++) {
    if (!std::isfinite(static_cast<double>(v[i]))) return false;
  }
  return true;
}

template <typename T, size_t N, typename Writer>
bool all_finite(const Closed<T[N], Writer> &v, int n) {
  return all_finite(v.begin(), n);
}

bool trigger_finite(const TriggerDef &t) { return all_finite(t.trig_color, 4); }

void check_state() {
  const ModReaderState *s = get_mod_reader_state();
  FUZZ_CHECK(s->context >= MOD_CONTEXT_NONE && s->context <= MOD_CONTEXT_GAMERULE);
  FUZZ_CHECK(s->player == 0 || s->player == 1);
  FUZZ_CHECK(s->body >= -1 && s->body < NUM_BODIES);
  FUZZ_CHECK(s->joint >= -1 && s->joint < NUM_JOINTS);
  FUZZ_CHECK(s->env_object >= -1 && s->env_object < MAX_ENV_OBJECTS);
  FUZZ_CHECK(s->env_joint >= -1 && s->env_joint < MAX_ENV_JOINTS);
  FUZZ_CHECK(strnlen(s->message, MOD_MESSAGE_SIZE) < static_cast<size_t>(MOD_MESSAGE_SIZE));
  const ModErrorLog *log = get_mod_error_log();
  FUZZ_CHECK(strnlen(log->log, MOD_LOG_SIZE) < static_cast<size_t>(MOD_LOG_SIZE));
  FUZZ_CHECK(log->log_pos >= 0 && log->log_pos == static_cast<int>(strlen(log->log)));
}

void check_definition(const WorldDef *def) {
  FUZZ_CHECK(std::isfinite(def->ground_friction));
  FUZZ_CHECK(all_finite(def->colour_scheme, COLOUR_SCHEME_SIZE));
  for (const EnvObjectDef &o : def->objects) {
    FUZZ_CHECK(all_finite(o.pos, 3) && all_finite(o.sides, 3) && all_finite(o.rot, 3));
    FUZZ_CHECK(all_finite(o.color, 4) && all_finite(o.force, 3) && all_finite(o.thrust, 3));
    FUZZ_CHECK(std::isfinite(o.mass) && std::isfinite(o.bounce) && std::isfinite(o.friction));
    FUZZ_CHECK(trigger_finite(o.trigger));
    FUZZ_CHECK(o.visible == 0 || o.visible == 1);
    FUZZ_CHECK(o.shape <= 2);
  }
  for (const EnvJointDef &j : def->env_joints) {
    if (!j.active) continue;
    FUZZ_CHECK(j.obj_a >= 0 && j.obj_a < 17 && j.obj_b >= 0 && j.obj_b < 17 && j.obj_a != j.obj_b);
    FUZZ_CHECK(all_finite(j.pos, 3) && all_finite(j.axis, 3));
    const float stops[4] = {j.range_high, j.range_low, j.strength, j.velocity};
    FUZZ_CHECK(all_finite(stops, 4));
  }
  for (int r = 0; r < MAX_PLAYERS; r++) {
    FUZZ_CHECK(def->bodies[r] && def->joints[r]);
    for (int b = 0; b < NUM_BODIES; b++) {
      const BodyDef &d = def->bodies[r][b];
      FUZZ_CHECK(all_finite(d.pos, 3) && all_finite(d.rot, 3) && all_finite(d.sides, 3));
      FUZZ_CHECK(all_finite(d.alt_sides, 3) && all_finite(d.colour, 3) && all_finite(d.force, 3));
      FUZZ_CHECK(all_finite(d.thrust, 3) && std::isfinite(d.density) && trigger_finite(d.trigger));
      FUZZ_CHECK(d.shape >= 0 && d.shape <= 2);
      FUZZ_CHECK(d.sides[0] >= 0 && d.sides[1] >= 0 && d.sides[2] >= 0);
    }
    for (int j = 0; j < NUM_JOINTS; j++) {
      const JointDef &d = def->joints[r][j];
      FUZZ_CHECK(all_finite(d.pos, 3) && all_finite(d.axis, 3) && all_finite(d.colour, 3));
      const float values[5] = {d.radius, d.range_high, d.range_low, d.strength, d.velocity};
      FUZZ_CHECK(all_finite(values, 5) && trigger_finite(d.trigger));
      FUZZ_CHECK(d.range_high >= d.range_low);
    }
  }
}

// Reads a stream the way open_mod reads a file.
WorldDef *read_stream(FILE *file) {
  begin_mod_read("fuzz.kmm", 0);
  read_mod_lines(file, 0);
  check_state();
  WorldDef *def = finish_world_definition();
  check_definition(def);
  return def;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool quiet = quiet_reports();
  static char path[64];
  if (!path[0]) snprintf(path, sizeof path, "/tmp/kelmorad-fuzz-mod-%d", static_cast<int>(getpid()));
  (void)quiet;

  reset_mod_module();
  get_local_state()->game_type = 0;  // offline: every report path runs
  get_local_state()->replay_mode = 0;
  get_game_state()->num_players = 2;

  // An empty file reads nothing anyway.
  FILE *in = fuzz_input_stream(data, size, '\0');
  WorldDef *def = read_stream(in);
  fclose(in);

  FUZZ_CHECK(save_mod(def, path) == 0);
  char saved[80];
  snprintf(saved, sizeof saved, "%s.kmm", path);
  FILE *back = fopen(saved, "r");
  FUZZ_CHECK(back);
  def = read_stream(back);
  fclose(back);
  remove(saved);
  for (int i = 17; i < MAX_ENV_OBJECTS; i++) {
    FUZZ_CHECK(!def->objects[i].defined || (def->objects[i].flag & FLAG_STATIC));
  }
  return 0;
}
