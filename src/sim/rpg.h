// RPG values: six numbers per fighter slot that resize a fighter's body and change
// its joints' speed, strength and dismemberment threshold; their RPG line; the
// scaling of the compiled-in body and joint definitions; and the 22-character text
// form of a fighter's joint states.
#pragma once

#include <cstdint>

#include "sim/records.h"

// In record order; 0 means "not set".
struct RpgRecord {
  int32_t speed;      // joint velocity factor in percent, 0..RPG_MAX_FACTOR
  int32_t endurance;  // dismember threshold of every joint, 0..RPG_MAX_ENDURANCE
  int32_t strength;   // joint strength factor in percent, 0..RPG_MAX_FACTOR
  int32_t x;          // size factors in percent, 0..RPG_MAX_SIZE each: widths and joint radii,
  int32_t y;          // depth,
  int32_t z;          // heights and arm lengths
};
static_assert(sizeof(RpgRecord) == 6 * sizeof(int32_t), "six integers in record order");

// What an RPG value may be, from 0 up: the RPG line holds each field to it, and so
// does every other route in (a script's set_rpg refuses a value past it).
constexpr int32_t RPG_MAX_FACTOR = 300;
constexpr int32_t RPG_MAX_ENDURANCE = 1000;
constexpr int32_t RPG_MAX_SIZE = 200;

// The smallest size factor, in percent, a fighter is built with: a set size below it
// is raised to it where the world is built. A whole fighter shrunk much below a
// fifth of its height is too light and too small for its joints' motors, and ODE's
// solver then fails its factorising partway through a match and ends the game
// (measured over long driven matches at strength and speed 300: sizes of 15 to 17
// failed, 18 and above played); this keeps a margin above that. Raising rather
// than refusing keeps every size at or above the floor as it was, and a fighter
// asked smaller still plays as small as the game can build it.
constexpr int32_t MIN_RPG_SIZE = 25;

constexpr int RPG_RECORD_COUNT = MAX_PLAYERS;
constexpr int RPG_VALUE_COUNT = 6;
constexpr int RPG_LINE_SIZE = 1024;
// 20 joint characters, two grip characters and the terminator.
constexpr int JOINT_TEXT_SIZE = NUM_JOINTS + 3;

// What an RPG line held outside a value's range, which the line reads as 0 ("not
// set"): each such value named as set_rpg names a value it refuses, "x 250 must lie
// between 0 and 200", several joined by ", ". count 0: every value was in range.
constexpr int RPG_REFUSAL_SIZE = 384;  // six values at their longest
struct RpgRefusal {
  int count;
  char text[RPG_REFUSAL_SIZE];
};

// The record of fighter slot 0..3; null for any other index (callers then do nothing).
RpgRecord *get_rpg_record(int fighter);
// Copies six integers, in record order, into the slot's record. 1 for an invalid
// slot or null values, else 0.
int set_rpg_record(int fighter, const int values[RPG_VALUE_COUNT]);
// Reads x, y, z, speed, endurance and strength (each as "%i": 0x hexadecimal, a
// leading 0 octal) from the text after the payload's first ';' (the whole payload
// when it has none). A missing value keeps its field; afterwards every field outside
// its range becomes 0, and refusal (when given) says which. Never fails; null
// arguments change nothing.
void read_rpg_line(const char *payload, RpgRecord *record, RpgRefusal *refusal = nullptr);
// What the readers of RPG lines (a replay's, a game server's) say of a line's
// refused values, one line on standard error: "<reader>: RPG <fighter>: <the
// refusal>; read as 0 (not set)". Nothing for a line that refused none.
void say_rpg_refusal(const char *reader, int fighter, const RpgRefusal &refusal);
// The RPG line of a slot, in a static buffer of RPG_LINE_SIZE bytes overwritten by
// the next call; an empty text for a null record.
const char *write_rpg_line(int fighter, const RpgRecord *record);

// Fills bodies (BODY_TABLE_ROWS rows) and joints (JOINT_TABLE_ROWS rows) from the
// compiled-in tables, scaled by the size factors (the RPG percentages / 100, all
// positive), and lowered into the frame the fighter is built in.
void scale_body_definitions(BodyDef *bodies, JointDef *joints, float fx, float fy, float fz);
// Prints every body's name, sides and position and every joint's name and position
// (x less 1) to standard output.
void print_body_definitions(const BodyDef *bodies, const JointDef *joints);
// Applies the fighters' RPG records to a world definition before it is built: sizes
// (when all three are set, each raised to MIN_RPG_SIZE at least), joint strength and speed factors and the dismember
// threshold. Each ghost copy takes its fighter's resulting tables.
void apply_rpg_to_world_def(WorldDef *def);

// Writes the joint-state text: per joint 'f', 'b', 'h' or 'r' (relax and no choice),
// then '+' or '-' for each hand gripping (grip 1) or not.
void joint_states_to_text(const int states[NUM_JOINTS], int grip0, int grip1, char out[JOINT_TEXT_SIZE]);
// Reads it back: 'f' 1, 'b' 2, 'h' 3, 'r' 4, anything else 0; '+' grip 1, '-' grip 2,
// anything else 0. Characters past the end of a short text read as "anything else".
void joint_states_from_text(int states[NUM_JOINTS], int *grip0_out, int *grip1_out, const char *text);
