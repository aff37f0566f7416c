// Environment objects, their joints, the ground planes, the pick ray and the
// contact triggers. Every object exists twice: once in the main space and once as
// a ghost copy in the ghost space; both copies share one GeomInfo.
#pragma once

#include <cstdint>

#include "sim/records.h"
#include "sim/world_bound.h"

// What the physics library takes (coordinates, sizes, masses, forces) is the world
// bound's (sim/world_bound.h): a mod's definition beyond it is cut by the mod reader
// or refused here, and the scripts' setters refuse values outside it.

// True when ODE takes a body of that shape (0 sphere, 1 box, 2 capsule), total mass
// and sides: a positive mass with a positive definite inertia.
bool env_mass_usable(int shape, double total, const double *sides);

// What an object is built from: filled from an EnvObjectDef (or, for a joint's
// marker, from the joint's anchor) by create_env_objects.
struct EnvObjectParams {
  dSpaceID space;
  dWorldID world;
  double pos[3];  // taken by reset_pose, not by the constructor
  uint8_t shape;  // 0 sphere, 1 box, 2 capsule
  double sides[3];  // sphere radius [0]; box lengths; capsule radius [0], length [1]
  uint64_t category, collide;
  GeomInfo *info;
  double mass;  // total mass
  float colour[4];
  int visible;
  int material;
  double rot[3];  // Euler angles, radians
  int flag;       // FLAG_STATIC: no body
  float force[3];
  int thrust_frames;  // 0: no thrust
  float thrust[3];
  double friction, bounce;
};

struct EnvObject : EnvObjectParams {
  dGeomID geom;
  dBodyID body;  // null for a static object
  dMass body_mass;

  EnvObject() = default;
  // Builds the geom and, unless static, a disabled body. The block must have passed
  // the checks of create_env_objects: ODE aborts on a bad shape, side or mass.
  explicit EnvObject(const EnvObjectParams &block);
  // Destroys geom and body; the record is left empty.
  void destroy();
  // Sets mass and recomputes body_mass for the shape; the body is not updated.
  void set_mass(double total);
  // Defined pose and rotation, velocities 0, the geom on its body and the body
  // enabled with its mass; the geom enabled.
  void reset_pose();
  // force = 0 and a movable object's body force = 0.
  void clear_force();
  // A movable object's body force := force (set, not added).
  void apply_force();
  // A movable object's body force := thrust when thrust_frames > 0 divides frame.
  void apply_thrust(int frame);
  // Geom to pos, off its body and disabled: how a joint's marker rests.
  void park();
};

struct EnvJointParams {
  dSpaceID space;
  dWorldID world;
  double anchor[3];
  float axis[3];
  float range_high, range_low;
  float strength;
  float velocity;
  int visible;
};

struct EnvJoint : EnvJointParams {
  dJointID joint;

  EnvJoint() = default;
  // A hinge between the bodies of a and b (a static object adds no body, fixing the
  // hinge to the world). a and b must be distinct unless static; the axis non-zero.
  EnvJoint(const EnvJointParams &block, const EnvObject *a, const EnvObject *b);
  void destroy();
  // The hinge anchored at `anchor`, where the mod put it, holding each object by
  // the lever from where it stands; an object a mod or a script put farther than
  // MAX_ENV_HINGE_LEVER (sim/world_bound.h) from it is held by a lever of that
  // length and pulled in to it. Returns those held so, bit k for the hinge's body k.
  int reset_anchor();
};

// The registry beside world_table[0..127]: ghost copies, hinges and their markers.
// Entries are null where nothing was built.
extern EnvObject *ghost_env_objects[MAX_ENV_OBJECTS];
extern EnvJoint *env_joints[MAX_ENV_JOINTS];
extern EnvJoint *ghost_env_joints[MAX_ENV_JOINTS];
extern EnvObject *env_joint_markers[MAX_ENV_JOINTS];

// OR of the trig_action values of every triggering touch since the last clear.
extern int triggered_actions;

// A plane through z = 0 facing up in the main space and in the ghost space.
void create_ground_planes();
// The pick ray of the world table: length 100, touching nothing by itself.
void create_pick_ray();
// Destroys the old objects, then builds every defined object (main and ghost),
// and every active joint with its marker, from the live WorldDef. A definition
// ODE cannot build is skipped with one line on stderr.
void create_env_objects();
// Destroys every object, marker and joint and clears the registry.
void destroy_env_objects();
// Clears the registry and every record without a call into ODE: for a world ODE
// gave up on, whose objects are left to it (sim/world.h).
void forget_env_objects();
// Match start: objects back to their defined pose with forces and trigger states
// cleared, markers parked, joint anchors set again; env_states_pending = 0.
void reset_env_objects();
// Switch the bodies of the main objects, or of their ghost copies, off or on.
void disable_env_objects();
void enable_env_objects();
void disable_ghost_env_objects();
void enable_ghost_env_objects();
// One main object; nothing for an index outside 0..127 or an undefined object.
void disable_env_object(int i);
void enable_env_object(int i);

// The trigger of a body part, joint sphere or object; null for anything else.
TriggerDef *get_trigger(const GeomInfo *info);
// Evaluates a touch between two geoms' records: when each one's mask holds a bit of
// the other's id, their actions join triggered_actions and each trigger's sound
// plays at its first triggering touch since the last reset.
void trigger_contact(const GeomInfo *a, const GeomInfo *b);
// Acts on triggered_actions (1 fighter 0 wins, 2 fighter 1 wins, 3 draw); 1 when it
// recorded a result, 0 otherwise.
int check_triggers();
void clear_triggered_actions();
// Squared distance from (x, y, z) to the first contact point of a and b; -1 when
// they do not touch or a geom is missing. Changes nothing.
double collide_distance_sq(dGeomID a, dGeomID b, double x, double y, double z);
