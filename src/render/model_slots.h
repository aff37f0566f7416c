// Inside the renderer core only: what the files behind fighter_textures.h's model
// calls share. model_slots.cpp writes the slots (through ModelSlotWriter), keeps
// the refusals said and held, and puts back what a stopped script changed;
// model_folders.cpp reads a fighter's folder beside the frames, hands it over and
// takes it back, and keeps the folder last put on for the next game.
// fighter_textures.cpp gives them its range checks and takes the live body. Main
// thread, as the public calls.
#pragma once

#include <cstddef>

#include "obj_model/obj_model.h"
#include "render/folder_asked.h"
#include "render/texture.h"
#include "sim/customs.h"
#include "sim/file_policy.h"
#include "sim/load_status.h"
#include "sim/records.h"

namespace fighter_slots {

// Room for a path formed from a folder's name and a part's.
constexpr int PATH_SIZE = 512;

// ---- fighter_textures.cpp ----

bool fighter_ok(int fighter);
bool body_ok(int body);
// "no <what> <index> of fighter <fighter>" into status, printed nowhere, and 1: a
// part or joint out of range, refused before any file is tried.
int refuse_slot(LoadStatus *status, const char *what, int index, int fighter);

// ---- model_slots.cpp ----

ObjModelSlot &model_slot(int fighter, int body);
// A body in the fighter's live definitions (the compiled-in table before a world
// exists).
const BodyDef &live_body(int fighter, int body);
// The size the model on fighter's body is bounded at: the slot's, fitted to the
// body at its size as the game or the mod made it.
ObjScale own_scale(int fighter, int body);
// Has the active renderer build (or drop) the slot's mesh.
void build_mesh(int fighter, int body, ObjModelSlot *slot);
// The part's model freed; the slot holds none, and the renderer no mesh of it.
void free_shapes(int fighter, int body);

// The fighter as the budget's words name it, into named.
void fighter_named(int fighter, char *named, size_t size);
// Into why, "Model <path> " and the budget's words when a model of share on
// fighter's body would pass what the fighter's other slots leave (null otherwise).
const char *past_fighter_budget(int fighter, int body, const char *path, const FighterShare &share, char *why,
                                size_t size);

// How reading a slot's model went.
enum class SlotRead {
  LOADED,
  NOT_OPENED,     // no file to read there (the loader's message in status)
  REFUSED,        // read and refused: the loader's message in status, to be said
  REFUSED_BEFORE,  // the file a slot already refused: status as then, said already
  UNCHANGED        // verified: the file's bytes are those of the model worn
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
                          LoadStatus *status);
// Opens the model at path for fighter's body as who, bounded at the part's own
// size; the same unchanged file refused before is settled unread (by_reader: a
// refusal by the budget is left to the folder's reader, with what it brings).
SlotFile open_slot_model(int fighter, int body, const char *path, FileGuest who, LoadStatus *status,
                         bool by_reader = false);
// What reading the opened file gave, kept for the slot: a refusal held for the
// file, status as the slot's load reports it.
SlotRead slot_model_read(int fighter, int body, const SlotFile &opened, const ObjShapeList *model,
                         const LoadStatus &read, bool over_budget, const FighterShare &share, LoadStatus *status);
// The model at path (materials from dir) for fighter's body, read now as who, into
// *model (null unless LOADED), within what the fighter's other slots leave. With
// worn (the model the slot wears, read from the file before), the file is verified:
// UNCHANGED when its bytes are worn's, unparsed, its share not judged.
SlotRead read_slot_model(int fighter, int body, const char *path, const char *dir, FileGuest who,
                         ObjShapeList **model, LoadStatus *status, const ObjShapeList *worn = nullptr);
// The line a slot's failed read prints (shown names the file), and 1.
int slot_read_failed(SlotRead result, const LoadStatus &read, LoadStatus *status, const char *shown);
// Loads the model's texture "<request>.tga" from dir into texture; a refusal, or
// for a model worn from the folder (worn) a missing file, is said once. False when
// it did not load.
bool load_model_texture(int fighter, int body, Texture *texture, const char *dir, const char *request, FileGuest who,
                        bool worn, LoadStatus *status);

// ---- model_folders.cpp ----

// Before fighter's models change another way (on changing's part; -1: on every
// part): the folder being read for it is taken back from the reader, never waited
// for, and what it did not read is read now (or, inside a script's call, handed
// back to the reader).
void finish_folder_read(int fighter, int changing);
// The fighter's kept folder forgotten: its slots are no longer the folder's alone.
void forget_kept_folder(int fighter);
// Whether the fighter's kept folder wore a model on body.
bool kept_folder_wears(int fighter, int body);

}  // namespace fighter_slots
