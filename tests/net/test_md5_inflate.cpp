// MD5 digests in lower-case hex (RFC 1321's own suite) and whole-file inflate of one
// zlib stream, with its codes, its texts and the old target kept on failure.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "net/inflate.h"
#include "net/md5.h"
#include "sim/util.h"
#include "support/test_env.h"

namespace {

struct Md5Case {
  const char *text;
  const char *hex;
};

// RFC 1321, section A.5.
const Md5Case rfc1321_suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

// Text of n bytes that compresses, but not to nothing: a deterministic mix.
std::string sample_text(size_t n) {
  std::string text;
  text.reserve(n);
  unsigned state = 26;
  while (text.size() < n) {
    state = state * 1103515245u + 12345u;
    text += static_cast<char>('a' + (state >> 16) % 7);
    if ((state >> 8) % 11 == 0) text += "kelm ziz ";
  }
  text.resize(n);
  return text;
}

std::string zlib_stream(const std::string &data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.data()),
            data.size(), 6);
  out.resize(size);
  return out;
}

class InflateTest : public ::testing::Test {
 protected:
  // inflate_file of name into "out.bin"; its stderr in printed.
  int inflate(const std::string &name) {
    testing::internal::CaptureStderr();
    const int code = inflate_file(name.c_str(), "out.bin");
    printed = testing::internal::GetCapturedStderr();
    return code;
  }
  TempGameDir dir_;
  std::string printed;
};

}  // namespace

TEST(Md5, Rfc1321SuiteInLowerCaseHex) {
  for (const Md5Case &c : rfc1321_suite) {
    char out[MD5_HEX_SIZE];
    md5_hex(c.text, out, sizeof out);
    EXPECT_STREQ(out, c.hex) << '"' << c.text << '"';
  }
}

TEST(Md5, TooSmallAnOutputIsLeftAlone) {
  char out[MD5_HEX_SIZE + 1];
  memset(out, '#', sizeof out);
  md5_hex("abc", out, MD5_HEX_SIZE - 1);
  EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, '#'));
  md5_hex("abc", out, MD5_HEX_SIZE);
  EXPECT_STREQ(out, "900150983cd24fb0d6963f7d28e17f72");
}

// The file digest reads in blocks: a file of several blocks and a cut last one
// gives the digest of the whole, the same as the text's; a read error gives -1.
TEST(Md5, FileDigestCoversEveryBlockAndReportsReadErrors) {
  TempGameDir dir;
  const std::string text = sample_text(5000);
  ASSERT_TRUE(dir.write_file("five.bin", text));
  FILE *f = fopen("five.bin", "rb");
  ASSERT_NE(f, nullptr);
  unsigned char digest[MD5_DIGEST_BYTES];
  EXPECT_EQ(md5_file(f, digest), 0);
  fclose(f);
  char from_file[MD5_HEX_SIZE];
  char from_text[MD5_HEX_SIZE];
  md5_to_hex(digest, from_file);
  md5_hex(text.c_str(), from_text, sizeof from_text);
  EXPECT_STREQ(from_file, from_text);

  // A directory opens but does not read.
  ASSERT_EQ(mkdir("folder", 0700), 0);
  f = fopen("folder", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(md5_file(f, digest), -1);
  md5_to_hex(digest, from_file);
  EXPECT_STREQ(from_file, rfc1321_suite[0].hex);  // what was read: nothing
  fclose(f);
}

TEST_F(InflateTest, OneStreamWithTrailingBytesInflatesWhole) {
  const std::string text = sample_text(100000);
  ASSERT_TRUE(dir_.write_file("in.z", zlib_stream(text) + "junk after the stream"));
  ASSERT_TRUE(dir_.write_file("out.bin", "an older file, longer than nothing"));
  EXPECT_EQ(inflate("in.z"), 0);
  EXPECT_EQ(printed, "");
  EXPECT_TRUE(dir_.read_file("out.bin") == text);
}

// Each failure: its code, its report, the old target kept with no temporary file
// beside it, and what the stream form wrote before the fault.
TEST_F(InflateTest, BadStreamsReportTheirCodeAndKeepTheOldTarget) {
  const std::string text = sample_text(200000);
  const std::string stream = zlib_stream(text);
  std::string bad_block = stream;
  bad_block[2] = '\xff';  // the first block's type is the reserved one
  std::string bad_check = stream;
  bad_check[bad_check.size() - 1] ^= 1;  // the Adler-32 at the end
  const std::string gzip_header("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  const std::string invalid = "zpipe: invalid or incomplete deflate data\n";
  enum Output { NOTHING, A_PART };
  struct Case {
    const char *name;
    std::string file;
    Output output;  // what the stream form passed on before the fault
  };
  const Case cases[] = {
      {"cut in half", stream.substr(0, stream.size() / 2), A_PART},
      {"empty", "", NOTHING},
      {"header only", stream.substr(0, 2), NOTHING},
      {"bad block type", bad_block, NOTHING},
      {"gzip, not zlib", gzip_header + stream, NOTHING},
      // The check fails in the call that produced the last piece, which is dropped.
      {"wrong checksum", bad_check, A_PART},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(dir_.write_file("in.z", c.file));
    ASSERT_TRUE(dir_.write_file("out.bin", "old"));
    EXPECT_EQ(inflate("in.z"), -3);
    EXPECT_EQ(printed, invalid);
    EXPECT_EQ(dir_.read_file("out.bin"), "old");
    EXPECT_FALSE(file_exists("out.bin.tmp"));

    FILE *in = fopen("in.z", "rb");
    FILE *out = tmpfile();
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(inflate_stream(in, out), -3);
    const long written = ftell(out);
    std::string part(static_cast<size_t>(written), '\0');
    rewind(out);
    EXPECT_EQ(fread(part.data(), 1, part.size(), out), part.size());
    fclose(in);
    fclose(out);
    EXPECT_EQ(text.compare(0, part.size(), part), 0) << "the output is not a prefix of the text";
    switch (c.output) {
      case NOTHING:
        EXPECT_EQ(part.size(), 0u);
        break;
      case A_PART:
        EXPECT_GT(part.size(), 0u);
        EXPECT_LT(part.size(), text.size());
        break;
    }
  }
}

TEST_F(InflateTest, FilesThatDoNotOpen) {
  ASSERT_TRUE(dir_.write_file("out.bin", "kept"));
  EXPECT_EQ(inflate("missing.z"), 1);
  EXPECT_EQ(printed, "unable to open missing.z\n");
  EXPECT_EQ(dir_.read_file("out.bin"), "kept");

  ASSERT_TRUE(dir_.write_file("in.z", zlib_stream("kelmko")));
  testing::internal::CaptureStderr();
  EXPECT_EQ(inflate_file("in.z", "no/such/dir/out.bin"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "unable to open out no/such/dir/out.bin\n");
}

// A read error of the input (a directory) and a write error of the output (a full
// disk, here a file-size limit) are code -1; the old target stays whole.
TEST_F(InflateTest, ReadAndWriteErrorsKeepTheOldTarget) {
  ASSERT_TRUE(dir_.write_file("out.bin", "old"));
  ASSERT_EQ(mkdir("folder", 0700), 0);
  EXPECT_EQ(inflate("folder"), -1);
  EXPECT_EQ(printed, "zpipe: error reading or writing a file\n");
  EXPECT_EQ(dir_.read_file("out.bin"), "old");

  ASSERT_TRUE(dir_.write_file("in.z", zlib_stream(sample_text(100000))));
  int code = 0;
  with_file_size_limit(4096, [&] { code = inflate("in.z"); });
  EXPECT_EQ(code, -1);
  EXPECT_EQ(printed, "zpipe: error reading or writing a file\n");
  EXPECT_EQ(dir_.read_file("out.bin"), "old");
  EXPECT_FALSE(file_exists("out.bin.tmp"));

  // A target the whole file cannot be renamed over (a folder) is a write error too.
  ASSERT_TRUE(dir_.write_file("taken/inside", "kept"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(inflate_file("in.z", "taken"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "zpipe: error reading or writing a file\n");
  EXPECT_EQ(dir_.read_file("taken/inside"), "kept");
  EXPECT_FALSE(file_exists("taken.tmp"));
}

TEST(Inflate, ReportTexts) {
  const std::pair<int, const char *> cases[] = {
      {Z_VERSION_ERROR, "zpipe: zlib version mismatch!\n"},
      {Z_MEM_ERROR, "zpipe: out of memory\n"},
      {Z_DATA_ERROR, "zpipe: invalid or incomplete deflate data\n"},
      {Z_STREAM_ERROR, "zpipe: invalid compression level\n"},
      {Z_ERRNO, "zpipe: error reading or writing a file\n"},
      {INFLATE_TOO_LARGE, "zpipe: output over the size limit\n"},
  };
  for (const auto &[code, text] : cases) {
    testing::internal::CaptureStderr();
    report_zlib_error(code);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), text) << code;
  }
}

// The limited inflate stops as soon as the output would pass its limit: a stream
// that inflates to exactly the limit passes, one byte more does not, and then the
// old target stays.
TEST_F(InflateTest, LimitedInflateStopsAtItsLimit) {
  const std::string text = sample_text(100000);
  ASSERT_TRUE(dir_.write_file("in.zlib", zlib_stream(text)));
  struct Case {
    long long limit;
    int code;
  };
  for (const Case &c : {Case{-1, 0}, Case{100000, 0}, Case{99999, INFLATE_TOO_LARGE}, Case{0, INFLATE_TOO_LARGE}}) {
    SCOPED_TRACE(c.limit);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(dir_.write_file("out.bin", "old"));
    EXPECT_EQ(inflate_file_limited("in.zlib", "out.bin", c.limit), c.code);
    printed = testing::internal::GetCapturedStderr();
    if (c.code == 0) {
      EXPECT_EQ(dir_.read_file("out.bin"), text);
      EXPECT_EQ(printed, "");
    } else {
      EXPECT_EQ(dir_.read_file("out.bin"), "old");
      EXPECT_EQ(printed, "zpipe: output over the size limit\n");
    }
    EXPECT_FALSE(file_exists("out.bin.tmp"));
  }
}
