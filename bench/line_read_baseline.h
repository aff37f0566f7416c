// The floor a file reader is measured against: the same file read line by line with
// fgets and nothing else, once per iteration.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

inline void read_lines_only(benchmark::State &state, const char *path, int line_size) {
  std::vector<char> line(line_size);
  for (auto _ : state) {
    FILE *f = fopen(path, "r");
    int n = 0;
    while (f && fgets(line.data(), line_size, f)) n++;
    if (f) fclose(f);
    benchmark::DoNotOptimize(n);
  }
}
