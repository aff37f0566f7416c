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

// The smallest size factor, in percent, a fighter is built with: a size below it is
// raised to it where the world is built (apply_rpg_to_world_def), whichever route
// set it (a replay's or a game server's RPG line, a script's set_rpg), and that
// route says so on stderr (say_rpg_raise). A fighter shrunk to 40 % of its size or
// less makes ODE's solver fail its factorising or its normaliser partway through a
// match, which ends the match, and it fails whatever its motors (with speed and
// strength at 1 as at 300), most of all with an endurance of 1, whose joints part
// at the first blow. Seeded whole matches of random moves of both fighters
// (bench/floors_bench.cpp, rows rpg_size; src/sim/README.md's table), sizes
// against every combination of speed, strength and endurance at their ends (1 and
// their most), matches that failed of 100 (the sizes below the floor played with
// the floor taken out):
//
//   sizes x y z              | failed, the combinations in the order speed,
//                            | strength, endurance, each from 1 up
//   15 15 15                 | the first six: 40, 20, 0, 7, 45, 48
//   20 20 20                 | the first four: 22, 0, 7, 2
//   25 25 25                 | 0, 0, 13, 0, 10, 0, 4, 0 (2 of 100 in matches driven
//                            | from outside the game with the other values at 200)
//   30 30 30                 | 0, 0, 8, 0, 6, 0, 0, 0
//   35 35 35                 | 0, 0, 5, 1, 1, 0, 0, 1
//   40 40 40                 | 0, 0, 1, 0, 0, 0, 0, 0
//   45 45 45                 | the two that failed most below: 0 and 0 (the third
//                            | and fifth; the others not played)
//   s and 200, one 200 or    | 0 in each of the 48, for s of 25, 40 and 60
//   more                     |
//   50 (the floor), each of  | 0 in each of the 56; and 0 of 1000 at 50 50 50 in
//   x y z at 50 or 200       | the two that failed most below (speed 1, strength
//                            | 300, endurance 1; speed 300, strength 1, endurance 1)
//   60, 70, 100 (x = y = z)  | 0 in each of the 8
//
// The floor stands 1.25 times the largest size known to fail (40), where no match
// failed of the 7 400 played at it: its smallest parts 3.1 times as hard to turn as
// there (inertia goes with the fifth power of a uniform size), a margin like the
// inertia floor's own over the least inertia known to fail (3.3 times), and 2 times
// as heavy. Sizes from 50 up, which other clients' replays and servers send,
// build as asked.
// Raising rather than refusing keeps every size at or above the floor as it was,
// and a fighter asked smaller still plays as small as the game can build it.
constexpr int32_t MIN_RPG_SIZE = 50;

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
// What every route that sets a fighter's sizes (a replay's or a game server's RPG
// line, a script's set_rpg) says when the record holds sizes the world raises to
// MIN_RPG_SIZE (all three set, one or more below it), one line on standard error:
// "<reader>: RPG <fighter>: x 45 lies below the size floor 50, ...; played at the
// floor". Nothing when no size is raised.
void say_rpg_raise(const char *reader, int fighter, const RpgRecord &record);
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
// (when all three are set, each raised to MIN_RPG_SIZE at least), joint strength and
// speed factors and the dismember threshold. Each ghost copy takes its fighter's
// resulting tables.
void apply_rpg_to_world_def(WorldDef *def);

// Writes the joint-state text: per joint 'f', 'b', 'h' or 'r' (relax and no choice),
// then '+' or '-' for each hand gripping (grip 1) or not.
void joint_states_to_text(const int states[NUM_JOINTS], int grip0, int grip1, char out[JOINT_TEXT_SIZE]);
// Reads it back: 'f' 1, 'b' 2, 'h' 3, 'r' 4, anything else 0; '+' grip 1, '-' grip 2,
// anything else 0. Characters past the end of a short text read as "anything else".
void joint_states_from_text(int states[NUM_JOINTS], int *grip0_out, int *grip1_out, const char *text);
