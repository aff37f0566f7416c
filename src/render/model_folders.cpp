// A fighter's folder of body-part models: read beside the frames on the model
// reader's worker (obj_model/model_loads.h) and put on between frames, taken back
// when another route changes the fighter's models (what the reader had not read is
// read now, or inside a script's call handed back to the reader), and the folder
// last put on kept beside the slots, so that a new game reads again only the parts
// that changed (render/folder_asked.h). Each part comes on through the slots'
// writes (model_slots.cpp).
//
// A player's customisation name is checked with is_safe_path before any path is
// formed from it; a refused name reads nothing, like a missing folder. The file
// policy opens each file beneath the game folder, so a link in a player's folder
// leads out of it to nothing.
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "obj_model/model_loads.h"
#include "options/guest_writes.h"
#include "render/facade.h"
#include "render/fighter_textures.h"
#include "render/model_slots.h"
#include "sim/server_lines.h"
#include "sim/util.h"

namespace fighter_slots {

namespace {

// The customisation name, when it may become a folder name.
const char *safe_custom_name(int fighter) {
  const char *name = get_player(fighter)->custom_name;
  if (memchr(name, '\0', NAME_SIZE) == nullptr) return nullptr;
  return is_safe_path(name, 0) ? name : nullptr;
}

// The names of fighter's folder and of body's model in it: folder false when the
// customisation name may not become a folder's (nothing is read).
struct FolderNames {
  bool folder;
  char dir[PATH_SIZE];
  char path[PATH_SIZE];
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
    char shown[PATH_SIZE];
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
// place in the folder's order, or to be verified (verify: its file's name cannot
// tell whether it changed, and its bytes are compared with its model's); it draws
// on meanwhile. Whole: the folder's load as a new game asks it, kept once on
// (keep_folder); not whole: the parts a script's change left unread, handed back
// (finish_folder_read), the fighter's slots no longer the folder's alone.
struct PendingPart {
  bool queued;
  bool kept;
  bool verify;
  ModelFile identity;
  ObjScale scale;
};
// How a part is handed to the reader.
enum class Handed {
  READ,       // emptied, its file read
  KEPT,       // kept on, judged unread by its model's share
  TO_VERIFY,  // kept on, its file read and hashed: parsed only when it changed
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
// the parts that changed are read (kept_serving), a part whose file's name cannot
// tell verified by its bytes. Any other change to a slot (a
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
// What the folder load beside the frames in progress asks for; held as the
// fighter's kept folder once the load has settled every part (keep_folder).
FolderAsked asked_folders[RENDER_FIGHTERS];

void forget_kept_part(int fighter, int body) {
  KeptPart &part = kept_folders[fighter].parts[body];
  obj_model_free(part.model);
  part = KeptPart{};
}

}  // namespace

void forget_kept_folder(int fighter) {
  for (int b = 0; b < RENDER_BODY_PARTS; b++) forget_kept_part(fighter, b);
  kept_folders[fighter].held = false;
}

bool kept_folder_wears(int fighter, int body) { return kept_folders[fighter].parts[body].model != nullptr; }

namespace {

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
    char source[PATH_SIZE + 16], path[TEXTURE_NAME_SIZE];
    snprintf(source, sizeof source, "%s/%s_obj.tga", names.dir, body_enum_name(b));
    part.texture_there = part.look.textured && texture_file_path(path, source) && identity(path, &part.texture);
  }
  return asked;
}

// What fighter's kept folder serves each part of a load that asks as asked does:
// nothing from another folder, or for a part that wore no model; otherwise as the
// part's own asks compare (kept_serves), verify[part] set where the part's model
// is kept until its bytes tell.
void kept_serving(int fighter, const FolderAsked &asked, KeptServes serves[RENDER_BODY_PARTS],
                  bool verify[RENDER_BODY_PARTS]) {
  const KeptFolder &kept = kept_folders[fighter];
  const bool folder = kept.held && same_folder(kept.asked, asked);
  for (int b = 0; b < RENDER_BODY_PARTS; b++) {
    verify[b] = false;
    serves[b] = folder && kept.parts[b].model ? kept_serves(kept.asked.parts[b], asked.parts[b], &verify[b])
                                              : KeptServes::NOTHING;
  }
}

// What fighter's slots wear once its folder's load beside the frames has settled
// every part it asked for (each put on, or refused), held as the kept folder for
// the next load that asks the same. Three ways settle a load: the reader's folder
// put on whole (render_poll_custom_objects); every part kept, nothing left to read
// (render_load_custom_objects); a take-back outside a script's call
// (finish_folder_read), which puts on what the reader had finished and reads the
// rest at once. After a take-back the parts were not all judged in the folder's
// order: a part read at once met every model the fighter then held, the parts after
// it too, and a kept part the reader had not judged stayed on where it fitted beside
// them; the fighter is within its budget, and the next load hands every kept part
// to the reader again, to be judged in its place. A take-back inside a script's
// call keeps nothing (the slots are no longer the folder's alone), and the route
// that took the folder back forgets it when it changes a part the folder wore.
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
    if (handed.kept && (!handed.verify || part.unchanged)) {
      // On all along; off only when the parts read before it leave it no room.
      if (part.over_budget) refuse_kept_model(fighter, part.body, handed, part.status.message, part.share);
      continue;
    }
    // A part verified whose bytes are no longer its model's: read again, as a part
    // whose file changed is, and its kept model let go.
    if (handed.kept) {
      forget_kept_part(fighter, part.body);
      empty_folder_slot(fighter, part.body);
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
// part kept on (how[body] KEPT; how null: every part READ) is handed unread, judged
// there in its place by its share; one TO_VERIFY is handed with its file, read and
// hashed there, and judged by its share when its bytes are its model's (a file no
// longer there, or refused before as it is now, takes it off now as a part read
// again would be). Each part is read within what the fighter holds but the parts
// handed and except's slot (-1: none), and the parts before it. False when nothing
// was left to read: the kept parts then fit as they are (they fitted together with
// more, in the same order).
bool queue_folder_parts(int fighter, const std::vector<int> &bodies, const Handed *how, bool whole, int except) {
  PendingFolder &pending = pending_folders[fighter];
  pending = PendingFolder{};
  pending.whole = whole;
  std::vector<ModelFolderPart> parts;
  bool to_read = false;
  for (const int b : bodies) {
    const FolderNames names = folder_names(fighter, b);
    ModelFolderPart part{b, nullptr, names.path, ObjScale{}};
    const ObjShapeList *worn = model_slot(fighter, b).shapes;
    // A part to verify wears the model its bytes are compared with.
    const Handed handed = !how || (how[b] == Handed::TO_VERIFY && !worn) ? Handed::READ : how[b];
    if (handed == Handed::KEPT) {
      const PartAsked &asked = asked_folders[fighter].parts[b];
      pending.parts[b] = {true, true, false, asked.file, asked.scale};
      part.scale = asked.scale;
      part.known = true;
      part.share = obj_model_fighter_share(worn);
      parts.push_back(std::move(part));
      continue;
    }
    LoadStatus early;
    SlotFile opened =
        open_slot_model(fighter, b, names.folder ? names.path : nullptr, FILE_GUEST_READER, &early, true);
    if (!opened.to_read) {
      if (handed == Handed::TO_VERIFY) {
        forget_kept_part(fighter, b);
        empty_folder_slot(fighter, b);
      }
      put_folder_model(fighter, b, opened.settled, nullptr, early, nullptr);
      continue;
    }
    pending.parts[b] = {true, handed == Handed::TO_VERIFY, handed == Handed::TO_VERIFY, opened.identity,
                        opened.scale};
    part.file = opened.file;
    part.scale = opened.scale;
    if (handed == Handed::TO_VERIFY) {
      // Read before it is judged (its bytes may have changed), by the kept model's
      // share when they have not.
      part.verify = true;
      part.kept_hash = worn->file_hash;
      part.share = obj_model_fighter_share(worn);
    } else {
      part.known = opened.known;
      part.share = opened.share;
    }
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

// A model kept on fighter's body that the reader had not judged stays on when it
// fits beside what the fighter holds now (its part's refusal by the budget
// otherwise, as handed).
void keep_where_it_fits(int fighter, int body, const PendingPart &handed) {
  char why[LOAD_MESSAGE_SIZE];
  const FighterShare share = obj_model_fighter_share(model_slot(fighter, body).shapes);
  if (past_fighter_budget(fighter, body, folder_names(fighter, body).path, share, why, sizeof why))
    refuse_kept_model(fighter, body, handed, why, share);
}

// A model kept on fighter's body that the reader had not verified, verified now:
// its file read and hashed within what the fighter's other slots hold. The same
// bytes keep it on where it fits (keep_where_it_fits); other bytes are parsed and
// put on as a part read now is, its kept model let go.
void verify_folder_model_now(int fighter, int body, const PendingPart &handed) {
  const FolderNames names = folder_names(fighter, body);
  ObjShapeList *model = nullptr;
  LoadStatus read;
  const SlotRead result = read_slot_model(fighter, body, names.path, names.dir, FILE_GUEST_READER, &model, &read,
                                          model_slot(fighter, body).shapes);
  if (result == SlotRead::UNCHANGED) {
    keep_where_it_fits(fighter, body, handed);
    return;
  }
  forget_kept_part(fighter, body);
  empty_folder_slot(fighter, body);
  put_folder_model(fighter, body, result, model, read, nullptr);
}

}  // namespace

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
// route changed whole). A kept part the reader had not verified is verified now, on
// this thread: its file read and hashed, and parsed only when it changed.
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
  Handed how[RENDER_BODY_PARTS] = {};
  for (const int body : unread) {
    const PendingPart &part = pending.parts[body];
    if (part.kept && part.verify && !hand_back) {
      verify_folder_model_now(fighter, body, part);
    } else if (part.kept && part.verify && body != changing) {
      // Handed back still on, to be verified beside the frames.
      to_read.push_back(body);
      how[body] = Handed::TO_VERIFY;
    } else if (part.kept) {
      keep_where_it_fits(fighter, body, part);
    } else if (hand_back) {
      if (body != changing) to_read.push_back(body);
    } else {
      load_folder_model_now(fighter, body, nullptr);
    }
  }
  if (hand_back)
    queue_folder_parts(fighter, to_read, how, false, changing);
  else if (pending.whole)
    keep_folder(fighter);
}

}  // namespace fighter_slots

using namespace fighter_slots;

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
  bool verify[RENDER_BODY_PARTS] = {};
  if (beside) {
    asked_folders[fighter] = asked_now(fighter);
    kept_serving(fighter, asked_folders[fighter], serves, verify);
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
  // their places, since a part read again may bring more than it did, or verified
  // there by their bytes where their files' names cannot tell (folder_asked.h).
  std::vector<int> handed;
  Handed how[RENDER_BODY_PARTS] = {};
  for (int b = 0; b < RENDER_BODY_PARTS; b++) {
    if (customs.object_loaded[b] == 0) {
      render_unload_custom_object(fighter, b);
      continue;
    }
    if (serves[b] != KeptServes::NOTHING) {
      put_kept_model(fighter, b, serves[b] == KeptServes::MODEL_ONLY);
      how[b] = verify[b] ? Handed::TO_VERIFY : Handed::KEPT;
    }
    handed.push_back(b);
  }
  if (!queue_folder_parts(fighter, handed, how, true, -1)) keep_folder(fighter);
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
