// Writers of mod-language text: the current rules, a dump of a world definition,
// the complete mod the editor reloads, and the editor's export of what a mod
// changes. Each writes to a temporary name beside the target and renames it only
// after a clean close, so a failed write leaves the old file untouched.
//
// The paths are at most MOD_WRITE_PATH_SIZE - 1 characters. The console's
// exportrules and exportworld (and the script's export) hand theirs with the guest
// that named them; the editor's save and typed export name are the game's own.
#pragma once

#include "sim/file_policy.h"
#include "sim/records.h"
#include "sim/rules.h"

constexpr int MOD_WRITE_PATH_SIZE = 512;

// Each returns 0 when written; 1 after "Unable to open %s %s" (the target cannot be
// created, or its name is too long) or "Unable to write %s %s" (a write, the close
// or the rename failed; the temporary file is removed), both through mod_error.

// export_rules and export_world write a name a guest gave, through the file policy
// as guest's (a refused name cannot be created: ENOENT).
// "gamerule" and the 25 rules of the running game, CR LF line ends. def is unused.
int export_rules(FileGuest guest, WorldDef *def, const char *path);
// World friction, every fighter's body parts and joints, the defined objects and
// the enabled object joints of def.
int export_world(FileGuest guest, WorldDef *def, const char *path);
// A match or a reaction time of 0 frames is no game: the mod files hold these
// values in their place.
constexpr int SAVED_MATCHFRAMES_FOR_ZERO = 500;
constexpr int SAVED_REACTIONTIME_FOR_ZERO = 15;
// Puts those values on rules where matchframes or reactiontime is 0. The writers
// below do it on the mod rules before writing; the mod editor does it on the rules
// its test games run, so that the file and the game agree.
void apply_saved_rule_defaults(RuleSet *rules);
// The whole mod, every value, to path (".kmm" appended unless the path holds it).
// First applies apply_saved_rule_defaults to the mod rules, and marks objects
// 18..128 static in def itself.
int save_mod(WorldDef *def, const char *path);
// save_mod's layout with only what differs from the defaults for fighters and most
// object values; reports "Exported mod to: %s" after the file is in place.
int export_mod_changes(WorldDef *def, const char *path);
