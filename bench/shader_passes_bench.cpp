// The shader frame's passes: one scene of 40 shapes drawn by RenderShader with each
// feature on against the all-off frame, the ray-traced renderer against it and
// RenderBasic drawing the same shapes, in one run; and the CPU side: a floor stain
// splat, the patch mesh at 16383 cells, the fluid array of 256 drops. Frame times
// on llvmpipe say how the features compare, not what a card does: no target.
// Needs an X display with GL (xvfb-run works).
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "bench_gl.h"
#include "bench_stats.h"
#include "options/options.h"
#include "render/facade.h"
#include "render/render.h"
#include "render/shader/floor_stains.h"
#include "render/shader/fluid_surface.h"
#include "render/shader/shader.h"

// The window shader_bench.cpp opens (with a stencil buffer).
BenchGlWindow &pass_gl();

namespace {

const float kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
const float kZero[3] = {0, 0, 0};

enum Feature { ALL_OFF, REFLECTION, SHARP_SHADOW, SHADOW_AND_MIRROR, SOFT_50, SOFT_500,
               STAINS, FLUID, RAYTRACE, BASIC };

void set_options(int feature) {
  option_table[OPTION_SHADERS].value = 1;
  option_table[OPTION_REFLECTION].value = feature == REFLECTION || feature == SHADOW_AND_MIRROR;
  option_table[OPTION_SOFTSHADOW].value = feature == SOFT_50 || feature == SOFT_500;
  option_table[OPTION_FLUID].value = feature == FLUID;
  option_table[OPTION_BLOODSTAINS].value = feature == STAINS;
  option_table[OPTION_RAYTRACING].value = feature == RAYTRACE;
  world_shader.sharp_shadow = feature == SHARP_SHADOW || feature == SHADOW_AND_MIRROR;
  const float sun[3] = {0.6f, 0.0f, 0.8f};
  for (int i = 0; i < 3; i++) world_shader.sun_light_dir[i] = sun[i];
}

void draw_shapes(Render *r, int feature) {
  for (int i = 0; i < 40; i++) {
    const float pos[3] = {0.1f * (i % 8) - 0.4f, 0.1f * (i / 8), 0.5f + 0.02f * i};
    r->set_color(0.8f, 0.3f, 0.3f, 1.0f);
    r->draw_sphere(pos, kZero, kZero, kIdentity, 0, 0.08f, nullptr, nullptr, 0);
  }
  const int casters = feature == SOFT_500 ? 500 : feature == SOFT_50 ? 50 : 0;
  for (int i = 0; i < casters; i++) {
    const float pos[3] = {0.01f * i, 0, 0.3f};
    r->draw_sphere(pos, kZero, kZero, kIdentity, DRAW_TYPE_CASTER, 0.1f, nullptr, nullptr, 0);
  }
  if (feature == FLUID)
    for (int i = 0; i < FLUID_POOL_SIZE; i++) {
      const double p[3] = {0.005 * i, 0, 0.5}, v[3] = {1, 0, 0};
      r->draw_blood_drop(p, v, i, 0.05f);
    }
}

void frame_once(Render *r, RenderShader *shader, int feature);

void BM_ShaderFrame(benchmark::State &state) {
  const int feature = static_cast<int>(state.range(0));
  if (!pass_gl().context) {
    state.SkipWithError("no GL context (run under an X display)");
    return;
  }
  set_options(feature);
  std::unique_ptr<Render> r;
  if (feature == BASIC) {
    r.reset(new RenderBasic);
  } else if (feature == RAYTRACE) {
    r.reset(new RenderShaderRaytrace);
  } else {
    r.reset(new RenderShader);
  }
  if (!r->init()) {
    state.SkipWithError("renderer refused");
    return;
  }
  // The facade's forwarders (materials, colours) reach the renderer under test.
  active_renderer = r.get();
  auto *shader = dynamic_cast<RenderShader *>(r.get());
  if (feature == STAINS && shader) {
    const float none[3] = {0, 0, 0}, red[3] = {0.8f, 0, 0};
    for (int i = 0; i < FLOOR_PATCHES - 1; i++) {
      const float c[2] = {0.12f + 0.24f * (i % 128) - 15.0f, 0.12f + 0.24f * (i / 128) - 15.0f};
      stamp_floor_stain(&shader->stains, c, none, red, 0.001f);
    }
  }
  glViewport(0, 0, 320, 240);
  // llvmpipe compiles a program's code at its first draws: a few frames first, so
  // the timings are of drawing.
  for (int warm = 0; warm < 3; warm++) frame_once(r.get(), shader, feature);
  for (auto _ : state) frame_once(r.get(), shader, feature);
  active_renderer = nullptr;
  r->deinit();
}

void frame_once(Render *r, RenderShader *shader, int feature) {
  {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2, 2, -1.5, 1.5, -20, 20);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(-60.0f, 1, 0, 0);
    if (shader) {
      shader->begin_scene();
      draw_shapes(r, feature);
      shader->end_scene();
    } else {
      draw_shapes(r, feature);
    }
    glFinish();
  }
}
BENCHMARK(BM_ShaderFrame)
    ->ArgNames({"feature"})
    ->DenseRange(ALL_OFF, BASIC)
    ->Unit(benchmark::kMillisecond)
    ->Apply(repeated<3>);

void BM_SplatFloorStain(benchmark::State &state) {
  auto s = std::make_unique<FloorStains>();
  floor_stains_init(s.get());
  float rnd[16];
  for (int i = 0; i < 16; i++) rnd[i] = static_cast<float>(i) / 16.0f;
  const float vel[3] = {3, 1, -2}, red[3] = {0.8f, 0, 0};
  int n = 0;
  for (auto _ : state) {
    const float pos[3] = {0.01f * static_cast<float>(n++ % 200), 0.3f, 0};
    splat_floor_stain(s.get(), pos, vel, red, rnd, 0.1f);
    if (s->pending.size() > 100000) s->pending.clear();
  }
}
BENCHMARK(BM_SplatFloorStain)->Apply(repeated<3>);

void BM_RebuildFloorPatches(benchmark::State &state) {
  auto s = std::make_unique<FloorStains>();
  floor_stains_init(s.get());
  const float none[3] = {0, 0, 0}, red[3] = {0.8f, 0, 0};
  for (int i = 0; i < FLOOR_PATCHES - 1; i++) {
    const float c[2] = {0.12f + 0.24f * (i % 128), 0.12f + 0.24f * (i / 128)};
    stamp_floor_stain(s.get(), c, none, red, 0.001f);
  }
  for (auto _ : state) rebuild_floor_patches(s.get());
}
BENCHMARK(BM_RebuildFloorPatches)->Unit(benchmark::kMillisecond)->Apply(repeated<3>);

void BM_BuildFluidSurface(benchmark::State &state) {
  auto pool = std::make_unique<FluidPool>();
  fluid_pool_reset(pool.get());
  const float red[4] = {0.8f, 0, 0, 1};
  for (int i = 0; i < FLUID_POOL_SIZE; i++) {
    const double p[3] = {0.01 * i, 0, 1}, v[3] = {1, 0, 0};
    fluid_add_drop(pool.get(), p, v, 0.05f, red);
  }
  auto out = std::make_unique<FluidVertex[]>(FLUID_VERTEX_CAPACITY);
  for (auto _ : state) benchmark::DoNotOptimize(build_fluid_surface(*pool, out.get(), FLUID_VERTEX_CAPACITY));
}
BENCHMARK(BM_BuildFluidSurface)->Apply(repeated<3>);

}  // namespace
