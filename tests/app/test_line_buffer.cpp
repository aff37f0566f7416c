// The chat input line buffer and the scroll list: capacities at their edges,
// arguments from outside that must be ignored, and the list's view moves.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "options/audio_settings.h"
#include "script/chat/scroll_list.h"
#include "script/chat/text_line_buffer.h"
#include "sim/mem.h"

namespace {

// The vector holds exactly length + 1 units, the last one the terminator, so length 0 gives an
// empty string and not an empty array.
std::vector<uint16_t> text_of(int length, uint16_t ch = 'a') {
  std::vector<uint16_t> t(length, ch);
  t.push_back(0);
  return t;
}

// Counts 16-bit units up to the terminator, so it needs an index inside the buffer and a line that
// is terminated, even when full.
int line_length(const TextLineBuffer &b, int index) {
  int n = 0;
  while (b.lines[index][n] != 0) n++;
  return n;
}

class LineBufferTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture object for each test, so a buffer's text, current line and maximum
  // length never carry over to the next one.
  void SetUp() override { buf_.init(4); }
  void TearDown() override { buf_.release(); }
  TextLineBuffer buf_;
};

}  // namespace

TEST_F(LineBufferTest, CreatedEmptyWithTheDefaultLength) {
  EXPECT_EQ(buf_.count, 4);
  EXPECT_EQ(buf_.capacity, 4);
  EXPECT_EQ(buf_.is_active(), 0);
  EXPECT_EQ(text_line_buffer_max_length(&buf_), 80);
  for (int i = 0; i < 4; i++) EXPECT_EQ(buf_.lines[i][0], 0);
}

TEST_F(LineBufferTest, AppendStopsAt256Characters) {
  struct Case {
    int length, after;
  };
  // 255 characters leave room for one more and grow to 256; at 256 the appended character is
  // dropped; an empty line grows to 1.
  for (const Case c : {Case{255, 256}, Case{256, 256}, Case{0, 1}}) {
    std::vector<uint16_t> t = text_of(c.length);
    text_line_buffer_set_text(&buf_, 0, t.data());
    text_line_buffer_append_char(&buf_, 'b');
    EXPECT_EQ(line_length(buf_, 0), c.after) << c.length;
    // Unit 256 has to stay the terminator: it is the last of the line's 257 units, and line_length
    // would run past the line without it.
    EXPECT_EQ(buf_.lines[0][256], 0);
  }
}

TEST_F(LineBufferTest, SetTextCopiesToTheTerminatorAtMost256) {
  struct Case {
    int source, stored;
  };
  // The limit falls between 256, stored whole, and 257, which loses its last character.
  for (const Case c : {Case{3, 3}, Case{255, 255}, Case{256, 256}, Case{257, 256}, Case{600, 256}}) {
    // An exact-size heap copy: ASan reports any read past the source.
    std::vector<uint16_t> t = text_of(c.source);
    text_line_buffer_set_text(&buf_, 1, t.data());
    EXPECT_EQ(line_length(buf_, 1), c.stored) << c.source;
  }
  // The line still holds 256 characters from the last case, so a length of 0 shows that a null
  // source empties it instead of leaving it alone.
  text_line_buffer_set_text(&buf_, 1, nullptr);
  EXPECT_EQ(line_length(buf_, 1), 0);
}

TEST_F(LineBufferTest, GetTextCopiesAtMostTheLine) {
  std::vector<uint16_t> t = text_of(10, 'x');
  text_line_buffer_set_text(&buf_, 2, t.data());
  // The 0xEE filling marks bytes that were never written. Characters take two bytes, so byte 513
  // is the upper half of the terminator in unit 256.
  std::vector<uint8_t> out(2000, 0xEE);
  text_line_buffer_get_text(&buf_, 2, 2000, out.data());
  EXPECT_EQ(out[0], 'x');
  EXPECT_EQ(out[513], 0);
  EXPECT_EQ(out[514], 0xEE);  // nothing beyond the line's 514 bytes
  std::vector<uint8_t> small(4, 0xEE);
  text_line_buffer_get_text(&buf_, 2, 4, small.data());
  // The size counts bytes, not characters: 4 bytes hold two characters, and byte 2 is the low half
  // of the second.
  EXPECT_EQ(small[2], 'x');
}

TEST_F(LineBufferTest, IndicesOutsideTheLinesAreIgnored) {
  std::vector<uint16_t> t = text_of(5);
  uint16_t out[4] = {7, 7, 7, 7};
  // With four lines the valid indices are 0 to 3, so 4 is the first one past the end.
  for (int bad : {-1, 4, 1000}) {
    text_line_buffer_set_text(&buf_, bad, t.data());
    text_line_buffer_get_text(&buf_, bad, sizeof out, out);
    EXPECT_EQ(text_line_buffer_overflow(&buf_, bad), 0);
    EXPECT_EQ(buf_.set_line(bad), 0);
    EXPECT_EQ(buf_.current, 0) << bad;
  }
  EXPECT_EQ(out[0], 7);
  buf_.set_line(3);
  EXPECT_EQ(buf_.current, 3);
  buf_.set_line(-1);
  EXPECT_EQ(buf_.current, 3);
}

TEST_F(LineBufferTest, EraseOverflowAndActivation) {
  std::vector<uint16_t> t = text_of(1);
  text_line_buffer_set_text(&buf_, 0, t.data());
  buf_.erase_last_char();
  EXPECT_EQ(line_length(buf_, 0), 0);
  // A second erase meets an already empty line and must not step in front of its first character.
  buf_.erase_last_char();
  EXPECT_EQ(line_length(buf_, 0), 0);

  struct Case {
    int length, max, over;
  };
  for (const Case c : {Case{100, 80, 20}, Case{50, 80, 0}, Case{80, 80, 0}, Case{81, 80, 1}}) {
    std::vector<uint16_t> s = text_of(c.length);
    text_line_buffer_set_text(&buf_, 1, s.data());
    text_line_buffer_set_max_length(&buf_, c.max);
    EXPECT_EQ(text_line_buffer_overflow(&buf_, 1), c.over) << c.length;
  }
  text_line_buffer_reset_max_length(&buf_);
  EXPECT_EQ(buf_.max_length, 80);

  text_line_buffer_set_text(&buf_, 0, t.data());
  buf_.set_line(2);
  text_line_buffer_activate(&buf_);
  EXPECT_EQ(buf_.is_active(), 1);
  EXPECT_EQ(buf_.current, 0);
  EXPECT_EQ(line_length(buf_, 0), 0);
  // 81 characters under a maximum of 80 also show that the maximum only measures the text and
  // doesn't cut it.
  EXPECT_EQ(line_length(buf_, 1), 81);  // only line 0 is emptied
  text_line_buffer_deactivate(&buf_);
  EXPECT_EQ(buf_.is_active(), 0);
  text_line_buffer_clear(&buf_);
  EXPECT_EQ(line_length(buf_, 1), 0);
}

TEST(LineBuffer, NoLinesIgnoresEveryCall) {
  TextLineBuffer b;
  b.init(0);
  std::vector<uint16_t> t = text_of(5);
  text_line_buffer_activate(&b);
  text_line_buffer_append_char(&b, 'a');
  text_line_buffer_set_text(&b, 0, t.data());
  b.erase_last_char();
  b.set_line(0);
  EXPECT_EQ(text_line_buffer_overflow(&b, 0), 0);
  text_line_buffer_clear(&b);
  EXPECT_EQ(b.count, 0);
  b.release();
}

TEST(LineBuffer, LinesAreCountedUnderTheirTag) {
  // The count is taken as a difference, so earlier allocations under the same tag don't matter. 32
  // lines cost 33 allocations, one more than there are lines.
  const int before = mem_stats(ALLOC_TEXT_LINES)->allocations;
  TextLineBuffer b;
  b.init(32);
  EXPECT_EQ(mem_stats(ALLOC_TEXT_LINES)->allocations - before, 33);
  b.release();
  EXPECT_EQ(b.count, 0);
}

// ---- scroll list ----

TEST(ScrollList, SetCountClampsThePage) {
  ScrollList l;
  // The page is the smaller of the two arguments: 3 lines fill only 3 of 5 rows, while 20 lines
  // fill all 5.
  l.set_count(3, 5);
  EXPECT_EQ(l.page, 3);
  l.set_count(20, 5);
  EXPECT_EQ(l.page, 5);
  EXPECT_EQ(l.has_lines, 1);
  l.reset_count(7);
  EXPECT_EQ(l.page, 7);
  EXPECT_EQ(l.has_lines, 0);
}

TEST(ScrollList, PlainListWrapsAtBothEnds) {
  ScrollList l;
  l.set_count(10, 5);
  l.line_up(0);
  EXPECT_EQ(l.first, 5);
  EXPECT_EQ(l.cursor, 4);
  l.line_down(0);
  EXPECT_EQ(l.first, 0);
  EXPECT_EQ(l.cursor, 0);
  l.line_down(0);
  EXPECT_EQ(l.cursor, 1);
  l.cursor = 4;
  // From the bottom row the view scrolls by one instead of the cursor moving.
  l.line_down(0);
  EXPECT_EQ(l.first, 1);
  // With argument 1 only the view moves, and at the top it stays at 0 without wrapping.
  l.line_up(1);
  EXPECT_EQ(l.first, 0);
  l.line_up(1);
  EXPECT_EQ(l.first, 0);
}

TEST(ScrollList, ChatListStepsBackToItsEnd) {
  ScrollList l;
  l.mode = 1;
  l.set_count(12, 5);
  l.scroll_to_end();
  // The end is 12 - 5 = 7. In mode 1 a step up scrolls at once to 6, although the cursor was on
  // the bottom row, and puts it on row 0.
  l.line_up(0);
  EXPECT_EQ(l.first, 6);
  EXPECT_EQ(l.cursor, 0);
  l.line_down(0);
  EXPECT_EQ(l.first, 7);
  EXPECT_EQ(l.cursor, 4);
  l.line_down(0);  // already at the end
  EXPECT_EQ(l.first, 7);
}

TEST(ScrollList, PageDownStopsAtTheEndAndPageUpAtTheTop) {
  ScrollList l;
  l.set_count(12, 5);
  chat_redraw_pending = 0;
  l.page_down();
  EXPECT_EQ(l.first, 5);
  EXPECT_EQ(chat_redraw_pending, 0);
  // A full page would lead to 10, so the view stops at 7 with the cursor on the last row. Here the
  // redraw flag is set, unlike after the full page before.
  l.page_down();
  EXPECT_EQ(l.first, 7);
  EXPECT_EQ(l.cursor, 4);
  EXPECT_EQ(chat_redraw_pending, 1);
  chat_redraw_pending = 0;
  l.page_up();
  EXPECT_EQ(l.first, 2);
  // From 2 the view stops at 0 without setting the flag; only the next call, already at the top,
  // sets it and moves the cursor to row 0.
  l.page_up();
  EXPECT_EQ(l.first, 0);
  EXPECT_EQ(chat_redraw_pending, 0);
  l.page_up();
  EXPECT_EQ(l.cursor, 0);
  EXPECT_EQ(chat_redraw_pending, 1);
}

TEST(ScrollList, MouseRowsHaveStrictBounds) {
  ScrollList l;
  l.set_count(10, 5);
  // Rows are 20 high from y 100, and their border lines belong to no row: 119 is row 0, 120 is
  // none, 121 is row 1.
  l.set_geometry(10, 100, 20);
  struct Case {
    int y, row;
  };
  // clang-format off
  const Case cases[] = {{100, -1}, {101, 0}, {119, 0}, {120, -1}, {121, 1}, {199, 4}, {200, -1}, {50, -1}};
  // clang-format on
  for (const Case c : cases) {
    l.mouse_move(30, c.y);
    EXPECT_EQ(l.cursor, c.row) << c.y;
  }
  // In mode 1 the row under the pointer is read from hover_row, with the same strict borders: 125
  // is in row 1, 140 on a border.
  l.mode = 1;
  l.mouse_move(30, 125);
  EXPECT_EQ(l.hover_row, 1);
  EXPECT_EQ(l.hover_x, 30);
  l.mouse_move(30, 140);
  EXPECT_EQ(l.hover_row, -1);
  l.mouse_move(0, 125);  // x 0 hovers nothing
  EXPECT_EQ(l.hover_row, -1);
  l.scroll_down_request = 1;
  l.mouse_enabled = 0;
  l.mouse_move(30, 125);
  EXPECT_EQ(l.scroll_down_request, 1);
}

TEST(ScrollList, RequestsAndCursorSteps) {
  ScrollList l;
  l.set_count(8, 5);
  l.cursor_to_bottom_row();
  EXPECT_EQ(l.cursor, 4);
  EXPECT_EQ(l.scroll_down_request, 1);
  for (int i = 0; i < 10; i++) l.cursor_step_down();
  EXPECT_EQ(l.selected_line(), 7);
  EXPECT_EQ(l.first, 3);
  l.cursor_to_top_row();
  EXPECT_EQ(l.cursor, 0);
  EXPECT_EQ(l.scroll_up_request, 1);
  for (int i = 0; i < 10; i++) l.cursor_step_up();
  EXPECT_EQ(l.selected_line(), 0);
  l.scroll_down_clear_cursor();
  EXPECT_EQ(l.first, 1);
  EXPECT_EQ(l.cursor, -1);
  l.scroll_to_top();
  EXPECT_EQ(l.first, 0);
  EXPECT_EQ(l.cursor, 0);
}

TEST(ScrollList, FirstMayGoNegative) {
  ScrollList l;
  // set_count_page keeps the page at 5 for 3 lines, so the end is 3 - 5 = -2. Code that uses first
  // as an index must allow for that.
  l.set_count_page(3, 5);
  l.scroll_to_end();
  EXPECT_EQ(l.first, -2);
  EXPECT_EQ(l.cursor, 4);
}

TEST(ScrollList, EveryViewMoveAsksForARedraw) {
  struct Case {
    const char *what;
    void (*move)(ScrollList &);
  };
  // clang-format off
  const Case cases[] = {
    {"line_up",                  [](ScrollList &l) { l.line_up(0); }},
    {"line_up scroll only",      [](ScrollList &l) { l.line_up(1); }},
    {"line_down",                [](ScrollList &l) { l.line_down(0); }},
    {"line_down scroll only",    [](ScrollList &l) { l.line_down(1); }},
    {"scroll_to_top",            [](ScrollList &l) { l.scroll_to_top(); }},
    {"scroll_to_end",            [](ScrollList &l) { l.scroll_to_end(); }},
    {"scroll_down_clear_cursor", [](ScrollList &l) { l.scroll_down_clear_cursor(); }},
    {"cursor_step_up",           [](ScrollList &l) { l.cursor_step_up(); }},
    {"cursor_step_down",         [](ScrollList &l) { l.cursor_step_down(); }},
  };
  // clang-format on
  for (const Case &c : cases) {
    ScrollList l;
    l.set_count(12, 5);
    // First 3 and row 2 lie away from both ends, so no move here wraps or stops short.
    l.first = 3;
    l.cursor = 2;
    // The flag is global and stays set, so without this a case could pass on the flag of the one
    // before.
    chat_redraw_pending = 0;
    c.move(l);
    EXPECT_EQ(chat_redraw_pending, 1) << c.what;
  }
  // The pointer moves no view.
  ScrollList l;
  l.set_count(12, 5);
  l.set_geometry(10, 100, 20);
  chat_redraw_pending = 0;
  l.mouse_move(30, 125);
  EXPECT_EQ(chat_redraw_pending, 0);
}
