// The file policy: what a guest of the game may do with a file it names. Scripts,
// typed console lines and .kms files come from anywhere (a forum, a friend, a game
// server), so every name they give passes here before it becomes a path, and this
// one function decides. The game folder is the working directory.
//
// A name is resolved for real: it must be a safe relative name (is_safe_path), its
// folder part is resolved with realpath and a link in its last part is followed
// once; the result must lie inside the game folder. Then:
//   - every guest reads anything inside the game folder except the remembered
//     account (km_login.dat);
//   - every guest writes (creates, writes, appends, removes, renames) only inside
//     its own folder below, never one of the game's own files (game_own_files) and
//     never a program (a file with an execute bit).
// A refused name is reported exactly as a missing file is.
#pragma once

#include <cstdio>
#include <string>

// Who names the file, and so where it may write.
enum FileGuest : int {
  FILE_GUEST_SCRIPT,      // a Lua script (its io, os, dofile, ... and what run_cmd runs)
  FILE_GUEST_SCREENSHOT,  // the scripts' screenshot(name)
  FILE_GUEST_CONSOLE,     // a typed line, a .kms file or a window through the console
  FILE_GUEST_COUNT,
};

// The folder each guest writes in, relative to the game folder ("" the game folder
// itself), by FileGuest.
extern const char *const file_guest_write_folder[FILE_GUEST_COUNT];

// The game's own files: its account, settings, history, start-up commands, online
// configuration, buddies, statistics and flame cache. No guest writes them; the
// first, the account, no guest reads either.
constexpr int GAME_OWN_FILE_COUNT = 8;
extern const char *const game_own_files[GAME_OWN_FILE_COUNT];

enum FileUse : int {
  FILE_USE_READ,   // open for reading, list a folder
  FILE_USE_WRITE,  // create, write, append, remove, rename
};

// True when guest may use the file name names that way; resolved (when not null)
// then holds the absolute path it resolves to. False for a name that is not a safe
// relative name, that leaves the game folder (through a link too), or that the
// guest may not use so: callers report it as a missing file.
bool file_policy_allows(FileGuest guest, FileUse use, const char *name, std::string *resolved = nullptr);

// Reading is the same for every guest: the game folder but the account.
inline bool file_policy_may_read(const char *name) {
  return file_policy_allows(FILE_GUEST_CONSOLE, FILE_USE_READ, name);
}

// fopen through the policy: a mode with 'w', 'a' or '+' writes. The resolved path is
// opened without following a link in its last part. Null with errno ENOENT for a
// refused name, else fopen's result and errno.
FILE *file_policy_fopen(FileGuest guest, const char *name, const char *mode);

// The use a C mode string asks for.
FileUse file_use_of_mode(const char *mode);
