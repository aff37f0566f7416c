// What every benchmark reports beside the mean: the fastest and the slowest run,
// over repeated runs where one run alone says too little on a shared machine.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

inline double min_of(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }
inline double max_of(const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); }

// The median of a non-empty list.
inline double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// This thread's processor time in milliseconds: on a shared machine the wall clock
// also counts the time other programs held the processor.
inline double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The resident memory of this process, in MiB (0 unread).
inline double resident_mib() {
  long pages = 0, resident = 0;
  FILE *statm = fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  if (fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
  fclose(statm);
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// The longest stretch of a job beside the frames between two asks whether to go on
// (a model's load, a tree's build: their go_on), or an ask and an end, in this
// thread's processor time: how long such a job no longer wanted may go on. last is
// set as the job starts, at_step at every ask (note_step, the go_on) and at its end.
struct StepGaps {
  double last = 0, most = 0;
  void at_step() {
    const double now = thread_cpu_ms();
    most = std::max(most, now - last);
    last = now;
  }
};
inline bool note_step(void *with) {
  static_cast<StepGaps *>(with)->at_step();
  return true;
}

// ->Apply(with_spread): the minimum and maximum of the repetitions asked for.
inline void with_spread(benchmark::internal::Benchmark *b) {
  b->ComputeStatistics("min", min_of)->ComputeStatistics("max", max_of);
}

// ->Apply(repeated<N>): N runs, reported only as their statistics with the spread.
template <int N>
void repeated(benchmark::internal::Benchmark *b) {
  b->Repetitions(N)->ReportAggregatesOnly(true);
  with_spread(b);
}
