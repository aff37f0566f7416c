// Applying a fighter's customisation record: its body and joint textures with
// their defaults and gradients, icons, the "dq" and ground textures, the sound set
// and the body-part models, all from the fighter's folder "custom/<base name>".
// Runs at every new game, when a player is loaded by name, after downloads and
// after the renderer is recreated.
//
// Textures and models belong to the renderer: without one (active_renderer null)
// these functions leave every texture and model alone. Fighters outside 0..1 (the
// fighters that own texture sets) are ignored. Main thread only.
#pragma once

// The new-game step, for fighters 0 .. the game's fighter count - 1: the names of
// the second default set when fighter 0's GENDER is 1 (offline games), then the
// whole record applied, then each ghost copy takes its fighter's ghost and time
// colours. online is the game's mode (1 = online).
void apply_all_customs(int online);
// Every step of applying for one fighter (textures, icons, floor textures, sounds,
// models), its ghost copy's ghost colour included.
void apply_player_customs(int fighter);
// Gives fighter its default colours back, names it `name` and applies its record.
void load_player_customs(int fighter, const char *name);
// Re-applies every fighter of the game. Offline: all of load_player_customs with
// each fighter's current name. Connected to a game server: only when force is
// non-zero, and without the sound set, the name or the colours.
void reload_listed_customs(int force);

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

// What applying asks of the application (null: no clan icon loads): the name the
// local user logged in with, clan tag included.
extern const char *(*login_user_name_hook)();
