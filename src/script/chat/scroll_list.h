// Scroll and selection state of a vertical list of text rows drawn elsewhere: the
// line count, the first line shown, the rows per page, the cursor or hovered row
// and where the rows lie on screen. Every view move sets chat_redraw_pending.
//
// first may go negative (set_count_page with a page above the count, then
// scroll_to_end): whoever indexes lines by first + row checks the range.
#pragma once

#include <cstdint>

class ScrollList {
 public:
  // first + cursor, or -1 without a cursor.
  int selected_line() const { return cursor < 0 ? -1 : first + cursor; }

  // has_lines := 1, count, page := min(count, page); in mode 0 first and cursor := 0.
  void set_count(int lines, int page_rows);
  // count := page := lines, has_lines := 0; in mode 0 first and cursor := 0.
  void reset_count(int lines);
  // count and page as given (no clamping), has_lines := 1.
  void set_count_page(int lines, int page_rows);
  void clear_count() { count = 0; }
  void set_count_only(int lines) { count = lines; }
  void set_geometry(int left, int top_y, int row_height);
  // Window y of row r.
  int line_y(int r) const { return r * line_height + top; }
  void set_cursor(int r) { cursor = r; }

  // Mouse motion: the row strictly inside whose bounds y lies becomes the cursor
  // (mode 0) or the hovered row (mode 1); clears both scroll requests.
  void mouse_move(int mx, int my);
  // One line up / down; without scroll_only the cursor moves and wraps at the ends.
  void line_up(int scroll_only);
  void line_down(int scroll_only);
  // Cursor steps that do not wrap.
  void cursor_step_up();
  void cursor_step_down();
  void page_up();
  void page_down();
  void scroll_to_top();
  // cursor := page - 1, first := count - page.
  void scroll_to_end();
  // Scrolls one line and drops the cursor unless the selected line is the last.
  void scroll_down_clear_cursor();
  // Cursor to the first / last row of the page, asking the frame driver to keep
  // stepping while lines remain.
  void cursor_to_top_row();
  void cursor_to_bottom_row();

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
