// The worker that reads a player's folder of body-part models beside the frames.
// A folder is read at every new game and at the start, and a model of a fighter's
// whole budget takes a tenth of a second or more to parse, 42 of them a match: the
// main thread opens each part's file, hands the fighter's files here as one folder
// and goes on drawing; the worker reads them in order, each within what the
// fighter's models read before it leave (obj_model_read), and the main thread takes
// the finished folder between frames and puts the models on their parts
// (render_poll_custom_objects, render/fighter_textures.h).
//
// Why a thread and not a piecewise read within each frame: the model loader parses
// a file in one call, and a model of a fighter's budget is one file. The reading
// touches nothing of the game's: the files it was handed, the material files of the
// model's folder (through the file policy, which takes its own locks), and the
// models it makes, which no one else sees until they are taken. What draws them
// (the meshes, the textures) stays on the main thread.
//
// What a script asks for is read at once, inside its budget, never handed here; the
// parts of the game's own folder that a script's change finds unread are handed here
// again as a folder of their own (render/model_folders.cpp), so that the script
// is charged only for its own reading.
//
// The main thread never waits on the worker's reading. The worker runs niced
// (sim/beside_frames.h), and an unprivileged process cannot raise it back: on a
// machine whose cores are busy it reads at a tenth of the frames' pace or less, so a
// frame that waited for it would wait many times what the reading costs at the
// frames' own priority. A folder wanted now (a route that changes its fighter's
// models) is taken back instead: what the worker finished is kept, and the main
// thread reads the rest itself (inside a script's call, hands it back, as above). A
// folder dropped, taken back or ended stops at the next step of the model in
// reading (ObjFighter::go_on: a chunk of its text, or a step of its measures; the
// loader's own last step asks nothing), so the end joins the worker within one
// such step's work.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "obj_model/obj_model.h"
#include "sim/beside_frames.h"

// One part of a folder to read: the part's number, its file (opened and at its
// start; the worker owns it from here and closes it), its name in the messages and
// the scale it is bounded at. A part whose share is known before it is read (known:
// a model kept on from the fighter's last folder, or a file its budget refused
// before, at least share) is first judged by it in its place in the order, as its
// reading would be: past what the parts before it leave, it is refused unread, its
// file closed; otherwise it is read, or without a file (a model kept on, not read
// again) counted as it is, and comes back without a model.
//
// A part to verify (verify: a model kept on whose file's name cannot tell whether
// it changed, render/folder_asked.h) is read and hashed, and parsed only when its
// bytes are no longer those the kept model was read from (kept_hash, its
// file_hash; obj_model_verify): the same, it comes back unchanged, without a model,
// judged then by the kept model's share (share) in its place as a known part is;
// others, it comes back as any part read. It is not known before its reading: bytes
// changed may bring less than the kept model did.
struct ModelFolderPart {
  int body;
  FILE *file;
  std::string path;
  ObjScale scale;
  bool known = false;
  FighterShare share{};
  bool verify = false;
  uint64_t kept_hash = 0;
};

// A folder handed to the worker; never 0.
using ModelFolderTicket = BesideFramesTicket;

// What reading one part gave: the model (the taker's), or null with the loader's
// words in status and, for a refusal by the fighter's budget, what it brings
// (a known share refused unread: "Model <path> " and the budget's words, the share
// as known).
struct ModelPartRead {
  int body;
  ObjShapeList *model;
  LoadStatus status;
  bool over_budget;
  FighterShare share;
  bool unchanged = false;  // a part to verify whose bytes are its kept model's
};

struct ModelFolderRead {
  ModelFolderTicket ticket;
  std::vector<ModelPartRead> parts;  // in the order they were handed
};

// Hands a fighter's parts to the worker, to be read in order as who reads them,
// their materials from dir, each within the fighter's budget less the models read
// before it and others (what the fighter holds besides them), its words naming the
// fighter as fighter. The ticket to take the folder by. Main thread.
ModelFolderTicket queue_model_folder(std::vector<ModelFolderPart> parts, const char *dir, FileGuest who,
                                     const char *fighter, const FighterShare &others);
// The folder is no longer wanted: queued, its files are closed unread; finished,
// its models freed now; in reading, its reading stops at its next step and what
// it made is freed, never handed over. Main thread.
void drop_model_folder(ModelFolderTicket ticket);
// The folder is wanted now: taken back from the worker wherever it is, without
// waiting for it. Into finished (the ticket, and the parts the worker read, in order,
// their models the caller's) and unread (the bodies of the other parts, in order,
// their files closed: the caller reads them itself); the part in reading stops at its
// next step and is freed. A ticket not held (taken, dropped, never queued) gives
// neither. Main thread.
void take_back_model_folder(ModelFolderTicket ticket, ModelFolderRead *finished, std::vector<int> *unread);
// The oldest folder finished and not yet taken, its models the caller's; false when
// none is. Main thread.
bool take_finished_model_folder(ModelFolderRead *out);
// Folders the worker holds: queued, in reading, or finished and not yet taken.
int model_folders_held();
// Waits until nothing is queued or in reading (what finished waits to be taken), or
// limit_ms passed (a negative limit: as long as it takes); true when so. For tools
// and tests: the frames never wait.
bool wait_model_folders(int limit_ms);
// Waits until the ticket's folder is neither queued nor in reading (finished,
// dropped or never queued), or limit_ms passed (negative: as long as it takes);
// true when so. For tests.
bool wait_model_folder(ModelFolderTicket ticket, int limit_ms);
// For tests: while held, the worker takes no folder from the queue (one in reading
// goes on to its end), so that a test can see the frames go on with a folder
// queued, then let it be read.
void hold_model_folders(bool held);
// For tests: the asks of ObjFighter::go_on since the start (after a chunk read,
// before one parsed, after the loader, between steps of the measures), the first
// numbered 1: how far readings came. From the ask numbered
// from_chunk on, the worker waits at each ask (until let go, negative, or its
// folder is stopped), so that a test can act while a folder is in reading;
// model_reading_paused says whether it waits there, waiting for it at most
// limit_ms (0: says how it is now; the pause wakes the wait, so a test waits for
// the event, never for a pace).
long long model_reading_chunks();
void pause_model_reading(long long from_chunk);
bool model_reading_paused(int limit_ms = 0);
// Ends the work: every queued file closed unread, the folder in reading stopped at
// its next step, the worker joined and every finished model freed. The next queued
// folder starts it again. Main thread.
void end_model_folders();

// The slow setting: with KELMORAD_MODEL_READER_DELAY_MS=N in the environment (N
// milliseconds, at most ten minutes: past any test's hang limit, so that a test can
// show a wait ended by a stop) the worker waits N ms at the start of each folder
// before reading it (ended early when the folder is stopped), as a reader on a
// loaded machine would be late. Read when a folder is queued. The tests run with
// it set to show that no frame and no route waits on the reader (docs/test-times.md).
constexpr long MODEL_READER_DELAY_MS_MOST = 600000;
