// The console: the command table, the dispatcher with its output redirection, the
// .kms script runner and the masking of passwords in echoed and remembered lines.
#include "script/console/console.h"

#include <climits>
#include <cstring>

#include "script/console/chat_commands.h"
#include "script/console/console_hooks.h"
#include "script/console/content_commands.h"
#include "script/console/display_commands.h"
#include "script/console/history.h"
#include "script/console/online_commands.h"
#include "script/console/rule_commands.h"
#include "script/lua/lua_budget.h"
#include "sim/game_state.h"
#include "sim/hooks.h"
#include "sim/message_types.h"
#include "sim/text16.h"
#include "sim/util.h"

ConsoleHooks console_hooks;

namespace {

// The redirection stream of the line being dispatched; null between commands.
FILE *out_file = nullptr;

// Scripts run by scripts (exec inside a .kms) stop at this depth: a script that
// runs itself, directly or through others, gets the message of a file that does
// not open instead of using up the stack and the open files.
constexpr int SCRIPT_DEPTH_MAX = 16;
int script_depth = 0;

void cmd_exec(const uint16_t *argument) {
  char path[CONSOLE_ARG_SIZE];
  console_argument(argument, path, sizeof path);
  console_exec_file(path);
}

void cmd_history(const uint16_t *) { console_history(); }

}  // namespace

// Rows without a handler still answer: the dispatcher prints their usage message
// and refusals, and opens and closes their redirection file.
const ConsoleCommand console_command_table[CONSOLE_COMMAND_COUNT + 1] = {
    {"clear", "cl", "- Clears the chat", cmd_clear, 0, 3, 0},
    {"chatlines", "chl", "<number>", cmd_chatlines, 1, 3, 0},
    {"set", "se", "<name> [value]", cmd_set, 2, 3, 0},
    {"emote", "em", "<message>", cmd_emote, 2, 3, 1},
    {"shout", "sh", "<message>", cmd_shout, 2, 3, 1},
    {"spec", "sp", "- Spectate", cmd_spec, 0, 1, 1},
    {"enter", "en", "- Re-join", cmd_enter, 0, 1, 1},
    {"addbuddy", "ab", "<playername", cmd_addbuddy, 1, 3, 1},
    {"removebuddy", "rb", "<playername", cmd_removebuddy, 1, 3, 1},
    {"listbuddy", "lb", "- Lists your buddies", cmd_listbuddy, 0, 3, 1},
    {"list", "li", "- Lists all servers", cmd_list, 0, 3, 1},
    {"dir", "di", "<username> [*|ogg|tga|wav|dat]", cmd_dir, 2, 3, 1},
    {"refresh", "rf", "- Refresh servers list", cmd_refresh, 0, 3, 1},
    {"search", "sa", "<playername>", cmd_search, 2, 3, 1},
    {"download", "dl", "<playername>", cmd_download, 1, 3, 1},
    {"join", "jo", "<room>", cmd_join, 2, 3, 1},
    {"reset", "rt", "", cmd_reset, 0, 3, 1},
    {"pass", "pa", "<password>", cmd_pass, 2, 1, 0},
    {"login", "lo", "<user> <pwd>", cmd_login, 2, 1, 0},
    {"rememberme", "rm", "", cmd_rememberme, 0, 3, 0},
    {"forgetme", "fm", "", cmd_forgetme, 0, 3, 0},
    {"history", "hi", "", cmd_history, 0, 3, 0},
    {"closetab", "ct", "", cmd_closetab, 0, 3, 0},
    {"addtab", "at", "<name>", cmd_addtab, 1, 3, 0},
    {"whisper", "whisper", "<playername> <msg>", cmd_whisper, 2, 1, 0},
    {"loadmod", "lm", "<modname.kmm>", cmd_loadmod, 1, 2, 1},
    {"loadscript", "ls", "<filename.lua>", cmd_loadscript, 1, 3, 0},
    {"removehooks", "rh", "<hookname>", cmd_removehooks, 1, 3, 0},
    {"resolution", "re", "<width> <height>", cmd_resolution, 1, 3, 1},
    {"frameskip", "fs", "<0|1>", cmd_frameskip, 2, 3, 0},
    {"option", "opt", "<key> <#>", cmd_option, 1, 3, 0},
    {"zoomplayer", "zp", "<0|1>", cmd_zoomplayer, 1, 3, 0},
    {"smoothcamera", "smc", "<0|1>", cmd_smoothcamera, 2, 3, 0},
    {"smartcamera", "sc", "<0|1>", cmd_smartcamera, 1, 3, 0},
    {"exportworld", "ew", "<filename.kmm>", cmd_exportworld, 1, 3, 0},
    {"exportrules", "er", "<filename.kmm>", cmd_exportrules, 1, 3, 0},
    {"connect", "co", "<url port>", cmd_connect, 1, 3, 0},
    {"disconnect", "di", "", cmd_disconnect, 0, 3, 0},
    {"reconnect", "rec", "", cmd_reconnect, 0, 3, 0},
    {"povshot", "ps", "<filename.pov>", cmd_povshot, 1, 3, 0},
    {"quit", "qu", "", cmd_quit, 0, 3, 0},
    {"loadplayer", "lp", "<0|1> <player name>", cmd_loadplayer, 1, 2, 0},
    {"loadgui", "lg", "<player name>", cmd_loadgui, 1, 3, 0},
    {"altimeter", "am", "<0|1>", cmd_altimeter, 2, 3, 1},
    {"speedometer", "sm", "<0|1>", cmd_speedometer, 2, 3, 1},
    {"damagemeter", "dm", "<0|1>", cmd_damagemeter, 2, 3, 1},
    {"scoringmeter", "scm", "<0|1>", cmd_scoringmeter, 2, 3, 1},
    {"benchmark", "bm", "<0|1>", cmd_benchmark, 2, 3, 0},
    {"clearblood", "cb", "", cmd_clearblood, 0, 3, 0},
    {"worldshader", "ws", "<id x y z w>", cmd_worldshader, 1, 3, 0},
    {"loadworldshader", "lws", "<shader.inc>", cmd_loadworldshader, 1, 3, 0},
    {"exportworldshader", "ews", "<shader.inc>", cmd_exportworldshader, 1, 3, 0},
    {"loadreplay", "lr", "<filename.rpl>", cmd_loadreplay, 1, 3, 0},
    {"savereplay", "sr", "<filename.rpl>", cmd_savereplay, 1, 3, 0},
    {"loadflame", "lf", "<0|1> <id id id id id>", cmd_loadflame, 1, 3, 0},
    {"cacheflames", "cf", "", cmd_cacheflames, 0, 3, 0},
    {"echo", "ec", "[type] <message>", cmd_echo, 1, 3, 0},
    {"centerprint", "cp", "<message>", cmd_centerprint, 2, 3, 0},
    {"screenshot", "ss", "", cmd_screenshot, 0, 3, 0},
    {"exec", "ex", "<filename.kms>", cmd_exec, 1, 3, 0},
    {"music", "ms", "[help]", cmd_music, 2, 3, 0},
    {"opener", "ope", "<0|1>", cmd_opener, 2, 3, 0},
    {"lobby", "lob", "list", cmd_lobby, 2, 3, 0},
    {"help", "he", "", cmd_help, 2, 3, 0},
    {"fullhelp", "fh", "", cmd_fullhelp, 2, 3, 1},
    {"GET", "get", "", cmd_unknown, 0, 2, 0},
    {"POST", "post", "", cmd_unknown, 0, 2, 0},
    {"chat", "ch", "", cmd_unknown, 1, 3, 0},
    {"runopener", "runopener", "<opener> [0|1]", cmd_runopener, 1, 3, 0},
    {"obj", "obj", "", cmd_obj, 2, 2, 0},
    {"realtimeghost", "realtimeghost", "", cmd_unknown, 1, 3, 1},
    {nullptr, nullptr, nullptr, nullptr, 0, 0, 0},
};

namespace {

// A dispatched line taken apart: its own copy, the trimmed line, the tail from the
// first blank on, the redirection path and the row the word names.
struct ParsedLine {
  uint16_t copy[CONSOLE_LINE_UNITS];
  uint16_t *line = nullptr;
  uint16_t *tail = nullptr;
  uint16_t *path = nullptr;
  const ConsoleCommand *row = nullptr;
};

const ConsoleCommand *find_row(const uint16_t *word) {
  for (const ConsoleCommand *row = console_command_table; row->name; row++) {
    if (!wstr_differs_ascii(word, row->name) || !wstr_differs_ascii(word, row->alias)) return row;
  }
  return nullptr;
}

// Takes the line apart up to its row; false for an empty or "#" line and for a
// word no row has. A longer line keeps its first 255 units, each a whole character
// (the 16-bit text holds one unit per character).
bool parse_line(const uint16_t *source, ParsedLine *p) {
  int n = 0;
  if (source) {
    for (; n < CONSOLE_LINE_UNITS - 1 && source[n]; n++) p->copy[n] = source[n];
  }
  p->copy[n] = 0;
  p->line = wstr_trim(p->copy);
  if (!p->line[0] || p->line[0] == '#') return false;
  // Only the blank ends the word; a tab stays part of it.
  uint16_t *blank = p->line;
  while (*blank && *blank != ' ') blank++;
  const bool has_tail = *blank != 0;
  *blank = 0;
  p->row = find_row(p->line);
  if (has_tail) {
    *blank = ' ';
    p->tail = blank;
  }
  return p->row != nullptr;
}

// Cuts a redirection off the tail: a ">" with at least one character after it
// (a final ">" is text). The path is the trimmed rest.
void cut_redirection(ParsedLine *p) {
  if (!p->tail) return;
  for (uint16_t *c = p->tail; *c; c++) {
    if (*c == '>' && c[1]) {
      *c = 0;
      p->path = wstr_trim(c + 1);
      return;
    }
  }
}

void chat(const char *text) { SIM_HOOK(chat_print, text, MSGTYPE_INGAME); }

// The rows that write the game's own files, which a script has no business
// changing: the remembered account, the buddy list, the flame cache and the
// players' downloaded customisations. Asked for by a script, they are refused.
constexpr const char *kNotForScripts[] = {"rememberme", "forgetme", "addbuddy", "removebuddy", "cacheflames",
                                         "download"};

bool refused_to_scripts(const ConsoleCommand *row) {
  if (console_guest() != FILE_GUEST_SCRIPT) return false;
  for (const char *name : kNotForScripts) {
    if (!strcmp(row->name, name)) return true;
  }
  return false;
}

// The redirection path as an 8-bit path in path8 (size bytes); false when it may
// not be opened. Only names the file policy accepts are opened (it decides where
// the guest may write); such a name is ASCII, so a path with any other unit is
// refused rather than converted into a different, shorter name; a path over 255
// bytes is refused as well rather than cut into another file's name.
bool redirection_path(const uint16_t *path, char *path8, int size) {
  console_argument(path, path8, size);
  bool ascii = true;
  int units = 0;
  for (; path[units]; units++) ascii = ascii && path[units] < 0x80;
  const int bytes = static_cast<int>(strlen(path8));
  return ascii && bytes == units && bytes <= CONSOLE_PATH_SIZE - 1 && path8[0];
}

}  // namespace

FileGuest console_guest() { return lua_script_running() ? FILE_GUEST_SCRIPT : FILE_GUEST_CONSOLE; }

const ConsoleCommand *console_line_command(const uint16_t *line) {
  ParsedLine p;
  return parse_line(line, &p) ? p.row : nullptr;
}

int console_dispatch(const uint16_t *line) {
  ParsedLine p;
  if (!parse_line(line, &p)) return 1;
  cut_redirection(&p);
  const ConsoleCommand *row = p.row;
  if (refused_to_scripts(row)) {
    chat("command is not available to scripts");
    return 1;
  }

  const uint16_t *argument = nullptr;
  if (row->argmode == 1) {
    if (!p.tail) {
      const char *form = row->usage[0] == '<' ? "Usage: /%s %s" : "%s %s";
      chat(format_message(form, row->name, row->usage));
      return 0;
    }
    // The diagnostic shows the whole line as cut at ">", blank included, so it
    // is taken before trimming the tail cuts the line's end.
    char line8[CONSOLE_ARG_LARGE_SIZE];
    console_argument(p.line, line8, sizeof line8);
    uint16_t *trimmed = wstr_trim(p.tail);
    if (!trimmed[0]) {
      fprintf(stderr, "load is empty for key %s\n", line8);
      return 0;
    }
    argument = trimmed;
  } else if (row->argmode == 2 && p.tail) {
    uint16_t *trimmed = wstr_trim(p.tail);
    if (trimmed[0]) argument = trimmed;
  }

  // A line inside a script that runs under a redirection opens its own file: the
  // outer stream is kept aside and comes back when this line is done. Each
  // dispatch closes only the stream it opened.
  FILE *outer = out_file;
  FILE *opened = nullptr;
  if (p.path) {
    char path8[TEXT16_MAX_UNITS + 1];
    const bool allowed = redirection_path(p.path, path8, sizeof path8);
    fprintf(stderr, "console_open %s\n", path8);
    if (allowed) opened = file_policy_fopen(console_guest(), path8, "w");
    if (!opened) {
      chat(format_message("Unable to open %s\n", path8));
      return 1;
    }
    out_file = opened;
  }

  const bool refused = row->context == 1 && get_local_state()->game_type != 1;
  if (refused) {
    chat("command is only available during multiplayer");
  } else if (row->handler) {
    row->handler(argument);
  }

  if (opened) {
    fclose(opened);
    out_file = outer;
  }
  return refused ? 1 : 0;
}

void console_line_from_utf8(const char *text, uint16_t *out) {
  out[0] = 0;
  if (!text) return;
  size_t n = strlen(text);
  while (n > 0 && text[n - 1] == '\n') n--;
  // utf8_to_utf16 keeps at most CONSOLE_RUN_UNITS units, each a whole sequence.
  static_assert(CONSOLE_RUN_UNITS == TEXT16_MAX_UNITS, "the conversion's own limit");
  utf8_to_utf16(out, text, n > INT_MAX ? INT_MAX : static_cast<int>(n));
}

int console_run_command(const char *text) {
  if (!text) return 1;
  uint16_t units[CONSOLE_RUN_UNITS + 1];
  console_line_from_utf8(text, units);
  return console_dispatch(units);
}

void console_print(const char *text, int msgtype) {
  if (out_file) {
    fprintf(out_file, "%s\n", text ? text : "");
  } else {
    SIM_HOOK(chat_print, text, msgtype);
  }
}

FILE *console_out_file() { return out_file; }

void console_exec_file(const char *path) {
  const char *name = path ? path : "";
  FILE *file = nullptr;
  if (script_depth < SCRIPT_DEPTH_MAX) file = file_policy_fopen(console_guest(), name, "r");
  if (!file) {
    chat(format_message("Unable to open %s", name));
    return;
  }
  script_depth++;
  // A longer text line arrives in pieces of 2047 bytes, each run as a line.
  char piece[CONSOLE_SCRIPT_READ];
  while (fgets(piece, sizeof piece, file)) {
    char *line = trim_whitespace(piece);
    char echo[CONSOLE_SCRIPT_READ];
    console_mask_password(line, echo, sizeof echo);
    console_print(echo, MSGTYPE_INGAME);
    uint16_t units[TEXT16_MAX_UNITS + 1];
    utf8_to_utf16(units, line, static_cast<int>(strlen(line)));
    console_dispatch(units);
  }
  fclose(file);
  script_depth--;
}

void console_argument(const uint16_t *argument, char *out, int size) {
  if (!out || size < 1) return;
  out[0] = 0;
  if (!argument || size < 2) return;
  // utf16_to_local ends a text that does not fit before the character that would
  // cross the end.
  utf16_to_local(out, argument, size - 1);
}

namespace {

// The blanks that end login's words (as scanf's %s reads them).
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
// What the dispatcher trims off the end of a line.
bool is_trailing_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The row whose name or alias is the 8-bit word [begin, end), first match.
const ConsoleCommand *find_row8(const char *begin, const char *end) {
  const size_t n = static_cast<size_t>(end - begin);
  for (const ConsoleCommand *row = console_command_table; row->name; row++) {
    if ((strlen(row->name) == n && !strncmp(row->name, begin, n)) ||
        (strlen(row->alias) == n && !strncmp(row->alias, begin, n)))
      return row;
  }
  return nullptr;
}

}  // namespace

void console_mask_password(const char *line, char *out, int size) {
  if (!out || size < 1) return;
  out[0] = 0;
  if (!line) return;
  const char *word = line;
  while (*word == ' ' || *word == '\t') word++;
  if (*word == '/') word++;
  const char *word_end = word;
  while (*word_end && *word_end != ' ') word_end++;
  const ConsoleCommand *row = find_row8(word, word_end);
  const bool pass = row && !strcmp(row->name, "pass");
  const bool login = row && !strcmp(row->name, "login");

  // The argument ends where the dispatcher cuts a redirection: at the first ">"
  // that has more than blanks and line ends after it.
  const char *arg_end = word_end + strlen(word_end);
  for (const char *c = word_end; *c; c++) {
    if (*c != '>') continue;
    const char *after = c + 1;
    while (*after && is_trailing_space(*after)) after++;
    if (*after) arg_end = c;
    break;
  }
  const char *secret = word_end;
  while (secret < arg_end && is_space(*secret)) secret++;
  if (login) {  // the user name stays readable
    while (secret < arg_end && !is_space(*secret)) secret++;
    while (secret < arg_end && is_space(*secret)) secret++;
  }
  const char *secret_end = arg_end;
  while (secret_end > secret && is_space(secret_end[-1])) secret_end--;

  if (!(pass || login) || secret_end == secret) {
    snprintf(out, static_cast<size_t>(size), "%s", line);
    return;
  }
  char password[CONSOLE_SCRIPT_READ];
  snprintf(password, sizeof password, "%.*s", static_cast<int>(secret_end - secret), secret);
  snprintf(out, static_cast<size_t>(size), "%.*s%s%s", static_cast<int>(secret - line), line,
           mask_text(password, '*'), secret_end);
}
