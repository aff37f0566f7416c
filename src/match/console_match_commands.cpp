// The match flow's console rows: see console_match_commands.h.
#include "match/console_match_commands.h"

#include <cstdio>

#include "files/replay_file.h"
#include "match/replay_select.h"
#include "script/console/console.h"
#include "sim/file_policy.h"
#include "sim/hooks.h"
#include "sim/message_types.h"
#include "sim/util.h"

namespace {

void cmd_loadreplay(const uint16_t *argument) {
  char name[CONSOLE_ARG_SIZE];
  console_argument(argument, name, sizeof name);
  console_loadreplay(name);
}

}  // namespace

void console_loadreplay(const char *name) {
  const char *file = name ? name : "";
  // "replay/" and the name must fit the replay path whole, and that path be readable.
  char path[REPLAY_PATH_SIZE];
  const int n = snprintf(path, sizeof path, "replay/%s", file);
  const bool allowed = n > 0 && n < static_cast<int>(sizeof path) && file[0] && is_safe_path_with_dirs(file) &&
                       file_policy_may_read(path);
  if (!allowed) {
    SIM_HOOK(chat_print, "Unable to load replay", MSGTYPE_INGAME);
    return;
  }
  load_replay(file);
}

void install_match_console() { console_bind("loadreplay", cmd_loadreplay); }
