// The file-list search field: FileListModel's filter over a list of 20,000 names, run
// once per key release as the Mods and Scripts windows run it, through a cycle of
// typed prefixes ("k", "ke", "kel", "kelm", "kelm_1", "Z", "zi", "d", "DIV" and the
// emptied field), and the letter jump over the same list. Target: under 1 ms a key
// release ("per_key", in us).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gui/gui_hooks.h"
#include "gui/list_models.h"
#include "sim/global_objects.h"

namespace {

constexpr int kNames = 20000;

std::vector<std::string> &name_storage() {
  static std::vector<std::string> names;
  return names;
}

std::vector<char *> &name_pointers() {
  static std::vector<char *> pointers;
  return pointers;
}

// Four families of names in list order, as a directory scan leaves them.
void fill_names() {
  if (!name_storage().empty()) return;
  const char *stems[] = {"kelm", "ziz", "kelmko", "divir"};
  for (int i = 0; i < kNames; i++) {
    char name[64];
    snprintf(name, sizeof name, "%s_%05d.kmm", stems[i % 4], i);
    name_storage().push_back(name);
  }
  for (std::string &s : name_storage()) name_pointers().push_back(s.data());
}

char **bench_file_list(int, int *count) {
  *count = static_cast<int>(name_pointers().size());
  return name_pointers().data();
}

void BM_FilterPerKeyRelease(benchmark::State &state) {
  fill_names();
  gui_hooks.file_list_of_slot = bench_file_list;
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
  gui_hooks.file_list_of_slot = nullptr;
}

void BM_LetterJump(benchmark::State &state) {
  fill_names();
  gui_hooks.file_list_of_slot = bench_file_list;
  FileListModel model(SLOT_MOD_LIST);
  int row = -1;
  for (auto _ : state) {
    // 'd' names are every fourth: each jump is short, and the wrap crosses the list.
    row = model.letterJump('d', row);
    benchmark::DoNotOptimize(row);
  }
  gui_hooks.file_list_of_slot = nullptr;
}

BENCHMARK(BM_FilterPerKeyRelease)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LetterJump)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
