// Placeholders of the application shell's neighbours of the program entry and the
// main loop: the chat store, the input line buffer, the scroll list, the file lists
// and the sound effects. Each is replaced by its own file when it is written: the
// chat store keeps tabs of lines, the containers hold their texts, the sound code
// loads and plays its sets.
#pragma once

#include "app/client_main.h"

// ---- chat store ----

enum MsgType : int {
  MSGTYPE_NONE = 0,
  MSGTYPE_SERVER = 1,
  MSGTYPE_URL = 2,
  MSGTYPE_INGAME = 4,
  MSGTYPE_USER = 8,
  MSGTYPE_PLAYER = 16,
  MSGTYPE_WHISPER = 32,
};

// The one output function for player-facing messages; here each message is a
// line on stderr. A null text does nothing.
void chat_print(const char *text, int msgtype);
void chat_init();
void chat_update_metrics();
// The number of chat lines shown, and the layout of the chat after a window change.
void chat_set_visible_lines(int lines);
void chat_reset_layout();

// ---- input line buffer ----

// The chat input line's state: count lines of text, the current line, an active
// flag. This one holds no text yet.
class TextLineBuffer {
 public:
  void init(int line_count);
  void release();
  int is_active() const { return active; }

  int count = 0;
  int capacity = 0;
  int current = 0;
  int active = 0;
  int max_length = 0;
};

// ---- scroll list ----

// Scroll and selection state of a text list drawn elsewhere; empty here.
class ScrollList {};

// ---- file lists ----

// File names of one directory; this one never holds any.
struct FileList {
  char **names;
  int count;
  int capacity;
};

// A new empty list into *holder.
void file_list_create(FileList **holder);
// Frees the list and nulls *holder; nothing for an empty holder.
void file_list_destroy(FileList **holder);
FileList *file_list_get(FileList **holder);
// Fills the list with the names in directory that contain pattern; returns the
// number added (none here).
int file_list_scan(FileList **holder, const char *directory, const char *pattern);

// ---- sound effects ----

// 1 once the audio device failed to open; final for the run.
extern int audio_unavailable;
// Marks the device unavailable and switches sound off (sound_enabled := 0).
void mark_audio_unavailable();
// Frees every loaded sound chunk (none yet); after the device is closed.
void free_sounds();
