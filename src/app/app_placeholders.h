// Placeholders of the application shell's neighbours of the program entry and the
// main loop: the input line buffer and the scroll list. Each is replaced by its own
// file when it is written. The chat store and the file lists have theirs and are
// included here for the files that reach them through this header.
#pragma once

#include <cstdint>

#include "app/chat.h"
#include "app/client_main.h"
#include "app/file_lists.h"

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

// Scroll and selection state of a text list drawn elsewhere. Only what the frame
// driver serves is here yet: the cursor, the first line shown, the line count and
// the two scroll requests, with the cursor steps that do not wrap.
class ScrollList {
 public:
  // first + cursor, or -1 without a cursor.
  int selected_line() const { return cursor < 0 ? -1 : first + cursor; }
  // With a cursor on a line above 0: the cursor moves up a row, or on row 0 the
  // list scrolls up a line.
  void cursor_step_up();
  // Before the last line: the cursor moves down a row, or on the last row of the
  // page the list scrolls down a line; no cursor becomes row 0.
  void cursor_step_down();
  // What the chat store needs of the list.
  // has_lines := 1, count, page := min(count, page); in mode 0 first and cursor := 0.
  void set_count(int lines, int page_rows);
  void set_geometry(int left, int top_y, int row_height);
  // cursor := page - 1, first := count - page; sets the chat redraw flag.
  void scroll_to_end();
  // One line up; sets the chat redraw flag. Nothing without lines. Mode 1: nothing at
  // the top, else first - 1 and (unless scroll_only) cursor 0. Mode 0 with scroll_only:
  // first - 1 above 0; otherwise the cursor moves up (on row 0 the list scrolls), and
  // from the first line or without a cursor it wraps to the last line.
  void line_up(int scroll_only);

  int cursor = 0;  // row of the page that is selected, -1 none
  int count = 0;   // lines in the list
  int page = 5;    // rows shown
  int first = 0;   // line shown in row 0
  int scroll_up_request = 0;    // 1: the frame driver steps the cursor up
  int scroll_down_request = 0;  // 1: the frame driver steps the cursor down
  int hover_selects = 1;  // 1: the mouse may move the cursor
  int has_lines = 0;      // 1 once a line count was set
  int hover_row = -1;     // row under the mouse in mode 1, -1 none
  int hover_x = 0;        // mouse x when hover_row was set
  int x = 0;              // left edge in window pixels
  int line_height = 0;
  int top = 0;            // window y of row 0
  // 0 plain list; 1 hover-only list (chat): the mouse sets hover_row, not the
  // cursor; 1 and 2 keep first and cursor when the count changes.
  uint8_t mode = 0;
  uint8_t mouse_enabled = 1;
};
