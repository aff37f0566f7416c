// Replay files: the writer that saves the current game as protocol lines, the
// autosave at the end of an offline match, and the reader that feeds a file
// through the dispatcher's replay column into the recorded frames.
#pragma once

#include <cstddef>
#include <cstdio>

#include "sim/file_policy.h"
#include "sim/load_status.h"

constexpr int REPLAY_PATH_SIZE = 256;     // a replay path, "replay/..." or "autosave/..."
constexpr int REPLAY_FORMAT_VERSION = 12;  // the VERSION the writer puts in every file
constexpr int REPLAY_DEFAULT_VERSION = 10; // what a file without a VERSION line plays as
constexpr const char *REPLAY_CLIENT_VERSION = "4.7";

// The comment line that marks the file of a match the physics library ended
// ("#FAILED <frame>", the last good frame), written after "#WIN". Its NEWGAME line
// carries that frame as the match length too, which is what any reader stops by;
// this reader also stands the playback at that frame without a result, as the
// match stood (GameState::ended_by_failure). Older readers skip it as a comment.
constexpr const char *FAILED_MARK_WORD = "#FAILED";

// Results of the reader.
enum ReplayReadResult : int {
  REPLAY_READ_OK = 0,
  REPLAY_READ_NOT_OPENED = 1,  // "Unable to open %s\n"
  REPLAY_READ_REJECTED = 2,    // bad framing or a read error, one stderr line with the byte offset
};

// Writes the current game to path: header comments, set-up lines, the recorded
// frames and the camera keyframes. Names come from the fighter records, or with
// from_bout_list from the room's bout list. The file is written under a temporary
// name and renamed over path only when every write and the close succeeded, so an
// existing replay is never left half-written. 0 written; 1 when the file cannot
// be created ("Unable to open %s\n") or a write fails ("Unable to write %s\n").
// A name a guest gave is written through the file policy as guest's. The file of a
// match the physics ended stops at its last good frame (FAILED_MARK_WORD).
int write_replay(const char *path, int from_bout_list, FileGuest guest = FILE_GAME_ITSELF);

// The end-of-match autosave of an offline match (the caller checks the option
// "autosave"): does nothing while autosave_enabled is off or a scene of the game's
// own plays (scene_game: the shop's is no match of the player's); names the file
// "autosave/<name>_vs_<name>-<points>_<points>.rpl" (points rounded), sets the fight
// title to "vs" and writes it. A finished game never replaces an earlier autosave:
// when that name is taken the file gets the first free of "-2", "-3", ... before
// ".rpl" (numbered_autosave_name), chosen and created in one step. The outcome goes
// to the chat: "> %s" with the name taken, "Failed to save replay to %s error %i"
// with the plain name, or "Failed to save replay. players struct lack names". A
// fighter name that is not a safe file name is refused with error 1, a file that
// cannot be written is error 1, and every name up to the limit taken is error
// AUTOSAVE_NO_FREE_NAME. The folder is not created here. No autosave takes the
// disk's last FILE_GUEST_DISK_RESERVE bytes (error 1); the autosave of a match a
// script ran (LocalState::script_match) is the scripts' (FILE_GUEST_AUTOSAVE) and
// holds to their share of autosave/ too, in which the player's own count.
void autosave_replay();
// The plain file name autosave_replay starts from, into out (REPLAY_PATH_SIZE
// bytes). 1 when some fighter's name is empty (out then undefined), else 0.
int autosave_replay_name(char out[REPLAY_PATH_SIZE]);
// The autosave names tried: the plain name, then name with "-k" before its ".rpl"
// for k = 2 .. AUTOSAVE_NAME_LIMIT. A numbered name is cut like the plain one: its
// stem gives way so that the whole ends at 255 characters.
constexpr int AUTOSAVE_NAME_LIMIT = 999;
constexpr int AUTOSAVE_NO_FREE_NAME = 2;
void numbered_autosave_name(const char *name, int k, char out[REPLAY_PATH_SIZE]);

// A read keeps the file in memory between its framing check and its dispatch, up
// to this many bytes (well above the largest replay the game writes, about 35 MB:
// 4096 frames of both fighters' bodies and 16 objects); the rest of a longer file
// is read from the stream again. The memory stays allocated for the next read.
constexpr size_t REPLAY_READ_HELD_MAX = size_t{64} << 20;

// Reads a replay file into the recorded frames. The whole file's framing (block
// counts 1..512) is checked first; a file that fails the check, or cannot be read,
// changes nothing and is reported with one stderr line naming the file and the byte
// offset. Then incoming customisations and camera keyframes are cleared, the format
// version becomes 10, and every line goes through the replay column, each recorded
// frame emptied as the read reaches it and those past the last one afterwards; the
// recorded-frame count becomes the read cursor + 1; a FAILED_MARK_WORD line stands
// the playback at its frame. The file is read once (see
// REPLAY_READ_HELD_MAX). Returns a ReplayReadResult. status (optional) gets the
// outcome and the stderr line; a null path fails with "Unable to open " there and
// prints nothing.
int read_replay_file(const char *path, LoadStatus *status = nullptr);
// The same from file, opened already (a guest's name through the file policy) and
// closed here; a null file is one that did not open.
int read_replay_opened(FILE *file, const char *path, LoadStatus *status = nullptr);
// The same over an open stream positioned at its start (name is used in messages
// only); the stream is left open. held_limit (at most REPLAY_READ_HELD_MAX) is what
// the read keeps in memory; a stream longer than that must be seekable.
int read_replay_stream(FILE *file, const char *name, LoadStatus *status = nullptr,
                       size_t held_limit = REPLAY_READ_HELD_MAX);
