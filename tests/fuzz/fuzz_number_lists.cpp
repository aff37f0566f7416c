// Fuzzes the number-list readers, the token readers, the list writer and the packed
// blocks. Input: one byte for the maximum (0..69), one separator byte, then the text;
// the same bytes, read as 32-bit words, also make a packed block. Every output buffer
// is exactly as large as the maximum promised, so a write past it is a sanitizer
// report; the checks cover what the readers return.
//
// parse_separated_ints and packed_object_count have no caller in the game yet;
// parse_int_rows is the reference the game's scan_ints is held to.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "sim/number_lists.h"

namespace {

constexpr int MAX_BLOCK_WORDS = 2048;  // past the largest block any line may carry
constexpr size_t TEXT_MAX = 4096;      // scripts/fuzz's longest input

void check_position(const char *text, const char *at) {
  FUZZ_CHECK(at >= text && at <= text + strlen(text));
}

void fuzz_text_readers(const char *text, int max, char separator) {
  std::vector<int> ints(static_cast<size_t>(max));
  int count = parse_int_list(text, max, ints.data());
  FUZZ_CHECK(count >= 0 && count <= max);

  std::unique_ptr<int[][2]> pairs(new int[max][2]());
  count = parse_int_pairs(text, max, pairs.get());
  FUZZ_CHECK(count >= 0 && count <= max);

  count = parse_separated_ints(text, separator, max, ints.data());
  FUZZ_CHECK(count >= 0 && count <= max);
  for (int i = count; i < max; ++i) FUZZ_CHECK(ints[i] == 0);

  std::vector<double> doubles(static_cast<size_t>(max));
  check_position(text, parse_double_list(text, max, doubles.data()));
  check_position(text, parse_doubles(text, max, doubles.data()));
  std::vector<float> floats(static_cast<size_t>(max));
  check_position(text, parse_float_list(text, max, floats.data()));
  std::unique_ptr<double[][3]> triples(new double[max][3]());
  check_position(text, parse_double_triples(text, max, triples.get()));
  std::unique_ptr<double[][4]> quads(new double[max][4]());
  check_position(text, parse_double_quads(text, max, quads.get()));

  int rows[INT_ROWS_MAX];
  count = parse_int_rows(text, rows);
  FUZZ_CHECK(count >= 0 && count <= INT_ROWS_MAX);
  // The console's and the peers' "%i %i ..." fields: as many read as the rows give.
  int a = 0, b = 0, c = 0;
  const int fields = scan_ints(text, {&a, &b, &c});
  FUZZ_CHECK(fields == (count < 3 ? count : 3));
  if (fields == 3) FUZZ_CHECK(a == rows[0] && b == rows[1] && c == rows[2]);

  // Walk the text token by token, as the TEAMS and customisation readers do.
  const char *p = text;
  for (int guard = 0; guard < 10000; ++guard) {
    int value = 0;
    int error = -1;
    const char *next = read_int_token(p, &value, &error);
    check_position(text, next);
    FUZZ_CHECK(error == 0 || error == 1);
    float fvalue = 0.0f;
    int ferror = -1;
    read_float_token(p, &fvalue, &ferror);
    FUZZ_CHECK(ferror == 1 || std::isfinite(fvalue));
    if (error) break;
    FUZZ_CHECK(next > p);
    p = next;
  }

  // Writing what was read: whole values only, never past the size.
  for (int size = 0; size <= 40; size += 7) {
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 1));
    int len = format_int_list(size > 0 ? buffer.data() : nullptr, size, ints.data(), max);
    FUZZ_CHECK(len >= 0 && (size == 0 ? len == 0 : len < size));
    if (size > 0) FUZZ_CHECK(static_cast<size_t>(len) == strlen(buffer.data()));
  }
}

void fuzz_blocks(const uint8_t *data, size_t size) {
  size_t words = size / 4;
  if (words == 0) return;
  uint32_t count = 0;
  memcpy(&count, data, 4);
  // The line reader holds count words behind a count it accepted; shorter input is
  // padded with zeros so that the block is as long as it claims.
  int32_t claimed = static_cast<int32_t>(count);
  size_t held = claimed > 1 ? static_cast<size_t>(claimed) : 1;
  if (held > static_cast<size_t>(MAX_BLOCK_WORDS)) {
    held = MAX_BLOCK_WORDS;
    count = MAX_BLOCK_WORDS;
    claimed = MAX_BLOCK_WORDS;
  }
  std::vector<uint32_t> block(held, 0);
  memcpy(block.data(), data, (words < held ? words : held) * 4);
  block[0] = count;
  std::vector<uint32_t> copy = block;

  // The values a block of this count carries against a capacity: -1 when refused.
  auto expected_values = [claimed](int capacity) {
    int64_t carried = claimed > 1 ? static_cast<int64_t>(claimed) - 1 : 0;
    return carried > capacity ? -1 : static_cast<int>(carried);
  };
  double triples[21][3];
  int values = unpack_fixed_triples(block.data(), 21, triples);
  FUZZ_CHECK(values == expected_values(63));
  if (values < 0) FUZZ_CHECK(block == copy);

  block = copy;
  double quads[21][4];
  values = unpack_fixed_quads(block.data(), 21, quads);
  FUZZ_CHECK(values == expected_values(84));

  block = copy;
  int objects = packed_object_count(block.data());
  FUZZ_CHECK(objects >= -1 && objects <= PACKED_MAX_OBJECTS);
  for (int k = 0; k < objects; ++k) {
    double pos[3], quat[4], ang[3], lin[3];
    unpack_object_state(block.data() + 1 + k * PACKED_OBJECT_WORDS, pos, quat, ang, lin);
  }

  // Every 8 bytes as a double through the fixed-point conversion.
  for (size_t i = 0; i + 8 <= size; i += 8) {
    double x = 0.0;
    memcpy(&x, data + i, 8);
    int fixed = double_to_fixed6(x);
    if (std::isfinite(x) && std::fabs(x) < 2147.0) {
      FUZZ_CHECK(std::fabs(fixed6_to_double(fixed) - x) < 1.001e-6);
    } else if (!std::isnan(x)) {
      FUZZ_CHECK(fixed == (x > 0 ? INT32_MAX : INT32_MIN) || std::fabs(x) < 2147.5);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static char text[TEXT_MAX + 1];
  if (!fuzz_frame_text(data, size, 2, text, TEXT_MAX)) return 0;
  const int max = data[0] % 70;
  const char separator = static_cast<char>(data[1]);
  fuzz_text_readers(text, max, separator);
  fuzz_blocks(data, size);
  return 0;
}
