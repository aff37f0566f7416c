/*
 * Compares a test's output with a stored file or overwrites that file, in binary mode both ways so
 * that no byte is translated.
 */
#include "support/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

bool rewriting_golden_files() {
  const char *update = getenv("KELMORAD_UPDATE_GOLDEN");
  // Unset or any other value, such as "true", means compare.
  return update && strcmp(update, "1") == 0;
}

void expect_golden(const std::string &path, const std::string &actual) {
  if (rewriting_golden_files()) {
    std::ofstream out(path, std::ios::binary);
    out << actual;
    ASSERT_TRUE(static_cast<bool>(out)) << "cannot write " << path;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  // A failed ASSERT_TRUE returns from this function only; the calling test goes on.
  ASSERT_TRUE(static_cast<bool>(in)) << "missing golden file " << path
                                     << " (run with KELMORAD_UPDATE_GOLDEN=1)";
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(actual, ss.str()) << "differs from " << path;
}
