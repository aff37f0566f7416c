/*
 * Carries out the music console command and answers in the chat. install_command_hooks puts
 * music_console_command into the shared hook table. That function splits its text into words,
 * picks a branch by the first and hands the second on as the argument. The branches call the music
 * player and report through say, which prints in-game messages.
 */
#include "app/console_commands_install.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "script/chat/chat.h"
#include "app/client_main.h"
#include "audio/music.h"
#include "net/account.h"
#include "options/audio_settings.h"
#include "audio/sound.h"
#include "gui/screens.h"
#include "script/console/command_hooks.h"
#include "script/console/content_commands.h"
#include "sim/game_state.h"
#include "sim/message_types.h"
#include "sim/util.h"

namespace {

constexpr int MUSIC_WORDS = 8;
constexpr int MUSIC_WORD_SIZE = 512;  // a word of the 512-byte argument

void say(const char *text) { chat_print(text, MSGTYPE_INGAME); }

// ---- music ----

bool is_word(const char *word, const char *name, const char *alias) {
  // The whole word has to match, case included, so the short forms stay apart: "st" stops and
  // "sta" starts. A null alias means the command has no short form.
  return !strcmp(word, name) || (alias && !strcmp(word, alias));
}

// A decimal volume; a word reads as 0, a number beyond int's range as its end.
int volume_of(const char *text) {
  // The range check runs on the long before the cast, so a number too big for int still ends at
  // the maximum: "300" gives 128, "-5" gives 0 and "40x" gives 40.
  const long v = strtol(text, nullptr, 10);
  return v < 0 ? 0 : (v > MUSIC_MAX_VOLUME ? MUSIC_MAX_VOLUME : static_cast<int>(v));
}

void say_playing() { say(format_message("Playing: %s", music_current_path())); }

void music_play(const char *argument) {
  // An argument with ".ogg" anywhere in it is played as one file; everything else, an empty
  // argument included, is taken as a folder.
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
    // Both formats take the same index and name and differ in the mark: a star for the current
    // track, a hash for the others. Indexes start at 0.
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

void music_console_command(const char *text) {
  if (!text || !text[0]) {
    say("Usage: /music help - show music options");
    return;
  }
  char words[MUSIC_WORDS][MUSIC_WORD_SIZE] = {};
  // Each width is MUSIC_WORD_SIZE less one, leaving room for the terminator, so the format has to
  // change together with the two constants. Words that are not filled stay empty through the
  // initialiser, which is why argument can be tested by its first character. Text of spaces alone
  // matches no command and ends at the usage line.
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
    // Makes the same call as "next"; continuing a paused track is the work of "resume".
    music_next();
    say_playing();
  } else if (is_word(word, "play", "pl")) {
    music_play(argument);
  } else if (is_word(word, "playtrack", nullptr)) {
    // Unlike "play", this and "playuser" drop the result, so no reply is printed here, whether the
    // call succeeds or fails.
    music_play_file(argument);
  } else if (is_word(word, "playuser", nullptr)) {
    music_play_folder(argument);
  } else if (is_word(word, "volume", "v")) {
    // Without a number the volume is only reported. The reply reads the value back after the
    // change, so it shows what was really stored.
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
    // The first pair is volume and maximum, the second track index and count. The index starts at
    // 0, so the last of 5 tracks shows as [4/5].
    say(format_message("Playing: %s [%i/%i] [%i/%i] %s", music_current_path(), music_volume(), music_max_volume(),
                       music_current_index(), music_track_count(), music_mode_name()));
  } else if (is_word(word, "help", "h")) {
    music_help();
  } else {
    say("Usage: /music help - show music commands");
  }
}

void install_command_hooks() {
  CommandHooks &h = command_hooks;
  // -- sound, the file lists and the settings --
  h.music = music_console_command;
}
