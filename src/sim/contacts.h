// The collision callback and impact scoring: which geoms touch and how hard they
// push apart, what a touch does besides (blood landings, cut marks, grabs, contact
// triggers), which touches are kept as impact records, and, after the world step,
// how the recorded impacts turn into points, injury, hit values, blood and the
// ground faults that disqualify a fighter.
#pragma once

#include <ode/ode.h>

#include <cstdint>

#include "sim/records.h"

// ODE's dContactBounce | dContactSoftCFM: every contact bounces and is soft.
constexpr int CONTACT_SURFACE_MODE = 20;
// The reused contact buffer; `maxcontacts` is clamped into this range per pair.
constexpr int CONTACT_BUFFER_SIZE = 128;
constexpr int MIN_CONTACTS = 8;
// Contacts of one world step, every pair together: past it the callback makes no
// more, and the step goes on with those it has. Real play stays far below (its
// busiest step has 179, see sim/step.h), and a world of the largest size a mod may
// give (128 objects, each resting on the ground, and the fighters in contact)
// stays below too; bodies set into each other from outside reach it (the 42
// bodies of two fighters on one point would make 3332), and it keeps the
// iterative step of such a world within ten in-contact frame steps.
constexpr int STEP_CONTACT_LIMIT = 1024;
// Impact records per world step; touches beyond push bodies apart but never score.
constexpr int MAX_IMPACT_RECORDS = 16;
// other_kind of a record between two fighter geoms.
constexpr uint8_t OTHER_KIND_NONE = 0xff;

// One recorded touch. ODE fills feedback during the step that follows the collision.
struct ImpactRecord {
  dJointFeedback feedback;  // force and torque on the first body, then the second
  int32_t part1, part2;
  int32_t fighter1, fighter2;  // -1 when not a fighter's geom
  double vel_cross[3];         // v1 x v2; zero when a geom has no body
  double pos[3];
  double rel_speed;  // |v1 - v2|, 0 below 5 or when a geom has no body
  uint8_t other_kind;  // kind of the first non-fighter geom, else OTHER_KIND_NONE
};

extern ImpactRecord impact_records[MAX_IMPACT_RECORDS];
extern int impact_count;

// Zeroes the impact records and their count.
void clear_impact_records();

// Contact joints in the contact group now: what the collision callback made since
// the group was last emptied. The callback makes no more than STEP_CONTACT_LIMIT.
extern int contact_joint_count;
// How deeply the geoms of those contacts stand in each other: each contact's depth
// over the size of the smaller geom of its pair (a sphere's or capsule's diameter,
// a box's shortest side; a ground plane has none), summed over every contact but a
// blood drop's. The same for any scale of bodies a mod gives.
extern double contact_overlap;
// Empties the contact group (the contacts of one step), its count and its overlap.
void empty_contact_group();

// The number of contacts one pair may produce for a `maxcontacts` rule value:
// clamped to MIN_CONTACTS..CONTACT_BUFFER_SIZE (rule lines carry it unclamped).
int contact_limit(int maxcontacts);

// Surface parameters of every contact between two geoms; `a_moves` and `b_moves`
// tell whether each geom has a body. Reads the world definition's ground friction
// and surface_set.
dSurfaceParameters contact_surface(const GeomInfo &a, bool a_moves, const GeomInfo &b, bool b_moves);

// The near callback for dSpaceCollide: makes the contact joints of one pair in the
// contact group and records the touches that are to be scored. `data` is unused; a
// geom without a GeomInfo makes no contacts.
void collide_callback(void *data, dGeomID a, dGeomID b);

// Scores the impact records of the step just taken (`frame` goes to the replay
// cache) and empties them. Call after the world step (collide_and_step).
void process_impacts(int frame);

// Scores one side of an impact: `fighter`'s `part` was struck by `other` (-1 for no
// fighter); `ground` non-zero for a ground-plane touch. Returns the points given;
// 0, with nothing changed, for a fighter, other or part index that is not valid.
float score_contact(int fighter, int other, int part, int ground, const double pos[3], float force_sq,
                    float rel_speed);
