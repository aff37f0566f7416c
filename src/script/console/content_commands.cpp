#include "script/console/content_commands.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "audio/music.h"
#include "customs/customs_files.h"
#include "files/file_lists.h"
#include "net/connection.h"
#include "net/downloads.h"
#include "options/audio_settings.h"
#include "script/console/console.h"
#include "script/chat/chat.h"
#include "sim/file_policy.h"
#include "sim/message_types.h"
#include "sim/number_lists.h"
#include "sim/records.h"
#include "sim/util.h"

namespace {

constexpr int DIR_USER_SIZE = 256;   // "%255s": 255 bytes and the terminator
constexpr int DIR_FILTER_SIZE = 9;   // "%8s"
constexpr char LOADFLAME_USAGE[] =
    "Usage: /loadflame 0|1 <flameid> <flameid> <flameid> <flameid> <flameid>";

// The cache of data/flames.dat: records 1..count, read once per run.
FlameRecord flame_cache[FLAME_CACHE_RECORDS];
bool flame_cache_loaded = false;
int cache_count = 0;
PendingFlameRequest pending = {0, {0, 0, 0, 0, 0}};

void say(const char *text) { chat_print(text, MSGTYPE_INGAME); }

// The flame cache's download line: the content web service's flames page into the
// cache file; the checksum "0" never matches, so the file is always fetched.
void queue_flame_cache() {
  char line[SERVER_HOST_SIZE + 64];
  snprintf(line, sizeof line, "http://%s/cp/flames.php %s 0", net_online_config()->content_host, FLAME_CACHE_PATH);
  queueDownloadLine(line);
}

void download_flame_cache() {
  say("Downloading flames cache.");
  queue_flame_cache();
}

// Copies the request into the fighter's five flame slots: an id of the cache's
// records copies that record, any other clears the slot.
void copy_flames(const PendingFlameRequest &request) {
  Player *player = get_player(request.fighter);
  if (!player) return;
  for (int k = 0; k < CUSTOMS_FLAME_LINES; k++) {
    const int id = request.ids[k];
    FlameRecord *slot = &player->customs.flames[k];
    if (id >= 1 && id < FLAME_CACHE_RECORDS) {
      *slot = flame_cache[id];
    } else {
      memset(static_cast<void *>(slot), 0, sizeof *slot);
    }
  }
}

void run_worker(const uint16_t *argument, int (*worker)(const char *)) {
  char text[CONSOLE_ARG_SIZE];
  console_argument(argument, text, sizeof text);
  worker(text);
}

}  // namespace

// ---- download and dir ----

void cmd_download(const uint16_t *argument) {
  char name[CONSOLE_ARG_SIZE];
  console_argument(argument, name, sizeof name);
  char clan[CONSOLE_ARG_SIZE];
  char user[CONSOLE_ARG_SIZE];
  split_player_name(name, sizeof user, clan, user);
  say(format_message("Downloading customs for %s", name));
  queueUserCustoms(user);
}

int console_dir(const char *text) {
  char user[DIR_USER_SIZE] = "";
  char filter[DIR_FILTER_SIZE] = "";
  int end = 0;
  if (!text || sscanf(text, " %255s%n", user, &end) < 1) {
    say("Usage: /dir <username> [*|ogg|tga|wav|dat|obj]");
    return 1;
  }
  // The user name was read whole when a blank or the end follows it; a longer one
  // is refused rather than cut into another folder's name. The filter is cut.
  const bool whole = text[end] == '\0' || isspace(static_cast<unsigned char>(text[end]));
  sscanf(text + end, "%8s", filter);
  // A name that may not become a folder name is a folder that does not open.
  char directory[8 + DIR_USER_SIZE];
  snprintf(directory, sizeof directory, "custom/%s", user);
  int found = -1;
  if (!whole || !is_safe_path(user, 0) || !file_policy_may_read(directory)) {
    fprintf(stderr, "cant open the directory %s\n", directory);
  } else {
    // The one static list (files/file_lists.h): a listing lives until the next one.
    found = static_file_list_scan(directory, filter, nullptr);
  }
  int count = 0;
  const FileList *list = static_file_list_get();
  const int names = found < 0 ? 0 : list->count;
  for (int i = 0; i < names; i++) {
    const char *name = list->names[i];
    if (!strcmp(name, ".") || !strcmp(name, "..")) continue;
    say(name);
    count++;
  }
  const int visible = chat_visible_lines();
  if (count >= visible) chat_set_visible_lines(count + 1);
  say(format_message("Found %i files", count));
  return 0;
}

void cmd_dir(const uint16_t *argument) { run_worker(argument, console_dir); }

// ---- flames ----

void cmd_cacheflames(const uint16_t *) {
  remove(FLAME_CACHE_PATH);
  download_flame_cache();
}

int console_loadflame(const char *text) {
  struct stat st;
  const bool exists = stat(FLAME_CACHE_PATH, &st) == 0;
  // The cache is the game's own file: run for a script, loadflame reads it as it is
  // and never removes or fetches it (as cacheflames is refused to scripts), so no
  // script rewrites it or starts a download of it every frame.
  const bool for_script = console_guest() == FILE_GUEST_SCRIPT;
  if (exists && !for_script && difftime(time(nullptr), st.st_mtime) > FLAME_CACHE_MAX_AGE) {
    remove(FLAME_CACHE_PATH);
    download_flame_cache();
    return 1;
  }

  for (int &id : pending.ids) id = 0;
  // A word that is no number reads as 0, and so does every word after it.
  int numbers[1 + CUSTOMS_FLAME_LINES] = {};
  scan_ints(text, {&numbers[0], &numbers[1], &numbers[2], &numbers[3], &numbers[4], &numbers[5]});
  if (numbers[0] != 0 && numbers[0] != 1) {
    say(LOADFLAME_USAGE);
    return 1;
  }
  pending.fighter = numbers[0];
  for (int k = 0; k < CUSTOMS_FLAME_LINES; k++) pending.ids[k] = numbers[1 + k];

  if (!exists) {
    if (for_script) {
      say("Unable to load data/flames.dat. Please try again later.");
    } else {
      download_flame_cache();
    }
    return 1;
  }
  // Read for a script, the cache is held to 4 MiB: its 4096 records of some fifty
  // numbers each take under 2 MiB, and each line the reader cannot take is reported
  // on stderr, some ten microseconds a line in the frame the script asked in.
  constexpr long long SCRIPT_FLAME_CACHE_BYTES = 4LL << 20;
  if (!flame_cache_loaded && !console_script_read_fits(FLAME_CACHE_PATH, SCRIPT_FLAME_CACHE_BYTES)) {
    say("Unable to load data/flames.dat. Please try again later.");
    return 1;
  }
  if (!flame_cache_loaded) {
    const int read = load_cache_flame(FLAME_CACHE_PATH, &flame_cache[1], FLAME_CACHE_RECORDS - 1);
    if (read < 1) {
      say("Unable to load data/flames.dat. Please try again later.");
      return 1;
    }
    cache_count = read;
    flame_cache_loaded = true;
  }
  for (int id : pending.ids) {
    if (id < 0 || id > cache_count) {
      say(LOADFLAME_USAGE);
      say(format_message("Flameid ranges from 1 to %i", cache_count));
      return 1;
    }
  }
  copy_flames(pending);
  return 0;
}

void cmd_loadflame(const uint16_t *argument) { run_worker(argument, console_loadflame); }

void apply_pending_flames() { copy_flames(pending); }

const PendingFlameRequest *pending_flame_request() { return &pending; }
int flame_cache_count() { return cache_count; }

void flame_cache_reset() {
  memset(static_cast<void *>(flame_cache), 0, sizeof flame_cache);
  flame_cache_loaded = false;
  cache_count = 0;
  pending = PendingFlameRequest{0, {0, 0, 0, 0, 0}};
}

// ---- music ----

namespace {

constexpr int MUSIC_WORDS = 8;
constexpr int MUSIC_WORD_SIZE = 512;  // a word of the 512-byte argument

bool is_word(const char *word, const char *name, const char *alias) {
  return !strcmp(word, name) || (alias && !strcmp(word, alias));
}

// A decimal volume; a word reads as 0, a number beyond int's range as its end.
int volume_of(const char *text) {
  const long v = strtol(text, nullptr, 10);
  return v < 0 ? 0 : (v > MUSIC_MAX_VOLUME ? MUSIC_MAX_VOLUME : static_cast<int>(v));
}

void say_playing() { say(format_message("Playing: %s", music_current_path())); }

void music_play(const char *argument) {
  const int result = strstr(argument, ".ogg") ? music_play_file(argument) : music_play_folder(argument);
  switch (result) {
    case 0:
      say_playing();
      break;
    case 1:
      say(format_message("%s doesn't have any custom tracks", music_folder()));
      say(format_message("/download %s - to download his music files", music_folder()));
      break;
    case 2:
      say("Unable to play music, sounds are disabled");
      break;
    default:
      say("Error loading music");
      break;
  }
}

void music_queue() {
  say("=== Music queued ===");
  say(format_message("Playing from %s", music_folder()));
  const int count = music_track_count();
  if (count == 0) {
    say("empty");
    return;
  }
  for (int i = 0; i < count; i++) {
    const char *mark = i == music_current_index() ? "^10*^08%i %s" : "^10#^08%i %s";
    say(format_message(mark, i, music_track_name(i)));
  }
}

void music_help() {
  static const char *const lines[] = {
      "/music status - info about current playlist/track",
      "/music queue - list tracks in queue",
      "/music list username - list custom/username tracks",
      "/music normal|repeat|random - control what track is played next",
      "/music play custom/kelm/track1.ogg - play a specific track",
      "/music play kelm - play all tracks from custom/kelm",
      "/music volume [0-128] - set music volume",
      "/music start|stop|pause|resume|next|prev",
  };
  for (const char *line : lines) say(line);
}

}  // namespace

void console_music(const char *text) {
  if (!text || !text[0]) {
    say("Usage: /music help - show music options");
    return;
  }
  char words[MUSIC_WORDS][MUSIC_WORD_SIZE] = {};
  sscanf(text, "%511s %511s %511s %511s %511s %511s %511s %511s", words[0], words[1], words[2], words[3],
         words[4], words[5], words[6], words[7]);
  const char *word = words[0];
  const char *argument = words[1];
  if (is_word(word, "pause", "pa")) {
    music_pause();
    say("Music paused");
  } else if (is_word(word, "resume", "re")) {
    music_resume();
    say("Music resumed");
  } else if (is_word(word, "next", "ne")) {
    music_next();
    say_playing();
  } else if (is_word(word, "prev", "pr")) {
    music_previous();
    say_playing();
  } else if (is_word(word, "stop", "st")) {
    say("Music stopped");
    music_stop();
  } else if (is_word(word, "start", "sta")) {
    music_next();
    say_playing();
  } else if (is_word(word, "play", "pl")) {
    music_play(argument);
  } else if (is_word(word, "playtrack", nullptr)) {
    music_play_file(argument);
  } else if (is_word(word, "playuser", nullptr)) {
    music_play_folder(argument);
  } else if (is_word(word, "volume", "v")) {
    if (argument[0]) set_music_volume(volume_of(argument));
    say(format_message("Volume: %i", music_volume()));
  } else if (is_word(word, "queue", "q")) {
    music_queue();
  } else if (is_word(word, "list", "l")) {
    if (argument[0]) {
      console_dir(format_message("%s ogg", argument));
    } else {
      say("Usage: /music list username");
    }
  } else if (is_word(word, "normal", nullptr)) {
    music_set_mode(MUSIC_NORMAL);
    say("Playlist: normal");
  } else if (is_word(word, "repeat", nullptr)) {
    music_set_mode(MUSIC_REPEAT);
    say("Playlist: repeat");
  } else if (is_word(word, "random", nullptr)) {
    music_set_mode(MUSIC_RANDOM);
    say("Playlist: random");
  } else if (is_word(word, "status", nullptr)) {
    say(format_message("Playing: %s [%i/%i] [%i/%i] %s", music_current_path(), music_volume(), music_max_volume(),
                       music_current_index(), music_track_count(), music_mode_name()));
  } else if (is_word(word, "help", "h")) {
    music_help();
  } else {
    say("Usage: /music help - show music commands");
  }
}

void cmd_music(const uint16_t *argument) {
  char text[CONSOLE_ARG_SIZE];
  console_argument(argument, text, sizeof text);
  console_music(text);
}
