// One empty frame of the main loop: run_frame with a display callback that draws
// nothing, at the default 1280 x 720 with the fixed-function renderer and the
// default "framerate" 30 (two display passes, one buffer swap). What it measures is
// the loop's own cost per frame: the renderer's frame around the display, the GUI
// frame, the swap and the title. Needs an X display with GL (xvfb-run works);
// without one the benchmark reports an error instead of numbers.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "bench_stats.h"
#include "game_window.h"

#include <algorithm>
#include <vector>

#include "app/client_main.h"
#include "app/sdl_app.h"

namespace {

bool window_open = false;

void empty_display(int) {}

void BM_EmptyRunFrame(benchmark::State &state) {
  if (!window_open) {
    state.SkipWithError("no window (run under an X display)");
    return;
  }
  AppCallbacks callbacks{};
  callbacks.display = empty_display;
  for (auto _ : state) run_frame(&callbacks);
}
BENCHMARK(BM_EmptyRunFrame)
    ->Unit(benchmark::kMicrosecond)->Apply(repeated<5>);

}  // namespace

int main(int argc, char **argv) {
  window_open = open_game_window();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (window_open) close_game_window();
  SDL_Quit();
  return 0;
}
