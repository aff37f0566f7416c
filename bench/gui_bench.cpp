// The GUI's logic step over a full input queue: 10,000 (and 20,000) queued events
// (key presses and releases, pointer motion and typed two-byte characters) through
// one step with a focused UTF-8 text field, against the same events without the
// typed text, in the same run. Reports the time per event ("per_event", in ns) and
// the bytes the field holds after a step; the ratio of the two per-event costs is
// what typed text adds. No target. The step needs no window: the widgets
// measure with the library's default font and nothing is drawn.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <guichan/widgets/container.hpp>

#include <vector>

#include "gui/textinput/sdl2_input.h"
#include "gui/textinput/text_gui.h"
#include "gui/utf8textfield.h"

namespace {

// Groups of four: Right pressed and released, a pointer move over the field, and
// "é" typed; without text, the same sequence with the typed entries left out.
std::vector<SDL_Event> make_events(int count, bool with_text) {
  std::vector<SDL_Event> events;
  for (int i = 0; i < count; i++) {
    SDL_Event e{};
    switch (i % 4) {
      case 0:
      case 1:
        e.type = i % 4 == 0 ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = SDLK_RIGHT;
        e.key.keysym.scancode = SDL_SCANCODE_RIGHT;
        break;
      case 2:
        e.type = SDL_MOUSEMOTION;
        e.motion.x = 10 + i % 200;
        e.motion.y = 10;
        break;
      default:
        if (!with_text) continue;
        e.type = SDL_TEXTINPUT;
        e.text.text[0] = static_cast<char>(0xc3);
        e.text.text[1] = static_cast<char>(0xa9);
        break;
    }
    events.push_back(e);
  }
  return events;
}

void run_logic_step(benchmark::State &state, bool with_text) {
  const int count = static_cast<int>(state.range(0));
  Sdl2Input input;
  TextGui gui;
  gcn::Container top;
  top.setDimension(gcn::Rectangle(0, 0, 800, 600));
  gui.setInput(&input);
  gui.setTop(&top);
  gcn::UTF8TextField field;
  field.setDimension(gcn::Rectangle(0, 0, 400, 20));
  top.add(&field);
  field.requestFocus();
  const std::vector<SDL_Event> events = make_events(count, with_text);
  for (auto _ : state) {
    state.PauseTiming();
    field.setText("");
    for (const SDL_Event &e : events) input.pushInput(e);
    state.ResumeTiming();
    gui.logic();
  }
  state.counters["field_bytes"] = static_cast<double>(field.getText().size());
  top.remove(&field);
  state.counters["events"] = static_cast<double>(events.size());
  // Seconds per event (shown with its SI prefix, "n" for ns).
  state.counters["per_event"] = benchmark::Counter(
      static_cast<double>(events.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LogicStepWithText(benchmark::State &state) { run_logic_step(state, true); }
void BM_LogicStepWithoutText(benchmark::State &state) { run_logic_step(state, false); }

BENCHMARK(BM_LogicStepWithText)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogicStepWithoutText)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
