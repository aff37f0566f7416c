// Texture work against the GL upload it ends with, in the same run:
// - make_gradient (fill a 128 x 128 ramp, upload, free) against a bare
//   glTexImage2D of a ready buffer of the same size;
// - load_tga_texture of a 1024 x 1024 32-bit run-length TGA file (read, decode,
//   upload) against glTexImage2D of the same decoded pixels (target: at most 3
//   times the bare upload), and the floor of any decode and upload of that file
//   (the file read whole, the pixels written once, the same upload);
// - and, for information, a renderer's construction plus destruction, which every
//   video-mode change pays.
// Needs an X display with GL (xvfb-run works); without one the benchmarks report
// an error instead of numbers.
#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "bench_stats.h"
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_gl.h"
#include "render/facade.h"
#include "render/texture.h"

namespace {

BenchGlWindow gl;
const SDL_GLContext &context = gl.context;

void BM_MakeGradientWithUpload(benchmark::State &state) {
  if (!context) {
    state.SkipWithError("no GL context (run under an X display)");
    return;
  }
  Texture texture;
  texture.init();
  const float a[3] = {0.9f, 0.6f, 0.3f}, b[3] = {0.1f, 0.2f, 0.8f};
  int shape = 0;
  for (auto _ : state) {
    texture.make_gradient(a, b, shape, false);
    shape = (shape + 1) % 3;
  }
  glFinish();
  texture.destroy();
}
BENCHMARK(BM_MakeGradientWithUpload)
    ->Unit(benchmark::kMicrosecond)->Apply(repeated<5>);

void BM_BareUpload(benchmark::State &state) {
  if (!context) {
    state.SkipWithError("no GL context (run under an X display)");
    return;
  }
  GLuint id;
  glGenTextures(1, &id);
  std::vector<unsigned char> pixels(GENERATED_TEXTURE_SIZE * GENERATED_TEXTURE_SIZE * 4, 128);
  for (auto _ : state) {
    glBindTexture(GL_TEXTURE_2D, id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GENERATED_TEXTURE_SIZE, GENERATED_TEXTURE_SIZE, 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  }
  glFinish();
  glDeleteTextures(1, &id);
}
BENCHMARK(BM_BareUpload)
    ->Unit(benchmark::kMicrosecond)->Apply(repeated<5>);

// ---- a large run-length TGA ----

constexpr int TGA_SIDE = 1024;

// A 1024 x 1024 32-bit type-10 file like a painted texture: each row alternates
// blocks of 64 pixels that vary (raw packets) with flat blocks (one run each).
std::string make_large_rle_tga() {
  std::string file(18, '\0');
  file[2] = 10;
  file[12] = static_cast<char>(TGA_SIDE & 0xFF);
  file[13] = static_cast<char>(TGA_SIDE >> 8);
  file[14] = file[12];
  file[15] = file[13];
  file[16] = 32;
  for (int y = 0; y < TGA_SIDE; y++) {
    for (int block = 0; block < TGA_SIDE / 64; block++) {
      if ((block + y / 16) % 2 == 0) {
        file.push_back(static_cast<char>(63));
        for (int x = 0; x < 64; x++) {
          const int v = block * 64 + x + y;
          const char px[4] = {static_cast<char>(v), static_cast<char>(v >> 2), static_cast<char>(y),
                              static_cast<char>(255 - x)};
          file.append(px, 4);
        }
      } else {
        file.push_back(static_cast<char>(0x80 | 63));
        const char px[4] = {static_cast<char>(block * 16), static_cast<char>(y), 64,
                            static_cast<char>(255)};
        file.append(px, 4);
      }
    }
  }
  return file;
}

std::string tga_path;

bool write_large_tga() {
  char dir[] = "/tmp/kelmorad-bench-XXXXXX";
  if (!mkdtemp(dir)) return false;
  tga_path = std::string(dir) + "/large.tga";
  const std::string bytes = make_large_rle_tga();
  FILE *f = fopen(tga_path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

void remove_large_tga() {
  if (tga_path.empty()) return;
  remove(tga_path.c_str());
  rmdir(tga_path.substr(0, tga_path.rfind('/')).c_str());
}

void BM_LoadTgaTexture1024Rle(benchmark::State &state) {
  if (!context || tga_path.empty()) {
    state.SkipWithError("no GL context (run under an X display) or no TGA file");
    return;
  }
  GLuint id;
  glGenTextures(1, &id);
  int w = 0, h = 0, bpp = 0;
  for (auto _ : state) {
    if (load_tga_texture(&id, tga_path.c_str(), &w, &h, &bpp, false) != 0) {
      state.SkipWithError("load_tga_texture failed");
      break;
    }
  }
  glFinish();
  glDeleteTextures(1, &id);
}
BENCHMARK(BM_LoadTgaTexture1024Rle)
    ->Unit(benchmark::kMillisecond)->Apply(repeated<5>);

// The reading and decoding alone (no GL), for telling the two halves apart.
void BM_ReadTga1024Rle(benchmark::State &state) {
  if (tga_path.empty()) {
    state.SkipWithError("no TGA file");
    return;
  }
  int w = 0, h = 0, depth = 0;
  for (auto _ : state) {
    TgaImage *image = read_tga(tga_path.c_str(), &w, &h, &depth);
    benchmark::DoNotOptimize(image);
    free_tga_image(image);
  }
}
BENCHMARK(BM_ReadTga1024Rle)
    ->Unit(benchmark::kMillisecond)->Apply(repeated<5>);

// The upload alone, of the pixels the file above decodes to, as load_tga_texture
// makes it.
void BM_UploadDecodedTga1024(benchmark::State &state) {
  if (!context || tga_path.empty()) {
    state.SkipWithError("no GL context (run under an X display) or no TGA file");
    return;
  }
  int w = 0, h = 0, depth = 0;
  TgaImage *image = read_tga(tga_path.c_str(), &w, &h, &depth);
  if (!image) {
    state.SkipWithError("read_tga failed");
    return;
  }
  GLuint id;
  glGenTextures(1, &id);
  for (auto _ : state) {
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, image->components, image->width, image->height, 0, image->format,
                 GL_UNSIGNED_BYTE, image->pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  }
  glFinish();
  glDeleteTextures(1, &id);
  free_tga_image(image);
}
BENCHMARK(BM_UploadDecodedTga1024)
    ->Unit(benchmark::kMillisecond)->Apply(repeated<5>);

// The least any decode and upload of that file does, for judging the 3x target: the
// file read whole into memory, 4 MB of pixels written once, and the same upload.
void BM_TgaFloor1024(benchmark::State &state) {
  if (!context || tga_path.empty()) {
    state.SkipWithError("no GL context (run under an X display) or no TGA file");
    return;
  }
  std::vector<unsigned char> file(8u << 20);
  std::vector<unsigned char> pixels(static_cast<size_t>(TGA_SIDE) * TGA_SIDE * 4);
  GLuint id;
  glGenTextures(1, &id);
  unsigned char value = 0;
  for (auto _ : state) {
    FILE *f = fopen(tga_path.c_str(), "rb");
    if (!f) {
      state.SkipWithError("cannot open the TGA file");
      break;
    }
    benchmark::DoNotOptimize(fread(file.data(), 1, file.size(), f));
    fclose(f);
    memset(pixels.data(), ++value, pixels.size());
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, TGA_SIDE, TGA_SIDE, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  }
  glFinish();
  glDeleteTextures(1, &id);
}
BENCHMARK(BM_TgaFloor1024)
    ->Unit(benchmark::kMillisecond)->Apply(repeated<5>);

// ---- renderer lifetime ----

// create_renderer plus destroy_renderer: textures, lists, UI and flag files.
// Informational: a video-mode change pays it once.
void BM_RendererCreateDestroy(benchmark::State &state) {
  if (!context) {
    state.SkipWithError("no GL context (run under an X display)");
    return;
  }
  for (auto _ : state) {
    create_renderer();
    destroy_renderer();
  }
  glFinish();
}
BENCHMARK(BM_RendererCreateDestroy)
    ->Unit(benchmark::kMillisecond)->Apply(repeated<5>);

}  // namespace

int main(int argc, char **argv) {
  open_bench_gl_window(&gl, "render bench", 64, 64);
  // The renderer reads its UI and flag textures relative to the game directory.
  if (chdir(KELMORAD_GAME_DIR) != 0) fprintf(stderr, "no game directory %s\n", KELMORAD_GAME_DIR);
  if (!write_large_tga()) fprintf(stderr, "cannot write the TGA file\n");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  remove_large_tga();
  close_bench_gl_window(&gl);
  SDL_Quit();
  return 0;
}
