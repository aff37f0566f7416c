// The scripts' fighter functions: what they read of the fighters (scores, names,
// joint states and positions, body poses and velocities, grips, breaks, the rpg
// factors and the per-frame damage kept in the replay frame cache) and how they
// change them (scores, joint states, grips and breaks, the pose and size of bodies
// and joints, forces, the rpg factors and the customisation). Disqualifying and
// the pick lock are the match flow's (match/lua_match_api).
//
// Every function takes its argument count first, then reads its arguments with the
// library's checking readers, then checks its indices (lua_fighter_args.h). A
// fighter not built into a world (no physics handles) reads as zeros and takes no
// physics change.
//
// A change of a body's or joint's definition goes through the world's setters
// (sim/world_writes.h), which mark it as the script's: drawn at the scripts'
// expense (lua_guest_shapes.h), and put back by a stop. The rpg sizes (set_rpg)
// are a record the next RPG world is built from, held to twice a fighter's size as
// a game server's or a replay's RPG line is.
//
// Errors leave these functions by the library's long jump: nothing here holds an
// object with a destructor while a Lua function may raise.
#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "cosmetics/apply_customs.h"
#include "files/replay_cache.h"
#include "script/lua/lua_api.h"
#include "script/lua/lua_fighter_args.h"
#include "sim/body_forces.h"
#include "sim/env_objects.h"
#include "sim/break_states.h"
#include "sim/game_state.h"
#include "sim/grips.h"
#include "sim/ground_impacts.h"
#include "sim/joint_choice.h"
#include "sim/joints.h"
#include "sim/match_end.h"
#include "sim/records.h"
#include "sim/rpg.h"
#include "sim/rules.h"
#include "sim/server_lines.h"
#include "sim/util.h"
#include "sim/vecmath.h"
#include "sim/world_writes.h"

namespace {

using namespace lua_args;

// The rules' mod name once a script has reshaped a fighter.
constexpr const char *kCustomModName = "custom_creation";

// The fighter's live definitions; null while the world definition has none.
const BodyDef *body_def(int player, int body) {
  const BodyDef *table = get_world_def()->bodies[player];
  return table ? &table[body] : nullptr;
}
const JointDef *joint_def(int player, int joint) {
  const JointDef *table = get_world_def()->joints[player];
  return table ? &table[joint] : nullptr;
}

// The sphere a joint's geometry transform holds; null without one.
dGeomID joint_sphere(int player, int joint) {
  dGeomID transform = players[player].joint_geom[joint];
  if (!transform) return nullptr;
  dVector3 pos;
  dMatrix3 rot;
  return transformed_geom_pose(transform, pos, rot);
}

void push_vector(lua_State *L, const dReal *v) {
  for (int i = 0; i < 3; i++) lua_pushnumber(L, v ? v[i] : 0.0);
}

// The fighter record whose "injury" is player's score: in a two-fighter game a
// fighter's score is the injury it did, kept in the other fighter's record.
Player *score_record(int player) { return &players[record_fighter_count() - 1 - player]; }

// ---- queries ----

int l_get_score(lua_State *L) {
  const int player = read_player(L, "Usage: get_score(integer player_index)");
  lua_pushnumber(L, to_int(score_record(player)->injury));
  return 1;
}

int l_get_player_info(lua_State *L) {
  const int player = read_player(L, "Usage: get_player_info(integer player_index)");
  const Player &p = players[player];
  char name[NAME_SIZE];
  n_strncpyz(name, p.name, sizeof name);
  lua_newtable(L);
  set_string(L, "name", name);
  set_number(L, "injury", p.injury);
  set_number(L, "score", p.score);
  set_integer(L, "num_textures", p.num_textures);
  return 1;
}

int l_get_rpg_info(lua_State *L) {
  const int player = read_player(L, "Usage: get_rpg_info(integer player)");
  const int *rpg = players[player].rpg;  // speed, endurance, strength, x, y, z
  lua_newtable(L);
  set_integer(L, "x", rpg[3]);
  set_integer(L, "y", rpg[4]);
  set_integer(L, "z", rpg[5]);
  set_integer(L, "speed", rpg[0]);
  set_integer(L, "endurance", rpg[1]);
  set_integer(L, "strength", rpg[2]);
  return 1;
}

int l_get_joint_info(lua_State *L) {
  const auto [player, joint] = read_player_index(
      L, "Usage: get_joint_info(integer player_index, integer joint_index)\n", INDEX_JOINT,
      kLineTexts);
  const int state = get_joint_state(player, joint);
  const JointDef *def = joint_def(player, joint);
  lua_newtable(L);
  set_integer(L, "state", state);
  set_string(L, "screen_state", joint_state_caption(state, joint));
  set_string(L, "name", joint_display_name(joint));
  set_string(L, "mod_name", def ? def->name : joint_definition_table[joint].name);
  return 1;
}

int l_get_body_info(lua_State *L) {
  const auto [player, body] = read_player_index(
      L, "Usage: body = get_body_info(integer player_index, integer body_index)\n", INDEX_BODY,
      kLineTexts);
  const Player &p = players[player];
  const BodyDef *def = body_def(player, body);
  double pos[3] = {0, 0, 0};
  double rot[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (dBodyID b = p.body[body]) {
    const dReal *q = dBodyGetPosition(b);
    const dReal *r = dBodyGetRotation(b);
    for (int i = 0; i < 3; i++) pos[i] = q[i];
    for (int i = 0; i < 12; i++) rot[i] = r[i];
  }
  double sides[3];
  geom_sizes(p.geom[body], sides);

  lua_newtable(L);
  set_string(L, "name", body_enum_name(body));
  set_string(L, "mod_name", def ? def->name : body_definition_table[body].name);
  set_xyz(L, "pos", pos);
  lua_newtable(L);
  static const char *const keys[16] = {"r0", "r1", "r2",  "r3",  "r4",  "r5",  "r6",  "r7",
                                       "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15"};
  for (int i = 0; i < 16; i++) set_number(L, keys[i], rot[i]);
  lua_setfield(L, -2, "rot");
  set_xyz(L, "sides", sides);
  return 1;
}

// The world position of the joint's sphere through its geometry transform.
void joint_position(int player, int joint, double out[3]) {
  out[0] = out[1] = out[2] = 0;
  dGeomID transform = players[player].joint_geom[joint];
  if (!transform) return;
  dVector3 pos;
  dMatrix3 rot;
  if (!transformed_geom_pose(transform, pos, rot)) return;
  for (int i = 0; i < 3; i++) out[i] = pos[i];
}

int l_get_joint_pos(lua_State *L) {
  const auto [player, joint] = read_player_index(
      L, "Usage: x, y, z = get_joint_pos(integer player_index, integer joint_index)", INDEX_JOINT);
  double pos[3];
  joint_position(player, joint, pos);
  push_vector(L, pos);
  return 3;
}

int l_get_joint_pos2(lua_State *L) {
  const auto [player, joint] = read_player_index(
      L, "Usage: get_joint_pos2(integer player_index, integer joint_index)", INDEX_JOINT);
  double pos[3];
  joint_position(player, joint, pos);
  for (double &v : pos) v = static_cast<float>(v);
  lua_newtable(L);
  set_number(L, "x", pos[0]);
  set_number(L, "y", pos[1]);
  set_number(L, "z", pos[2]);
  return 1;
}

int l_get_joint_radius(lua_State *L) {
  const auto [player, joint] = read_player_index(
      L, "Usage: get_joint_radius(integer player_index, integer joint_index)", INDEX_JOINT);
  dGeomID sphere = joint_sphere(player, joint);
  const float radius =
      sphere && dGeomGetClass(sphere) == dSphereClass ? static_cast<float>(dGeomSphereGetRadius(sphere)) : 0.0f;
  lua_pushnumber(L, radius);
  return 1;
}

// get_joint_fracture and get_joint_dismember: the joint's break state is `state`.
int push_break_test(lua_State *L, const char *usage, int state) {
  const auto [player, joint] = read_player_index(L, usage, INDEX_JOINT);
  lua_pushboolean(L, players[player].joint_state[joint].break_state == state);
  return 1;
}

int l_get_joint_fracture(lua_State *L) {
  return push_break_test(
      L, "Usage: bool fractured = get_joint_fracture(integer player_index, integer joint_index)",
      BREAK_FRACTURED);
}

int l_get_joint_dismember(lua_State *L) {
  return push_break_test(
      L, "Usage: bool dismembered = get_joint_dismember(integer player_index, integer joint_index)",
      BREAK_DISMEMBERED);
}

// get_body_linear_vel and get_body_angular_vel.
int push_body_velocity(lua_State *L, const char *usage, bool angular) {
  const auto [player, body] = read_player_index(L, usage, INDEX_BODY);
  dBodyID b = players[player].body[body];
  push_vector(L, b ? (angular ? dBodyGetAngularVel(b) : dBodyGetLinearVel(b)) : nullptr);
  return 3;
}

int l_get_body_linear_vel(lua_State *L) {
  return push_body_velocity(
      L, "Usage: x, y, z = get_body_linear_vel( integer player, integer bodypart )", false);
}

int l_get_body_angular_vel(lua_State *L) {
  return push_body_velocity(
      L, "Usage: x, y, z = get_body_angular_vel( integer player, integer bodypart )", true);
}

int l_get_grip_info(lua_State *L) {
  const auto [player, hand] = read_player_index(
      L, "Usage: get_grip_info(integer player_index, integer hand_id)\n", INDEX_HAND, kLineTexts);
  lua_pushinteger(L, hand == BODY_L_HAND ? get_hand0_grip(player) : get_hand1_grip(player));
  return 1;
}

// The geom data record that names what a grip holds: the environment object's when
// the grip record names one, else the other body's.
const GeomInfo *gripped_record(const Player &p, int hand, dJointID grip) {
  const int object = p.grab_object[hand];
  if (object >= 0) {
    if (object >= MAX_ENV_OBJECTS) return nullptr;
    const EnvObject *obj = get_env_object(object);
    return obj && obj->geom ? static_cast<const GeomInfo *>(dGeomGetData(obj->geom)) : nullptr;
  }
  dBodyID hand_body = p.body[hand];
  dBodyID a = dJointGetBody(grip, 0), b = dJointGetBody(grip, 1);
  dBodyID other = a == hand_body ? b : a;
  return other ? static_cast<const GeomInfo *>(dBodyGetData(other)) : nullptr;
}

int l_get_grip_lock(lua_State *L) {
  const auto [player, hand] = read_player_index(
      L, "Usage: get_grip_lock(integer player_index, integer hand_id)", INDEX_HAND);
  const Player &p = players[player];
  dJointID grip = p.grab_joint[hand];
  if (!grip) {
    lua_pushinteger(L, -1);
    return 1;
  }
  // The record's third, fourth and seventh 32-bit fields: the fighter, the kind of
  // thing and its part number.
  const GeomInfo *info = gripped_record(p, hand, grip);
  lua_pushinteger(L, info ? info->fighter : 0);
  lua_pushinteger(L, info ? info->kind : 0);
  lua_pushinteger(L, info ? info->part : 0);
  dVector3 anchor;
  dJointGetHingeAnchor(grip, anchor);
  push_vector(L, anchor);
  return 6;
}

// The cached frame a frame function reads. The cache holds fighters 0 and 1 and
// frames 0..4197 while "replaycache" is on; a frame past the current match frame,
// outside the cache, or of a game without a cache is refused with the frame text.
const ReplayCacheFrame *frame_of(lua_State *L, int player, int frame) {
  const int current = get_game_state()->match_frame;
  const ReplayCacheFrame *f = nullptr;
  if (frame >= 0 && frame <= current && player < 2) f = replay_cache_frame(frame);
  if (!f) {
    char text[80];
    snprintf(text, sizeof text, "Frame index %i out of range %i\n", frame, current);
    lua_usage_error(L, text);
  }
  return f;
}

// The frame functions' player, body or joint index and frame (at least three).
struct FrameArgs {
  int player, index;
  const ReplayCacheFrame *frame;
};
FrameArgs read_frame_args(lua_State *L, const char *usage, IndexKind kind) {
  if (lua_gettop(L) < 3) lua_usage_error(L, usage);
  const int player = check_int(L, 1), index = check_int(L, 2), frame = check_int(L, 3);
  check_player(L, player, kLineTexts);
  check_index(L, kind, index, kLineTexts);
  return {player, index, frame_of(L, player, frame)};
}

int l_get_body_on_frame_info(lua_State *L) {
  const auto [player, body, f] = read_frame_args(L,
                                                 "Usage: get_body_on_frame_info(integer "
                                                 "player_index, integer body_index, integer "
                                                 "frame_index)\n",
                                                 INDEX_BODY);
  lua_newtable(L);
  set_number(L, "damage", f->bruises[player][body]);
  return 1;
}

float length_f(const double v[3]) {
  const float x = static_cast<float>(v[0]), y = static_cast<float>(v[1]), z = static_cast<float>(v[2]);
  return std::sqrt(x * x + y * y + z * z);
}

int l_get_joint_on_frame_info(lua_State *L) {
  const auto [player, joint, f] = read_frame_args(L,
                                                  "Usage: get_joint_on_frame_info(integer "
                                                  "player_index, integer joint_index, integer "
                                                  "frame_index)\n",
                                                  INDEX_JOINT);
  const CachedJointState &c = f->joint_states[player][joint];
  lua_newtable(L);
  set_number(L, "damage", f->bruises[player][NUM_BODIES + joint]);
  if (players[player].joint_state[joint].break_state != BREAK_INTACT) {
    for (const char *key : {"dm_damage", "dm_health", "fract_health", "speed", "torque"})
      set_number(L, key, 0);
    return 1;
  }
  // The cache keeps two vectors per joint: the angular velocity gives the speed,
  // the other one (the linear velocity of the same body) the torque.
  float damage = c.feedback[0];
  for (float v : c.feedback) damage = v > damage ? v : damage;
  set_number(L, "speed", length_f(c.angular_velocity));
  set_number(L, "torque", length_f(c.linear_velocity));
  set_number(L, "dm_damage", damage);
  set_number(L, "dm_health", c.dismember_threshold);
  set_number(L, "fract_health", c.fracture_threshold);
  return 1;
}

int l_get_turn_frame(lua_State *L) {
  if (lua_gettop(L) < 1) return lua_usage_error(L, "Usage: get_turn_frame(integer turn_index)\n");
  const int turn = check_int(L, 1);
  if (turn < 0) return lua_usage_error(L, "Turn index out of range\n");
  lua_pushinteger(L, listed_turnframes(turn));
  return 1;
}

// ---- changes ----

int l_set_score(lua_State *L) {
  if (lua_gettop(L) < 2)
    return lua_usage_error(L, "Usage: set_score(integer player_index, float score)");
  const int player = check_int(L, 1), score = check_int(L, 2);
  check_player(L, player);
  Player *p = score_record(player);
  p->injury = static_cast<float>(score);
  p->score = -static_cast<float>(score);
  return 0;
}

int l_set_player_relax(lua_State *L) {
  const int player = read_player(L, "Usage: set_player_relax(integer player_index)");
  relax_joints(player);
  return 0;
}

int l_set_joint_state(lua_State *L) {
  if (lua_gettop(L) < 3)
    return lua_usage_error(L,
                           "Usage: set_joint_state(integer player_index, integer joint_index, "
                           "integer joint_state)");
  const int player = check_int(L, 1), joint = check_int(L, 2), state = check_int(L, 3);
  check_player(L, player);
  check_joint(L, joint);
  if (state < MOTOR_FWD || state > MOTOR_RELAX) return lua_usage_error(L, "invalid joint state");
  if (players[player].joint_state[joint].break_state == BREAK_INTACT)
    set_joint_state(player, joint, state);
  return 0;
}

int l_set_grip_info(lua_State *L) {
  if (lua_gettop(L) < 3)
    return lua_usage_error(L,
                           "Usage: set_grip_info( integer player_index, integer hand_id, integer "
                           "grip_state)");
  const int player = check_int(L, 1), hand = check_int(L, 2), grip = check_int(L, 3);
  check_player(L, player);
  check_hand(L, hand);
  if (get_rules()->flags & RULE_FLAG_NO_GRIP) return 0;
  set_grip(player, hand, grip != 0 ? GRIP_GRAB : GRIP_RELEASE);
  return 0;
}

// dismember_joint and fracture_joint: an intact joint is marked, and the break
// test carries the break out while the rules allow breaks.
int mark_for_break(lua_State *L, const char *usage, int state) {
  const auto [player, joint] = read_player_index(L, usage, INDEX_JOINT);
  JointState &js = players[player].joint_state[joint];
  if (js.break_state == BREAK_INTACT) js.cut_mark = state;
  return 0;
}

int l_dismember_joint(lua_State *L) {
  return mark_for_break(L, "Usage: dismember_joint(integer player_index, integer joint_index)",
                        BREAK_DISMEMBERED);
}

int l_fracture_joint(lua_State *L) {
  return mark_for_break(L, "Usage: fracture_joint(integer player_index, integer joint_index)",
                        BREAK_FRACTURED);
}

int l_set_joint_radius(lua_State *L) {
  static const char *const usage =
      "Usage: set_joint_radius(integer player_index, integer joint_index, number radius)";
  if (lua_gettop(L) < 3) return lua_usage_error(L, usage);
  const int player = check_int(L, 1), joint = check_int(L, 2);
  float radius;
  const bool finite = read_finite(L, 3, &radius, 1);
  check_player(L, player);
  check_joint(L, joint);
  if (!finite) return lua_usage_error(L, usage);
  if (!(radius > 0)) return lua_usage_error(L, "invalid radius");
  lua_checks::check_between(L, &radius, 1, 0, MAX_JOINT_RADIUS, "Radius");
  if (JointDef *def = world_joint_def(player, joint)) {
    DefinitionWriter::set(def, def->radius, radius);
    apply_joint_sphere_radius(player, joint);
  }
  n_strncpyz(get_rules()->mod, kCustomModName, sizeof get_rules()->mod);
  note_script_setter(L);
  return 0;
}

// The five-argument changes: player, index, then a point of three numbers, which
// must be finite floats (else the usage text, nothing changed) and within what the
// physics library takes (the world bound, sim/world_bound.h; else the range,
// nothing changed).
struct PointArgs {
  int player, index;
  float v[3];
};

void read_point_args(lua_State *L, const char *usage, IndexKind kind, PointArgs *a) {
  if (lua_gettop(L) < 5) lua_usage_error(L, usage);
  a->player = check_int(L, 1);
  a->index = check_int(L, 2);
  const bool finite = read_finite(L, 3, a->v, 3);
  check_player(L, a->player);
  check_index(L, kind, a->index);
  if (!finite) lua_usage_error(L, usage);
}

void check_coordinates(lua_State *L, const PointArgs &a) {
  lua_checks::check_between(L, a.v, 3, -MAX_ENV_COORD, MAX_ENV_COORD, "Coordinates");
}

int l_set_joint_pos(lua_State *L) {
  PointArgs a;
  read_point_args(L,
                  "Usage: set_joint_pos(integer player_index, integer joint_index, number x, "
                  "number y, number z)",
                  INDEX_JOINT, &a);
  check_coordinates(L, a);
  dGeomID transform = players[a.player].joint_geom[a.index];
  dGeomID sphere = joint_sphere(a.player, a.index);
  dBodyID carrier = transform ? dGeomGetBody(transform) : nullptr;
  dJointID hinge = players[a.player].joint[a.index];
  // The point is kept near the bodies the joint joins and, last, the one that
  // carries its sphere (sim/joints.h): a lever far longer than the fighter leaves a
  // hinge the solver cannot factorise, and a sphere that far out its contacts
  // alike. The definition takes the point used, so the next world is built with it.
  double p[3] = {a.v[0], a.v[1], a.v[2]};
  const dBodyID near[3] = {hinge ? dJointGetBody(hinge, 0) : nullptr, hinge ? dJointGetBody(hinge, 1) : nullptr,
                           sphere ? carrier : nullptr};
  keep_anchor_within_reach(near, 3, p);
  if (JointDef *def = world_joint_def(a.player, a.index)) {
    const float at[3] = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
    DefinitionWriter::set(def, def->pos, at);
  }
  if (sphere && carrier) {
    const dReal *b = dBodyGetPosition(carrier);
    dGeomSetPosition(sphere, p[0] - b[0], p[1] - b[1], p[2] - b[2]);
  }
  if (hinge) set_hinge_anchor_within_reach(hinge, p);
  note_script_setter(L);
  return 0;
}

int l_set_body_pos(lua_State *L) {
  PointArgs a;
  read_point_args(L,
                  "Usage: set_body_pos(integer player_index, integer body_index, number x, "
                  "number y, number z)",
                  INDEX_BODY, &a);
  check_coordinates(L, a);
  if (BodyDef *def = world_body_def(a.player, a.index)) DefinitionWriter::set(def, def->pos, a.v);
  if (dBodyID b = players[a.player].body[a.index]) dBodySetPosition(b, a.v[0], a.v[1], a.v[2]);
  note_script_setter(L);
  return 0;
}

int l_set_body_sides(lua_State *L) {
  PointArgs a;
  read_point_args(L,
                  "Usage: set_body_sides(integer player_index, integer body_index, number x, "
                  "number y, number z)",
                  INDEX_BODY, &a);
  if (a.v[0] < 0 || a.v[1] < 0 || a.v[2] < 0) return 0;
  lua_checks::check_between(L, a.v, 3, 0, MAX_ENV_SIZE, "Sides");
  BodyDef *def = world_body_def(a.player, a.index);
  if (!def) return 0;
  DefinitionWriter::set(def, def->sides, a.v);
  if (players[a.player].geom[a.index]) set_body_shape_size(a.player, a.index, 0);
  note_script_setter(L);
  return 0;
}

int l_set_body_rotation(lua_State *L) {
  PointArgs a;
  read_point_args(L,
                  "Usage: set_body_rotation(integer player_index, integer body_index, number x, "
                  "number y, number z)",
                  INDEX_BODY, &a);
  if (a.index == BODY_GROIN) return 0;
  if (BodyDef *def = world_body_def(a.player, a.index)) DefinitionWriter::set(def, def->rot, a.v);
  return 0;
}

// set_body_force and set_body_torque: the body's accumulated force or torque for
// the next step.
int set_body_load(lua_State *L, const char *usage, void (*apply)(dBodyID, dReal, dReal, dReal)) {
  PointArgs a;
  read_point_args(L, usage, INDEX_BODY, &a);
  lua_checks::check_between(L, a.v, 3, -MAX_ENV_FORCE, MAX_ENV_FORCE, "Forces");
  if (dBodyID b = players[a.player].body[a.index]) apply(b, a.v[0], a.v[1], a.v[2]);
  note_script_setter(L);
  return 0;
}

int l_set_body_force(lua_State *L) {
  return set_body_load(L,
                       "Usage, set_body_force( integer player, integer bodypart, number x, "
                       "number y, number z )",
                       dBodySetForce);
}

int l_set_body_torque(lua_State *L) {
  return set_body_load(L,
                       "Usage, set_body_torque( integer player, integer bodypart, number x, "
                       "number y, number z )",
                       dBodySetTorque);
}

int l_set_rpg(lua_State *L) {
  if (lua_gettop(L) < 7)
    return lua_usage_error(L, "Usage: set_rpg(player, strength, speed, endurance, x, y, z)");
  const int player = check_int(L, 1);
  const int strength = check_int(L, 2), speed = check_int(L, 3), endurance = check_int(L, 4);
  const int x = check_int(L, 5), y = check_int(L, 6), z = check_int(L, 7);
  check_player(L, player);
  // What an RPG line takes, and no more: a fighter sized far past it would be
  // built too large for the physics library's first step.
  const int factors[2] = {strength, speed};
  const int sizes[3] = {x, y, z};
  lua_checks::check_between(L, factors, 2, 0, RPG_MAX_FACTOR, "Strength and speed");
  lua_checks::check_between(L, &endurance, 1, 0, RPG_MAX_ENDURANCE, "Endurance");
  lua_checks::check_between(L, sizes, 3, 0, RPG_MAX_SIZE, "Sizes");
  // Record order; the fighter's copy answers get_rpg_info, the slot's record is
  // what the next game is built with.
  const int values[RPG_VALUE_COUNT] = {speed, endurance, strength, x, y, z};
  const RpgRecord before = *get_rpg_record(player);
  set_rpg_record(player, values);
  memcpy(players[player].rpg, values, sizeof players[player].rpg);
  // Sizes the world raises to its floor are said as an RPG line's reader says them,
  // once for the sizes the call brings: a script may set the same values every
  // frame, and standard error takes one line for them.
  const RpgRecord &after = *get_rpg_record(player);
  if (after.x != before.x || after.y != before.y || after.z != before.z) say_rpg_raise("set_rpg", player, after);
  return 0;
}

int l_load_player(lua_State *L) {
  if (lua_gettop(L) < 2) return lua_usage_error(L, "Usage: load_player(integer player, string nick)");
  const int player = check_int(L, 1);
  const char *nick = luaL_checkstring(L, 2);
  check_player(L, player);
  // The name becomes a folder name under custom/ only when it is a safe one
  // (load_player_customs checks).
  load_player_customs(player, nick);
  return 0;
}

}  // namespace

const luaL_Reg lua_fighter_query_rows[] = {
    {"get_score", l_get_score},
    {"get_player_info", l_get_player_info},
    {"get_joint_info", l_get_joint_info},
    {"get_body_info", l_get_body_info},
    {"get_joint_pos", l_get_joint_pos},
    {"get_joint_pos2", l_get_joint_pos2},
    {"get_joint_radius", l_get_joint_radius},
    {"get_grip_lock", l_get_grip_lock},
    {"get_grip_info", l_get_grip_info},
    {"get_joint_dismember", l_get_joint_dismember},
    {"get_joint_fracture", l_get_joint_fracture},
    {"get_body_linear_vel", l_get_body_linear_vel},
    {"get_body_angular_vel", l_get_body_angular_vel},
    {"get_body_on_frame_info", l_get_body_on_frame_info},
    {"get_joint_on_frame_info", l_get_joint_on_frame_info},
    {"get_turn_frame", l_get_turn_frame},
    {"get_rpg_info", l_get_rpg_info},
    {nullptr, nullptr},
};

const luaL_Reg lua_fighter_change_rows[] = {
    {"set_score", l_set_score},
    {"set_player_relax", l_set_player_relax},
    {"set_body_pos", l_set_body_pos},
    {"set_body_sides", l_set_body_sides},
    {"set_body_rotation", l_set_body_rotation},
    {"set_joint_state", l_set_joint_state},
    {"set_joint_radius", l_set_joint_radius},
    {"set_joint_pos", l_set_joint_pos},
    {"set_grip_info", l_set_grip_info},
    {"dismember_joint", l_dismember_joint},
    {"fracture_joint", l_fracture_joint},
    {"set_body_force", l_set_body_force},
    {"set_body_torque", l_set_body_torque},
    {"set_rpg", l_set_rpg},
    {"load_player", l_load_player},
    {nullptr, nullptr},
};
