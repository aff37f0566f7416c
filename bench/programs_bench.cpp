// compile_all_programs: the 64 GLSL rows compiled and linked and the feature probe
// run, as RenderShader's start-up does it once (no target: it runs once per
// renderer). Every option of the probe is on, so every row and every probe step
// counts. Each iteration deletes what the previous one built; the time column is
// ms per full compile. Opens a hidden GL window (an X display is needed; xvfb-run
// works).
#include <benchmark/benchmark.h>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "bench_gl.h"
#include "options/options.h"
#include "render/shader/programs.h"

namespace {

void BM_CompileAllPrograms(benchmark::State &state) {
  for (auto _ : state) {
    for (int id : {OPTION_SHADERS, OPTION_SOFTSHADOW, OPTION_FLUID, OPTION_AMBIENTOCCLUSION,
                   OPTION_BUMPMAPPING, OPTION_MOTIONBLUR, OPTION_DEPTHOFFIELD, OPTION_ANAGLYPHIC,
                   OPTION_RAYTRACING})
      set_option(id, 1);
    // The probe's lines go to stderr once per iteration; keep them out of the table.
    const int saved = dup(2);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 2);
    const int failed = compile_all_programs();
    dup2(saved, 2);
    close(null_fd);
    close(saved);
    if (failed) {
      state.SkipWithError("a basic program did not link");
      break;
    }
    state.PauseTiming();
    delete_all_programs();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CompileAllPrograms)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char **argv) {
  BenchGlWindow gl;
  if (!open_bench_gl_window(&gl, "programs bench", 64, 64)) {
    std::fprintf(stderr, "no GL window: %s\n", SDL_GetError());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  close_bench_gl_window(&gl);
  return 0;
}
