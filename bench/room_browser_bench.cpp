// The room browser's GUI frame with 256 rooms (the order copy, the snapshot of every
// visible row, the facts of the selected one and the room list's drawing) against
// the same GUI frame with no window open, in the same run, at 1280 x 720 with the
// fixed-function renderer and the game's fonts. Reports µs per frame; the target is
// at most 1 ms above the empty frame. The room list keeps each row's texts in a
// texture; the "Direct" run draws them glyph by glyph every frame, as before, for
// comparison. Counters: glyph quads drawn a frame (each its own draw call, the cost
// under a software GL), rows drawn into their textures again while timing (0 when
// nothing changes) and rows drawn straight. Needs an X display with GL (xvfb-run
// works); without one the benchmarks report an error instead of numbers.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "render/fonts.h"
#include "render/text.h"
#include "gui/gui.h"
#include "gui/gui_manager.h"
#include "gui/windows/multiplayer.h"
#include "net/server_list.h"
#include "scene/screens.h"
#include "sim/global_objects.h"

#include "game_window.h"

namespace {

constexpr int WARM_FRAMES = 3;

GuiManager *gui = nullptr;
long glyph_quads = 0;  // glyph quads the text drawers drew: the draw calls behind the time
std::unique_ptr<ServerBrowser> browser;

bool open_gui() {
  if (!open_game_window()) return false;
  // The game's fonts: without them every text measures 0, the rows are 0 pixels
  // high and the list draws nothing.
  if (init_fonts() != 0) return false;
  gui = createGui();
  if (!gui) return false;
  set_gui_manager(gui);
  // 256 rooms, each with a description, a mod, clients and every number set.
  browser = std::make_unique<ServerBrowser>();
  global_objects[SLOT_SERVER_BROWSER] = browser.get();
  auto room = std::make_unique<ServerListRecord>();
  for (int i = 0; i < SERVER_LIST_MAX; i++) browser->next_entry();
  for (int i = 0; i < SERVER_LIST_MAX; i++) {
    *room = ServerListRecord{};
    room->slot = i;
    room->has_server_line = 1;
    snprintf(room->room_name, sizeof room->room_name, "kelmroom%i", i);
    snprintf(room->description, sizeof room->description, "ziz and divir fight in room %i", i);
    snprintf(room->rules.mod, sizeof room->rules.mod, "kelmko%i.kmm", i % 7);
    for (int c = 0; c < 8; c++) snprintf(room->clients[c], sizeof room->clients[c], "kelm%i", c);
    room->players = 8;
    room->max_players = 12;
    room->tournament = room->password = room->entry_fee = room->total_bets = room->min_bet = 1;
    browser->entry(i)->publish(*room);
  }
  browser->reset_order(SERVER_LIST_MAX);
  return true;
}

// direct: the rows' texts drawn glyph by glyph every frame, as without the row
// textures, for the comparison in the same run.
void gui_frame(benchmark::State &state, int on_screen, bool direct = false) {
  if (!gui) {
    state.SkipWithError("no window (run under an X display)");
    return;
  }
  set_current_screen(on_screen);
  // The window itself, not the screen: entering screen 1 without a stored log-in
  // shows the log-in window instead, and with one starts a fetch that would replace
  // the rooms above.
  auto *window = on_screen == 1 ? gui->windowAs<Multiplayer>(SCREEN_ROOM_BROWSER) : nullptr;
  if (window) {
    window->open();
    window->roomList().rowCache().set_direct(direct);
  }
  if (on_screen == 1 && (!window || !window->isOpen() || window->roomList().getRowHeight() == 0 ||
                         window->orderModel().getNumberOfElements() != SERVER_LIST_MAX)) {
    state.SkipWithError("the room browser did not open with every room");
  } else {
    // Warm: the glyphs cached and the drawing's pipeline states built before timing.
    for (int i = 0; i < WARM_FRAMES; i++) guiFrame(gui);
    const int drawn_before = window ? window->roomList().rowCache().textures_drawn() : 0;
    glyph_quads = 0;
    glyph_draw_observer = [](int, int, float, float, float, int) { glyph_quads++; };
    for (auto _ : state) guiFrame(gui);
    glyph_draw_observer = nullptr;
    state.counters["glyphs_per_frame"] =
        benchmark::Counter(static_cast<double>(glyph_quads) / static_cast<double>(state.iterations()));
    if (window) {
      // Rows drawn into their textures again while timing: 0 when the cache holds.
      state.counters["rows_redrawn"] = window->roomList().rowCache().textures_drawn() - drawn_before;
      state.counters["rows_direct"] = window->roomList().rowCache().direct_draws();
    }
  }
  if (window) {
    window->roomList().rowCache().set_direct(false);
    window->close();
  }
  set_current_screen(SCREEN_GAME);
}

void BM_EmptyGuiFrame(benchmark::State &state) { gui_frame(state, 0); }
void BM_RoomBrowserFrame256(benchmark::State &state) { gui_frame(state, 1); }
void BM_RoomBrowserFrame256Direct(benchmark::State &state) { gui_frame(state, 1, true); }

BENCHMARK(BM_EmptyGuiFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoomBrowserFrame256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RoomBrowserFrame256Direct)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  open_gui();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gui) destroyGui(gui);
  global_objects[SLOT_SERVER_BROWSER] = nullptr;
  browser.reset();
  free_fonts();
  close_game_window();
  SDL_Quit();
  return 0;
}
