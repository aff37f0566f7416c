// The shader renderer's sky and sun, which the Shaders window remakes on every
// selection with "Auto load" on: RenderShader::apply_world_shader (the elevation
// bisections of the 65,536 sky texels, one per distinct radius, the sky sums, the
// sun disc, both uploads) against a plain loop writing the same 81,920 texels and
// making the same two uploads, in the same run. Target: under 20 ms per apply on
// llvmpipe.
// Needs an X display with GL (xvfb-run works); without one the benchmarks report
// an error instead of numbers.
#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "bench_stats.h"
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_gl.h"
#include "render/shader/shader.h"
#include "render/shader/sky.h"

namespace {

BenchGlWindow gl;

void BM_ApplyWorldShader(benchmark::State &state) {
  if (!gl.context) {
    state.SkipWithError("no GL context (run under an X display)");
    return;
  }
  RenderShader *shader = new RenderShader;
  world_shader_apply_preset();
  for (auto _ : state) shader->apply_world_shader();
  glFinish();
  delete shader;
}
BENCHMARK(BM_ApplyWorldShader)
    ->Unit(benchmark::kMillisecond)->Apply(repeated<5>);

// The floor: the same texel count written by a plain loop, the same uploads and
// the same deletion of the previous pair.
void BM_PlainTexelsAndUploads(benchmark::State &state) {
  if (!gl.context) {
    state.SkipWithError("no GL context (run under an X display)");
    return;
  }
  std::vector<unsigned char> sky(SKY_TEXTURE_SIZE * SKY_TEXTURE_SIZE * 4);
  std::vector<unsigned char> sun(SUN_TEXTURE_SIZE * SUN_TEXTURE_SIZE * 4);
  GLuint names[2] = {0, 0};
  unsigned char shade = 0;
  for (auto _ : state) {
    glDeleteTextures(2, names);
    shade++;
    for (size_t i = 0; i < sky.size(); i++) sky[i] = static_cast<unsigned char>(shade + i);
    for (size_t i = 0; i < sun.size(); i++) sun[i] = static_cast<unsigned char>(shade - i);
    names[0] = Render::upload_texture(sky.data(), SKY_TEXTURE_SIZE, SKY_TEXTURE_SIZE);
    names[1] = Render::upload_texture(sun.data(), SUN_TEXTURE_SIZE, SUN_TEXTURE_SIZE);
  }
  glFinish();
  glDeleteTextures(2, names);
}
BENCHMARK(BM_PlainTexelsAndUploads)
    ->Unit(benchmark::kMillisecond)->Apply(repeated<5>);

}  // namespace

BenchGlWindow &pass_gl() { return gl; }

int main(int argc, char **argv) {
  // The passes' frames count shadows in the stencil buffer.
  SDL_Init(SDL_INIT_VIDEO);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  open_bench_gl_window(&gl, "shader bench", 320, 240);
  // The renderer reads its UI and flag textures relative to the game directory.
  if (chdir(KELMORAD_GAME_DIR) != 0) fprintf(stderr, "no game directory %s\n", KELMORAD_GAME_DIR);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  close_bench_gl_window(&gl);
  SDL_Quit();
  return 0;
}
