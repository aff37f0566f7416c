#include "sim/contacts.h"

#include <algorithm>
#include <cstring>

#include "sim/world_bound.h"
#include "sim/world_options.h"
#include "sim/blood.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/grips.h"
#include "sim/ground_impacts.h"
#include "sim/events.h"
#include "sim/placement.h"
#include "sim/rules.h"
#include "sim/vecmath.h"

static_assert(CONTACT_SURFACE_MODE == (dContactBounce | dContactSoftCFM), "surface mode bits moved");

// Surface constants are single-precision values; ODE gets them widened. The
// fighter and ground surfaces are world options (sim/world_options.h).
// clang-format off
constexpr float BLOOD_BOUNCE      = 3.0f;
constexpr float BLOOD_BOUNCE_VEL  = 0.01f;
constexpr float CONTACT_SOFT_CFM  = 0.1f;
constexpr float OBJECT_SOFT_CFM   = 0.001f;
// clang-format on

constexpr float DQ_PENALTY = 3000.0f;
constexpr float PARTIAL_HIT_CAP = 0.75f;

ImpactRecord impact_records[MAX_IMPACT_RECORDS];
int impact_count;

// Filled anew for every pair; static so that the callback never allocates.
static dContact contact_buffer[CONTACT_BUFFER_SIZE];

int contact_joint_count;
double contact_overlap;

void empty_contact_group() {
  dJointGroupEmpty(get_contact_group());
  contact_joint_count = 0;
  contact_overlap = 0;
}

void clear_impact_records() {
  memset(static_cast<void *>(impact_records), 0, sizeof impact_records);
  impact_count = 0;
}

int contact_limit(int maxcontacts) {
  if (maxcontacts < MIN_CONTACTS) return MIN_CONTACTS;
  if (maxcontacts > CONTACT_BUFFER_SIZE) return CONTACT_BUFFER_SIZE;
  return maxcontacts;
}

// ---- what a geom is ----

// The geom's fighter record, or -1 for anything that is not a built fighter's.
static int fighter_of(const GeomInfo *g) {
  if (g->kind != GEOM_BODY && g->kind != GEOM_JOINT) return -1;
  return g->fighter >= 0 && g->fighter < built_fighter_count ? g->fighter : -1;
}

static bool is_object(const GeomInfo *g) { return g->kind == GEOM_ENV_OBJECT; }

static bool is_hand(int body) { return body == BODY_L_HAND || body == BODY_R_HAND; }

// The definition flag of a body of a fighter record; false when there is none.
static bool body_flag(int fighter, int body, int *flag) {
  if (fighter < 0 || fighter >= MAX_PLAYERS || body < 0 || body >= NUM_BODIES) return false;
  const BodyDef *bodies = get_world_def()->bodies[fighter];
  if (!bodies) return false;
  *flag = bodies[body].flag;
  return true;
}

static bool object_flag(int object, int *flag) {
  if (object < 0 || object >= MAX_ENV_OBJECTS) return false;
  *flag = get_world_def()->objects[object].flag;
  return true;
}

// The definition of a part number: the body for 0..20, the joint for 21..40.
static int part_flag(int fighter, int part) {
  WorldDef *def = get_world_def();
  if (part < NUM_BODIES) return def->bodies[fighter] ? def->bodies[fighter][part].flag : 0;
  return def->joints[fighter] ? def->joints[fighter][part - NUM_BODIES].flag : 0;
}

static int part_point_hit(int fighter, int part) {
  WorldDef *def = get_world_def();
  if (part < NUM_BODIES) return def->bodies[fighter] ? def->bodies[fighter][part].point_hit : 0;
  return def->joints[fighter] ? def->joints[fighter][part - NUM_BODIES].point_hit : 0;
}

// ---- surfaces ----

dSurfaceParameters contact_surface(const GeomInfo &a, bool a_moves, const GeomInfo &b, bool b_moves) {
  dSurfaceParameters s{};
  s.mode = CONTACT_SURFACE_MODE;
  const bool object = is_object(&a) || is_object(&b);
  if (a_moves && b_moves && !object) {
    s.mu = world_options.player_mu;
    s.bounce = world_options.player_bounce;
    s.bounce_vel = world_options.player_bounce_vel;
    s.soft_cfm = CONTACT_SOFT_CFM;
    return s;
  }
  const WorldDef *def = get_world_def();
  s.mu = def->ground_friction;
  if (a.kind == GEOM_BLOOD || b.kind == GEOM_BLOOD) {
    s.bounce = BLOOD_BOUNCE;
    s.bounce_vel = BLOOD_BOUNCE_VEL;
    s.soft_cfm = object ? OBJECT_SOFT_CFM : CONTACT_SOFT_CFM;
  } else if (object) {
    if (def->surface_set == 1) {
      s.mu = (a.friction + b.friction) / 2;
      s.bounce = std::clamp(a.bounce * b.bounce, 0.0, MAX_ENV_BOUNCE);
    } else {
      s.bounce = world_options.ground_bounce;
    }
    s.bounce_vel = world_options.ground_bounce_vel;
    s.soft_cfm = OBJECT_SOFT_CFM;
  } else {
    s.bounce = world_options.ground_bounce;
    s.bounce_vel = world_options.ground_bounce_vel;
    s.soft_cfm = CONTACT_SOFT_CFM;
  }
  return s;
}

// ---- how deep a pair stands in each other ----

// The size a depth is measured against: a sphere's or capsule's diameter, a box's
// shortest side; 0 for a shape without one (a plane).
static double geom_size(dGeomID g) {
  switch (dGeomGetClass(g)) {
    case dSphereClass: return 2 * dGeomSphereGetRadius(g);
    case dCapsuleClass: {
      dReal radius = 0, length = 0;
      dGeomCapsuleGetParams(g, &radius, &length);
      return 2 * radius;
    }
    case dBoxClass: {
      dVector3 sides;
      dGeomBoxGetLengths(g, sides);
      return std::min(sides[0], std::min(sides[1], sides[2]));
    }
    default: return 0;
  }
}

// The smaller size of the pair's geoms that have one; 0 when neither has.
static double pair_size(dGeomID a, dGeomID b) {
  const double sa = geom_size(a), sb = geom_size(b);
  if (sa <= 0) return sb;
  if (sb <= 0) return sa;
  return std::min(sa, sb);
}

// ---- pair screening ----

// A hand (or the wrist sphere it carries) never collides with the static object it
// grips: the grab hinge already holds it there.
static bool hand_grips_static_object(const GeomInfo *hand, dBodyID hand_body, const GeomInfo *object,
                                     dBodyID object_body) {
  if (!hand_body || object_body) return false;
  const int f = fighter_of(hand);
  if (f < 0 || !is_hand(hand->index) || !is_object(object)) return false;
  const Player &p = players[f];
  return p.grab_joint[hand->index] && p.grab_object[hand->index] == object->index;
}

// ---- per contact ----

static void land_blood_drop(const GeomInfo *drop, dBodyID body) {
  const double speed_sq = body ? vec3_length_sq(dBodyGetLinearVel(body)) : 0.0;
  blood_drop_landed(drop->drop, speed_sq);
  SIM_EVENT(drop_landed, get_game_state()->match_frame, drop->drop);
}

// An object with a cutting flag marks the struck fighter geom's joint. Returns 1
// when the object's touches are not to be recorded.
static int object_cuts(const GeomInfo *object, const GeomInfo *struck) {
  int flag = 0;
  if (!object_flag(object->index, &flag)) return 0;
  int struck_flag = 0;
  if ((flag & (FLAG_CUT_2 | FLAG_CUT_4)) && body_flag(struck->fighter, struck->index, &struck_flag) &&
      !(struck_flag & FLAG_CUT_2) && struck->joint >= 0 && struck->joint < NUM_JOINTS) {
    players[struck->fighter].joint_state[struck->joint].cut_mark = 1;
  }
  return (flag & FLAG_RULE_40) ? 1 : 0;
}

// A cutting body part of one fighter marks the struck geom's joint of another. A
// joint sphere never cuts.
static bool fighter_cuts(const GeomInfo *cutter, const GeomInfo *struck) {
  if (cutter->part < 0 || cutter->part >= NUM_BODIES) return false;
  int flag = 0, struck_flag = 0;
  if (!body_flag(cutter->fighter, cutter->index, &flag) || !(flag & (FLAG_CUT_2 | FLAG_CUT_4))) return false;
  if (!body_flag(struck->fighter, struck->index, &struck_flag) || (struck_flag & FLAG_CUT_2)) return false;
  if (struck->joint < 0 || struck->joint >= NUM_JOINTS) return false;
  players[struck->fighter].joint_state[struck->joint].cut_mark = 1;
  return true;
}

// Cut marks of one contact; returns 1 when it is not to be recorded.
static int mark_cuts(const GeomInfo *a, const GeomInfo *b) {
  if (!(get_rules()->flags & RULE_FLAG_DISMEMBERMENT)) return 0;
  const int fa = fighter_of(a), fb = fighter_of(b);
  if (fa == fb) return 0;
  if (is_object(a) && fb >= 0) return object_cuts(a, b);
  if (is_object(b) && fa >= 0) return object_cuts(b, a);
  if (fa >= 0 && fb >= 0 && !fighter_cuts(a, b)) fighter_cuts(b, a);
  return 0;
}

// A closed hand of `hand`'s fighter touching `other` (a fighter geom or an object).
static bool hand_may_grab(const GeomInfo *hand, int body, const GeomInfo *other) {
  const int f = fighter_of(hand);
  if (!hand->owner || f < 0 || hand->index != body) return false;
  // Only fighters and objects are held; the index of anything else names no body.
  if (fighter_of(other) < 0 && !is_object(other)) return false;
  return players[f].grip[hand_grip_index(body)] == GRIP_GRAB;
}

// The first closed hand of the pair, l_hand before r_hand and the first geom
// before the second, grabs what it touches. Returns 1 when a hand was tried and
// `*ignore` then holds its verdict.
static bool try_grab(const GeomInfo *a, const GeomInfo *b, const dReal *first_pos, int *ignore) {
  static const int hand_order[2] = {BODY_L_HAND, BODY_R_HAND};
  for (int body : hand_order) {
    for (int side = 0; side < 2; side++) {
      const GeomInfo *hand = side == 0 ? a : b;
      const GeomInfo *other = side == 0 ? b : a;
      if (!hand_may_grab(hand, body, other)) continue;
      const double pos[3] = {first_pos[0], first_pos[1], first_pos[2]};
      *ignore = create_grab_joint(hand->fighter, fighter_of(other), body, other->index, pos);
      return true;
    }
  }
  return false;
}

static int team_of(int fighter) { return fighter >= 0 ? players[fighter].team : -1; }

// Whether a touch is kept for scoring. A fighter touching the ground or a joint
// marker first adds its body's speed to the fighter's impact (the sound cue reads it).
static bool contact_is_recorded(const GeomInfo *a, dBodyID body_a, const GeomInfo *b, dBodyID body_b,
                                const dReal *pos) {
  const RuleSet *rules = get_rules();
  const int fa = fighter_of(a), fb = fighter_of(b);
  const bool own = get_game_state()->num_teams < 2 ? fa == fb : team_of(fa) == team_of(fb);
  if (own) return rules->damage != 0;
  if (fa >= 0 && fb >= 0) return rules->damage != 2;

  // Two non-fighter geoms are always own, so exactly one side is a fighter here.
  const GeomInfo *other = fa >= 0 ? b : a;
  if (is_object(other)) return true;
  const int f = fa >= 0 ? fa : fb;
  dBodyID body = fa >= 0 ? body_a : body_b;
  if (body) players[f].impact += static_cast<float>(vec3_length(dBodyGetLinearVel(body)));

  if (rules->dojosize != 0) {
    if (outside_dojo(pos[0], pos[1])) return true;
    if (!(rules->flags & RULE_FLAG_DISQUALIFICATION)) return true;
  }
  return !may_touch_ground(a->part) && !may_touch_ground(b->part);
}

static void record_impact(dJointID joint, const GeomInfo *a, dBodyID body_a, const GeomInfo *b, dBodyID body_b,
                          const dReal *pos) {
  ImpactRecord *r = &impact_records[impact_count];
  memset(static_cast<void *>(r), 0, sizeof *r);
  dJointSetFeedback(joint, &r->feedback);
  r->part1 = a->part;
  r->part2 = b->part;
  r->fighter1 = fighter_of(a);
  r->fighter2 = fighter_of(b);
  if (r->fighter1 < 0) {
    r->other_kind = static_cast<uint8_t>(a->kind);
  } else if (r->fighter2 < 0) {
    r->other_kind = static_cast<uint8_t>(b->kind);
  } else {
    r->other_kind = OTHER_KIND_NONE;
  }
  for (int k = 0; k < 3; k++) r->pos[k] = pos[k];
  if (body_a && body_b) {
    const dReal *v1 = dBodyGetLinearVel(body_a);
    const dReal *v2 = dBodyGetLinearVel(body_b);
    vec3_cross(r->vel_cross, v1, v2);
    r->rel_speed = vec3_far_distance(v1, v2);
  }
  impact_count++;
}

void collide_callback(void *data, dGeomID a, dGeomID b) {
  (void)data;
  const GeomInfo *ia = static_cast<const GeomInfo *>(dGeomGetData(a));
  const GeomInfo *ib = static_cast<const GeomInfo *>(dGeomGetData(b));
  // Every geom of a world carries its record; one without has no business here.
  if (!ia || !ib) return;
  // A step past its contact bound makes no more (see STEP_CONTACT_LIMIT); the pairs
  // still to come cost no more than this test.
  if (contact_joint_count >= STEP_CONTACT_LIMIT) return;
  dBodyID ba = dGeomGetBody(a);
  dBodyID bb = dGeomGetBody(b);

  // Hinged parts and grabbed bodies stay apart from each other.
  if (ba && bb && dAreConnectedExcluding(ba, bb, dJointTypeContact)) return;
  if (hand_grips_static_object(ia, ba, ib, bb) || hand_grips_static_object(ib, bb, ia, ba)) return;

  const dSurfaceParameters surface = contact_surface(*ia, ba != nullptr, *ib, bb != nullptr);
  int n = contact_limit(get_rules()->maxcontacts);
  if (n > STEP_CONTACT_LIMIT - contact_joint_count) n = STEP_CONTACT_LIMIT - contact_joint_count;
  for (int i = 0; i < n; i++) contact_buffer[i].surface = surface;
  const int found = dCollide(a, b, n, &contact_buffer[0].geom, sizeof(dContact));
  if (found <= 0) return;

  // A blood drop lands in one contact on the ground, an island of its own that
  // costs the solver nothing, however deep a fast drop goes: it adds no overlap.
  const bool drop = ia->kind == GEOM_BLOOD || ib->kind == GEOM_BLOOD;
  const double size = drop ? 0 : pair_size(a, b);
  const GameState *gs = get_game_state();
  const bool solid_pair = (ba || is_object(ia)) && (bb || is_object(ib)) && ia->kind != GEOM_GROUND &&
                          ib->kind != GEOM_GROUND;
  for (int i = 0; i < found; i++) {
    dContact *c = &contact_buffer[i];
    dJointID joint = dJointCreateContact(get_world(), get_contact_group(), c);
    dJointAttach(joint, ba, bb);
    contact_joint_count++;
    if (size > 0) contact_overlap += c->geom.depth / size;

    // A drop lands once per pair: its stain and replay event, nothing more.
    if (ia->kind == GEOM_BLOOD) {
      land_blood_drop(ia, ba);
      return;
    }
    if (ib->kind == GEOM_BLOOD) {
      land_blood_drop(ib, bb);
      return;
    }

    int not_recorded = 0;
    if (solid_pair && gs->game_paused == GAME_RUNNING) {
      not_recorded = mark_cuts(ia, ib);
      int ignore = 0;
      if (try_grab(ia, ib, contact_buffer[0].geom.pos, &ignore)) not_recorded = ignore;
    }

    if (not_recorded || gs->ghost_mode != 0 || impact_count >= MAX_IMPACT_RECORDS) continue;
    trigger_contact(ia, ib);
    if (contact_is_recorded(ia, ba, ib, bb, c->geom.pos)) record_impact(joint, ia, ba, ib, bb, c->geom.pos);
  }
}

// ---- scoring ----

static bool is_scoring_fighter(int fighter) {
  return fighter >= 0 && fighter < MAX_FIGHTERS && fighter < get_game_state()->num_players &&
         fighter < built_fighter_count;
}

// The ground-fault rule of one touch: every fault moves the fighter's marker and
// runs its fault timer; offline a long or an outside fault disqualifies.
static void ground_fault(int fighter, int part, const double pos[3]) {
  const RuleSet *rules = get_rules();
  GameState *gs = get_game_state();
  Player *p = &players[fighter];
  const bool outside = outside_dojo(pos[0], pos[1]) != 0;
  const bool excused = may_touch_ground(part) || (part_flag(fighter, part) & FLAG_RULE_20);
  const bool fault = (excused || !(rules->flags & RULE_FLAG_DISQUALIFICATION)) ? outside : true;
  if (!fault) return;

  set_ground_impact_position(fighter, pos);
  if (p->disqualified) return;
  int *first = &p->dq_state[0], *last = &p->dq_state[1], *elapsed = &p->dq_state[2];
  if (*first == 0 || gs->match_frame - *first > rules->dqtimeout) {
    *first = gs->match_frame;
    *elapsed = 0;
  } else {
    *elapsed = gs->match_frame - *first;
  }
  *last = gs->match_frame;

  // Online the server decides disqualifications.
  if (get_local_state()->game_type == GAME_TYPE_ONLINE) return;
  if (*elapsed >= rules->dqtimeout || ((rules->dqflag & 1) && outside)) {
    p->disqualified = 1;
    for (int k = 0; k < 3; k++) gs->dq_position[fighter][k] = pos[k];
    // With a point threshold the match is decided by the disqualification itself.
    if (rules->pointthreshold <= 0) {
      p->injury += DQ_PENALTY;
      p->score -= DQ_PENALTY;
    }
    *first = 0;
    *elapsed = 0;
  }
}

float score_contact(int fighter, int other, int part, int ground, const double pos[3], float force_sq,
                    float rel_speed) {
  if (!is_scoring_fighter(fighter)) return 0;
  if (other != -1 && !is_scoring_fighter(other)) return 0;
  if (part < 0 || part >= NUM_PARTS || !pos) return 0;
  const RuleSet *rules = get_rules();
  const GameState *gs = get_game_state();
  Player *p = &players[fighter];

  if (ground && gs->game_over == 0 && gs->ghost_mode == 0) ground_fault(fighter, part, pos);

  // A touch of a static geom carries no relative speed, so it never scores.
  if (force_sq < 1.0f || rel_speed < 1.0f) return 0;
  float *hit = &p->hit_values()[part];
  *hit = 1.0f;

  const bool opening = get_local_state()->game_type == GAME_TYPE_ONLINE && gs->match_frame < rules->opening_frames;
  if (gs->game_over != 0 || opening) {
    if (part == BODY_HEAD) p->head_hit_sum += force_sq;
    return 0;
  }

  float s;
  if (rules->pointthreshold > 0) {
    if (force_sq > static_cast<float>(rules->pointthreshold)) {
      s = static_cast<float>(part_point_hit(fighter, part));
    } else {
      s = 0;
      const float level = force_sq / static_cast<float>(rules->pointthreshold);
      *hit = level < PARTIAL_HIT_CAP ? level : PARTIAL_HIT_CAP;
    }
  } else {
    s = force_sq * static_cast<float>(part_point_hit(fighter, part));
  }

  p->injury += s;
  if (other != -1 && other != fighter) {
    players[other].score += s;
  } else {
    // Striking oneself or being struck by no one costs one's own score.
    p->score -= s;
  }
  if (part == BODY_HEAD) p->head_hit_sum += force_sq;
  return s;
}

static bool is_fighter_index(int fighter) { return fighter >= 0 && fighter < MAX_PLAYERS; }

void process_impacts(int frame) {
  const int count = impact_count < MAX_IMPACT_RECORDS ? impact_count : MAX_IMPACT_RECORDS;
  for (int i = 0; i < count; i++) {
    ImpactRecord *r = &impact_records[i];
    const dReal *f = r->feedback.f1;
    const float force_sq = static_cast<float>(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    const int ground1 = r->fighter2 == -1 && r->other_kind == GEOM_GROUND;
    const int ground2 = r->fighter1 == -1 && r->other_kind == GEOM_GROUND;
    const float rel_speed = static_cast<float>(r->rel_speed);

    const float s1 = score_contact(r->fighter1, r->fighter2, r->part1, ground1, r->pos, force_sq, rel_speed);
    const float s2 = score_contact(r->fighter2, r->fighter1, r->part2, ground2, r->pos, force_sq, rel_speed);
    SIM_EVENT(part_struck, frame, r->fighter1, r->part1, s1, force_sq);
    SIM_EVENT(part_struck, frame, r->fighter2, r->part2, s2, force_sq);

    if (ground1 || ground2 || !(force_sq > 0.1)) continue;
    if (s1 > s2 && is_fighter_index(r->fighter1)) {
      spawn_blood_drop_at(r->fighter1, r->part1, r->vel_cross, r->pos[0], r->pos[1], r->pos[2]);
    } else if (is_fighter_index(r->fighter2)) {
      spawn_blood_drop_at(r->fighter2, r->part2, r->vel_cross, r->pos[0], r->pos[1], r->pos[2]);
    }
  }
  impact_count = 0;
}
