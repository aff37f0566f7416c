// The emboss filter. The exact mix of precisions (luma in double, gradient sums in
// float truncated to integers, the length's square root in double) is part of the
// result: it decides the byte every pixel ends with.
#include "render/emboss.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "options/options.h"

unsigned char emboss_source[EMBOSS_BUFFER_BYTES];
unsigned char emboss_result[EMBOSS_BUFFER_BYTES];

namespace {

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

float emboss_luma(const unsigned char *pixel) {
  return static_cast<float>(0.2126 * pixel[0] + 0.7152 * pixel[1] + 0.0722 * pixel[2] + 0.5);
}

unsigned char *emboss_pixel_address(unsigned char *base, int y, int x, int width) {
  return base + 3 * (static_cast<ptrdiff_t>(y) * width + x);
}

const unsigned char *emboss_pixel_address(const unsigned char *base, int y, int x, int width) {
  return base + 3 * (static_cast<ptrdiff_t>(y) * width + x);
}

void emboss_default_light(float *lx, float *ly, float *nz_squared, float *nz_lz) {
  *lx = -0.000239236862f;
  *ly = 0.000239237823f;
  *nz_squared = 2601.0f;
  *nz_lz = 13005.0f;
}

bool emboss_pixel_into(const unsigned char *source, unsigned char *result, int width, int height,
                       int x, int y, const EmbossLight &light) {
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  // The border pixels' neighbourhoods reach outside the image: they repeat the
  // nearest border pixel, so a flat border stays flat and no read leaves the image.
  int left = clamp_int(x - 1, 0, width - 1), right = clamp_int(x + 1, 0, width - 1);
  int above = clamp_int(y - 1, 0, height - 1), below = clamp_int(y + 1, 0, height - 1);
  auto l = [&](int i, int j) { return emboss_luma(emboss_pixel_address(source, j, i, width)); };

  // Row above minus row below, and right column minus left column, summed left to
  // right in float.
  float sum_x = l(left, above);
  sum_x += l(x, above);
  sum_x += l(right, above);
  sum_x -= l(left, below);
  sum_x -= l(x, below);
  sum_x -= l(right, below);
  float sum_y = l(right, above);
  sum_y += l(right, y);
  sum_y += l(right, below);
  sum_y -= l(left, above);
  sum_y -= l(left, y);
  sum_y -= l(left, below);
  int nx = static_cast<int>(sum_x);
  int ny = static_cast<int>(sum_y);

  float dot = static_cast<float>(nx) * light.lx + static_cast<float>(ny) * light.ly + light.nz_lz;
  float squares = static_cast<float>(nx * nx + ny * ny) + light.nz_squared;
  double length = std::sqrt(static_cast<double>(squares));
  float shade = static_cast<float>(dot / length);

  const unsigned char *in = emboss_pixel_address(source, y, x, width);
  unsigned char *out = emboss_pixel_address(result, y, x, width);
  for (int c = 0; c < 3; c++) {
    float v = static_cast<float>(in[c]) * shade / 255.0f;
    // Another light can shade below 0 or above 255 (or, with a zero length, give
    // no number at all): clamp into the byte range, then truncate.
    if (!(v > 0.0f)) v = 0.0f;
    if (v > 255.0f) v = 255.0f;
    out[c] = static_cast<unsigned char>(v);
  }
  return true;
}

bool emboss_pixel(int width, int height, int x, int y, const EmbossLight &light) {
  if (width <= 0 || height <= 0 ||
      static_cast<int64_t>(width) * height > static_cast<int64_t>(EMBOSS_MAX_PIXELS))
    return false;
  return emboss_pixel_into(emboss_source, emboss_result, width, height, x, y, light);
}

bool emboss_image() {
  int width = option_value(OPTION_WIDTH);
  int height = option_value(OPTION_HEIGHT);
  if (width > 0 && height > 0 &&
      static_cast<int64_t>(width) * height > static_cast<int64_t>(EMBOSS_MAX_PIXELS)) {
    fprintf(stderr, "Emboss: a %i x %i image does not fit the %i pixel buffers\n", width, height,
            EMBOSS_MAX_PIXELS);
    return false;
  }
  EmbossLight light;
  emboss_default_light(&light.lx, &light.ly, &light.nz_squared, &light.nz_lz);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) emboss_pixel(width, height, x, y, light);
  return true;
}
