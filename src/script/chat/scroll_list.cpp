/*
 * Keeps a window of page rows over count lines, with a cursor inside it, so the selected line is
 * first + cursor. The count setters size the window; steps then move the cursor while it has room
 * and shift first once it reaches an edge. Mode decides whether the mouse drives cursor or
 * hover_row, and whether a new count sends the view back to the top.
 */
#include "script/chat/scroll_list.h"

#include "options/audio_settings.h"

void ScrollList::set_count(int lines, int page_rows) {
  has_lines = 1;
  count = lines;
  page = lines < page_rows ? lines : page_rows;
  if (mode == 0) {
    first = 0;
    cursor = 0;
  }
}

void ScrollList::reset_count(int lines) {
  count = lines;
  // The whole list becomes one page, and has_lines at 0 keeps cursor_to_top_row and
  // cursor_to_bottom_row from raising their requests.
  page = lines;
  has_lines = 0;
  if (mode == 0) {
    first = 0;
    cursor = 0;
  }
}

void ScrollList::set_count_page(int lines, int page_rows) {
  count = lines;
  page = page_rows;
  has_lines = 1;
}

void ScrollList::set_geometry(int left, int top_y, int row_height) {
  x = left;
  top = top_y;
  line_height = row_height;
}

void ScrollList::mouse_move(int mx, int my) {
  if (mouse_enabled == 0) return;
  scroll_up_request = 0;
  scroll_down_request = 0;
  // The old row is dropped before the search, so a pointer off the rows leaves none; mode 2 keeps
  // its cursor until another row is hit.
  if (mode == 0) cursor = -1;
  if (mode == 1) hover_row = -1;
  if (page <= 0 || mx <= 0) return;
  // Strict bounds: a pointer exactly on the line between two rows is over neither.
  for (int r = 0; r < page; r++) {
    // With top 100 and line_height 16, row 0 takes y 101 to 115 and y 116 hits nothing.
    if (top + r * line_height < my && my < top + (r + 1) * line_height) {
      if (mode == 1) {
        hover_row = r;
        hover_x = mx;
      } else {
        cursor = r;
      }
      return;
    }
  }
}

void ScrollList::line_up(int scroll_only) {
  chat_redraw_pending = 1;
  if (count == 0) return;
  if (mode == 1) {
    if (first == 0) return;
    first--;
    if (!scroll_only) cursor = 0;
    return;
  }
  if (scroll_only) {
    if (first > 0) first--;
    return;
  }
  if (cursor >= 0 && selected_line() > 0) {
    if (cursor > 0) {
      cursor--;
    } else {
      first--;
    }
    return;
  }
  cursor = page - 1;
  if (count > page) first = count - page;
}

void ScrollList::line_down(int scroll_only) {
  chat_redraw_pending = 1;
  if (count == 0) return;
  if (scroll_only) {
    if (count > first + page && selected_line() != count - 1) first++;
    return;
  }
  if (mode == 1) {
    if (selected_line() == count - 1) return;
    // With the cursor pinned to the bottom row, the branches below scroll the view instead of
    // walking the rows.
    cursor = page - 1;
  }
  if (selected_line() >= count - 1) {
    cursor = 0;
    first = 0;
  } else if (cursor == page - 1) {
    first++;
  } else {
    cursor = cursor < 0 ? 0 : cursor + 1;
  }
}

// The cursor steps move the view when they scroll, so they set the redraw flag
// whenever they change anything, like every other move of the view.
void ScrollList::cursor_step_up() {
  if (cursor < 0 || selected_line() <= 0) return;
  chat_redraw_pending = 1;
  if (cursor == 0) {
    first--;
  } else {
    cursor--;
  }
}

void ScrollList::cursor_step_down() {
  // An empty list without a cursor stops here too, as -1 >= -1.
  if (selected_line() >= count - 1) return;
  chat_redraw_pending = 1;
  if (cursor < 0) {
    cursor = 0;
  } else if (cursor >= page - 1) {
    first++;
  } else {
    cursor++;
  }
}

void ScrollList::page_up() {
  if (first == 0) {
    chat_redraw_pending = 1;
    if (cursor >= 0) cursor = 0;
    first = 0;
    return;
  }
  first = first - page > 0 ? first - page : 0;
}

void ScrollList::page_down() {
  if (count - (cursor + first + page) < page) {
    chat_redraw_pending = 1;
    first = count - page;
    if (cursor >= 0) cursor = page - 1;
    return;
  }
  first += page;
}

void ScrollList::scroll_to_top() {
  chat_redraw_pending = 1;
  cursor = 0;
  first = 0;
}

void ScrollList::scroll_to_end() {
  chat_redraw_pending = 1;
  cursor = page - 1;
  first = count - page;
}

void ScrollList::scroll_down_clear_cursor() {
  chat_redraw_pending = 1;
  if (selected_line() == count - 1) return;
  first++;
  cursor = -1;
}

void ScrollList::cursor_to_top_row() {
  cursor = 0;
  if (has_lines && first >= 0) scroll_up_request = 1;
}

void ScrollList::cursor_to_bottom_row() {
  cursor = page - 1;
  if (has_lines && selected_line() < count - 1) scroll_down_request = 1;
}
