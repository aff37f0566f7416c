// Texture generation against the upload it ends with: make_gradient (fill a
// 128 x 128 ramp, upload, free) against a bare glTexImage2D of a ready buffer of
// the same size. Needs an X display with GL (xvfb-run works); without one the
// benchmarks report an error instead of numbers.
#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "render/texture.h"

namespace {

SDL_Window *window = nullptr;
SDL_GLContext context = nullptr;

bool open_gl() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  window = SDL_CreateWindow("render bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window) return false;
  context = SDL_GL_CreateContext(window);
  return context && glewInit() == GLEW_OK;
}

double min_of(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }
double max_of(const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); }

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
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", min_of)
    ->ComputeStatistics("max", max_of);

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
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", min_of)
    ->ComputeStatistics("max", max_of);

}  // namespace

int main(int argc, char **argv) {
  open_gl();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (context) SDL_GL_DeleteContext(context);
  if (window) SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
