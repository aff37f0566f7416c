#include "match/replay_select.h"

#include <cstdio>
#include <cstring>

#include "audio/music.h"
#include "cosmetics/cosmetics.h"
#include "cosmetics/effects.h"
#include "files/command_line.h"
#include "files/file_lists.h"
#include "files/replay_file.h"
#include "net/services.h"
#include "scene/camera.h"
#include "scene/screens.h"
#include "script/script.h"
#include "sim/breaks.h"
#include "match/game_starts.h"
#include "match/online_commit.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "script/chat/chat.h"
#include "match/match_events.h"
#include "match/turn_cycle.h"
#include "match/new_game.h"
#include "match/playback.h"
#include "sim/message_types.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/server_lines.h"
#include "sim/util.h"

namespace {

constexpr int SHOP_TURN_FRAMES = 50;
constexpr int SHOP_CUT_JOINTS = 3;  // NECK, SPLEX and LUMBAR

int replay_index;
int replay_scan_count;


void chat_ingame(const char *text) { chat_print(text, MSGTYPE_INGAME); }

// The replay mode a file read from the list plays in: the demonstration's walk
// through the folder goes on from file to file; any other walk (Ctrl+] from a game)
// plays the file as a replay, which comes round again at its end.
int list_walk_mode() { return get_local_state()->replay_mode == 2 ? 2 : 1; }

// "replay/<name>" read and started in replay mode `mode`, set before the first line
// is read: the file's NEWGAME line starts its game as it is read, and only a game
// started in replay mode plays the line's rules (its replay keep flags hold them
// against the built-in world's preset that follows another mod's world) and the
// recording's mod version. A failed read changes nothing (the whole file is checked
// first), the mode included. A name too long for the path is refused as missing
// rather than cut into the name of another file.
int read_replay_named(const char *name, int mode, LoadStatus *status) {
  char path[REPLAY_PATH_SIZE];
  const int length = snprintf(path, sizeof path, "replay/%s", name);
  int result = REPLAY_READ_NOT_OPENED;
  if (length < 0 || length >= static_cast<int>(sizeof path)) {
    load_failed(status, stderr, "Unable to open replay/%s", name);
  } else {
    LocalState *ls = get_local_state();
    const int mode_before = ls->replay_mode;
    ls->replay_mode = mode;
    // The name is the player's or a script's: opened through the file policy.
    result = read_replay_opened(file_policy_fopen(FILE_GUEST_CONSOLE, data_file_path(path, 0), "rb"), path, status);
    if (result != REPLAY_READ_OK) ls->replay_mode = mode_before;
  }
  if (result == REPLAY_READ_OK) {
    end_replay_playback(0);  // offline leave_game, then playback from the first frame
  } else {
    chat_ingame("Unable to load replay");
  }
  return result;
}

}  // namespace

int current_replay_index() { return replay_index; }
int replay_list_scan_count() { return replay_scan_count; }

int load_replay(const char *name, LoadStatus *status) {
  if (!name) name = "";
  const int listed = slot_list_count(FILE_LIST_REPLAYS);
  for (int i = 0; i < listed; i++) {
    const char *entry = slot_list_entry(FILE_LIST_REPLAYS, i);
    if (entry && strcmp(entry, name) == 0) {
      replay_index = i;
      break;
    }
  }
  net_disconnect_verbose();
  // A join in progress (a lobby's fail-over, a look-up) is left too: its end would
  // replace the replay with the join's game or a fresh local one.
  net_give_up_join();

  int result;
  // Names come from the console, the GUI and scripts: only a plain relative path
  // inside the replay folder is opened; anything else reads as a missing file.
  if (name[0] == '\0' || !is_safe_path_with_dirs(name)) {
    load_failed(status, stderr, "Unable to open replay/%s", name);
    chat_ingame("Unable to load replay");
    result = REPLAY_READ_NOT_OPENED;
  } else {
    // A replay chosen by name (the console, the Replays window, a script) is the
    // player's: it plays as a replay, over the demonstration too, and comes round
    // again at its end rather than giving way to the demonstration's next file,
    // which nobody chose. The Replays window sets the same mode before it asks.
    result = read_replay_named(name, 1, status);
  }
  MATCH_EVENT(hide_display, SCREEN_SETUP_MENU);
  return result;
}

void load_replay_index(int n) {
  if (slot_list_count(FILE_LIST_REPLAYS) == 0) {
    fputs("replay folder is empty\n", stderr);
    net_ready_or_reset();
    return;
  }
  // The list may have changed since n was chosen.
  const char *entry = slot_list_entry(FILE_LIST_REPLAYS, n);
  if (!entry) {
    net_ready_or_reset();
    return;
  }
  read_replay_named(entry, list_walk_mode(), nullptr);
}

void next_replay() {
  replay_index++;
  if (replay_index >= slot_list_count(FILE_LIST_REPLAYS)) replay_index = 0;
  load_replay_index(replay_index);
  reset_camera_view(0.0f);
}

void previous_replay() {
  replay_index--;
  if (replay_index < 0) replay_index = slot_list_count(FILE_LIST_REPLAYS) - 1;
  load_replay_index(replay_index);
  reset_camera_view(0.0f);
}

void init_replay_list() {
  LocalState *ls = get_local_state();
  if (command_line_replay[0] != '\0') {
    // The player's own path from the command line: read as given.
    ls->replay_mode = 1;
    const int result = read_replay_file(command_line_replay);
    replay_scan_count = slot_list_scan(FILE_LIST_REPLAYS, "replay", "rpl");
    if (result == REPLAY_READ_OK) end_replay_playback(0);
  } else {
    replay_scan_count = slot_list_scan(FILE_LIST_REPLAYS, "replay", "rpl");
    if (is_online_connected() || net_join_in_progress()) {
      // The start-up script joined a room, or is joining one: its game is what
      // shows, as after a join typed later. A demonstration replay (or the local
      // game without one) would take the game offline under it and end a join still
      // connecting, and asking for a game (READY) before the server's greeting
      // means nothing.
    } else if (replay_scan_count == -1) {
      fputs("No replays found in replay/\n", stderr);
      net_ready_or_reset();
      return;
    } else {
      ls->replay_mode = 2;
      replay_index = 0;
      load_replay_index(0);
    }
  }
  reset_camera_view(0.0f);
  start_sound_and_music();
}

void play_shop_replay(const char *script) {
  load_replay(SHOP_REPLAY);
  lua_hook_leave_game(get_lua_host());
  lua_load_script(get_lua_host(), script ? script : "");
  LocalState *ls = get_local_state();
  ls->selected_player = 0;
  end_ghost_preview();
  restart_match(0);
  light_shop_trails();
  reset_first_hair();
  if (ls->replay_mode == 0) ls->replay_mode = 1;
  clear_turn_lock();
  // The cuts are how the scene shows kelm, not blows anyone struck: the points a
  // dismemberment charges are given back, so the shop opens on the replay's scores
  // and not on ziz far ahead.
  Player *shown = &players[0];
  const float injury = shown->injury;
  const float score = shown->score;
  for (int j = 0; j < SHOP_CUT_JOINTS; j++) dismember_joint_now(0, j);
  shown->injury = injury;
  shown->score = score;
  edit_game_from_replay();
  start_turn(SHOP_TURN_FRAMES);
  // The scene is the shop's, not a match of the player's: never decided (the frame
  // step leaves it without a result), never autosaved. The next new game ends it.
  ls->scene_game = 1;
  lua_hook_play(get_lua_host());
}

void pick_mod(int n) {
  const char *entry = slot_list_entry(FILE_LIST_MODS, n);
  if (!entry) return;
  clear_loaded_mod_name();
  get_rules()->mod[0] = '\0';
  n_strncpyz(get_local_rules()->mod, entry, RULE_TEXT_SIZE);
  note_local_mod_choice();
  start_local_game();
}

void pick_script(int n) {
  const char *entry = slot_list_entry(FILE_LIST_SCRIPTS, n);
  if (!entry) return;
  const int failed = lua_load_script(get_lua_host(), entry);
  if (failed) chat_ingame(format_message("Error loading script: %s", entry));
}
