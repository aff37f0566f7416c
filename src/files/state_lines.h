// Body-state lines: a fighter's live physics state as protocol text lines (POS,
// QAT, LINVEL, ANGVEL, CRUSH, FRACT, HINGEFMAX, HINGEVEL, JOINT, GRIP) or as the
// fixed-point block twins P_POS, P_QAT, P_LINVEL and P_ANGVEL that the replay reader
// takes; the movable environment objects likewise (ENV, P_ENV). Beside them: the
// readers of single-body state lines into a fighter's staged network state, three
// readers of tag-like attribute texts, a text dump of every fighter record's physics
// and the release of the simulation's world and recorded frames. Main thread only.
#pragma once

#include "sim/records.h"

constexpr int STATE_LINE_SIZE = 2048;  // bytes of every line buffer, terminator included
// A text value beyond this magnitude (an exploded body) is written as the bound, so
// that every line keeps all its values within STATE_LINE_SIZE; NaN is written as 0.
constexpr double STATE_TEXT_BOUND = 1e9;

// Block framing: the text "WORD id;" and a NUL, a little-endian count word (the
// block's words including the count), the values as little-endian value x 1e6
// truncated (saturated to the int32 range, NaN 0), then a line feed.
constexpr int BLOCK_TRIPLE_WORDS = 1 + NUM_BODIES * 3;  // 64
constexpr int BLOCK_QUAD_WORDS = 1 + NUM_BODIES * 4;    // 85
constexpr int BLOCK_VALUES_MAX = 511;

// Movable environment objects carried by ENV and P_ENV: the first 39 in object-number
// order, as many as one block of 511 values holds (13 values each).
constexpr int ENV_OBJECT_VALUES = 13;
constexpr int ENV_LINE_MAX_OBJECTS = BLOCK_VALUES_MAX / ENV_OBJECT_VALUES;  // 39
constexpr int ENV_LINE_SIZE = 16 + ENV_LINE_MAX_OBJECTS * ENV_OBJECT_VALUES * 21 + 2;
constexpr int ENV_BLOCK_SIZE = 16 + 4 * (1 + ENV_LINE_MAX_OBJECTS * ENV_OBJECT_VALUES) + 1;

// Fills the ten text lines of fighter record `player` (each buffer STATE_LINE_SIZE
// bytes, each line ended by a line feed). 0; 1 with every buffer emptied when the
// record is not built.
int build_state_lines(int player, char *angvel, char *qat, char *pos, char *linvel, char *crush, char *fract,
                      char *hingevel, char *hingefmax, char *joint, char *grip);

// The same with P_ANGVEL, P_QAT, P_POS and P_LINVEL as blocks (buffers STATE_LINE_SIZE
// bytes; their byte lengths, text, NUL, block and line feed, into the four outputs)
// and the other six as text lines. 0; 1 with empty buffers and lengths 0 when the
// record is not built.
int build_block_state_lines(int player, char *p_angvel, char *p_qat, char *p_pos, char *p_linvel, char *crush,
                            char *fract, char *hingevel, char *hingefmax, char *joint, char *grip,
                            int *angvel_length, int *qat_length, int *pos_length, int *linvel_length);

// "ENV 0;" and 13 values " %.8f" per movable object (position, quaternion, angular
// and linear velocity), then a line feed, into out (ENV_LINE_SIZE bytes). 0.
int build_env_line(char *out);
// The P_ENV block of id 0 with the same values into out (ENV_BLOCK_SIZE bytes); its
// byte length into *length. 0.
int build_env_block_line(char *out, int *length);

// Single-body lines "body a b c [d]" into the staged state of fighter 0 or 1: the
// quaternion (received bit 1), linear velocity (bit 2) or angular velocity (bit 4).
// Lines with a body outside 0..20, too few numbers or another fighter are ignored.
void parse_body_qat_line(int player, const char *text);
void parse_body_linvel_line(int player, const char *text);
void parse_body_angvel_line(int player, const char *text);
// Every fighter of the game: moved (turn_ready) 1, READY 0, every received bit; the
// environment's received state pending.
void mark_all_states_received();

// Attribute readers: the value follows the first occurrence of key and ends at the
// first blank after it, else at the first '/', else at the first '>' (at most 255
// characters are taken). A missing key or a value without any of the three ends
// gives 0, 0, or 1 with nothing copied.
constexpr int ATTRIBUTE_VALUE_MAX = 255;
float read_attribute_float(const char *text, const char *key);
long read_attribute_int(const char *text, const char *key);
// The value as text into out (out_size bytes, always terminated when out_size >= 1;
// cut to fit). 0 found; 1 missing.
int read_attribute_text(const char *text, const char *key, char *out, int out_size);

// Writes every built fighter record's physics state (hinges, muscle states, joint
// feedback, injury, and per body force, torque, velocities, position, mass, muscle
// state and damage) as text to path, through a temporary file renamed into place.
// The caller checks a path from outside. 0 written; 1 with "Unable to open %s %s\n"
// (path, system error text) when it cannot be created, or "Unable to write %s\n".
int dump_physics_state(const char *path);

// Destroys the physics world, then frees the recorded frames (init_game_state
// allocates them again).
void free_simulation_data();
