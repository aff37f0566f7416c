// libFuzzer harness of the PNG decoder (any bytes as a PNG file). Besides the
// sanitizers' checks, which see every pixel byte read back: a success has a
// non-empty image within the size limit, a failure a known code and no image, and
// the sizes are 0 exactly when the decoder stopped before the header.
//
// The game draws no PNG (its textures are TGA files and nothing calls
// Texture::load_png): the decoder is fuzzed as the interface it stays.
#include <cstdint>
#include <cstdlib>

#include "fuzz_check.h"
#include "render/png.h"
#include "sim/mem.h"

namespace {

bool known_code(int code) {
  // clang-format off
  static const int codes[] = {10, 11, 13, 14, 15, 16, 18, 20, 21, 23, 24, 25, 26, 27, 28, 29,
                              30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 46, 47, 48,
                              49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 63, 64, 69, 83, 90, 91};
  // clang-format on
  for (int c : codes)
    if (c == code) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  unsigned char *rgba = nullptr;
  uint64_t width = 1, height = 1;
  const int code = decode_png(&rgba, &width, &height, data, size);
  if (code != PNG_OK) {
    FUZZ_CHECK(known_code(code) && rgba == nullptr);
    if (code == PNG_EMPTY_INPUT || code == PNG_TOO_SHORT || code == PNG_BAD_SIGNATURE ||
        code == PNG_NO_IHDR)
      FUZZ_CHECK(width == 0 && height == 0);
    return 0;
  }
  FUZZ_CHECK(rgba && width > 0 && height > 0 && width * height <= PNG_MAX_PIXELS);
  const size_t bytes = static_cast<size_t>(width * height * 4);
  unsigned sum = 0;
  for (size_t i = 0; i < bytes; i++) sum += rgba[i];
  // Keeps the reads of every pixel byte.
  volatile unsigned sink = sum;
  (void)sink;
  mem_free(rgba, ALLOC_RENDER);
  return 0;
}
