// Cosmetics and effects, partly placeholder. The real subsystem (hair drawing,
// flames, body-part models and the drawing strategies) replaces the rest of this
// file; applying the records (cosmetics/apply_customs.h), the limb trails
// (cosmetics/trails.h) and the hair simulation (cosmetics/hair.h) are built.
// Until then the drawing strategies draw nothing.
#pragma once

#include <ode/ode.h>

#include "cosmetics/apply_customs.h"
#include "cosmetics/belts.h"
#include "cosmetics/bool_func.h"
#include "cosmetics/hair.h"
#include "cosmetics/hair_params.h"
#include "cosmetics/trails.h"

struct Player;

// ---- drawing strategies: cosmetics/bool_func.h ----

// ---- hair: cosmetics/hair.h, its parameters cosmetics/hair_params.h ----

// Hair::reset of the hair of every fighter of the game that wears hair (0 and 1).
void reset_all_hair();

// ---- customisations ----

// The limb trails (created, reset, stepped, drawn, lit for the shop, applied from
// the record): cosmetics/trails.h.
// The flame particle systems with their textures, created by each renderer's
// constructor and deleted by Render::release. The placeholder has none, so there is
// nothing to create or delete.
void create_flame_systems();
void destroy_flame_systems();
// Applying the records (apply_all_customs, reload_listed_customs and their steps):
// cosmetics/apply_customs.h.
// Both incoming records and the records of fighters 0 and 1 cleared (their
// models' shapes freed).
void clear_customs();
// The local user's "custom/<folder>/equipment.dat" (folder from
// user_folder_name_hook) into the equipment record; a missing file, no user or a
// folder name is_safe_path refuses leaves the record as it is.
void load_user_equipment();
// The equipment record written there (folders created); 1 when refused or failed.
int save_user_equipment();
// At log-in: the interface sound set (2) from the user's own folder.
void load_user_sounds();


// What cosmetics asks of the application, which installs both at start-up (null:
// no sound set loads). load_sound_set_hook loads a whole set (0 and 1 the
// fighters', 2 the interface set) from the player folder `name` with the defaults
// of `voice`; user_folder_name_hook gives the local user's folder under custom/.
extern int (*load_sound_set_hook)(int set, const char *name, int voice);
extern const char *(*user_folder_name_hook)();

void clear_turn_alert_flag();

// ---- belts, user flags, money: cosmetics/belts.h ----
