// The fighters' model slots: every write of a slot's model (the folder's, the
// console's, an unload) through the slots' writer (ModelSlotWriter), the refusals
// said and held for the files the slots refused, and what a stop puts back of what
// a script changed. A fighter's folder read beside the frames is model_folders.cpp's.
//
// How outside values are treated:
// - Fighter and body numbers come from scripts and the console: any outside 0..1
//   and 0..20 gives 1 with nothing read or changed.
// - colorid is taken only when it is a colour_table row (0..129); every other
//   value keeps the slot's colour, since a negative row would later index before
//   the table.
// - An alpha outside 0..255 (other than -1, "unchanged") is clamped into that
//   range, so the slot's alpha always stays a fraction 0..1.
// - The console's model path is checked with is_safe_path before it is opened; a
//   refused name fails exactly like a missing file. The file policy opens it
//   beneath the game folder, so a link leads out of it to nothing.
#include "render/model_slots.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/file_notices.h"
#include "options/guest_writes.h"
#include "render/facade.h"
#include "render/fighter_textures.h"
#include "sim/message_types.h"
#include "sim/server_lines.h"
#include "sim/util.h"
#include "sim/world_writes.h"

namespace fighter_slots {

namespace {

constexpr int kLastColourRow = 129;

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

}  // namespace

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
                         bool by_reader) {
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
// With worn, the file verified against it (obj_model_verify): the same bytes make
// no model, UNCHANGED, and leave the slot's refusal as it was (none: it wears the
// file's model).
SlotRead read_slot_model(int fighter, int body, const char *path, const char *dir, FileGuest who,
                         ObjShapeList **model, LoadStatus *status, const ObjShapeList *worn) {
  *model = nullptr;
  SlotFile opened = open_slot_model(fighter, body, path, who, status);
  if (!opened.to_read) return opened.settled;
  char named[NAME_SIZE + 16];
  fighter_named(fighter, named, sizeof named);
  ObjFighter room;
  room.name = named;
  room.others = other_models_share(fighter, body);
  LoadStatus read;
  bool unchanged = false;
  *model = worn ? obj_model_verify(opened.file, worn->file_hash, &unchanged, path, dir, &read, who, opened.scale,
                                   &room)
                : obj_model_read(opened.file, path, dir, &read, who, opened.scale, &room);
  fclose(opened.file);
  if (unchanged) {
    load_succeeded(status);
    return SlotRead::UNCHANGED;
  }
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

namespace {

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
  char words[LOAD_MESSAGE_SIZE + PATH_SIZE];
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

}  // namespace

// Loads the model's texture "<request>.tga" from dir (lower-cased, as Texture::load
// names it) into the slot's texture; on failure standard error names the file it
// looked for as the game reads it (lower-cased, the game folder's "./" dropped),
// but for a worn model's missing texture said already, and a refusal, or for a
// model worn from the folder a missing file, is said (texture_refused). False when
// it did not load.
bool load_model_texture(int fighter, int body, Texture *texture, const char *dir, const char *request, FileGuest who,
                        bool worn, LoadStatus *status) {
  char source[PATH_SIZE], path[TEXTURE_NAME_SIZE] = "";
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

namespace {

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

}  // namespace fighter_slots

using namespace fighter_slots;

const char *downloaded_model_refusal(const char *path) {
  static char why[LOAD_MESSAGE_SIZE];
  constexpr const char *NO_MODEL = "it is no model the game reads";
  if (!path) return NO_MODEL;
  const char *slash = strrchr(path, '/');
  char dir[PATH_SIZE];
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
  char named[PATH_SIZE + 8];
  snprintf(named, sizeof named, "Model %s ", path);
  if (strncmp(status.message, named, strlen(named)) != 0) return NO_MODEL;
  snprintf(why, sizeof why, "it %s", status.message + strlen(named));
  return why;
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
    char request[PATH_SIZE];
    n_strncpyz(request, path, PATH_SIZE);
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
  if (kept_folder_wears(fighter, body)) forget_kept_folder(fighter);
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
