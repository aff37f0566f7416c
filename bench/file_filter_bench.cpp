// The file-list search field: FileListModel's filter over a list of 20,000 names, run
// once per key release as the Mods and Scripts windows run it, through a cycle of
// typed prefixes ("k", "ke", "kel", "kelm", "kelm_1", "Z", "zi", "d", "DIV" and the
// emptied field), and the letter jump over the same list. Target: under 1 ms a key
// release ("per_key", in us).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "files/file_lists.h"
#include "gui/list_models.h"
#include "sim/global_objects.h"

namespace {

constexpr int kNames = 20000;

// Four families of names in list order, as a directory scan leaves them, in the mod
// slot's file list (made once; the process ends with it).
void fill_names() {
  if (slot_file_list(SLOT_MOD_LIST)) return;
  FileList *list = nullptr;
  file_list_create(&list);
  const char *stems[] = {"kelm", "ziz", "kelmko", "divir"};
  for (int i = 0; i < kNames; i++) {
    char name[64];
    snprintf(name, sizeof name, "%s_%05d.kmm", stems[i % 4], i);
    file_list_append(&list, name);
  }
  global_objects[SLOT_MOD_LIST] = list;
}

void BM_FilterPerKeyRelease(benchmark::State &state) {
  fill_names();
  FileListModel model(SLOT_MOD_LIST);
  const char *typed[] = {"k", "ke", "kel", "kelm", "kelm_1", "Z", "zi", "d", "DIV", ""};
  constexpr int kTyped = sizeof typed / sizeof typed[0];
  int i = 0;
  int shown = 0;
  for (auto _ : state) {
    model.setFilter(typed[i]);
    shown += model.getNumberOfElements();
    i = (i + 1) % kTyped;
  }
  benchmark::DoNotOptimize(shown);
  state.counters["names"] = kNames;
  state.counters["per_key"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void BM_LetterJump(benchmark::State &state) {
  fill_names();
  FileListModel model(SLOT_MOD_LIST);
  int row = -1;
  for (auto _ : state) {
    // 'd' names are every fourth: each jump is short, and the wrap crosses the list.
    row = model.letterJump('d', row);
    benchmark::DoNotOptimize(row);
  }
}

BENCHMARK(BM_FilterPerKeyRelease)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LetterJump)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
