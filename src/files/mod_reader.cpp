// The mod language reader. Mod files come from downloads, other players, servers'
// and replays' NEWGAME lines, so every line is untrusted: numbers are read with
// bounds, every selection is range-checked before it indexes a table, and a faulty
// line is reported and skipped without undoing what earlier lines set.
#include "files/mod_reader.h"

#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "sim/file_policy.h"
#include "sim/game_state.h"
#include "files/file_notices.h"
#include "sim/message_types.h"
#include "sim/number_lists.h"
#include "sim/placement.h"
#include "sim/rules.h"
#include "sim/util.h"
#include "sim/world.h"
#include "sim/world_bound.h"
#include "sim/world_writes.h"

namespace {

constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;
constexpr int DEFINITION_SETS = 2;
constexpr double OBJECT_FRICTION_UNSET = 10000.0;
constexpr int MAX_JOINED_OBJECT = 17;  // object joints join objects 1..17 only
constexpr int WORLD_COLOUR_COUNT = 20;

ModReaderState state;
// The rules the lines of the mod read since begin_mod_read named, a bit per rule id.
uint64_t named_rules = 0;
static_assert(RULE_ID_COUNT <= 64, "a bit per rule id");
ModErrorLog error_log;
WorldDef mod_world_def;
BodyDef body_sets[DEFINITION_SETS][BODY_TABLE_ROWS];
JointDef joint_sets[DEFINITION_SETS][JOINT_TABLE_ROWS];
BodyDef base_body_definitions[BODY_TABLE_ROWS];
JointDef base_joint_definitions[JOINT_TABLE_ROWS];
bool module_ready = false;

void reset_definitions(double object_friction);

void put_program_start_state() {
  memset(&state, 0, sizeof state);
  named_rules = 0;
  state.context = MOD_CONTEXT_NONE;
  state.body = state.joint = state.env_object = state.env_joint = -1;
  state.shared_definitions = true;
  memset(&error_log, 0, sizeof error_log);
  DefinitionWriter::copy_rows(base_body_definitions, body_definition_table, BODY_TABLE_ROWS);
  DefinitionWriter::copy_rows(base_joint_definitions, joint_definition_table, JOINT_TABLE_ROWS);
  DefinitionWriter::clear(&mod_world_def);
  module_ready = true;
  reset_definitions(0.0);
  reset_world_def_tail(&mod_world_def);
}

// The module is usable from the first call on, whichever entry point comes first.
void ensure_ready() {
  if (!module_ready) put_program_start_state();
}

bool is_online() { return get_local_state()->game_type == GAME_TYPE_ONLINE; }

// ---- numbers ----
// Argument numbers follow the C library's syntax. A value that is not finite, or
// that lies beyond the single-precision range (it would become inf in a float
// field), counts as no number: it would otherwise reach the physics world.

// "%f %f ...": up to max numbers from the start; returns how many were read. Values
// past the count are left as the caller set them.
int read_reals(const char *text, double *out, int max) {
  int count = 0;
  const char *p = text;
  while (count < max && (p = read_finite_real(p, REAL_WITHIN_FLOAT, &out[count]))) ++count;
  return count;
}

// "%i %i ...": decimal, 0x hexadecimal or 0-prefixed octal, saturated to the int range.
int read_ints(const char *text, int *out, int max) {
  int count = 0;
  const char *p = text;
  while (count < max && (p = read_saturated_int(p, 0, &out[count]))) ++count;
  return count;
}

// ---- selections ----

BodyDef *selected_body() {
  if (state.player < 0 || state.player >= DEFINITION_SETS) return nullptr;
  if (state.body < 0 || state.body >= NUM_BODIES) return nullptr;
  return &body_sets[state.player][state.body];
}

JointDef *selected_joint() {
  if (state.player < 0 || state.player >= DEFINITION_SETS) return nullptr;
  if (state.joint < 0 || state.joint >= NUM_JOINTS) return nullptr;
  return &joint_sets[state.player][state.joint];
}

EnvObjectDef *selected_object() {
  if (state.env_object < 0 || state.env_object >= MAX_ENV_OBJECTS) return nullptr;
  return &mod_world_def.objects[state.env_object];
}

EnvJointDef *selected_env_joint() {
  if (state.env_joint < 0 || state.env_joint >= MAX_ENV_JOINTS) return nullptr;
  return &mod_world_def.env_joints[state.env_joint];
}

// The trigger of the selected body part, joint or object (the three contexts that
// carry triggers); null when nothing is selected.
TriggerDef *selected_trigger() {
  switch (state.context) {
    case MOD_CONTEXT_BODY: {
      BodyDef *b = selected_body();
      return b ? &b->trigger : nullptr;
    }
    case MOD_CONTEXT_JOINT: {
      JointDef *j = selected_joint();
      return j ? &j->trigger : nullptr;
    }
    case MOD_CONTEXT_ENV_OBJ: {
      EnvObjectDef *o = selected_object();
      return o ? &o->trigger : nullptr;
    }
    default:
      return nullptr;
  }
}

void select_context(int context) {
  state.context = context;
  state.body = -1;
  state.joint = -1;
}

// Shape test of sides and alt_sides against the shape the part has now.
bool sides_fit_shape(int shape, const double v[3]) {
  if (shape == SHAPE_CAPSULE && !(v[0] > 0 && v[1] > 0)) {
    mod_error("invalid cylinder body size\n");
    return false;
  }
  if (shape == SHAPE_SPHERE && !(v[0] > 0)) {
    mod_error("invalid sphere body size\n");
    return false;
  }
  return true;
}

void store3(float dst[3], const double v[3]) {
  for (int i = 0; i < 3; i++) dst[i] = static_cast<float>(v[i]);
}

// A value into a field of record, as the field's type takes it: a closed one
// through the definitions' writer (sim/world_writes.h), which makes it the mod's.
template <typename Record, typename T, typename V>
void store(Record *, T &field, V v) {
  field = static_cast<T>(v);
}
template <typename Record, typename T, typename V>
void store(Record *record, DefField<T> &field, V v) {
  DefinitionWriter::set(record, field, static_cast<T>(v));
}
template <typename Record, typename T>
void store3(Record *, T (&field)[3], const double v[3]) {
  for (int i = 0; i < 3; i++) field[i] = static_cast<T>(v[i]);
}
template <typename Record, typename T>
void store3(Record *record, DefField<T[3]> &field, const double v[3]) {
  const T values[3] = {static_cast<T>(v[0]), static_cast<T>(v[1]), static_cast<T>(v[2])};
  DefinitionWriter::set(record, field, values);
}

// ---- the world bound ----
// What a statement gives past the world bound (sim/world_bound.h) is cut to it, as
// the gravity rule is: a mod builds a world ODE can step, whatever its numbers.

void cut_sides(double v[3], double max) {
  for (int i = 0; i < 3; i++) v[i] = v[i] < max ? v[i] : max;
}

void cut_load(double v[3]) {
  float f[3] = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
  cut_components(f, MAX_ENV_FORCE);
  for (int i = 0; i < 3; i++) v[i] = f[i];
}

// Hands the selected record to a statement's setter: 1 when nothing is selected,
// else the setter's result (a setter returning nothing stores and succeeds).
template <class Record, class Setter>
int apply_to(Record *record, Setter set) {
  if (!record) return 1;
  if constexpr (std::is_void_v<std::invoke_result_t<Setter, Record *>>) {
    set(record);
    return 0;
  } else {
    return set(record);
  }
}

// Runs a statement on the record its context selects. `nullptr` in place of a
// setter means the statement does not act in that context; the command's mask
// leaves that context out, so the reader never gets here with it.
template <class OnBody, class OnJoint, class OnObject, class OnEnvJoint>
int set_selected(OnBody on_body, OnJoint on_joint, OnObject on_object, OnEnvJoint on_env_joint) {
  switch (state.context) {
    case MOD_CONTEXT_BODY:
      if constexpr (!std::is_null_pointer_v<OnBody>) return apply_to(selected_body(), on_body);
      break;
    case MOD_CONTEXT_JOINT:
      if constexpr (!std::is_null_pointer_v<OnJoint>) return apply_to(selected_joint(), on_joint);
      break;
    case MOD_CONTEXT_ENV_OBJ:
      if constexpr (!std::is_null_pointer_v<OnObject>) return apply_to(selected_object(), on_object);
      break;
    case MOD_CONTEXT_ENV_OBJ_JOINT:
      if constexpr (!std::is_null_pointer_v<OnEnvJoint>) return apply_to(selected_env_joint(), on_env_joint);
      break;
    default:
      break;
  }
  return 1;
}

// ---- argument checks ----
// Each reads the argument into the record and reports what is wrong with it before
// the context is looked at: a line with a faulty argument gets the argument's report
// in any context.

bool not_enough(const ModCommand &command) {
  mod_error("not enough arguments to %s\n", command.keyword);
  return false;
}

// The leading real (0 when there is none).
bool check_real(const ModCommand &, ModArgument *a) {
  a->reals[0] = leading_real(a->text, REAL_WITHIN_FLOAT);
  a->count = 1;
  return true;
}

// The leading decimal integer (0 when there is none).
bool check_int(const ModCommand &, ModArgument *a) {
  a->ints[0] = leading_int(a->text);
  a->count = 1;
  return true;
}

// Exactly three reals.
bool check_three_reals(const ModCommand &command, ModArgument *a) {
  a->count = read_reals(a->text, a->reals, 3);
  return a->count == 3 || not_enough(command);
}

// At least `least` of three side lengths, none of them negative (missing ones are 0).
bool check_side_lengths(const ModCommand &command, ModArgument *a, int least) {
  a->count = read_reals(a->text, a->reals, 3);
  if (a->count < least) return not_enough(command);
  if (a->reals[0] < 0 || a->reals[1] < 0 || a->reals[2] < 0) {
    mod_error("arguments negative\n");
    return false;
  }
  return true;
}

bool check_sides(const ModCommand &command, ModArgument *a) { return check_side_lengths(command, a, 1); }
bool check_alt_sides(const ModCommand &command, ModArgument *a) { return check_side_lengths(command, a, 2); }

// High stop, then low stop.
bool check_range(const ModCommand &command, ModArgument *a) {
  a->count = read_reals(a->text, a->reals, 2);
  if (a->count < 2) return not_enough(command);
  if (a->reals[1] > a->reals[0]) {
    mod_error("high stop < low stop (\"%s\")\n", a->text);
    return false;
  }
  return true;
}

struct NamedValue {
  const char *name;
  int value;
};

// The value of the argument's name among names, or the report (given the argument).
template <size_t N>
bool check_name(ModArgument *a, const NamedValue (&names)[N], const char *report) {
  for (const NamedValue &named : names) {
    if (strcmp(a->text, named.name) == 0) {
      a->ints[0] = named.value;
      return true;
    }
  }
  mod_error(report, a->text);
  return false;
}

bool check_shape(const ModCommand &, ModArgument *a) {
  static constexpr NamedValue shapes[] = {
      {"sphere", SHAPE_SPHERE}, {"box", SHAPE_BOX}, {"cylinder", SHAPE_CAPSULE}};
  return check_name(a, shapes, "No such shape (%s)\n");
}

bool check_material(const ModCommand &, ModArgument *a) {
  static constexpr NamedValue materials[] = {{"flesh", MATERIAL_FLESH}, {"steel", MATERIAL_STEEL}};
  return check_name(a, materials, "Unknown material (%s)\n");
}

// Red, green, blue and an optional alpha.
bool check_color(const ModCommand &command, ModArgument *a) {
  a->count = read_reals(a->text, a->reals, 4);
  return a->count >= 3 || not_enough(command);
}

// One "%i" integer, 0 or 1.
bool check_visible(const ModCommand &command, ModArgument *a) {
  a->count = read_ints(a->text, a->ints, 1);
  if (a->count < 1) return not_enough(command);
  if (a->ints[0] != 0 && a->ints[0] != 1) {
    mod_error("visible can only be set to 1 or 0\n");
    return false;
  }
  return true;
}

// "%i %f %f %f": frames (above 0), then the thrust vector.
bool check_thrust(const ModCommand &command, ModArgument *a) {
  const char *end = read_saturated_int(a->text, 0, &a->ints[0]);
  a->count = end ? 1 + read_reals(end, a->reals, 3) : 0;
  if (a->count != 4) return not_enough(command);
  if (a->ints[0] <= 0) {
    mod_error("invalid frames input to thrust\n");
    return false;
  }
  return true;
}

// Four reals; reported under the name of the colour statement.
bool check_trig_color(const ModCommand &, ModArgument *a) {
  a->count = read_reals(a->text, a->reals, 4);
  if (a->count < 4) {
    mod_error("not enough arguments to color\n");
    return false;
  }
  return true;
}

// ---- handlers, in table order ----

int cmd_joint(const ModArgument &a) {
  int index = find_joint_index(a.text);
  if (index < 0) {
    mod_error("no such joint %s\n", a.text);
    state.joint = -1;
    return 1;
  }
  state.joint = index;
  state.body = -1;
  state.context = MOD_CONTEXT_JOINT;
  return 0;
}

int cmd_body(const ModArgument &a) {
  int index = find_body_index(a.text);
  if (index < 0) {
    mod_error("no such body %s\n", a.text);
    state.body = -1;
    return 1;
  }
  state.body = index;
  state.joint = -1;
  state.context = MOD_CONTEXT_BODY;
  return 0;
}

int cmd_world(const ModArgument &) {
  select_context(MOD_CONTEXT_WORLD);
  return 0;
}

int cmd_gravity(const ModArgument &a) {
  set_rule_both("gravity", a.text, get_mod_rules());
  named_rules |= uint64_t{1} << RULE_GRAVITY;
  return 0;
}

int cmd_friction(const ModArgument &a) {
  if (state.context == MOD_CONTEXT_ENV_OBJ) {
    EnvObjectDef *o = selected_object();
    if (!o) return 1;
    o->friction = a.reals[0];
    mod_world_def.surface_set = 1;
    return 0;
  }
  mod_world_def.ground_friction = static_cast<float>(a.reals[0]);
  return 0;
}

int cmd_bounce(const ModArgument &a) {
  return set_selected(nullptr, nullptr, [&](EnvObjectDef *o) {
    store(o, o->bounce, a.reals[0]);
    mod_world_def.surface_set = 1;
  }, nullptr);
}

int cmd_version(const ModArgument &a) {
  state.version = a.ints[0];
  state.version_seen = true;
  set_mod_version(state.version);
  return 0;
}

int cmd_message(const ModArgument &a) {
  n_strncpyz(state.message, a.text, MOD_MESSAGE_SIZE);
  mod_error("%s\n", state.message);
  return 0;
}

int cmd_sides(const ModArgument &a) {
  double v[3] = {a.reals[0], a.reals[1], a.reals[2]};
  cut_sides(v, MAX_ENV_SIZE);
  auto store_fitting = [&](auto *record) {
    if (!sides_fit_shape(record->shape, v)) return 1;
    store3(record, record->sides, v);
    return 0;
  };
  return set_selected(store_fitting, nullptr, store_fitting, nullptr);
}

int cmd_alt_sides(const ModArgument &a) {
  double v[3] = {a.reals[0], a.reals[1], a.reals[2]};
  cut_sides(v, MAX_ENV_SIZE);
  return set_selected([&](BodyDef *b) {
    if (!sides_fit_shape(b->shape, v)) return 1;
    store3(b, b->alt_sides, v);
    return 0;
  }, nullptr, nullptr, nullptr);
}

int cmd_range(const ModArgument &a) {
  auto store_range = [&](auto *j) {
    j->range_high = static_cast<float>(a.reals[0]);
    j->range_low = static_cast<float>(a.reals[1]);
  };
  return set_selected(nullptr, store_range, nullptr, store_range);
}

int cmd_strength(const ModArgument &a) {
  auto store = [&](auto *j) { j->strength = static_cast<float>(cut_hinge_force(a.reals[0])); };
  return set_selected(nullptr, store, nullptr, store);
}

int cmd_velocity(const ModArgument &a) {
  auto store = [&](auto *j) { j->velocity = static_cast<float>(cut_hinge_speed(a.reals[0])); };
  return set_selected(nullptr, store, nullptr, store);
}

int cmd_pos(const ModArgument &a) {
  double v[3] = {a.reals[0], a.reals[1], a.reals[2]};
  cut_position(v);
  // Only the fighter's own parts count as a placement the version fix must know of.
  auto store_placement = [&](auto *record) {
    store3(record, record->pos, v);
    state.position_seen = true;
  };
  auto store_place = [&](auto *record) { store3(record, record->pos, v); };
  return set_selected(store_placement, store_placement, store_place, store_place);
}

int cmd_radius(const ModArgument &a) {
  const double value = std::fabs(a.reals[0]);
  const float body = static_cast<float>(value < MAX_ENV_SIZE ? value : MAX_ENV_SIZE);
  const float joint = static_cast<float>(value < MAX_JOINT_RADIUS ? value : MAX_JOINT_RADIUS);
  return set_selected([&](BodyDef *b) { DefinitionWriter::set(b, b->sides, 0, body); },
                      [&](JointDef *j) { DefinitionWriter::set(j, j->radius, joint); },
                      nullptr, nullptr);
}

int cmd_shape(const ModArgument &a) {
  const int shape = a.ints[0];
  return set_selected([&](BodyDef *b) { b->shape = shape; }, nullptr,
                      [&](EnvObjectDef *o) { o->shape = static_cast<uint8_t>(shape); }, nullptr);
}

int cmd_material(const ModArgument &a) {
  auto store = [&](auto *record) { record->material = a.ints[0]; };
  return set_selected(store, store, store, nullptr);
}

int cmd_flag(const ModArgument &a) {
  auto store_flag = [&](auto *record) { store(record, record->flag, a.ints[0]); };
  return set_selected(store_flag, store_flag, store_flag, nullptr);
}

int cmd_color(const ModArgument &a) {
  switch (state.context) {
    case MOD_CONTEXT_BODY: {
      BodyDef *b = selected_body();
      if (!b) return 1;
      store3(b, b->colour, a.reals);
      return 0;
    }
    case MOD_CONTEXT_JOINT: {
      JointDef *j = selected_joint();
      if (!j) return 1;
      store3(j, j->colour, a.reals);
      return 0;
    }
    case MOD_CONTEXT_WORLD:
      for (int i = 0; i < WORLD_COLOUR_COUNT; i++)
        store3(&mod_world_def.colour_scheme[SCHEME_JOINT + 3 * i], a.reals);
      return 0;
    case MOD_CONTEXT_ENV_OBJ: {
      EnvObjectDef *o = selected_object();
      if (!o) return 1;
      // Three numbers keep the object's alpha (1 unless an earlier color set it).
      const float rgba[4] = {static_cast<float>(a.reals[0]), static_cast<float>(a.reals[1]),
                             static_cast<float>(a.reals[2]),
                             a.count == 4 ? static_cast<float>(a.reals[3]) : o->color[3]};
      DefinitionWriter::set(o, o->color, rgba);
      return 0;
    }
    default:
      return 0;  // the player's colour contexts: these colours come from the player's settings
  }
}

int cmd_visible(const ModArgument &a) {
  auto store_visible = [&](auto *record) { store(record, record->visible, a.ints[0]); };
  return set_selected(nullptr, nullptr, store_visible, store_visible);
}

int cmd_force(const ModArgument &a) {
  double v[3] = {a.reals[0], a.reals[1], a.reals[2]};
  cut_load(v);
  auto store_force = [&](auto *record) { store3(record, record->force, v); };
  return set_selected(store_force, nullptr, store_force, nullptr);
}

int cmd_thrust(const ModArgument &a) {
  double v[3] = {a.reals[0], a.reals[1], a.reals[2]};
  cut_load(v);
  auto store_thrust = [&](auto *record) {
    record->thrust_frames = a.ints[0];
    store3(record, record->thrust, v);
  };
  return set_selected(store_thrust, nullptr, store_thrust, nullptr);
}

int cmd_blood(const ModArgument &) {
  select_context(MOD_CONTEXT_BLOOD);
  return 0;
}

int cmd_rot(const ModArgument &a) {
  double v[3];
  for (int i = 0; i < 3; i++) v[i] = a.reals[i] * DEGREES_TO_RADIANS;
  auto store_rot = [&](auto *record) { store3(record, record->rot, v); };
  return set_selected(store_rot, nullptr, store_rot, nullptr);
}

int cmd_axis(const ModArgument &a) {
  auto store_axis = [&](auto *j) { store3(j, j->axis, a.reals); };
  return set_selected(nullptr, store_axis, nullptr, store_axis);
}

int cmd_hold(const ModArgument &) {
  select_context(MOD_CONTEXT_HOLD);
  return 0;
}

int cmd_relax(const ModArgument &) {
  select_context(MOD_CONTEXT_RELAX);
  return 0;
}

int cmd_hold_active(const ModArgument &) {
  select_context(MOD_CONTEXT_HOLD_ACTIVE);
  return 0;
}

int cmd_relax_active(const ModArgument &) {
  select_context(MOD_CONTEXT_RELAX_ACTIVE);
  return 0;
}

int cmd_player(const ModArgument &a) {
  const int value = a.ints[0];
  if (value < 0 || value >= DEFINITION_SETS) {
    mod_error("Invalid player index: %s\n", a.text);
    return 1;
  }
  state.player = value;
  state.shared_definitions = false;
  return 0;
}

int cmd_gamerule(const ModArgument &) {
  select_context(MOD_CONTEXT_GAMERULE);
  return 0;
}

int cmd_env_obj(const ModArgument &a) {
  const int n = a.ints[0];
  if (n < 1 || n > MAX_ENV_OBJECTS) {
    mod_error("Environment object out of range (%s)\n", a.text);
    state.context = MOD_CONTEXT_NONE;
    return 1;
  }
  state.env_object = n - 1;
  mod_world_def.objects[n - 1].defined = 1;
  state.context = MOD_CONTEXT_ENV_OBJ;
  return 0;
}

int cmd_mass(const ModArgument &a) {
  double mass = a.reals[0];
  cut_positive(&mass, MIN_ENV_MASS, MAX_ENV_MASS);
  return set_selected(nullptr, nullptr, [&](EnvObjectDef *o) { DefinitionWriter::set(o, o->mass, mass); }, nullptr);
}

int cmd_density(const ModArgument &a) {
  return set_selected([&](BodyDef *b) { b->density = static_cast<float>(a.reals[0]); }, nullptr, nullptr,
                      nullptr);
}

int cmd_dm_threshold(const ModArgument &a) {
  int value = a.ints[0];
  // Files before version 12 knew no "use the rule's threshold" value.
  if (value < 0) {
    value = (state.version_seen && state.version >= MOD_FIRST_VERSION_WITH_DEFAULT_DM) ? -1 : 0;
  }
  return set_selected(nullptr, [&](JointDef *j) { j->dm_threshold = value; }, nullptr, nullptr);
}

int cmd_env_obj_joint(const ModArgument &a) {
  int v[3] = {0, 0, 0};
  int count = read_ints(a.text, v, 3);
  const int n = v[0], obj_a = v[1], obj_b = v[2];
  if (count != 3 || n < 1 || n > MAX_ENV_JOINTS || obj_a < 1 || obj_a > MAX_JOINED_OBJECT || obj_b < 1 ||
      obj_b > MAX_JOINED_OBJECT || obj_a == obj_b) {
    mod_error("Environment object joint parameter(s) invalid (env_obj_joint %s)\n", a.text);
    state.context = MOD_CONTEXT_NONE;
    return 1;
  }
  if (!mod_world_def.objects[obj_a - 1].defined || !mod_world_def.objects[obj_b - 1].defined) {
    mod_error("Environment object joint refers to a non defined obj (env_obj_joint %s)\n", a.text);
    state.context = MOD_CONTEXT_NONE;
    return 1;
  }
  EnvJointDef *j = &mod_world_def.env_joints[n - 1];
  j->active = 1;
  j->obj_a = obj_a - 1;
  j->obj_b = obj_b - 1;
  state.env_joint = n - 1;
  state.env_object = obj_a - 1;
  state.context = MOD_CONTEXT_ENV_OBJ_JOINT;
  return 0;
}

int cmd_trig_id(const ModArgument &a) {
  TriggerDef *t = selected_trigger();
  if (!t) return 1;
  // A trigger block starts here: its colour and sound state start afresh.
  t->trig_id = a.ints[0];
  t->colour_set = 0;
  t->colour_shown = 0;
  memset(t->trig_color, 0, sizeof t->trig_color);
  t->sound_played = 0;
  t->spare = 0;
  return 0;
}

int cmd_trig_mask(const ModArgument &a) {
  TriggerDef *t = selected_trigger();
  if (!t) return 1;
  t->trig_mask = a.ints[0];
  return 0;
}

int cmd_trig_action(const ModArgument &a) {
  TriggerDef *t = selected_trigger();
  if (!t) return 1;
  t->trig_action = a.ints[0];
  return 0;
}

int cmd_trig_color(const ModArgument &a) {
  TriggerDef *t = selected_trigger();
  if (!t) return 1;
  for (int i = 0; i < 4; i++) t->trig_color[i] = static_cast<float>(a.reals[i]);
  t->colour_set = 1;
  t->colour_shown = 0;
  return 0;
}

int cmd_trig_sound(const ModArgument &a) {
  TriggerDef *t = selected_trigger();
  if (!t) return 1;
  t->trig_sound = static_cast<int8_t>(static_cast<uint8_t>(a.ints[0] & 0xff));
  t->sound_played = 0;
  t->spare = 0;
  return 0;
}

int cmd_dismember(const ModArgument &) { return 0; }

int cmd_point_hit(const ModArgument &a) {
  auto store = [&](auto *record) { record->point_hit = a.ints[0]; };
  return set_selected(store, store, nullptr, nullptr);
}

int cmd_point_dm(const ModArgument &a) {
  return set_selected(nullptr, [&](JointDef *j) { j->point_dm = a.ints[0]; }, nullptr, nullptr);
}

// ---- reading lines ----

// Whether the statement acts in the current context. A context the reader never
// sets counts as none.
bool serves_context(const ModCommand &command) {
  const int context = state.context >= MOD_CONTEXT_NONE && state.context <= MOD_CONTEXT_GAMERULE
                          ? state.context
                          : MOD_CONTEXT_NONE;
  return (command.context_mask & mod_context_bit(context)) != 0;
}

void refuse_out_of_context(const ModCommand &command) {
  if (!command.refusal) {
    mod_error("%s statement out of context\n", command.keyword);
  } else if (command.refusal[0] != '\0') {
    mod_error(command.refusal, state.context);
  }
}

// Runs one line; `editor` applies gamerule lines with set_rule (locked rules change).
void parse_line(const char *line, int editor) {
  if (!line) return;
  ensure_ready();
  char buffer[MOD_LINE_SIZE];
  n_strncpyz(buffer, line, MOD_LINE_SIZE);
  char *text = trim_whitespace(buffer);
  if (text[0] == '\0' || text[0] == '#') return;

  if (state.context == MOD_CONTEXT_GAMERULE) {
    // key: up to the first white space; value: the rest after the white space.
    char key[MOD_LINE_SIZE];
    size_t key_length = strcspn(text, " \t\n\v\f\r");
    memcpy(key, text, key_length);
    key[key_length] = '\0';
    const char *value = text + key_length;
    value += strspn(value, " \t\n\v\f\r");
    int result = editor ? set_rule(key, value, get_mod_rules()) : set_rule_both(key, value, get_mod_rules());
    if (result == 0) {
      if (const int id = find_rule_id(key); id >= 0) named_rules |= uint64_t{1} << id;
      return;
    }
  }

  // The keyword ends at the first blank only; a tab stays part of it.
  char keyword[MOD_LINE_SIZE];
  const char *blank = strchr(text, ' ');
  size_t keyword_length = blank ? static_cast<size_t>(blank - text) : strlen(text);
  memcpy(keyword, text, keyword_length);
  keyword[keyword_length] = '\0';

  const ModCommand *command = nullptr;
  for (const ModCommand *row = mod_command_table; row->keyword; ++row) {
    if (strcmp(row->keyword, keyword) == 0) {
      command = row;
      break;
    }
  }
  if (!command) {
    mod_error("parse_mod_cmd no op found %s\n", text);
    return;
  }

  ModArgument argument{};
  char rest[MOD_LINE_SIZE];
  if (command->takes_argument) {
    if (!blank) {
      mod_error("%s needs a parameter\n", keyword);
      return;
    }
    n_strncpyz(rest, blank + 1, MOD_LINE_SIZE);
    char *text_after = trim_whitespace(rest);
    if (text_after[0] == '\0') {
      mod_error("load is empty for key %s\n", text);
      return;
    }
    argument.text = text_after;
  }
  // Anything after the keyword of a statement without argument is ignored.
  if (command->check && !command->check(*command, &argument)) return;
  if (!serves_context(*command)) {
    refuse_out_of_context(*command);
    return;
  }
  // A mod's statement writes the mod's definitions as the game's, whoever asked
  // for the mod (a script's loadmod too): a mod read afresh is the mod's.
  GuestGameWork game_work;
  command->handler(argument);
}

// A fresh object, its mark cleared with the rest: the mod's, whoever reads the mod.
void reset_env_object(EnvObjectDef *o, double friction) {
  const GuestGameWork game_work;
  DefinitionWriter::clear(o);
  const double pos[3] = {0, 0, 0.25}, sides[3] = {0.5, 0.5, 0.5};
  const float colour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  DefinitionWriter::set(o, o->pos, pos);
  o->shape = SHAPE_BOX;
  DefinitionWriter::set(o, o->sides, sides);
  DefinitionWriter::set(o, o->mass, 0.1);
  DefinitionWriter::set(o, o->color, colour);
  DefinitionWriter::set(o, o->visible, 1);
  o->material = MATERIAL_STEEL;
  DefinitionWriter::set(o, o->bounce, static_cast<double>(0.1f));  // the single-precision 0.1, widened
  o->friction = friction;
}

// Objects, object joints and both definition sets to their defaults.
void reset_definitions(double object_friction) {
  // The mod's defaults, whoever reads the mod (a script's loadmod too).
  const GuestGameWork game_work;
  for (EnvObjectDef &o : mod_world_def.objects) reset_env_object(&o, object_friction);
  memset(static_cast<void *>(mod_world_def.env_joints), 0, sizeof mod_world_def.env_joints);
  for (int s = 0; s < DEFINITION_SETS; s++) {
    DefinitionWriter::copy_rows(body_sets[s], base_body_definitions, BODY_TABLE_ROWS);
    DefinitionWriter::copy_rows(joint_sets[s], base_joint_definitions, JOINT_TABLE_ROWS);
    for (JointDef &j : joint_sets[s]) j.dm_threshold = -1;
  }
}

// A name from outside may become a path only when it is non-empty, safe and its
// whole path fits the path buffer (a cut path would name another file).
bool mod_name_usable(const char *name, const char *format, int allow_dirs) {
  if (!name || name[0] == '\0') return false;
  if (!is_safe_path(name, allow_dirs)) return false;
  return snprintf(nullptr, 0, format, name) < MOD_PATH_SIZE;
}

// fopen for reading that only succeeds on a regular file: a directory opens on
// Linux and would read as an empty mod, a success that is none. The name is opened
// through the file policy: one that leads out of the game folder (through a link,
// even one swapped in meanwhile) reads as a missing file.
FILE *open_regular_file(const char *path) {
  FILE *file = file_policy_fopen(FILE_GUEST_CONSOLE, data_file_path(path, 0), "r");
  if (!file) return nullptr;
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
    fclose(file);
    return nullptr;
  }
  return file;
}

int open_mod_with(const char *name, int editor, LoadStatus *status) {
  if (!name) name = "";
  if (begin_mod_read(name, editor) != 0) {
    report_unopened_mod(name, status);
    return 1;
  }
  char path[MOD_PATH_SIZE];
  snprintf(path, sizeof path, "data/mod/%s", name);
  FILE *file = open_regular_file(path);
  if (!file) {
    report_unopened_mod(name, status);
    return 1;
  }
  read_mod_lines(file, editor);
  fclose(file);
  load_succeeded(status);
  return 0;
}

}  // namespace

namespace {

// The refusals that are not "<keyword> statement out of context".
constexpr const char *NO_TRIGGER = "target %i doesn't support triggers\n";
constexpr const char *NO_TRIGGER_MASK = "target doesn't support triggers %i\n";
constexpr const char *NO_SOUND = "target %i doesn't support sounds\n";
constexpr const char *NO_RADIUS = "Unexpected radius command\n";
constexpr const char *NO_ROTATION = "rotate statement out of context\n";
constexpr const char *SILENT = "";

// Context sets shared by several statements.
constexpr int IN_PARTS = MOD_IN_BODY | MOD_IN_JOINT | MOD_IN_ENV_OBJ;  // the parts that carry triggers
constexpr int IN_PLACES = IN_PARTS | MOD_IN_ENV_OBJ_JOINT;             // what has a position
constexpr int IN_FIGHTER = MOD_IN_BODY | MOD_IN_JOINT;
constexpr int IN_SHAPES = MOD_IN_BODY | MOD_IN_ENV_OBJ;
constexpr int IN_JOINTS = MOD_IN_JOINT | MOD_IN_ENV_OBJ_JOINT;
constexpr int IN_OBJECTS = MOD_IN_ENV_OBJ | MOD_IN_ENV_OBJ_JOINT;
constexpr int IN_COLOURED = IN_PARTS | MOD_IN_WORLD | MOD_IN_PLAYER_COLOURS;

}  // namespace

// Per statement: keyword, handler, the contexts it acts in, whether it takes an
// argument, the check of that argument, and the refusal in any other context.
// clang-format off
const ModCommand mod_command_table[MOD_COMMAND_COUNT + 1] = {
  { "joint",         cmd_joint,         MOD_IN_ANY,     1, nullptr,           nullptr },
  { "body",          cmd_body,          MOD_IN_ANY,     1, nullptr,           nullptr },
  { "world",         cmd_world,         MOD_IN_ANY,     0, nullptr,           nullptr },
  { "gravity",       cmd_gravity,       MOD_IN_ANY,     1, nullptr,           nullptr },
  { "friction",      cmd_friction,      MOD_IN_ANY,     1, check_real,        nullptr },
  { "bounce",        cmd_bounce,        MOD_IN_ENV_OBJ, 1, check_real,        nullptr },
  { "version",       cmd_version,       MOD_IN_ANY,     1, check_int,         nullptr },
  { "message",       cmd_message,       MOD_IN_ANY,     1, nullptr,           nullptr },
  { "sides",         cmd_sides,         IN_SHAPES,      1, check_sides,       nullptr },
  { "alt_sides",     cmd_alt_sides,     MOD_IN_BODY,    1, check_alt_sides,   nullptr },
  { "range",         cmd_range,         IN_JOINTS,      1, check_range,       nullptr },
  { "strength",      cmd_strength,      IN_JOINTS,      1, check_real,        nullptr },
  { "velocity",      cmd_velocity,      IN_JOINTS,      1, check_real,        nullptr },
  { "pos",           cmd_pos,           IN_PLACES,      1, check_three_reals, nullptr },
  { "radius",        cmd_radius,        IN_FIGHTER,     1, check_real,        NO_RADIUS },
  { "shape",         cmd_shape,         IN_SHAPES,      1, check_shape,       nullptr },
  { "material",      cmd_material,      IN_PARTS,       1, check_material,    nullptr },
  { "flag",          cmd_flag,          IN_PARTS,       1, check_int,         nullptr },
  { "color",         cmd_color,         IN_COLOURED,    1, check_color,       nullptr },
  { "visible",       cmd_visible,       IN_OBJECTS,     1, check_visible,     nullptr },
  { "force",         cmd_force,         IN_SHAPES,      1, check_three_reals, nullptr },
  { "thrust",        cmd_thrust,        IN_SHAPES,      1, check_thrust,      nullptr },
  { "blood",         cmd_blood,         MOD_IN_ANY,     0, nullptr,           nullptr },
  { "rot",           cmd_rot,           IN_SHAPES,      1, check_three_reals, NO_ROTATION },
  { "axis",          cmd_axis,          IN_JOINTS,      1, check_three_reals, nullptr },
  { "hold",          cmd_hold,          MOD_IN_ANY,     0, nullptr,           nullptr },
  { "relax",         cmd_relax,         MOD_IN_ANY,     0, nullptr,           nullptr },
  { "hold_active",   cmd_hold_active,   MOD_IN_ANY,     0, nullptr,           nullptr },
  { "relax_active",  cmd_relax_active,  MOD_IN_ANY,     0, nullptr,           nullptr },
  { "player",        cmd_player,        MOD_IN_ANY,     1, check_int,         nullptr },
  { "gamerule",      cmd_gamerule,      MOD_IN_ANY,     0, nullptr,           nullptr },
  { "env_obj",       cmd_env_obj,       MOD_IN_ANY,     1, check_int,         nullptr },
  { "mass",          cmd_mass,          MOD_IN_ENV_OBJ, 1, check_real,        nullptr },
  { "density",       cmd_density,       MOD_IN_BODY,    1, check_real,        nullptr },
  { "dm_threshold",  cmd_dm_threshold,  MOD_IN_JOINT,   1, check_int,         nullptr },
  { "env_obj_joint", cmd_env_obj_joint, MOD_IN_ANY,     1, nullptr,           nullptr },
  { "trig_id",       cmd_trig_id,       IN_PARTS,       1, check_int,         NO_TRIGGER },
  { "trig_mask",     cmd_trig_mask,     IN_PARTS,       1, check_int,         NO_TRIGGER_MASK },
  { "trig_action",   cmd_trig_action,   IN_PARTS,       1, check_int,         NO_TRIGGER },
  // A trigger colour where there is no trigger is accepted without a word.
  { "trig_color",    cmd_trig_color,    IN_PARTS,       1, check_trig_color,  SILENT },
  { "trig_sound",    cmd_trig_sound,    IN_PARTS,       1, check_int,         NO_SOUND },
  { "dismember",     cmd_dismember,     MOD_IN_ANY,     0, nullptr,           nullptr },
  { "point_hit",     cmd_point_hit,     IN_FIGHTER,     1, check_int,         nullptr },
  { "point_dm",      cmd_point_dm,      MOD_IN_JOINT,   1, check_int,         nullptr },
  { nullptr,         nullptr,           0,              0, nullptr,           nullptr },
};
// clang-format on

ModReaderState *get_mod_reader_state() {
  ensure_ready();
  return &state;
}

ModErrorLog *get_mod_error_log() {
  ensure_ready();
  return &error_log;
}

WorldDef *get_mod_world_def() {
  ensure_ready();
  return &mod_world_def;
}

BodyDef *get_mod_body_set(int set) {
  ensure_ready();
  return set >= 0 && set < DEFINITION_SETS ? body_sets[set] : nullptr;
}

JointDef *get_mod_joint_set(int set) {
  ensure_ready();
  return set >= 0 && set < DEFINITION_SETS ? joint_sets[set] : nullptr;
}

const BodyDef *get_base_body_definitions() {
  ensure_ready();
  return base_body_definitions;
}

const JointDef *get_base_joint_definitions() {
  ensure_ready();
  return base_joint_definitions;
}

int find_body_index(const char *name) {
  if (!name) return -1;
  for (int i = 0; i < NUM_BODIES; i++) {
    if (strcmp(name, body_definition_table[i].name) == 0) return i;
  }
  return -1;
}

int find_joint_index(const char *name) {
  if (!name) return -1;
  for (int i = 0; i < NUM_JOINTS; i++) {
    if (strcmp(name, joint_definition_table[i].name) == 0) return i;
  }
  if (strcmp(name, "l_axilla") == 0) return JOINT_L_PECS;
  return -1;
}

void parse_mod_cmd(const char *line) { parse_line(line, 0); }
void parse_mod_cmd_editor(const char *line) { parse_line(line, 1); }

void reset_world_definition() {
  ensure_ready();
  reset_definitions(0.0);
}

int begin_mod_read(const char *name, int editor) {
  ensure_ready();
  if (!name) name = "";
  const bool usable = mod_name_usable(name, "data/mod/%s", 1);
  RuleSet *rules = get_mod_rules();
  apply_rule_preset(!editor && is_online() ? 1 : 0, rules);
  named_rules = 0;
  // The mod rule is a name that may become a path again; an unusable one leaves
  // the preset's "classic".
  if (usable) n_strncpyz(rules->mod, name, RULE_TEXT_SIZE);
  mod_world_def.surface_set = 0;
  reset_definitions(OBJECT_FRICTION_UNSET);
  // The context and the object selections are left as the previous file ended.
  state.player = 0;
  state.shared_definitions = true;
  state.body = -1;
  state.joint = -1;
  state.message[0] = '\0';
  state.version = 0;
  reset_world_def_tail(&mod_world_def);
  return usable ? 0 : 1;
}

void read_mod_lines(FILE *file, int editor) {
  ensure_ready();
  state.version_seen = false;
  state.position_seen = false;
  set_mod_version(MOD_VERSION_CURRENT);
  char line[MOD_READ_BUFFER_SIZE];
  while (file && fgets(line, sizeof line, file)) parse_line(line, editor);
  apply_position_version_fix();
}

bool mod_lines_name_rule(int id) { return id >= 0 && id < RULE_ID_COUNT && (named_rules >> id & 1) != 0; }

void report_unopened_mod(const char *name, LoadStatus *status) {
  // The caller's copy is made apart from mod_error, which prints nothing online
  // or for a repeat.
  load_failed(status, nullptr, "Unable to open mod data/mod/%s", name ? name : "");
  mod_error("Unable to open mod data/mod/%s\n", name ? name : "");
}

int open_mod(const char *name, LoadStatus *status) { return open_mod_with(name, 0, status); }
int open_mod_editor(const char *name, LoadStatus *status) { return open_mod_with(name, 1, status); }

int open_rpg_mod(int player, const char *fighter_name, LoadStatus *status) {
  ensure_ready();
  if (!fighter_name) fighter_name = "";
  // Fighter names come from servers and replays: one safe path component.
  if (player < 0 || player >= DEFINITION_SETS || !mod_name_usable(fighter_name, "custom/%s/rpg.kmm", 0)) {
    return load_failed(status, stdout, "Unable to open mod custom/%s/rpg.kmm", fighter_name);
  }
  state.player = player;
  state.shared_definitions = false;
  state.body = -1;
  state.joint = -1;
  state.message[0] = '\0';
  state.version = 0;
  char path[MOD_PATH_SIZE];
  snprintf(path, sizeof path, "custom/%s/rpg.kmm", fighter_name);
  FILE *file = open_regular_file(path);
  if (!file) return load_failed(status, stdout, "Unable to open mod custom/%s/rpg.kmm", fighter_name);
  char line[MOD_READ_BUFFER_SIZE];
  while (fgets(line, sizeof line, file)) parse_mod_cmd(line);
  fclose(file);
  load_succeeded(status);
  return 0;
}

WorldDef *finish_world_definition() {
  ensure_ready();
  // Records 0..3 are the fighters and then their ghost copies; with no fighter (or
  // a count the four records cannot hold) the division below needs a sane count.
  int n = get_game_state()->num_players;
  if (n < 1) n = 1;
  if (n > DEFINITION_SETS) n = DEFINITION_SETS;
  mod_world_def.bodies[0] = body_sets[0];
  mod_world_def.joints[0] = joint_sets[0];
  for (int i = 1; i < MAX_PLAYERS; i++) {
    int set = state.shared_definitions ? 0 : i % n;
    mod_world_def.bodies[i] = body_sets[set];
    mod_world_def.joints[i] = joint_sets[set];
  }
  mod_world_def.version = state.version;
  n_strncpyz(mod_world_def.message, state.message, MOD_MESSAGE_SIZE);
  return &mod_world_def;
}

namespace {

void visit_mod_tables(GuestVisit visit) {
  for (auto &table : body_sets)
    for (BodyDef &row : table) visit(&row.guest_mark, &row, restore_body_definition);
  for (auto &table : joint_sets)
    for (JointDef &row : table) visit(&row.guest_mark, &row, restore_joint_definition);
  for (BodyDef &row : base_body_definitions) visit(&row.guest_mark, &row, restore_body_definition);
  for (JointDef &row : base_joint_definitions) visit(&row.guest_mark, &row, restore_joint_definition);
}

}  // namespace

void install_mod_guest_marks() { guest_write_hooks.mod_definitions = visit_mod_tables; }

void store_definitions_as_builtin() {
  ensure_ready();
  DefinitionWriter::copy_rows(base_body_definitions, body_sets[0], BODY_TABLE_ROWS);
  DefinitionWriter::copy_rows(base_joint_definitions, joint_sets[0], JOINT_TABLE_ROWS);
}

int apply_position_version_fix() {
  ensure_ready();
  if (!state.version_seen && state.position_seen) set_mod_version(MOD_OLD_PLACEMENT_VERSION);
  return state.version_seen ? 1 : 0;
}

void reset_mod_module() { put_program_start_state(); }

// ---- the error reporter ----

namespace {

// Room kept after every log entry for its repeat marker (" x-2147483648" and a
// line feed fit) and the terminator, so marking never writes past the log.
constexpr int LOG_MARKER_ROOM = 16;
constexpr int LOG_ENTRY_MAX = MOD_LOG_SIZE - 1 - LOG_MARKER_ROOM;

// Appends a new entry. An entry that would not fit (with its marker room) before
// the end of the log starts the log afresh at 0, whole; only an entry longer
// than the whole log is cut, at LOG_ENTRY_MAX bytes.
void append_log_entry(const char *text) {
  int length = static_cast<int>(strnlen(text, MOD_LOG_SIZE));
  if (length > LOG_ENTRY_MAX) length = LOG_ENTRY_MAX;
  if (error_log.log_pos < 0 || error_log.log_pos + length + LOG_MARKER_ROOM + 1 > MOD_LOG_SIZE) {
    error_log.log_pos = 0;
  }
  memcpy(error_log.log + error_log.log_pos, text, static_cast<size_t>(length));
  error_log.log[error_log.log_pos + length] = '\0';
  error_log.entry_start = error_log.log_pos;
  error_log.entry_ends_line = length > 0 && text[length - 1] == '\n';
  error_log.entry_length = error_log.entry_ends_line ? length - 1 : length;
  error_log.log_pos += length;
}

// Marks the last entry " x<count>": before its line feed, so the log still reads
// one entry a line ("no such body foo x3"), replacing the previous marker.
void mark_last_entry(int count) {
  const int at = error_log.entry_start + error_log.entry_length;
  const int room = MOD_LOG_SIZE - at;  // at most LOG_MARKER_ROOM + 1 is needed
  int written = snprintf(error_log.log + at, static_cast<size_t>(room),
                         error_log.entry_ends_line ? " x%i\n" : " x%i", count);
  if (written < 0) written = 0;
  if (written >= room) written = room - 1;
  error_log.log_pos = at + written;
}

}  // namespace

void mod_error(const char *format, ...) {
  if (is_online()) return;
  ensure_ready();
  if (!format) format = "";
  va_list args;
  va_start(args, format);
  vsnprintf(error_log.formatted, sizeof error_log.formatted, format, args);
  va_end(args);

  if (strcmp(error_log.formatted, error_log.last) != 0) {
    fputs(error_log.formatted, stderr);
    if (file_notice_hook) {
      // A chat entry is one line: the report's own line feed is not part of it.
      char line[MOD_LOG_SIZE];
      n_strncpyz(line, error_log.formatted, sizeof line);
      size_t n = strlen(line);
      if (n > 0 && line[n - 1] == '\n') line[n - 1] = '\0';
      file_notice_hook(line, MSGTYPE_INGAME);
    }
    append_log_entry(error_log.formatted);
    n_strncpyz(error_log.last, error_log.formatted, sizeof error_log.last);
    error_log.repeat_count = 0;
  } else {
    if (error_log.repeat_count < INT_MAX - 1) error_log.repeat_count++;
    mark_last_entry(error_log.repeat_count + 1);
  }
  // Entries are placed so the position never passes the end; keep the rule anyway.
  if (error_log.log_pos >= MOD_LOG_SIZE) error_log.log_pos = 0;
  error_log.log_changed = 1;
  fflush(stderr);
}
