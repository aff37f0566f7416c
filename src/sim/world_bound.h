// The world bound: how far from the origin, how fast, how large and how heavy
// anything in the physics world may be; the cuts every value from outside goes
// through where it enters; and the rule the world step keeps, which brings back
// any body that left the bound. See the README ("The world bound") for the reasons
// of each number.
//
// ODE keeps its assertions in this build and ends the whole game on a value past
// what it takes: its hash space turns geom bounds into integer cells (at most about
// 2.7e8 from the origin for the smallest cells), a quaternion it cannot normalise
// (not finite, or a squared length that underflows to 0 or overflows) fails its
// normaliser at the next set or step, and a mass or size whose inertia underflows
// or overflows fails its factorising a few steps later. Real play stays a hundred
// times inside the bounds of positions, speeds, spin and gravity (measured over the
// shipped replays, mods and scripted matches), and its sizes, masses and forces well
// inside theirs, so no frame of it ever meets the bound.
#pragma once

#include <ode/ode.h>

// ---- the bound ----
// Every coordinate of every body and object within this of the origin (a box).
constexpr double MAX_ENV_COORD = 1e6;
// Object and body sides, joint spheres, object masses (a fighter's part: the
// largest, and its own floor below, see sim/world.cpp), forces and thrusts (each
// component).
constexpr double MIN_ENV_SIZE = 1e-3, MAX_ENV_SIZE = 100;
constexpr double MAX_JOINT_RADIUS = 10;  // a sphere on both fighters overlaps far more
constexpr double MIN_ENV_MASS = 1e-3, MAX_ENV_MASS = 1e6;
// A fighter's part at least this heavy, and at least this hard to turn about each
// of its axes (the smallest diagonal entry of its inertia), both alone and against
// its hardest axis: a part whose turn about one axis is far easier than its
// neighbours' makes the solver fail its factorising within the step, where the
// step rule cannot reach. Chosen from seeded whole matches of random moves
// (tools/physics_runs.h; src/sim/README.md's table, bench/floors_bench.cpp): a
// chest made a needle (sides a a 2) failed at a least inertia of 1e-11 and 3e-11
// and played 300 matches at 1e-10, whatever its ratio (down to 5e-11). No ratio
// failed alone (1e-8 played at an inertia of 1e-6): its floor keeps a needle out
// whatever its weight, far below any fighter's. The parts that play stay above
// both: the compiled-in fighter and the shipped mods 2.5e-4 of mass and 4.2e-7 of
// inertia, the smallest RPG fighter (sizes at their floor, MIN_RPG_SIZE in
// sim/rpg.h) 3.1e-5 and 1.3e-8.
constexpr double MIN_PART_MASS = 1e-12, MIN_PART_INERTIA = 1e-10, MIN_PART_INERTIA_RATIO = 1e-6;
// A hand at least this heavy: a grip widens its box to the grip size while its mass
// stays, and a hand far lighter than that box meets the ground and the other
// fighter with contacts that make ODE's solver fail its factorising partway
// through a match. Seeded whole matches of a mod's hands, random moves and grips,
// each turn's ghost preview watched (src/sim/README.md's table): hands of 5e-7
// failed 19 of 100, of 1e-6 to 5e-5 played 100 each; but matches driven from
// outside the game failed with a mod's hands of 1.00001e-5 (5 of 10) and of
// 1.001e-5 (1 of 10), so the floor stands ten times above the heaviest hands known
// to fail, and played 100 matches at it and at twice it, and 100 at it against each
// combination of RPG speed, strength and endurance at their ends (an RPG fighter's
// own mod sets its hands; bench/floors_bench.cpp's rows rpg_hands). The
// compiled-in hands weigh 2.7e-3, the smallest RPG fighter's 6.7e-4.
constexpr double MIN_HAND_MASS = 1e-4;
constexpr double MAX_ENV_FORCE = 1e6;
// The lever by which an environment object's hinge holds each object: from the
// hinge's anchor to the object's centre, as the mod or a script put them when a
// game is built. A hinge's rows hold the lever, and a long one on a small object
// makes ODE's solver fail (its normaliser, on the object's spin): an object put a
// million units from its hinge failed within the next game. Seeded hinged objects
// of every shape, size, mass, stop and motor a mod may give, 400 a lever, played a
// match each (tools/hinge_levers.h; bench/floors_bench.cpp's rows hinge_lever,
// src/sim/README.md's table): the first failed at 1e5, 14 at 3e5, 30 at 9.9e5,
// none of 1 600 from 1e3 to 3e4 (those that failed: millimetres to centimetres,
// grams, on a post). The bound stands a hundred times below the shortest lever
// that failed, and far past any lever a mod gives in an arena of tens of metres
// (the shipped mods' longest is 0.8). Past it, the object stays where it was put
// and its hinge holds it by a lever of the bound towards it, pulling it in as a
// fighter's joint pulls back a part knocked away from it (sim/joints.h): what the
// mod or the script set stays set, and the object held so is said once a world on
// standard error.
constexpr double MAX_ENV_HINGE_LEVER = 1e3;
// An object's bounce, and a contact's (the product of two objects'): the solver
// asks for the bounce times the speed the pair meets at, which overflows for a
// product near 1e300; anything past 1 already gives energy back.
constexpr double MAX_ENV_BOUNCE = 100;
// The length of a body's linear velocity (units a second) and of its angular
// velocity (radians a second); a hinge's target speed is held to the angular one.
constexpr double MAX_LINEAR_SPEED = 1e4;
constexpr double MAX_ANGULAR_SPEED = 1e5;
// The length of the gravity vector.
constexpr double MAX_GRAVITY = 1e4;
// A quaternion's length: one outside this is no rotation anyone wrote, and ODE's
// normaliser is far from its limits within it.
constexpr double MIN_QUATERNION_NORM = 1e-6, MAX_QUATERNION_NORM = 1e6;
// The physics step a world options file may ask for, in seconds (the game's own is
// 0.006): a much shorter one makes the solver's 1/step terms overflow (ODE fails
// its factorising at 1e-12 and its normaliser below), and no longer one is of use.
constexpr double MIN_STEP_SIZE = 1e-4, MAX_STEP_SIZE = 1;

// ---- values from outside ----
// Each cut returns true when it changed a value. A coordinate that is not a number
// becomes 0; a vector with a component that is not finite becomes 0; a longer one is
// cut to the length, keeping its direction, and lands within it by the cut's own
// measure (each component rounded toward zero where needed), so that the same cut
// made again, by a reader of what was written, changes nothing.
double cut_coordinate(double v);
bool cut_position(double v[3]);
bool cut_position(float v[3]);
bool cut_vector_length(double v[3], double max_length);
bool cut_vector_length(float v[3], double max_length);
// Each component to -max..max (a NaN to 0): forces and thrusts, as the scripts'
// setters take them.
bool cut_components(float v[3], double max);
// A positive value to low..high; anything else is left for the caller's own check.
bool cut_positive(double *v, double low, double high);

// A quaternion ODE normalises safely: finite, of a length within the bound.
bool usable_quaternion(const double q[4]);
// 1 0 0 0 in place of a quaternion that is not usable and not all zeros (four zeros
// are a rotation left out: a short line's rest); true when it did.
bool cut_quaternion(double q[4]);

// ---- values written as text ----
// A value within the bound can read back from its text past it: a speed cut to
// MAX_LINEAR_SPEED and written with six places reads back a millionth longer, and
// a rotation of length just above MIN_QUATERNION_NORM can read back shorter than it.
// Each of these takes a value about to be written with `decimals` places ("%.*f",
// 0..17) and leaves it as the reader's cut above would, pulled just inside the bound
// where its text would read back past it (read as strtod reads it; a float as
// scan_float reads it): a vector shortened by twice the text's last place (a float
// then by its last bits). A rotation within two places of an end of its length
// bound is put at length 1 (the same rotation: ODE normalises it); four zeros (a
// rotation left out) stay zeros. A value whose text reads back within the bound
// stays bit for bit.
void keep_length_readable(double v[3], double max_length, int decimals);
void keep_length_readable(float v[3], double max_length, int decimals);
void keep_quaternion_readable(double q[4], int decimals);

// Setters of a body's state from outside: a value with a component that is not
// finite, or a quaternion of four zeros, is not set (the body keeps its own); any
// other is cut as above (an unusable quaternion sets the identity).
void set_body_position_within_bound(dBodyID body, const double p[3]);
void set_body_quaternion_within_bound(dBodyID body, const double q[4]);
void set_body_linear_vel_within_bound(dBodyID body, const double v[3]);
void set_body_angular_vel_within_bound(dBodyID body, const double v[3]);
// The world's gravity, its length cut to MAX_GRAVITY (not finite: no pull).
void set_gravity_within_bound(dWorldID world, double x, double y, double z);
// A hinge's motor: its maximum force to 0..MAX_ENV_FORCE and its target speed to
// -MAX_ANGULAR_SPEED..MAX_ANGULAR_SPEED (not a number: 0).
void set_hinge_motor_within_bound(dJointID hinge, double fmax, double velocity);
double cut_hinge_force(double fmax);
double cut_hinge_speed(double velocity);

// ---- the step rule ----
// Every body the world holds (the fighter records' parts, the objects and their
// ghost copies, the joints' markers, the live blood drops) that the step moves or
// whose geom the collision sees: a position component past
// MAX_ENV_COORD is held at it and the body stopped (both velocities 0); a position
// component that is not a number becomes 0 and stops the body; a linear or angular
// velocity that is not finite becomes 0, one longer than its bound is cut to it; a
// quaternion that is not usable becomes the identity. The world step runs it after
// it steps (whatever the step made); what comes in between steps is cut where it
// enters. A body within the bound and within what world_reach holds takes one quick
// test and nothing else. Returns the bodies it brought back. Nothing without a
// world.
int keep_world_in_bound();

// The largest values the rule met since a caller last zeroed the record, brought
// back or not: how near the worlds played came to the bound.
struct WorldReach {
  double coordinate;  // |x|, |y| or |z|
  double speed;
  double spin;
  int brought_back;  // bodies the rule changed
};
extern WorldReach world_reach;
