// Placeholders of the input line buffer and the scroll list: see app_placeholders.h
// for what replaces each.
#include "app/app_placeholders.h"

#include <cstdio>

#include "app/audio_settings.h"
#include "sim/mem_object.h"

void TextLineBuffer::init(int line_count) {
  count = capacity = line_count;
  current = 0;
  active = 0;
  max_length = 80;
}

void TextLineBuffer::release() { count = 0; }

void ScrollList::cursor_step_up() {
  if (cursor < 0 || selected_line() <= 0) return;
  if (cursor == 0) {
    first--;
  } else {
    cursor--;
  }
}

void ScrollList::cursor_step_down() {
  if (selected_line() >= count - 1) return;
  if (cursor < 0) {
    cursor = 0;
  } else if (cursor >= page - 1) {
    first++;
  } else {
    cursor++;
  }
}

void ScrollList::set_count(int lines, int page_rows) {
  has_lines = 1;
  count = lines;
  // A list shorter than its rows gets a smaller page: 3 lines in 10 rows give page 3, and an empty
  // list gives 0.
  page = lines < page_rows ? lines : page_rows;
  if (mode == 0) {
    first = 0;
    cursor = 0;
  }
}

void ScrollList::set_geometry(int left, int top_y, int row_height) {
  x = left;
  top = top_y;
  line_height = row_height;
}

// With 30 lines on a 10-row page the cursor goes to row 9 and first to 20. After set_count with no
// lines, cursor becomes -1, which the step methods test for.
void ScrollList::scroll_to_end() {
  chat_redraw_pending = 1;
  cursor = page - 1;
  first = count - page;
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
