// The server list's two hot paths: filter_and_sort over a full list of 256 rooms
// (each INFO line of a fetch runs it, and each click of a column or check box), and
// the GUI's read of one frame: the visible order and a snapshot of each of its 256
// rooms. Both against the floor of copying the same 256 records once (what any
// reader of whole records pays). Counters: per_room. Targets: filter_and_sort
// within 4x of the copy floor; a frame's read about the floor when nothing changed
// and within 3x when every room changed (each snapshot then copies twice). All of
// it is tens of microseconds against a 16 ms frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "net/server_list.h"

namespace {

int no_buddy(const char *) { return 0; }

// 256 rooms as a fetch leaves them: names, descriptions, mods (named, "classic",
// none), clients, belt limits and flags that let about half through the filters.
std::unique_ptr<ServerBrowser> full_browser() {
  auto browser = std::make_unique<ServerBrowser>();
  browser->register_handlers();
  browser->buddy_check = no_buddy;
  const char *mods[] = {"zeta.kmm", "classic", "", "Alpha.kmm", "kelmko.kmm"};
  char text[256];
  for (int i = 0; i < SERVER_LIST_MAX; i++) {
    browser->next_entry();
    snprintf(text, sizeof text, "room%03d", (i * 37) % SERVER_LIST_MAX);
    browser->set_server("127.0.0.1:20184", text);
    RuleSet rules;
    memset(static_cast<void *>(&rules), 0, sizeof rules);
    snprintf(rules.mod, sizeof rules.mod, "%s", mods[i % 5]);
    browser->set_newgame(rules);
    browser->set_clients("kelm\tziz\tdivir\tkelmko\n");
    const int numbers[SERVER_INFO_NUMBERS] = {8, i % 3 == 0, (i % 4) * 50, (i % 7) * 40, i % 5 == 0, 0, 0, 0, i % 2};
    browser->set_info(i % 9, numbers);
    snprintf(text, sizeof text, "description of room %d", i);
    browser->set_description(text);
  }
  browser->publish_local_qi(100);
  return browser;
}

void BM_CopyFloor(benchmark::State &state) {
  auto rooms = std::make_unique<ServerListRecord[]>(SERVER_LIST_MAX);
  auto copies = std::make_unique<ServerListRecord[]>(SERVER_LIST_MAX);
  memset(static_cast<void *>(rooms.get()), 1, sizeof(ServerListRecord) * SERVER_LIST_MAX);
  for (auto _ : state) {
    for (int i = 0; i < SERVER_LIST_MAX; i++) copies[i] = rooms[i];
    benchmark::DoNotOptimize(copies.get());
    benchmark::ClobberMemory();
  }
  state.counters["per_room"] =
      benchmark::Counter(SERVER_LIST_MAX, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CopyFloor);

// column: the sort column; filtered: the belt and password filters on.
void BM_FilterAndSort(benchmark::State &state) {
  auto browser = full_browser();
  browser->set_sort(static_cast<int>(state.range(0)), 1);
  if (state.range(1)) {
    browser->set_show_all_belts(false);
    browser->set_sort(static_cast<int>(state.range(0)), 1);
    browser->set_hide_password(true);
  }
  for (auto _ : state) browser->filter_and_sort();
  state.counters["visible"] = browser->visible_count();
  state.counters["per_room"] =
      benchmark::Counter(SERVER_LIST_MAX, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FilterAndSort)->Args({0, 0})->Args({2, 1})->Args({4, 1});

// One GUI frame's read of a full list; every room changed since the last frame (the
// worst case: each snapshot copies its record).
void BM_SnapshotFrame(benchmark::State &state) {
  auto browser = full_browser();
  browser->filter_and_sort();
  ServerListRecord row;
  ServerListRecord record;
  for (int i = 0; i < SERVER_LIST_MAX; i++) browser->entry(i)->read(&record);
  for (auto _ : state) {
    state.PauseTiming();
    if (state.range(0)) {
      for (int i = 0; i < SERVER_LIST_MAX; i++) browser->entry(i)->publish(record);
    }
    state.ResumeTiming();
    const ServerListOrder &order = browser->order_snapshot();
    for (int i = 0; i < order.count; i++) {
      ServerListEntry::snapshot(browser->entry(order.slots[i]), &row);
      benchmark::DoNotOptimize(row.players);
    }
  }
  state.counters["per_room"] =
      benchmark::Counter(SERVER_LIST_MAX, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// 0: nothing changed since the last frame; 1: every room changed.
BENCHMARK(BM_SnapshotFrame)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
