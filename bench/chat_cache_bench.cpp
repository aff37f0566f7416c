// The chat cache of "chatcache" 2 against drawing the chat directly, in the same
// run: 128 coded chat lines printed glyph by glyph into the text overlay and
// uploaded (what a change of the chat costs), the overlay texture shown (what every
// other frame costs), and the same 128 lines drawn directly with GL quads (what
// every frame costs without a cache). Each ends with glFinish so that GL's queued
// work is counted. Needs the window that app_bench.cpp opens (an X display with
// GL); without one the benchmarks report an error instead of numbers.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include "bench_stats.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "options/audio_settings.h"
#include "script/chat/chat.h"
#include "render/fonts.h"
#include "options/options.h"
#include "script/chat/scroll_list.h"
#include "app/sim_events_install.h"
#include "render/surfaces.h"
#include "render/text.h"
#include "app/window.h"
#include "render/render.h"
#include "render/text_overlay.h"
#include "scene/overlays.h"

namespace {

// Fonts, hooks and a tab of 128 coded lines, all on screen (4 pixels apart, within
// the overlay's visible 512 rows). False without a window or fonts.
bool prepare_chat(benchmark::State &state, bool *opened_here) {
  if (!get_window()) {
    state.SkipWithError("no window (run under an X display)");
    return false;
  }
  *opened_here = font_slots[FONT_SMALL].font == nullptr;
  if (*opened_here && init_fonts() != 0) {
    state.SkipWithError("the game directory's fonts do not open");
    return false;
  }
  chat_init();
  chat_update_metrics();
  char text[64];
  for (int i = 0; i < CHAT_RING_LINES; i++) {
    snprintf(text, sizeof text, "^%02iplayer%03i: a chat line of forty characters", i % 90, i);
    chat_print(text, MSGTYPE_USER);
  }
  ScrollList *list = chat_current_scroll_list();
  list->first = 0;
  list->page = CHAT_RING_LINES;
  list->set_geometry(CHAT_LIST_X, option_value(OPTION_HEIGHT) - TEXT_OVERLAY_VISIBLE, 4);
  state.counters["lines"] = chat_current_tab_count();
  return true;
}

void finish(bool opened_here) {
  set_option(OPTION_CHATCACHE, 1);
  if (opened_here) free_fonts();
}

void BM_ChatRefreshOverlay(benchmark::State &state) {
  bool opened_here = false;
  if (!prepare_chat(state, &opened_here)) return;
  set_option(OPTION_CHATCACHE, 2);
  for (auto _ : state) {
    chat_redraw_pending = 1;
    refresh_chat_cache();
    glFinish();
  }
  finish(opened_here);
}

void BM_ChatOverlayShow(benchmark::State &state) {
  bool opened_here = false;
  if (!prepare_chat(state, &opened_here)) return;
  set_option(OPTION_CHATCACHE, 2);
  chat_redraw_pending = 1;
  refresh_chat_cache();
  for (auto _ : state) {
    push_ortho_2d();
    text_overlay_draw();
    pop_ortho_2d();
    glFinish();
  }
  finish(opened_here);
}

void BM_ChatDrawDirect(benchmark::State &state) {
  bool opened_here = false;
  if (!prepare_chat(state, &opened_here)) return;
  set_option(OPTION_CHATCACHE, 0);
  for (auto _ : state) {
    push_ortho_2d();
    draw_chat_lines(CHAT_LIST_X, 1);
    pop_ortho_2d();
    glFinish();
  }
  finish(opened_here);
}

#define CHAT_BENCH(name) BENCHMARK(name)->Unit(benchmark::kMicrosecond)->Apply(repeated<5>)
CHAT_BENCH(BM_ChatRefreshOverlay);
CHAT_BENCH(BM_ChatOverlayShow);
CHAT_BENCH(BM_ChatDrawDirect);

}  // namespace
