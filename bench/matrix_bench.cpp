// The float matrix product's affine path against the full path in one run (the
// counter "affine_over_full" should stay below 1), the general inverse, and the
// emboss filter over a 1280 x 720 image. None of these needs GL.
#include <benchmark/benchmark.h>

#include "bench_stats.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "options/options.h"
#include "render/emboss.h"
#include "render_math/matrix.h"

namespace {

// Two affine matrices, and the same ones with a bottom row that is not quite
// (0, 0, 0, 1), which forces the full product.
void make_operands(Matrix4 *a, Matrix4 *b, Matrix4 *a_full, Matrix4 *b_full) {
  mat4_euler_rotation(a, 10, 20, 30);
  mat4_set_translation(a, Vec3f{1, 2, 3});
  mat4_euler_rotation(b, -40, 5, 60);
  mat4_set_translation(b, Vec3f{-3, 0.5f, 2});
  *a_full = *a;
  *b_full = *b;
  a_full->m[3] = 1e-7f;
  b_full->m[7] = 1e-7f;
}

void BM_Mat4MulAffineAgainstFull(benchmark::State &state) {
  Matrix4 a, b, a_full, b_full, out;
  make_operands(&a, &b, &a_full, &b_full);
  constexpr int kBatch = 1000;
  using Clock = std::chrono::steady_clock;
  Clock::duration affine{}, full{};
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    for (int i = 0; i < kBatch; i++) {
      benchmark::DoNotOptimize(&a);
      mat4_mul(&out, a, b);
      benchmark::DoNotOptimize(out);
    }
    Clock::time_point t1 = Clock::now();
    for (int i = 0; i < kBatch; i++) {
      benchmark::DoNotOptimize(&a_full);
      mat4_mul(&out, a_full, b_full);
      benchmark::DoNotOptimize(out);
    }
    Clock::time_point t2 = Clock::now();
    affine += t1 - t0;
    full += t2 - t1;
  }
  double products = static_cast<double>(state.iterations()) * kBatch;
  double affine_ns = std::chrono::duration<double, std::nano>(affine).count() / products;
  double full_ns = std::chrono::duration<double, std::nano>(full).count() / products;
  state.counters["affine_ns"] = affine_ns;
  state.counters["full_ns"] = full_ns;
  state.counters["affine_over_full"] = full_ns > 0 ? affine_ns / full_ns : 0;
}
BENCHMARK(BM_Mat4MulAffineAgainstFull)
    ->Unit(benchmark::kMicrosecond)->Apply(repeated<5>);

void BM_Mat4Inverse(benchmark::State &state) {
  Matrix4 a, b, a_full, b_full, out;
  make_operands(&a, &b, &a_full, &b_full);
  for (auto _ : state) {
    benchmark::DoNotOptimize(&a_full);
    mat4_inverse(&out, a_full);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Mat4Inverse)
    ->Unit(benchmark::kNanosecond)->Apply(repeated<5>);

void BM_EmbossImage1280x720(benchmark::State &state) {
  for (int i = 0; i < EMBOSS_BUFFER_BYTES; i++)
    emboss_source[i] = static_cast<unsigned char>((i * 7) ^ (i >> 9));
  set_option(OPTION_WIDTH, 1280);
  set_option(OPTION_HEIGHT, 720);
  for (auto _ : state) {
    if (!emboss_image()) {
      state.SkipWithError("emboss_image refused 1280 x 720");
      break;
    }
    benchmark::ClobberMemory();
  }
  reset_options();
}
BENCHMARK(BM_EmbossImage1280x720)
    ->Unit(benchmark::kMillisecond)->Apply(repeated<5>);

}  // namespace
