// Placeholders of the application shell's neighbours of the program entry: the SDL
// application and main loop, the chat store, the input line buffer, the scroll
// list and the file lists. Each is replaced by its own file when it is written:
// the main loop opens the window and runs frames, the chat store keeps tabs of
// lines, the containers hold their texts. Until then the program runs headless:
// the "main loop" applies and saves the settings and returns at once.
#pragma once

#include "app/client_main.h"

// ---- application and main loop ----

// Sets up the camera, applies the settings (read_settings), runs the init
// callback, then - with no loop to run yet - saves the settings and runs the exit
// callback. Returns when the application has ended.
void start_main_loop(int argc, char **argv, int width, int height, const AppCallbacks *callbacks);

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
