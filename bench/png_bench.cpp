// The PNG decoder on a 1024 x 1024 RGBA image (rows cycling through the five
// filters, zlib level 6) against zlib's uncompress of the same IDAT data, which
// is the floor any decoder stands on. BM_PngAgainstZlib reports the ratio of the
// two medians; target: at most 4.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/png.h"
#include "render/png_writer.h"
#include "sim/mem.h"

namespace {

struct BenchImage {
  std::string file;
  std::string idat;  // the zlib stream
  size_t raw_size = 0;
};

const BenchImage &bench_image() {
  static BenchImage image;
  if (!image.file.empty()) return image;
  png_writer::Image img;
  img.width = img.height = 1024;
  img.colour_type = 6;
  img.depth = 8;
  img.samples.resize(size_t(1024) * 1024 * 4);
  // Smooth gradients with a little noise: the kind of picture a texture is.
  uint32_t noise = 12345;
  for (uint32_t y = 0; y < 1024; y++)
    for (uint32_t x = 0; x < 1024; x++) {
      noise = noise * 1103515245u + 12345u;
      unsigned *p = &img.samples[(size_t(y) * 1024 + x) * 4];
      const unsigned n = (noise >> 16) & 7;
      p[0] = (x / 4 + n) & 0xFF;
      p[1] = (y / 4 + n) & 0xFF;
      p[2] = ((x + y) / 8) & 0xFF;
      p[3] = 255 - ((x * y) >> 12 & 0x3F);
    }
  const std::string lines = png_writer::scanlines(img, false, [](int i) { return i % 5; });
  image.raw_size = lines.size();
  image.idat = png_writer::zlib_compress(lines, 6);
  image.file = png_writer::file(img, image.idat);
  return image;
}

double decode_once(const BenchImage &image) {
  const auto start = std::chrono::steady_clock::now();
  unsigned char *rgba = nullptr;
  uint64_t w = 0, h = 0;
  if (decode_png(&rgba, &w, &h, reinterpret_cast<const unsigned char *>(image.file.data()),
                 image.file.size()) != PNG_OK)
    abort();
  benchmark::DoNotOptimize(rgba[12345]);
  mem_free(rgba, ALLOC_RENDER);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double uncompress_once(const BenchImage &image, std::vector<unsigned char> *out) {
  const auto start = std::chrono::steady_clock::now();
  uLongf size = static_cast<uLongf>(out->size());
  if (uncompress(out->data(), &size, reinterpret_cast<const Bytef *>(image.idat.data()),
                 static_cast<uLong>(image.idat.size())) != Z_OK)
    abort();
  benchmark::DoNotOptimize(out->data());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DecodePng1024Rgba(benchmark::State &state) {
  const BenchImage &image = bench_image();
  for (auto _ : state) decode_once(image);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024 * 1024 * 4);
}
BENCHMARK(BM_DecodePng1024Rgba)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompressIdat1024Rgba(benchmark::State &state) {
  const BenchImage &image = bench_image();
  std::vector<unsigned char> out(image.raw_size);
  for (auto _ : state) uncompress_once(image, &out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024 * 1024 * 4);
}
BENCHMARK(BM_ZlibUncompressIdat1024Rgba)->Unit(benchmark::kMillisecond);

// Both in turn, 21 times each, in one run: the medians and their ratio.
void BM_PngAgainstZlib(benchmark::State &state) {
  const BenchImage &image = bench_image();
  std::vector<unsigned char> out(image.raw_size);
  for (auto _ : state) {
    std::vector<double> png, zlib;
    for (int i = 0; i < 21; i++) {
      png.push_back(decode_once(image));
      zlib.push_back(uncompress_once(image, &out));
    }
    std::nth_element(png.begin(), png.begin() + 10, png.end());
    std::nth_element(zlib.begin(), zlib.begin() + 10, zlib.end());
    state.counters["png_ms"] = png[10] * 1000;
    state.counters["zlib_ms"] = zlib[10] * 1000;
    state.counters["ratio"] = png[10] / zlib[10];
  }
}
BENCHMARK(BM_PngAgainstZlib)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
