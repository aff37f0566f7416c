// The mod language reader. Mod files come from downloads, other players, servers'
// and replays' NEWGAME lines, so every line is untrusted: numbers are read with
// bounds, every selection is range-checked before it indexes a table, and a faulty
// line is reported and skipped without undoing what earlier lines set.
#include "files/mod_reader.h"

#include <sys/stat.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "sim/game_state.h"
#include "sim/hooks.h"
#include "sim/placement.h"
#include "sim/rules.h"
#include "sim/util.h"
#include "sim/world.h"

namespace {

constexpr double DEGREES_TO_RADIANS = 0.017453292519943295;
constexpr int DEFINITION_SETS = 2;
constexpr double OBJECT_FRICTION_UNSET = 10000.0;
constexpr int MAX_JOINED_OBJECT = 17;  // object joints join objects 1..17 only
constexpr int WORLD_COLOUR_COUNT = 20;

ModReaderState state;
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
  state.context = MOD_CONTEXT_NONE;
  state.body = state.joint = state.env_object = state.env_joint = -1;
  state.shared_definitions = true;
  memset(&error_log, 0, sizeof error_log);
  memcpy(static_cast<void *>(base_body_definitions), body_definition_table, sizeof base_body_definitions);
  memcpy(static_cast<void *>(base_joint_definitions), joint_definition_table, sizeof base_joint_definitions);
  memset(static_cast<void *>(&mod_world_def), 0, sizeof mod_world_def);
  module_ready = true;
  reset_definitions(0.0);
  reset_world_def_tail(&mod_world_def);
}

// The module is usable from the first call on, whichever entry point comes first.
void ensure_ready() {
  if (!module_ready) put_program_start_state();
}

bool is_online() { return get_local_state()->game_type == 1; }

// ---- numbers ----
// Argument numbers follow the C library's syntax. A value that is not finite, or
// that lies beyond the single-precision range (it would become inf in a float
// field), counts as no number: it would otherwise reach the physics world.

bool read_one_real(const char *text, const char **end, double *out) {
  char *stop = nullptr;
  double value = strtod(text, &stop);
  if (stop == text) return false;
  if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(FLT_MAX)) return false;
  *end = stop;
  *out = value;
  return true;
}

// strtol, saturated to the int range so a huge number cannot wrap into a small one.
bool read_one_int(const char *text, int base, const char **end, int *out) {
  char *stop = nullptr;
  long value = strtol(text, &stop, base);
  if (stop == text) return false;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  *end = stop;
  *out = static_cast<int>(value);
  return true;
}

// "%f %f ...": up to max numbers from the start; returns how many were read. Values
// past the count are left as the caller set them.
int read_reals(const char *text, double *out, int max) {
  int count = 0;
  const char *p = text;
  while (count < max) {
    const char *end;
    if (!read_one_real(p, &end, &out[count])) break;
    p = end;
    ++count;
  }
  return count;
}

// "%i %i ...": decimal, 0x hexadecimal or 0-prefixed octal.
int read_ints(const char *text, int *out, int max) {
  int count = 0;
  const char *p = text;
  while (count < max) {
    const char *end;
    if (!read_one_int(p, 0, &end, &out[count])) break;
    p = end;
    ++count;
  }
  return count;
}

// The leading decimal integer; 0 when the text does not start with one.
int read_int_argument(const char *text) {
  const char *end;
  int value = 0;
  return read_one_int(text, 10, &end, &value) ? value : 0;
}

// The leading real; 0 when the text does not start with a (finite) number.
double read_real_argument(const char *text) {
  const char *end;
  double value = 0;
  return read_one_real(text, &end, &value) ? value : 0.0;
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

// The trigger of the selected body part, joint or object in the three contexts
// that carry triggers; null with *served false in any other context, null with
// *served true when the context serves but nothing is selected.
TriggerDef *selected_trigger(bool *served) {
  *served = true;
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
      *served = false;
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

bool any_negative(const double v[3]) { return v[0] < 0 || v[1] < 0 || v[2] < 0; }

void store3(float dst[3], const double v[3]) {
  for (int i = 0; i < 3; i++) dst[i] = static_cast<float>(v[i]);
}

void store3(double dst[3], const double v[3]) {
  for (int i = 0; i < 3; i++) dst[i] = v[i];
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
// setter means the statement does not belong in that context; `out_of_context`
// is then reported, as in any context none of the setters serve.
template <class OnBody, class OnJoint, class OnObject, class OnEnvJoint>
int set_selected(const char *out_of_context, OnBody on_body, OnJoint on_joint, OnObject on_object,
                 OnEnvJoint on_env_joint) {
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
  mod_error("%s", out_of_context);
  return 1;
}

// ---- handlers, in table order ----

int cmd_joint(const char *arg) {
  int index = find_joint_index(arg);
  if (index < 0) {
    mod_error("no such joint %s\n", arg);
    state.joint = -1;
    return 1;
  }
  state.joint = index;
  state.body = -1;
  state.context = MOD_CONTEXT_JOINT;
  return 0;
}

int cmd_body(const char *arg) {
  int index = find_body_index(arg);
  if (index < 0) {
    mod_error("no such body %s\n", arg);
    state.body = -1;
    return 1;
  }
  state.body = index;
  state.joint = -1;
  state.context = MOD_CONTEXT_BODY;
  return 0;
}

int cmd_world(const char *) {
  select_context(MOD_CONTEXT_WORLD);
  return 0;
}

int cmd_gravity(const char *arg) {
  set_rule_both("gravity", arg, get_mod_rules());
  return 0;
}

int cmd_friction(const char *arg) {
  double value = read_real_argument(arg);
  if (state.context == MOD_CONTEXT_ENV_OBJ) {
    EnvObjectDef *o = selected_object();
    if (!o) return 1;
    o->friction = value;
    mod_world_def.surface_set = 1;
    return 0;
  }
  mod_world_def.ground_friction = static_cast<float>(value);
  return 0;
}

int cmd_bounce(const char *arg) {
  double value = read_real_argument(arg);
  return set_selected("bounce statement out of context\n", nullptr, nullptr, [&](EnvObjectDef *o) {
    o->bounce = value;
    mod_world_def.surface_set = 1;
  }, nullptr);
}

int cmd_version(const char *arg) {
  state.version = read_int_argument(arg);
  state.version_seen = true;
  set_mod_version(state.version);
  return 0;
}

int cmd_message(const char *arg) {
  n_strncpyz(state.message, arg, MOD_MESSAGE_SIZE);
  mod_error("%s\n", state.message);
  return 0;
}

int cmd_sides(const char *arg) {
  double v[3] = {0, 0, 0};
  if (read_reals(arg, v, 3) < 1) {
    mod_error("not enough arguments to sides\n");
    return 1;
  }
  if (any_negative(v)) {
    mod_error("arguments negative\n");
    return 1;
  }
  auto store_fitting = [&](auto *record) {
    if (!sides_fit_shape(record->shape, v)) return 1;
    store3(record->sides, v);
    return 0;
  };
  return set_selected("sides statement out of context\n", store_fitting, nullptr, store_fitting, nullptr);
}

int cmd_alt_sides(const char *arg) {
  double v[3] = {0, 0, 0};
  if (read_reals(arg, v, 3) < 2) {
    mod_error("not enough arguments to alt_sides\n");
    return 1;
  }
  if (any_negative(v)) {
    mod_error("arguments negative\n");
    return 1;
  }
  return set_selected("alt_sides statement out of context\n", [&](BodyDef *b) {
    if (!sides_fit_shape(b->shape, v)) return 1;
    store3(b->alt_sides, v);
    return 0;
  }, nullptr, nullptr, nullptr);
}

int cmd_range(const char *arg) {
  double v[2];
  if (read_reals(arg, v, 2) < 2) {
    mod_error("not enough arguments to range\n");
    return 1;
  }
  if (v[1] > v[0]) {
    mod_error("high stop < low stop (\"%s\")\n", arg);
    return 1;
  }
  auto store_range = [&](auto *j) {
    j->range_high = static_cast<float>(v[0]);
    j->range_low = static_cast<float>(v[1]);
  };
  return set_selected("range statement out of context\n", nullptr, store_range, nullptr, store_range);
}

int cmd_strength(const char *arg) {
  float value = static_cast<float>(read_real_argument(arg));
  auto store = [&](auto *j) { j->strength = value; };
  return set_selected("strength statement out of context\n", nullptr, store, nullptr, store);
}

int cmd_velocity(const char *arg) {
  float value = static_cast<float>(read_real_argument(arg));
  auto store = [&](auto *j) { j->velocity = value; };
  return set_selected("velocity statement out of context\n", nullptr, store, nullptr, store);
}

int cmd_pos(const char *arg) {
  double v[3];
  if (read_reals(arg, v, 3) != 3) {
    mod_error("not enough arguments to pos\n");
    return 1;
  }
  // Only the fighter's own parts count as a placement the version fix must know of.
  auto store_placement = [&](auto *record) {
    store3(record->pos, v);
    state.position_seen = true;
  };
  auto store = [&](auto *record) { store3(record->pos, v); };
  return set_selected("pos statement out of context\n", store_placement, store_placement, store, store);
}

int cmd_radius(const char *arg) {
  float value = static_cast<float>(std::fabs(read_real_argument(arg)));
  return set_selected("Unexpected radius command\n", [&](BodyDef *b) { b->sides[0] = value; },
                      [&](JointDef *j) { j->radius = value; }, nullptr, nullptr);
}

int cmd_shape(const char *arg) {
  int shape;
  if (strcmp(arg, "sphere") == 0) {
    shape = SHAPE_SPHERE;
  } else if (strcmp(arg, "box") == 0) {
    shape = SHAPE_BOX;
  } else if (strcmp(arg, "cylinder") == 0) {
    shape = SHAPE_CAPSULE;
  } else {
    mod_error("No such shape (%s)\n", arg);
    return 1;
  }
  return set_selected("shape statement out of context\n", [&](BodyDef *b) { b->shape = shape; }, nullptr,
                      [&](EnvObjectDef *o) { o->shape = static_cast<uint8_t>(shape); }, nullptr);
}

int cmd_material(const char *arg) {
  int material;
  if (strcmp(arg, "flesh") == 0) {
    material = MATERIAL_FLESH;
  } else if (strcmp(arg, "steel") == 0) {
    material = MATERIAL_STEEL;
  } else {
    mod_error("Unknown material (%s)\n", arg);
    return 1;
  }
  auto store = [&](auto *record) { record->material = material; };
  return set_selected("material statement out of context\n", store, store, store, nullptr);
}

int cmd_flag(const char *arg) {
  int value = read_int_argument(arg);
  auto store = [&](auto *record) { record->flag = value; };
  return set_selected("flag statement out of context\n", store, store, store, nullptr);
}

int cmd_color(const char *arg) {
  double v[4];
  int count = read_reals(arg, v, 4);
  if (count < 3) {
    mod_error("not enough arguments to color\n");
    return 1;
  }
  switch (state.context) {
    case MOD_CONTEXT_BODY: {
      BodyDef *b = selected_body();
      if (!b) return 1;
      store3(b->colour, v);
      return 0;
    }
    case MOD_CONTEXT_JOINT: {
      JointDef *j = selected_joint();
      if (!j) return 1;
      store3(j->colour, v);
      return 0;
    }
    case MOD_CONTEXT_WORLD:
      for (int i = 0; i < WORLD_COLOUR_COUNT; i++)
        store3(&mod_world_def.colour_scheme[SCHEME_JOINT + 3 * i], v);
      return 0;
    case MOD_CONTEXT_BLOOD:
    case MOD_CONTEXT_HOLD:
    case MOD_CONTEXT_HOLD_ACTIVE:
    case MOD_CONTEXT_RELAX:
    case MOD_CONTEXT_RELAX_ACTIVE:
      return 0;  // accepted; these colours come from the player's settings
    case MOD_CONTEXT_ENV_OBJ: {
      EnvObjectDef *o = selected_object();
      if (!o) return 1;
      store3(o->color, v);
      // Three numbers keep the object's alpha (1 unless an earlier color set it).
      if (count == 4) o->color[3] = static_cast<float>(v[3]);
      return 0;
    }
    default:
      mod_error("color statement out of context\n");
      return 1;
  }
}

int cmd_visible(const char *arg) {
  int value;
  if (read_ints(arg, &value, 1) < 1) {
    mod_error("not enough arguments to visible\n");
    return 1;
  }
  if (value != 0 && value != 1) {
    mod_error("visible can only be set to 1 or 0\n");
    return 1;
  }
  auto store = [&](auto *record) { record->visible = value; };
  return set_selected("visible statement out of context\n", nullptr, nullptr, store, store);
}

int cmd_force(const char *arg) {
  double v[3];
  if (read_reals(arg, v, 3) != 3) {
    mod_error("not enough arguments to force\n");
    return 1;
  }
  auto store = [&](auto *record) { store3(record->force, v); };
  return set_selected("force statement out of context\n", store, nullptr, store, nullptr);
}

int cmd_thrust(const char *arg) {
  // "%i %f %f %f": frames, then the thrust vector.
  int frames = 0;
  double v[3];
  int count = 0;
  const char *end;
  if (read_one_int(arg, 0, &end, &frames)) count = 1 + read_reals(end, v, 3);
  if (count != 4) {
    mod_error("not enough arguments to thrust\n");
    return 1;
  }
  if (frames <= 0) {
    mod_error("invalid frames input to thrust\n");
    return 1;
  }
  auto store = [&](auto *record) {
    record->thrust_frames = frames;
    store3(record->thrust, v);
  };
  return set_selected("thrust statement out of context\n", store, nullptr, store, nullptr);
}

int cmd_blood(const char *) {
  select_context(MOD_CONTEXT_BLOOD);
  return 0;
}

int cmd_rot(const char *arg) {
  double v[3];
  if (read_reals(arg, v, 3) != 3) {
    mod_error("not enough arguments to rot\n");
    return 1;
  }
  for (double &x : v) x *= DEGREES_TO_RADIANS;
  auto store = [&](auto *record) { store3(record->rot, v); };
  return set_selected("rotate statement out of context\n", store, nullptr, store, nullptr);
}

int cmd_axis(const char *arg) {
  double v[3];
  if (read_reals(arg, v, 3) != 3) {
    mod_error("not enough arguments to axis\n");
    return 1;
  }
  auto store = [&](auto *j) { store3(j->axis, v); };
  return set_selected("axis statement out of context\n", nullptr, store, nullptr, store);
}

int cmd_hold(const char *) {
  select_context(MOD_CONTEXT_HOLD);
  return 0;
}

int cmd_relax(const char *) {
  select_context(MOD_CONTEXT_RELAX);
  return 0;
}

int cmd_hold_active(const char *) {
  select_context(MOD_CONTEXT_HOLD_ACTIVE);
  return 0;
}

int cmd_relax_active(const char *) {
  select_context(MOD_CONTEXT_RELAX_ACTIVE);
  return 0;
}

int cmd_player(const char *arg) {
  int value = read_int_argument(arg);
  if (value < 0 || value >= DEFINITION_SETS) {
    mod_error("Invalid player index: %s\n", arg);
    return 1;
  }
  state.player = value;
  state.shared_definitions = false;
  return 0;
}

int cmd_gamerule(const char *) {
  select_context(MOD_CONTEXT_GAMERULE);
  return 0;
}

int cmd_env_obj(const char *arg) {
  int n = read_int_argument(arg);
  if (n < 1 || n > MAX_ENV_OBJECTS) {
    mod_error("Environment object out of range (%s)\n", arg);
    state.context = MOD_CONTEXT_NONE;
    return 1;
  }
  state.env_object = n - 1;
  mod_world_def.objects[n - 1].defined = 1;
  state.context = MOD_CONTEXT_ENV_OBJ;
  return 0;
}

int cmd_mass(const char *arg) {
  double value = read_real_argument(arg);
  return set_selected("mass statement out of context\n", nullptr, nullptr,
                      [&](EnvObjectDef *o) { o->mass = value; }, nullptr);
}

int cmd_density(const char *arg) {
  float value = static_cast<float>(read_real_argument(arg));
  return set_selected("density statement out of context\n", [&](BodyDef *b) { b->density = value; }, nullptr,
                      nullptr, nullptr);
}

int cmd_dm_threshold(const char *arg) {
  int value = read_int_argument(arg);
  // Files before version 12 knew no "use the rule's threshold" value.
  if (value < 0) {
    value = (state.version_seen && state.version >= MOD_FIRST_VERSION_WITH_DEFAULT_DM) ? -1 : 0;
  }
  return set_selected("dm_threshold statement out of context\n", nullptr,
                      [&](JointDef *j) { j->dm_threshold = value; }, nullptr, nullptr);
}

int cmd_env_obj_joint(const char *arg) {
  int v[3];
  int count = read_ints(arg, v, 3);
  const int n = v[0], a = v[1], b = v[2];
  if (count != 3 || n < 1 || n > MAX_ENV_JOINTS || a < 1 || a > MAX_JOINED_OBJECT || b < 1 ||
      b > MAX_JOINED_OBJECT || a == b) {
    mod_error("Environment object joint parameter(s) invalid (env_obj_joint %s)\n", arg);
    state.context = MOD_CONTEXT_NONE;
    return 1;
  }
  if (!mod_world_def.objects[a - 1].defined || !mod_world_def.objects[b - 1].defined) {
    mod_error("Environment object joint refers to a non defined obj (env_obj_joint %s)\n", arg);
    state.context = MOD_CONTEXT_NONE;
    return 1;
  }
  EnvJointDef *j = &mod_world_def.env_joints[n - 1];
  j->active = 1;
  j->obj_a = a - 1;
  j->obj_b = b - 1;
  state.env_joint = n - 1;
  state.env_object = a - 1;
  state.context = MOD_CONTEXT_ENV_OBJ_JOINT;
  return 0;
}

// The trigger of the selected part, or null. A block that carries no triggers at all
// is refused with the keyword's own text; a missing selection fails quietly.
static TriggerDef *trigger_or_refuse(const char *refusal) {
  bool served;
  TriggerDef *t = selected_trigger(&served);
  if (!served) {
    mod_error(refusal, state.context);
    return nullptr;
  }
  return t;
}

int cmd_trig_id(const char *arg) {
  int value = read_int_argument(arg);
  TriggerDef *t = trigger_or_refuse("target %i doesn't support triggers\n");
  if (!t) return 1;
  // A trigger block starts here: its colour and sound state start afresh.
  t->trig_id = value;
  t->colour_set = 0;
  t->colour_shown = 0;
  memset(t->trig_color, 0, sizeof t->trig_color);
  t->sound_played = 0;
  t->spare = 0;
  return 0;
}

int cmd_trig_mask(const char *arg) {
  int value = read_int_argument(arg);
  TriggerDef *t = trigger_or_refuse("target doesn't support triggers %i\n");
  if (!t) return 1;
  t->trig_mask = value;
  return 0;
}

int cmd_trig_action(const char *arg) {
  int value = read_int_argument(arg);
  TriggerDef *t = trigger_or_refuse("target %i doesn't support triggers\n");
  if (!t) return 1;
  t->trig_action = value;
  return 0;
}

int cmd_trig_color(const char *arg) {
  double v[4];
  if (read_reals(arg, v, 4) < 4) {
    mod_error("not enough arguments to color\n");
    return 1;
  }
  bool served;
  TriggerDef *t = selected_trigger(&served);
  if (!t) return 1;  // silently accepted where there is no trigger
  for (int i = 0; i < 4; i++) t->trig_color[i] = static_cast<float>(v[i]);
  t->colour_set = 1;
  t->colour_shown = 0;
  return 0;
}

int cmd_trig_sound(const char *arg) {
  int value = read_int_argument(arg);
  TriggerDef *t = trigger_or_refuse("target %i doesn't support sounds\n");
  if (!t) return 1;
  t->trig_sound = static_cast<int8_t>(static_cast<uint8_t>(value & 0xff));
  t->sound_played = 0;
  t->spare = 0;
  return 0;
}

int cmd_dismember(const char *) { return 0; }

int cmd_point_hit(const char *arg) {
  int value = read_int_argument(arg);
  auto store = [&](auto *record) { record->point_hit = value; };
  // Worded like every other keyword's out-of-context report.
  return set_selected("point_hit statement out of context\n", store, store, nullptr, nullptr);
}

int cmd_point_dm(const char *arg) {
  int value = read_int_argument(arg);
  return set_selected("point_dm statement out of context\n", nullptr,
                      [&](JointDef *j) { j->point_dm = value; }, nullptr, nullptr);
}

// ---- reading lines ----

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
    if (result == 0) return;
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

  if (!command->takes_argument) {
    command->handler(nullptr);  // anything after the keyword is ignored
    return;
  }
  if (!blank) {
    mod_error("%s needs a parameter\n", keyword);
    return;
  }
  char rest[MOD_LINE_SIZE];
  n_strncpyz(rest, blank + 1, MOD_LINE_SIZE);
  char *argument = trim_whitespace(rest);
  if (argument[0] == '\0') {
    mod_error("load is empty for key %s\n", text);
    return;
  }
  command->handler(argument);
}

void reset_env_object(EnvObjectDef *o, double friction) {
  memset(static_cast<void *>(o), 0, sizeof *o);
  o->pos[2] = 0.25;
  o->shape = SHAPE_BOX;
  o->sides[0] = o->sides[1] = o->sides[2] = 0.5;
  o->mass = 0.1;
  o->color[1] = 1.0f;
  o->color[3] = 1.0f;
  o->visible = 1;
  o->material = MATERIAL_STEEL;
  o->bounce = static_cast<double>(0.1f);  // the single-precision 0.1, widened
  o->friction = friction;
}

// Objects, object joints and both definition sets to their defaults.
void reset_definitions(double object_friction) {
  for (EnvObjectDef &o : mod_world_def.objects) reset_env_object(&o, object_friction);
  memset(static_cast<void *>(mod_world_def.env_joints), 0, sizeof mod_world_def.env_joints);
  for (int s = 0; s < DEFINITION_SETS; s++) {
    memcpy(static_cast<void *>(body_sets[s]), base_body_definitions, sizeof body_sets[s]);
    memcpy(static_cast<void *>(joint_sets[s]), base_joint_definitions, sizeof joint_sets[s]);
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
// Linux and would read as an empty mod, a success that is none.
FILE *open_regular_file(const char *path) {
  FILE *file = fopen(data_file_path(path, 0), "r");
  if (!file) return nullptr;
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
    fclose(file);
    return nullptr;
  }
  return file;
}

int open_mod_with(const char *name, int editor) {
  if (!name) name = "";
  if (begin_mod_read(name, editor) != 0) {
    mod_error("Unable to open mod data/mod/%s\n", name);
    return 1;
  }
  char path[MOD_PATH_SIZE];
  snprintf(path, sizeof path, "data/mod/%s", name);
  FILE *file = open_regular_file(path);
  if (!file) {
    mod_error("Unable to open mod data/mod/%s\n", name);
    return 1;
  }
  read_mod_lines(file, editor);
  fclose(file);
  return 0;
}

}  // namespace

// clang-format off
const ModCommand mod_command_table[MOD_COMMAND_COUNT + 1] = {
  { "joint",         cmd_joint,         1,  1 },
  { "body",          cmd_body,          1,  1 },
  { "world",         cmd_world,         1,  0 },
  { "gravity",       cmd_gravity,       1,  1 },
  { "friction",      cmd_friction,      24, 1 },
  { "bounce",        cmd_bounce,        16, 1 },
  { "version",       cmd_version,       1,  1 },
  { "message",       cmd_message,       1,  1 },
  { "sides",         cmd_sides,         20, 1 },
  { "alt_sides",     cmd_alt_sides,     20, 1 },
  { "range",         cmd_range,         20, 1 },
  { "strength",      cmd_strength,      20, 1 },
  { "velocity",      cmd_velocity,      20, 1 },
  { "pos",           cmd_pos,           22, 1 },
  { "radius",        cmd_radius,        22, 1 },
  { "shape",         cmd_shape,         20, 1 },
  { "material",      cmd_material,      22, 1 },
  { "flag",          cmd_flag,          20, 1 },
  { "color",         cmd_color,         30, 1 },
  { "visible",       cmd_visible,       20, 1 },
  { "force",         cmd_force,         20, 1 },
  { "thrust",        cmd_thrust,        20, 1 },
  { "blood",         cmd_blood,         1,  0 },
  { "rot",           cmd_rot,           22, 1 },
  { "axis",          cmd_axis,          2,  1 },
  { "hold",          cmd_hold,          1,  0 },
  { "relax",         cmd_relax,         1,  0 },
  { "hold_active",   cmd_hold_active,   1,  0 },
  { "relax_active",  cmd_relax_active,  1,  0 },
  { "player",        cmd_player,        1,  1 },
  { "gamerule",      cmd_gamerule,      1,  0 },
  { "env_obj",       cmd_env_obj,       1,  1 },
  { "mass",          cmd_mass,          16, 1 },
  { "density",       cmd_density,       4,  1 },
  { "dm_threshold",  cmd_dm_threshold,  2,  1 },
  { "env_obj_joint", cmd_env_obj_joint, 1,  1 },
  { "trig_id",       cmd_trig_id,       22, 1 },
  { "trig_mask",     cmd_trig_mask,     22, 1 },
  { "trig_action",   cmd_trig_action,   22, 1 },
  { "trig_color",    cmd_trig_color,    22, 1 },
  { "trig_sound",    cmd_trig_sound,    22, 1 },
  { "dismember",     cmd_dismember,     22, 0 },
  { "point_hit",     cmd_point_hit,     22, 1 },
  { "point_dm",      cmd_point_dm,      22, 1 },
  { nullptr,         nullptr,           0,  0 },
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

int open_mod(const char *name) { return open_mod_with(name, 0); }
int open_mod_editor(const char *name) { return open_mod_with(name, 1); }

int open_rpg_mod(int player, const char *fighter_name) {
  ensure_ready();
  if (!fighter_name) fighter_name = "";
  // Fighter names come from servers and replays: one safe path component.
  if (player < 0 || player >= DEFINITION_SETS || !mod_name_usable(fighter_name, "custom/%s/rpg.kmm", 0)) {
    printf("Unable to open mod custom/%s/rpg.kmm\n", fighter_name);
    return 1;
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
  if (!file) {
    printf("Unable to open mod custom/%s/rpg.kmm\n", fighter_name);
    return 1;
  }
  char line[MOD_READ_BUFFER_SIZE];
  while (fgets(line, sizeof line, file)) parse_mod_cmd(line);
  fclose(file);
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

void store_definitions_as_builtin() {
  ensure_ready();
  memcpy(static_cast<void *>(base_body_definitions), body_sets[0], sizeof base_body_definitions);
  memcpy(static_cast<void *>(base_joint_definitions), joint_sets[0], sizeof base_joint_definitions);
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
    if (sim_hooks.chat_print) {
      // A chat entry is one line: the report's own line feed is not part of it.
      char line[MOD_LOG_SIZE];
      n_strncpyz(line, error_log.formatted, sizeof line);
      size_t n = strlen(line);
      if (n > 0 && line[n - 1] == '\n') line[n - 1] = '\0';
      sim_hooks.chat_print(line, MOD_CHAT_TYPE);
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
