#include "files/state_lines.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/env_objects.h"
#include "sim/file_policy.h"
#include "sim/game_state.h"
#include "sim/number_lists.h"
#include "sim/server_lines.h"
#include "sim/temp_file.h"
#include "sim/turns.h"
#include "sim/util.h"
#include "sim/world.h"
#include "sim/world_bound.h"

namespace {

constexpr int DUMP_PATH_MAX = 4096;

bool is_built_record(int player) {
  if (player < 0 || player >= built_fighter_count || player >= MAX_PLAYERS) return false;
  for (dBodyID body : players[player].body) {
    if (!body) return false;
  }
  return true;
}

// What a text line may print of a value: finite and within STATE_TEXT_BOUND, so
// that " %.8f" never takes more than 21 characters.
double text_value(double v) {
  if (std::isnan(v)) return 0;
  if (v > STATE_TEXT_BOUND) return STATE_TEXT_BOUND;
  if (v < -STATE_TEXT_BOUND) return -STATE_TEXT_BOUND;
  return v;
}

// A text line built in a caller's buffer. Pieces are added whole or not at all and
// one byte stays free for the closing line feed, so the line always ends properly
// within its buffer.
class LineWriter {
 public:
  LineWriter(char *buffer, int size) : buffer_(buffer), size_(size) { buffer_[0] = '\0'; }

  void add(const char *format, ...) __attribute__((format(printf, 2, 3))) {
    const int room = size_ - 1 - length_;  // keeps the byte of the line feed
    if (room <= 0) return;
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(buffer_ + length_, static_cast<size_t>(room), format, args);
    va_end(args);
    if (n < 0 || n >= room) {
      buffer_[length_] = '\0';
      return;
    }
    length_ += n;
  }

  void add_values(const char *format, const double *v, int n) {
    for (int k = 0; k < n; k++) add(format, text_value(v[k]));
  }

  void end_line() {
    buffer_[length_++] = '\n';
    buffer_[length_] = '\0';
  }

 private:
  char *buffer_;
  int size_;
  int length_ = 0;
};

// A block line: "word id;", NUL, count, values, line feed. Values go in as fixed
// point of one millionth (double_to_fixed6 saturates and maps NaN to 0), every word
// little-endian whatever the host's order.
class BlockWriter {
 public:
  BlockWriter(char *buffer, const char *word, int id, int values) : buffer_(buffer) {
    const int n = snprintf(buffer_, 32, "%s %i;", word, id);
    length_ = n + 1;  // the NUL snprintf wrote ends the text
    put_word(static_cast<uint32_t>(values + 1));
  }
  void put_value(double v) { put_word(static_cast<uint32_t>(double_to_fixed6(v))); }
  int finish() {
    buffer_[length_++] = '\n';
    return length_;
  }

 private:
  void put_word(uint32_t w) {
    for (int b = 0; b < 4; b++) buffer_[length_++] = static_cast<char>((w >> (8 * b)) & 0xff);
  }
  char *buffer_;
  int length_ = 0;
};

using BodyVector = const dReal *(*)(dBodyID);

// The receiver cuts a velocity and a rotation to the world bound: each is written
// as it keeps them, pulled just inside where its eight places would read back past
// it (a speed held at its bound reads back a little over). A coordinate's bound is
// a whole number, which its text rounds to at most (sim/world_bound.h).
constexpr int STATE_PLACES = 8;  // " %.8f"

// A velocity of the length bound max_length; positions with 0.
void add_triple(LineWriter &line, const dReal *v, double max_length) {
  double w[3] = {v[0], v[1], v[2]};
  if (max_length > 0) keep_length_readable(w, max_length, STATE_PLACES);
  line.add_values(" %.8f", w, 3);
}

void add_quaternion(LineWriter &line, const dReal *q) {
  double w[4] = {q[0], q[1], q[2], q[3]};
  keep_quaternion_readable(w, STATE_PLACES);
  line.add_values(" %.8f", w, 4);
}

void triple_line(char *out, const char *word, int player, BodyVector get, double max_length) {
  LineWriter line(out, STATE_LINE_SIZE);
  line.add("%s %i;", word, player);
  for (dBodyID body : players[player].body) add_triple(line, get(body), max_length);
  line.end_line();
}

void quat_line(char *out, int player) {
  LineWriter line(out, STATE_LINE_SIZE);
  line.add("QAT %i;", player);
  for (dBodyID body : players[player].body) add_quaternion(line, dBodyGetQuaternion(body));
  line.end_line();
}

int triple_block(char *out, const char *word, int player, BodyVector get) {
  BlockWriter block(out, word, player, NUM_BODIES * 3);
  for (dBodyID body : players[player].body) {
    const dReal *v = get(body);
    for (int k = 0; k < 3; k++) block.put_value(v[k]);
  }
  return block.finish();
}

int quat_block(char *out, int player) {
  BlockWriter block(out, "P_QAT", player, NUM_BODIES * 4);
  for (dBodyID body : players[player].body) {
    const dReal *q = dBodyGetQuaternion(body);
    for (int k = 0; k < 4; k++) block.put_value(q[k]);
  }
  return block.finish();
}

double hinge_param(dJointID hinge, int param) {
  return hinge ? static_cast<double>(dJointGetHingeParam(hinge, param)) : 0.0;
}

void break_line(char *out, const char *word, int player, int state) {
  LineWriter line(out, STATE_LINE_SIZE);
  line.add("%s %i;", word, player);
  for (int j = 0; j < NUM_JOINTS; j++) {
    if (players[player].joint_state[j].break_state == state) line.add(" %i", j);
  }
  line.end_line();
}

void hinge_line(char *out, const char *word, int player, int param) {
  LineWriter line(out, STATE_LINE_SIZE);
  line.add("%s %i;", word, player);
  for (dJointID hinge : players[player].joint) line.add(" %.4f", text_value(hinge_param(hinge, param)));
  line.end_line();
}

// The lines the text and block builders share.
void common_lines(int player, char *crush, char *fract, char *hingevel, char *hingefmax, char *joint, char *grip) {
  const Player &p = players[player];
  break_line(crush, "CRUSH", player, 1);
  break_line(fract, "FRACT", player, 2);
  hinge_line(hingefmax, "HINGEFMAX", player, dParamFMax);
  hinge_line(hingevel, "HINGEVEL", player, dParamVel);
  LineWriter line(joint, STATE_LINE_SIZE);
  line.add("JOINT %i;", player);
  for (int j = 0; j < NUM_JOINTS; j++) {
    if (p.joint_move[j] != 0) line.add(" %i %i", j, p.joint_move[j]);
  }
  line.end_line();
  snprintf(grip, STATE_LINE_SIZE, "GRIP %i;%i %i\n", player, p.grip[0], p.grip[1]);
}

void clear_buffers(char *const *buffers, int n) {
  for (int i = 0; i < n; i++) {
    if (buffers[i]) buffers[i][0] = '\0';
  }
}

// The 13 values of one movable object: position, quaternion, angular and linear
// velocity. An object whose body was not built (its definition failed) gives zeros
// and an upright quaternion, so the objects after it keep their slots.
void object_values(int index, double out[ENV_OBJECT_VALUES]) {
  const EnvObject *obj = get_env_object(index);
  for (int k = 0; k < ENV_OBJECT_VALUES; k++) out[k] = 0;
  out[3] = 1;
  if (!obj || !obj->body) return;
  const dReal *p = dBodyGetPosition(obj->body);
  const dReal *q = dBodyGetQuaternion(obj->body);
  const dReal *a = dBodyGetAngularVel(obj->body);
  const dReal *l = dBodyGetLinearVel(obj->body);
  for (int k = 0; k < 3; k++) out[k] = p[k];
  for (int k = 0; k < 4; k++) out[3 + k] = q[k];
  for (int k = 0; k < 3; k++) out[7 + k] = a[k];
  for (int k = 0; k < 3; k++) out[10 + k] = l[k];
}

// The movable objects the environment lines carry, in object-number order.
int movable_objects(int out[ENV_LINE_MAX_OBJECTS]) {
  const WorldDef *def = get_world_def();
  int n = 0;
  for (int i = 0; i < MAX_ENV_OBJECTS && n < ENV_LINE_MAX_OBJECTS; i++) {
    if (def->objects[i].defined && (def->objects[i].flag & FLAG_STATIC) == 0) out[n++] = i;
  }
  return n;
}

// The value after key, its length cut to ATTRIBUTE_VALUE_MAX; null when the key or
// an end of the value is missing.
const char *find_attribute(const char *text, const char *key, size_t *length) {
  if (!text || !key) return nullptr;
  const char *found = strstr(text, key);
  if (!found) return nullptr;
  const char *value = found + strlen(key);
  const char *end = strchr(value, ' ');
  if (!end) end = strchr(value, '/');
  if (!end) end = strchr(value, '>');
  if (!end) return nullptr;
  size_t n = static_cast<size_t>(end - value);
  if (n > ATTRIBUTE_VALUE_MAX) n = ATTRIBUTE_VALUE_MAX;
  *length = n;
  return value;
}

// The attribute value as a terminated copy; false when missing.
bool attribute_copy(const char *text, const char *key, char (&out)[ATTRIBUTE_VALUE_MAX + 1]) {
  size_t n = 0;
  const char *value = find_attribute(text, key, &n);
  if (!value) return false;
  memcpy(out, value, n);
  out[n] = '\0';
  return true;
}

bool is_stageable(int player) { return player >= 0 && player < MAX_FIGHTERS; }

// "body v1 .. vn": the body number ("%i", saturated rather than overflowing) and n
// numbers. False when any is missing or the body lies outside 0..20.
bool read_body_values(const char *text, int *body, double *out, int n) {
  const char *p = scan_int(text, body);
  if (!p || *body < 0 || *body >= NUM_BODIES) return false;
  for (int k = 0; k < n; k++) {
    char *end = nullptr;
    out[k] = strtod(p, &end);
    if (end == p) return false;
    p = end;
  }
  return true;
}

}  // namespace

int build_state_lines(int player, char *angvel, char *qat, char *pos, char *linvel, char *crush, char *fract,
                      char *hingevel, char *hingefmax, char *joint, char *grip) {
  if (!is_built_record(player)) {
    char *const buffers[] = {angvel, qat, pos, linvel, crush, fract, hingevel, hingefmax, joint, grip};
    clear_buffers(buffers, 10);
    return 1;
  }
  triple_line(pos, "POS", player, dBodyGetPosition, 0);
  quat_line(qat, player);
  triple_line(linvel, "LINVEL", player, dBodyGetLinearVel, MAX_LINEAR_SPEED);
  triple_line(angvel, "ANGVEL", player, dBodyGetAngularVel, MAX_ANGULAR_SPEED);
  common_lines(player, crush, fract, hingevel, hingefmax, joint, grip);
  return 0;
}

int build_block_state_lines(int player, char *p_angvel, char *p_qat, char *p_pos, char *p_linvel, char *crush,
                            char *fract, char *hingevel, char *hingefmax, char *joint, char *grip,
                            int *angvel_length, int *qat_length, int *pos_length, int *linvel_length) {
  if (!is_built_record(player)) {
    char *const buffers[] = {p_angvel, p_qat, p_pos, p_linvel, crush, fract, hingevel, hingefmax, joint, grip};
    clear_buffers(buffers, 10);
    *angvel_length = *qat_length = *pos_length = *linvel_length = 0;
    return 1;
  }
  *pos_length = triple_block(p_pos, "P_POS", player, dBodyGetPosition);
  *qat_length = quat_block(p_qat, player);
  *linvel_length = triple_block(p_linvel, "P_LINVEL", player, dBodyGetLinearVel);
  *angvel_length = triple_block(p_angvel, "P_ANGVEL", player, dBodyGetAngularVel);
  common_lines(player, crush, fract, hingevel, hingefmax, joint, grip);
  return 0;
}

int build_env_line(char *out) {
  int objects[ENV_LINE_MAX_OBJECTS];
  const int n = movable_objects(objects);
  LineWriter line(out, ENV_LINE_SIZE);
  line.add("ENV 0;");
  for (int i = 0; i < n; i++) {
    double v[ENV_OBJECT_VALUES];
    object_values(objects[i], v);
    add_triple(line, v, 0);
    add_quaternion(line, v + 3);
    add_triple(line, v + 7, MAX_ANGULAR_SPEED);
    add_triple(line, v + 10, MAX_LINEAR_SPEED);
  }
  line.end_line();
  return 0;
}

int build_env_block_line(char *out, int *length) {
  int objects[ENV_LINE_MAX_OBJECTS];
  const int n = movable_objects(objects);
  BlockWriter block(out, "P_ENV", 0, n * ENV_OBJECT_VALUES);
  for (int i = 0; i < n; i++) {
    double v[ENV_OBJECT_VALUES];
    object_values(objects[i], v);
    for (double x : v) block.put_value(x);
  }
  *length = block.finish();
  return 0;
}

void parse_body_qat_line(int player, const char *text) {
  if (!is_stageable(player) || !text) return;
  int body = -1;
  double q[4];
  if (!read_body_values(text, &body, q, 4)) return;
  Player &p = players[player];
  memcpy(p.staged_qat[body], q, sizeof q);
  p.staged_flags |= 1;
}

static void parse_body_triple(int player, const char *text, double (Player::*field)[NUM_BODIES][3], int bit) {
  if (!is_stageable(player) || !text) return;
  int body = -1;
  double v[3];
  if (!read_body_values(text, &body, v, 3)) return;
  Player &p = players[player];
  memcpy((p.*field)[body], v, sizeof v);
  p.staged_flags |= bit;
}

void parse_body_linvel_line(int player, const char *text) {
  parse_body_triple(player, text, &Player::staged_linvel, 2);
}

void parse_body_angvel_line(int player, const char *text) {
  parse_body_triple(player, text, &Player::staged_angvel, 4);
}

void mark_all_states_received() {
  const int n = fighter_count();
  for (int i = 0; i < n; i++) {
    players[i].turn_ready = 1;
    players[i].ready = 0;
    players[i].staged_flags |= TURN_STATES_COMPLETE;
  }
  get_world_def()->env_states_pending = 1;
}

float read_attribute_float(const char *text, const char *key) {
  char value[ATTRIBUTE_VALUE_MAX + 1];
  if (!attribute_copy(text, key, value)) return 0.0f;
  char *end = nullptr;
  const float v = strtof(value, &end);
  return end == value ? 0.0f : v;
}

long read_attribute_int(const char *text, const char *key) {
  char value[ATTRIBUTE_VALUE_MAX + 1];
  if (!attribute_copy(text, key, value)) return 0;
  return strtol(value, nullptr, 10);  // saturates at LONG_MIN / LONG_MAX
}

int read_attribute_text(const char *text, const char *key, char *out, int out_size) {
  size_t n = 0;
  const char *value = find_attribute(text, key, &n);
  if (!value) return 1;
  if (out && out_size >= 1) {
    if (n > static_cast<size_t>(out_size - 1)) n = static_cast<size_t>(out_size - 1);
    memcpy(out, value, n);
    out[n] = '\0';
  }
  return 0;
}

namespace {

void dump_record(FILE *f, int i) {
  const Player &p = players[i];
  for (int k = 0; k < NUM_JOINTS; k++) {
    const char *name = joint_enum_name(k);
    dJointID hinge = p.joint[k];
    fprintf(f, "%i %s fmax %f Vel %f\n", i, name, hinge_param(hinge, dParamFMax), hinge_param(hinge, dParamVel));
    fprintf(f, "%i mussle %s %i\n", i, name, p.joint_move[k]);
    // A hinge without a feedback record (none was set up) reports zeros.
    const dJointFeedback *fb = hinge ? dJointGetFeedback(hinge) : nullptr;
    double v[12] = {};
    if (fb) {
      for (int c = 0; c < 3; c++) {
        v[c] = fb->f1[c];
        v[3 + c] = fb->t1[c];
        v[6 + c] = fb->f2[c];
        v[9 + c] = fb->t2[c];
      }
    }
    fprintf(f, "jfb %i %f %f %f %f %f %f %f %f %f %f %f %f\n", k, v[0], v[1], v[2], v[3], v[4], v[5], v[6],
            v[7], v[8], v[9], v[10], v[11]);
  }
  fprintf(f, "%i injury %f\n", i, static_cast<double>(p.injury));
  for (int k = 0; k < NUM_BODIES; k++) {
    const char *name = body_enum_name(k);
    dBodyID body = p.body[k];
    const dReal zero[4] = {0, 0, 0, 0};
    const dReal *frc = body ? dBodyGetForce(body) : zero;
    const dReal *trq = body ? dBodyGetTorque(body) : zero;
    const dReal *vel = body ? dBodyGetLinearVel(body) : zero;
    const dReal *pos = body ? dBodyGetPosition(body) : zero;
    const dReal *ang = body ? dBodyGetAngularVel(body) : zero;
    dMass mass;
    dMassSetZero(&mass);
    if (body) dBodyGetMass(body, &mass);
    fprintf(f, "%i %s frc %f %f %f\n", i, name, frc[0], frc[1], frc[2]);
    fprintf(f, "%i %s trq %f %f %f\n", i, name, trq[0], trq[1], trq[2]);
    fprintf(f, "%i %s vel %f %f %f\n", i, name, vel[0], vel[1], vel[2]);
    fprintf(f, "%i %s pos %f %f %f\n", i, name, pos[0], pos[1], pos[2]);
    fprintf(f, "%i %s ang %f %f %f\n", i, name, ang[0], ang[1], ang[2]);
    fprintf(f, "%i mass %s %f\n", i, name, mass.mass);
    // The line pairs body k with joint k; the last body has no joint of its
    // number, so its muscle state reads 0.
    fprintf(f, "%i mussle %s %i \n", i, name, k < NUM_JOINTS ? p.joint_move[k] : 0);
    // A body part's damage is its hit value (the first 21 of the 41).
    fprintf(f, "%i damage %f\n", i, static_cast<double>(p.bruise[k]));
  }
}

}  // namespace

int dump_physics_state(const char *path) {
  if (!path) return 1;
  path = data_file_path(path, 1);
  char temp[DUMP_PATH_MAX];
  const int length = snprintf(temp, sizeof temp, "%s%s", path, TEMP_SUFFIX);
  FILE *f = nullptr;
  if (path[0] == '\0') {
    errno = ENOENT;
  } else if (length < 0 || static_cast<size_t>(length) >= sizeof temp) {
    errno = ENAMETOOLONG;
  } else {
    f = fopen(temp, "wb");
  }
  if (!f) {
    fprintf(stderr, "Unable to open %s %s\n", path, strerror(errno));
    return 1;
  }
  int records = built_fighter_count < MAX_PLAYERS ? built_fighter_count : MAX_PLAYERS;
  if (!world_exists()) records = 0;
  for (int i = 0; i < records; i++) dump_record(f, i);
  bool failed = ferror(f) != 0;
  if (fclose(f) != 0) failed = true;
  if (!failed && rename(temp, path) != 0) failed = true;
  if (failed) {
    remove(temp);
    fprintf(stderr, "Unable to write %s\n", path);
    return 1;
  }
  return 0;
}

void free_simulation_data() {
  destroy_world();
  free_game_state();
}
