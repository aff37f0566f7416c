// libFuzzer harness of the TGA decoder: the bytes of a texture file, written to a
// file of this process and read back with read_tga_file, as every texture the game
// loads is read (opened through the file policy, then handed over). Besides the
// sanitizers' checks, which see every pixel byte read back: an accepted image is
// square with a power-of-two side, its format and component count agree, and its
// depth is one the decoder knows; a refused image with a whole header reports
// depth 0.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_check.h"
#include "render/tga.h"

namespace {

bool format_matches(unsigned format, int components) {
  switch (components) {
    case 1:
      return format == TGA_FORMAT_LUMINANCE;
    case 2:
      return format == TGA_FORMAT_LUMINANCE_ALPHA;
    case 3:
      return format == TGA_FORMAT_RGB;
    case 4:
      return format == TGA_FORMAT_RGBA;
    default:
      return false;
  }
}

// The file of this process, written again for every input.
std::string file_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_quiet_reports();
  file_path = fuzz_private_file("texture.tga");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FUZZ_CHECK(fuzz_write_file(file_path, data, size));
  int width = -1, height = -1, depth = -1;
  TgaImage *image = read_tga_file(fopen(file_path.c_str(), "rb"), file_path.c_str(), &width, &height, &depth);
  if (!image) {
    if (size >= TGA_HEADER_SIZE) FUZZ_CHECK(depth == 0);
    return 0;
  }
  FUZZ_CHECK(width == image->width && height == image->height && width == height);
  FUZZ_CHECK(width > 0 && (width & (width - 1)) == 0);
  FUZZ_CHECK(format_matches(image->format, image->components));
  FUZZ_CHECK(depth == 8 || depth == 16 || depth == 24 || depth == 32);
  const size_t bytes = static_cast<size_t>(width) * height * image->components;
  unsigned sum = 0;
  for (size_t i = 0; i < bytes; i++) sum += image->pixels[i];
  // Keeps the reads of every pixel byte.
  volatile unsigned sink = sum;
  (void)sink;
  free_tga_image(image);
  return 0;
}
