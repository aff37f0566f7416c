// Fuzzes the NEWGAME, NEWRULES and ENGAGE parsers and their writers. Input: one byte
// of modes (bit 0 the game mode, bits 1-2 the replay mode, bits 3-5 the ENGAGE
// fighter - 1), then the payload text. Besides the sanitizers, it checks what must
// hold for any payload: the clamps, a written line that reads back whole and the
// same, and a detached parse equal to the main thread's that touches nothing else.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "sim/game_state.h"
#include "sim/rule_lines.h"

namespace {

constexpr size_t TEXT_MAX = 4096;  // scripts/fuzz's longest input

void zero(RuleSet *r) { memset(static_cast<void *>(r), 0, sizeof *r); }

bool same(const RuleSet &a, const RuleSet &b) { return memcmp(&a, &b, sizeof a) == 0; }

void clear_keep_flags() {
  memset(rule_keep_flags, 0, sizeof rule_keep_flags);
  memset(replay_rule_keep_flags, 0, sizeof replay_rule_keep_flags);
}

void check_record(const RuleSet &r, bool newgame) {
  FUZZ_CHECK(r.numplayers <= 2 && r.numplayers != 0);
  FUZZ_CHECK(r.carried_field_17 <= 1 && r.carried_field_17 != 0);
  FUZZ_CHECK(r.teams == 0 || (r.teams >= 2 && r.teams < r.numplayers));
  if (newgame) FUZZ_CHECK(r.matchframes <= NEWGAME_MATCHFRAMES_MAX);
  FUZZ_CHECK(r.turnframes_count >= 1 && r.turnframes_count <= RULE_TURNFRAMES_MAX);
  FUZZ_CHECK(strnlen(r.turnframes_text, RULE_TEXT_SIZE) < static_cast<size_t>(RULE_TEXT_SIZE));
  FUZZ_CHECK(strnlen(r.mod, RULE_TEXT_SIZE) < static_cast<size_t>(RULE_TEXT_SIZE));
}

// A line written from any parsed record is one whole line that reads back as all 33
// fields and writes the same line again.
void check_written_line(const RuleSet &r, bool newgame) {
  auto write = [newgame](const RuleSet &rules) {
    return std::string(newgame ? format_newgame_line(0, &rules) : format_newrules_line(0, &rules));
  };
  std::string line = write(r);
  const char *head = newgame ? "NEWGAME 0;" : "NEWRULES 0;";
  size_t head_len = strlen(head);
  FUZZ_CHECK(line.size() > head_len && line.size() < static_cast<size_t>(RULE_LINE_SIZE));
  FUZZ_CHECK(line.find('\n') == line.size() - 1);
  FUZZ_CHECK(line.compare(0, head_len, head) == 0);
  RuleSet again;
  zero(&again);
  clear_keep_flags();
  const char *payload = line.c_str() + head_len;
  int read = newgame ? parse_newgame_line(payload, &again) : parse_newrules_line(payload, &again);
  FUZZ_CHECK(read == NEWGAME_FIELDS);
  FUZZ_CHECK(line == write(again));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The payload stops at its first NUL, as a line does.
  static char text[TEXT_MAX + 1];
  if (!fuzz_frame_text(data, size, 1, text, TEXT_MAX)) return 0;
  const int modes = data[0];

  LocalState *local = get_local_state();
  const int game_mode = modes & 1;
  local->game_type = game_mode;
  local->replay_mode = (modes >> 1) & 3;
  if (local->replay_mode == 3) local->replay_mode = 0;
  const int fighter = ((modes >> 3) & 7) - 1;
  clear_keep_flags();

  RuleSet newgame;
  zero(&newgame);
  int read = parse_newgame_line(text, &newgame);
  FUZZ_CHECK(read >= -1 && read <= NEWGAME_FIELDS);
  check_record(newgame, true);

  RuleSet newrules;
  zero(&newrules);
  read = parse_newrules_line(text, &newrules);
  FUZZ_CHECK(read >= -1 && read <= NEWGAME_FIELDS);
  check_record(newrules, false);

  // The detached parse: the main thread's record in live play with nothing kept,
  // and not one byte of the shared state changed.
  static GameState game_before;
  static LocalState local_before;
  static int keep_before[RULE_ID_COUNT];
  static int replay_keep_before[RULE_ID_COUNT];
  memcpy(static_cast<void *>(&game_before), get_game_state(), sizeof game_before);
  memcpy(static_cast<void *>(&local_before), local, sizeof local_before);
  memcpy(keep_before, rule_keep_flags, sizeof keep_before);
  memcpy(replay_keep_before, replay_rule_keep_flags, sizeof replay_keep_before);
  RuleSet detached;
  zero(&detached);
  int detached_read = parse_newgame_line_detached(text, &detached, game_mode);
  FUZZ_CHECK(memcmp(&game_before, get_game_state(), sizeof game_before) == 0);
  FUZZ_CHECK(memcmp(&local_before, local, sizeof local_before) == 0);
  FUZZ_CHECK(memcmp(keep_before, rule_keep_flags, sizeof keep_before) == 0);
  FUZZ_CHECK(memcmp(replay_keep_before, replay_rule_keep_flags, sizeof replay_keep_before) == 0);
  local->replay_mode = 0;
  clear_keep_flags();
  RuleSet main_record;
  zero(&main_record);
  FUZZ_CHECK(parse_newgame_line(text, &main_record) == detached_read);
  FUZZ_CHECK(same(main_record, detached));

  check_written_line(newgame, true);
  check_written_line(newrules, false);

  RuleSet engage;
  zero(&engage);
  int values = parse_engage_line(text, fighter, &engage);
  if (fighter == 0 || fighter == 1) {
    // A position that is no number refuses the line and the placement.
    FUZZ_CHECK((values >= 0 && values <= ENGAGE_VALUES && engage.engage_explicit == 1) ||
               (values == -1 && engage.engage_explicit == ENGAGE_REFUSED));
  } else {
    FUZZ_CHECK(values == -1 && engage.engage_explicit == 0);
  }
  char lines[ENGAGE_LINES_SIZE];
  int len = format_engage_lines(&engage, lines, sizeof lines);
  FUZZ_CHECK(len >= 0 && static_cast<size_t>(len) == strlen(lines));
  if (len > 0) {
    // One byte short is refused whole.
    FUZZ_CHECK(format_engage_lines(&engage, lines, len) == -1 && lines[0] == '\0');
  }
  return 0;
}
