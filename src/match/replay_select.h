// Choosing what to play: a replay of the replay folder by name or by its place in
// the folder's file list, the next and previous replay, the start-up demo, the shop
// scene staged from a replay, and a mod or script from their file lists. Names and
// list positions come from the console, the GUI and scripts, and the lists change
// under them: names are checked before they become paths, positions against the
// list as it is now. Main thread only.
#pragma once

#include "scene/screens.h"
#include "sim/file_policy.h"
#include "sim/load_status.h"

// The file lists match reads (global object slots 0..2, files/file_lists.h).
enum FileListSlot : int {
  FILE_LIST_REPLAYS = 0,
  FILE_LIST_SCRIPTS = 1,
  FILE_LIST_MODS = 2,
};

constexpr const char *SHOP_REPLAY = "system/kelmshop.rpl";
// The shop's script, under data/script/.
constexpr const char *SHOP_SCRIPT = GAME_SCRIPT_SHOP;

// Opens "replay/<name>": remembers its list position when the list holds it, empties
// the bout count, closes the game-server connection ("disconnected" in the chat
// when it was open), reads the file in replay mode 1 (over the demonstration too:
// a replay chosen by name does not go on to the demonstration's next file) and,
// when that worked, starts playback (offline first the leave_game hook; no restart
// while the game-over time limit is -1); a failed read leaves the mode as it was.
// Finally hides the setup menu. A name that is empty, not a safe relative path or
// too long for the path is treated as a missing file. A failed read shows "Unable
// to load replay" in the chat. Returns the read result (0 read); status (optional)
// gets the outcome with the stderr line (the refusal's or read_replay_file's).
int load_replay(const char *name, LoadStatus *status = nullptr);

// Entry n of the replay list, read and started as load_replay does (nothing else of
// it), in replay mode 2 while the demonstration plays, else 1. An empty list prints
// "replay folder is empty\n" and falls back to net_ready_or_reset (READY online,
// else a local game); so does an n outside the list.
void load_replay_index(int n);

// The next or previous entry of the replay list, wrapping at its ends, then the
// camera's view reset.
void next_replay();
void previous_replay();

// The application's start-up callback: the replay named on the command line in
// replay mode 1, else the first replay of the folder as a demo (replay mode 2);
// without a folder "No replays found in replay/\n" and net_ready_or_reset. When
// the start-up script has already joined a room (online and connected), the folder
// is only listed: the room's game stays. Then the camera's view reset and the sound
// switched on.
void init_replay_list();

// The shop scene: "system/kelmshop.rpl" loaded, the script request run, fighter 0
// selected and the match restarted, its trails lit, its first three joints cut
// (without points to anyone), and free play of 50 frames started from the replay's
// current frame. The scene is marked as no game of the player's (scene_game) until
// the next new game: no result ends it and nothing autosaves it.
void play_shop_replay(const char *script);

// Starts a local game with entry n of the mod list as the local rules' mod; nothing
// for an n outside the list.
void pick_mod(int n);
// Runs entry n of the script list ("Error loading script: %s" in the chat when it
// fails); nothing for an n outside the list.
void pick_script(int n);

// The list position of the replay loaded through the list (0 at start).
int current_replay_index();
// The number of replays the last start-up scan found, -1 when the folder is missing.
int replay_list_scan_count();
