// The hair maker's cost in the GUI, in one run at 1280 x 720 with the fixed-function
// renderer: createGui (every window, the hair maker's 1,024 widgets among them)
// against building the hair maker alone, whose difference is createGui without it;
// and one GUI frame (logic and draw) with the hair maker open against the same
// frame with no window open. Reports ms and µs; no target. Needs an X display with
// GL (xvfb-run works); without one the benchmarks report an error instead of numbers.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <guichan/widgets/container.hpp>

#include <memory>

#include "gui/gui.h"
#include "gui/gui_manager.h"
#include "gui/screens.h"
#include "gui/windows/hair_maker.h"
#include "scene/screens.h"

#include "game_window.h"

namespace {

GuiManager *gui = nullptr;
bool window_open = false;

void BM_CreateGuiWhole(benchmark::State &state) {
  if (!window_open) {
    state.SkipWithError("no window (run under an X display)");
    return;
  }
  for (auto _ : state) {
    GuiManager *built = createGui();
    benchmark::DoNotOptimize(built);
    destroyGui(built);
  }
}

// The hair maker's share of createGui: its 256 sliders, labels and step buttons on
// 16 pages, built over a container as the manager builds it.
void BM_HairMakerAlone(benchmark::State &state) {
  if (!window_open) {
    state.SkipWithError("no window (run under an X display)");
    return;
  }
  gcn::Container top;
  for (auto _ : state) {
    auto maker = std::make_unique<HairMaker>(&top);
    benchmark::DoNotOptimize(maker.get());
  }
}

void gui_frame(benchmark::State &state, int on_screen) {
  if (!window_open || !gui) {
    state.SkipWithError("no window (run under an X display)");
    return;
  }
  set_current_screen(SCREEN_GAME);
  if (on_screen != 0) open_screen(on_screen);
  for (auto _ : state) guiFrame(gui);
  if (on_screen != 0) screen_leave(on_screen);
  set_current_screen(SCREEN_GAME);
}

void BM_EmptyGuiFrame(benchmark::State &state) { gui_frame(state, 0); }
void BM_HairMakerGuiFrame(benchmark::State &state) { gui_frame(state, SCREEN_HAIR_MAKER); }

BENCHMARK(BM_CreateGuiWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HairMakerAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyGuiFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HairMakerGuiFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  window_open = open_game_window();
  if (window_open) {
    gui = createGui();
    set_gui_manager(gui);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gui) destroyGui(gui);
  if (window_open) close_game_window();
  SDL_Quit();
  return 0;
}
