// The line dispatcher shared by the game-server connection, replay files and the
// server list: one line format (command word, blanks, an integer, the first ';' and
// the argument text) and one table that maps each command word to a handler per
// kind of reader. Words whose row carries NET_FLAG_BLOCK ("P_" lines) are followed
// by a block of 32-bit words that the reader fetches and hands over on a second
// call.
//
// The table's handler columns are filled by the libraries that own the handlers:
// the replay column by the replay reader (files) and the game server's by the match
// flow (match/server_commands.h), both above net, through net_set_handler at
// start-up. The rows, their order and flags never change.
#pragma once

#include <cstdint>

struct RuleSet;

// A handler gets the line's integer and its argument text (the text after the
// first ';', line feed kept; "" without a ';'). For a block line's second call the
// argument is the block: the count word in host order, then count - 1 words still
// little-endian.
using NetHandler = void (*)(int id, const char *args);

// Reader kinds, and the handler column each one uses.
enum NetReaderKind : int {
  NET_READER_REPLAY = 0,
  NET_READER_GAME_SERVER = 1,
  NET_READER_SERVER_LIST = 2,
  NET_READER_FOURTH = 3,  // a column no reader uses
};
constexpr int NET_READER_KINDS = 4;

// Row flags. Only NET_FLAG_BLOCK is acted on; the others group the words.
enum NetCommandFlag : int {
  NET_FLAG_BODY = 1,
  NET_FLAG_CHOICE = 2,
  NET_FLAG_INFO = 4,
  NET_FLAG_BLOCK = 8,
};

constexpr int NET_COMMAND_COUNT = 141;
constexpr int NET_LINE_MAX = 2048;        // characters of a line, its line feed included
constexpr int NET_WORD_MAX = 255;         // characters of a command word
constexpr int NET_BLOCK_WORDS_MAX = 512;  // words of a replay block, its count word included

struct NetCommand {
  const char *name;  // null ends the table
  NetHandler game_server;
  NetHandler replay;
  NetHandler server_list;
  NetHandler fourth;
  int flags;
};

// The 141 rows in search order, ended by a row whose name is null.
extern NetCommand net_command_table[NET_COMMAND_COUNT + 1];

// What one reader keeps between the text and the block of a block line. Each
// reader owns one (the server-list worker parses on its own thread), so no other
// reader can change which handler a block reaches. Zero-initialise before use.
struct NetReader {
  const NetCommand *row;  // the row of the last text line, null when forgotten
  int id;                 // that line's integer
  int block_pending;      // set by a block line; the next call hands over its block
};

// Installs handler in column kind of the row named name (null clears it). 0 done,
// 1 for an unknown name or kind. Call before the readers of that kind start.
int net_set_handler(int kind, const char *name, NetHandler handler);

// One word's handler of a column, for net_install_column.
struct NetHandlerRow {
  const char *word;
  NetHandler handler;
};
// Installs each row's handler in column kind. A word the table lacks is the
// installer's own mistake: "%s column: no row for %s\n" on stderr (the column's
// name, the word), and the other rows are still installed. 0 when every row was.
int net_install_column(int kind, const NetHandlerRow *rows, int count);

// The row named word (compared whole, case-sensitively), or null.
const NetCommand *find_net_command(const char *word);

// Dispatches one line for a reader of kind `kind`. With reader->block_pending set
// (kinds 0 and 1), line is the block: the kept row's handler of that column runs
// with the kept integer and the block, and the flag is cleared. Otherwise line is a
// text line: ignored when it begins with '#' or is over NET_LINE_MAX characters;
// "parse_cmd wrong start %s\n" without a word and an integer; "parse_cmd no op found
// %s\n" for a word not in the table (both on stderr, with the line); silently
// ignored when the column has no handler; a block row (kinds 0 and 1) sets
// block_pending for the second call; else the handler runs. Allocates nothing.
void parse_cmd(int kind, char *line, NetReader *reader);

// Prints "<what> <line>" and one line feed on stderr: the line of a peer or a file
// with its control bytes escaped (escape_control_text) and without a line feed of
// its own, so a line read with its line feed is followed by no empty line.
void report_peer_line(const char *what, const char *line);

// 1 when parse_cmd would set block_pending for this text line, else 0; prints and
// changes nothing. Lets a reader check a file's framing before it acts on it.
int net_line_wants_block(int kind, const char *line);

// A block as its handler gets it, copied into aligned words of its own: the game
// server's block starts right after the zero byte of its text, at any byte of the
// reader's buffer. The count word is in host order, the values still little-endian.
struct NetBlock {
  uint32_t words[NET_BLOCK_WORDS_MAX];
  int values;  // values kept, at most the capacity asked for
};

// Copies a block's count word and at most capacity (0..NET_BLOCK_WORDS_MAX - 1) of
// its values, and sets the copy's count word to what was kept: values beyond the
// destination are never decoded. Reads no word past the ones the count announces
// (the readers hand over only whole blocks). false, nothing kept, for a count
// below 1.
bool copy_net_block(const char *block, int capacity, NetBlock *out);

// ---- state shared by the game-server and replay columns ----

// The pending game record: the rules that TEAMS and ENGAGE lines fill and the next
// NEWGAME line starts a game with. Allocated zero-filled on the first call; null
// never (allocation failure ends the program).
RuleSet *pending_game_rules();
// Frees the pending record; nothing when there is none.
void release_pending_game_rules();
// 1 while a pending record exists.
int has_pending_game_rules();

// The RPG joint table that RPG_STRENGTH, RPG_SPEED and RPG_DM_THRESH lines fill:
// per fighter 0 and 1, 21 entries. Nothing in the game reads it yet; the lines are
// accepted and their values kept.
struct RpgJointEntry {
  float strength;
  float velocity;
  int dismember_threshold;
};
constexpr int RPG_JOINT_ENTRIES = 21;
constexpr int RPG_JOINT_LINE_VALUES = 20;

enum RpgJointField : int {
  RPG_JOINT_STRENGTH = 0,
  RPG_JOINT_VELOCITY = 1,
  RPG_JOINT_DM_THRESHOLD = 2,
};

// Entry e of fighter f's table; null outside fighters 0..1 and entries 0..20.
RpgJointEntry *rpg_joint_entry(int fighter, int entry);
// Reads up to 20 blank-separated tokens of text (floats for strength and velocity,
// base-10 integers for the threshold) into entries 0, 1, ... of fighter's table;
// entries without a token keep their value. Nothing for a fighter other than 0, 1.
void read_rpg_joint_line(int fighter, int field, const char *text);
// Zeroes both fighters' tables.
void clear_rpg_joint_tables();
