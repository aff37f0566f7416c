// The file policy: what a guest of the game may do with a file it names. Scripts,
// typed console lines and .kms files come from anywhere (a forum, a friend, a game
// server), so every name they give passes here before it becomes a file, and this
// one place decides. The game folder is the working directory.
//
// A name must be a safe relative name (is_safe_path). It is resolved beneath a
// descriptor of the game folder (openat2 with RESOLVE_BENEATH, or a walk of its
// components with O_NOFOLLOW on each when the kernel has no openat2): a link is
// followed only while it stays inside, and the file is then opened from the
// folder the walk arrived at, by its last component, without following a link
// there. What is decided is decided on what was opened (the descriptor's
// identity, the folder's, the last component's name), so a link swapped in after
// the check leads nowhere. Then:
//   - every guest reads anything inside the game folder except the remembered
//     account (km_login.dat);
//   - every guest writes (creates, writes, appends, removes, renames) only inside
//     its own folder below, reached through a name that starts with that folder,
//     never one of the game's own files (game_own_files, game_scripts), never a
//     program (a file with an execute bit), and never into a file with a second
//     name (a hard link: the other name may lie anywhere on the disk); replacing,
//     removing or renaming that name leaves the other its bytes;
//   - a guest removes and renames files and links, never a folder, and no entry it
//     creates or renames takes the name of one of the game's files or of a folder
//     on the way to one: the folders stay where they are, so the game's files are
//     found where the game looks for them and nowhere else;
//   - only regular files, folders and FIFOs are opened, a FIFO non-blocking: the
//     game never waits for whoever is at its other end;
//   - a guest with a write total (file_guest_write_total: the scripts) never makes
//     its folder hold more than that, nor the disk's free space less than
//     FILE_GUEST_DISK_RESERVE: a write, or a new file, that would fails as on a full
//     disk (ENOSPC), so a guest never takes the disk the game's own files
//     (settings, history) need.
// A refused name is reported exactly as a missing file is (errno ENOENT).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <string>

#include "sim/temp_file.h"

// Who names the file, and so where it may write.
enum FileGuest : int {
  FILE_GUEST_SCRIPT,      // a Lua script (its io, os, dofile, ... and what run_cmd runs)
  FILE_GUEST_SCREENSHOT,  // the scripts' screenshot(name)
  FILE_GUEST_CONSOLE,     // a typed line, a .kms file or a window through the console
  // The end-of-match autosave of a match a script ran (LocalState::script_match): a
  // script that starts and runs matches in a loop makes the game write a replay at
  // each end, as many as it likes.
  FILE_GUEST_AUTOSAVE,
  FILE_GUEST_COUNT,
  // No guest: the game using a name of its own making (the editor's mod, the
  // game's default player folders). file_policy_fopen and file_replace_begin take it,
  // for readers and writers that serve both: the name is used as it is.
  FILE_GAME_ITSELF = FILE_GUEST_COUNT,
  // The game writing where a name from outside leads: a player's folder a game
  // server names, a download's target, an autosave named after the players. The
  // name is resolved beneath the game folder as a guest's is, so no link leads
  // out, not even one swapped in meanwhile; inside, the game writes anything, its
  // own files too. Every call below takes it, and file_policy_make_folders.
  FILE_GAME_BENEATH,
};

// The folder each guest writes in, relative to the game folder ("" the game folder
// itself), by FileGuest.
extern const char *const file_guest_write_folder[FILE_GUEST_COUNT];

// The most a guest's folder may hold, in bytes, by FileGuest (0: no total). The
// scripts' data/script/: 64 MiB, far more than any script's saves and the game's own
// scripts (under a megabyte), and little of any disk; their screenshots/: 256 MiB,
// some forty pictures of the largest window (the player's own there count too);
// the scripts' matches' autosaves in autosave/: 256 MiB, a few thousand replays of
// ordinary matches (the player's own there count too).
// The player's console writes where the player says, without a total. Counted as the policy sees
// it: the folder's files (each its size and one 4 KiB entry, so that empty files
// count too) and folders found at the guest's first write, then what its writes add
// (a file made, a file grown) and take away (a file removed, truncated or replaced).
// Writes through the streams the policy opens are counted, whoever writes them.
constexpr long long FILE_GUEST_ENTRY_BYTES = 4096;
// A guest with a total never takes the last 16 MiB of the disk either: a nearly full
// disk keeps room for the settings, the history and what else the game writes at
// its end (a few kilobytes).
constexpr long long FILE_GUEST_DISK_RESERVE = 16LL << 20;
extern const long long file_guest_write_total[FILE_GUEST_COUNT];

// The game's own files: its account, settings, history, start-up commands, online
// configuration, buddies, statistics and flame cache. No guest writes them; the
// first, the account, no guest reads either.
constexpr int GAME_OWN_FILE_COUNT = 8;
extern const char *const game_own_files[GAME_OWN_FILE_COUNT];

// The scripts the game runs by itself, without the player naming them, by their
// names under data/script/: startup.lua before every script, the fight school's
// lessons and the file they share, the shop. They are the game's own files too: a
// script that rewrote one would run again at every start or lesson.
// clang-format off
#define KELMORAD_GAME_SCRIPTS(X)                            \
  X(GAME_SCRIPT_STARTUP,   "startup.lua")                   \
  X(GAME_SCRIPT_TUTORIAL1, "tutorial/tutorial1.lua")        \
  X(GAME_SCRIPT_TUTORIAL6, "tutorial/tutorial6.lua")        \
  X(GAME_SCRIPT_TUTORIAL7, "tutorial/tutorial7.lua")        \
  X(GAME_SCRIPT_TUTORIAL8, "tutorial/tutorial8.lua")        \
  X(GAME_SCRIPT_LESSON,    "tutorial/lesson.lua")           \
  X(GAME_SCRIPT_FIGHT_ZIZ, "tutorial/fight_ziz_v01.lua")    \
  X(GAME_SCRIPT_SHOP,      "kelmshop/kelmshop2.lua")
// clang-format on
#define KELMORAD_GAME_SCRIPT_NAME(id, name) constexpr char id[] = name;
KELMORAD_GAME_SCRIPTS(KELMORAD_GAME_SCRIPT_NAME)
#undef KELMORAD_GAME_SCRIPT_NAME
#define KELMORAD_GAME_SCRIPT_ONE(id, name) +1
constexpr int GAME_SCRIPT_COUNT = 0 KELMORAD_GAME_SCRIPTS(KELMORAD_GAME_SCRIPT_ONE);
#undef KELMORAD_GAME_SCRIPT_ONE
extern const char *const game_scripts[GAME_SCRIPT_COUNT];
// Where they lie, relative to the game folder.
constexpr char GAME_SCRIPT_FOLDER[] = "data/script/";


enum FileUse : int {
  FILE_USE_READ,   // open for reading, list a folder
  FILE_USE_WRITE,  // create, write, append, remove, rename
};

// Only asks: true when guest may use the file name names that way, judged on what
// the name leads to now (folders not made yet count as plain folders). False for a
// name that is not a safe relative name, that leaves the game folder (through a
// link too), or that the guest may not use so: callers report it as a missing
// file. A caller that then opens the file opens it through file_policy_open.
bool file_policy_allows(FileGuest guest, FileUse use, const char *name);

// Reading is the same for every guest: the game folder but the account. A name
// from outside that no guest above gives (a player's folder named by a game
// server, a replay, a room or the account; a track of the music player) is read as
// this one: the rule is the same, and nothing is written under it.
constexpr FileGuest FILE_GUEST_READER = FILE_GUEST_CONSOLE;
inline bool file_policy_may_read(const char *name) {
  return file_policy_allows(FILE_GUEST_READER, FILE_USE_READ, name);
}

// A caller's own rule on the folders it writes in (the downloads keep inside
// custom/ and out of the folders the game ships): why the folder, given as it was
// opened (a descriptor of it, O_PATH), may not be written in, in the caller's own
// words, or null when it may. Judged on what was opened, so that a link swapped in
// after an earlier look decides nothing.
using FolderRefusal = const char *(*)(int folder);
// A rule handed to one call, which leaves why it refused (errno EPERM) in why.
struct FolderRule {
  FolderRefusal refusal = nullptr;
  const char *why = nullptr;
};

// Only asks: why refusal refuses the folder the last component of name lies in,
// resolved as guest's name is for writing (links inside the game folder followed),
// or null. A folder not there yet is judged where it would be made: not at all
// when it is one of the name's own components, which whoever makes it judges as
// made; the folder a link led to when it is where a link points (a link that leads
// nowhere). Null too for a name that does not resolve.
const char *file_policy_folder_refusal(FileGuest guest, const char *name, FolderRefusal refusal);

// open(2) through the policy: flags as open's (O_CREAT, O_TRUNC and any write
// access need FILE_USE_WRITE), mode for a file it creates. The descriptor (close
// on exec; blocking but for a FIFO), or -1 with errno: EPERM when rule refuses the
// folder the file lies in (judged as file_policy_folder_refusal does, on the
// folder opened), ENOENT for a refused name or one not there, else what the open
// failed with (ENXIO: a FIFO opened to write has no reader).
int file_policy_open(FileGuest guest, FileUse use, const char *name, int flags, mode_t mode,
                     FolderRule *rule = nullptr);

// fopen through the policy: a mode with 'w', 'a' or '+' writes. Null with errno
// as file_policy_open; EINVAL for a mode fopen would not take. For
// FILE_GAME_ITSELF, fopen itself.
FILE *file_policy_fopen(FileGuest guest, const char *name, const char *mode);

// remove(3) through the policy: the entry itself goes (a link, not what it leads
// to; an empty folder for FILE_GAME_BENEATH only). 0, or -1 with errno (ENOENT for
// a refused name).
int file_policy_remove(FileGuest guest, const char *name);

// rename(2) through the policy: both names are the guest's to write. 0, or -1 with
// errno (ENOENT when either name is refused; EPERM when rule refuses the folder
// `to` lies in).
int file_policy_rename(FileGuest guest, const char *from, const char *to, FolderRule *rule = nullptr);

// Makes the missing folders on the way to name (not name itself) for
// FILE_GAME_BENEATH. The folders that are there are reached as any name's are
// (links that stay inside followed); only the name's own components are made, each
// made in the one before and opened again without following a link before the
// next is made in it. A folder a link points at is never made: a link that leads
// nowhere stays so. Each folder made is judged by rule as it was opened, and
// removed again when refused. 0, or -1 with errno (ENOENT for a refused name or
// guest, a folder a link points at, or a folder on the way that became a link
// meanwhile; EPERM when rule refuses a folder made, or the folder a link that
// leads nowhere led to).
int file_policy_make_folders(FileGuest guest, const char *name, FolderRule *rule = nullptr);

// rename_no_replace (sim/temp_file.h) through the policy, both names the guest's
// to write: 0, EEXIST when to is taken, else an errno (ENOENT when either name is
// refused); from stays but for 0.
int file_policy_rename_no_replace(FileGuest guest, const char *from, const char *to);

// A file written whole: written under a temporary name (the target's with
// TEMP_SUFFIX) in the target's folder, then renamed over the target, so a failed
// write leaves the old file as it was. For a guest both names are used in the
// folder the policy's walk arrived at; for FILE_GAME_ITSELF as they are. For
// FILE_GAME_BENEATH the target itself is neither judged nor followed: whatever
// entry is there (a link too) the rename at the end replaces, or tells why not.
struct FileReplace {
  FILE *file = nullptr;  // the temporary file, written by the caller
  int guest = -1;        // the FileGuest whose write total counts it (-1: none)
  int folder = -1;       // where target and temp are (AT_FDCWD for the game's own)
  std::string target;
  std::string temp;
};
// Opens r->file ("wb"). False with errno (ENOENT for a refused name,
// ENAMETOOLONG when the temporary name would not fit; ENOSPC when expected_bytes,
// the size of the file about to be written as far as the writer knows it, would
// take a guest's folder past its total or the disk past its reserve; EPERM when
// rule refuses the folder the file lies in, judged as file_policy_open judges
// it, on the folder opened, before the temporary file is made (not for
// FILE_GAME_ITSELF): nothing is made then); r is then clear. Both names stay in
// the folder judged, wherever a link swapped in later leads.
bool file_replace_begin(FileReplace *r, FileGuest guest, const char *name, long long expected_bytes = 0,
                        FolderRule *rule = nullptr);
// Closes r->file; when keep and every write went well the temporary file takes
// the target's place, else it is removed. 0, or the errno of what failed (EIO when
// a write failed without one).
int file_replace_end(FileReplace *r, bool keep);

// fopen to write ('w' or 'a' modes) for FILE_GAME_BENEATH whose writes keep the
// disk's reserve as a guest's do: one that would leave the disk less than
// FILE_GUEST_DISK_RESERVE free fails as on a full disk (ENOSPC) and writes nothing.
// For a file of the game's that others can make it write again and again (the
// player's autosave, a match a game server ends): none of them takes the room of
// the settings and the history. Null with errno as file_policy_fopen.
FILE *file_policy_fopen_keeping_reserve(const char *name, const char *mode);

// A file the game wrote itself, for the player, in the folder of a guest with a
// total (the player's own screenshots in screenshots/, FILE_GUEST_SCREENSHOT; the
// autosaves of the player's matches in autosave/, FILE_GUEST_AUTOSAVE): its
// size and entry join the guest's count, so that what the guest may still write is
// what the folder leaves it. The game's file itself is never refused. Nothing to do
// before the guest's first write: the count's first walk finds the file then.
void file_policy_count_game_file(FileGuest guest, const char *name);

// A second stream ("w") on what stream writes, flushed first, that outlives it:
// counted as stream is for a guest. Null when none can be had.
FILE *file_policy_dup_stream(FILE *stream);

// The use a C mode string asks for.
FileUse file_use_of_mode(const char *mode);

// Tests: the guest's write total in place of file_guest_write_total's (negative:
// back to that), and what the policy counts its folder holding now (-1: not
// counted yet). A new total, and a change of game folder, count the folder anew.
void file_policy_set_write_total(FileGuest guest, long long bytes);
// Tests: the disk's reserve in place of FILE_GUEST_DISK_RESERVE (negative: back to it).
void file_policy_set_disk_reserve(long long bytes);
// Tests: what the reserve's checks read as the disk's free bytes, in place of
// fstatvfs (null: fstatvfs again), so that a small disk needs no small disk.
void file_policy_set_disk_free(long long (*free_bytes)());
long long file_policy_guest_bytes(FileGuest guest);

// Tests: false resolves every name with the component walk, as a kernel without
// openat2 makes the policy do; true (the start) tries openat2 first.
void file_policy_use_openat2(bool use);
