// The load status record: the caller's copy of a report and the printed line are
// the same text, on the stream each loader uses, and a missing status or stream
// changes nothing else.
#include <gtest/gtest.h>

#include <string>

#include "sim/load_status.h"
#include "support/load_status_check.h"

namespace {

struct Printed {
  std::string out;
  std::string err;
};

template <class F>
Printed capture(F f) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  f();
  Printed p;
  p.err = testing::internal::GetCapturedStderr();
  p.out = testing::internal::GetCapturedStdout();
  return p;
}

TEST(LoadStatus, FailureIsPrintedOnItsStreamAndHandedBack) {
  struct Case {
    FILE *stream;
    const char *out;
    const char *err;
  } cases[] = {
      {stdout, "Unable to open mod custom/kelm/rpg.kmm\n", ""},
      {stderr, "", "Unable to open mod custom/kelm/rpg.kmm\n"},
      {nullptr, "", ""},
  };
  for (const Case &c : cases) {
    LoadStatus status;
    int result = 0;
    const Printed p = capture([&] { result = load_failed(&status, c.stream, "Unable to open mod custom/%s/rpg.kmm", "kelm"); });
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(status.ok);
    EXPECT_STREQ(status.message, "Unable to open mod custom/kelm/rpg.kmm");
    EXPECT_EQ(p.out, c.out);
    EXPECT_EQ(p.err, c.err);
  }
}

TEST(LoadStatus, WithoutAStatusOnlyThePrintingHappens) {
  const Printed p = capture([] { load_failed(nullptr, stderr, "texture is not power of two %i %i", 3, 5); });
  EXPECT_EQ(p.err, "texture is not power of two 3 5\n");
  load_succeeded(nullptr);
  load_warned(nullptr, nullptr, "x");
}

TEST(LoadStatus, AWarningKeepsTheOutcomeAndSuccessClearsTheMessage) {
  LoadStatus status;
  load_failed(&status, nullptr, "first");
  load_succeeded(&status);
  EXPECT_TRUE(status.ok);
  EXPECT_STREQ(status.message, "");
  const Printed p = capture([&] { load_warned(&status, stderr, "failed to load %s", "ziz_obj"); });
  EXPECT_TRUE(status.ok);
  EXPECT_EQ(as_printed(status), p.err);
}

// A report longer than the record is cut there; the printed line stays whole,
// also past the one-write buffer.
TEST(LoadStatus, LongReportsArePrintedWholeAndCutInTheRecord) {
  for (const size_t length : {size_t{LOAD_MESSAGE_SIZE - 1}, size_t{LOAD_MESSAGE_SIZE}, size_t{5000}}) {
    const std::string name(length, 'n');
    LoadStatus status;
    const Printed p = capture([&] { load_failed(&status, stderr, "%s", name.c_str()); });
    EXPECT_EQ(p.err, name + "\n");
    EXPECT_EQ(std::string(status.message), name.substr(0, LOAD_MESSAGE_SIZE - 1));
  }
}

}  // namespace
