// The console commands that fetch or list player content and play music: download
// (a player's customisations), dir (the files of a player's custom folder),
// cacheflames and loadflame (the shared flame cache data/flames.dat and copying its
// flames onto a fighter) and music (the player of audio/music).
// Messages go to the chat (type 4). Main thread only.
#pragma once

#include <cstdint>

#include "sim/customs.h"

constexpr int FLAME_CACHE_RECORDS = 4096;  // record 0 is never filled
constexpr int FLAME_CACHE_MAX_AGE = 86400;  // seconds before the file is fetched again
constexpr char FLAME_CACHE_PATH[] = "data/flames.dat";

// Row handlers of console_command_table.
void cmd_download(const uint16_t *argument);
void cmd_dir(const uint16_t *argument);
void cmd_cacheflames(const uint16_t *argument);
void cmd_loadflame(const uint16_t *argument);
void cmd_music(const uint16_t *argument);

// "<username> [filter]": the names in custom/<username> that contain the filter
// (all for none; "*" is compared as text), then "Found %i files". A user name that
// may not become a folder name lists nothing. 1 for the usage line, else 0.
int console_dir(const char *text);
// "<0|1> <id id id id id>": copies flames of the cache into the fighter's five
// flame slots (id 0 clears a slot); fetches data/flames.dat when it is missing or
// older than a day. 0 when it copied, else 1.
int console_loadflame(const char *text);
// Copies the last accepted loadflame request from the cache as it stands (zeros
// when it was never read): the download completion's step.
void apply_pending_flames();
// The `music` command over the music player: sub-commands in their order, with
// their aliases; up to eight words are read, each cut at 511 bytes.
void console_music(const char *text);

// The cache and the request, for tests and the flame browser.
struct PendingFlameRequest {
  int fighter;
  int ids[CUSTOMS_FLAME_LINES];
};
const PendingFlameRequest *pending_flame_request();
int flame_cache_count();
// Forgets the cache and the request (a fresh start of the game).
void flame_cache_reset();
