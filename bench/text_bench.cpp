// A received chat line on its way out: decoded from UTF-8 to 16-bit text, then
// converted to the locale's character set, measured against one bare iconv call
// over the same bytes with a converter that is already open.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <clocale>
#include <cstdint>
#include <string>

#include "script/chat/chat.h"
#include "sim/text16.h"

namespace {

// Arg 0: the POSIX locale with an ASCII line; arg 1: C.UTF-8 with a line of one-,
// two- and three-byte characters. Both lines are 300 units long.
std::string chat_line(int utf8) {
  std::string line;
  const char *pieces[] = {"a", "\xC3\xA9", "\xE6\x97\xA5"};
  for (int i = 0; i < CHAT_LINE_UNITS; i++) {
    if (utf8)
      line += pieces[i % 3];
    else
      line += "abcdefghij "[i % 11];
  }
  return line;
}

// Switches LC_CTYPE for one benchmark and back afterwards.
class LocaleScope {
 public:
  explicit LocaleScope(int utf8) : saved_(setlocale(LC_CTYPE, nullptr)) {
    setlocale(LC_CTYPE, utf8 ? "C.UTF-8" : "C");
  }
  ~LocaleScope() { setlocale(LC_CTYPE, saved_.c_str()); }

 private:
  std::string saved_;
};

void BM_ChatLineToLocal(benchmark::State &state) {
  LocaleScope locale(static_cast<int>(state.range(0)));
  std::string line = chat_line(static_cast<int>(state.range(0)));
  uint16_t units[TEXT16_WORK_UNITS];
  char out[4 * TEXT16_WORK_UNITS];
  for (auto _ : state) {
    utf8_to_utf16(units, line.data(), static_cast<int>(line.size()));
    utf16_to_local(out, units, static_cast<int>(sizeof out) - 1);
    benchmark::DoNotOptimize(out);
  }
  if (wstr_len(units) != CHAT_LINE_UNITS) state.SkipWithError("line did not decode whole");
}

// One iconv call from UTF-8 to the locale's set over the same bytes.
void BM_BareIconvUtf8ToLocal(benchmark::State &state) {
  LocaleScope locale(static_cast<int>(state.range(0)));
  std::string line = chat_line(static_cast<int>(state.range(0)));
  iconv_t cd = iconv_open("", "UTF-8");
  char out[4 * TEXT16_WORK_UNITS];
  for (auto _ : state) {
    char *in = line.data();
    size_t in_left = line.size();
    char *o = out;
    size_t out_left = sizeof out - 1;
    iconv(cd, &in, &in_left, &o, &out_left);
    *o = '\0';
    benchmark::DoNotOptimize(out);
  }
  iconv_close(cd);
}

// One iconv call over the same line already as big-endian 16-bit units.
void BM_BareIconvUtf16ToLocal(benchmark::State &state) {
  LocaleScope locale(static_cast<int>(state.range(0)));
  std::string line = chat_line(static_cast<int>(state.range(0)));
  uint16_t units[TEXT16_WORK_UNITS];
  utf8_to_utf16(units, line.data(), static_cast<int>(line.size()));
  int n = wstr_len(units);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (int i = 0; i < n; i++) units[i] = __builtin_bswap16(units[i]);
#endif
  iconv_t cd = iconv_open("", "UTF-16BE");
  char out[4 * TEXT16_WORK_UNITS];
  for (auto _ : state) {
    char *in = reinterpret_cast<char *>(units);
    size_t in_left = static_cast<size_t>(n) * 2;
    char *o = out;
    size_t out_left = sizeof out - 1;
    iconv(cd, &in, &in_left, &o, &out_left);
    *o = '\0';
    benchmark::DoNotOptimize(out);
  }
  iconv_close(cd);
}

}  // namespace

BENCHMARK(BM_ChatLineToLocal)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_BareIconvUtf8ToLocal)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_BareIconvUtf16ToLocal)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);
