// How the fighter functions of the scripts' interface read their arguments and
// check their indices (lua_fighter_api.cpp, lua_fighter_look_api.cpp); the drawing
// and game-control functions check players, bodies and joints with the same ones.
//
// Numbers read as integers are converted toward zero; a number outside the 32-bit
// range, or NaN, reads as the lowest 32-bit integer, which every range check
// refuses. Range checks compare as unsigned numbers, so negative indices fail them.
// Each check that fails raises through lua_usage_error and does not return.
#pragma once

#include <cmath>

#include "script/lua/lua_api.h"
#include "script/lua/lua_checks.h"
#include "sim/game_state.h"
#include "sim/records.h"
#include "sim/rules.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace lua_args {

using lua_checks::below;
using lua_checks::check_int;
using lua_checks::set_integer;
using lua_checks::set_number;
using lua_checks::set_string;
using lua_checks::set_xyz;
using lua_checks::to_int;

// A number as the single-precision value the game stores; beyond the float range
// it becomes an infinity (which read_finite refuses).
inline float check_float(lua_State *L, int arg) {
  return lua_checks::to_float(luaL_checknumber(L, arg));
}

// Reads n numbers from arg on into out; false when any of them is not a finite
// float (NaN, an infinity, or beyond the float range). The physics library aborts
// its step on such a position, size, force or angle, so callers refuse the call.
inline bool read_finite(lua_State *L, int arg, float *out, int n) {
  bool finite = true;
  for (int i = 0; i < n; i++) {
    out[i] = check_float(L, arg + i);
    if (!std::isfinite(out[i])) finite = false;
  }
  return finite;
}

// The fighters a script may name: the game's count held to the four fighter
// records, not to the two a world builds (fighter_count): a game whose records
// all hold fighters is the scripts' to address too. The records past them hold
// their ghost copies.
inline int record_fighter_count() {
  const int n = get_game_state()->num_players;
  return n < 0 ? 0 : n > MAX_PLAYERS ? MAX_PLAYERS : n;
}

// The listed length of turn (0 first), the rules' list repeating: 0 for a negative
// turn or an empty list (a zeroed rule set), never past the list's 32 entries.
inline int listed_turnframes(int turn) {
  const RuleSet *rules = get_rules();
  int count = rules->turnframes_count;
  if (count > RULE_TURNFRAMES_MAX) count = RULE_TURNFRAMES_MAX;
  if (count < 1 || turn < 0) return 0;
  return rules->turnframes[turn % count];
}

// The range texts of a function: most use the lower-case ones; the query functions
// whose usage text ends in a line break use capitalised ones with that line break.
struct RangeTexts {
  const char *player;
  const char *body;
  const char *joint;
  const char *hand;
};
inline constexpr RangeTexts kLowerTexts = {"player index out of range", "body index out of range",
                                           "joint index out of range", "invalid hand id"};
inline constexpr RangeTexts kLineTexts = {"Player index out of range\n", "Body index out of range\n",
                                          "Joint index out of range\n", "invalid hand id\n"};

inline void check_player(lua_State *L, int player, const RangeTexts &t = kLowerTexts) {
  if (!below(player, record_fighter_count())) lua_usage_error(L, t.player);
}
inline void check_body(lua_State *L, int body, const RangeTexts &t = kLowerTexts) {
  if (!below(body, NUM_BODIES)) lua_usage_error(L, t.body);
}
inline void check_joint(lua_State *L, int joint, const RangeTexts &t = kLowerTexts) {
  if (!below(joint, NUM_JOINTS)) lua_usage_error(L, t.joint);
}
// Hands are their bodies: 11 (R_HAND) and 12 (L_HAND).
inline void check_hand(lua_State *L, int hand, const RangeTexts &t = kLowerTexts) {
  if (hand != BODY_R_HAND && hand != BODY_L_HAND) lua_usage_error(L, t.hand);
}

// The player of a function whose first argument is one (at least one argument):
// the count, the player read, then its range.
inline int read_player(lua_State *L, const char *usage) {
  if (lua_gettop(L) < 1) lua_usage_error(L, usage);
  const int player = check_int(L, 1);
  check_player(L, player);
  return player;
}

// What the index after the player names.
enum IndexKind { INDEX_BODY, INDEX_JOINT, INDEX_HAND };
inline void check_index(lua_State *L, IndexKind kind, int index,
                        const RangeTexts &t = kLowerTexts) {
  if (kind == INDEX_BODY)
    check_body(L, index, t);
  else if (kind == INDEX_JOINT)
    check_joint(L, index, t);
  else
    check_hand(L, index, t);
}

// The player and the index of a function that takes those two (at least two
// arguments): the count, both read, then both ranges.
struct PlayerIndex {
  int player, index;
};
inline PlayerIndex read_player_index(lua_State *L, const char *usage, IndexKind kind,
                                     const RangeTexts &t = kLowerTexts) {
  if (lua_gettop(L) < 2) lua_usage_error(L, usage);
  const PlayerIndex a = {check_int(L, 1), check_int(L, 2)};
  check_player(L, a.player, t);
  check_index(L, kind, a.index, t);
  return a;
}

}  // namespace lua_args
