// The floors a file reader is measured against, over the same file in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// The file read line by line with fgets and nothing else, once per iteration.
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

// One bare scan of a protocol-line file: every line with fgets, every number after
// its ';' with strtod. Returns the sum of the numbers, so nothing is optimised away.
inline double split_lines_and_parse_numbers(const char *path) {
  static char line[8192];
  FILE *f = fopen(path, "rb");
  if (!f) return 0.0;
  double sum = 0.0;
  while (fgets(line, sizeof line, f)) {
    const char *p = strchr(line, ';');
    if (!p) continue;
    p++;
    char *end = nullptr;
    for (;;) {
      const double v = strtod(p, &end);
      if (end == p) break;
      sum += v;
      p = end;
    }
  }
  fclose(f);
  return sum;
}
