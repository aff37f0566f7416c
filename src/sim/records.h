// The static records the whole simulation stands on: the compiled-in fighter, the
// world definition a mod fills, the handles of the live physics world, the user data
// of every geom, and the fighter records. All are global and single-threaded; they
// are rebuilt by every new game and never freed.
#pragma once

#include <ode/ode.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "options/closed.h"
#include "options/guest_writes.h"
#include "sim/customs.h"

constexpr int NUM_BODIES = 21;
constexpr int NUM_JOINTS = 20;
constexpr int NUM_PARTS = NUM_BODIES + NUM_JOINTS;  // 0..20 bodies, 21..40 joint spheres
constexpr int MAX_PLAYERS = 4;                      // fighters, then their ghost copies
constexpr int MAX_FIGHTERS = 2;
constexpr int MAX_ENV_OBJECTS = 128;
constexpr int MAX_ENV_JOINTS = 16;
constexpr int COLOUR_SCHEME_SIZE = 366;
constexpr int NAME_SIZE = 32;

enum BodyIndex {
  BODY_HEAD, BODY_BREAST, BODY_CHEST, BODY_STOMACH, BODY_GROIN,
  BODY_R_PECS, BODY_R_BICEPS, BODY_R_TRICEPS, BODY_L_PECS, BODY_L_BICEPS, BODY_L_TRICEPS,
  BODY_R_HAND, BODY_L_HAND, BODY_R_BUTT, BODY_L_BUTT, BODY_R_THIGH, BODY_L_THIGH,
  BODY_L_LEG, BODY_R_LEG, BODY_R_FOOT, BODY_L_FOOT,
};

enum JointIndex {
  JOINT_NECK, JOINT_CHEST, JOINT_LUMBAR, JOINT_ABS, JOINT_R_PECS, JOINT_R_SHOULDER,
  JOINT_R_ELBOW, JOINT_L_PECS, JOINT_L_SHOULDER, JOINT_L_ELBOW, JOINT_R_WRIST,
  JOINT_L_WRIST, JOINT_R_GLUTE, JOINT_L_GLUTE, JOINT_R_HIP, JOINT_L_HIP, JOINT_R_KNEE,
  JOINT_L_KNEE, JOINT_R_ANKLE, JOINT_L_ANKLE,
};

enum Shape { SHAPE_SPHERE = 0, SHAPE_BOX = 1, SHAPE_CAPSULE = 2 };

// The scale along each axis a body-part model fitted to a body of `shape` and
// `sides` is drawn at: a sphere's radius on every axis, a capsule's radius, radius
// and length, a box's sides; 1 for any other shape. One table for the drawing, the
// charge and the bound a model meets at its load.
inline void shape_model_scale(int shape, const float sides[3], float scale[3]) {
  scale[0] = scale[1] = scale[2] = 1.0f;
  if (!sides) return;
  switch (shape) {
    case SHAPE_SPHERE: scale[0] = scale[1] = scale[2] = sides[0]; break;
    case SHAPE_CAPSULE: scale[0] = scale[1] = sides[0], scale[2] = sides[1]; break;
    case SHAPE_BOX: for (int i = 0; i < 3; i++) scale[i] = sides[i]; break;
    default: break;
  }
}
enum Material { MATERIAL_FLESH = 0, MATERIAL_STEEL = 1 };

// Flag bits of body, joint and environment-object definitions.
enum DefFlag {
  FLAG_HAND = 1,
  FLAG_CUT_2 = 2,
  FLAG_CUT_4 = 4,
  FLAG_STATIC = 8,
  FLAG_NO_GRAB = 0x10,
  FLAG_RULE_20 = 0x20,
  FLAG_RULE_40 = 0x40,
};

enum MotorState { MOTOR_NONE = 0, MOTOR_FWD = 1, MOTOR_BACK = 2, MOTOR_HOLD = 3, MOTOR_RELAX = 4 };

// Collision categories and masks, one bit per kind of thing in the world.
enum : uint64_t {
  CAT_FIGHTER_0 = 1,
  CAT_FIGHTER_1 = 2,
  CAT_DYNAMIC_OBJECT = 16,
  CAT_STATIC_OBJECT = 32,
  CAT_BLOOD = 64,
  CAT_GROUND = 128,
  CAT_GHOST_0 = 256,
  CAT_GHOST_1 = 512,
  CAT_GHOST_OBJECT = 4096,
  MASK_FIGHTER_0 = 50,    // static and dynamic objects, fighter 1
  MASK_FIGHTER_1 = 49,    // static and dynamic objects, fighter 0
  MASK_GHOST_0 = 4640,    // 32, 4096, ghost 1
  MASK_GHOST_1 = 4384,    // 32, 4096, ghost 0
  MASK_DYNAMIC_OBJECT = 8127,
  MASK_GHOST_OBJECT = 8096,
  MASK_STATIC = 0,
  MASK_BLOOD = 128,
  MASK_DETACHED = 191,
};

// Contact-trigger settings of a body, joint or environment object.
struct TriggerDef {
  int trig_id;
  int trig_mask;
  int trig_action;
  int8_t trig_sound;
  uint8_t sound_played;
  uint8_t spare;
  uint8_t colour_set;
  uint8_t colour_shown;
  float trig_color[4];
};

// Each definition the game draws from carries its mark (options/guest_writes.h): a
// script's change through the world's setters (sim/world_writes.h) makes it the
// script's, drawn at the scripts' expense (script/lua/lua_guest_shapes.h), and the
// mark lives exactly as long as the value the script set: a rebuilt world copies
// both, a mod read afresh clears both. The fields those setters guard and a stop
// puts back are closed (options/closed.h): every writer, the Mod Maker's pages and
// the mod reader included, goes through DefinitionWriter (sim/world_writes.h).
// Each definition's closed fields are its list below, one line a field (an
// object's is applied to the running match by apply_<field>, sim/world_writes.cpp).
class DefinitionWriter;
template <typename T>
using DefField = Closed<T, DefinitionWriter>;

// clang-format off
#define KELMORAD_BODY_DEF_CLOSED(X) \
  X(BodyDef, float[3], pos)         \
  X(BodyDef, float[3], rot)         \
  X(BodyDef, float[3], sides)
#define KELMORAD_JOINT_DEF_CLOSED(X) \
  X(JointDef, float[3], pos)         \
  X(JointDef, float, radius)
#define KELMORAD_ENV_OBJECT_CLOSED(X) \
  X(EnvObjectDef, int, flag)          \
  X(EnvObjectDef, double[3], pos)     \
  X(EnvObjectDef, double[3], sides)   \
  X(EnvObjectDef, double, mass)       \
  X(EnvObjectDef, float[4], color)    \
  X(EnvObjectDef, int, visible)       \
  X(EnvObjectDef, double[3], rot)     \
  X(EnvObjectDef, float[3], force)    \
  X(EnvObjectDef, double, bounce)
// clang-format on

struct BodyDef {
  template <typename T>
  using Field = DefField<T>;
  int index;
  const char *name;
  int shape;  // -1 ends a table
  int material;
  KELMORAD_BODY_DEF_CLOSED(KELMORAD_CLOSED_FIELD)  // place, turn (radians), sides
  float alt_sides[3];  // size while a hand grips
  int flag;
  int ground;  // the part touches the ground planes
  float colour[3];
  float force[3];
  float density;
  int thrust_frames;
  float thrust[3];
  TriggerDef trigger;
  int point_hit;
  GuestMark guest_mark;
};

struct JointDef {
  template <typename T>
  using Field = DefField<T>;
  int index;
  const char *name;  // null ends a table
  KELMORAD_JOINT_DEF_CLOSED(KELMORAD_CLOSED_FIELD)  // place, sphere's radius
  float axis[3];
  int body_a, body_b;
  float range_high, range_low;
  float strength;
  float velocity;
  float fracture_high, fracture_low;
  int spare_flag;
  int material;
  float colour[3];
  int flag;
  float density;
  int dm_threshold;
  TriggerDef trigger;
  int point_hit;
  int point_dm;
  GuestMark guest_mark;
};

constexpr int BODY_TABLE_ROWS = NUM_BODIES + 1;
constexpr int JOINT_TABLE_ROWS = NUM_JOINTS + 1;

extern const BodyDef body_definition_table[BODY_TABLE_ROWS];
extern const JointDef joint_definition_table[JOINT_TABLE_ROWS];
// Which body carries each joint's sphere, in the order the spheres are attached.
struct JointSpherePair {
  int joint;
  int body;
};
extern const JointSpherePair joint_sphere_pairs[NUM_JOINTS];
// The compiled-in colour scheme (joint, blood, hold, active hold, relax, active
// relax and body colours as r, g, b triples).
extern const std::array<float, COLOUR_SCHEME_SIZE> default_colour_scheme;

// Offsets into a colour scheme.
constexpr int SCHEME_JOINT = 0;
constexpr int SCHEME_BLOOD = 60;
constexpr int SCHEME_HOLD = 63;
constexpr int SCHEME_ACTIVE_HOLD = 123;
constexpr int SCHEME_RELAX = 183;
constexpr int SCHEME_ACTIVE_RELAX = 243;
constexpr int SCHEME_BODY = 303;

struct EnvObjectDef {
  template <typename T>
  using Field = DefField<T>;
  uint8_t defined;
  uint8_t shape;
  int material;
  KELMORAD_ENV_OBJECT_CLOSED(KELMORAD_CLOSED_FIELD)
  int thrust_frames;
  float thrust[3];
  double friction;
  TriggerDef trigger;
  double recv_pos[3], recv_quat[4], recv_angvel[3], recv_linvel[3];  // game server's state
  GuestMark guest_mark;
};

struct EnvJointDef {
  int active;
  int obj_a, obj_b;
  float pos[3];
  float axis[3];
  float range_high, range_low;
  float strength;
  float velocity;
  int visible;
};

struct WorldDef {
  BodyDef *bodies[MAX_PLAYERS];
  JointDef *joints[MAX_PLAYERS];
  EnvObjectDef objects[MAX_ENV_OBJECTS];
  EnvJointDef env_joints[MAX_ENV_JOINTS];
  uint8_t env_states_pending;
  float colour_scheme[COLOUR_SCHEME_SIZE];
  float ground_friction;
  // 1: the contacts of objects take each object's own bounce and friction (a mod's
  // bounce or friction line, a script's bounce: world_use_object_surfaces), else the
  // ground's. surface_mark: who last turned it on (options/guest_writes.h), so that
  // a stop puts a script's back with the objects' fields.
  int surface_set;
  GuestMark surface_mark;
  int version;
  char message[256];
};

enum GeomKind {
  GEOM_BODY = 0,
  GEOM_JOINT = 1,
  GEOM_ENV_OBJECT = 2,
  GEOM_ENV_JOINT = 3,
  GEOM_BLOOD = 4,
  GEOM_GROUND = 5,
};

struct Player;

// User data of every geom and body; every contact, pick and trigger goes through it.
struct GeomInfo {
  Player *owner;
  int fighter;
  int kind;
  int index;
  int joint;
  int part;
  int slot;
  int drop;
  double friction;
  double bounce;
};

// Room for every geom and body of a world: four fighter records of 41 parts, the
// environment objects and their ghosts, the joint markers, blood drops and grounds.
constexpr int GEOM_INFO_POOL_SIZE = 1024;

struct JointState {
  double speed_sq;
  double high_stop, low_stop;
  double fracture_low, fracture_high;
  float bleed;
  int break_state;  // a BreakState (sim/break_states.h)
  int break_value;  // on a staged copy: the frame its break_state is due at
  int break_event;  // the BreakState of this frame's break, until the recorder takes it
  int cut_mark;     // a BreakState a weapon's cut has asked for, applied at the next check
};

// A replay's GRAB line: "GRAB fighter; a b record c x y z", record 0 or 1.
struct GrabRecord {
  // a, b and c, kept as read: playback acts on none of them.
  int carried[3];
  double anchor[3];
  int valid;
};

struct Emote {
  char text[32];
  int display_ms;
  int deadline;
  int frame;
  int colour;
  int pending;
  float anchor[3];
};

struct NameTag {
  int time_ms;
  float x, y;
};

// How a fighter opened the match. Before the server reports it, text holds the
// fighter's own first-turn joint states as opener letters (the simulation writes
// them); the game server's OPENER line (net/opener.h) replaces the record with the
// opener's name, results and author.
constexpr int OPENER_NAME_SIZE = 32;
constexpr int OPENER_TITLE_SIZE = 64;
constexpr int OPENER_AUTHOR_SIZE = 32;
struct Opener {
  char text[OPENER_NAME_SIZE];  // the opener's name; empty: none yet
  char title[OPENER_TITLE_SIZE];
  char author[OPENER_AUTHOR_SIZE];
  int known;  // 0: only the name is shown
  int wins;
  int losses;
  int draws;
  int value7;  // carried
  int value8;  // carried
  int value9;  // carried
  int has_author;  // non-zero: title and author are shown
};

struct Player {
  int team;
  int turn_ready;
  int batch_slot;
  int colour_index;
  float colour_scheme[COLOUR_SCHEME_SIZE];
  int hud_colour_index;  // the team colour row the HUD draws this fighter's texts in
  int move_count;
  int states_sent;
  int ready;
  double total_mass;
  char name[NAME_SIZE];
  char custom_name[NAME_SIZE];
  Emote emote;
  NameTag name_tag;
  int stance_index;
  dBodyID body[NUM_BODIES];
  dGeomID geom[NUM_BODIES];
  dGeomID joint_geom[NUM_JOINTS];
  JointState joint_state[NUM_JOINTS];
  JointState staged_joint_state[NUM_JOINTS];
  dJointID joint[NUM_JOINTS];
  dJointFeedback joint_feedback[NUM_JOINTS];
  CustomsRecord customs;
  int rpg[6];
  int bet[2];
  dJointID grab_joint[NUM_BODIES];
  int grab_object[NUM_BODIES];
  GrabRecord replay_grab[2];
  GrabRecord net_grab[2];
  dJointFeedback grab_feedback[NUM_BODIES];
  int grip_pending[2];  // l_hand, r_hand: 0 no change, 1 grab, 2 release
  int grip[2];
  int joint_move[NUM_JOINTS];
  int joint_move_time[NUM_JOINTS];
  int rtghost_move_time[NUM_JOINTS];
  int rtghost_move[NUM_JOINTS];
  int rtghost_frame;
  int rtghost_grip[2];
  int is_ghost;
  int not_recorded;
  double staged_qat[NUM_BODIES][4];
  double staged_pos[NUM_BODIES][3];
  double staged_angvel[NUM_BODIES][3];
  double staged_linvel[NUM_BODIES][3];
  double staged_hinge_fmax[NUM_JOINTS];
  double staged_hinge_vel[NUM_JOINTS];
  int staged_flags;
  // bruise and joint_damage form one array of 41 hit values indexed by part number.
  float bruise[NUM_BODIES];
  float joint_damage[NUM_JOINTS];
  float impact;
  float impact_prev;
  float head_hit_sum, head_hit_prev;
  float second_hit[2];
  float injury;
  float pain_prev_injury, hit_prev_injury;
  float hud_hit_level;
  float score;
  int event_count, event_sound, event_played;
  int disqualified;
  int selected_body, selected_body_2;
  int fighter_index;
  int client_id;
  double swoosh_sum[4];
  double swoosh_prev[4];
  uint64_t collide_mask;
  int num_textures;
  int dq_state[3];  // first fault frame, last fault frame, elapsed frames
  Opener opener;
  // Marks that scripts set for the shop and the tutorials: the colour a joint is
  // highlighted in and the tint a body's gradient gave it (red, green, blue).
  float joint_highlight[NUM_JOINTS][3];
  float body_tint[NUM_BODIES][3];

  // The 41 hit values by part number (0..20 bodies, 21..40 joint spheres).
  float *hit_values() { return bruise; }
};

static_assert(offsetof(Player, joint_damage) == offsetof(Player, bruise) + sizeof(float) * NUM_BODIES,
              "bruise and joint_damage must form one array of hit values");

extern Player players[MAX_PLAYERS];
extern int built_fighter_count;

// The handles of the live physics world.
constexpr int WORLD_TABLE_SIZE = 138;
constexpr int WT_PICK_RAY = 130;
constexpr int WT_WORLD = 132;
constexpr int WT_MAIN_SPACE = 134;
constexpr int WT_GHOST_SPACE = 136;
constexpr int WT_CONTACT_GROUP = 137;

struct EnvObject;  // a built environment object (bodies and geoms of a mod's env_obj)
extern void *world_table[WORLD_TABLE_SIZE];
extern dGeomID ground_geom;
extern dGeomID ghost_ground_geom;

extern GeomInfo geom_info_pool[GEOM_INFO_POOL_SIZE];
extern int geom_info_count;
// Hands out the next GeomInfo record of the pool, zeroed with its slot set; null
// when the pool is full.
GeomInfo *next_geom_info();

// Collision words, filled once at start-up by init_game_state.
extern uint64_t category_bits[14];
extern uint64_t fighter_masks[2];  // fighter 0, fighter 1
extern uint64_t ghost_masks[2];    // ghost 0, ghost 1

// ---- accessors (no range checks unless said) ----
Player *get_player(int i);  // null for -1
Player *get_players();
Player *get_ghosts();
dGeomID get_pick_ray();
dWorldID get_world();
dSpaceID get_main_space();
dSpaceID get_ghost_space();
dJointGroupID get_contact_group();
EnvObject *get_env_object(int i);
EnvObject *get_ghost_env_object(int i);
WorldDef *get_world_def();
WorldDef *get_default_world_def();
const JointDef *get_joint_def(int fighter, int joint);
int get_replay_index();
void clear_turn_lock();
void freeze_game_state();

// The joint a body part's hits and breaks belong to.
int joint_for_body(int body);

// ---- fighter construction ----
void attach_joint_spheres(int fighter, const JointDef *joints, float x, float y, float z);
void reattach_hinges(int fighter);
void rotate_body_at_joint_sphere(int fighter, int body, int joint, const float angles[3]);
