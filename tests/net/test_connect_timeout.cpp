// A connect that nobody answers ends with "connection timeout" after its limit (the
// peer is a black hole: tests/support/black_hole.h). This waits the whole second of
// the limit: its own program, labelled slow. The connect beside the frames, on the
// test's clock, is tests/net/test_connect.cpp's.
#include <gtest/gtest.h>

#include "net/services.h"
#include "support/black_hole.h"

TEST(ConnectTimeoutTest, FullBacklogTimesOut) {
  BlackHole hole;
  ServerConnection connection;
  EXPECT_EQ(connection.connect(hole.address().c_str(), 1), -1);
  EXPECT_STREQ(connection.error_text(), "connection timeout");
  EXPECT_EQ(connection.is_connected(), 0);
}
