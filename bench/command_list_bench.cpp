// The command list's filter, as one key release in its command field runs it, over
// 20,000 names (10,000 in each of the two lists, built from the game's own command
// names with numbered suffixes): the prefixes "", "n", "nu", "nud" and "nudg" in
// turn, each keeping names of both lists into the model's 512 slots and sorting
// them; and the same with room for all 20,000, the worst a sort can get. Reports the
// time per key release; the target is under 1 ms with the model's slots.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "gui/windows/command_list.h"
#include "script/console/console.h"

namespace {

constexpr int kNamesPerList = 10000;

struct NameLists {
  std::vector<std::string> storage;
  std::vector<const char *> first;
  std::vector<const char *> second;
};

NameLists make_names() {
  NameLists lists;
  std::vector<std::string> room;
  for (const RoomCommand *row = room_command_table; row->name; row++) room.emplace_back(row->name);
  std::vector<std::string> console;
  for (const ConsoleCommand *row = console_command_table; row->name; row++) console.emplace_back(row->name);
  lists.storage.reserve(2 * kNamesPerList);
  for (int i = 0; i < kNamesPerList; i++) {
    lists.storage.push_back(room[static_cast<size_t>(i) % room.size()] + std::to_string(i));
  }
  for (int i = 0; i < kNamesPerList; i++) {
    lists.storage.push_back(console[static_cast<size_t>(i) % console.size()] + std::to_string(i));
  }
  for (int i = 0; i < kNamesPerList; i++) lists.first.push_back(lists.storage[static_cast<size_t>(i)].c_str());
  for (int i = kNamesPerList; i < 2 * kNamesPerList; i++) {
    lists.second.push_back(lists.storage[static_cast<size_t>(i)].c_str());
  }
  return lists;
}

void filter_per_key_release(benchmark::State &state) {
  const int capacity = static_cast<int>(state.range(0));
  const NameLists lists = make_names();
  std::vector<char[COMMAND_NAME_SIZE]> items(static_cast<size_t>(capacity));
  const char *const prefixes[] = {"", "n", "nu", "nud", "nudg"};
  size_t k = 0;
  int kept = 0;
  for (auto _ : state) {
    const CommandNameCounts counts =
        filter_command_names(lists.first, lists.second, prefixes[k++ % 5], items.data(), capacity);
    kept = counts.first + counts.second;
    benchmark::DoNotOptimize(items.data());
  }
  state.counters["names"] = static_cast<double>(lists.first.size() + lists.second.size());
  state.counters["kept_last"] = kept;
}

}  // namespace

BENCHMARK(filter_per_key_release)->Arg(COMMAND_LIST_SLOTS)->Arg(2 * kNamesPerList)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
