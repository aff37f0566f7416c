// The scripts' pattern functions: string.find, string.match, string.gmatch and
// string.gsub with the Lua 5.1 library's own results and messages, but bounded.
// The library's matcher recurses once per pattern item that can backtrack, with no
// limit (a pattern of a million "a?" overflows the C stack), and backtracks with no
// count (a*a*a*a*a*b over 20 000 "a" runs for hours inside one call, where the count
// hook never fires). This one stops both with "pattern too complex", and looks at
// the running entry's budget every few thousand steps (lua_budget_check), so that a
// script stuck in a pattern is stopped like one stuck in a loop.
#pragma once

struct lua_State;

// How deep the matcher recurses: each item with a choice left ('?', '*', '+', '-',
// a capture) is one level. Later Lua versions hold their matcher to the same
// figure; no ordinary pattern comes near it.
constexpr int LUA_PATTERN_DEPTH = 200;
// Matching steps one call may take: an item tried at a place of the subject is one;
// the long work inside one (a long set, a balance's scan, a back reference's
// compare, a replacement's text) is counted in steps of about the same time. About
// a third of a second of matching on a current machine; an ordinary gsub over 16 MB
// of text (words and blanks) takes a quarter of them.
constexpr long long LUA_PATTERN_STEPS = 100000000;
// Steps between two looks at the running entry's clock and quit request.
constexpr int LUA_PATTERN_CHECK_STEPS = 8192;

// Replaces find, match, gmatch, gsub (and gfind, 5.1's old name of gmatch) in the
// global `string` table, which must be open. Strings' methods reach the same
// functions: their metatable's __index is that table.
void lua_open_bounded_patterns(lua_State *L);

// The step limit of one call (0: LUA_PATTERN_STEPS). Tests lower it.
void lua_set_pattern_step_limit(long long steps);
