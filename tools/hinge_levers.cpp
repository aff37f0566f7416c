/*
 * Writes a mod with one object hinged to a post or to a partner, plays a scripted match with it,
 * and measures how far the object's centre lies from the hinge anchor. play_hinged_object runs the
 * whole path: it writes the mod, sets the file's globals, plays, then gathers the failure report
 * and the count of bodies brought back. The match callbacks reach their data through those
 * globals, so only one match can be played at a time. draw_hinged_object makes varied objects from
 * a seed.
 */
#include "hinge_levers.h"

#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "scripted_match.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/ode_setup.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/util.h"
#include "sim/world_bound.h"

namespace {

// The word a mod file uses for the shape; a capsule is written as "cylinder", and any value other
// than sphere or capsule becomes a box.
const char *shape_word(int shape) {
  switch (shape) {
    case SHAPE_SPHERE: return "sphere";
    case SHAPE_CAPSULE: return "cylinder";
    default: return "box";
  }
}

// The match being played, for the callbacks (plain functions).
HingeSwing *swing;
// Points at the caller's object for the length of one match and is null otherwise, like swing.
const HingedObject *hinged;
int match_frames;

// Before the first turn, with the world as the game built it (no step yet): the
// hinges of the object and of its ghost copy anchored past the bound's hold.
void anchor_past_the_bound(int turn) {
  if (turn != 0 || !hinged->past_the_bound) return;
  for (EnvJoint *hinge : {env_joints[0], ghost_env_joints[0]}) {
    if (hinge) dJointSetHingeAnchor(hinge->joint, HINGE_ANCHOR[0], HINGE_ANCHOR[1], HINGE_ANCHOR[2]);
  }
}

void hinge_rules(RuleSet *rules) { rules->matchframes = match_frames; }

// Objects 0 (post or partner) and 1 (the object) and hinge 0, as the mod made them.
void measure(int) {
  const EnvObject *object = get_env_object(1);
  // A frame without the object, its body or the hinge is left out, so frames counts the measured
  // ones only.
  if (!object || !object->body || !env_joints[0]) return;
  const dReal *at = dBodyGetPosition(object->body);
  dVector3 anchor;
  // ODE gives the anchor in world coordinates, as the joint's first body carries it.
  dJointGetHingeAnchor(env_joints[0]->joint, anchor);
  const double d[3] = {at[0] - anchor[0], at[1] - anchor[1], at[2] - anchor[2]};
  const double distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // The first measured frame sets both extremes, replacing the NAN they start with.
  if (swing->frames == 0) swing->least = swing->most = distance;
  swing->least = std::fmin(swing->least, distance);
  swing->most = std::fmax(swing->most, distance);
  swing->last = distance;
  for (int k = 0; k < 3; k++) swing->position[k] = at[k];
  swing->frames++;
}

// Park and Miller's generator, as the setter driver's.
uint32_t next(uint32_t *state) {
  *state = static_cast<uint32_t>(uint64_t{*state} * 48271 % 2147483647);
  return *state;
}
// For a nonzero state the result lies above 0 and reaches 1, as the largest state is 2147483646.
double unit(uint32_t *state) { return static_cast<double>(next(state)) / 2147483646.0; }
// lo..hi spread evenly over the powers between (both above 0).
double spread(uint32_t *state, double lo, double hi) { return lo * std::pow(hi / lo, unit(state)); }

}  // namespace

// Writes below the working directory and returns the bare file name, or an empty string when
// opening, writing or closing fails.
std::string lay_out_hinge_mod(const HingedObject &o, const std::string &name) {
  const std::string file = "hinge_" + name + ".kmm";
  std::error_code ec;
  std::filesystem::create_directories("data/mod", ec);
  FILE *out = fopen(("data/mod/" + file).c_str(), "w");
  if (!out) return "";
  const double *a = HINGE_ANCHOR;
  double at[3];
  // The object's centre sits lever away from the anchor: lever 2 along (0, 0, 1) puts it 2 above.
  for (int k = 0; k < 3; k++) at[k] = a[k] + o.lever * o.direction[k];
  // Seventeen digits give each double back exactly.
  bool written = fprintf(out, "version 12\n") > 0;
  if (o.pair) {
    // The partner has the object's own shape, sides and mass.
    written = written && fprintf(out,
                                 "env_obj 1\n   shape %s\n   pos %.17g %.17g %.17g\n   sides %.17g %.17g %.17g\n"
                                 "   mass %.17g\n",
                                 shape_word(o.shape), a[0], a[1], a[2] + 0.5, o.sides[0], o.sides[1], o.sides[2],
                                 o.mass) > 0;
  } else {
    // The post's centre is half its side above the anchor, so its lower face lies at the anchor's
    // height.
    written = written && fprintf(out, "env_obj 1\n   shape box\n   pos %.17g %.17g %.17g\n   sides 0.2 0.2 0.2\n"
                                      "   flag 8\n", a[0], a[1], a[2] + 0.1) > 0;
  }
  written = written && fprintf(out,
                               "env_obj 2\n   shape %s\n   pos %.17g %.17g %.17g\n   sides %.17g %.17g %.17g\n"
                               "   mass %.17g\n   rot %.17g %.17g %.17g\n   force %.17g %.17g %.17g\n",
                               shape_word(o.shape), at[0], at[1], at[2], o.sides[0], o.sides[1], o.sides[2], o.mass,
                               o.rot[0], o.rot[1], o.rot[2], o.force[0], o.force[1], o.force[2]) > 0;
  // The mod file numbers objects and joints from 1, the game's arrays from 0: objects 1 and 2 here
  // are 0 and 1 in measure, and joint 1 is env_joints[0].
  written = written && fprintf(out,
                               "env_obj_joint 1 1 2\n   pos %.17g %.17g %.17g\n   axis 1 0 0\n   range %.17g %.17g\n"
                               "   strength %.17g\n   velocity %.17g\n",
                               a[0], a[1], a[2], o.range_high, o.range_low, o.strength, o.velocity) > 0;
  // fclose comes first so that the file is closed even after a failed write; it also flushes, so a
  // full disk may show only here.
  return fclose(out) == 0 && written ? file : "";
}

HingeSwing play_hinged_object(const HingedObject &o, int frames) {
  // The counter gives each match of the process a mod file of its own.
  static int made = 0;
  HingeSwing result = {};
  // These stay NAN if no frame could be measured, which keeps that apart from a distance of 0.
  result.least = result.most = result.last = NAN;
  const std::string mod = lay_out_hinge_mod(o, std::to_string(made++));
  if (mod.empty()) {
    snprintf(result.report, sizeof result.report, "the mod was not written");
    result.failed = true;
    return result;
  }
  swing = &result;
  hinged = &o;
  match_frames = frames;
  // Cleared so that brought_back below counts this match alone.
  world_reach = WorldReach{};
  const MatchScript script = {mod.c_str(), hinge_rules, anchor_past_the_bound, measure};
  play_scripted_match(script);
  const GameState *gs = get_game_state();
  result.failed = gs->ended_by_failure != 0;
  if (result.failed) n_strncpyz(result.report, last_physics_failure().report, sizeof result.report);
  result.brought_back = world_reach.brought_back;
  // result is a local, so the pointer must not outlive the call.
  swing = nullptr;
  hinged = nullptr;
  return result;
}

// The draws share one state, so adding, dropping or moving one changes what a given seed yields
// from there on. The lever and past_the_bound are not drawn.
HingedObject draw_hinged_object(uint32_t seed) {
  uint32_t state = seed;
  HingedObject o = {};
  o.shape = static_cast<int>(next(&state) % 3);
  const bool small = unit(&state) < 0.7;
  // One draw of small covers all three sides. spread picks the exponent evenly: from 0.001 to 10,
  // a unit of 0.5 gives 0.1, not about 5.
  for (double &s : o.sides) s = small ? spread(&state, MIN_ENV_SIZE, 3e-2) : spread(&state, MIN_ENV_SIZE, MAX_ENV_SIZE);
  o.mass = spread(&state, MIN_ENV_MASS, MAX_ENV_MASS);
  // A direction of the upper half, even over the sphere's surface.
  const double z = unit(&state), turn = 2 * M_PI * unit(&state), r = std::sqrt(1 - z * z);
  // Equal slices of z cut equal areas from a sphere, which is why z was drawn evenly and not the
  // angle from the axis. With r as the circle's radius the vector has length 1.
  o.direction[0] = r * std::cos(turn);
  o.direction[1] = r * std::sin(turn);
  o.direction[2] = z;
  o.pair = next(&state) % 2 == 1;
  constexpr double RANGES[][2] = {{1.4, -1.4}, {0, 0}, {3.14, -3.14}, {0.1, -0.1}};
  const double *range = RANGES[next(&state) % 4];
  o.range_high = range[0];
  o.range_low = range[1];
  for (double &r_k : o.rot) r_k = (unit(&state) * 2 - 1) * 180;
  const bool pushed = unit(&state) < 0.5;
  // Either all three components are drawn or all are 0; an object that is not pushed uses up no
  // draws here.
  for (double &f : o.force) f = pushed ? (unit(&state) * 2 - 1) * MAX_ENV_FORCE : 0;
  o.strength = unit(&state) < 0.4 ? 0 : spread(&state, 1e-3, MAX_ENV_FORCE);
  constexpr double SPEED_SCALES[] = {1, 1e-3, 1e-5};
  // The sign is drawn with the size: a unit of 0.75 at scale 1e-3 gives 0.0005 of
  // MAX_ANGULAR_SPEED, and 0.25 the same backwards.
  o.velocity = unit(&state) < 0.4 ? 0 : (unit(&state) * 2 - 1) * MAX_ANGULAR_SPEED * SPEED_SCALES[next(&state) % 3];
  return o;
}
