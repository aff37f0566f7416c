// Applying a fighter's customisation record, read from its item.dat: its body and
// joint textures with their defaults and gradients, icons, the "dq" and ground
// textures, trails, the flame picture, the sound set, the hair and the body-part
// models, all from the fighter's folder "custom/<base name>". Every file of a
// player's folder is read through the file policy (sim/file_policy.h): one that
// leads out of the game folder, through a link even one swapped in after a check,
// counts as missing and the default a missing file gives applies.
// Runs at every new game, when a player is loaded by name, after downloads and
// after the renderer is recreated.
//
// Textures and models belong to the renderer: without one (active_renderer null)
// these functions leave every texture and model alone. Fighters outside 0..1 (the
// fighters that own texture sets) are ignored. Main thread only.
#pragma once

#include "sim/hair_slot.h"

// The new-game step, for fighters 0 .. the game's fighter count - 1. Online
// (online 1): the record the server sent for the fighter replaces its own and is
// stored as its item.dat when a line other than texture choices arrived. Offline:
// while fighter 0's GENDER is 1, the fighter takes the name of the second default
// set ("kelmko", "divir"). Then the whole record is applied and the ghost copy
// takes the fighter's ghost and time colours. Both received records are cleared
// after the last fighter.
void apply_all_customs(int online);
// Every step of applying for one fighter, in order: its item.dat read into its
// record, its ghost copy's ghost colour, textures, icons, the "dq" picture,
// trails, the flame picture, the ground, the sound set, the hair layout and the
// models. The game's own writes (options/guest_writes.h), whoever asks: the strands
// and models it sets are the game's again.
void apply_player_customs(int fighter);
// Gives fighter its default colours back, names it `name` and applies its record;
// when its first hair strand is on while a replay plays, the cached replay frames
// (which hold the old hair) are cleared.
void load_player_customs(int fighter, const char *name);
// Re-applies every fighter of the game. Offline: all of load_player_customs with
// each fighter's current name. Connected to a game server: only when force is
// non-zero, and without the sound set, the name or the colours.
void reload_listed_customs(int force);

// The hair's mode for these 16 strands: active (HAIR_MODE_ACTIVE) when a strand is
// enabled and has a render style, else 0 (no hair).
int customs_hair_mode(const HairSlot slots[HAIR_STRANDS]);

// The interface skin (ui_texture_table's named rows): each picture from
// "custom/<folder>/<name>.tga" when that file opens (through the file policy),
// else from data/textures. A null folder or one that may not be a folder name
// (is_safe_path) takes every picture from data/textures. Nothing without a
// renderer.
void load_player_gui_textures(const char *folder);
// The same from the local user's folder (net/account.h).
void load_user_gui_textures();

// The texture counter reset, then the 21 body parts and the 20 joints.
void load_player_textures(int fighter);
// One body part: its bump map, then its texture from the fighter's folder, or the
// default folder's ("custom/kelm", or "custom/kelmko" for GENDER 1) with the
// part's gradient. A head with no texture anywhere prints
// "set_player_body - corrupt default <built-in name> texture".
void set_player_body(int fighter, int body);
// The two-tone texture when both its colours are set, the icon from the fighter's
// folder and the clan icon of the logged-in account; the loaded flags follow.
void load_player_icons(int fighter);
// "custom/<base name>/dq.tga"; a missing file is not an error.
void load_player_dq_texture(int fighter);

// The fighter's base name when it may become a folder name under custom/
// (is_safe_path), else null: names come from servers and replay files.
const char *safe_base_name(int fighter);
