// draw_scene on a started local game against one step_frame of the same world, in
// the same run. The renderer is a RenderBasic whose drawing slots only count, so
// the figure is the scene code's own cost: who is drawn, colours, poses, ghost
// interpolation and the renderer's pass callbacks. The world: two fighters, ghost
// mode 2 from a filled ghost cache, 128 environment objects (half of them
// translucent), 256 live blood drops, options "blood" and "fluid" on (so the drops
// are drawn twice). Reported per frame: the time, the ratio to one step_frame
// (target below 1) and heap allocations (target 0: nothing on the per-frame path
// allocates). Needs an X display with GL (xvfb-run works).
#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "bench_stats.h"
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench_gl.h"
#include "options/options.h"
#include "sim/ghost_cache.h"
#include "render/facade.h"
#include "render/render.h"
#include "scene/scene.h"
#include "sim/blood.h"
#include "sim/env_objects.h"
#include "match/game_starts.h"
#include "sim/game_state.h"
#include "sim/mem.h"
#include "sim/ode_setup.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "match/step_frame.h"
#include "sim/step.h"
#include "sim/world.h"
#include "sim/world_writes.h"

// ---- heap allocations of the whole program, counted ----

static std::atomic<long> new_calls{0};

// The replaced operator new takes its memory from malloc, so the matching deletes
// hand it back with free; the compiler cannot see that pairing.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void *operator new(size_t size) {
  new_calls.fetch_add(1, std::memory_order_relaxed);
  if (void *p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void *operator new[](size_t size) {
  new_calls.fetch_add(1, std::memory_order_relaxed);
  if (void *p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

long counted_allocations() {
  long n = new_calls.load(std::memory_order_relaxed);
  for (int tag = 0; tag < ALLOC_TAG_COUNT; tag++) n += mem_stats(tag)->allocations;
  return n;
}

// ---- the counting renderer ----

long slot_calls = 0;

class CountingRender : public RenderBasic {
 public:
  void draw_capsule(const float *, const float *, const float *, const float *, int, float, float,
                    Texture *, Texture *, int) override {
    slot_calls++;
  }
  void draw_box(const float *, const float *, const float *, const float *, const float *, int,
                Texture *, Texture *, int) override {
    slot_calls++;
  }
  void draw_sphere(const float *, const float *, const float *, const float *, int, float,
                   Texture *, Texture *, int) override {
    slot_calls++;
  }
  void draw_half_sphere(const float *, const float *, int, int, Texture *, float,
                        Texture *) override {
    slot_calls++;
  }
  void draw_line_3d(const float *, const float *, float) override { slot_calls++; }
  void draw_ground_square(float, float, float, float, float, float) override { slot_calls++; }
  void draw_disk_3d(const float *, int, int, int, Texture *, float, float, float,
                    float) override {
    slot_calls++;
  }
  void draw_blood_drop(const double *, const double *, int, float) override { slot_calls++; }
  void draw_custom_mesh(int, int, const float *, const float *, const float *, Texture *,
                        bool) override {
    slot_calls++;
  }
  void draw_env_capsule(const float *, const float *, const float *, const float *, int, float,
                        float, Texture *, Texture *, bool, int) override {
    slot_calls++;
  }
  void draw_env_box(const float *, const float *, const float *, const float *, const float *,
                    int, Texture *, Texture *, bool, int) override {
    slot_calls++;
  }
  void draw_env_sphere(const float *, const float *, const float *, const float *, int, float,
                       Texture *, Texture *, bool, int) override {
    slot_calls++;
  }
  void begin_sprites() override {}
  void end_sprites() override {}
  void capture_view() override {}
};

Render *make_counting() { return new CountingRender(); }

BenchGlWindow gl;
const SDL_GLContext &context = gl.context;

// 128 objects in a grid beside the fighters: spheres, boxes and capsules, the odd
// ones translucent.
void define_objects() {
  WorldDef *def = get_world_def();
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    EnvObjectDef *o = &def->objects[i];
    DefinitionWriter::copy(o, EnvObjectDef{});
    o->defined = 1;
    // The first 16 move (their ghost copies are drawn from the ghost cache); the
    // rest stand still.
    DefinitionWriter::set(o, o->flag, i < 16 ? 0 : FLAG_STATIC);
    o->shape = static_cast<uint8_t>(i % 3);
    const double at[3] = {4.0 + (i % 16) * 0.8, -6.0 + (i / 16) * 0.8, 0.5}, sides[3] = {0.2, 0.2, 0.2};
    const float colour[4] = {0.3f, 0.6f, 0.9f, i % 2 ? 0.5f : 1.0f};
    DefinitionWriter::set(o, o->pos, at);
    DefinitionWriter::set(o, o->sides, sides);
    DefinitionWriter::set(o, o->mass, 1.0);
    DefinitionWriter::set(o, o->visible, 1);
    DefinitionWriter::set(o, o->color, colour);
    DefinitionWriter::set(o, o->bounce, 0.1);
  }
  create_env_objects();
  reset_env_objects();
}

void spawn_drops() {
  const double dir[3] = {0.0, 0.0, 1.0};
  for (int i = 0; i < NUM_BLOOD_DROPS; i++) {
    const double pos[3] = {0.01 * i, 0.5, 1.0};
    spawn_blood_drop(i % 2, BODY_HEAD, pos, dir, 0.0, 1.0);
  }
}

bool world_ready = false;

bool prepare() {
  if (!context) return false;
  if (world_ready) return true;
  apply_rule_preset(0, get_local_rules());
  start_local_game();
  define_objects();
  renderer_factory.make_raytrace = make_counting;
  renderer_factory.make_shader = make_counting;
  renderer_factory.make_basic = make_counting;
  create_renderer();
  render_init_gl();
  GameState *gs = get_game_state();
  gs->ghost_mode = 2;
  for (int n = 0; n < GHOST_STORE_FRAMES; n++) store_ghost_frame(n);
  gs->ghost_counter = 37.5f;
  set_option(OPTION_BLOOD, 1);
  set_option(OPTION_FLUID, 1);
  world_ready = true;
  return true;
}

double last_draw_ns = 0.0;

void BM_DrawScene(benchmark::State &state) {
  if (!prepare()) {
    state.SkipWithError("no GL context (run under an X display)");
    return;
  }
  GameState *gs = get_game_state();
  gs->game_paused = 1;  // planning: the ghosts are on show
  spawn_drops();
  draw_scene(get_rules(), get_match_result());  // warm-up: first-use work is not per frame
  const long allocs_before = counted_allocations();
  slot_calls = 0;
  long frames = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    draw_scene(get_rules(), get_match_result());
    frames++;
  }
  const auto t1 = std::chrono::steady_clock::now();
  glFinish();
  const long allocs = counted_allocations() - allocs_before;
  if (frames > 0) {
    last_draw_ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / frames;
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / frames;
    state.counters["slots_per_frame"] = static_cast<double>(slot_calls) / frames;
  }
}
BENCHMARK(BM_DrawScene)
    ->Unit(benchmark::kMicrosecond)->Apply(repeated<5>);

void BM_StepFrame(benchmark::State &state) {
  if (!prepare()) {
    state.SkipWithError("no GL context (run under an X display)");
    return;
  }
  GameState *gs = get_game_state();
  // One long match: no match end and no restart inside the measurement.
  get_rules()->matchframes = 1 << 30;
  long frames = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    gs->game_paused = 0;
    gs->ghost_mode = 0;
    if (!step_frame()) abort();  // a failed step would time another world
    frames++;
  }
  const auto t1 = std::chrono::steady_clock::now();
  gs->ghost_mode = 2;
  state.counters["fighters"] = built_fighter_count;
  if (frames > 0 && last_draw_ns > 0.0) {
    const double step_ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / frames;
    state.counters["draw_to_step_ratio"] = last_draw_ns / step_ns;
  }
}
BENCHMARK(BM_StepFrame)
    ->Unit(benchmark::kMicrosecond)->Apply(repeated<5>);

}  // namespace

int main(int argc, char **argv) {
  // The renderer reads its UI textures from the game directory.
  if (chdir(KELMORAD_GAME_DIR) != 0) std::fprintf(stderr, "no game directory %s\n", KELMORAD_GAME_DIR);
  ode_startup();
  init_game_state();
  if (!open_bench_gl_window(&gl, "scene bench", 1280, 720)) {
    std::fprintf(stderr, "no GL context: %s\n", SDL_GetError());
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (context) destroy_renderer();
  close_bench_gl_window(&gl);
  destroy_world();
  free_game_state();
  ode_shutdown();
  return 0;
}
