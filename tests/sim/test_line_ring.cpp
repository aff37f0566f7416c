// The ring of text lines (capacity, overwriting, the slot arithmetic across the
// wrap, bounded copies).
#include "sim/line_ring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "support/test_env.h"

namespace {

class LineRingTest : public ::testing::Test {
 protected:
  void SetUp() override { line_ring_init(ring_.get()); }
  std::string newest(int n) const {
    char out[LINE_RING_LINE_SIZE];
    line_ring_nth_newest(ring_.get(), out, sizeof out, n);
    return out;
  }
  std::string oldest(int n) const {
    char out[LINE_RING_LINE_SIZE];
    line_ring_nth_oldest(ring_.get(), out, sizeof out, n);
    return out;
  }
  std::unique_ptr<LineRing> ring_ = std::make_unique<LineRing>();
};

TEST_F(LineRingTest, PushRefusesAFullRingOverwriteDropsTheOldest) {
  LineRing *r = ring_.get();
  for (int i = 0; i < LINE_RING_LINES - 1; i++) {
    ASSERT_EQ(line_ring_push(r, std::to_string(i).c_str()), 0);
  }
  EXPECT_EQ(r->count, 1023);
  EXPECT_EQ(line_ring_push(r, "1023"), 0);  // exactly full
  EXPECT_EQ(r->count, 1024);
  EXPECT_EQ(r->head, 0);
  EXPECT_EQ(line_ring_push(r, "1024"), 1);  // one above: refused, unchanged
  EXPECT_EQ(r->count, 1024);
  EXPECT_EQ(r->head, 0);
  EXPECT_EQ(newest(0), "1023");  // head 0: the newest sits in slot 1023
  EXPECT_EQ(oldest(0), "0");

  EXPECT_EQ(line_ring_push_overwrite(r, "1024"), 0);
  EXPECT_EQ(r->count, 1024);
  EXPECT_EQ(oldest(0), "1");  // the former second-oldest
  EXPECT_EQ(newest(0), "1024");
  EXPECT_EQ(line_ring_push(r, nullptr), 1);
  EXPECT_EQ(line_ring_push_overwrite(r, nullptr), 1);
}

TEST_F(LineRingTest, NthLinesAcrossTheWrap) {
  LineRing *r = ring_.get();
  for (int i = 0; i < 1030; i++) line_ring_push_overwrite(r, numbered("t", i).c_str());
  EXPECT_EQ(r->head, 1030 % 1024);
  EXPECT_EQ(newest(0), "t1029");
  EXPECT_EQ(newest(10), "t1019");
  EXPECT_EQ(newest(6), "t1023");   // slot 1023, reached from head 6 backwards over 0
  EXPECT_EQ(newest(1023), "t6");   // the oldest
  EXPECT_EQ(newest(5000), "t6");   // counts as 1023
  EXPECT_EQ(newest(-3), "t1029");
  EXPECT_EQ(oldest(0), "t6");
  EXPECT_EQ(oldest(1023), "t1029");
  EXPECT_EQ(oldest(1024), "t6");   // wraps to the oldest
  EXPECT_EQ(oldest(1025), "t6");   // above 1024 counts as 0
  EXPECT_EQ(oldest(-1), "t6");
}

TEST_F(LineRingTest, PopTakesTheOldestIntoABoundedTerminatedCopy) {
  LineRing *r = ring_.get();
  char out[8];
  memset(out, 'x', sizeof out);
  EXPECT_EQ(line_ring_pop(r, out, sizeof out), 1);  // empty
  EXPECT_EQ(std::string(out, sizeof out), std::string(8, '\0'));

  const std::string long_line(300, 'L');
  line_ring_push(r, long_line.c_str());
  line_ring_push(r, "second");
  EXPECT_EQ(newest(1), std::string(255, 'L'));  // stored lines hold 255 characters
  memset(out, 'x', sizeof out);
  EXPECT_EQ(line_ring_pop(r, out, sizeof out), 0);
  EXPECT_EQ(std::string(out), "LLLLLLL");  // cut at length - 1 and terminated
  EXPECT_EQ(r->count, 1);
  EXPECT_EQ(r->tail, 1);
  EXPECT_EQ(r->lines[0][0], '\0');  // the slot was emptied

  char exact[7];  // "second" and its terminator, exactly
  EXPECT_EQ(line_ring_pop(r, exact, sizeof exact), 0);
  EXPECT_STREQ(exact, "second");
  EXPECT_EQ(r->count, 0);

  line_ring_push(r, "kept");
  EXPECT_EQ(line_ring_pop(r, nullptr, 8), 1);
  EXPECT_EQ(line_ring_pop(r, out, 0), 1);
  EXPECT_EQ(r->count, 1);  // refused pops leave the line
  char one[1];
  line_ring_nth_newest(r, one, 1, 0);
  EXPECT_EQ(one[0], '\0');
  line_ring_init_copy(r);
  EXPECT_EQ(r->count, 0);
  EXPECT_EQ(newest(0), "");
}

}  // namespace
