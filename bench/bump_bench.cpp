// The bump-mapped sphere passes of one frame of two fighters: 42 spheres, each
// recomputing the light vectors of all 840 vertices on the CPU (target: the 42
// passes under 1 ms).
// - BM_BumpSpherePasses42: bump_begin_pass + bump_end_pass per sphere, no draw.
//   The light vectors are computed inside the pass, so this is their cost plus the
//   pass's texture-unit set-up and 2x2 colour upload, without rasterisation.
// - BM_BumpPassSetUpOnly42: the same passes over a mesh without vertices (the
//   set-up alone; the difference to the above is the light vectors).
// - BM_BumpSphereDraws42: draw_bump_sphere 42 times and glFinish, for comparison;
//   under a software GL most of the difference is rasterisation.
// One iteration is one frame of 42 spheres, so the time column is ms per 42. The
// first and the last also report counted_allocs_per_pass (counted-heap allocations
// under the renderer's tag, which a pass should never make).
// Runs inside bench_render, whose main opens the GL context (an X display is
// needed; xvfb-run works).
#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "bench_stats.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/bump.h"
#include "render/render.h"
#include "sim/mem.h"

namespace {

constexpr int kSpheres = 42;

struct SphereBody {
  float position[3];
  float rotation[12];  // three rows of four floats
  float sizes[3];
};

// Two fighters of 21 spheres each, facing each other: bodies spread over the
// height of a fighter, each turned about a different axis, radii 5 to 25 cm.
void make_bodies(SphereBody bodies[kSpheres]) {
  for (int k = 0; k < kSpheres; k++) {
    SphereBody &b = bodies[k];
    const int fighter = k / 21, part = k % 21;
    b.position[0] = (fighter == 0 ? -0.8f : 0.8f) + 0.05f * static_cast<float>(part % 3);
    b.position[1] = 0.1f * static_cast<float>(part % 5) - 0.2f;
    b.position[2] = 0.1f + 0.09f * static_cast<float>(part);
    const float a = 0.3f * static_cast<float>(k), c = std::cos(a), s = std::sin(a);
    const float rotations[3][12] = {{1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0},
                                    {c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0},
                                    {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0}};
    std::copy(rotations[k % 3], rotations[k % 3] + 12, b.rotation);
    const float r = 0.05f + 0.01f * static_cast<float>(part);
    b.sizes[0] = b.sizes[1] = b.sizes[2] = r;
  }
}

// The shared sphere, the cube map and a camera eye, as the renderer has them.
struct BumpScene {
  BumpMesh sphere;
  SphereBody bodies[kSpheres];
  bool open(benchmark::State &state) {
    if (!SDL_GL_GetCurrentContext()) {
      state.SkipWithError("no GL context (run under an X display)");
      return false;
    }
    create_normalisation_cube_map();
    create_bump_sphere(&sphere);
    if (sphere.count != kBumpSphereVertices) {
      state.SkipWithError("sphere mesh not built");
      return false;
    }
    make_bodies(bodies);
    static const float eye[3] = {0.0f, -4.0f, 1.4f};
    render_view.eye = eye;
    const float colour[4] = {0.9f, 0.7f, 0.6f, 1.0f};
    std::copy(colour, colour + 4, current_colour);
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
    return true;
  }
  // The cube map and the colour texture stay for the next benchmark, as they stay
  // for a renderer's lifetime (the next open reuses the cube map's name).
  void close() { bump_mesh_free(&sphere); }
};

int32_t render_allocations() { return mem_stats(ALLOC_RENDER)->allocations; }

void report(benchmark::State &state, int32_t allocations_before) {
  const double passes = static_cast<double>(state.iterations()) * kSpheres;
  state.counters["counted_allocs_per_pass"] =
      passes > 0 ? (render_allocations() - allocations_before) / passes : 0;
}

void BM_BumpSpherePasses42(benchmark::State &state) {
  BumpScene scene;
  if (!scene.open(state)) return;
  const int32_t before = render_allocations();
  for (auto _ : state) {
    for (const SphereBody &b : scene.bodies) {
      bump_begin_pass(&scene.sphere, b.position, b.rotation, b.sizes, 0, 0);
      bump_end_pass();
    }
    benchmark::DoNotOptimize(scene.sphere.vertices[kBumpSphereVertices - 1].light[0]);
  }
  report(state, before);
  glFinish();
  scene.close();
}
BENCHMARK(BM_BumpSpherePasses42)
    ->Unit(benchmark::kMillisecond)->Apply(repeated<5>);

// The same passes over a mesh without vertices: the set-up alone, so that the
// difference to BM_BumpSpherePasses42 is the light vectors' share.
void BM_BumpPassSetUpOnly42(benchmark::State &state) {
  BumpScene scene;
  if (!scene.open(state)) return;
  BumpMesh empty;
  bump_mesh_init(&empty);
  for (auto _ : state) {
    for (const SphereBody &b : scene.bodies) {
      bump_begin_pass(&empty, b.position, b.rotation, b.sizes, 0, 0);
      bump_end_pass();
    }
  }
  glFinish();
  scene.close();
}
BENCHMARK(BM_BumpPassSetUpOnly42)
    ->Unit(benchmark::kMillisecond)->Apply(repeated<5>);

void BM_BumpSphereDraws42(benchmark::State &state) {
  BumpScene scene;
  if (!scene.open(state)) return;
  const int32_t before = render_allocations();
  for (auto _ : state) {
    for (const SphereBody &b : scene.bodies)
      draw_bump_sphere(&scene.sphere, b.position, b.rotation, b.sizes, 0, 0);
    glFinish();
  }
  report(state, before);
  scene.close();
}
BENCHMARK(BM_BumpSphereDraws42)
    ->Unit(benchmark::kMillisecond)->Apply(repeated<5>);

}  // namespace
