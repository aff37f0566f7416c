// Blood drops and bleeding: a ring of small spheres thrown out of dismembered
// joints, which fly under gravity with a little drag and leave a stain where they
// land. All drops are built with the world and reused in ring order.
#pragma once

#include <ode/ode.h>

constexpr int NUM_BLOOD_DROPS = 256;
constexpr int BLOOD_DROP_LIFE = 50;

struct BloodDrop {
  dGeomID geom;      // sphere in the main space
  dBodyID body;
  int life;          // BLOOD_DROP_LIFE when spawned; 0 = free
  int colour_index;  // colour_table row; 0 = use the default blood colour
  float colour[3];   // r, g, b of colour_index
  int part;          // part number it came from (21 + joint for a bleeding joint)
  int owner;         // fighter index
  float radius;      // drawn radius
  float base_size;   // size factor fixed at creation
};

extern BloodDrop blood_drops[NUM_BLOOD_DROPS];
extern int blood_ring_index;
extern float default_blood_colour[3];

// Set by the application from the "shaders" option: while non-zero, a landed
// drop's stain colour is read again from the owner's colour row and clamped to 1.
// The core reads no options itself, so the app mirrors this one flag here.
extern int blood_clamp_colour;

// A drop's sphere collides only while its body moves: a drop at rest has both off,
// so that the 256 spheres cost the collision pass nothing until they are thrown.

// Builds the 256 drops in the current world, once per world (world construction):
// each with its body, sphere geom and GeomInfo record, at rest. Nothing without a
// world.
void create_blood_drops();
// Destroys the drops' geoms and bodies and forgets them; called by destroy_world
// before the space and the world go.
void destroy_blood_drops();
// Forgets the drops without a call into ODE (a world ODE gave up on).
void forget_blood_drops();
// Parks and disables all drops and clears the landed-blood amount (new game, restart).
void reset_blood_drops();
// Throws the next drop of the ring from pos + base_size along dir at speed, with its
// radius scaled by size.
void spawn_blood_drop(int fighter, int part, const double pos[3], const double dir[3],
                      double speed, double size);
// Places the next drop of the ring at rest at (x, y, z); radius unchanged.
void spawn_blood_drop_at(int fighter, int part, const double vel[3], double x, double y,
                         double z);
// The bleeding rule for one dismembered joint; called every frame per bleeding joint.
void bleed(int fighter, int joint);
// Air drag on every live drop.
void apply_blood_drag();
// Bookkeeping, replay cache entry and stain of drop `drop` touching the ground;
// impact is the drop's squared speed. An index outside the ring is ignored.
void blood_drop_landed(int drop, double impact);
// Puts a drop at rest: its body and its sphere off (nothing for a drop without body).
void park_blood_drop(BloodDrop *d);
// Every drop at rest (a ghost preview starts); then the live ones (life above 0)
// moving again when it ends.
void disable_blood_drops();
void enable_live_blood_drops();
// Ages every drop with an enabled body; a drop whose life was already 0 is disabled.
void age_blood_drops();
// Drop i (0..255); null outside the ring.
BloodDrop *get_blood_drop(int i);
double get_blood_amount();
// Sets the landed-blood amount and zeroes the hit count.
void set_blood_amount(double amount);
int get_blood_hit_count();
void set_default_blood_colour(const float rgb[3]);
// Writes value into colour_index of all drops (0 = all use the default colour).
void set_blood_custom_colour(int value);
