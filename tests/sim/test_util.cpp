/*
 * Checks the shared helpers for text, paths, names, memory counters and files, mostly with tables
 * of input and expected output. Buffers are filled with a marker beforehand, so that a missing
 * terminator or a write past the given size shows up. Memory counters outlive a single test, so
 * those checks compare with a copy taken at the start. File tests work in a fresh temporary
 * directory that the fixture removes, and ScopedEnv changes the environment only within a block.
 */
#include "sim/util.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "sim/mem.h"
#include "sim/temp_file.h"

namespace {

// ---- bounded copy ----

TEST(NStrncpyz, ReportsNullSourceAndTooSmallSize) {
  char dst[4] = "abc";
  // Each capture must be closed by GetCapturedStderr before the next one starts, as the test
  // library allows one at a time.
  testing::internal::CaptureStderr();
  n_strncpyz(dst, nullptr, 4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "n_strncpyz: NULL src");
  testing::internal::CaptureStderr();
  n_strncpyz(dst, "xy", 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "n_strncpyz: destsize < 1");
  EXPECT_STREQ(dst, "abc");  // nothing copied in either case
}

TEST(NStrncpyz, CutsTerminatesAndZeroFills) {
  struct Case {
    int size;
    const char *want;
  };
  // "hello" is 5 characters: size 6 fits exactly, size 5 is one short.
  const Case cases[] = {{1, ""}, {5, "hell"}, {6, "hello"}, {9, "hello"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    // Larger than the largest size in the table, so that dst[c.size] can be checked for size 9 as
    // well.
    char dst[12];
    memset(dst, '#', sizeof dst);
    testing::internal::CaptureStderr();
    EXPECT_EQ(n_strncpyz(dst, "hello", c.size), dst);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(dst, c.want);
    // The rest of the size is zeroed, not just the one byte after the text: for size 9, bytes 5 to
    // 8 are zero and byte 9 keeps its marker.
    for (int i = static_cast<int>(strlen(c.want)); i < c.size; ++i) EXPECT_EQ(dst[i], '\0') << i;
    EXPECT_EQ(dst[c.size], '#');  // never a byte past size
  }
}

// ---- rotating formatter ----

TEST(FormatMessage, ResultSurvivesOneCallAndIsOverwrittenByTheThird) {
  // Two buffers are used in turn. The second call leaves the first result alone, and the third
  // lands on it again, so a result must be used or copied before two more calls are made.
  const char *first = format_message("%d-%s", 7, "seven");
  const char *second = format_message("[%s]", first);  // a result may feed the next call
  EXPECT_STREQ(second, "[7-seven]");
  EXPECT_STREQ(first, "7-seven");
  const char *third = format_message("third");
  EXPECT_EQ(third, first);
  EXPECT_STREQ(first, "third");
  EXPECT_STREQ(second, "[7-seven]");
}

TEST(FormatMessage, LongOutputIsCutAndOtherThreadsHaveTheirOwnBuffers) {
  std::string big(40000, 'x');
  // The buffer's last byte is kept for the terminator: 31999 characters fill 32000 bytes.
  EXPECT_EQ(strlen(format_message("%s", big.c_str())), 31999u);

  const char *mine = format_message("main %d", 1);
  // The thread makes two calls because one could land on the other buffer; two would surely
  // overwrite the main thread's text if the buffers were shared.
  std::thread audio([] {
    format_message("audio %d", 1);
    format_message("audio %d", 2);
  });
  audio.join();
  EXPECT_STREQ(mine, "main 1");
}

// ---- trimming and cleaning ----

TEST(Trim, WhitespaceAndQuotes) {
  struct Case {
    const char *in;
    const char *whitespace;
    const char *quotes;
  };
  const Case cases[] = {
      {"   ", "", ""},
      {"\t text\n", "text", "text"},
      {"\"value\"\r\n", "\"value\"", "value"},
      {" \"a b\" ", "\"a b\"", "a b"},
      {"x", "x", "x"},
      {"", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    // Both functions edit the text they are given, so each gets a copy of its own.
    std::string a = c.in, b = c.in;
    EXPECT_STREQ(trim_whitespace(a.data()), c.whitespace);
    EXPECT_STREQ(trim_quotes(b.data()), c.quotes);
  }
  EXPECT_EQ(trim_whitespace(nullptr), nullptr);
}

TEST(SanitizeFilename, RemovesUnsafeCharactersKeepingOrder) {
  // Dots and slashes go along with blanks and punctuation, so a name loses the dot before its
  // extension: file.v2 becomes filev2. Letters, digits, the underscore and the dash stay.
  char name[] = "my file.v2/../x~!*&|+':;<>\\y";
  EXPECT_STREQ(sanitize_filename(name), "myfilev2xy");
  char clean[] = "plain_name-1";
  EXPECT_STREQ(sanitize_filename(clean), "plain_name-1");
}

TEST(ReplaceAll, ReplacesEveryOccurrenceAndCutsToDestination) {
  char dst[32];
  replace_all(dst, sizeof dst, "a b c", " ", "%20");
  EXPECT_STREQ(dst, "a%20b%20c");
  // The scan goes on behind each match, so matches do not overlap: the first two letters become b
  // and the third is copied as it is.
  replace_all(dst, sizeof dst, "aaa", "aa", "b");
  EXPECT_STREQ(dst, "ba");
  // An empty search text matches nothing and the source is copied unchanged.
  replace_all(dst, sizeof dst, "keep", "", "x");
  EXPECT_STREQ(dst, "keep");

  char small[8];
  memset(small, '#', sizeof small);
  // The full result would have 9 characters. The size of 6 includes the terminator, which leaves
  // exactly the 5 characters of a%20b.
  replace_all(small, 6, "a b c", " ", "%20");
  EXPECT_STREQ(small, "a%20b");
  EXPECT_EQ(small[6], '#');
}

// ---- paths ----

TEST(IsSafePath, Cases) {
  // A dot is accepted inside a component but not at its start, which refuses .. and hidden names
  // by one rule. With directories allowed, single slashes may separate or end components, but a
  // leading or doubled slash is refused. The empty text is accepted, null is not.
  struct Case {
    const char *path;
    int flat;
    int with_dirs;
  };
  const Case cases[] = {
      {"name.txt", 1, 1},     {"a-b_c.9", 1, 1},  {"/etc/passwd", 0, 0}, {"..", 0, 0},
      {"a/../b", 0, 0},       {".hidden", 0, 0},  {"a/b", 0, 1},         {"a/.b", 0, 0},
      {"a//b", 0, 0},         {"", 1, 1},         {"dir/", 0, 1},        {"my name", 0, 0},
      {"~user", 0, 0},        {"a/b c", 0, 0},    {"a\\b", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_safe_path(c.path, 0), c.flat);
    EXPECT_EQ(is_safe_path_with_dirs(c.path), c.with_dirs);
  }
  EXPECT_EQ(is_safe_path(nullptr, 1), 0);
}

// ---- line wrapping ----

TEST(WrapLines, BreaksAtTheLastBlankThatFits) {
  char lines[4][WRAP_LINE_SIZE];
  // The second blank is the last that fits: aaaa bbbb has 9 characters and the next word would
  // pass 10. The return value counts the lines filled, and the slots left over are emptied.
  EXPECT_EQ(wrap_lines("aaaa bbbb cccc dddd", 10, lines, 4), 2);
  EXPECT_STREQ(lines[0], "aaaa bbbb");
  EXPECT_STREQ(lines[1], "cccc dddd");
  EXPECT_STREQ(lines[2], "");
  EXPECT_STREQ(lines[3], "");

  // A line feed closes a line and does not open another, so the one at the end adds no third line.
  EXPECT_EQ(wrap_lines("ab\ncd\n", 10, lines, 4), 2);
  EXPECT_STREQ(lines[0], "ab");
  EXPECT_STREQ(lines[1], "cd");
  EXPECT_STREQ(lines[2], "");

  EXPECT_EQ(wrap_lines("1\n2\n3\n4", 10, lines, 2), 2);  // stops when full
  EXPECT_STREQ(lines[1], "2");
}

TEST(WrapLines, OverlongWordIsCutAndScanningGoesOn) {
  char lines[4][WRAP_LINE_SIZE];
  // The slot size, not the width of 40, cuts a word without blanks. A slot takes 255 characters
  // and a terminator, and the other 45 go on in the next, so none of the 300 are lost.
  std::string word(300, 'x');
  EXPECT_EQ(wrap_lines(word.c_str(), 40, lines, 4), 2);
  EXPECT_EQ(std::string(lines[0]), std::string(255, 'x'));
  EXPECT_EQ(std::string(lines[1]), std::string(45, 'x'));
  EXPECT_STREQ(lines[2], "");

  // A word past the width with no blank before it breaks at the blank after it.
  EXPECT_EQ(wrap_lines("abcdefghijkl mn", 5, lines, 4), 2);
  EXPECT_STREQ(lines[0], "abcdefghijkl");
  EXPECT_STREQ(lines[1], "mn");
}

TEST(WrapAtBlanks, BlankPastWidthBecomesLineFeed) {
  char dst[32];
  // The blank after the first aa lies within width 4 and stays; the one at index 5 is past it and
  // becomes the line feed. Counting starts again there, so the blank in cc dd stays too.
  wrap_at_blanks("aa bb cc dd", 4, dst, sizeof dst);
  EXPECT_STREQ(dst, "aa bb\ncc dd");
  // Width 1 turns the blank at index 2 into a line feed, and size 4 leaves room for just those
  // three characters and the terminator.
  wrap_at_blanks("aa bb", 1, dst, 4);
  EXPECT_STREQ(dst, "aa\n");
  dst[0] = 'z';
  // Size 1 has room for the terminator alone, so the z set before must be gone.
  wrap_at_blanks("aa", 4, dst, 1);
  EXPECT_STREQ(dst, "");
}

// ---- player names ----

// Text from a peer goes to a terminal or the screen with its control characters
// and stray bytes written out; a closing line feed stays; a cut never splits an
// escape or a character.
TEST(EscapeControlText, Table) {
  struct Case {
    const char *text;
    // The size includes the terminator. An escape takes four characters, so ab and one escape need
    // 2 + 4 + 1 = 7 bytes: size 7 shows both, size 6 only ab. A closing line feed has its place
    // kept, so abcdef cut to size 4 leaves two letters and the line feed.
    size_t size;
    const char *shown;
  };
  const Case cases[] = {
      {"SAY 0;hello\n", 64, "SAY 0;hello\n"},
      {"\x1b[2J\rGARBAGE\x07\r\n", 64, "\\x1b[2J\\x0dGARBAGE\\x07\\x0d\n"},
      {"a\nb\n\n", 64, "a\\x0ab\\x0a\n"},
      {"tab\there\x7f", 64, "tab\\x09here\\x7f"},
      {"kelm \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", 64, "kelm \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      // C1 controls (U+009B is a terminal's CSI), bytes outside UTF-8, overlong forms,
      // surrogates and a character cut short.
      {"\xc2\x9b" "2J", 64, "\\xc2\\x9b2J"},
      {"\x9b\xff\xc0\xaf", 64, "\\x9b\\xff\\xc0\\xaf"},
      {"\xed\xa0\x80", 64, "\\xed\\xa0\\x80"},
      {"ab\xe2\x82", 64, "ab\\xe2\\x82"},
      // Cut to fit: a whole escape or character or nothing of it; the line feed kept.
      {"ab\x1b", 6, "ab"},
      {"ab\x1b", 7, "ab\\x1b"},
      {"ab\xc3\xa9", 4, "ab"},
      {"abcdef\n", 4, "ab\n"},
      {"", 8, ""},
  };
  for (const Case &c : cases) {
    char out[64];
    memset(out, '#', sizeof out);
    EXPECT_STREQ(escape_control_text(c.text, out, c.size), c.shown) << c.text << " in " << c.size;
  }
  char out[4] = "xyz";
  // A null text still gives a terminated, empty result, while a null destination gives null back.
  EXPECT_STREQ(escape_control_text(nullptr, out, sizeof out), "");
  EXPECT_EQ(escape_control_text("a", nullptr, 8), nullptr);
}

TEST(SplitNameList, FillsSlotsAndEmptiesTheNext) {
  // Nine slots for a limit of 8, because the slot after the last name is written too.
  char names[9][NAME_SLOT_SIZE];
  memset(names, '#', sizeof names);
  // Two names fill slots 0 and 1, slot 2 is emptied, and the result is the index after that empty
  // slot.
  EXPECT_EQ(split_name_list("alice\tbob", names, 0, 8), 3);
  EXPECT_STREQ(names[0], "alice");
  EXPECT_STREQ(names[1], "bob");
  EXPECT_STREQ(names[2], "");

  // Starting at the index returned before keeps the empty slot 2 as a divider between the two
  // lists.
  EXPECT_EQ(split_name_list("c\nd", names, 3, 8), 6);
  EXPECT_STREQ(names[3], "c");
  EXPECT_STREQ(names[4], "d");

  // A name is cut to 31 characters and the rest is dropped, not carried into the next slot, so z
  // still lands in slot 1.
  std::string long_name(40, 'n');
  EXPECT_EQ(split_name_list((long_name + "\tz").c_str(), names, 0, 8), 3);
  EXPECT_EQ(std::string(names[0]), std::string(31, 'n'));
  EXPECT_STREQ(names[1], "z");

  // The third name is dropped at the limit, yet slot 2 is still emptied and counted, so the array
  // must have one slot more than the limit.
  EXPECT_EQ(split_name_list("a\tb\tc", names, 0, 2), 3);  // only slots below max
  EXPECT_STREQ(names[1], "b");
  EXPECT_STREQ(names[2], "");
}

TEST(SplitNameList, EmptyTextGivesAnEmptyFirstSlot) {
  char names[3][NAME_SLOT_SIZE] = {"x", "y", "z"};
  for (const char *text : {"", "\n"}) {
    // With no name to store the result is 0, not an index counted from the start slot. Only the
    // start slot is emptied; the next keeps its z.
    EXPECT_EQ(split_name_list(text, names, 1, 2), 0);
    EXPECT_STREQ(names[1], "");
    EXPECT_STREQ(names[2], "z");
    // Makes the slot non-empty again, so that the second pass also has something to clear.
    names[1][0] = 'y';
  }
}

TEST(SplitNameListFlags, DigitAfterBlankIsTheFlag) {
  char names[5][NAME_SLOT_SIZE];
  // The start value 7 appears in none of the entries, so a flag that was left alone can be told
  // from one set to 0.
  int flags[5] = {7, 7, 7, 7, 7};
  // Four names and the emptied slot after them give 5. In dan 12 each digit replaces the one
  // before it, so the flag ends as 2.
  EXPECT_EQ(split_name_list_flags("ann 3\tbob\tcid x\tdan 12", names, flags, 0, 4), 5);
  EXPECT_STREQ(names[0], "ann");
  EXPECT_STREQ(names[1], "bob");
  EXPECT_STREQ(names[2], "cid");
  EXPECT_STREQ(names[3], "dan");
  EXPECT_EQ(flags[0], 3);
  EXPECT_EQ(flags[1], 7);  // no blank: flag kept
  EXPECT_EQ(flags[2], 0);  // non-digit
  EXPECT_EQ(flags[3], 2);  // the last digit counts
}

TEST(ClanTag, SplitTable) {
  struct Case {
    const char *name;
    // The tag comes back without its brackets. An empty pair is no tag, and neither is a tag with
    // nothing behind it, so the whole name then stays in the rest. The last column is for
    // split_player_name, which lowers the case of the rest but not of the tag.
    const char *clan;
    const char *rest;
    const char *base;
  };
  const Case cases[] = {
      {"[AB]cd", "AB", "cd", "cd"},     {"ab", "", "ab", "ab"},
      {"[]cd", "", "[]cd", "[]cd"},     {"(AB)Cd", "AB", "Cd", "cd"},
      {"{X}Yz", "X", "Yz", "yz"},       {"[AB]", "", "[AB]", "[ab]"},
      {"Lone", "", "Lone", "lone"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    char clan[32], rest[32];
    split_clan_tag(c.name, sizeof clan, clan, rest);
    EXPECT_STREQ(clan, c.clan);
    EXPECT_STREQ(rest, c.rest);
    split_player_name(c.name, sizeof clan, clan, rest);
    EXPECT_STREQ(clan, c.clan);
    EXPECT_STREQ(rest, c.base);
  }
  char clan[4], rest[4];
  // The one size applies to both destinations, so each must have at least that many bytes: size 4
  // keeps three characters of the tag and three of the name.
  split_clan_tag("[LONGCLAN]LongName", sizeof clan, clan, rest);
  EXPECT_STREQ(clan, "LON");
  EXPECT_STREQ(rest, "Lon");
}

TEST(ClanTag, Strip) {
  struct Case {
    const char *in;
    const char *out;
  };
  // Only square brackets count here, unlike in the split above, and the tag may stand inside the
  // name. As before, an empty pair or a tag with nothing behind it is left in place.
  const Case cases[] = {{"[AB]cd", "cd"}, {"x[AB]cd", "xcd"}, {"[]cd", "[]cd"},
                        {"[AB]", "[AB]"}, {"(AB)cd", "(AB)cd"}};
  for (const Case &c : cases) {
    // The text is shortened in place while the string keeps its old size, so the check reads it as
    // a C string up to the new terminator.
    std::string s = c.in;
    strip_clan_tag(s.data());
    EXPECT_STREQ(s.c_str(), c.out) << c.in;
  }
}

// ---- small text helpers ----

TEST(TextHelpers, Table) {
  char buf[32];

  strcpy(buf, "a  b   c ");
  EXPECT_STREQ(collapse_blanks(buf), "a b c ");
  // The result is the length written. With size 4 below, three characters and the terminator fit.
  EXPECT_EQ(copy_single_blanks(buf, "a  b   c", sizeof buf), 5);
  EXPECT_STREQ(buf, "a b c");
  EXPECT_EQ(copy_single_blanks(buf, "abcdef", 4), 3);
  EXPECT_STREQ(buf, "abc");

  strcpy(buf, "name.txt");
  // The number is how many characters to take off the end. If it is larger than the length, the
  // text stays whole and the result is 0.
  EXPECT_EQ(cut_suffix(buf, 4), 1);
  EXPECT_STREQ(buf, "name");
  EXPECT_EQ(cut_suffix(buf, 5), 0);
  EXPECT_STREQ(buf, "name");

  // The third argument is the most characters to write and the fourth the width to pad to. The
  // terminator comes on top of the maximum, so the destination needs one byte more: abcde with a
  // maximum of 5 takes 6 bytes.
  EXPECT_EQ(pad_copy("ab", buf, 6, 4), 4);
  EXPECT_STREQ(buf, "ab  ");
  EXPECT_EQ(pad_copy("abcdefgh", buf, 5, 8), 5);
  EXPECT_STREQ(buf, "abcde");
  EXPECT_EQ(pad_copy("ab", buf, 3, 8), 3);  // padding stops at max
  EXPECT_STREQ(buf, "ab ");

  // The result is the index just after the tab, where the value begins: three letters and the tab
  // give 4. It is 0 when there is no tab, and the whole text is copied.
  EXPECT_EQ(split_at_tab("key\tvalue", buf), 4);
  EXPECT_STREQ(buf, "key");
  EXPECT_EQ(split_at_tab("notab", buf), 0);
  EXPECT_STREQ(buf, "notab");
  EXPECT_EQ(split_at_tab(nullptr, buf), 0);

  // The last byte lies outside ASCII and must pass through both case changes untouched.
  strcpy(buf, "Mixed 1 Case\xe4");
  EXPECT_STREQ(ascii_to_upper(buf), "MIXED 1 CASE\xe4");
  EXPECT_STREQ(ascii_to_lower(buf), "mixed 1 case\xe4");

  EXPECT_STREQ(mask_text("secret", '*'), "******");
  // The masked text stops at 127 characters, so its length does not give the length of a longer
  // input.
  EXPECT_EQ(strlen(mask_text(std::string(200, 'p').c_str(), '*')), 127u);
  EXPECT_STREQ(mask_text(nullptr, '*'), "");

  // The blank and the tilde are the two ends of the printable range. An empty text passes because
  // it has no bad character, while null is refused.
  EXPECT_EQ(is_printable_ascii("Hi there ~"), 1);
  EXPECT_EQ(is_printable_ascii(""), 1);
  EXPECT_EQ(is_printable_ascii("tab\t"), 0);
  EXPECT_EQ(is_printable_ascii("\xe4"), 0);
  EXPECT_EQ(is_printable_ascii(nullptr), 0);

  // The second argument is a bit mask: 6 is binary 110 and contains 2, while 4 is binary 100 and
  // does not.
  EXPECT_STREQ(yes_no(6, 2), "Yes");
  EXPECT_STREQ(yes_no(4, 2), "No");
}

TEST(FindLink, Cases) {
  struct Case {
    const char *text;
    int start;
    int end;  // 99 stands for "left untouched"
  };
  const Case cases[] = {
      {"see http://x.org now", 4, 15},
      {"www.a.b", 0, 6},
      {"go www.a then http://b c", 14, 21},  // http:// wins over an earlier www.
      {"no link here", -1, 99},
      {"", -1, 99},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // Start has a value of its own as well, so the -1 for no link must really have been written.
    int start = 42, end = 99;
    find_link(c.text, &start, &end);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
}

// ---- memory counters ----

TEST(Mem, CountersRiseAndFall) {
  const int tag = 5;
  // A copy, since the counters behind the pointer go on changing.
  const AllocStats before = *mem_stats(tag);
  void *p = mem_alloc(100, tag);
  EXPECT_EQ(mem_stats(tag)->allocations, before.allocations + 1);
  EXPECT_EQ(mem_stats(tag)->bytes, before.bytes + 100);
  p = mem_realloc(p, 300, tag);
  EXPECT_EQ(mem_stats(tag)->reallocations, before.reallocations + 1);
  // mem_realloc is not told the old size and leaves the byte count alone, so the block still
  // counts as 100 after growing to 300.
  EXPECT_EQ(mem_stats(tag)->bytes, before.bytes + 100);
  // The size given back must be the one counted at allocation. Passing 300 here would leave the
  // tag 200 bytes too low.
  mem_free_sized(p, tag, 100);
  EXPECT_EQ(mem_stats(tag)->frees, before.frees + 1);
  EXPECT_EQ(mem_stats(tag)->bytes, before.bytes);
  mem_free(nullptr, tag);
  EXPECT_EQ(mem_stats(tag)->frees, before.frees + 1);

  EXPECT_EQ(mem_stats(-1), nullptr);
  EXPECT_EQ(mem_stats(ALLOC_TAG_COUNT), nullptr);
}

// A mapped block reads zero everywhere, takes writes to its last byte, and counts
// like a heap block of its size.
TEST(Mem, MappedBlocksComeZeroedAndCountLikeHeapBlocks) {
  const int tag = 5;
  // The odd 3 bytes make the size no multiple of a page, so the last byte lies in a page that is
  // only partly asked for.
  const size_t size = (8u << 20) + 3;
  const AllocStats before = *mem_stats(tag);
  auto *p = static_cast<unsigned char *>(mem_try_map_zeroed(size, tag));
  // The try form may return null, so the test stops here before it touches the block.
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(mem_stats(tag)->allocations, before.allocations + 1);
  EXPECT_EQ(mem_stats(tag)->bytes, before.bytes + static_cast<int32_t>(size));
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[size / 2], 0);
  EXPECT_EQ(p[size - 1], 0);
  p[size - 1] = 7;
  EXPECT_EQ(p[size - 1], 7);
  // Unmapping needs the size of the block, and the same size is taken off the tag's bytes. A null
  // block below changes no counter.
  mem_unmap(p, size, tag);
  EXPECT_EQ(mem_stats(tag)->frees, before.frees + 1);
  EXPECT_EQ(mem_stats(tag)->bytes, before.bytes);
  mem_unmap(nullptr, size, tag);
  EXPECT_EQ(mem_stats(tag)->frees, before.frees + 1);
}

TEST(Mem, PhysicsAllocatorCountsBytesUnderTagZero) {
  const AllocStats before = *mem_stats(ALLOC_ODE);
  void *p = ode_alloc(64);
  // Unlike mem_realloc, this one is given both sizes and moves the byte count from 64 to 48, so
  // the block is then freed with 48.
  p = ode_realloc(p, 64, 48);
  EXPECT_EQ(mem_stats(ALLOC_ODE)->bytes, before.bytes + 48);
  ode_free(p, 48);
  ode_free(nullptr, 10);
  const AllocStats after = *mem_stats(ALLOC_ODE);
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_EQ(after.allocations - before.allocations, 1);
  EXPECT_EQ(after.reallocations - before.reallocations, 1);
  EXPECT_EQ(after.frees - before.frees, 1);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines a macro for the sanitiser, while Clang answers through __has_feature. That test sits
// in an inner #if because a compiler without __has_feature could not parse it on the same line as
// the defined() check.
constexpr bool kUnderAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAsan = true;
#else
constexpr bool kUnderAsan = false;
#endif
#else
constexpr bool kUnderAsan = false;
#endif

TEST(MemDeathTest, OutOfMemoryNamesTheTagAndExits) {
  if (kUnderAsan) GTEST_SKIP() << "ASan aborts on impossible allocations itself";
  // No allocator can provide half the address range. The volatile keeps the compiler from treating
  // the size as a known constant.
  volatile size_t huge = SIZE_MAX / 2;
  // The call runs in a child process, so its exit does not end the test program; the message is
  // matched against what the child wrote to stderr.
  EXPECT_EXIT(mem_alloc(huge, 9), testing::ExitedWithCode(1), "mem_alloc: out of memory \\(tag 9");
}

// ---- files and directories ----

class UtilFiles : public testing::Test {
 protected:
  void SetUp() override {
    // An array, not a pointer to a literal, because mkdtemp writes the chosen name over the X
    // characters.
    char tmpl[] = "/tmp/kelmorad-util-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string &rel) const { return dir_ + "/" + rel; }
  static bool is_dir(const std::string &p) { return std::filesystem::is_directory(p); }

  std::string dir_;
};

TEST_F(UtilFiles, ExistsAndWritable) {
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before the next line looks at it.
  std::ofstream(path("f.txt")) << "x";
  EXPECT_EQ(file_exists(path("f.txt").c_str()), 1);
  EXPECT_EQ(file_exists(path("missing").c_str()), 0);
  EXPECT_EQ(is_writable(dir_.c_str()), 1);
  EXPECT_EQ(is_writable(path("missing").c_str()), 0);
  EXPECT_STREQ(data_file_path("a/b.txt", 1), "a/b.txt");
}

TEST_F(UtilFiles, CreateParentDirsMakesEveryMissingLevel) {
  const AllocStats before = *mem_stats(ALLOC_PARENT_DIRS);
  // The text after the last slash is taken as a file name and not created. In x/y/ below nothing
  // follows the last slash, so y is made as a directory too.
  create_parent_dirs(path("a/b/c/file.txt").c_str());
  EXPECT_TRUE(is_dir(path("a/b/c")));
  EXPECT_FALSE(std::filesystem::exists(path("a/b/c/file.txt")));
  create_parent_dirs(path("x/y/").c_str());
  EXPECT_TRUE(is_dir(path("x/y")));
  const AllocStats after = *mem_stats(ALLOC_PARENT_DIRS);
  // The number of allocations is left open; what counts is that each one under this tag was also
  // freed.
  EXPECT_EQ(after.allocations - before.allocations, after.frees - before.frees);

  // The offset skips the temporary directory and its slash, so work starts at p. As before, the
  // last component is not created.
  create_dirs_from(path("p/q/r").c_str(), static_cast<int>(dir_.size()) + 1);
  EXPECT_TRUE(is_dir(path("p/q")));
  EXPECT_FALSE(std::filesystem::exists(path("p/q/r")));
}

TEST(TempName, TheSuffixFitsOrNothing) {
  char out[12];  // "kelm.rpl" + ".tmp" = 12 characters: one over
  // The terminator counts as well: 8 + 4 + 1 = 13 bytes for an array of 12. One letter less fits
  // exactly. When the name does not fit, the output is emptied rather than cut, so a shortened
  // name cannot be used by mistake.
  EXPECT_FALSE(temp_name_for("kelm.rpl", out, sizeof out));
  EXPECT_STREQ(out, "");
  EXPECT_TRUE(temp_name_for("kelm.rp", out, sizeof out));  // exactly
  EXPECT_STREQ(out, "kelm.rp.tmp");
  EXPECT_TRUE(temp_name_for("ziz", out, sizeof out));
  EXPECT_STREQ(out, "ziz.tmp");
  EXPECT_FALSE(temp_name_for(nullptr, out, sizeof out));
  EXPECT_FALSE(temp_name_for("ziz", out, 0));
}

// A finished file goes to a free name only: a taken name is refused with EEXIST and
// both files stay as they were.
TEST_F(UtilFiles, RenameNoReplaceNeverReplaces) {
  std::ofstream(path("a.tmp")) << "new";
  std::ofstream(path("taken")) << "old";
  // The result is an errno value, with 0 for success. The paths are absolute, so the directory
  // arguments have no effect here.
  EXPECT_EQ(rename_no_replace(AT_FDCWD, path("a.tmp").c_str(), AT_FDCWD, path("taken").c_str()), EEXIST);
  EXPECT_TRUE(std::filesystem::exists(path("a.tmp")));
  std::ifstream taken(path("taken"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(taken), {}), "old");

  EXPECT_EQ(rename_no_replace(AT_FDCWD, path("a.tmp").c_str(), AT_FDCWD, path("free").c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(path("a.tmp")));
  std::ifstream free_file(path("free"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(free_file), {}), "new");

  // The source was moved away by the rename just before, so it is the source that is missing here.
  // In the next call the source exists and the target's folder is missing.
  EXPECT_EQ(rename_no_replace(AT_FDCWD, path("a.tmp").c_str(), AT_FDCWD, path("other").c_str()), ENOENT);
  EXPECT_EQ(rename_no_replace(AT_FDCWD, path("free").c_str(), AT_FDCWD, path("no/such/folder/x").c_str()), ENOENT);
}

TEST_F(UtilFiles, ListsEntriesAndEmptyListingForMissingDir) {
  std::ofstream(path("one")) << "1";
  std::ofstream(path("two")) << "2";
  const AllocStats before = *mem_stats(ALLOC_PATHS);

  DirList *list = dir_open(dir_.c_str());
  // A set, because the order in which a directory lists its entries is not defined.
  std::set<std::string> seen;
  while (dirent *e = dir_read(list)) seen.insert(e->d_name);
  EXPECT_EQ(dir_close(list), 0);
  EXPECT_EQ(seen, (std::set<std::string>{".", "..", "one", "two"}));

  // A missing directory still gives a listing that can be read and closed. It has to be closed
  // like the other one: the counters below expect two allocations and two frees for the two
  // openings.
  DirList *missing = dir_open(path("nope").c_str());
  EXPECT_EQ(dir_read(missing), nullptr);
  EXPECT_EQ(dir_close(missing), 0);

  const AllocStats after = *mem_stats(ALLOC_PATHS);
  EXPECT_EQ(after.allocations - before.allocations, 2);
  EXPECT_EQ(after.frees - before.frees, 2);
}

// Sets an environment variable for the life of the object, then puts it back.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value) : name_(name) {
    // The old value is copied because setenv may replace the storage that getenv points to.
    if (const char *old = getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object, as string literals do.
  const char *name_;
  // Empty means the variable was not set before, which differs from being set to an empty text;
  // the destructor removes it in the first case and restores it in the second.
  std::optional<std::string> old_;
};

TEST_F(UtilFiles, FindDataDirsUsesEnvironmentAndCreatesUserDir) {
  {
    ScopedEnv home("HOME", dir_.c_str());
    // Null removes the variable for this block, so a value from the outer environment cannot hide
    // the default of a single dot.
    ScopedEnv data("KELMORAD_DATA", nullptr);
    find_data_dirs();
    EXPECT_STREQ(get_data_dir(), ".");
    EXPECT_EQ(get_user_dir(), path(".kelmorad"));
    EXPECT_TRUE(is_dir(path(".kelmorad")));
    EXPECT_EQ(get_cwd_not_writable(), is_writable(".") ? 0 : 1);
  }
  {
    // Without HOME the user directory falls back to the current one. This second search also has
    // to replace the results of the first.
    ScopedEnv home("HOME", nullptr);
    ScopedEnv data("KELMORAD_DATA", "/opt/kelmorad");
    find_data_dirs();
    EXPECT_STREQ(get_data_dir(), "/opt/kelmorad");
    EXPECT_STREQ(get_user_dir(), ".");
  }
  free_data_dirs();
  EXPECT_STREQ(get_user_dir(), ".");
}

TEST(ScratchCopy, ReusesOneGrowingBuffer) {
  const char *a = scratch_copy("short");
  EXPECT_STREQ(a, "short");
  // Longer than the first text, to make the buffer grow. Growing may move it, so the pointer from
  // the first call is not used after this.
  std::string longer(500, 'L');
  EXPECT_EQ(std::string(scratch_copy(longer.c_str())), longer);
  EXPECT_STREQ(scratch_copy(nullptr), "");
  free_data_dirs();
}

}  // namespace
