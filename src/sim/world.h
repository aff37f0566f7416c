// Building and destroying the physics world: fighters with their bodies, geoms,
// hinges and joint spheres, their ghost copies, grounds, objects and the pick ray.
#pragma once

#include "sim/blood.h"
#include "sim/records.h"

// Per-slot constants of the four fighter records.
struct FighterSlot {
  const char *name;
  float offset[3];
  int colour_index;
};
extern const FighterSlot fighter_slots[MAX_PLAYERS];

// Builds a new world from def (copied whole into the live definition first).
void init_world(const WorldDef *def);
// init_world of the default world definition (records.h).
void init_default_world();
// Destroys the world and everything in it. ODE itself stays open.
void destroy_world();
// After a physics failure (sim/ode_setup.h): throws the world away and builds it
// afresh from the live definition, its objects in their defined poses. Each fighter
// record comes back as the failure found it (name, looks, scores, injuries, breaks,
// grips, plans), with the new world's handles and its hands sized to their grips;
// where the bodies stand is the caller's (collide_and_step puts back the state its
// step started from). What ODE may no longer take is left to it rather than
// destroyed: of a world whose collision failed (locked_space, the space it left
// mid-collide; null when none), that space with its geoms and the bodies they ride
// on, the rest released; of any other, only the step's own threading; a destroy
// that fails again leaves the rest. No handle of the old world stays in any record.
// Past FAILED_WORLDS_MEMORY_LIMIT kept, and on a failure while the fresh world is
// built, the game ends (end_after_ode_failure).
void replace_failed_world(dSpaceID locked_space);
// What the failed worlds of one run may keep of ODE's memory. A world whose
// collision failed keeps about 0.3 MB for two fighters (its locked space with the
// fighters' geoms and bodies and the blood drops'; its step's working memory, 3.8 MB
// after a minute of play, and the rest are released), one whose solver failed a
// few kilobytes (its step's threading). Real play meets a failure rarely (none in
// hundreds of seeded matches at the floors, sim/README.md): a run past a hundred
// failed collisions plays something that fails the physics again and again, and
// ends as a fresh world that cannot be built ends it, rather than grow.
constexpr long FAILED_WORLDS_MEMORY_LIMIT = 32L << 20;
// 1 while a physics world exists.
int world_exists();
// The geoms the main collision space of the fullest world holds: the ground, the
// pick ray, two fighters' bodies and joint spheres, every object a mod may define,
// the markers of its joints and the blood drops.
constexpr int MAIN_SPACE_GEOMS = 2 + MAX_FIGHTERS * (NUM_BODIES + NUM_JOINTS) + MAX_ENV_OBJECTS + MAX_ENV_JOINTS +
                                 NUM_BLOOD_DROPS;
// Puts the main collision space back in the order the world was built with, every
// geom marked moved as in a fresh world, so that a match collides its pairs in the
// same order whatever the world played before. Every match start calls it; nothing
// when no world stands.
void reset_collision_order();

// A body whose shape, sides and density give no usable mass gets the built-in
// body's shape, sides and density, all three, in bodies (one line on stderr) before
// it is built.
void build_fighter(BodyDef *bodies, const JointDef *joints, int record, const char *name,
                   dSpaceID space, uint64_t category, float x, float y, float z, uint64_t collide_mask);
// Gives every body its mass; 0, or 1 when a body geom has an unknown class.
int set_fighter_masses(int record);
// Puts every built fighter back into its unbroken start condition, in place.
void reset_fighters();
void reset_fighters_if_any();
// Copies the compiled-in colour scheme into def and sets ground friction 10000.
void reset_world_def_tail(WorldDef *def);
