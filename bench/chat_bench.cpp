// One chat message of the longest kind (299 characters of words, wrapped into several
// lines in the chat font) added to a tab with a warm glyph cache: conversion-free
// 16-bit input, the wrap measurements and the line appends. Target: under 1 ms.
// Needs the window that app_bench.cpp opens (an X display with GL); without one the
// benchmark reports an error instead of numbers.
#include <benchmark/benchmark.h>

#include "bench_stats.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "script/chat/chat.h"
#include "render/fonts.h"
#include "app/window.h"

namespace {

void BM_ChatAddLongMessage(benchmark::State &state) {
  if (!get_window()) {
    state.SkipWithError("no window (run under an X display)");
    return;
  }
  // The renderer of the benchmark program opens no fonts: this one opens them for
  // itself and closes them again while the GL context is still there.
  const bool opened_here = font_slots[FONT_SMALL].font == nullptr;
  if (opened_here && init_fonts() != 0) {
    state.SkipWithError("the game directory's fonts do not open");
    return;
  }
  std::vector<uint16_t> message;
  const char *words = "the quick brown fox jumps over the lazy dog ";
  for (int i = 0; message.size() < CHAT_LINE_UNITS - 1; i++) {
    message.push_back(static_cast<uint16_t>(words[i % 44]));
  }
  message.push_back(0);
  chat_init();
  chat_update_metrics();
  chat_add_text_w(0, message.data(), MSGTYPE_USER, 1);  // every glyph cached
  state.counters["lines_per_message"] = chat_tabs.tabs[0].count;
  for (auto _ : state) chat_add_text_w(0, message.data(), MSGTYPE_USER, 1);
  if (opened_here) free_fonts();
}
BENCHMARK(BM_ChatAddLongMessage)
    ->Unit(benchmark::kMicrosecond)->Apply(repeated<5>);

}  // namespace
