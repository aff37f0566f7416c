// Starting games: the one entry through which every game begins (local, online,
// from a replay's or the server's NEWGAME line, from a script), the mod editor's
// variant, and the restart of the current match in the current world.
//
// A new game rebuilds the physics world only when something about it changed: the
// rules, a mod that failed before, RPG bodies, an online game, or a world a replay
// left behind. Otherwise the world is kept and only reset, which is much cheaper
// and gives the same start.
#pragma once

#include "sim/load_status.h"
#include "sim/rules.h"

struct Bout;

constexpr int LOADED_MOD_NAME_SIZE = 256;

// The mod the current world was built from ("classic" for the built-in world). A
// single blank after a replay's game start: no mod name equals it, so the next game
// loads its mod again. Empty before the first game.
extern char loaded_mod_name[LOADED_MOD_NAME_SIZE];
// 1 after a named mod failed to open (the default world stands in for it), 0 after
// one opened. While it is set every new game rebuilds the world.
extern int mod_load_failed;

// The frame tick before which Space does nothing in a replay (the keyboard sets
// it when Space restarts a finished match); a new game clears it. 0: no block.
void set_space_block_until(int frame_tick);
int get_space_block_until();

// Starts a game. mode 1 online, 0 offline. keep_recording 1 keeps the recorded
// frames and the replay state (a replay's own NEWGAME line) and makes the next game
// reload its mod. from_server 1 when the rules come from a NEWGAME line; the local
// rules are then left alone, and the line's values play whatever world stood before
// (the built-in world's preset, which its reader put under the line, is not put
// over it again). A local game (offline, no line) is played on the world its rules'
// mod names and leaves what it plays in the local rules: on another world than the
// one the local rules were last played on (sim/rules.h: a mod chosen, the start's
// own mod) the world's own rules, the mod read again even when it is on show (the
// built-in world: the offline preset), kept rules kept; otherwise the rules as
// given, whatever world a replay's or a room's game built before. The record
// behind rules is overwritten with the rules in force afterwards; a null rules
// starts with the current rules.
void init_new_game(int mode, int keep_recording, RuleSet *rules, int from_server);
// The mod editor's new game: as init_new_game, but always on the built-in world
// definition, with no teams, RPG bodies, recording reset, customisations or
// match_begin hook.
void restart_game_with_rules(int mode, int keep_recording, RuleSet *rules, int from_server);
// Restarts the current match in the current world, nothing rebuilt; the world
// collides in the order it was built with, as at a new game (reset_collision_order),
// so that a match played again is the match of its first pass. keep_placement 1
// leaves the fighters where and as they are (no reset, no placement).
void restart_match(int keep_placement);

// The beginner test of a bout list: the entry of own_client_id among its first
// count has a qi above 18 (its player is no beginner any more).
bool bout_list_past_beginner(const Bout *list, int count, int own_client_id);

// Empties every fighter's opener record (its move text).
void clear_opener_records();
// At frame 0 outside a replay, writes every fighter's opener record from its coming
// joint states and grips; nothing otherwise.
void build_opener_records();

// ---- worlds from mods ----

// The names of the game's own world ("classic", "default", empty and the like):
// games on them are built from the compiled-in definition, no file is opened.
bool is_builtin_mod(const char *mod);
// Destroys the world and opens mod: built from the mod's definition (0), or, when it
// does not open, from the default definition (1). A built-in name builds the default
// definition without opening or reporting anything (0). status (optional) as
// open_mod_file.
int reload_world_with_mod(const char *mod, LoadStatus *status = nullptr);
// Opens mod without building anything; 0 when it opened, else 1. A name that is not
// a safe relative path is reported as a missing mod. status (optional) gets the
// outcome with the report that was printed (open_mod's).
int open_mod_file(const char *mod, LoadStatus *status = nullptr);
// Forgets which mod the world was built from, so that the next game loads its mod
// again.
void clear_loaded_mod_name();
