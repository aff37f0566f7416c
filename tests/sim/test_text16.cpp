/*
 * Checks the 16-bit text functions unit by unit: conversion from UTF-8 and to and from the bytes
 * of the current locale, the string helpers, and the reader of the menu text file. Literals go in
 * through w() and results come back through u16() for comparison. LC_CTYPE belongs to the whole
 * process, so the Text16Locale fixture saves it and puts it back around each of its tests. Two of
 * the tokenisers also keep a position between calls, which makes the order of calls part of those
 * tests. The menu tests write a UTF-16 file, then read single lines back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "sim/text16.h"
#include "sim/util.h"
#include "support/test_env.h"

namespace {

// A 16-bit text from a char16_t literal, terminated, in storage of its own.
std::vector<uint16_t> w(const std::u16string &s) {
  std::vector<uint16_t> v(s.begin(), s.end());
  v.push_back(0);
  return v;
}

// Reads up to the first zero unit, so a destination must be terminated before it comes here. Null
// and an empty text both give an empty string; a test that has to tell them apart compares the
// pointer itself.
std::u16string u16(const uint16_t *text) {
  std::u16string s;
  if (text)
    for (; *text; text++) s.push_back(static_cast<char16_t>(*text));
  return s;
}

// A non-zero fill for destinations. A unit that still holds it was not written, and a missing
// terminator cannot pass for an empty text as it could in zeroed storage.
constexpr uint16_t GUARD = 0xBEEF;

// Every conversion test starts and ends in the POSIX locale (ASCII), the locale the
// game keeps unless a script switches it.
class Text16Locale : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name is copied into a string because a later setlocale call may overwrite the storage
    // behind the returned pointer.
    saved_ = setlocale(LC_CTYPE, nullptr);
    setlocale(LC_CTYPE, "C");
  }
  void TearDown() override { setlocale(LC_CTYPE, saved_.c_str()); }
  // ASSERT_NE returns from this helper only; when the locale is not installed the failure is
  // recorded and the calling test still runs on.
  static void use_utf8_locale() { ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }

 private:
  std::string saved_;
};

}  // namespace

TEST(Utf8ToUtf16, DecodesEachSequenceLength) {
  // The input is a std::string with its own length, so a case can hold a zero byte in the middle.
  // Values are cut to 16 bits without surrogate pairs: U+1F600 keeps 0xF600. A cut sequence keeps
  // the bits it has: E2 82 gives 0x2000 + (0x02 << 6) = 0x2080.
  struct Case {
    std::string bytes;
    std::u16string expected;
  };
  // clang-format off
  const Case cases[] = {
    {"abc",                  u"abc"},
    {"\xC2\xA2",             u"\u00A2"},
    {"\xC3\xA9",             u"\u00E9"},
    {"\xE6\x97\xA5",         u"\u65E5"},
    {"\xE2\x82\xAC",         u"\u20AC"},
    {"\xF0\x90\x8D\x88",     u"\u0348"},  // U+10348 modulo 65536
    {"\xF0\x9F\x98\x80",     u"\uF600"},  // U+1F600 modulo 65536
    {"\x80x",                u"\u0080x"}, // stray continuation byte is a unit of its own
    {"\xE2\x82",             u"\u2080"},  // cut: the missing byte reads as 0
    {"\xF0\x9F",             u"\uF000"},
    {"\xC3",                 u"\u00C0"},
    {std::string("a\0b", 3), u"a"},       // a zero byte ends the text
  };
  // clang-format on
  for (const Case &c : cases) {
    // Exactly sized storage, so a read past length trips the address sanitiser.
    std::vector<char> src(c.bytes.begin(), c.bytes.end());
    uint16_t dst[8];
    EXPECT_EQ(utf8_to_utf16(dst, src.data(), static_cast<int>(src.size())), dst);
    EXPECT_EQ(u16(dst), c.expected) << c.bytes;
  }
}

TEST(Utf8ToUtf16, StopsAtLengthEvenInsideASequence) {
  // The array holds all three bytes of the sign, but the length given is 2. Reading the third byte
  // would give 0x20AC, so 0x2080 proves that the length is obeyed.
  const char euro[] = "\xE2\x82\xAC";
  uint16_t dst[4];
  utf8_to_utf16(dst, euro, 2);
  EXPECT_EQ(u16(dst), u"\u2080");
}

TEST(Utf8ToUtf16, CutsAt1024UnitsAndTerminates) {
  // Lengths on both sides of the limit. The source has no zero byte, so only the length or the
  // limit can end the conversion.
  for (int length : {1023, 1024, 1025, 1100}) {
    std::vector<char> src(static_cast<size_t>(length), 'a');
    std::vector<uint16_t> dst(TEXT16_WORK_UNITS, GUARD);
    utf8_to_utf16(dst.data(), src.data(), length);
    int expected = length < TEXT16_MAX_UNITS ? length : TEXT16_MAX_UNITS;
    EXPECT_EQ(wstr_len(dst.data()), expected) << length;
    // The longest result fills units 0 to TEXT16_MAX_UNITS - 1 and puts its terminator at
    // TEXT16_MAX_UNITS. The unit after that is the first one that must stay as it was.
    EXPECT_EQ(dst[static_cast<size_t>(TEXT16_MAX_UNITS) + 1], GUARD) << length;
  }
}

TEST(Utf8ToUtf16, NullAndEmptyInput) {
  // The old text tells two outcomes apart: a null source leaves it alone, while a length of zero
  // or below replaces it with an empty text.
  uint16_t dst[4] = {'k', 0};
  utf8_to_utf16(dst, nullptr, 5);
  EXPECT_EQ(u16(dst), u"k");  // untouched
  utf8_to_utf16(dst, "abc", 0);
  EXPECT_EQ(u16(dst), u"");
  // The call before emptied the text, so it is set again; otherwise the negative length would pass
  // without writing anything.
  dst[0] = 'k';
  utf8_to_utf16(dst, "abc", -3);
  EXPECT_EQ(u16(dst), u"");
  EXPECT_EQ(utf8_to_utf16(nullptr, "abc", 3), nullptr);
}

TEST_F(Text16Locale, ToLocalStopsAtUnconvertibleCharacter) {
  // In the C locale the fourth character has no byte form. The text converted before it is kept
  // and terminated, and the w behind it is dropped, not joined on.
  std::vector<uint16_t> src = w(u"xyz\u00F1w");
  char dst[16];
  memset(dst, 'q', sizeof dst);
  utf16_to_local(dst, src.data(), 5);
  EXPECT_STREQ(dst, "xyz");

  // With the bad character in front nothing is converted, yet the destination is still terminated:
  // the earlier "xyz" must be gone.
  src = w(u"\u00E9ab");
  utf16_to_local(dst, src.data(), 3);
  EXPECT_STREQ(dst, "");
}

TEST_F(Text16Locale, ToLocalCutsAtCountAndAtTheTerminator) {
  std::vector<uint16_t> src = w(u"abcdef");
  char dst[8];
  memset(dst, 'q', sizeof dst);
  utf16_to_local(dst, src.data(), 3);
  EXPECT_STREQ(dst, "abc");
  EXPECT_EQ(dst[4], 'q');  // count + 1 bytes written at most

  // The count of 5 reaches past the zero at index 2, so the terminator has to win over the count.
  uint16_t stop[] = {'a', 'b', 0, 'c', 'd', 0};
  utf16_to_local(dst, stop, 5);
  EXPECT_STREQ(dst, "ab");
}

TEST_F(Text16Locale, ToLocalHandlesAtMost1024Units) {
  for (int units : {1023, 1024, 1025}) {
    std::vector<uint16_t> src(static_cast<size_t>(units) + 1, 'a');
    src.back() = 0;
    // Room for exactly the count and a terminator, so a write beyond count + 1 bytes leaves the
    // allocation.
    std::vector<char> dst(static_cast<size_t>(units) + 1, 'q');
    utf16_to_local(dst.data(), src.data(), units);
    int expected = units < TEXT16_MAX_UNITS ? units : TEXT16_MAX_UNITS;
    EXPECT_EQ(strlen(dst.data()), static_cast<size_t>(expected)) << units;
  }
}

TEST_F(Text16Locale, ToLocalIgnoresNullAndZeroCount) {
  std::vector<uint16_t> src = w(u"ab");
  // Here a zero count or a null source keeps the old text. utf16_from_local differs: it empties
  // its destination in both cases.
  char dst[4] = "zz";
  utf16_to_local(dst, src.data(), 0);
  EXPECT_STREQ(dst, "zz");
  utf16_to_local(dst, nullptr, 2);
  EXPECT_STREQ(dst, "zz");
  // Nothing can be compared here; the call only has to return with a null destination.
  utf16_to_local(nullptr, src.data(), 2);
}

TEST_F(Text16Locale, ToLocalFollowsALocaleSwitch) {
  std::vector<uint16_t> src = w(u"a\u00E9");
  char dst[8];
  // The same source and count are used before, during and after the switch, so a changed result
  // can come only from the locale in force at the time of the call.
  utf16_to_local(dst, src.data(), 7);
  EXPECT_STREQ(dst, "a");
  use_utf8_locale();
  utf16_to_local(dst, src.data(), 7);
  EXPECT_STREQ(dst, "a\xC3\xA9");
  // Output is never cut inside a character.
  utf16_to_local(dst, src.data(), 2);
  EXPECT_STREQ(dst, "a");
  setlocale(LC_CTYPE, "C");
  utf16_to_local(dst, src.data(), 7);
  EXPECT_STREQ(dst, "a");
}

TEST_F(Text16Locale, FromLocalConvertsAndStopsAtBadByte) {
  uint16_t dst[16];
  utf16_from_local(dst, "abc", 3);
  EXPECT_EQ(u16(dst), u"abc");
  utf16_from_local(dst, "abcdef", 2);
  EXPECT_EQ(u16(dst), u"ab");
  // The literal is split because a hex escape takes in all hex digits that follow, and c and d are
  // hex digits.
  utf16_from_local(dst, "ab\xE9" "cd", 5);  // not ASCII
  EXPECT_EQ(u16(dst), u"ab");
  use_utf8_locale();
  // The length counts bytes, not characters: 1 + 2 + 3 = 6 bytes become three units.
  utf16_from_local(dst, "h\xC3\xA9\xE2\x82\xAC", 6);
  EXPECT_EQ(u16(dst), u"h\u00E9\u20AC");
}

TEST_F(Text16Locale, FromLocalCutsAt1024Units) {
  for (int length : {1023, 1024, 1025, 1100}) {
    std::vector<char> src(static_cast<size_t>(length), 'b');
    std::vector<uint16_t> dst(TEXT16_WORK_UNITS, GUARD);
    utf16_from_local(dst.data(), src.data(), length);
    int expected = length < TEXT16_MAX_UNITS ? length : TEXT16_MAX_UNITS;
    EXPECT_EQ(wstr_len(dst.data()), expected) << length;
    EXPECT_EQ(dst[static_cast<size_t>(TEXT16_MAX_UNITS) + 1], GUARD) << length;
  }
}

TEST_F(Text16Locale, FromLocalNullAndEmpty) {
  // The text set beforehand shows that both calls write a terminator; it is set again in between
  // because the first call has already emptied it.
  uint16_t dst[4] = {'k', 0};
  utf16_from_local(dst, nullptr, 3);
  EXPECT_EQ(u16(dst), u"");
  dst[0] = 'k';
  utf16_from_local(dst, "abc", 0);
  EXPECT_EQ(u16(dst), u"");
  utf16_from_local(nullptr, "abc", 3);
}

TEST(Utf16FromUcs2, ConvertsAndReturnsLength) {
  // The source has no terminator, so the count of 4 alone marks its end.
  const uint16_t src[] = {'A', 0x00E9, 0x20AC, 0x65E5};
  uint16_t dst[8];
  EXPECT_EQ(utf16_from_ucs2(dst, src, 4), 4);
  EXPECT_EQ(u16(dst), u"A\u00E9\u20AC\u65E5");
  EXPECT_EQ(utf16_from_ucs2(dst, nullptr, 4), 0);
  EXPECT_EQ(u16(dst), u"");

  std::vector<uint16_t> many(1100, 'x');
  std::vector<uint16_t> out(TEXT16_WORK_UNITS, GUARD);
  // The return value is the number of units stored after the cut, not the 1100 asked for.
  EXPECT_EQ(utf16_from_ucs2(out.data(), many.data(), 1100), TEXT16_MAX_UNITS);
  EXPECT_EQ(out[static_cast<size_t>(TEXT16_MAX_UNITS) + 1], GUARD);
}

TEST(Text16, LengthAndCompare) {
  EXPECT_EQ(wstr_len(nullptr), 0);
  EXPECT_EQ(wstr_len(w(u"").data()), 0);
  EXPECT_EQ(wstr_len(w(u"h\u00E9llo").data()), 5);

  // wstr_differs answers 0 or 1 and gives no order: a prefix differs from the longer text
  // whichever comes first. Null counts as an empty text on either side.
  std::vector<uint16_t> a = w(u"chat"), b = w(u"chat"), prefix = w(u"cha"), empty = w(u"");
  EXPECT_EQ(wstr_differs(a.data(), b.data()), 0);
  EXPECT_EQ(wstr_differs(a.data(), prefix.data()), 1);
  EXPECT_EQ(wstr_differs(prefix.data(), a.data()), 1);
  EXPECT_EQ(wstr_differs(nullptr, empty.data()), 0);
  EXPECT_EQ(wstr_differs(nullptr, nullptr), 0);
  EXPECT_EQ(wstr_differs(a.data(), nullptr), 1);

  EXPECT_EQ(wstr_differs_ascii(a.data(), "chat"), 0);
  EXPECT_EQ(wstr_differs_ascii(a.data(), "Chat"), 1);
  EXPECT_EQ(wstr_differs_ascii(empty.data(), nullptr), 0);
}

TEST(Text16, Find) {
  std::vector<uint16_t> hay = w(u"see www.x.org");
  EXPECT_EQ(wstr_find_ascii(hay.data(), "www."), hay.data() + 4);
  EXPECT_EQ(wstr_find_ascii(hay.data(), ""), hay.data());
  // The text ends where the needle still wants its last character, so the comparison has to stop
  // at the terminator and report no match.
  EXPECT_EQ(wstr_find_ascii(hay.data(), "org!"), nullptr);
  EXPECT_EQ(wstr_find_ascii(nullptr, "www."), nullptr);
  std::vector<uint16_t> needle = w(u"x.o");
  EXPECT_EQ(wstr_find(hay.data(), needle.data()), hay.data() + 8);
  EXPECT_EQ(wstr_find(hay.data(), nullptr), hay.data());
}

TEST(Text16, FindLinkMatchesThe8BitTwin) {
  struct Case {
    const char *text;
    int start, end;
  };
  // clang-format off
  const Case cases[] = {
    {"see http://x.org now", 4,  15},
    {"www.a.b",              0,  6},
    {"www.a http://b.c",     6,  15},  // http:// wins wherever it stands
    {"go www.k.org  too",    3,  11},
    {"no link here",         -1, 99},
    {"",                     -1, 99},
  };
  // clang-format on
  for (const Case &c : cases) {
    // The case texts are plain ASCII, so widening each char gives the same text in 16 bits and the
    // indexes of both functions can be compared directly.
    std::u16string s(c.text, c.text + strlen(c.text));
    std::vector<uint16_t> text = w(s);
    int start = 0, end = 99;
    find_link16(text.data(), &start, &end);
    EXPECT_EQ(start, c.start) << c.text;
    EXPECT_EQ(end, c.end) << c.text;
    int start8 = 0, end8 = 99;
    find_link(c.text, &start8, &end8);
    EXPECT_EQ(start8, start) << c.text;
    EXPECT_EQ(end8, end) << c.text;
  }
  int start = 7;
  find_link16(nullptr, &start, nullptr);
  EXPECT_EQ(start, -1);
}

TEST(Text16, Append) {
  std::vector<uint16_t> dst(16, GUARD);
  // Appending begins at the terminator of the text already there, so the guard-filled buffer must
  // first be made an empty text.
  dst[0] = 0;
  std::vector<uint16_t> ab = w(u"a\u00E9");
  wstr_append(dst.data(), ab.data());
  wstr_append_ascii(dst.data(), "xy");
  wstr_append_ascii(dst.data(), nullptr);
  wstr_append(dst.data(), nullptr);
  EXPECT_EQ(u16(dst.data()), u"a\u00E9xy");
  // Four units and a terminator fill indexes 0 to 4; null sources add nothing.
  EXPECT_EQ(dst[5], GUARD);
}

TEST(Text16, TrimAndCollapse) {
  std::vector<uint16_t> t = w(u" \t ab  c \r\n\t ");
  // The trimmed text is the same buffer seen from its first non-blank unit. The end is cut in
  // place, so the next check finds the leading blanks still there and the trailing ones gone.
  EXPECT_EQ(u16(wstr_trim(t.data())), u"ab  c");
  EXPECT_EQ(u16(t.data()), u" \t ab  c");
  std::vector<uint16_t> blanks = w(u"   ");
  EXPECT_EQ(u16(wstr_trim(blanks.data())), u"");
  EXPECT_EQ(wstr_trim(nullptr), nullptr);

  std::vector<uint16_t> c = w(u"  a   b c  ");
  // Runs at both ends shrink to one blank each; they are not removed as trimming would do.
  EXPECT_EQ(u16(wstr_collapse_blanks(c.data())), u" a b c ");
}

TEST(Text16, IsAlnum) {
  for (uint16_t u : {'0', '9', 'a', 'z', 'A', 'Z'}) EXPECT_EQ(is_alnum16(u), 1) << u;
  // The first six are the direct neighbours of the three accepted ranges, such as / before 0 and :
  // after 9, and would show a bound that is off by one.
  const int others[] = {'/', ':', '@', '[', '`', '{', ' ', 0x00E9, 0xFF10};
  for (int u : others)
    EXPECT_EQ(is_alnum16(static_cast<uint16_t>(u)), 0) << u;
}

TEST(Text16, TokeniserSkipsRunsOfDelimiters) {
  std::vector<uint16_t> text = w(u",x;;y,");
  std::vector<uint16_t> delims = w(u",;");
  EXPECT_EQ(u16(wstr_tok(text.data(), delims.data())), u"x");
  // A null text goes on where the last call stopped. Delimiters at the front, in runs or at the
  // end give no empty tokens, so y is followed by null, and a further call gives null again.
  EXPECT_EQ(u16(wstr_tok(nullptr, delims.data())), u"y");
  EXPECT_EQ(wstr_tok(nullptr, delims.data()), nullptr);
  EXPECT_EQ(wstr_tok(nullptr, delims.data()), nullptr);

  std::vector<uint16_t> abc = w(u"a,,b");
  EXPECT_EQ(u16(wstr_tok_ascii(abc.data(), ",")), u"a");
  EXPECT_EQ(u16(wstr_tok_ascii(nullptr, ",")), u"b");
  EXPECT_EQ(wstr_tok_ascii(nullptr, ","), nullptr);

  std::vector<uint16_t> none = w(u";;;");
  EXPECT_EQ(wstr_tok(none.data(), delims.data()), nullptr);
}

TEST(Text16, TokenisersShareOnePositionUnlessKeptByTheCaller) {
  std::vector<uint16_t> first = w(u"a b c");
  std::vector<uint16_t> second = w(u"x y");
  std::vector<uint16_t> blank = w(u" ");
  EXPECT_EQ(u16(wstr_tok(first.data(), blank.data())), u"a");
  // The ASCII form continues the same text.
  EXPECT_EQ(u16(wstr_tok_ascii(nullptr, " ")), u"b");

  // The caller's own pointer holds this position, so the walk through the second text does not
  // disturb the one through the first, which still has c to give.
  uint16_t *saved = nullptr;
  EXPECT_EQ(u16(wstr_tok_r(second.data(), blank.data(), &saved)), u"x");
  EXPECT_EQ(u16(wstr_tok(nullptr, blank.data())), u"c");  // untouched by wstr_tok_r
  EXPECT_EQ(u16(wstr_tok_r(nullptr, blank.data(), &saved)), u"y");
  EXPECT_EQ(wstr_tok_r(nullptr, blank.data(), &saved), nullptr);
  // The position turns null at the end of the text, and a null text with a null position gives
  // null again instead of reading on.
  EXPECT_EQ(saved, nullptr);
  EXPECT_EQ(wstr_tok_r(nullptr, blank.data(), &saved), nullptr);
}

namespace {

// Bytes of a UTF-16 little-endian file holding the text.
std::string utf16le(const std::u16string &text, bool mark = true) {
  std::string bytes;
  if (mark) bytes += "\xFF\xFE";
  for (char16_t c : text) {
    // The low byte goes first: U+65E5 is stored as E5 65.
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

const char MENU_FILE[] = "data/intl/menu.txt";

std::u16string menu_line(int index, int line) {
  // One unit more than the reader may use. It must still hold GUARD afterwards, and an empty
  // result proves that a terminator was written at the front.
  std::vector<uint16_t> dst(MENU_TEXT_LINE_UNITS + 1, GUARD);
  read_menu_text_line(index, line, dst.data());
  EXPECT_EQ(dst[MENU_TEXT_LINE_UNITS], GUARD);
  return u16(dst.data());
}

}  // namespace

using MenuText = SimTest;

TEST_F(MenuText, ReadsEveryLineAligned) {
  // A line feed takes two bytes, 0A 00. If only the first were skipped, the next line would be
  // read one byte off and O, stored as 4F 00, would come out as 0x4F00.
  ASSERT_TRUE(dir_.write_file(MENU_FILE, utf16le(u"Play\nOptions \u00E9\u65E5\nQuit")));
  EXPECT_EQ(menu_line(0, 0), u"Play");
  EXPECT_EQ(menu_line(0, 1), u"Options \u00E9\u65E5");
  EXPECT_EQ(menu_line(0, 2), u"Quit");
}

TEST_F(MenuText, MissingFileOrLineGivesEmptyText) {
  EXPECT_EQ(menu_line(0, 0), u"");  // no file
  ASSERT_TRUE(dir_.write_file(MENU_FILE, utf16le(u"One\nTwo\n")));
  EXPECT_EQ(menu_line(0, 2), u"");  // after the last line feed
  EXPECT_EQ(menu_line(0, 9), u"");
  EXPECT_EQ(menu_line(0, -1), u"");
  EXPECT_EQ(menu_line(1, 0), u"");  // no such file index
  EXPECT_EQ(menu_line(-1, 0), u"");
  read_menu_text_line(0, 0, nullptr);
}

TEST_F(MenuText, FileWithoutMarkAndOddLastByte) {
  // Without the mark the first unit already belongs to the text. The single byte at the end is
  // half a unit and must not appear after Cd.
  ASSERT_TRUE(dir_.write_file(MENU_FILE, utf16le(u"Ab\nCd", false) + "\x41"));
  EXPECT_EQ(menu_line(0, 0), u"Ab");
  EXPECT_EQ(menu_line(0, 1), u"Cd");
}

TEST_F(MenuText, LongLinesGoOnAsTheNextLine) {
  // One unit of the buffer is kept for the terminator, which is why the room is one less than its
  // size.
  const int room = MENU_TEXT_LINE_UNITS - 1;  // units of a line, its line feed included
  for (int chars : {room - 1, room, room + 1}) {
    std::u16string text(static_cast<size_t>(chars), u'm');
    ASSERT_TRUE(dir_.write_file(MENU_FILE, utf16le(text + u"\nnext\n")));
    if (chars == room - 1) {
      EXPECT_EQ(menu_line(0, 0), text);
      EXPECT_EQ(menu_line(0, 1), u"next");
    } else {
      EXPECT_EQ(menu_line(0, 0), std::u16string(static_cast<size_t>(room), u'm')) << chars;
      EXPECT_EQ(menu_line(0, 1), std::u16string(static_cast<size_t>(chars - room), u'm')) << chars;
      EXPECT_EQ(menu_line(0, 2), u"next") << chars;
    }
  }
}
