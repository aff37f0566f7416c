// The console: the command table, the dispatcher with its output redirection, the
// .kms script runner and the masking of passwords in echoed and remembered lines.
#include "script/console/console.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <iterator>

#include "script/console/chat_commands.h"
#include "script/console/content_commands.h"
#include "script/console/display_commands.h"
#include "script/console/history.h"
#include "script/console/online_commands.h"
#include "script/console/rule_commands.h"
#include "script/lua/lua_budget.h"
#include "sim/file_policy.h"
#include "sim/game_state.h"
#include "script/chat/chat.h"
#include "sim/message_types.h"
#include "sim/quit_signal.h"
#include "sim/text16.h"
#include "sim/util.h"


namespace {

// The redirection stream of the line being dispatched; null between commands.
FILE *out_file = nullptr;

// Game servers' lines being dispatched (console_dispatch_server_line): none of them
// is the player's choice.
int server_lines = 0;

// Scripts run by scripts (exec inside a .kms) stop at this depth: a chain of
// scripts that run each other gets the message of a file that does not open
// instead of using up the stack and the open files.
constexpr int SCRIPT_DEPTH_MAX = 16;
int script_depth = 0;
// The files being executed, outermost first, as opened (device and inode, so that
// no other name or link of one passes): a file is not executed again inside
// itself, directly or through others. Ten lines that each execute their own file
// would otherwise run 10^16 lines.
struct ExecutingFile {
  dev_t device;
  ino_t inode;
};
ExecutingFile executing[SCRIPT_DEPTH_MAX];

bool is_executing(const struct stat &file) {
  for (int i = 0; i < script_depth; i++) {
    if (executing[i].device == file.st_dev && executing[i].inode == file.st_ino) return true;
  }
  return false;
}

// The script runner ends before the next line once the script that asked for it is
// stopped (its budget spent, the game closing), and the player's own once the game
// is asked to close: its lines could be endless.
bool exec_stopped() { return lua_budget_game_work_stopped() || quit_signalled(); }

void cmd_exec(const uint16_t *argument) {
  char path[CONSOLE_ARG_SIZE];
  console_argument(argument, path, sizeof path);
  console_exec_file(path);
}

void cmd_history(const uint16_t *) { console_history(); }

}  // namespace

// The rows in the order the game lists them. A row without a handler still answers:
// the dispatcher prints its usage message and refusals, and opens and closes its
// redirection file; a null handler is one a library above the console binds at
// start-up (console_bind).
using enum ConsoleArgMode;
using enum ConsoleContext;
using enum ConsoleListed;

// clang-format off
const ConsoleCommand console_command_table[] = {
  {"clear",             "cl",            "- Clears the chat",              cmd_clear,             NONE,     ANYWHERE,      UNLISTED},
  {"chatlines",         "chl",           "<number>",                       cmd_chatlines,         REQUIRED, ANYWHERE,      UNLISTED},
  {"set",               "se",            "<name> [value]",                 cmd_set,               OPTIONAL, ANYWHERE,      UNLISTED},
  {"emote",             "em",            "<message>",                      cmd_emote,             OPTIONAL, ANYWHERE,      LISTED},
  {"shout",             "sh",            "<message>",                      nullptr,               OPTIONAL, ANYWHERE,      LISTED},
  {"spec",              "sp",            "- Spectate",                     cmd_spec,              NONE,     ONLINE_ONLY,   LISTED},
  {"enter",             "en",            "- Re-join",                      cmd_enter,             NONE,     ONLINE_ONLY,   LISTED},
  {"addbuddy",          "ab",            "<playername",                    cmd_addbuddy,          REQUIRED, ANYWHERE,      LISTED},
  {"removebuddy",       "rb",            "<playername",                    cmd_removebuddy,       REQUIRED, ANYWHERE,      LISTED},
  {"listbuddy",         "lb",            "- Lists your buddies",           cmd_listbuddy,         NONE,     ANYWHERE,      LISTED},
  {"list",              "li",            "- Lists all servers",            cmd_list,              NONE,     ANYWHERE,      LISTED},
  {"dir",               "di",            "<username> [*|ogg|tga|wav|dat]", cmd_dir,               OPTIONAL, ANYWHERE,      LISTED},
  {"refresh",           "rf",            "- Refresh servers list",         cmd_refresh,           NONE,     ANYWHERE,      LISTED},
  {"search",            "sa",            "<playername>",                   cmd_search,            OPTIONAL, ANYWHERE,      LISTED},
  {"download",          "dl",            "<playername>",                   cmd_download,          REQUIRED, ANYWHERE,      LISTED},
  {"join",              "jo",            "<room>",                         cmd_join,              OPTIONAL, ANYWHERE,      LISTED},
  {"reset",             "rt",            "",                               nullptr,               NONE,     ANYWHERE,      LISTED},
  {"pass",              "pa",            "<password>",                     cmd_pass,              OPTIONAL, ONLINE_ONLY,   UNLISTED},
  {"login",             "lo",            "<user> <pwd>",                   cmd_login,             OPTIONAL, ONLINE_ONLY,   UNLISTED},
  {"rememberme",        "rm",            "",                               cmd_rememberme,        NONE,     ANYWHERE,      UNLISTED},
  {"forgetme",          "fm",            "",                               cmd_forgetme,          NONE,     ANYWHERE,      UNLISTED},
  {"history",           "hi",            "",                               cmd_history,           NONE,     ANYWHERE,      UNLISTED},
  {"closetab",          "ct",            "",                               cmd_closetab,          NONE,     ANYWHERE,      UNLISTED},
  {"addtab",            "at",            "<name>",                         cmd_addtab,            REQUIRED, ANYWHERE,      UNLISTED},
  {"whisper",           "whisper",       "<playername> <msg>",             cmd_whisper,           OPTIONAL, ONLINE_ONLY,   UNLISTED},
  {"loadmod",           "lm",            "<modname.kmm>",                  nullptr,               REQUIRED, HIDDEN_ONLINE, LISTED},
  {"loadscript",        "ls",            "<filename.lua>",                 cmd_loadscript,        REQUIRED, ANYWHERE,      UNLISTED},
  {"removehooks",       "rh",            "<hookname>",                     cmd_removehooks,       REQUIRED, ANYWHERE,      UNLISTED},
  {"resolution",        "re",            "<width> <height>",               cmd_resolution,        REQUIRED, ANYWHERE,      LISTED},
  {"frameskip",         "fs",            "<0|1>",                          cmd_frameskip,         OPTIONAL, ANYWHERE,      UNLISTED},
  {"option",            "opt",           "<key> <#>",                      cmd_option,            REQUIRED, ANYWHERE,      UNLISTED},
  {"zoomplayer",        "zp",            "<0|1>",                          nullptr,               REQUIRED, ANYWHERE,      UNLISTED},
  {"smoothcamera",      "smc",           "<0|1>",                          cmd_smoothcamera,      OPTIONAL, ANYWHERE,      UNLISTED},
  {"smartcamera",       "sc",            "<0|1>",                          cmd_smartcamera,       REQUIRED, ANYWHERE,      UNLISTED},
  {"exportworld",       "ew",            "<filename.kmm>",                 cmd_exportworld,       REQUIRED, ANYWHERE,      UNLISTED},
  {"exportrules",       "er",            "<filename.kmm>",                 cmd_exportrules,       REQUIRED, ANYWHERE,      UNLISTED},
  {"connect",           "co",            "<url port>",                     cmd_connect,           REQUIRED, ANYWHERE,      UNLISTED, connect_form},
  {"disconnect",        "di",            "",                               cmd_disconnect,        NONE,     ANYWHERE,      UNLISTED},
  {"reconnect",         "rec",           "",                               cmd_reconnect,         NONE,     ANYWHERE,      UNLISTED},
  {"povshot",           "ps",            "<filename.pov>",                 cmd_povshot,           REQUIRED, ANYWHERE,      UNLISTED},
  {"quit",              "qu",            "",                               nullptr,               NONE,     ANYWHERE,      UNLISTED},
  {"loadplayer",        "lp",            "<0|1> <player name>",            cmd_loadplayer,        REQUIRED, HIDDEN_ONLINE, UNLISTED},
  {"loadgui",           "lg",            "<player name>",                  cmd_loadgui,           REQUIRED, ANYWHERE,      UNLISTED},
  {"altimeter",         "am",            "<0|1>",                          cmd_altimeter,         OPTIONAL, ANYWHERE,      LISTED},
  {"speedometer",       "sm",            "<0|1>",                          cmd_speedometer,       OPTIONAL, ANYWHERE,      LISTED},
  {"damagemeter",       "dm",            "<0|1>",                          cmd_damagemeter,       OPTIONAL, ANYWHERE,      LISTED},
  {"scoringmeter",      "scm",           "<0|1>",                          cmd_scoringmeter,      OPTIONAL, ANYWHERE,      LISTED},
  {"benchmark",         "bm",            "<0|1>",                          cmd_benchmark,         OPTIONAL, ANYWHERE,      UNLISTED},
  {"clearblood",        "cb",            "",                               cmd_clearblood,        NONE,     ANYWHERE,      UNLISTED},
  {"worldshader",       "ws",            "<id x y z w>",                   cmd_worldshader,       REQUIRED, ANYWHERE,      UNLISTED},
  {"loadworldshader",   "lws",           "<shader.inc>",                   cmd_loadworldshader,   REQUIRED, ANYWHERE,      UNLISTED},
  {"exportworldshader", "ews",           "<shader.inc>",                   cmd_exportworldshader, REQUIRED, ANYWHERE,      UNLISTED},
  {"loadreplay",        "lr",            "<filename.rpl>",                 nullptr,               REQUIRED, ANYWHERE,      UNLISTED},
  {"savereplay",        "sr",            "<filename.rpl>",                 cmd_savereplay,        REQUIRED, ANYWHERE,      UNLISTED},
  {"loadflame",         "lf",            "<0|1> <id id id id id>",         cmd_loadflame,         REQUIRED, ANYWHERE,      UNLISTED},
  {"cacheflames",       "cf",            "",                               cmd_cacheflames,       NONE,     ANYWHERE,      UNLISTED},
  {"echo",              "ec",            "[type] <message>",               cmd_echo,              REQUIRED, ANYWHERE,      UNLISTED},
  {"centerprint",       "cp",            "<message>",                      nullptr,               OPTIONAL, ANYWHERE,      UNLISTED},
  {"screenshot",        "ss",            "",                               nullptr,               NONE,     ANYWHERE,      UNLISTED},
  {"exec",              "ex",            "<filename.kms>",                 cmd_exec,              REQUIRED, ANYWHERE,      UNLISTED},
  {"music",             "ms",            "[help]",                         cmd_music,             OPTIONAL, ANYWHERE,      UNLISTED},
  {"opener",            "ope",           "<0|1>",                          cmd_opener,            OPTIONAL, ANYWHERE,      UNLISTED},
  {"lobby",             "lob",           "list",                           cmd_lobby,             OPTIONAL, ANYWHERE,      UNLISTED},
  {"help",              "he",            "",                               cmd_help,              OPTIONAL, ANYWHERE,      UNLISTED},
  {"fullhelp",          "fh",            "",                               cmd_fullhelp,          OPTIONAL, ANYWHERE,      LISTED},
  {"GET",               "get",           "",                               cmd_unknown,           NONE,     HIDDEN_ONLINE, UNLISTED},
  {"POST",              "post",          "",                               cmd_unknown,           NONE,     HIDDEN_ONLINE, UNLISTED},
  {"chat",              "ch",            "",                               cmd_unknown,           REQUIRED, ANYWHERE,      UNLISTED},
  {"runopener",         "runopener",     "<opener> [0|1]",                 nullptr,               REQUIRED, ANYWHERE,      UNLISTED},
  {"obj",               "obj",           "",                               cmd_obj,               OPTIONAL, HIDDEN_ONLINE, UNLISTED},
  {"realtimeghost",     "realtimeghost", "",                               cmd_unknown,           REQUIRED, ANYWHERE,      LISTED},
  {nullptr,             nullptr,         nullptr,                          nullptr,               NONE,     ANYWHERE,      UNLISTED},
};
// clang-format on

const int CONSOLE_COMMAND_COUNT = static_cast<int>(std::size(console_command_table)) - 1;

namespace {

// The handlers bound at start-up, beside the rows: the table itself stays constant.
ConsoleHandler bound_handlers[std::size(console_command_table)];

int row_index(const ConsoleCommand *row) { return static_cast<int>(row - console_command_table); }

}  // namespace

int console_bind(const char *name, ConsoleHandler handler) {
  if (!name) return 1;
  for (const ConsoleCommand *row = console_command_table; row->name; row++) {
    if (strcmp(row->name, name) != 0) continue;
    if (row->handler) return 1;
    bound_handlers[row_index(row)] = handler;
    return 0;
  }
  return 1;
}

ConsoleHandler console_row_handler(const ConsoleCommand *row) {
  if (!row) return nullptr;
  return row->handler ? row->handler : bound_handlers[row_index(row)];
}

int console_unbound_rows(const char **names, int capacity) {
  int n = 0;
  for (const ConsoleCommand *row = console_command_table; row->name; row++) {
    if (console_row_handler(row)) continue;
    if (n < capacity) names[n] = row->name;
    n++;
  }
  return n;
}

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

void chat(const char *text) { chat_print(text, MSGTYPE_INGAME); }

// "Usage: /%s %s" for a usage text that names arguments ("<...>"), else "%s %s".
void print_usage(const ConsoleCommand *row) {
  const char *form = row->usage[0] == '<' ? "Usage: /%s %s" : "%s %s";
  chat(format_message(form, row->name, row->usage));
}

// The rows that write the game's own files, which a script has no business
// changing: the remembered account, the buddy list, the flame cache and the
// players' downloaded customisations. Asked for by a script, they are refused.
// Every other row that writes a file writes it as console_guest(), so a script's
// within the scripts' rules (their share and the disk's reserve): the redirection,
// exportworld and exportrules under data/script/; savereplay, povshot and
// exportworldshader only in replay/, raytrace/ and data/shader/, no script's folder,
// so they answer a script with their failure; screenshot in the scripts' share of
// screenshots/ (a script capturing frames is a use of it); loadflame reads the cache
// but never fetches it for a script. The options and resolution rows write nothing
// until the game ends and writes its settings whole, at a size of its own.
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

void console_print_usage(const char *name) {
  for (const ConsoleCommand *row = console_command_table; row->name; row++) {
    if (name && strcmp(row->name, name) == 0) {
      print_usage(row);
      return;
    }
  }
}

FileGuest console_guest() { return lua_script_running() ? FILE_GUEST_SCRIPT : FILE_GUEST_CONSOLE; }

bool console_player_chooses() { return console_guest() == FILE_GUEST_CONSOLE && server_lines == 0; }

int console_dispatch_server_line(const uint16_t *line) {
  server_lines++;
  const int result = console_dispatch(line);
  server_lines--;
  return result;
}

bool console_script_read_fits(const char *path, long long bytes) {
  if (console_guest() != FILE_GUEST_SCRIPT) return true;
  const int fd = file_policy_open(FILE_GUEST_READER, FILE_USE_READ, path, O_RDONLY | O_NONBLOCK, 0);
  if (fd < 0) return true;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    close(fd);
    return st.st_size <= bytes;
  }
  DIR *folder = fdopendir(fd);
  if (!folder) {
    close(fd);
    return false;
  }
  // A link is counted as what it leads to: the loaders follow it.
  long long total = 0;
  int entries = 0;
  while (const dirent *entry = readdir(folder)) {
    struct stat file;
    if (fstatat(dirfd(folder), entry->d_name, &file, 0) == 0 && S_ISREG(file.st_mode)) total += file.st_size;
    if (total > bytes || ++entries > CONSOLE_SCRIPT_FOLDER_ENTRIES) break;
  }
  closedir(folder);
  return total <= bytes && entries <= CONSOLE_SCRIPT_FOLDER_ENTRIES;
}

const ConsoleCommand *console_line_command(const uint16_t *line) {
  ParsedLine p;
  return parse_line(line, &p) ? p.row : nullptr;
}

int console_dispatch(const uint16_t *line) {
  // A script stopped inside the game's work it asked for gets no more of it.
  if (lua_budget_game_work_stopped()) return 1;
  ParsedLine p;
  if (!parse_line(line, &p)) return 1;
  cut_redirection(&p);
  const ConsoleCommand *row = p.row;
  if (refused_to_scripts(row)) {
    chat("command is not available to scripts");
    return 1;
  }

  // A handler never gets null: no argument is the empty text.
  static const uint16_t no_argument[1] = {0};
  const uint16_t *argument = no_argument;
  if (row->argmode == ConsoleArgMode::REQUIRED) {
    if (!p.tail) {
      print_usage(row);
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
  } else if (row->argmode == ConsoleArgMode::OPTIONAL && p.tail) {
    argument = wstr_trim(p.tail);
  }
  // An argument the row cannot take is refused before anything of it is acted on.
  if (row->form && !row->form(argument)) {
    print_usage(row);
    return 0;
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

  const bool refused = row->context == ConsoleContext::ONLINE_ONLY && get_local_state()->game_type != GAME_TYPE_ONLINE;
  if (refused) {
    chat("command is only available during multiplayer");
  } else if (ConsoleHandler handler = console_row_handler(row)) {
    handler(argument);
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
    chat_print(text, msgtype);
  }
}

FILE *console_out_file() { return out_file; }

void console_exec_file(const char *path) {
  const char *name = path ? path : "";
  FILE *file = nullptr;
  if (script_depth < SCRIPT_DEPTH_MAX) file = file_policy_fopen(console_guest(), name, "r");
  struct stat opened;
  if (file && fstat(fileno(file), &opened) != 0) {
    fclose(file);
    file = nullptr;
  }
  if (!file) {
    chat(format_message("Unable to open %s", name));
    return;
  }
  if (is_executing(opened)) {
    fclose(file);
    chat(format_message("Unable to run %s inside itself", name));
    return;
  }
  executing[script_depth] = {opened.st_dev, opened.st_ino};
  script_depth++;
  // A longer text line arrives in pieces of 2047 bytes, each run as a line.
  char piece[CONSOLE_SCRIPT_READ];
  while (!exec_stopped() && fgets(piece, sizeof piece, file)) {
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
