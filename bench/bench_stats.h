// What every benchmark reports beside the mean: the fastest and the slowest run,
// over repeated runs where one run alone says too little on a shared machine.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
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
