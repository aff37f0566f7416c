// The flame drawing's square build for a full context: 10000 particles into 60000
// camera-facing vertices, as draw_flame_particles builds them each frame for each
// context (the other half of a flame's frame beside its step). No window: the build
// is GL-free.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "cosmetics/flame_draw.h"
#include "particles/particles.h"

namespace {

void BM_FlameQuadBuild(benchmark::State &state) {
  const int n = particles::MAX_GROUP_SIZE;
  std::vector<float> positions(3 * n), colours(4 * n), sizes(3 * n);
  srand48(7);
  for (float &v : positions) v = static_cast<float>(4.0 * drand48() - 2.0);
  for (float &v : colours) v = static_cast<float>(drand48());
  for (float &v : sizes) v = static_cast<float>(0.2 * drand48());
  // A camera turned about two axes, as the game's views are.
  const float view[16] = {0.8f, 0.36f, -0.48f, 0, 0, 0.8f, 0.6f, 0, 0.6f, -0.48f, 0.64f, 0,
                          0, 0, -5, 1};
  const float tint[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  std::vector<FlameVertex> out(static_cast<size_t>(FLAME_VERTICES_PER_PARTICLE) * n);
  for (auto _ : state) {
    build_flame_quads(n, positions.data(), colours.data(), sizes.data(), view, tint, false,
                      out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FlameQuadBuild)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
