// The per-fighter texture tables and their loaders. Each renderer owns one set of
// Texture objects for fighters 0 and 1; scene drawing, the cosmetics code and the
// scripts reach them through these global tables, which
// publish_renderer_textures refills from every new renderer. The loaders fill a
// fighter's textures from its customisation folder by fixed file-name rules, and
// load the OBJ models of its body parts into its customisation record (the models'
// calls are model_slots.cpp's and model_folders.cpp's).
//
// Loader results: 0 success, 1 failure (fighter, body or joint out of range,
// a refused name, a missing or unreadable file). Each loader takes an optional
// LoadStatus that gets the outcome: the texture's own report (Texture::load), or
// for a refusal before any file "no body part <b> of fighter <f>", "no joint <j>
// of fighter <f>", "no texture of fighter <f>" or "refusing texture <dir>/<name>",
// printed nowhere. Main thread only, with the GL
// context current. A pointer taken from the tables must not be kept across a
// video-mode change.
//
// Every file is read through the file policy (sim/file_policy.h): a loader that
// takes a folder reads it as who gives it (FILE_GUEST_READER for a player's folder,
// FILE_GAME_ITSELF for the game's own default folders); the icons, clan icons and
// models, whose names always come from outside, as FILE_GUEST_READER. A file that
// leads out of the game folder, through a link even one swapped in after a check,
// fails as a missing one.
#pragma once

#include "options/guest_writes.h"
#include "render/render.h"
#include "sim/customs.h"
#include "sim/file_policy.h"
#include "sim/load_status.h"

constexpr int PLAYER_BASE_NAME_SIZE = 64;

extern Texture *head_frame_textures[RENDER_FIGHTERS][HEAD_FRAMES];
extern Texture *body_textures[RENDER_FIGHTERS][RENDER_BODY_PARTS];
extern Texture *body_bump_textures[RENDER_FIGHTERS][RENDER_BODY_PARTS];
extern Texture *object_textures[RENDER_FIGHTERS][RENDER_BODY_PARTS];
extern Texture *joint_textures[RENDER_FIGHTERS][RENDER_JOINTS];
extern Texture *joint_bump_textures[RENDER_FIGHTERS][RENDER_JOINTS];
extern Texture *two_tone_textures[RENDER_FIGHTERS];
extern Texture *icon_textures[RENDER_FIGHTERS];
extern Texture *clan_icon_textures[RENDER_FIGHTERS];
extern Texture *ground_textures[RENDER_FIGHTERS];
extern Texture *dq_textures[RENDER_FIGHTERS];
extern Texture *hair_textures[RENDER_FIGHTERS];

// Copies the renderer's texture pointers into the tables above and its capsule
// rows into capsule_rows (render/bump.h). Loads nothing. A null renderer (one was
// just destroyed) empties the tables.
void publish_renderer_textures(Render *renderer);

// "<dir>/<body name>.tga", case kept (body 4 is "groin").
int render_load_body_texture(int fighter, int body, const char *dir, FileGuest who, LoadStatus *status = nullptr);
// The texture reads its file again at the next load.
int render_unload_body_texture(int fighter, int body);
// A two-colour ramp laid out for the body's shape in the live body definitions;
// bodies 19 and 20 (the feet) always take the foot layout.
int render_set_body_gradient(int fighter, int body, const float a[3], const float b[3]);
// "<dir>/<body name>_bump.tga", case kept.
int render_load_body_bump(int fighter, int body, const char *dir, FileGuest who, LoadStatus *status = nullptr);
int render_unload_body_bump(int fighter, int body);
// "<dir>/j_<joint name>.tga", case kept.
int render_load_joint_texture(int fighter, int joint, const char *dir, FileGuest who,
                              LoadStatus *status = nullptr);
int render_unload_joint_texture(int fighter, int joint);
// "<dir>/j_<joint name>_bump.tga", case kept.
int render_load_joint_bump(int fighter, int joint, const char *dir, FileGuest who, LoadStatus *status = nullptr);
int render_unload_joint_bump(int fighter, int joint);
// Left half colour a, right half colour b. Nothing for a fighter out of range.
void render_set_two_tone_texture(int fighter, const float a[3], const float b[3]);
// "<dir>/<name>/icon.tga", lower-cased; the same name is not read twice.
int render_load_icon(int fighter, const char *name, const char *dir, LoadStatus *status = nullptr);
// "<dir>/clanicon_/<clan>.tga", lower-cased.
int render_load_clan_icon(int fighter, const char *clan, const char *dir, LoadStatus *status = nullptr);
// "<dir>/<name>.tga", lower-cased, composited over white.
int render_load_ground_texture(int fighter, const char *dir, const char *name, FileGuest who,
                                LoadStatus *status = nullptr);
// "<dir>/<name>.tga", lower-cased, alpha kept.
int render_load_dq_texture(int fighter, const char *dir, const char *name, FileGuest who,
                            LoadStatus *status = nullptr);

// Loads "custom/<custom name>/<BODY>.obj" into the fighter's model slot and has the
// active renderer build its mesh; a textured slot also loads "<body>_obj.tga" from
// the same folder. On failure the slot is reset and marked not loaded (1).
// object_loaded is left to the caller on success. status (optional) gets the
// outcome with the stderr line; a texture that did not load leaves it ok with
// its "failed to load" line, and a file there that is no texture the game draws
// is said in the chat once, naming it and why ("Texture custom/kelm/head_obj.tga
// is 256 x 128 pixels: a texture is square, its sides a power of two"). The model
// is bounded at its part's own size (obj_model/obj_model.h): a fitted one
// (dynamic) at its body's size as the game or the mod made it, before any
// script's change (world_body_as_was). It is read within what the fighter's other
// slots leave of its budget (OBJ_FIGHTER_*, each model at the size it was bounded
// at), and refused as soon as its reading passes it, "Model <path> of 1984
// triangles would bring kelm's models to 264128 triangles, more than the 262144
// triangles a fighter's models may hold", "Model <path> holds more than the 10856
// triangles kelm's models have left of the 262144 triangles ...", "Model
// <path> of 4 m^2 would bring kelm's models to 20 m^2, more than the 16 m^2 a
// fighter's models may cover", "Model <path> of 1.5 MiB would bring kelm's model
// files to 32.5 MiB, more than the 32 MiB a fighter's model files may hold" (the
// slot's model it replaces is freed first and counts no more). A file that is not
// there prints "failed to load <path>" each time; a file the loader refuses prints
// the loader's line, which names it and says why, once, and says it in the chat
// (file_notice_hook): the same words of the same unchanged file at the same size
// are said once, whatever drops or repeats its reads (a record of the last 512
// refusals said); the slot keeps the refusal, and the same unchanged file at the
// same size is then refused unread, by any slot, without a line (status still
// gets it, not printed). A refusal by the budget is judged again each time by what
// the fighter then holds: with room the file is read again; the same words are not
// said again, another total is. A folder being read for the fighter is finished
// first without waiting for the reader: what it read is put on, the rest is read
// now (render_load_custom_objects).
int render_load_custom_object(int fighter, int body, LoadStatus *status = nullptr);
// How many refusals the record of what was said holds, the oldest forgotten first:
// a forgotten refusal is said again when its file is met again, never lost. 512
// holds every refusal of a dozen folders whose 21 models and 21 textures are all
// refused (two fighters' own, a replay's and a mod's alternated many times over)
// with room to spare: a refusal is said again only once a player has met 512
// others since. 36 KiB.
constexpr int RENDER_SAID_REFUSALS = 512;
// A fighter's whole folder: every part with an object id loads its model as
// render_load_custom_object does, every other part is emptied, each part in turn
// within the budget the parts before it leave (every part emptied first). Beside
// the frames (render_read_folders_beside_frames) and outside a script's call, the
// parts' files are opened now and read by the model reader's worker
// (obj_model/model_loads.h), the frames going on meanwhile; the models come on
// their parts when render_poll_custom_objects takes the finished folder, and until
// then the parts draw as without a model (render_custom_object_pending). Otherwise
// (a script's call, whose budget the reading is charged to; a tool; a test) read at
// once. A folder read before for the fighter and not yet put on is dropped.
// Beside the frames, each part that asks for the same as in the fighter's last load
// put on whole (the same folder; the part's item.dat line and size; its model file,
// and when textured its texture file, by device, inode, size and modification time,
// named once its time had settled: render/folder_asked.h) gets the model that load
// put on back, drawn all along, its texture loaded again when only that changed;
// the other parts are emptied and read, and the kept ones are judged by the reader
// in their places in the folder's order, unread, so that a part read again that
// now brings more makes the parts after it yield as a whole reading would. A part
// whose model file has the name it had but was named before its time settled gets
// its model back too, drawn, and the reader verifies it in its place: its file read
// and hashed (obj_model_verify), parsed and put on as a changed part only when its
// bytes are no longer its model's. Any other change to the fighter's models forgets
// them. A part emptied drops its renderer mesh too, so that a part waiting for its
// folder's model draws none.
void render_load_custom_objects(int fighter);
// Whether fighters' folders are read beside the frames: the game's main loop turns
// it on, and polls. Turned off, a folder being read is finished as
// render_load_custom_object finishes it.
void render_read_folders_beside_frames(bool beside);
// Puts the oldest folder finished and not yet put on, when still wanted, on its
// fighter's parts: one a call, so that a frame builds at most one fighter's
// meshes. True when one was taken. Main thread, between frames.
bool render_poll_custom_objects();
// True while fighter's body waits for its folder's model.
bool render_custom_object_pending(int fighter, int body);
// The game's end: every folder being read dropped, the one in reading stopped at its
// next chunk, the worker ended.
void render_end_folder_reads();
// Null when the file at path loads as render_load_custom_object loads a fighter's
// model (FILE_GUEST_READER's bounds, and a body part's for a model fitted to the
// smallest of the built-in parts, which no slot draws smaller; its materials looked
// for in its own folder): what a downloaded .obj must be before it replaces one
// (download_checks.model_refusal; a fighter's budget is the slots' load's to meet,
// which the file alone cannot say). Otherwise why not, the words after "refused: ":
// the loader's words on the model as it is ("it covers 9.12 m^2 with its
// triangles, more than ..."), or "it is no model the game reads".
const char *downloaded_model_refusal(const char *path);
// The console's model command: takes each value that is not -1 (colorid only
// 0..129, alpha 0..255 as a fraction of 255, flags as non-zero), loads the OBJ at
// path (materials from "."), builds the mesh and, when textured, loads the texture
// named like the path with its first ".obj" turned into "_obj". 0 and
// object_loaded 1 even when only the texture failed. status (optional) and the lines
// as for render_load_custom_object. The model, its materials and its texture are
// read through the file policy as who's.
int render_load_custom_object_file(FileGuest who, int fighter, int body, const char *path, int colorid,
                                   int alpha, int textured, int dynamic, int partless,
                                   int ghosted, LoadStatus *status = nullptr);
// Frees the slot's shapes and invalidates its texture, and drops the refusals it
// kept; flags, object_loaded and the renderer's mesh stay. A folder being read for
// the fighter is read to its end first, as before every change of its models.
int render_unload_custom_object(int fighter, int body);
// The three above are every way a slot's model changes: each marks the slot as its
// writer's (options/guest_writes.h), a script's call's or the game's, so that a
// model a script loads by any route is charged to the scripts (an unload of a part
// without a model changes nothing and makes no mark). visit on
// every slot of fighters 0 and 1, with the applier that puts back what a slot held
// before a script changed it (the fighter's own model from its folder, or none),
// for guest_write_hooks.body_models (install_render_listeners); every slot put
// back is emptied before any is loaded, so that the fighter's own models come back
// within its budget whatever a script left on its other parts.
void body_models_guest_marks(GuestVisit visit);
// A slot's model as the player or the game had it before a script loaded or
// unloaded one (the slot as it is while it is theirs): whether a model was on the
// part (loaded, with shapes), its measure and the flags it was drawn
// with. What a script's model adds is charged against it.
struct ModelAsWas {
  bool on = false;
  ModelMeasure measure{};
  bool dynamic = false;
  bool ghosted = false;
};
ModelAsWas model_slot_as_was(int fighter, int body);

// The player name without its clan tag, lower-cased, into out
// (PLAYER_BASE_NAME_SIZE bytes).
void player_base_name(const char *player_name, char *out);
