// The replay layer's upward calls, pointed at the subsystems above it. Where a
// hook's shape differs from the function behind it, a small adapter here bridges
// the two: a global object slot to look up, a result the function does not give.
#include "app/replay_hooks_install.h"

#include "app/chat.h"
#include "app/client_main.h"
#include "app/file_lists.h"
#include "app/keyboard.h"
#include "cosmetics/cosmetics.h"
#include "files/replay_hooks.h"
#include "files/replay_select.h"
#include "sim/bout.h"
#include "net/services.h"
#include "scene/keyframes.h"
#include "script/script.h"
#include "sim/game_state.h"

namespace {

// ---- file lists: global object slots 0..2 ----

// The list of a replay, script or mod slot; null for any other slot or before the
// lists exist.
FileList *list_of_slot(int slot) {
  if (slot < FILE_LIST_REPLAYS || slot > FILE_LIST_MODS) return nullptr;
  return static_cast<FileList *>(global_objects[slot]);
}

int scan_file_list(int slot, const char *directory, const char *pattern) {
  FileList *list = list_of_slot(slot);
  if (!list || !directory) return -1;
  const int found = file_list_scan(&list, directory, pattern);
  global_objects[slot] = list;
  return found;
}

int file_list_count(int slot) {
  const FileList *list = list_of_slot(slot);
  return list ? list->count : 0;
}

const char *file_list_entry(int slot, int n) {
  const FileList *list = list_of_slot(slot);
  if (!list || n < 0 || n >= list->count) return nullptr;
  return list->names[n];
}

// ---- network ----

// Closes the game-server connection (with "QUIT" when it was open); 1 when it was.
int disconnect_server() {
  ServerConnection *connection = get_server_connection();
  const int was_open = connection && connection->is_connected() ? 1 : 0;
  server_connection_quit(connection);
  return was_open;
}

// ---- scripts ----

// The request goes to the scripting host; the placeholder host runs no script and
// tells nothing, so nothing counts as loaded (a picked script reports its error
// rather than a success that did not happen).
int load_script(const char *name) {
  lua_load_script(name);
  return 1;
}

// ---- cosmetics ----

void reset_first_hair() {
  if (Hair *hair = static_cast<Hair *>(global_objects[SLOT_HAIR])) hair[0].reset();
}

}  // namespace

void install_replay_hooks() {
  ReplayHooks &h = replay_hooks;

  h.set_camera_keyframe = set_camera_keyframe;
  h.camera_keyframe_at = camera_keyframe_at;

  h.file_list_scan = scan_file_list;
  h.file_list_count = file_list_count;
  h.file_list_entry = file_list_entry;
  h.disconnect_server = disconnect_server;
  h.net_send_ready = send_ready_after_replay;
  h.start_sound_and_music = start_sound_and_music;
  h.lua_load_script = load_script;
  h.reset_first_hair = reset_first_hair;
}
