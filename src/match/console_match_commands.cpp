// The match flow's console rows: see console_match_commands.h.
#include "match/console_match_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/replay_file.h"
#include "match/game_starts.h"
#include "match/joint_actions.h"
#include "match/online_commit.h"
#include "match/replay_select.h"
#include "match/selection.h"
#include "net/services.h"
#include "script/console/chat_commands.h"
#include "script/console/console.h"
#include "sim/file_policy.h"
#include "sim/game_state.h"
#include "script/chat/chat.h"
#include "sim/joint_choice.h"
#include "sim/message_types.h"
#include "sim/number_lists.h"
#include "sim/rules.h"
#include "sim/util.h"

namespace {

// Every word a row reads from its argument fits: the argument holds at most
// CONSOLE_ARG_SIZE - 1 bytes.
using Word = char[CONSOLE_ARG_SIZE];
#define WORD_READ "%511s"
static_assert(CONSOLE_ARG_SIZE == 512, "the read width is CONSOLE_ARG_SIZE - 1");

void say(const char *text) { chat_print(text, MSGTYPE_INGAME); }

// What a console line a script runs may have the game read (console_script_read_fits),
// so that the frame it asks in keeps its share. A mod: 1 MiB, fifty times the classic
// mod (20 KiB), read in a few hundredths of a second. A replay: 4 MiB, some twenty of
// an ordinary match's (the demo's is 184 KiB, read in about 15 ms under the
// sanitizers): a tenth of a second in the game, a third under the sanitizers.
constexpr long long SCRIPT_MOD_BYTES = 1LL << 20;
constexpr long long SCRIPT_REPLAY_BYTES = 4LL << 20;

int game_type() { return get_local_state()->game_type; }

void cmd_reset(const uint16_t *) { console_reset(nullptr); }

void cmd_loadmod(const uint16_t *argument) {
  Word name;
  console_argument(argument, name, sizeof name);
  console_loadmod(name);
}

void cmd_zoomplayer(const uint16_t *argument) {
  Word text;
  console_argument(argument, text, sizeof text);
  const long fighter = strtol(text, nullptr, 10);
  if (fighter < 0 || fighter >= get_game_state()->num_players) return;
  select_player_silent(static_cast<int>(fighter));
}

void cmd_loadreplay(const uint16_t *argument) {
  Word name;
  console_argument(argument, name, sizeof name);
  console_loadreplay(name);
}

void cmd_runopener(const uint16_t *argument) {
  Word text, opener = "";
  console_argument(argument, text, sizeof text);
  int fighter = -1;
  int opener_end = 0;
  int read = sscanf(text, WORD_READ "%n", opener, &opener_end);
  if (read == 1 && scan_int(text + opener_end, &fighter)) read = 2;
  if (!opener[0]) {
    say("Usage: /runopener opener [0|1]");
    return;
  }
  if (!can_change_selected_joint(true, false)) {
    say("error: command not available now");
    return;
  }
  if (read < 2) {
    const int own = get_local_state()->own_fighter;
    fighter = own == -1 ? 0 : own;
  } else if (fighter != 0 && fighter != 1) {
    say("error: invalid playerid");
    return;
  }
  applyOpener(fighter, opener);
}

// The rows this library binds, by the name of their row in the console table.
// clang-format off
const struct {
  const char *name;
  ConsoleHandler handler;
} match_rows[] = {
  {"reset",      cmd_reset},
  {"loadmod",    cmd_loadmod},
  {"zoomplayer", cmd_zoomplayer},
  {"loadreplay", cmd_loadreplay},
  {"runopener",  cmd_runopener},
};
// clang-format on

}  // namespace

void console_reset(const char *) {
  const int type = game_type();
  if (type == GAME_TYPE_ONLINE) {
    net_send_reset();
  } else if (type == GAME_TYPE_LOCAL) {
    net_ready_or_reset();
  }
}

void console_loadmod(const char *name) {
  if (game_type() == GAME_TYPE_ONLINE) {
    // The name goes into a server line: it must not start a second one.
    Word mod;
    n_strncpyz(mod, name ? name : "", CONSOLE_ARG_SIZE);
    cut_at_line_break(mod);
    net_send_or_lose(format_message("set mod %s\n", mod));
    return;
  }
  const char *mod = name ? name : "";
  // Too long a mod for a script is refused as the reader refuses one it cannot open.
  if (is_safe_path_with_dirs(mod) &&
      !console_script_read_fits(data_file_path(format_message("data/mod/%s", mod), 0), SCRIPT_MOD_BYTES)) {
    say(format_message("Unable to open mod data/mod/%s", mod));
    return;
  }
  n_strncpyz(get_local_rules()->mod, mod, RULE_TEXT_SIZE);
  note_local_mod_choice();
  start_local_game();
}

void console_loadreplay(const char *name) {
  const char *file = name ? name : "";
  // "replay/" and the name must fit the replay path whole, and that path be readable.
  char path[REPLAY_PATH_SIZE];
  const int n = snprintf(path, sizeof path, "replay/%s", file);
  const bool allowed = n > 0 && n < static_cast<int>(sizeof path) && file[0] && is_safe_path_with_dirs(file) &&
                       file_policy_may_read(path) && console_script_read_fits(path, SCRIPT_REPLAY_BYTES);
  if (!allowed) {
    chat_print("Unable to load replay", MSGTYPE_INGAME);
    return;
  }
  load_replay(file);
}

void install_match_console() {
  for (const auto &row : match_rows) console_bind(row.name, row.handler);
}
