// Per-fighter texture tables and their loaders.
//
// Names that reach a path from outside (a player's customisation name, icon and
// clan names, folders passed by scripts, the console's model path) are checked
// with is_safe_path before any path is formed; a refused name fails exactly like a
// missing file. The file policy then opens the formed path beneath the game folder
// (the "./" of console paths dropped), so a link in a player's folder leads out of
// it to nothing.
//
// How outside values are treated:
// - Fighter, body and joint numbers come from scripts and the console: any
//   outside 0..1, 0..20 and 0..19 gives 1 with nothing read or changed.
// - colorid is taken only when it is a colour_table row (0..129); every other
//   value keeps the slot's colour, since a negative row would later index before
//   the table.
// - An alpha outside 0..255 (other than -1, "unchanged") is clamped into that
//   range, so the slot's alpha always stays a fraction 0..1.
#include "render/fighter_textures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "files/file_notices.h"
#include "render/bump.h"
#include "render/facade.h"
#include "render/folder_asked.h"
#include "obj_model/model_loads.h"
#include "obj_model/obj_model.h"
#include "render/texture.h"
#include "sim/message_types.h"
#include "sim/records.h"
#include "sim/server_lines.h"
#include "sim/util.h"
#include "sim/world_writes.h"

Texture *head_frame_textures[RENDER_FIGHTERS][HEAD_FRAMES];
Texture *body_textures[RENDER_FIGHTERS][RENDER_BODY_PARTS];
Texture *body_bump_textures[RENDER_FIGHTERS][RENDER_BODY_PARTS];
Texture *object_textures[RENDER_FIGHTERS][RENDER_BODY_PARTS];
Texture *joint_textures[RENDER_FIGHTERS][RENDER_JOINTS];
Texture *joint_bump_textures[RENDER_FIGHTERS][RENDER_JOINTS];
Texture *two_tone_textures[RENDER_FIGHTERS];
Texture *icon_textures[RENDER_FIGHTERS];
Texture *clan_icon_textures[RENDER_FIGHTERS];
Texture *ground_textures[RENDER_FIGHTERS];
Texture *dq_textures[RENDER_FIGHTERS];
Texture *hair_textures[RENDER_FIGHTERS];

namespace {

constexpr int kLastColourRow = 129;
constexpr int kPathSize = 512;
constexpr int kFootLeft = 19;
constexpr int kFootRight = 20;

bool fighter_ok(int fighter) { return fighter >= 0 && fighter < RENDER_FIGHTERS; }
bool body_ok(int body) { return body >= 0 && body < RENDER_BODY_PARTS; }
bool joint_ok(int joint) { return joint >= 0 && joint < RENDER_JOINTS; }

// A folder argument: relative, no "..", sub-folders allowed.
bool dir_ok(const char *dir) { return dir && is_safe_path_with_dirs(dir); }
bool name_ok(const char *name) { return name && is_safe_path(name, 0); }

int result_of(bool loaded) { return loaded ? 0 : 1; }

// The reports of the refusals before a file is tried; printed nowhere.
int refuse_slot(LoadStatus *status, const char *what, int index, int fighter) {
  return load_failed(status, nullptr, "no %s %i of fighter %i", what, index, fighter);
}
int refuse_texture(LoadStatus *status, int fighter) {
  return load_failed(status, nullptr, "no texture of fighter %i", fighter);
}
int refuse_name(LoadStatus *status, const char *dir, const char *name) {
  return load_failed(status, nullptr, "refusing texture %s/%s", dir ? dir : "", name ? name : "");
}

// load_exact of "<dir>/<format of name>" into texture, read as who; 1 on any
// refusal.
int load_exact_formatted(Texture *texture, int fighter, const char *dir, const char *format,
                         const char *name, FileGuest who, LoadStatus *status) {
  if (!texture) return refuse_texture(status, fighter);
  if (!dir_ok(dir)) return refuse_name(status, dir, name);
  char request[TEXTURE_NAME_SIZE];
  const int n = snprintf(request, sizeof request, format, name);
  if (n < 0 || n >= static_cast<int>(sizeof request)) return refuse_name(status, dir, name);
  return result_of(texture->load_exact(dir, request, 0, status, who));
}

int unload(Texture *texture) {
  if (!texture) return 1;
  texture->invalidate();
  return 0;
}

ObjModelSlot &model_slot(int fighter, int body) {
  return get_player(fighter)->customs.models[body];
}

// A body in the fighter's live definitions (the compiled-in table before a world
// exists).
const BodyDef &live_body(int fighter, int body) {
  const WorldDef *world = get_world_def();
  if (world && world->bodies[fighter]) return world->bodies[fighter][body];
  return body_definition_table[body];
}

int body_shape(int fighter, int body) { return live_body(fighter, body).shape; }

// The scale along each of its axes a model fitted to the body is drawn at: the
// body's own size as the fit takes it (shape_model_scale), of either size a hand
// takes; as it is (1) for a body of another shape.
ObjScale fitted_scale(const BodyDef &def) {
  if (def.shape != SHAPE_SPHERE && def.shape != SHAPE_CAPSULE && def.shape != SHAPE_BOX) return ObjScale{};
  ObjScale scale = {{0, 0, 0}};
  for (const float *sides : {static_cast<const float *>(def.sides), def.alt_sides}) {
    float axes[3];
    shape_model_scale(def.shape, sides, axes);
    for (int i = 0; i < 3; i++) scale.axes[i] = std::max(scale.axes[i], static_cast<double>(axes[i]));
  }
  return scale;
}

// The body as the game or the mod made it: its definition before a script changed
// it (the live one while none has).
const BodyDef &own_body(int fighter, int body) {
  const BodyDef *was = world_body_as_was(fighter, body);
  return was ? *was : live_body(fighter, body);
}

// The size the model on fighter's body is bounded at: the slot's, fitted to the
// body at the body's own size. A script that scales the body draws the model larger
// and pays for what that adds (scene/guest_charges.h); the player's model is judged
// at its part's size as the game or the mod made the part (a mod that makes the
// fighter larger makes its fitted models larger, and they are judged so), so no
// script's scaling refuses it at the next load.
ObjScale own_scale(int fighter, int body) {
  return model_slot(fighter, body).dynamic ? fitted_scale(own_body(fighter, body)) : ObjScale{};
}

void build_mesh(int fighter, int body, ObjModelSlot *slot) {
  if (active_renderer) active_renderer->build_custom_mesh(fighter, body, slot);
}

// The part's model freed; the slot holds none, and the renderer no mesh of it. A
// part whose object id stands is drawn with the renderer's mesh: kept, the mesh of
// the model freed would be drawn on the part until its next model comes on (the
// last game's fighter's model on this game's fighter while its folder is read).
void free_shapes(int fighter, int body) {
  ObjModelSlot &slot = model_slot(fighter, body);
  ObjShapeList *shapes = slot.shapes;
  ModelSlotWriter::set_shapes(&get_player(fighter)->customs, body, nullptr, ModelMeasure{});
  obj_model_free(shapes);
  if (shapes || (active_renderer && active_renderer->built_serials[fighter][body] != 0))
    build_mesh(fighter, body, &slot);
}

// The customisation name, when it may become a folder name.
const char *safe_custom_name(int fighter) {
  const char *name = get_player(fighter)->custom_name;
  if (memchr(name, '\0', NAME_SIZE) == nullptr) return nullptr;
  return name_ok(name) ? name : nullptr;
}

void clear_published_textures() {
  for (int f = 0; f < RENDER_FIGHTERS; f++) {
    for (Texture *&t : head_frame_textures[f]) t = nullptr;
    for (int b = 0; b < RENDER_BODY_PARTS; b++)
      body_textures[f][b] = body_bump_textures[f][b] = object_textures[f][b] = nullptr;
    for (int j = 0; j < RENDER_JOINTS; j++) joint_textures[f][j] = joint_bump_textures[f][j] = nullptr;
    two_tone_textures[f] = icon_textures[f] = clan_icon_textures[f] = nullptr;
    ground_textures[f] = dq_textures[f] = hair_textures[f] = nullptr;
  }
}

// What the game has said of the files it refused: each file as the file system
// names it, the size it was bounded at (none for a texture) and the words said, as
// a 64-bit hash of them (a collision would cost one line unsaid, at odds of one in
// 2^64 a pair). A refusal is said when its file, size and words are not here, and
// then kept here: the same words for the same file are said once, whatever drops,
// repeats or interleaves the reads (a folder's read dropped by a quick new game
// said nothing, so its file is said when it is finally read; a replay's folders
// and the new game's, alternated, are said at their first meeting only), while
// another total for a refusal by the budget is other words, a new line.
//
// The record is a ring of RENDER_SAID_REFUSALS (fighter_textures.h), the oldest
// forgotten first.
struct SaidRefusal {
  ModelFile file;
  ObjScale scale;
  uint64_t words;
};
constexpr int kSaidRefusals = RENDER_SAID_REFUSALS;
SaidRefusal said_refusals[kSaidRefusals];
int said_held = 0;  // entries in use, up to kSaidRefusals
int said_next = 0;  // the entry the next refusal said takes

uint64_t words_hash(const char *words) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const unsigned char *c = reinterpret_cast<const unsigned char *>(words); *c; c++) {
    hash ^= *c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// Whether these words were said of file at scale already; when not, they are
// recorded as said now, and the caller says them.
bool said_before(const ModelFile &file, const ObjScale &scale, const char *words) {
  const uint64_t hash = words_hash(words);
  for (int i = 0; i < said_held; i++) {
    const SaidRefusal &said = said_refusals[i];
    if (said.words == hash && same_file(said.file, file) && said.scale == scale) return true;
  }
  said_refusals[said_next] = {file, scale, hash};
  said_next = (said_next + 1) % kSaidRefusals;
  if (said_held < kSaidRefusals) said_held++;
  return false;
}

// The model file a slot's last load refused, the scale it was bounded at, and the
// loader's words. Slots load the same folder again and again: both fighters of
// one name, every new game, a script's load_player, a finished download, a stop that
// puts a fighter's own model back. The same unchanged file met again at the same
// scale, by any slot, is refused unread and its refusal is not said again: each
// refused file is read and said once while a slot keeps its refusal (until the slot
// reads another file or is emptied).
//
// A model refused by its fighter's budget (OBJ_FIGHTER_TRIANGLES, OBJ_FIGHTER_AREA)
// passed its own bounds: the refusal is the other slots' as much as the file's, so
// it is kept with what the model brings (its share) and judged again by what the
// fighter holds each time the file is met, unread. With room, the file is read and
// loads; without, its words name the total it meets, and a total said already for
// the file (the same folder at every new game, the same file on the next part) is
// not said again, while a new one is.
struct RefusedModel {
  bool held;
  ModelFile file;
  ObjScale scale;
  bool over_budget;    // refused by its fighter's budget, not by its own bounds
  FighterShare share;  // the model's, for a refusal by the budget
  char why[LOAD_MESSAGE_SIZE];
};
RefusedModel refused_models[RENDER_FIGHTERS][RENDER_BODY_PARTS];

// A slot's refusal of the file at scale, or null. A refusal recorded before the
// file's time settled may be of another version of it (folder_asked.h): the file is
// read again.
const RefusedModel *refusal_of(const ModelFile &file, const ObjScale &scale) {
  for (const auto &fighter : refused_models) {
    for (const RefusedModel &refused : fighter) {
      if (refused.held && unchanged_since(refused.file, file) && refused.scale == scale)
        return &refused;
    }
  }
  return nullptr;
}

// What the models fighter's slots hold but body's bring together: what a model
// loaded on body joins. Every slot that holds one counts, drawn now or not (an
// object id alone draws it again), each at the size it was bounded at, named by
// its part as the folder's file names it.
FighterShare other_models_share(int fighter, int body) {
  FighterShare sum;
  for (int b = 0; b < RENDER_BODY_PARTS; b++) {
    if (b == body) continue;
    fighter_share_add(&sum, obj_model_fighter_share(model_slot(fighter, b).shapes), body_enum_name(b));
  }
  return sum;
}

// The fighter as the budget's words name it: by its name, as the chat names it.
void fighter_named(int fighter, char *named, size_t size) {
  const char *name = get_player(fighter)->name;
  if (memchr(name, '\0', NAME_SIZE) != nullptr && name[0] != '\0')
    snprintf(named, size, "%s", name);
  else
    snprintf(named, size, "fighter %d", fighter);
}

// Into why, "Model <path> " and the budget's words when a model of share on
// fighter's body would pass it (null otherwise).
const char *past_fighter_budget(int fighter, int body, const char *path, const FighterShare &share, char *why,
                                size_t size) {
  char named[NAME_SIZE + 16];
  fighter_named(fighter, named, sizeof named);
  // The words hold the name, four figures, their units and a part's name.
  char words[LOAD_MESSAGE_SIZE];
  if (!obj_model_past_fighter_budget(share, other_models_share(fighter, body), named, words, sizeof words))
    return nullptr;
  // Words longer than why holds are cut at its size, as every load message is.
  if (snprintf(why, size, "Model %s %s", path, words) < 0) why[0] = '\0';
  return why;
}

// How reading a slot's model went.
enum class SlotRead {
  LOADED,
  NOT_OPENED,     // no file to read there (the loader's message in status)
  REFUSED,        // read and refused: the loader's message in status, to be said
  REFUSED_BEFORE  // the file a slot already refused: status as then, said already
};

// A slot's model file, opened for reading: the file, what names it and the scale it
// is bounded at; or, when settled unread (not there, or refused before), how. A
// file refused before by its fighter's budget and left for the folder's reader to
// judge (open_slot_model) carries what it brings (known, share).
struct SlotFile {
  bool to_read = false;
  SlotRead settled = SlotRead::NOT_OPENED;
  FILE *file = nullptr;
  ModelFile identity{};
  ObjScale scale;
  bool known = false;
  FighterShare share;
};

// A refusal by the budget of the file opened for fighter's body, in the words why,
// kept with the model's share: said unless a slot keeps these very words for the
// file.
SlotRead refuse_by_budget(int fighter, int body, const SlotFile &opened, const FighterShare &share, const char *why,
                          LoadStatus *status) {
  RefusedModel &kept = refused_models[fighter][body];
  kept = {true, opened.identity, opened.scale, true, share, {}};
  n_strncpyz(kept.why, why, sizeof kept.why);
  load_failed(status, nullptr, "%s", kept.why);
  return said_before(opened.identity, opened.scale, kept.why) ? SlotRead::REFUSED_BEFORE : SlotRead::REFUSED;
}

// Opens the model at path for fighter's body as who, bounded at the part's own
// size (own_scale). A null path (a name refused before any file) is not opened. The
// same unchanged file refused before is settled unread: by its own bounds at once,
// by its fighter's budget when what the fighter's other slots hold still leaves no
// room for what it brings. For a folder's reader (by_reader), which holds each part
// to the parts before it in the folder's order, a refusal by the budget before is
// the reader's to judge in the file's place, unread when it still cannot fit: the
// file is opened with what it brings.
SlotFile open_slot_model(int fighter, int body, const char *path, FileGuest who, LoadStatus *status,
                         bool by_reader = false) {
  RefusedModel &kept = refused_models[fighter][body];
  SlotFile opened;
  FILE *file = path ? file_policy_fopen(who, path, "rb") : nullptr;
  if (!identity_of(file, &opened.identity)) {
    if (file) fclose(file);
    kept.held = false;
    load_failed(status, nullptr, "Unable to open %s", path ? path : "");
    return opened;
  }
  opened.scale = own_scale(fighter, body);
  if (const RefusedModel *before = refusal_of(opened.identity, opened.scale)) {
    char why[LOAD_MESSAGE_SIZE];
    if (!before->over_budget) {
      fclose(file);
      if (before != &kept) kept = *before;
      load_failed(status, nullptr, "%s", kept.why);
      opened.settled =
          said_before(opened.identity, opened.scale, kept.why) ? SlotRead::REFUSED_BEFORE : SlotRead::REFUSED;
      return opened;
    }
    if (by_reader) {
      opened.known = true;
      opened.share = before->share;
    } else if (past_fighter_budget(fighter, body, path, before->share, why, sizeof why)) {
      fclose(file);
      opened.settled = refuse_by_budget(fighter, body, opened, before->share, why, status);
      return opened;
    }
    // Room now: read again.
  }
  opened.to_read = true;
  opened.file = file;
  return opened;
}

// What reading the opened file gave (the loader's model, or its words in read and,
// for a refusal by the budget, room's share), kept for the slot: a refusal held for
// the file, status as the slot's load reports it.
SlotRead slot_model_read(int fighter, int body, const SlotFile &opened, const ObjShapeList *model,
                         const LoadStatus &read, bool over_budget, const FighterShare &share, LoadStatus *status) {
  RefusedModel &kept = refused_models[fighter][body];
  if (model) {
    kept.held = false;
    load_succeeded(status);
    return SlotRead::LOADED;
  }
  if (over_budget) return refuse_by_budget(fighter, body, opened, share, read.message, status);
  kept = {true, opened.identity, opened.scale, false, {}, {}};
  n_strncpyz(kept.why, read.message, sizeof kept.why);
  load_failed(status, nullptr, "%s", kept.why);
  return said_before(opened.identity, opened.scale, kept.why) ? SlotRead::REFUSED_BEFORE : SlotRead::REFUSED;
}

// The model at path (materials from dir) for fighter's body, read now as who, into
// *model (null unless LOADED): within what the fighter's other slots leave, so that a
// file past it is refused as soon as its reading shows it, before it is read whole.
SlotRead read_slot_model(int fighter, int body, const char *path, const char *dir, FileGuest who,
                         ObjShapeList **model, LoadStatus *status) {
  *model = nullptr;
  SlotFile opened = open_slot_model(fighter, body, path, who, status);
  if (!opened.to_read) return opened.settled;
  char named[NAME_SIZE + 16];
  fighter_named(fighter, named, sizeof named);
  ObjFighter room;
  room.name = named;
  room.others = other_models_share(fighter, body);
  LoadStatus read;
  *model = obj_model_read(opened.file, path, dir, &read, who, opened.scale, &room);
  fclose(opened.file);
  return slot_model_read(fighter, body, opened, *model, read, room.over_budget, room.share, status);
}

// The line a slot's failed read prints, and 1: a refusal, the loader's words once,
// on standard error and in the chat, where the player looks (the words name the
// file and why); a file not there, "failed to load <shown>" on standard error (each
// time, as it always was: a player without a model on a part has no file there).
int slot_read_failed(SlotRead result, const LoadStatus &read, LoadStatus *status, const char *shown) {
  if (result == SlotRead::NOT_OPENED) return load_failed(status, stderr, "failed to load %s", shown);
  if (result == SlotRead::REFUSED && file_notice_hook) file_notice_hook(read.message, MSGTYPE_INGAME);
  return load_failed(status, result == SlotRead::REFUSED ? stderr : nullptr, "%s", read.message);
}

// A texture a slot's model looked for and did not find. A texture there that does
// not load is said once by said_before. A texture not there is kept by the name the game looked for
// (missing): while it stays missing it is said no more, by any slot that keeps it
// (until the file is found, or every such slot is emptied).
struct RefusedTexture {
  char missing[TEXTURE_NAME_SIZE];
};
RefusedTexture refused_textures[RENDER_FIGHTERS][RENDER_BODY_PARTS];

// The texture at path is there now, or loads: no slot keeps it as missing, so that
// it is said again should it go missing again.
void texture_found(const char *path) {
  for (auto &f : refused_textures)
    for (RefusedTexture &r : f)
      if (strcmp(r.missing, path) == 0) r.missing[0] = '\0';
}

// After a model's texture failed to load from path (as who reads; the reader's
// report in read): a file there that is no texture the game draws is said in the
// chat, naming it and why, once (said_before: slots load the same folder again at
// every new game, and a texture that does not load is drawn as none each time; on
// standard error the loader's own line says it every time). A file not there for a model worn from the
// fighter's folder (worn) is said once while it stays missing, naming the file to
// make, in the chat and on standard error alike: a player who exported a PNG, or let
// the material name the image, sees nothing drawn and nothing said otherwise, and
// the same line at every new game would tell no more. The console's model (/obj,
// whose loadfull says nothing of its own) says a missing texture on standard error
// alone, each time, as it always did. False when standard error is to say nothing
// (a worn model's missing texture said already).
bool texture_refused(int fighter, int body, const char *path, FileGuest who, const LoadStatus &read,
                     const Texture *texture, bool worn) {
  RefusedTexture &kept = refused_textures[fighter][body];
  FILE *file = file_policy_fopen(who, path, "rb");
  ModelFile identity;
  const bool there = identity_of(file, &identity);
  if (file) fclose(file);
  char words[LOAD_MESSAGE_SIZE + kPathSize];
  if (!there) {
    if (!worn) return true;
    bool said = false;
    for (const auto &f : refused_textures)
      for (const RefusedTexture &r : f) said = said || strcmp(r.missing, path) == 0;
    n_strncpyz(kept.missing, path, sizeof kept.missing);
    if (said) return false;
    snprintf(words, sizeof words,
             "Texture %s is not there: a model worn textured is drawn with the TGA of that name beside it", path);
    if (file_notice_hook) file_notice_hook(words, MSGTYPE_INGAME);
    return true;
  }
  texture_found(path);
  // The reader's words on sides it refuses name no file, and the player needs the rule.
  if (strncmp(read.message, "texture is not power of two", 27) == 0 && texture)
    snprintf(words, sizeof words, "Texture %s is %i x %i pixels: a texture is square, its sides a power of two", path,
             texture->width, texture->height);
  else
    snprintf(words, sizeof words, "Texture %s does not load: %s", path, read.message);
  if (!file_notice_hook || said_before(identity, ObjScale{}, words)) return true;
  file_notice_hook(words, MSGTYPE_INGAME);
  return true;
}

// Loads the model's texture "<request>.tga" from dir (lower-cased, as Texture::load
// names it) into the slot's texture; on failure standard error names the file it
// looked for as the game reads it (lower-cased, the game folder's "./" dropped),
// but for a worn model's missing texture said already, and a refusal, or for a
// model worn from the folder a missing file, is said (texture_refused). False when
// it did not load.
bool load_model_texture(int fighter, int body, Texture *texture, const char *dir, const char *request, FileGuest who,
                        bool worn, LoadStatus *status) {
  char source[kPathSize], path[TEXTURE_NAME_SIZE] = "";
  snprintf(source, sizeof source, "%s/%s.tga", dir, request);
  const bool named = texture_file_path(path, source);
  const char *read_path = strncmp(path, "./", 2) == 0 ? path + 2 : path;
  LoadStatus read;
  if (texture && texture->load(dir, request, 0, &read, who)) {
    texture_found(read_path);
    return true;
  }
  // A name too long for a texture's names no file: the request as given.
  const bool printed = !named || texture_refused(fighter, body, read_path, who, read, texture, worn);
  load_warned(status, printed ? stderr : nullptr, "failed to load %s", named ? read_path : source);
  return false;
}

// The names of fighter's folder and of body's model in it: folder false when the
// customisation name may not become a folder's (nothing is read).
struct FolderNames {
  bool folder;
  char dir[kPathSize];
  char path[kPathSize];
};
FolderNames folder_names(int fighter, int body) {
  FolderNames names = {false, "", ""};
  const char *name = safe_custom_name(fighter);
  if (!name) return names;
  // A safe name is under NAME_SIZE characters, so both always fit.
  names.folder = true;
  snprintf(names.dir, sizeof names.dir, "custom/%s", name);
  snprintf(names.path, sizeof names.path, "custom/%s/%s.obj", name, body_enum_name(body));
  return names;
}

// The slot emptied for its folder's model: its shapes freed, its texture invalid.
void empty_folder_slot(int fighter, int body) {
  free_shapes(fighter, body);
  if (Texture *texture = object_textures[fighter][body]) texture->invalidate();
}

// The texture of the model worn on fighter's body from its folder, "<part>_obj.tga"
// (the loader reads the name lower-cased).
void load_folder_texture(int fighter, int body, Texture *texture, LoadStatus *status) {
  const FolderNames names = folder_names(fighter, body);
  char request[64];
  snprintf(request, sizeof request, "%s_obj", body_enum_name(body));
  load_model_texture(fighter, body, texture, names.dir, request, FILE_GUEST_READER, true, status);
}

// Puts what reading fighter's folder gave for body on the slot (emptied before):
// the model (the slot's from here), its mesh built and its texture loaded when the
// slot is textured; or, with none, the slot reset and marked not loaded, with the
// refusal's lines. 0, or 1 without a model.
int put_folder_model(int fighter, int body, SlotRead result, ObjShapeList *model, const LoadStatus &read,
                     LoadStatus *status) {
  CustomsRecord *customs = &get_player(fighter)->customs;
  const char *part = body_enum_name(body);
  if (!model) {
    ModelSlotWriter::reset_look(customs, body);
    ModelSlotWriter::set_object(customs, body, 0);
    // The stored name is printed even when refused: it is what the player typed.
    char shown[kPathSize];
    snprintf(shown, sizeof shown, "custom/%.*s/%s.obj", NAME_SIZE, get_player(fighter)->custom_name, part);
    return slot_read_failed(result, read, status, shown);
  }
  load_succeeded(status);
  ObjModelSlot &slot = model_slot(fighter, body);
  ModelSlotWriter::set_shapes(customs, body, model, render_model_measure(model));
  build_mesh(fighter, body, &slot);
  Texture *texture = object_textures[fighter][body];
  if (slot.textured) {
    load_folder_texture(fighter, body, texture, status);
  } else if (texture) {
    texture->invalidate();
  }
  return 0;
}

// A fighter's folder handed to the model reader (obj_model/model_loads.h): its
// ticket (0: none), and for each part handed (queued), what names its file and the
// scale it is bounded at, to keep a refusal by. A part kept on from the fighter's
// last folder (kept, KeptFolder) is handed unread, to be judged by its share in its
// place in the folder's order; it draws on meanwhile. Whole: the folder's load as a
// new game asks it, kept once on (keep_folder); not whole: the parts a script's
// change left unread, handed back (finish_folder_read), the fighter's slots no
// longer the folder's alone.
struct PendingPart {
  bool queued;
  bool kept;
  ModelFile identity;
  ObjScale scale;
};
struct PendingFolder {
  ModelFolderTicket ticket = 0;
  bool whole = true;
  PendingPart parts[RENDER_BODY_PARTS] = {};
};
PendingFolder pending_folders[RENDER_FIGHTERS];

// The fighter's folder as its last whole load beside the frames put it on: what it
// asked for (render/folder_asked.h), and each part's model held (obj_model_hold)
// beside its slot, with its measure and the texture object it was drawn with. A new
// game clears the fighters' records and frees what their slots hold, then loads the
// folder again: each part asked as it was, its files unchanged since, goes back on
// with its held model, its mesh and texture as the renderer holds them, and only
// the parts that changed are read (kept_serving). Any other change to a slot (a
// script's or the console's model, a stop's put-back, a part loaded alone) forgets
// the folder; a part read again lets its held model go.
struct KeptPart {
  ObjShapeList *model;  // held; null: the part wore none
  ModelMeasure measure;
  const Texture *texture;
  bool texture_loaded;
};
struct KeptFolder {
  bool held;
  FolderAsked asked;
  KeptPart parts[RENDER_BODY_PARTS];
};
KeptFolder kept_folders[RENDER_FIGHTERS];
// What the next folder load beside the frames asks for, as its parts come on; held
// as the fighter's kept folder once every part is on (keep_folder).
FolderAsked asked_folders[RENDER_FIGHTERS];

void forget_kept_part(int fighter, int body) {
  KeptPart &part = kept_folders[fighter].parts[body];
  obj_model_free(part.model);
  part = KeptPart{};
}

void forget_kept_folder(int fighter) {
  for (int b = 0; b < RENDER_BODY_PARTS; b++) forget_kept_part(fighter, b);
  kept_folders[fighter].held = false;
}

// The files of fighter's folder as its load now asks for them (FolderAsked).
FolderAsked asked_now(int fighter) {
  FolderAsked asked{};
  const CustomsRecord &customs = get_player(fighter)->customs;
  const char *name = safe_custom_name(fighter);
  asked.folder = name != nullptr;
  if (name) n_strncpyz(asked.name, name, sizeof asked.name);
  auto identity = [](const char *path, ModelFile *out) {
    FILE *file = file_policy_fopen(FILE_GUEST_READER, path, "rb");
    const bool there = identity_of(file, out);
    if (file) fclose(file);
    return there;
  };
  for (int b = 0; b < RENDER_BODY_PARTS; b++) {
    PartAsked &part = asked.parts[b];
    part.loaded = customs.object_loaded[b];
    if (part.loaded == 0 || !name) continue;
    part.look = model_look(customs.models[b]);
    part.scale = own_scale(fighter, b);
    const FolderNames names = folder_names(fighter, b);
    part.there = identity(names.path, &part.file);
    char source[kPathSize + 16], path[TEXTURE_NAME_SIZE];
    snprintf(source, sizeof source, "%s/%s_obj.tga", names.dir, body_enum_name(b));
    part.texture_there = part.look.textured && texture_file_path(path, source) && identity(path, &part.texture);
  }
  return asked;
}

// What fighter's kept folder serves each part of a load that asks as asked does:
// nothing from another folder, or for a part that wore no model; otherwise as the
// part's own asks compare (kept_serves).
void kept_serving(int fighter, const FolderAsked &asked, KeptServes serves[RENDER_BODY_PARTS]) {
  const KeptFolder &kept = kept_folders[fighter];
  const bool folder = kept.held && same_folder(kept.asked, asked);
  for (int b = 0; b < RENDER_BODY_PARTS; b++) {
    serves[b] = folder && kept.parts[b].model ? kept_serves(kept.asked.parts[b], asked.parts[b])
                                              : KeptServes::NOTHING;
  }
}

// Every part of fighter's folder load is on: what the slots wear is held as the
// kept folder, for the next load that asks the same.
void keep_folder(int fighter) {
  forget_kept_folder(fighter);
  KeptFolder &kept = kept_folders[fighter];
  for (int b = 0; b < RENDER_BODY_PARTS; b++) {
    const ObjModelSlot &slot = model_slot(fighter, b);
    const Texture *texture = object_textures[fighter][b];
    kept.parts[b] = {obj_model_hold(slot.shapes), slot.measure, texture, texture && texture->loaded};
  }
  kept.asked = asked_folders[fighter];
  kept.held = true;
}

// Puts the kept folder's model back on fighter's body: its mesh built again only
// when the renderer's is another model's (another renderer since) or was built for
// it worn otherwise (textured or plain), its texture loaded again when the slot's is
// another or not loaded, or replaced on the disk (texture_again).
void put_kept_model(int fighter, int body, bool texture_again) {
  const KeptPart &kept = kept_folders[fighter].parts[body];
  CustomsRecord *customs = &get_player(fighter)->customs;
  ObjModelSlot &slot = model_slot(fighter, body);
  if (slot.shapes != kept.model) {
    // Not through free_shapes: the renderer's mesh of the model goes back on with it.
    ObjShapeList *worn = slot.shapes;
    ModelSlotWriter::set_shapes(customs, body, obj_model_hold(kept.model), kept.measure);
    obj_model_free(worn);
  }
  if (active_renderer && !active_renderer->custom_mesh_built_for(fighter, body, slot)) build_mesh(fighter, body, &slot);
  Texture *texture = object_textures[fighter][body];
  if (!slot.textured || !texture) return;
  if (texture_again) {
    // A texture that loaded this name reads nothing again (Texture::load).
    texture->invalidate();
  } else if (texture == kept.texture && texture->loaded == kept.texture_loaded) {
    return;
  }
  load_folder_texture(fighter, body, texture, nullptr);
}
// The folders are read beside the frames (render_read_folders_beside_frames).
bool folders_beside_frames = false;

// A model kept on fighter's body that cannot fit beside what the parts before it in
// its folder hold (the reader's judgement, or for a kept part never judged, what
// the fighter holds now): taken off, its kept model let go, and refused as its file
// read now would be, in words (the budget's) and by share.
void refuse_kept_model(int fighter, int body, const PendingPart &handed, const char *words,
                       const FighterShare &share) {
  forget_kept_part(fighter, body);
  empty_folder_slot(fighter, body);
  SlotFile opened;
  opened.identity = handed.identity;
  opened.scale = handed.scale;
  LoadStatus said;
  const SlotRead result = refuse_by_budget(fighter, body, opened, share, words, &said);
  put_folder_model(fighter, body, result, nullptr, said, nullptr);
}

// Puts a finished folder's models on their parts, when the folder is still the one
// its fighter waits for; otherwise frees them. They are the player's own models,
// put on as the game's own work whoever's route takes them (a script's change that
// takes the folder back among them): a script is charged for the part it changes,
// never for what the reader read for the player. The fighter whose whole folder
// this was (every part on but those a take-back left unread), to keep it by; -1 for
// none.
int put_folder_read(ModelFolderRead *read) {
  const GuestGameWork game;
  int fighter = -1;
  for (int f = 0; f < RENDER_FIGHTERS; f++) {
    if (pending_folders[f].ticket == read->ticket) fighter = f;
  }
  if (fighter < 0) {
    for (ModelPartRead &part : read->parts) obj_model_free(part.model);
    return -1;
  }
  PendingFolder pending = pending_folders[fighter];
  pending_folders[fighter] = PendingFolder{};
  for (ModelPartRead &part : read->parts) {
    if (!body_ok(part.body) || !pending.parts[part.body].queued) {
      obj_model_free(part.model);
      continue;
    }
    const PendingPart &handed = pending.parts[part.body];
    if (handed.kept) {
      // On all along; off only when the parts read before it leave it no room.
      if (part.over_budget) refuse_kept_model(fighter, part.body, handed, part.status.message, part.share);
      continue;
    }
    SlotFile opened;
    opened.identity = handed.identity;
    opened.scale = handed.scale;
    LoadStatus said;
    SlotRead result;
    // Parts handed back after a script's change were read within what the fighter
    // held when they were queued; the script may have put more on since, so each is
    // held to what the fighter holds now, as a load at this moment would be.
    char why[LOAD_MESSAGE_SIZE];
    const FighterShare share = obj_model_fighter_share(part.model);
    if (part.model && !pending.whole &&
        past_fighter_budget(fighter, part.body, folder_names(fighter, part.body).path, share, why, sizeof why)) {
      obj_model_free(part.model);
      part.model = nullptr;
      result = refuse_by_budget(fighter, part.body, opened, share, why, &said);
    } else {
      result =
          slot_model_read(fighter, part.body, opened, part.model, part.status, part.over_budget, part.share, &said);
    }
    put_folder_model(fighter, part.body, result, part.model, said, nullptr);
  }
  return pending.whole ? fighter : -1;
}

// Opens the files of fighter's folder for bodies and hands them to the model reader,
// in that order, as the fighter's pending folder (whole or not, PendingFolder); a
// part settled unread (no file, refused before by its own bounds) is put on now. A
// part kept on (kept_on[body], kept_on null: none) is handed unread, judged there in
// its place by its share. Each part is read within what the fighter holds but the
// parts handed and except's slot (-1: none), and the parts before it. False when
// nothing was left to read: the kept parts then fit as they are (they fitted
// together with more, in the same order).
bool queue_folder_parts(int fighter, const std::vector<int> &bodies, const bool *kept_on, bool whole, int except) {
  PendingFolder &pending = pending_folders[fighter];
  pending = PendingFolder{};
  pending.whole = whole;
  std::vector<ModelFolderPart> parts;
  bool to_read = false;
  for (const int b : bodies) {
    const FolderNames names = folder_names(fighter, b);
    ModelFolderPart part{b, nullptr, names.path, ObjScale{}};
    if (kept_on && kept_on[b]) {
      const PartAsked &asked = asked_folders[fighter].parts[b];
      pending.parts[b] = {true, true, asked.file, asked.scale};
      part.scale = asked.scale;
      part.known = true;
      part.share = obj_model_fighter_share(model_slot(fighter, b).shapes);
      parts.push_back(std::move(part));
      continue;
    }
    LoadStatus early;
    SlotFile opened =
        open_slot_model(fighter, b, names.folder ? names.path : nullptr, FILE_GUEST_READER, &early, true);
    if (!opened.to_read) {
      put_folder_model(fighter, b, opened.settled, nullptr, early, nullptr);
      continue;
    }
    pending.parts[b] = {true, false, opened.identity, opened.scale};
    part.file = opened.file;
    part.scale = opened.scale;
    part.known = opened.known;
    part.share = opened.share;
    parts.push_back(std::move(part));
    to_read = true;
  }
  if (!to_read) {
    pending = PendingFolder{};
    return false;
  }
  FighterShare others;
  for (int b = 0; b < RENDER_BODY_PARTS; b++) {
    if (b != except && !pending.parts[b].queued)
      fighter_share_add(&others, obj_model_fighter_share(model_slot(fighter, b).shapes), body_enum_name(b));
  }
  char named[NAME_SIZE + 16];
  fighter_named(fighter, named, sizeof named);
  pending.ticket =
      queue_model_folder(std::move(parts), folder_names(fighter, 0).dir, FILE_GUEST_READER, named, others);
  return true;
}

// The model of fighter's folder for body read now, as who reads the folder, and put
// on the slot (emptied first); 0, or 1 without a model (put_folder_model).
int load_folder_model_now(int fighter, int body, LoadStatus *status) {
  empty_folder_slot(fighter, body);
  const FolderNames names = folder_names(fighter, body);
  ObjShapeList *model = nullptr;
  LoadStatus read;
  const SlotRead result =
      read_slot_model(fighter, body, names.folder ? names.path : nullptr, names.dir, FILE_GUEST_READER, &model, &read);
  return put_folder_model(fighter, body, result, model, read, status);
}

// Before fighter's models change another way (on changing's part; -1: on every
// part): the folder being read for it is taken back from the reader, never waited
// for. The worker reads beside the frames at a lower priority, which on a busy
// machine is a small share of theirs: a frame that waited for it could wait many
// times what the reading costs the frames themselves. So what the worker finished
// is put on, and the parts it had not (the one in reading stops at its next chunk)
// are read now, in the folder's order, each within what the parts before it
// brought: at most one folder's reading, at the frames' own priority. A part kept
// on that the reader had not judged stays on when it fits beside what the fighter
// then holds (its part's refusal by the budget otherwise): so the fighter holds no
// more than its budget, though a part read now meets the kept parts after it too
// (the folder's order holds again at the next new game, which reads a folder a
// route changed whole).
// Inside a script's call that reading would be the game's own work charged to the
// script's budget (its hooks' time in a frame), which the script did not ask for:
// there the unread parts but changing's are handed back to the reader instead, as
// a folder of the same fighter, and come on beside the frames as a new game's do;
// the script's call reads only what it asked for. Outside a script's call the parts
// are still read at once: the route is the player's or the game's own (a typed
// /obj, a replay, a mod), nothing charges it, and the fighter is whole right after
// it, as the player who typed it sees.
// What of the folder comes on here (read, settled unread, or read now) is the
// player's, put on as the game's own work inside a script's call too: the script
// pays for its route's own change, written after it, and nothing else.
void finish_folder_read(int fighter, int changing) {
  const PendingFolder pending = pending_folders[fighter];
  if (!pending.ticket) return;
  const GuestGameWork game;
  ModelFolderRead read;
  std::vector<int> unread;
  take_back_model_folder(pending.ticket, &read, &unread);
  put_folder_read(&read);
  pending_folders[fighter] = PendingFolder{};
  const bool hand_back = changing >= 0 && guest_call_running();
  // The slots are no longer the folder's alone.
  if (hand_back) forget_kept_folder(fighter);
  std::vector<int> to_read;
  for (const int body : unread) {
    if (pending.parts[body].kept) {
      char why[LOAD_MESSAGE_SIZE];
      const FighterShare share = obj_model_fighter_share(model_slot(fighter, body).shapes);
      if (past_fighter_budget(fighter, body, folder_names(fighter, body).path, share, why, sizeof why))
        refuse_kept_model(fighter, body, pending.parts[body], why, share);
    } else if (hand_back) {
      if (body != changing) to_read.push_back(body);
    } else {
      load_folder_model_now(fighter, body, nullptr);
    }
  }
  if (hand_back)
    queue_folder_parts(fighter, to_read, nullptr, false, changing);
  else if (pending.whole)
    keep_folder(fighter);
}

// A script's model taken off the part (the slot as it was, ModelSlotBefore): the
// fighter's own model from its folder when it had one (the loader every game start
// uses), else none, with the slot's colour, alpha and flags as they were. Written
// through the slots' writer as the game's.
void restore_model(void *thing, const void *saved) {
  const ModelSlotBefore &before = *static_cast<const ModelSlotBefore *>(saved);
  for (int f = 0; f < RENDER_FIGHTERS; f++) {
    for (int b = 0; b < RENDER_BODY_PARTS; b++) {
      if (&model_slot(f, b) != thing) continue;
      CustomsRecord *customs = &get_player(f)->customs;
      // The folder's model is loaded with the slot's flags as they were (textured
      // decides its texture); the shapes stay the slot's own until then.
      ModelSlotWriter::set_look(customs, b, model_look(before.slot));
      if (before.object_loaded != 0 && render_load_custom_object(f, b) == 0) {
        ModelSlotWriter::set_object(customs, b, before.object_loaded);
        return;
      }
      render_unload_custom_object(f, b);
      ModelSlotWriter::reset_look(customs, b);
      ModelSlotWriter::set_object(customs, b, 0);
      return;
    }
  }
}

// The slots a stop empties before it puts any back (body_models_guest_marks), each
// as it was, in the bytes a record keeps it in.
struct PutBack {
  bool held;
  alignas(ModelSlotBefore) unsigned char before[sizeof(ModelSlotBefore)];
};
PutBack put_back[RENDER_FIGHTERS][RENDER_BODY_PARTS];

// The applier a stop's visit gives a script's slot: its model freed, the slot as it
// was kept for its put-back.
void empty_for_put_back(void *thing, const void *saved) {
  for (int f = 0; f < RENDER_FIGHTERS; f++) {
    for (int b = 0; b < RENDER_BODY_PARTS; b++) {
      if (&model_slot(f, b) != thing) continue;
      put_back[f][b].held = true;
      memcpy(put_back[f][b].before, saved, sizeof put_back[f][b].before);
      forget_kept_folder(f);
      free_shapes(f, b);
      return;
    }
  }
}

}  // namespace

void publish_renderer_textures(Render *renderer) {
  if (!renderer) {
    // The renderer is gone and its textures with it: the tables hold no pointer to
    // them (a script's look call or an export then finds no texture, as before the
    // first renderer). The capsule rows are plain numbers and stay.
    clear_published_textures();
    return;
  }
  for (int f = 0; f < RENDER_FIGHTERS; f++) {
    for (int k = 0; k < HEAD_FRAMES; k++) head_frame_textures[f][k] = renderer->head_frames[f][k];
    for (int b = 0; b < RENDER_BODY_PARTS; b++) {
      body_textures[f][b] = renderer->body_textures[f][b];
      body_bump_textures[f][b] = renderer->body_bump_textures[f][b];
      object_textures[f][b] = renderer->object_textures[f][b];
    }
    for (int j = 0; j < RENDER_JOINTS; j++) {
      joint_textures[f][j] = renderer->joint_textures[f][j];
      joint_bump_textures[f][j] = renderer->joint_bump_textures[f][j];
    }
    two_tone_textures[f] = renderer->two_tone_textures[f];
    icon_textures[f] = renderer->icon_textures[f];
    clan_icon_textures[f] = renderer->clan_icon_textures[f];
    ground_textures[f] = renderer->ground_textures[f];
    dq_textures[f] = renderer->dq_textures[f];
    hair_textures[f] = renderer->hair_textures[f];
  }
  static_assert(CAP_TABLE_SIZE == kCapsuleRowLength, "capsule rows mirror the cap tables");
  const float *rows[6] = {renderer->cap_x,      renderer->cap_y,      renderer->cap_z,
                          renderer->cap_next_x, renderer->cap_next_y, renderer->cap_next_z};
  for (int r = 0; r < 6; r++) memcpy(capsule_rows[r], rows[r], sizeof capsule_rows[r]);
}

// ---- body parts and joints ----

int render_load_body_texture(int fighter, int body, const char *dir, FileGuest who, LoadStatus *status) {
  if (!fighter_ok(fighter) || !body_ok(body)) return refuse_slot(status, "body part", body, fighter);
  return load_exact_formatted(body_textures[fighter][body], fighter, dir, "%s",
                              body_definition_table[body].name, who, status);
}

int render_unload_body_texture(int fighter, int body) {
  if (!fighter_ok(fighter) || !body_ok(body)) return 1;
  return unload(body_textures[fighter][body]);
}

int render_set_body_gradient(int fighter, int body, const float a[3], const float b[3]) {
  if (!fighter_ok(fighter) || !body_ok(body)) return 1;
  Texture *texture = body_textures[fighter][body];
  if (!texture) return 1;
  const bool foot = body == kFootLeft || body == kFootRight;
  // The foot layout is the box layout's variant; a foot takes it whatever its shape.
  texture->make_gradient(a, b, foot ? 1 : body_shape(fighter, body), foot);
  return 0;
}

int render_load_body_bump(int fighter, int body, const char *dir, FileGuest who, LoadStatus *status) {
  if (!fighter_ok(fighter) || !body_ok(body)) return refuse_slot(status, "body part", body, fighter);
  return load_exact_formatted(body_bump_textures[fighter][body], fighter, dir, "%s_bump",
                              body_definition_table[body].name, who, status);
}

int render_unload_body_bump(int fighter, int body) {
  if (!fighter_ok(fighter) || !body_ok(body)) return 1;
  return unload(body_bump_textures[fighter][body]);
}

int render_load_joint_texture(int fighter, int joint, const char *dir, FileGuest who, LoadStatus *status) {
  if (!fighter_ok(fighter) || !joint_ok(joint)) return refuse_slot(status, "joint", joint, fighter);
  return load_exact_formatted(joint_textures[fighter][joint], fighter, dir, "j_%s",
                              joint_definition_table[joint].name, who, status);
}

int render_unload_joint_texture(int fighter, int joint) {
  if (!fighter_ok(fighter) || !joint_ok(joint)) return 1;
  return unload(joint_textures[fighter][joint]);
}

int render_load_joint_bump(int fighter, int joint, const char *dir, FileGuest who, LoadStatus *status) {
  if (!fighter_ok(fighter) || !joint_ok(joint)) return refuse_slot(status, "joint", joint, fighter);
  return load_exact_formatted(joint_bump_textures[fighter][joint], fighter, dir, "j_%s_bump",
                              joint_definition_table[joint].name, who, status);
}

int render_unload_joint_bump(int fighter, int joint) {
  if (!fighter_ok(fighter) || !joint_ok(joint)) return 1;
  return unload(joint_bump_textures[fighter][joint]);
}

void render_set_two_tone_texture(int fighter, const float a[3], const float b[3]) {
  if (!fighter_ok(fighter) || !two_tone_textures[fighter]) return;
  two_tone_textures[fighter]->make_two_tone(a, b);
}

// ---- icons and floor textures ----

int render_load_icon(int fighter, const char *name, const char *dir, LoadStatus *status) {
  if (!fighter_ok(fighter) || !icon_textures[fighter]) return refuse_texture(status, fighter);
  if (!name_ok(name) || !dir_ok(dir)) return refuse_name(status, dir, name);
  char folder[TEXTURE_NAME_SIZE];
  const int n = snprintf(folder, sizeof folder, "%s/%s", dir, name);
  if (n < 0 || n >= static_cast<int>(sizeof folder)) return refuse_name(status, dir, name);
  return result_of(icon_textures[fighter]->load(folder, "icon", 0, status, FILE_GUEST_READER));
}

int render_load_clan_icon(int fighter, const char *clan, const char *dir, LoadStatus *status) {
  if (!fighter_ok(fighter) || !clan_icon_textures[fighter]) return refuse_texture(status, fighter);
  if (!name_ok(clan) || !dir_ok(dir)) return refuse_name(status, dir, clan);
  char folder[TEXTURE_NAME_SIZE];
  const int n = snprintf(folder, sizeof folder, "%s/clanicon_", dir);
  if (n < 0 || n >= static_cast<int>(sizeof folder)) return refuse_name(status, dir, clan);
  return result_of(clan_icon_textures[fighter]->load(folder, clan, 0, status, FILE_GUEST_READER));
}

int render_load_ground_texture(int fighter, const char *dir, const char *name, FileGuest who, LoadStatus *status) {
  if (!fighter_ok(fighter) || !ground_textures[fighter]) return refuse_texture(status, fighter);
  if (!dir_ok(dir) || !name_ok(name)) return refuse_name(status, dir, name);
  return result_of(ground_textures[fighter]->load(dir, name, 1, status, who));
}

int render_load_dq_texture(int fighter, const char *dir, const char *name, FileGuest who, LoadStatus *status) {
  if (!fighter_ok(fighter) || !dq_textures[fighter]) return refuse_texture(status, fighter);
  if (!dir_ok(dir) || !name_ok(name)) return refuse_name(status, dir, name);
  return result_of(dq_textures[fighter]->load(dir, name, 0, status, who));
}

// ---- body-part models ----

const char *downloaded_model_refusal(const char *path) {
  static char why[LOAD_MESSAGE_SIZE];
  constexpr const char *NO_MODEL = "it is no model the game reads";
  if (!path) return NO_MODEL;
  const char *slash = strrchr(path, '/');
  char dir[kPathSize];
  snprintf(dir, sizeof dir, "%.*s", slash ? static_cast<int>(slash - path) : 1, slash ? path : ".");
  // Taken when a part could take it: drawn as it is, or fitted, at the least size of
  // the built-in parts along each axis, which no part draws it smaller than.
  ObjScale least;
  for (int b = 0; b < RENDER_BODY_PARTS; b++) {
    const ObjScale fitted = fitted_scale(body_definition_table[b]);
    for (int i = 0; i < 3; i++) least.axes[i] = std::min(least.axes[i], fitted.axes[i]);
  }
  // A model drawn smaller along every axis reaches, covers and costs no more, so the
  // least size decides; the file is read again as it is only for the words on a
  // refusal, said of the file as it is.
  LoadStatus status;
  for (const ObjScale &scale : {least, ObjScale{}}) {
    ObjShapeList *model = obj_model_load(path, dir, &status, FILE_GUEST_READER, scale);
    if (model) {
      obj_model_free(model);
      return nullptr;
    }
  }
  // The loader's words on the model as it is follow "Model <path> ": said of "it".
  char named[kPathSize + 8];
  snprintf(named, sizeof named, "Model %s ", path);
  if (strncmp(status.message, named, strlen(named)) != 0) return NO_MODEL;
  snprintf(why, sizeof why, "it %s", status.message + strlen(named));
  return why;
}

int render_load_custom_object(int fighter, int body, LoadStatus *status) {
  if (!fighter_ok(fighter) || !body_ok(body)) return refuse_slot(status, "body part", body, fighter);
  finish_folder_read(fighter, body);
  forget_kept_folder(fighter);
  return load_folder_model_now(fighter, body, status);
}

void render_load_custom_objects(int fighter) {
  if (!fighter_ok(fighter)) return;
  const CustomsRecord &customs = get_player(fighter)->customs;
  // What an earlier read of the folder brings is no longer wanted.
  if (pending_folders[fighter].ticket) drop_model_folder(pending_folders[fighter].ticket);
  pending_folders[fighter] = PendingFolder{};
  const bool beside = folders_beside_frames && !guest_call_running();
  // What of the kept folder serves each part (KeptFolder); outside the frames,
  // nothing.
  KeptServes serves[RENDER_BODY_PARTS] = {};
  if (beside) {
    asked_folders[fighter] = asked_now(fighter);
    kept_serving(fighter, asked_folders[fighter], serves);
  } else {
    forget_kept_folder(fighter);
  }
  // Every part read again is emptied first, so that each model is held to the
  // fighter's budget with the parts before it, as the folder's reading holds it; its
  // kept model goes now, before the new one is read.
  for (int b = 0; b < RENDER_BODY_PARTS; b++) {
    if (serves[b] != KeptServes::NOTHING) continue;
    forget_kept_part(fighter, b);
    empty_folder_slot(fighter, b);
  }
  if (!beside) {
    // A script's call reads at once, inside its budget; so does a program without
    // the frames (a tool, a test).
    for (int b = 0; b < RENDER_BODY_PARTS; b++) {
      if (customs.object_loaded[b] != 0)
        render_load_custom_object(fighter, b);
      else
        render_unload_custom_object(fighter, b);
    }
    return;
  }
  // The parts kept go back on now, drawn all along; every part with a model is
  // handed to the reader in the folder's order, the kept ones to be judged unread in
  // their places, since a part read again may bring more than it did.
  std::vector<int> handed;
  bool kept_on[RENDER_BODY_PARTS] = {};
  for (int b = 0; b < RENDER_BODY_PARTS; b++) {
    if (customs.object_loaded[b] == 0) {
      render_unload_custom_object(fighter, b);
      continue;
    }
    if (serves[b] != KeptServes::NOTHING) {
      put_kept_model(fighter, b, serves[b] == KeptServes::MODEL_ONLY);
      kept_on[b] = true;
    }
    handed.push_back(b);
  }
  if (!queue_folder_parts(fighter, handed, kept_on, true, -1)) keep_folder(fighter);
}

void render_read_folders_beside_frames(bool beside) {
  folders_beside_frames = beside;
  if (!beside) {
    for (int f = 0; f < RENDER_FIGHTERS; f++) finish_folder_read(f, -1);
  }
}

bool render_poll_custom_objects() {
  ModelFolderRead read;
  if (!take_finished_model_folder(&read)) return false;
  const int whole = put_folder_read(&read);
  if (whole >= 0) keep_folder(whole);
  return true;
}

bool render_custom_object_pending(int fighter, int body) {
  if (!fighter_ok(fighter) || !body_ok(body) || pending_folders[fighter].ticket == 0) return false;
  const PendingPart &part = pending_folders[fighter].parts[body];
  return part.queued && !part.kept;
}

void render_end_folder_reads() {
  for (int f = 0; f < RENDER_FIGHTERS; f++) forget_kept_folder(f);
  for (PendingFolder &pending : pending_folders) pending = PendingFolder{};
  end_model_folders();
}

int render_load_custom_object_file(FileGuest who, int fighter, int body, const char *path, int colorid,
                                   int alpha, int textured, int dynamic, int partless,
                                   int ghosted, LoadStatus *status) {
  if (!fighter_ok(fighter) || !body_ok(body)) return refuse_slot(status, "body part", body, fighter);
  finish_folder_read(fighter, body);
  forget_kept_folder(fighter);
  Player *player = get_player(fighter);
  ObjModelSlot &slot = model_slot(fighter, body);
  Texture *texture = object_textures[fighter][body];
  const char *shown = path ? path : "";

  free_shapes(fighter, body);
  ModelLook look = model_look(slot);
  if (colorid >= 0 && colorid <= kLastColourRow) look.colorid = colorid;
  if (alpha != -1) {
    const int clamped = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
    look.alpha = static_cast<float>(clamped) / 255.0f;
  }
  if (textured != -1) look.textured = textured != 0;
  if (dynamic != -1) look.dynamic = dynamic != 0;
  if (partless != -1) look.partless = partless != 0;
  if (ghosted != -1) look.ghosted = ghosted != 0;
  ModelSlotWriter::set_look(&player->customs, body, look);

  if (texture) texture->invalidate();
  ObjShapeList *model = nullptr;
  LoadStatus read;
  const SlotRead result =
      read_slot_model(fighter, body, path && is_safe_path_with_dirs(path) ? path : nullptr, ".", who, &model, &read);
  if (!model) {
    ModelSlotWriter::reset_look(&player->customs, body);
    ModelSlotWriter::set_object(&player->customs, body, 0);
    return slot_read_failed(result, read, status, shown);
  }
  load_succeeded(status);
  ModelSlotWriter::set_shapes(&player->customs, body, model, render_model_measure(model));
  build_mesh(fighter, body, &slot);

  if (slot.textured) {
    char request[kPathSize];
    n_strncpyz(request, path, kPathSize);
    char *extension = strstr(request, ".obj");
    if (extension) {
      memcpy(extension, "_obj", 5);  // the terminator ends the name there
      load_model_texture(fighter, body, texture, ".", request, who, false, status);
    }
  } else if (texture) {
    texture->invalidate();
  }
  ModelSlotWriter::set_object(&player->customs, body, 1);
  return 0;
}

int render_unload_custom_object(int fighter, int body) {
  if (!fighter_ok(fighter) || !body_ok(body)) return 1;
  finish_folder_read(fighter, body);
  // Emptying a part the kept folder wore a model on changes the folder's parts.
  if (kept_folders[fighter].parts[body].model) forget_kept_folder(fighter);
  free_shapes(fighter, body);
  refused_models[fighter][body].held = false;
  refused_textures[fighter][body].missing[0] = '\0';
  if (object_textures[fighter][body]) object_textures[fighter][body]->invalidate();
  return 0;
}

ModelAsWas model_slot_as_was(int fighter, int body) {
  // Any fighter record: a ghost copy's slot carries its fighter's mark.
  if (fighter < 0 || fighter >= MAX_PLAYERS || !body_ok(body)) return {};
  const ObjModelSlot &slot = model_slot(fighter, body);
  const ModelSlotBefore now = {slot, get_player(fighter)->customs.object_loaded[body]};
  const ModelSlotBefore *was = guest_as_was(slot.guest_mark, &now);
  // The shapes it kept are freed since, but whether there were any is what it says.
  return {was->object_loaded != 0 && was->slot.shapes != nullptr, was->slot.measure, was->slot.dynamic,
          was->slot.ghosted};
}

void body_models_guest_marks(GuestVisit visit) {
  // A stop puts each slot back by a load its fighter's budget holds (restore_model).
  // Put back one at a time, a slot could meet a script's model still on another
  // part and be refused though the fighter's own models fitted together: with two
  // figures no order avoids it (a script's head of many triangles and a breast of
  // much area, where the fighter's own were the other way round). So every slot a
  // stop puts back is emptied first, keeping what it was, and only then loaded: each
  // meets the fighter's own models put back before it and the slots no script
  // changed, at most what the fighter held before the script.
  for (int f = 0; f < RENDER_FIGHTERS; f++) {
    for (int b = 0; b < RENDER_BODY_PARTS; b++) {
      put_back[f][b].held = false;
      ObjModelSlot &slot = model_slot(f, b);
      visit(&slot.guest_mark, &slot, empty_for_put_back);
    }
  }
  for (int f = 0; f < RENDER_FIGHTERS; f++) {
    for (int b = 0; b < RENDER_BODY_PARTS; b++) {
      if (put_back[f][b].held) restore_model(&model_slot(f, b), put_back[f][b].before);
      put_back[f][b].held = false;
    }
  }
}

void player_base_name(const char *player_name, char *out) {
  char clan[PLAYER_BASE_NAME_SIZE];
  split_player_name(player_name, PLAYER_BASE_NAME_SIZE, clan, out);
}
