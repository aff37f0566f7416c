#include "script/console/history.h"

#include <cstdio>

#include "script/console/console.h"
#include "sim/file_policy.h"
#include "script/chat/chat.h"
#include "sim/game_end.h"
#include "sim/line_ring.h"
#include "sim/message_types.h"
#include "sim/temp_file.h"
#include "sim/util.h"

namespace {

constexpr char HISTORY_FILE[] = "history.log";
constexpr char HISTORY_TEMP_FILE[] = "history.log.tmp";
static_assert(sizeof HISTORY_TEMP_FILE == sizeof HISTORY_FILE + sizeof TEMP_SUFFIX - 1,
              "the history's temporary name is its name with the writers' suffix");

LineRing history;  // zero-filled at start: empty

}  // namespace

void history_add(const char *line) {
  if (!line || !line[0]) return;
  // A typed "/login" or "/pass" line is kept with its password in stars: the
  // history is listed in the chat and written to history.log.
  char cut[LINE_RING_LINE_SIZE];
  n_strncpyz(cut, line, sizeof cut);
  char masked[LINE_RING_LINE_SIZE];
  console_mask_password(cut, masked, sizeof masked);
  // The end of the game may be writing the ring from the quit watchdog's thread.
  const GameRecordsLock records;
  line_ring_push_overwrite(&history, masked);
}

void history_newest(char *destination, int size, int n) { line_ring_nth_newest(&history, destination, size, n); }

void history_oldest(char *destination, int size, int n) { line_ring_nth_oldest(&history, destination, size, n); }

void history_clear() {
  const GameRecordsLock records;
  line_ring_init(&history);
}

int history_load() {
  FILE *file = fopen(HISTORY_FILE, "r");
  if (!file) {
    fprintf(stderr, "failed to open history.log\n");
    return 1;
  }
  // fgets takes at most 255 bytes a call, so a longer text line arrives in pieces
  // and each piece is a history line of its own, as it was when typed.
  char piece[LINE_RING_LINE_SIZE];
  while (fgets(piece, sizeof piece, file)) history_add(trim_whitespace(piece));
  fclose(file);
  return 0;
}

int history_save() {
  // Written whole or not at all: a failed save must not cut the last run's history.
  // Called by the end of the game (sim/game_end.h), which holds the records' lock.
  FILE *file = fopen(HISTORY_TEMP_FILE, "w");
  if (!file) {
    fprintf(stderr, "failed to open history.log\n");
    return 1;
  }
  bool written = true;
  char line[LINE_RING_LINE_SIZE];
  for (int n = 0; n < LINE_RING_LINES && written; n++) {
    history_oldest(line, sizeof line, n);
    if (!line[0]) break;
    written = fprintf(file, "%s\n", line) >= 0;
  }
  if (fclose(file) != 0) written = false;
  if (!written || rename(HISTORY_TEMP_FILE, HISTORY_FILE) != 0) {
    remove(HISTORY_TEMP_FILE);
    fprintf(stderr, "failed to write history.log\n");
    return 1;
  }
  return 0;
}

void console_history() {
  char line[LINE_RING_LINE_SIZE];
  for (int n = 0; n < LINE_RING_LINES; n++) {
    history_oldest(line, sizeof line, n);
    if (!line[0]) break;
    chat_print(line, MSGTYPE_INGAME);
  }
}
