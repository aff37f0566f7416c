// The shader frame's passes: one scene of 40 shapes drawn by RenderShader with each
// feature on, the ray-traced renderer and RenderBasic drawing the same shapes, in
// one run, every frame time also as its ratio to the all-off frame and to
// RenderBasic's (both measured once, on the same scene). The features: the floor
// mirror, sharp shadows (with the mirror: four volume draws a record), soft
// shadows of 4, 6 and 12 spheres a batch over 50 and 500 casters, 16383 stain
// patches, 256 fluid drops, 32 hair strands that move every frame against 32 that
// stand still. And the CPU side: a floor stain splat, the patch mesh at 16383
// cells, the fluid array of 256 drops, the ray-trace scene mesh gathered from full
// queues. Frame times on llvmpipe say how the features compare, not what a card
// does: no target. Needs an X display with GL (xvfb-run works).
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "bench_gl.h"
#include "bench_stats.h"
#include "options/options.h"
#include "render/facade.h"
#include "render/render.h"
#include "render/shader/floor_stains.h"
#include "render/shader/fluid_surface.h"
#include "render/shader/programs.h"
#include "render/shader/shader.h"
#include "render/shader/uniforms.h"
#include "sim/hair_slot.h"

// The window shader_bench.cpp opens (with a stencil buffer).
BenchGlWindow &pass_gl();

namespace {

const float kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
const float kZero[3] = {0, 0, 0};

enum Feature { ALL_OFF, REFLECTION, SHARP_SHADOW, SHADOW_AND_MIRROR, SOFT_SHADOW, STAINS, FLUID,
               HAIR_STILL, HAIR_MOVING, RAYTRACE, BASIC };

// What a frame draws beside its feature: the soft shadows' casters and spheres a
// batch (0: the renderer's own choice).
struct FrameSetup {
  int feature;
  int casters;
  int batch;
};

void set_options(int feature) {
  const bool hair = feature == HAIR_STILL || feature == HAIR_MOVING;
  set_option(OPTION_SHADERS, 1);
  // The shader hair is drawn only with the mirror on.
  set_option(OPTION_REFLECTION, feature == REFLECTION || feature == SHADOW_AND_MIRROR || hair);
  set_option(OPTION_HAIRQUALITY, hair);
  set_option(OPTION_SOFTSHADOW, feature == SOFT_SHADOW);
  set_option(OPTION_FLUID, feature == FLUID);
  set_option(OPTION_BLOODSTAINS, feature == STAINS);
  set_option(OPTION_RAYTRACING, feature == RAYTRACE);
  world_shader.sharp_shadow = feature == SHARP_SHADOW || feature == SHADOW_AND_MIRROR;
  const float sun[3] = {0.6f, 0.0f, 0.8f};
  for (int i = 0; i < 3; i++) world_shader.sun_light_dir[i] = sun[i];
}

// 16 strands of 10 nodes for each of the two fighters with hair meshes, standing out
// of a head at z 1.6 in 16 directions.
struct BenchHair {
  static constexpr int kNodes = 10;
  HairSlot slots[HAIR_STRANDS] = {};
  HairNode nodes[2][HAIR_STRANDS * kNodes] = {};
  BenchHair() {
    for (int k = 0; k < HAIR_STRANDS; k++) {
      hair_slot_set_int(&slots[k], HAIR_ENABLED, 1);
      hair_slot_set_int(&slots[k], HAIR_SEGMENTS, kNodes);
      hair_slot_set_int(&slots[k], HAIR_SLICES, 6);
      hair_slot_set_float(&slots[k], HAIR_RADIUS_START, 0.03f);
      hair_slot_set_float(&slots[k], HAIR_RADIUS_END, 0.01f);
      hair_slot_set_int(&slots[k], HAIR_COLORID, 10);
      const float a = 0.3927f * static_cast<float>(k);
      for (int f = 0; f < 2; f++)
        for (int i = 0; i < kNodes; i++) {
          HairNode &n = nodes[f][k * kNodes + i];
          n.position[0] = (f ? 1.0f : -1.0f) + 0.05f * static_cast<float>(i) * std::cos(a);
          n.position[1] = 0.05f * static_cast<float>(i) * std::sin(a);
          n.position[2] = 1.6f + 0.02f * static_cast<float>(i);
        }
    }
  }
  // Every node of both fighters a little along x, back and forth by frame.
  void move(int frame) {
    const float dx = frame % 2 ? 0.01f : -0.01f;
    for (auto &fighter : nodes)
      for (HairNode &n : fighter) n.position[0] += dx;
  }
  void draw(Render *r) {
    const HairHeadRotation rot = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    for (int f = 0; f < 2; f++) {
      const HairHeadPosition head = {{f ? 1.0f : -1.0f, 0, 1.6f}};
      r->draw_hair(nodes[f], slots, 0, f, kNodes, 1.0f, head, rot, HAIR_STRANDS);
    }
  }
};

void draw_shapes(Render *r, const FrameSetup &setup, BenchHair *hair) {
  for (int i = 0; i < 40; i++) {
    const float pos[3] = {0.1f * (i % 8) - 0.4f, 0.1f * (i / 8), 0.5f + 0.02f * i};
    r->set_color(0.8f, 0.3f, 0.3f, 1.0f);
    r->draw_sphere(pos, kZero, kZero, kIdentity, 0, 0.08f, nullptr, nullptr, 0);
  }
  for (int i = 0; i < setup.casters; i++) {
    const float pos[3] = {0.01f * i, 0, 0.3f};
    r->draw_sphere(pos, kZero, kZero, kIdentity, DRAW_TYPE_CASTER, 0.1f, nullptr, nullptr, 0);
  }
  if (setup.feature == FLUID)
    for (int i = 0; i < FLUID_POOL_SIZE; i++) {
      const double p[3] = {0.005 * i, 0, 0.5}, v[3] = {1, 0, 0};
      r->draw_blood_drop(p, v, i, 0.05f);
    }
  if (hair) hair->draw(r);
}

void frame_once(Render *r, RenderShader *shader, const FrameSetup &setup, BenchHair *hair) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-2, 2, -1.5, 1.5, -20, 20);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(-60.0f, 1, 0, 0);
  if (shader) {
    shader->begin_scene();
    draw_shapes(r, setup, hair);
    shader->end_scene();
  } else {
    draw_shapes(r, setup, hair);
  }
  glFinish();
}

// The renderer of the setup, started, with the floor's soft-shadow program of the
// batch asked for and the stain patches in place; null when it refused.
std::unique_ptr<Render> start_renderer(const FrameSetup &setup) {
  set_options(setup.feature);
  std::unique_ptr<Render> r;
  if (setup.feature == BASIC)
    r.reset(new RenderBasic);
  else if (setup.feature == RAYTRACE)
    r.reset(new RenderShaderRaytrace);
  else
    r.reset(new RenderShader);
  if (!r->init()) return nullptr;
  // The facade's forwarders (materials, colours) reach the renderer under test.
  active_renderer = r.get();
  auto *shader = dynamic_cast<RenderShader *>(r.get());
  if (setup.batch && shader) {
    program_roles.ground = linked_program_named(("sh_ground_ao" + std::to_string(setup.batch)).c_str());
    ground_ao_samples = program_roles.ground ? setup.batch : 0;
  }
  if (setup.feature == STAINS && shader) {
    const float none[3] = {0, 0, 0}, red[3] = {0.8f, 0, 0};
    for (int i = 0; i < FLOOR_PATCHES - 1; i++) {
      const float c[2] = {0.12f + 0.24f * (i % 128) - 15.0f, 0.12f + 0.24f * (i / 128) - 15.0f};
      stamp_floor_stain(&shader->stains, c, none, red, 0.001f);
    }
  }
  return r;
}

// Milliseconds a frame over the frames timed: the state's loop when given, else
// kReferenceFrames. llvmpipe compiles a program's code at its first draws: a few
// frames first, so the timings are of drawing.
constexpr int kWarmFrames = 3;
constexpr int kReferenceFrames = 30;
double time_frames(const FrameSetup &setup, benchmark::State *state, bool *refused) {
  std::unique_ptr<Render> r = start_renderer(setup);
  *refused = !r;
  if (!r) return 0.0;
  auto *shader = dynamic_cast<RenderShader *>(r.get());
  const bool hair_on = setup.feature == HAIR_STILL || setup.feature == HAIR_MOVING;
  std::unique_ptr<BenchHair> hair(hair_on ? new BenchHair : nullptr);
  glViewport(0, 0, 320, 240);
  int frame = 0;
  auto one = [&] {
    if (setup.feature == HAIR_MOVING) hair->move(frame);
    frame++;
    frame_once(r.get(), shader, setup, hair.get());
  };
  for (int warm = 0; warm < kWarmFrames; warm++) one();
  const int before = frame;
  const int extrusions_before = shader ? shader->hair_extrusions : 0;
  const auto start = std::chrono::steady_clock::now();
  if (state)
    for (auto _ : *state) one();
  else
    for (int i = 0; i < kReferenceFrames; i++) one();
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  // Moving strands are extruded again every frame, still ones never after the first.
  if (state && hair && frame > before)
    state->counters["extrusions_per_frame"] =
        static_cast<double>(shader->hair_extrusions - extrusions_before) / (frame - before);
  active_renderer = nullptr;
  r->deinit();
  return frame > before ? took.count() / (frame - before) : 0.0;
}

// The all-off and RenderBasic frames, timed once for the ratios (0 when refused).
double reference_ms(int feature) {
  static double ms[2] = {-1.0, -1.0};
  double &m = ms[feature == BASIC];
  if (m < 0.0) {
    bool refused = false;
    m = time_frames({feature, 0, 0}, nullptr, &refused);
  }
  return m;
}

void run_frame_benchmark(benchmark::State &state, const FrameSetup &setup) {
  if (!pass_gl().context) {
    state.SkipWithError("no GL context (run under an X display)");
    return;
  }
  const double all_off = reference_ms(ALL_OFF), basic = reference_ms(BASIC);
  bool refused = false;
  const double ms = time_frames(setup, &state, &refused);
  if (refused) {
    state.SkipWithError("renderer refused");
    return;
  }
  if (all_off > 0.0) state.counters["ratio_to_all_off"] = ms / all_off;
  if (basic > 0.0) state.counters["ratio_to_basic"] = ms / basic;
}

// arg: the feature.
void BM_ShaderFrame(benchmark::State &state) {
  run_frame_benchmark(state, {static_cast<int>(state.range(0)), 0, 0});
}
BENCHMARK(BM_ShaderFrame)
    ->ArgNames({"feature"})
    ->Args({ALL_OFF})->Args({REFLECTION})->Args({SHARP_SHADOW})->Args({SHADOW_AND_MIRROR})
    ->Args({STAINS})->Args({FLUID})->Args({HAIR_STILL})->Args({HAIR_MOVING})->Args({RAYTRACE})
    ->Args({BASIC})
    ->Unit(benchmark::kMillisecond)
    ->Apply(repeated<3>);

// args: the casters, the spheres a batch of the floor's soft shadows.
void BM_SoftShadowFrame(benchmark::State &state) {
  run_frame_benchmark(state, {SOFT_SHADOW, static_cast<int>(state.range(0)),
                              static_cast<int>(state.range(1))});
}
BENCHMARK(BM_SoftShadowFrame)
    ->ArgNames({"casters", "k"})
    ->ArgsProduct({{50, 500}, {4, 6, 12}})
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

// The ray-trace scene mesh from both opaque queues full (512 capsules, 512
// boxes), on the CPU: gather_scene_mesh alone, no upload. It stops at the first
// record that no longer fits the 65536 vertices; the records gathered are a counter.
void BM_GatherSceneMeshFullQueues(benchmark::State &state) {
  if (!pass_gl().context) {
    state.SkipWithError("no GL context (run under an X display)");
    return;
  }
  set_options(RAYTRACE);
  auto r = std::make_unique<RenderShaderRaytrace>();
  if (!r->init()) {
    state.SkipWithError("renderer refused");
    return;
  }
  active_renderer = r.get();
  r->begin_scene();
  const float sides[3] = {0.2f, 0.2f, 0.2f};
  for (int i = 0; i < DRAW_QUEUE_SIZE; i++) {
    const float pos[3] = {0.05f * (i % 32), 0.05f * (i / 32), 0.5f};
    r->draw_capsule(pos, kZero, kZero, kIdentity, DRAW_TYPE_PLAIN, 0.3f, 0.1f, nullptr, nullptr, 0);
    r->draw_env_box(pos, kZero, kZero, kIdentity, sides, DRAW_TYPE_PLAIN, nullptr, nullptr, false, 0);
  }
  int gathered = 0;
  for (auto _ : state) gathered = gather_scene_mesh(r->queues, &r->scene_mesh);
  state.counters["records"] = gathered;
  state.counters["queued"] = r->queues.body.count + r->queues.environment.count;
  r->end_scene();
  active_renderer = nullptr;
  r->deinit();
}
BENCHMARK(BM_GatherSceneMeshFullQueues)->Unit(benchmark::kMicrosecond)->Apply(repeated<3>);

}  // namespace
