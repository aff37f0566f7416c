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

#include "sim/file_policy.h"

// A row's handler takes the argument as 16-bit text, never null: a row without an
// argument, or an optional argument left out, gets the empty text.
using ConsoleHandler = void (*)(const uint16_t *argument);
// The forms of argument a row takes, for the rows whose argument has one: true when
// the argument is in one of them. The dispatcher asks before the handler runs.
using ConsoleArgForm = bool (*)(const uint16_t *argument);

// What a row does with the text after its word.
enum class ConsoleArgMode : int {
  NONE = 0,      // the handler always gets the empty text
  REQUIRED = 1,  // without one the usage message shows and nothing runs
  OPTIONAL = 2,  // the empty text when left out
};
// Where a row answers, and where the help lists it.
enum class ConsoleContext : int {
  ONLINE_ONLY = 1,    // refused offline ("only available during multiplayer")
  HIDDEN_ONLINE = 2,  // left out of the help online
  ANYWHERE = 3,
};
// Whether the short help (help without an argument) lists the row.
enum class ConsoleListed : int {
  UNLISTED = 0,
  LISTED = 1,  // a row that only answers "Unknown command" never is
};

struct ConsoleCommand {
  const char *name;     // the command word; null ends the table
  const char *alias;    // a second word (two rows share "di": the first, dir, wins)
  const char *usage;    // argument synopsis for the usage message and help; may be ""
  // Null for a row whose work lives in a library above the console: that library
  // binds its handler at start-up (console_bind). A row with no handler at all
  // still answers: its usage message, refusals and redirection, and nothing runs.
  ConsoleHandler handler;
  ConsoleArgMode argmode;
  ConsoleContext context;
  ConsoleListed listed;
  // Null for a row that takes any argument. An argument out of the row's forms gets
  // the usage message, as a missing one does, and nothing runs.
  ConsoleArgForm form = nullptr;
};

// The rows in order, ended by a row whose name is null. A new row is written in the
// table alone: its count is the table's length.
extern const ConsoleCommand console_command_table[];
extern const int CONSOLE_COMMAND_COUNT;  // the rows before the null one

// Binds the handler of the row named name (its name, not its alias) for a row whose
// table entry has none; a null handler unbinds it. Binding again replaces the
// handler, so a second start-up binds as the first did. 0 done; 1 for a name no
// row has or a row that has its own handler in the table.
int console_bind(const char *name, ConsoleHandler handler);
// The handler a line of this row runs: the table's, else the bound one; null when
// neither is there.
ConsoleHandler console_row_handler(const ConsoleCommand *row);
// The names of the rows without a handler (in table order), the first capacity of
// them into names (names may be null with capacity 0); returns how many there are.
// None once every library has bound its rows.
int console_unbound_rows(const char **names, int capacity);

constexpr int CONSOLE_LINE_UNITS = 256;       // a dispatched line: 255 units and 0
constexpr int CONSOLE_RUN_UNITS = 1024;       // console_run_command's 16-bit buffer
constexpr int CONSOLE_ARG_SIZE = 512;         // a handler's 8-bit argument
constexpr int CONSOLE_ARG_LARGE_SIZE = 1024;  // centerprint, removehooks, screenshot
constexpr int CONSOLE_PATH_SIZE = 256;        // a redirection path: 255 bytes and 0
constexpr int CONSOLE_SCRIPT_READ = 2048;     // a .kms read: 2047 bytes and 0

// Who the console acts for, and so what its commands may write: a script while one
// runs (its run_cmd, its export_mod, a hook fired by a command), else the player.
// Every file name a command takes passes the file policy as this guest.
FileGuest console_guest();
// Whether the line running is the player's own choice: typed or clicked (the chat,
// the command list) or read from a .kms file the player ran. False while a script
// runs (its run_cmd, a .kms it runs, a hook a command fires) and for a game
// server's line. The option rows write the player's choice by it (options.h).
bool console_player_chooses();

// The loaders of replays, mods, world shaders and players' folders read and parse
// all there is, in the frame the script asked in, with no look at its budget inside:
// a console line a script runs has them read at most a bound of bytes, which each
// caller names beside its call. True when no script runs, when path does not open
// for reading (the loader then reports it missing), or when what it names holds at
// most bytes: a file its size, a folder its files together (and at most
// CONSOLE_SCRIPT_FOLDER_ENTRIES entries, so that the count itself stays short).
bool console_script_read_fits(const char *path, long long bytes);
constexpr int CONSOLE_SCRIPT_FOLDER_ENTRIES = 256;

// Runs one 16-bit line (no slash; the first 255 units count). 0 when a row answered
// (its handler ran, or its usage message or the empty-argument diagnostic was
// printed); 1 otherwise (empty or "#" line, no row, redirection file not opened,
// refused by context, a row that writes the game's own files asked for by a
// script, or the script that asked for the line already stopped by its budget). A redirection opens only an ASCII name of at most 255 bytes that the file
// policy lets console_guest() write; any other is reported as a file that does not
// open. Inside a script under a redirection, a line's own redirection keeps the
// outer stream aside and gives it back when the line is done.
int console_dispatch(const uint16_t *line);
// UTF-8 text, trailing line feeds trimmed, into console_dispatch.
int console_run_command(const char *text);
// console_dispatch for a game server's line (its gate in script.h): the line is the
// server's, no choice of the player's.
int console_dispatch_server_line(const uint16_t *line);

// The usage message of the row named name (its name, not its alias) in the chat,
// as the dispatcher prints it for a missing argument: for a handler that finds its
// argument unusable only once it has acted on it (a host that does not resolve).
void console_print_usage(const char *name);

// "%s\n" into the open redirection file, else the chat with msgtype.
void console_print(const char *text, int msgtype);
// The open redirection stream, null between commands.
FILE *console_out_file();

// Runs a .kms script of the game directory: every line (reads of at most 2047
// bytes, trimmed) echoed through console_print with its password masked, then
// decoded from UTF-8 and dispatched. "Unable to open %s" in the chat when it cannot
// be opened, the file policy refuses the name or scripts running scripts are 16
// deep; "Unable to run %s inside itself" when the file opened is one being run
// already (by any name). Ends before its next line once a Lua script that asked
// for it is stopped by its budget, or a quit signal came (SIGINT, SIGTERM or
// SIGHUP: quit_signal.h).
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
