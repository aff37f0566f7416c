// What a fighter's folder load asks of its files, part by part, and what of the
// last load put on still serves a new one: a new game puts every part whose model
// file, texture, item.dat line and size are unchanged back on, reading nothing, and
// reads again only the parts that changed (render/model_folders.cpp). GL-free.
//
// A file is named by what the file system says of it (device, inode, size and
// modification time): an edited or replaced file is named otherwise. A name is
// trusted to show a later change only once its time has settled: on a file system
// whose times are coarse (whole seconds on ext4 made with 128-byte inodes, on many
// network and FUSE mounts; two seconds on FAT) a model exported again within the
// step of its last export, at the same size, keeps its name. A model whose name was
// taken within MODEL_FILE_SETTLE_SECONDS of its modification time (or before it: a
// clock behind the file's) is therefore verified at the next load by its bytes: it
// stays on, drawn, while the reader reads and hashes its file (no parse), and is
// read as a changed part only when the bytes are no longer those it was read from
// (obj_model_verify). By then its name is taken again, settled once its time has.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <cstdio>

#include "obj_model/obj_model.h"
#include "sim/customs.h"
#include "sim/records.h"

// How long after its modification a file's name is trusted to show the next change:
// FAT's step of 2 s, and a second for the kernel's clock, which stamps a change by
// the tick before ours and may be behind our reading of it by some milliseconds.
// A file system whose own clock runs behind the player's by more than that (a file
// server's, unsynchronised) is not covered. What it costs: a model exported less
// than 3 s before a game starts is read and hashed again at the game after, beside
// the frames, drawn meanwhile (a part of 1 MiB as exported: 0.4 to 0.5 ms read,
// scanned and hashed, its hash alone 0.06 to 0.08 ms, against 8.3 ms read and
// parsed; bench_obj_read BM_VerifyPart); a texture so named is loaded again.
constexpr int MODEL_FILE_SETTLE_SECONDS = 3;

// A model's file (or texture's) as the file system names it; settled: the name was
// taken MODEL_FILE_SETTLE_SECONDS or more after the file's modification, so that any
// change since has changed it.
struct ModelFile {
  dev_t device;
  ino_t inode;
  off_t size;
  timespec modified;
  bool settled;
};

// The open file's name, taken now; false when it cannot be told.
bool identity_of(FILE *file, ModelFile *out);
// The same name (settled or not).
bool same_file(const ModelFile &a, const ModelFile &b);
// The file named was as recorded names it, unchanged since: the same name, recorded
// settled.
bool unchanged_since(const ModelFile &recorded, const ModelFile &now);

// For tests: the clock a name is taken by (null in the game: CLOCK_REALTIME). A
// test that writes files just before the game reads them, and means them as a
// player's folder made long before, sets it ahead; the test of coarse times sets it
// within a second of the files'.
extern timespec (*model_file_clock_source)();

// What a fighter's folder load asks for one part: whether item.dat puts a model on
// it and with which colour, alpha and flags (its line), the model's file and the
// size it is bounded at, and for a textured part its texture's file. The material
// files a model names are not asked: nothing of them is drawn (a part's colour is
// item.dat's, its picture "<part>_obj.tga"), they count only to the model's bytes
// against the fighter's budget, and a player who edits one alone sees it taken when
// its model is read again.
struct PartAsked {
  int loaded;  // the object id; 0: no model
  ModelLook look;
  bool there;  // the model's file opens
  ModelFile file;
  ObjScale scale;
  bool texture_there;
  ModelFile texture;
};
// A whole folder load: the folder's name (folder false when the fighter's name may
// not become one) and its parts. item.dat itself is asked by the settings it gives
// the parts, not by its file: a line of hair or colour changed leaves the models as
// they were.
struct FolderAsked {
  bool folder;
  char name[NAME_SIZE];
  PartAsked parts[CUSTOMS_BODY_PARTS];
};

// What a part of the last load put on still serves a part asked now.
enum class KeptServes {
  NOTHING,     // the part is read again (or has no model to keep)
  MODEL,       // its model and texture go back on as they were
  MODEL_ONLY,  // its model goes back on; its texture, replaced, is loaded again
};
// For a part asked as now whose last load was asked as was (its model on): the same
// object id, item.dat line and size, its model's file unchanged since, keep its
// model; and its texture too when untextured or the texture unchanged since (there
// or not as it was). A model's file of the same name that was named unsettled keeps
// its model too, with *verify set: its bytes tell whether it changed. A texture so
// named is loaded again (MODEL_ONLY): a load on the main thread, which draws no
// part plain meanwhile.
KeptServes kept_serves(const PartAsked &was, const PartAsked &now, bool *verify);
// The same folder asked: the same name, folder or not.
bool same_folder(const FolderAsked &was, const FolderAsked &now);
