#include "script/console/rule_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <string>

#include "cosmetics/apply_customs.h"
#include "files/mod_writer.h"
#include "files/replay_file.h"
#include "net/account.h"
#include "net/opener.h"
#include "net/services.h"
#include "options/options.h"
#include "render/fighter_textures.h"
#include "render/shader/shader.h"
#include "script/console/console.h"
#include "script/chat/chat.h"
#include "sim/file_policy.h"
#include "sim/game_state.h"
#include "sim/message_types.h"
#include "sim/number_lists.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/server_lines.h"
#include "sim/util.h"


namespace {

// The chat is asked for more lines than it keeps (18): the whole listing is wanted.
constexpr int SET_LISTING_VISIBLE_LINES = 35;

// Every word a command reads from its argument fits: the argument holds at most
// CONSOLE_ARG_SIZE - 1 bytes, and the workers cut longer texts to that first.
using Word = char[CONSOLE_ARG_SIZE];
#define WORD_READ "%511s"
#define REST_READ "%511[^\n]"
static_assert(CONSOLE_ARG_SIZE == 512, "the read widths are CONSOLE_ARG_SIZE - 1");

void say(const char *text) { chat_print(text, MSGTYPE_INGAME); }

int game_type() { return get_local_state()->game_type; }

// Copies text into out (CONSOLE_ARG_SIZE bytes) up to its first carriage return or
// line feed: text that goes into a server line must not start a second line.
void first_line(const char *text, Word out) {
  n_strncpyz(out, text ? text : "", CONSOLE_ARG_SIZE);
  out[strcspn(out, "\r\n")] = 0;
}

// What a player's folder a script has the game load (loadplayer, loadgui) may hold:
// 16 MiB. The game's own players' folders hold a few hundred KiB (textures of 256
// pixels a side, 256 KiB each at most, the item file and a few sounds); each file is
// read and decoded whole, a 16 MiB picture in about a tenth of a second under the
// sanitizers. Its item file at most 64 KiB: the game writes a few KiB, and every
// line the reader cannot take is reported on stderr, some ten microseconds a line.
constexpr long long SCRIPT_PLAYER_FOLDER_BYTES = 16LL << 20;
constexpr long long SCRIPT_PLAYER_ITEMS_BYTES = 64LL << 10;

// A player's folder under custom/ (its name lower case, as the loaders read it)
// that may be read: it must stay inside the game folder (a link out of it reads as
// no folder), and for a script hold no more than its bounds.
bool player_folder_readable(const char *name) {
  std::string folder = std::string("custom/") + name;
  for (char &c : folder) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return file_policy_may_read(folder.c_str()) &&
         console_script_read_fits(folder.c_str(), SCRIPT_PLAYER_FOLDER_BYTES) &&
         console_script_read_fits((folder + "/item.dat").c_str(), SCRIPT_PLAYER_ITEMS_BYTES);
}

// A player name as the customisation loaders use it as a folder: empty, or a name
// whose base (clan tag dropped, lower case) is a plain file name of a folder that
// may be read.
bool player_name_ok(const char *name) {
  if (!name[0]) return true;
  char base[PLAYER_BASE_NAME_SIZE];
  player_base_name(name, base);
  return is_safe_path(base, 0) && player_folder_readable(base);
}

// Whether key is the mod rule's full or short name.
bool names_mod_rule(const char *key) {
  for (const RuleRow &row : rule_table) {
    if (row.id == RULE_MOD) return strcmp(key, row.name) == 0 || strcmp(key, row.short_name) == 0;
  }
  return false;
}

}  // namespace

// ---- workers ----

void console_set(const char *text) {
  // "A -> B": played now -> what /set changes (offline, the next local game).
  const RuleSet *start = get_game_start_rules();
  RuleSet *rules = game_type() != GAME_TYPE_LOCAL ? get_rules() : get_local_rules();
  if (!text) {
    chat_set_visible_lines(SET_LISTING_VISIBLE_LINES);
    for (const RuleRow &row : rule_table) {
      if (!row.name) break;
      // get_rule_text answers in one static buffer: the first text is copied out.
      char started[RULE_TEXT_SIZE];
      n_strncpyz(started, get_rule_text(row.name, start), sizeof started);
      const char *now = get_rule_text(row.name, rules);
      if (!strcmp(started, now)) {
        console_print(format_message("%s: %s", row.name, started), MSGTYPE_INGAME);
      } else {
        console_print(format_message("^02%s: %s -> %s", row.name, started, now), MSGTYPE_INGAME);
      }
    }
    return;
  }
  Word line, key = "", value = "";
  first_line(text, line);
  if (sscanf(line, WORD_READ " " REST_READ, key, value) == 2) {
    if (game_type() == GAME_TYPE_ONLINE) {
      net_send_or_lose(format_message("set %s %s\n", key, value));
    } else if (rules == get_local_rules()) {
      // The player's own word for the next local game: it takes the rule whatever
      // the keep flags hold, which keep rules against a preset and a mod, not against
      // the player; a kept rule (a remembered one before the start's first game)
      // stays kept with the new value. The mod copy is set as set_rule_both sets it.
      // A mod the setter takes (the one on show too) is the player's choice of mod;
      // one it refuses chooses nothing.
      if (set_rule(key, value, rules) == 0) set_rule_unless_kept(key, value, get_mod_rules());
      if (names_mod_rule(key) && strncmp(rules->mod, value, RULE_TEXT_SIZE - 1) == 0) {
        note_local_mod_choice();
      }
    } else {
      set_rule_both(key, value, rules);
    }
  }
  if (game_type() == GAME_TYPE_LOCAL) say(get_rule_text(key, rules));
}

namespace {

// exportworld and exportrules: a path of the game directory that the console's
// guest may write, written whole or not at all by the mod writer through the
// policy (the early answer only spares a refused name the writer's report).
void export_to(const char *name, int (*writer)(FileGuest, WorldDef *, const char *), const char *done) {
  const char *path = name ? name : "";
  const bool allowed = strlen(path) < static_cast<size_t>(MOD_WRITE_PATH_SIZE) &&
                       file_policy_allows(console_guest(), FILE_USE_WRITE, path);
  if (allowed && writer(console_guest(), get_world_def(), path) == 0) {
    say(format_message(done, path));
  } else {
    say(format_message("unable to export to %s", path));
  }
}

}  // namespace

void console_exportworld(const char *name) { export_to(name, export_world, "World information exported to %s"); }

void console_savereplay(const char *name) {
  const char *title = name ? name : "";
  char path[REPLAY_PATH_SIZE];
  const int n = snprintf(path, sizeof path, "replay/%s.rpl", title);
  if (!is_safe_path(title, 0) || n < 0 || n >= static_cast<int>(sizeof path) ||
      !file_policy_allows(console_guest(), FILE_USE_WRITE, path)) {
    say("unable to save replay");
    return;
  }
  set_fight_name(title);
  int from_bout_list = 0;
  if (game_type() == GAME_TYPE_LOCAL) {
    // Fighter 0 keeps the name the local start gave it: with no account that is
    // "kelm", never an empty name (a replay without it loses the name for good).
    set_replay_author(get_login_user());
    set_player_name(0, local_player_name());
    reset_default_fighter_names();
  } else {
    from_bout_list = get_local_state()->replay_mode == 0 ? 1 : 0;
  }
  if (write_replay(path, from_bout_list, console_guest()) != 0) {
    say("unable to save replay");
  } else {
    say(format_message("saved %s", path));
  }
}

// ---- row handlers ----

void cmd_set(const uint16_t *argument) {
  if (!argument[0]) {
    console_set(nullptr);
    return;
  }
  Word text;
  console_argument(argument, text, sizeof text);
  console_set(text);
}

void cmd_frameskip(const uint16_t *argument) {
  // Frames are never skipped; the argument is read and dropped.
  Word text;
  console_argument(argument, text, sizeof text);
}

void cmd_exportworld(const uint16_t *argument) {
  Word name;
  console_argument(argument, name, sizeof name);
  console_exportworld(name);
}

void cmd_exportrules(const uint16_t *argument) {
  Word name;
  console_argument(argument, name, sizeof name);
  export_to(name, export_rules, "Game rules exported to %s");
}

namespace {

// "raytrace/" and a name: a longer path is refused, never cut into another name.
constexpr int SCENE_PATH_SIZE = POV_PATH_SIZE;

}  // namespace

void cmd_povshot(const uint16_t *argument) {
  Word name;
  console_argument(argument, name, sizeof name);
  // Checked by length rather than by what snprintf would cut.
  char path[SCENE_PATH_SIZE];
  bool allowed = is_safe_path(name, 0) && strlen("raytrace/") + strlen(name) < sizeof path;
  if (allowed) {
    snprintf(path, sizeof path, "raytrace/%.*s", SCENE_PATH_SIZE - 10, name);
    allowed = file_policy_allows(console_guest(), FILE_USE_WRITE, path);
  }
  if (allowed && pov_write_scene(console_guest(), path) == 0) {
    say(format_message("saved file to raytrace/%s", name));
  } else {
    say(format_message("unable to create file raytrace/%s", name));
  }
}

void cmd_loadplayer(const uint16_t *argument) {
  Word text, name = "";
  console_argument(argument, text, sizeof text);
  int fighter = 0;
  if (const char *rest = scan_int(text, &fighter)) sscanf(rest, " " WORD_READ, name);
  if (fighter < 0 || fighter >= get_game_state()->num_players) return;
  // The name becomes a folder under custom/: one that may not be one loads nothing.
  if (!player_name_ok(name)) return;
  load_player_customs(fighter, name);
}

void cmd_loadgui(const uint16_t *argument) {
  Word name;
  console_argument(argument, name, sizeof name);
  if (!is_safe_path(name, 0) || !player_folder_readable(name)) return;
  load_player_gui_textures(name);
}

void cmd_clearblood(const uint16_t *) {
  if (option_value(OPTION_SHADERS)) render_clear_stains();
}

void cmd_savereplay(const uint16_t *argument) {
  Word name;
  console_argument(argument, name, sizeof name);
  console_savereplay(name);
}

void cmd_opener(const uint16_t *argument) {
  Word text;
  console_argument(argument, text, sizeof text);
  const long fighter = text[0] ? strtol(text, nullptr, 10) : -1;
  if (fighter != 0 && fighter != 1) {
    say("Usage: /opener 0|1");
    return;
  }
  char line[CONSOLE_ARG_SIZE];
  opener_console_text(&get_player(static_cast<int>(fighter))->opener, line, sizeof line);
  say(line);
}
