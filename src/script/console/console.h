// The console: one command line becomes a call of one command handler. A line is a
// command word (a row's name or alias), optionally a blank and an argument, and
// optionally an output redirection, ">" and a file name. Lines arrive as UTF-8
// through console_run_command (chat input, command list, game server RUN through
// its gate, Lua run_cmd, the challenge screen) or line by line from .kms scripts
// (console_exec_file: "profile.kms" at start-up and the exec command). The
// dispatcher works on 16-bit text. Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>

// A row's handler takes the argument as 16-bit text, or null (see argmode).
using ConsoleHandler = void (*)(const uint16_t *argument);

struct ConsoleCommand {
  const char *name;     // the command word; null ends the table
  const char *alias;    // a second word (two rows share "di": the first, dir, wins)
  const char *usage;    // argument synopsis for the usage message and help; may be ""
  ConsoleHandler handler;  // null: the row answers but nothing runs
  int argmode;          // 0 always null, 1 required, 2 optional (null when absent)
  int context;          // 1 multiplayer only, 2 hidden from the short help online, 3 any
  int listed;           // 1 shown in the short help listing (a cmd_unknown row never is)
};

constexpr int CONSOLE_COMMAND_COUNT = 71;
// The rows in order, ended by a row whose name is null.
extern const ConsoleCommand console_command_table[CONSOLE_COMMAND_COUNT + 1];

constexpr int CONSOLE_LINE_UNITS = 256;       // a dispatched line: 255 units and 0
constexpr int CONSOLE_RUN_UNITS = 1024;       // console_run_command's 16-bit buffer
constexpr int CONSOLE_ARG_SIZE = 512;         // a handler's 8-bit argument
constexpr int CONSOLE_ARG_LARGE_SIZE = 1024;  // centerprint, removehooks, screenshot
constexpr int CONSOLE_PATH_SIZE = 256;        // a redirection path: 255 bytes and 0
constexpr int CONSOLE_SCRIPT_READ = 2048;     // a .kms read: 2047 bytes and 0

// Runs one 16-bit line (no slash; the first 255 units count). 0 when a row answered
// (its handler ran, or its usage message or the empty-argument diagnostic was
// printed); 1 otherwise (empty or "#" line, no row, redirection file not opened,
// refused by context). A redirection opens only a name is_safe_path_with_dirs
// accepts, of at most 255 bytes; any other is reported as a file that does not open.
// Inside a script under a redirection, a line's own redirection keeps the outer
// stream aside and gives it back when the line is done.
int console_dispatch(const uint16_t *line);
// UTF-8 text, trailing line feeds trimmed, into console_dispatch.
int console_run_command(const char *text);

// "%s\n" into the open redirection file, else the chat with msgtype.
void console_print(const char *text, int msgtype);
// The open redirection stream, null between commands.
FILE *console_out_file();

// Runs a .kms script of the game directory: every line (reads of at most 2047
// bytes, trimmed) echoed through console_print with its password masked, then
// decoded from UTF-8 and dispatched. "Unable to open %s" in the chat when it cannot
// be opened, the name is refused (is_safe_path_with_dirs) or scripts running
// scripts are 16 deep.
void console_exec_file(const char *path);

// A handler's argument in the locale's 8-bit set into out (size bytes), cut at a
// whole character and terminated; null gives the empty text.
void console_argument(const uint16_t *argument, char *out, int size);

// The row a 16-bit line names, read as console_dispatch reads it (the first 255
// units, trimmed, the word before the first blank, first match on name or alias);
// null for an empty or "#" line or a word no row has.
const ConsoleCommand *console_line_command(const uint16_t *line);
// console_run_command's reading of UTF-8 text: trailing line feeds trimmed, decoded
// into out, which holds CONSOLE_RUN_UNITS + 1 units (cut at a whole character).
// A null text gives the empty line.
void console_line_from_utf8(const char *text, uint16_t *out);

// Copies a command line (UTF-8 or 8-bit, with or without its slash) into out (size
// bytes, terminated) with the password of a `login` or `pass` line (either word or
// its alias) replaced by mask_text's stars, so that it never shows in clear where
// lines are echoed or kept: the script echo and the history. The password is what
// the dispatcher would hand over: pass's whole argument, login's words after the
// user name, each up to a redirection. Any other line is copied as it is.
void console_mask_password(const char *line, char *out, int size);
