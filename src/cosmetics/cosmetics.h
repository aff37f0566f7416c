// Cosmetics and effects. Applying the records (cosmetics/apply_customs.h), the
// limb trails (cosmetics/trails.h), the hair simulation (cosmetics/hair.h), the
// drawing strategies with the models and hair they draw (cosmetics/bool_func.h),
// the flames' step (cosmetics/flames.h) and their drawing (cosmetics/flame_draw.h)
// are built; what stays here is the rest of the subsystem's small services.
#pragma once

#include <ode/ode.h>

#include "cosmetics/apply_customs.h"
#include "cosmetics/belts.h"
#include "cosmetics/bool_func.h"
#include "cosmetics/hair.h"
#include "customs/hair_params.h"
#include "cosmetics/trails.h"

struct Player;

// ---- drawing strategies: cosmetics/bool_func.h ----

// ---- hair: cosmetics/hair.h, its parameters customs/hair_params.h ----

// Hair::reset of the hair of every fighter of the game that wears hair (0 and 1).
void reset_all_hair();

// ---- customisations ----

// The limb trails (created, reset, stepped, drawn, lit for the shop, applied from
// the record): cosmetics/trails.h.
// The flame particle systems with their textures (cosmetics/flames.h), created by
// each renderer's constructor and deleted by Render::release: ten contexts of one
// group of at most 10000 particles each, made current, and the two flame textures
// (Texture::init, so a GL context must be current). Creating again keeps what
// exists; deleting drops every live particle.
void create_flame_systems();
void destroy_flame_systems();
// Applying the records (apply_all_customs, reload_listed_customs and their steps):
// cosmetics/apply_customs.h.
// The local user's "custom/<folder>/equipment.dat" (the account's user folder,
// net/account.h) into the equipment record; a missing file, no user or a
// folder name is_safe_path refuses leaves the record as it is.
void load_user_equipment();
// The equipment record written there (folders created); 1 when refused or failed.
int save_user_equipment();
// At log-in: the interface sound set (2) from the user's own folder.
void load_user_sounds();


void clear_turn_alert_flag();

// ---- belts, user flags, money: cosmetics/belts.h ----

// What cosmetics registers below itself at start-up: the game server's MONEY line
// into the local money record, and install_cosmetics_listeners. The application
// calls it once; a second call registers the same again.
void install_cosmetics();
// A restored cache frame puts the fighters' hair back (replay_cache_events); the
// walks over the marks of the fighters' strands and of the trails
// (guest_write_hooks.hair and .trails).
void install_cosmetics_listeners();
// Each renderer's construction makes the limb trails and the flame systems with
// their textures last, its release deletes them last (renderer_events): installed
// by the application's window, whose renderers hold them.
void install_effects_renderer_listeners();
