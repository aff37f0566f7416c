/*
 * Splits a text line into a command word, an integer and argument text, looks the word up in one
 * shared table and calls the handler installed in the column for the caller's reader kind. Columns
 * start out null and must be filled through net_install_column or net_set_handler before lines are
 * parsed, since a known word with a null handler is dropped silently. A block word takes two
 * parse_cmd calls, linked by the row and id kept in the caller's NetReader. The table, the pending
 * RuleSet and the joint tables are process-wide and have no locking here.
 */
#include "net/dispatch.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/connection.h"
#include "sim/mem.h"
#include "sim/number_lists.h"
#include "sim/rules.h"
#include "sim/util.h"

// Columns: game server, replay file, server list, the fourth column. Flags: 8 a
// block follows ("P_" words); 1, 2 and 4 only group the words.
// clang-format off
NetCommand net_command_table[NET_COMMAND_COUNT + 1] = {
  {"NEWGAME",       nullptr, nullptr, nullptr, nullptr, 4},
  {"NEWRULES",      nullptr, nullptr, nullptr, nullptr, 4},
  {"RUN",           nullptr, nullptr, nullptr, nullptr, 4},
  {"TEAMS",         nullptr, nullptr, nullptr, nullptr, 4},
  {"ENGAGE",        nullptr, nullptr, nullptr, nullptr, 4},
  {"WIN",           nullptr, nullptr, nullptr, nullptr, 4},
  {"WIN2",          nullptr, nullptr, nullptr, nullptr, 4},
  {"ID",            nullptr, nullptr, nullptr, nullptr, 4},
  {"CONNECT",       nullptr, nullptr, nullptr, nullptr, 4},
  {"BOUT",          nullptr, nullptr, nullptr, nullptr, 4},
  {"SPECS",         nullptr, nullptr, nullptr, nullptr, 4},
  {"USERS",         nullptr, nullptr, nullptr, nullptr, 4},
  {"SAY",           nullptr, nullptr, nullptr, nullptr, 4},
  {"QAT",           nullptr, nullptr, nullptr, nullptr, 1},
  {"POS",           nullptr, nullptr, nullptr, nullptr, 1},
  {"HINGEFMAX",     nullptr, nullptr, nullptr, nullptr, 1},
  {"HINGEVEL",      nullptr, nullptr, nullptr, nullptr, 1},
  {"ANGVEL",        nullptr, nullptr, nullptr, nullptr, 1},
  {"LINVEL",        nullptr, nullptr, nullptr, nullptr, 1},
  {"P_QAT",         nullptr, nullptr, nullptr, nullptr, 9},
  {"P_POS",         nullptr, nullptr, nullptr, nullptr, 9},
  {"P_ANGVEL",      nullptr, nullptr, nullptr, nullptr, 9},
  {"P_LINVEL",      nullptr, nullptr, nullptr, nullptr, 9},
  {"WORLD",         nullptr, nullptr, nullptr, nullptr, 1},
  {"CRUSH",         nullptr, nullptr, nullptr, nullptr, 1},
  {"FRACT",         nullptr, nullptr, nullptr, nullptr, 1},
  {"WHISPER",       nullptr, nullptr, nullptr, nullptr, 4},
  {"CENTERPRINT",   nullptr, nullptr, nullptr, nullptr, 4},
  {"BREAK",         nullptr, nullptr, nullptr, nullptr, 1},
  {"DISCL",         nullptr, nullptr, nullptr, nullptr, 1},
  {"GRIP",          nullptr, nullptr, nullptr, nullptr, 2},
  {"B_GRIP",        nullptr, nullptr, nullptr, nullptr, 2},
  {"GRAB",          nullptr, nullptr, nullptr, nullptr, 1},
  {"SIZE",          nullptr, nullptr, nullptr, nullptr, 1},
  {"JOINT",         nullptr, nullptr, nullptr, nullptr, 2},
  {"B_JOINT",       nullptr, nullptr, nullptr, nullptr, 2},
  {"READY",         nullptr, nullptr, nullptr, nullptr, 4},
  {"BATCH",         nullptr, nullptr, nullptr, nullptr, 2},
  {"GAME",          nullptr, nullptr, nullptr, nullptr, 4},
  {"LOST",          nullptr, nullptr, nullptr, nullptr, 4},
  {"BODCOL",        nullptr, nullptr, nullptr, nullptr, 4},
  {"GRADCOL1",      nullptr, nullptr, nullptr, nullptr, 4},
  {"GRADCOL2",      nullptr, nullptr, nullptr, nullptr, 4},
  {"JFORCE",        nullptr, nullptr, nullptr, nullptr, 4},
  {"JRELAX",        nullptr, nullptr, nullptr, nullptr, 4},
  {"JREPLAY",       nullptr, nullptr, nullptr, nullptr, 4},
  {"TRAILCOL",      nullptr, nullptr, nullptr, nullptr, 4},
  {"ITEM",          nullptr, nullptr, nullptr, nullptr, 4},
  {"DECAL",         nullptr, nullptr, nullptr, nullptr, 4},
  {"TEXT",          nullptr, nullptr, nullptr, nullptr, 4},
  {"SIG",           nullptr, nullptr, nullptr, nullptr, 4},
  {"BELT",          nullptr, nullptr, nullptr, nullptr, 4},
  {"GENDER",        nullptr, nullptr, nullptr, nullptr, 4},
  {"BELTNAME",      nullptr, nullptr, nullptr, nullptr, 4},
  {"GHOST",         nullptr, nullptr, nullptr, nullptr, 4},
  {"MONEY",         nullptr, nullptr, nullptr, nullptr, 4},
  {"TEXBODY",       nullptr, nullptr, nullptr, nullptr, 4},
  {"BMAPBODY",      nullptr, nullptr, nullptr, nullptr, 4},
  {"TEXJOINT",      nullptr, nullptr, nullptr, nullptr, 4},
  {"BMAPJOINT",     nullptr, nullptr, nullptr, nullptr, 4},
  {"TEXTRAIL",      nullptr, nullptr, nullptr, nullptr, 4},
  {"TEXGROUND",     nullptr, nullptr, nullptr, nullptr, 4},
  {"UGC",           nullptr, nullptr, nullptr, nullptr, 4},
  {"ECHO",          nullptr, nullptr, nullptr, nullptr, 4},
  {"KELMORAD",      nullptr, nullptr, nullptr, nullptr, 4},
  {"SERVER",        nullptr, nullptr, nullptr, nullptr, 4},
  {"DISCONNECT",    nullptr, nullptr, nullptr, nullptr, 4},
  {"KICK",          nullptr, nullptr, nullptr, nullptr, 4},
  {"FIGHT",         nullptr, nullptr, nullptr, nullptr, 4},
  {"FIGHTNAME",     nullptr, nullptr, nullptr, nullptr, 4},
  {"FRAME",         nullptr, nullptr, nullptr, nullptr, 4},
  {"AUTHOR",        nullptr, nullptr, nullptr, nullptr, 4},
  {"VERSION",       nullptr, nullptr, nullptr, nullptr, 4},
  {"INFO",          nullptr, nullptr, nullptr, nullptr, 4},
  {"CLIENTS",       nullptr, nullptr, nullptr, nullptr, 4},
  {"FORWARD",       nullptr, nullptr, nullptr, nullptr, 4},
  {"JOIN",          nullptr, nullptr, nullptr, nullptr, 4},
  {"DESC",          nullptr, nullptr, nullptr, nullptr, 4},
  {"EMOTE",         nullptr, nullptr, nullptr, nullptr, 4},
  {"BET",           nullptr, nullptr, nullptr, nullptr, 4},
  {"SHOUT",         nullptr, nullptr, nullptr, nullptr, 4},
  {"CAM",           nullptr, nullptr, nullptr, nullptr, 4},
  {"OPENER",        nullptr, nullptr, nullptr, nullptr, 4},
  {"PAUSE",         nullptr, nullptr, nullptr, nullptr, 4},
  {"UNPAUSE",       nullptr, nullptr, nullptr, nullptr, 4},
  {"FLAME0",        nullptr, nullptr, nullptr, nullptr, 4},
  {"FLAME1",        nullptr, nullptr, nullptr, nullptr, 4},
  {"FLAME2",        nullptr, nullptr, nullptr, nullptr, 4},
  {"FLAME3",        nullptr, nullptr, nullptr, nullptr, 4},
  {"FLAME4",        nullptr, nullptr, nullptr, nullptr, 4},
  {"HAIR0",         nullptr, nullptr, nullptr, nullptr, 4},
  {"HAIR1",         nullptr, nullptr, nullptr, nullptr, 4},
  {"HAIR2",         nullptr, nullptr, nullptr, nullptr, 4},
  {"HAIR3",         nullptr, nullptr, nullptr, nullptr, 4},
  {"HAIR4",         nullptr, nullptr, nullptr, nullptr, 4},
  {"HAIR5",         nullptr, nullptr, nullptr, nullptr, 4},
  {"HAIR6",         nullptr, nullptr, nullptr, nullptr, 4},
  {"HAIR7",         nullptr, nullptr, nullptr, nullptr, 4},
  {"HAIR8",         nullptr, nullptr, nullptr, nullptr, 4},
  {"HAIR9",         nullptr, nullptr, nullptr, nullptr, 4},
  {"HAIR10",        nullptr, nullptr, nullptr, nullptr, 4},
  {"HAIR11",        nullptr, nullptr, nullptr, nullptr, 4},
  {"HAIR12",        nullptr, nullptr, nullptr, nullptr, 4},
  {"HAIR13",        nullptr, nullptr, nullptr, nullptr, 4},
  {"HAIR14",        nullptr, nullptr, nullptr, nullptr, 4},
  {"HAIR15",        nullptr, nullptr, nullptr, nullptr, 4},
  {"OBJ0",          nullptr, nullptr, nullptr, nullptr, 4},
  {"OBJ1",          nullptr, nullptr, nullptr, nullptr, 4},
  {"OBJ2",          nullptr, nullptr, nullptr, nullptr, 4},
  {"OBJ3",          nullptr, nullptr, nullptr, nullptr, 4},
  {"OBJ4",          nullptr, nullptr, nullptr, nullptr, 4},
  {"OBJ5",          nullptr, nullptr, nullptr, nullptr, 4},
  {"OBJ6",          nullptr, nullptr, nullptr, nullptr, 4},
  {"OBJ7",          nullptr, nullptr, nullptr, nullptr, 4},
  {"OBJ8",          nullptr, nullptr, nullptr, nullptr, 4},
  {"OBJ9",          nullptr, nullptr, nullptr, nullptr, 4},
  {"OBJ10",         nullptr, nullptr, nullptr, nullptr, 4},
  {"OBJ11",         nullptr, nullptr, nullptr, nullptr, 4},
  {"OBJ12",         nullptr, nullptr, nullptr, nullptr, 4},
  {"OBJ13",         nullptr, nullptr, nullptr, nullptr, 4},
  {"OBJ14",         nullptr, nullptr, nullptr, nullptr, 4},
  {"OBJ15",         nullptr, nullptr, nullptr, nullptr, 4},
  {"OBJ16",         nullptr, nullptr, nullptr, nullptr, 4},
  {"OBJ17",         nullptr, nullptr, nullptr, nullptr, 4},
  {"OBJ18",         nullptr, nullptr, nullptr, nullptr, 4},
  {"OBJ19",         nullptr, nullptr, nullptr, nullptr, 4},
  {"OBJ20",         nullptr, nullptr, nullptr, nullptr, 4},
  {"P_ENV",         nullptr, nullptr, nullptr, nullptr, 9},
  {"EPOS",          nullptr, nullptr, nullptr, nullptr, 1},
  {"EQAT",          nullptr, nullptr, nullptr, nullptr, 1},
  {"EANGVEL",       nullptr, nullptr, nullptr, nullptr, 1},
  {"ELINVEL",       nullptr, nullptr, nullptr, nullptr, 1},
  {"ANNOUNCE",      nullptr, nullptr, nullptr, nullptr, 4},
  {"RPG_STRENGTH",  nullptr, nullptr, nullptr, nullptr, 4},
  {"RPG_SPEED",     nullptr, nullptr, nullptr, nullptr, 4},
  {"RPG_DM_THRESH", nullptr, nullptr, nullptr, nullptr, 4},
  {"RPG",           nullptr, nullptr, nullptr, nullptr, 4},
  {"KELMLOBBY",     nullptr, nullptr, nullptr, nullptr, 4},
  {"TEX",           nullptr, nullptr, nullptr, nullptr, 4},
  {"SPECSTATE",     nullptr, nullptr, nullptr, nullptr, 4},
  {"STEAM",         nullptr, nullptr, nullptr, nullptr, 4},
  {nullptr,         nullptr, nullptr, nullptr, nullptr, 0},
};
// clang-format on

static_assert(sizeof net_command_table / sizeof net_command_table[0] == NET_COMMAND_COUNT + 1,
              "141 rows and the closing row");

// Returns the address of the slot, so one switch serves both reading and writing. The kind cannot
// index the struct directly: kind 0 is replay, while the first handler field is game_server.
static NetHandler *column_of(NetCommand *row, int kind) {
  switch (kind) {
    case NET_READER_REPLAY:
      return &row->replay;
    case NET_READER_GAME_SERVER:
      return &row->game_server;
    case NET_READER_SERVER_LIST:
      return &row->server_list;
    case NET_READER_FOURTH:
      return &row->fourth;
    default:
      return nullptr;
  }
}

// The const_cast only lets column_of be reused; nothing is written through it. Null covers both an
// unknown kind and a column that holds no handler, and callers treat the two alike.
static NetHandler handler_of(const NetCommand *row, int kind) {
  NetHandler *h = column_of(const_cast<NetCommand *>(row), kind);
  return h ? *h : nullptr;
}

int net_set_handler(int kind, const char *name, NetHandler handler) {
  if (!name) return 1;
  for (NetCommand *row = net_command_table; row->name; row++) {
    if (strcmp(row->name, name) != 0) continue;
    NetHandler *h = column_of(row, kind);
    // The kind is checked only once the word has matched; either mistake returns 1 with the table
    // unchanged.
    if (!h) return 1;
    *h = handler;
    return 0;
  }
  return 1;
}

int net_install_column(int kind, const NetHandlerRow *rows, int count) {
  // Indexed by NetReaderKind, so the order must follow the enum values 0 to 3, not the field order
  // of NetCommand.
  static const char *const column_names[NET_READER_KINDS] = {"replay", "game-server", "server-list", "fourth"};
  int failed = 0;
  for (int i = 0; i < count; i++) {
    if (net_set_handler(kind, rows[i].word, rows[i].handler) == 0) continue;
    // An unknown kind also lands here, once per row even when the word exists, so the range check
    // keeps column_names from being indexed out of bounds.
    fprintf(stderr, "%s column: no row for %s\n", kind >= 0 && kind < NET_READER_KINDS ? column_names[kind] : "unknown",
            rows[i].word);
    failed = 1;
  }
  return failed;
}

// The result points into the static table and so outlives the line, which is what lets a NetReader
// keep it between two calls.
const NetCommand *find_net_command(const char *word) {
  if (!word) return nullptr;
  // The first matching row wins, so a duplicate name further down would never be reached.
  for (const NetCommand *row = net_command_table; row->name; row++) {
    if (strcmp(row->name, word) == 0) return row;
  }
  return nullptr;
}

namespace {

// WRONG_START and NO_OP are the outcomes parse_cmd reports on stderr; IGNORED is dropped quietly,
// and only FOUND comes with a filled ParsedLine.
enum class LineKind { IGNORED, WRONG_START, NO_OP, FOUND };

// args points into the classified line itself, or at a static empty string when there is no
// semicolon, so it is valid only as long as that line's buffer is.
struct ParsedLine {
  const NetCommand *row;
  int id;
  const char *args;
};

// Same white space as scanf's "%s" and " ".
bool is_space(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// The front half of parse_cmd, shared with the framing check: what a text line
// is, without acting on it. The word is measured in place, so a word of any
// length is looked at without copying more than the 255 characters a row name
// can have: a longer word matches no row.
LineKind classify_line(const char *line, ParsedLine *out) {
  // Only the very first character counts: a '#' after leading blanks is taken as the start of a
  // command word.
  if (line[0] == '#') return LineKind::IGNORED;
  // strnlen looks at no more than 2049 characters, enough to tell a line of exactly 2048, which is
  // accepted, from a longer one.
  if (strnlen(line, NET_LINE_MAX + 1) > NET_LINE_MAX) return LineKind::IGNORED;

  const char *p = line;
  while (is_space(*p)) p++;
  // The word ends at white space, not at a semicolon: "SAY;hi 3" yields the word "SAY;hi", which
  // matches no row.
  const char *word = p;
  while (*p != '\0' && !is_space(*p)) p++;
  const size_t word_length = static_cast<size_t>(p - word);
  if (word_length == 0) return LineKind::WRONG_START;
  int id = 0;
  // The integer is required before the table is consulted, so an unknown word without one counts
  // as WRONG_START, not NO_OP.
  if (!scan_int(p, &id)) return LineKind::WRONG_START;

  const NetCommand *row = nullptr;
  // A word of 255 characters plus its terminator just fills name; a longer one leaves row null and
  // ends as NO_OP.
  if (word_length <= NET_WORD_MAX) {
    char name[NET_WORD_MAX + 1];
    memcpy(name, word, word_length);
    name[word_length] = '\0';
    row = find_net_command(name);
  }
  if (!row) return LineKind::NO_OP;

  // Only the first semicolon separates, so "SAY 3;a;b" gives the argument text "a;b". Searching
  // from the start of the line is enough because no row name contains a semicolon.
  const char *semicolon = strchr(line, ';');
  out->row = row;
  out->id = id;
  out->args = semicolon ? semicolon + 1 : "";
  return LineKind::FOUND;
}

// For the other two kinds the block flag has no effect: a "P_" word goes straight to its handler
// as an ordinary text line.
bool reads_blocks(int kind) { return kind == NET_READER_REPLAY || kind == NET_READER_GAME_SERVER; }

}  // namespace

void report_peer_line(const char *what, const char *line) {
  // The line came from a peer or a file: its control bytes never reach the terminal.
  // Room for the longest line any reader passes, every byte written as "\xHH".
  char shown[4 * SERVER_LINE_SIZE + 1];
  escape_control_text(line, shown, sizeof shown);
  // A line as read keeps its line feed: the report's own ends it, once.
  const size_t length = strlen(shown);
  // The length test keeps the index from wrapping below zero when the text is empty.
  if (length > 0 && shown[length - 1] == '\n') shown[length - 1] = '\0';
  fprintf(stderr, "%s %s\n", what, shown);
}

void parse_cmd(int kind, char *line, NetReader *reader) {
  if (!line || !reader || kind < 0 || kind >= NET_READER_KINDS) return;

  // This test must come before any parsing: the buffer now holds raw block bytes, which may
  // contain zeros or a leading '#', and must not be read as text.
  if (reader->block_pending && reads_blocks(kind)) {
    // The pending state is cleared before the handler runs, so the block counts as consumed even
    // without a handler, and the next call expects text again.
    reader->block_pending = 0;
    const NetCommand *row = reader->row;
    reader->row = nullptr;
    // The handler is looked up afresh, not remembered from the text line, so a change to the
    // column between the two calls takes effect here.
    NetHandler handler = row ? handler_of(row, kind) : nullptr;
    if (handler) handler(reader->id, line);
    return;
  }

  // Forgets the previous row first, so a line that is ignored or rejected leaves no stale row
  // behind. The old id stays, but has no use without a row.
  reader->row = nullptr;
  ParsedLine parsed{};
  switch (classify_line(line, &parsed)) {
    case LineKind::IGNORED:
      return;
    case LineKind::WRONG_START:
      report_peer_line("parse_cmd wrong start", line);
      return;
    case LineKind::NO_OP:
      report_peer_line("parse_cmd no op found", line);
      return;
    case LineKind::FOUND:
      break;
  }
  reader->row = parsed.row;
  reader->id = parsed.id;

  NetHandler handler = handler_of(parsed.row, kind);
  // Comes before the block test, so a block word nobody handles does not set block_pending.
  // net_line_wants_block applies the same conditions; change both together or a framing check will
  // disagree with the real parse.
  if (!handler) return;
  // For example, P_QAT has flags 9, and 9 & 8 is nonzero, while QAT has flags 1 and falls through
  // to the direct call.
  if (reads_blocks(kind) && (parsed.row->flags & NET_FLAG_BLOCK)) {
    reader->block_pending = 1;
    return;
  }
  handler(parsed.id, parsed.args);
}

int net_line_wants_block(int kind, const char *line) {
  if (!line || !reads_blocks(kind)) return 0;
  ParsedLine parsed{};
  if (classify_line(line, &parsed) != LineKind::FOUND) return 0;
  // The && binds tighter than the conditional, so the result is exactly 1 or 0, never the raw flag
  // value 8.
  return (parsed.row->flags & NET_FLAG_BLOCK) && handler_of(parsed.row, kind) ? 1 : 0;
}

bool copy_net_block(const char *block, int capacity, NetBlock *out) {
  if (!block || !out) return false;
  // Set before the count is checked, so a rejected block still leaves values at 0; words is then
  // left untouched.
  out->values = 0;
  uint32_t count = 0;
  // Copied bytewise because the block may start at any address, where a direct 32-bit read could
  // be misaligned.
  memcpy(&count, block, sizeof count);
  // Taken as signed, so a count with its top bit set turns negative and is rejected below. A count
  // of 1 is valid and means a block without values.
  const int32_t announced = static_cast<int32_t>(count);
  if (announced < 1) return false;
  if (capacity < 0) capacity = 0;
  // One word of the destination is reserved for the count, leaving room for 511 values.
  if (capacity > NET_BLOCK_WORDS_MAX - 1) capacity = NET_BLOCK_WORDS_MAX - 1;
  // The announced count includes its own word. With count 8 and capacity 4, the smaller of 7 and 4
  // is kept: 4 values are copied and words[0] becomes 5.
  const int values = announced - 1 < capacity ? announced - 1 : capacity;
  memcpy(out->words + 1, block + sizeof count, static_cast<size_t>(values) * sizeof(uint32_t));
  // Rewritten so that code walking the copy by its count stays within the words filled here; those
  // after them are not initialised.
  out->words[0] = static_cast<uint32_t>(values + 1);
  out->values = values;
  return true;
}

// ---- pending game record ----

static RuleSet *pending_rules;

// Later calls return the same record with its contents intact, so values gathered over several
// lines accumulate until it is released.
RuleSet *pending_game_rules() {
  if (!pending_rules) {
    pending_rules = static_cast<RuleSet *>(mem_alloc(sizeof(RuleSet), ALLOC_GENERAL));
    // The record is raw memory with no constructor run, so this zero fill is its whole initial
    // state.
    memset(static_cast<void *>(pending_rules), 0, sizeof(RuleSet));
  }
  return pending_rules;
}

void release_pending_game_rules() {
  mem_free(pending_rules, ALLOC_GENERAL);
  // Makes has_pending_game_rules return 0 and the next pending_game_rules call start a fresh
  // record. Pointers obtained earlier are dangling from here on.
  pending_rules = nullptr;
}

// Only tests the pointer; unlike pending_game_rules, it never creates the record.
int has_pending_game_rules() { return pending_rules ? 1 : 0; }

// ---- RPG joint table ----

static RpgJointEntry rpg_joint_tables[2][RPG_JOINT_ENTRIES];

RpgJointEntry *rpg_joint_entry(int fighter, int entry) {
  if (fighter < 0 || fighter > 1 || entry < 0 || entry >= RPG_JOINT_ENTRIES) return nullptr;
  return &rpg_joint_tables[fighter][entry];
}

// Narrower than is_space: a vertical tab or form feed stays part of the token. The terminator is
// included so the token scan cannot run past the end of the text.
static bool is_token_end(char c) { return c == '\0' || c == '\n' || c == '\r' || c == ' ' || c == '\t'; }

void read_rpg_joint_line(int fighter, int field, const char *text) {
  // Probing entry 0 validates the fighter once. The loop stays below 20 and the table has 21
  // entries, so the lookup inside it cannot return null; entry 20 is never written here.
  if (!text || !rpg_joint_entry(fighter, 0)) return;
  const char *p = text;
  for (int e = 0; e < RPG_JOINT_LINE_VALUES; e++) {
    while (*p == ' ' || *p == '\t') p++;
    if (*p == '\0' || *p == '\n' || *p == '\r') return;
    // A token is converted from a bounded copy: a token that is no number reads as
    // 0, one past the float or int range as 0 as well.
    char token[64];
    size_t n = 0;
    while (!is_token_end(p[n])) n++;
    // Keeps at most 63 characters, leaving one for the terminator.
    const size_t kept = n < sizeof token - 1 ? n : sizeof token - 1;
    memcpy(token, p, kept);
    token[kept] = '\0';
    // Advances by the full length, not the kept one; otherwise the tail of a 70-character token
    // would be read as the next entry's value.
    p += n;
    RpgJointEntry *entry = rpg_joint_entry(fighter, e);
    if (field == RPG_JOINT_DM_THRESHOLD) {
      // strtol sets errno on overflow but does not clear it on success, so a stale ERANGE would
      // turn a good value into 0.
      errno = 0;
      const long v = strtol(token, nullptr, 10);
      // The int limits matter where long is 64 bits: 3000000000 then converts without ERANGE but
      // exceeds INT_MAX, and is stored as 0.
      const bool in_range = errno != ERANGE && v >= INT_MIN && v <= INT_MAX;
      entry->dismember_threshold = in_range ? static_cast<int>(v) : 0;
    } else {
      float v = 0.0f;
      if (!scan_float(token, &v)) v = 0.0f;
      // A field that is none of the three still consumes its tokens but stores nothing.
      if (field == RPG_JOINT_STRENGTH) {
        entry->strength = v;
      } else if (field == RPG_JOINT_VELOCITY) {
        entry->velocity = v;
      }
    }
  }
}

void clear_rpg_joint_tables() { memset(rpg_joint_tables, 0, sizeof rpg_joint_tables); }
