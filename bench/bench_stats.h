// What every benchmark reports beside the mean: the fastest and the slowest run,
// over repeated runs where one run alone says too little on a shared machine.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

inline double min_of(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }
inline double max_of(const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); }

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
