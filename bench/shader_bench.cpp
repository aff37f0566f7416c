// The shader renderer's sky and sun, which the Shaders window remakes on every
// selection with "Auto load" on: RenderShader::apply_world_shader (the elevation
// bisections of the 65,536 sky texels, one per distinct radius, the sky sums, the
// sun disc, both uploads) against a plain loop writing the same 81,920 texels and
// making the same two uploads, in the same run. Target: under 20 ms per apply on
// llvmpipe.
//
// The demo scene: the demonstration replay (replay/demo.rpl) played to the middle
// of its fight as the game plays a replay named on its command line (the game's
// screen open, each step followed by its drawn frame, so the camera has followed the
// fighters as the game's has) and drawn as the main loop's run_frame draws it (the
// renderer's frame around the display, twice at "framerate" 30 with the second
// drawing nothing, the GUI's frame over it, the window presented, glFinish after it)
// in the game's own 1280 x 720 window with every hook the game installs (the screens
// and their GUI windows, the HUD, fonts, glyphs, effects, texture slots), made for
// the options as a video-mode change makes it (four samples a pixel with the default
// "antialiasing", a stencil buffer for the shader renderer, the game screen's
// windows and the fighters' customisations loaded again), at each graphics preset of the Setup window (Minimum .. Maximum,
// applied row by row as the window applies them) and at the options' defaults, by
// the fixed-function renderer and by the shader renderer ("shaders" 1, every other
// option as the preset has it: Maximum's "raytracing" makes it the ray-traced one).
// The game's own steps of the replay are left out: the moment is held. Each row
// alternates blocks of the two renderers; reported per drawn frame: the process's
// CPU time (llvmpipe draws on threads of its own) and the wall time, and the pairs'
// ratios, shader to fixed-function; the run ends with a table of their medians.
// Target: the shader frame at the default options within 1.5 times the
// fixed-function one on llvmpipe.
//
// The frame of a synthetic fight: RenderShader against RenderBasic on one scene
// (two fighters of 21 bodies and 20 joints, 10 objects) in a 1280 x 720 window,
// glFinish after every frame, the shader renderer once per ambient-occlusion level
// (none, 4, 6, 12 occluders); the ratios to RenderBasic are reported as counters (no
// target on llvmpipe). Also: queueing 512 + 512 records, the occluder choice with 512
// casters over 1024 records (no allocation), and the renderer's start-up.
// Needs an X display with GL (xvfb-run works); without one the benchmarks report
// an error instead of numbers.
#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "bench_stats.h"
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/client_main.h"
#include "app/driver.h"
#include "app/sdl_app.h"
#include "gui/settings.h"
#include "app/window.h"
#include "bench_gl.h"
#include "cosmetics/apply_customs.h"
#include "files/replay_events.h"
#include "gui/gui.h"
#include "gui/gui_manager.h"
#include "gui/screens.h"
#include "gui/windows/setup.h"
#include "match/game_starts.h"
#include "match/replay_select.h"
#include "match/step_frame.h"
#include "options/options.h"
#include "render/facade.h"
#include "render/shader/programs.h"
#include "render/shader/shader.h"
#include "render/shader/sky.h"
#include "render/shader/uniforms.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "sim/game_state.h"
#include "sim/ode_setup.h"
#include "sim/world.h"

namespace {

BenchGlWindow gl;

void BM_ApplyWorldShader(benchmark::State &state) {
  if (!gl.context) {
    state.SkipWithError("no GL context (run under an X display)");
    return;
  }
  RenderShader *shader = new RenderShader;
  world_shader_apply_preset();
  for (auto _ : state) shader->apply_world_shader();
  glFinish();
  delete shader;
}
BENCHMARK(BM_ApplyWorldShader)
    ->Unit(benchmark::kMillisecond)->Apply(repeated<5>);

// The floor: the same texel count written by a plain loop, the same uploads and
// the same deletion of the previous pair.
void BM_PlainTexelsAndUploads(benchmark::State &state) {
  if (!gl.context) {
    state.SkipWithError("no GL context (run under an X display)");
    return;
  }
  std::vector<unsigned char> sky(SKY_TEXTURE_SIZE * SKY_TEXTURE_SIZE * 4);
  std::vector<unsigned char> sun(SUN_TEXTURE_SIZE * SUN_TEXTURE_SIZE * 4);
  GLuint names[2] = {0, 0};
  unsigned char shade = 0;
  for (auto _ : state) {
    glDeleteTextures(2, names);
    shade++;
    for (size_t i = 0; i < sky.size(); i++) sky[i] = static_cast<unsigned char>(shade + i);
    for (size_t i = 0; i < sun.size(); i++) sun[i] = static_cast<unsigned char>(shade - i);
    names[0] = Render::upload_texture(sky.data(), SKY_TEXTURE_SIZE, SKY_TEXTURE_SIZE);
    names[1] = Render::upload_texture(sun.data(), SUN_TEXTURE_SIZE, SUN_TEXTURE_SIZE);
  }
  glFinish();
  glDeleteTextures(2, names);
}
BENCHMARK(BM_PlainTexelsAndUploads)
    ->Unit(benchmark::kMillisecond)->Apply(repeated<5>);

// ---- the frame ----

const float kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
const float kZero3[3] = {0, 0, 0};

// Two fighters of 21 capsules and 20 joint spheres each, 10 boxes, the casters of
// every body: the scene both renderers draw.
void draw_fight(Render *r) {
  for (int fighter = 0; fighter < 2; fighter++) {
    const float x = fighter ? 1.0f : -1.0f;
    const float colour[4] = {fighter ? 0.2f : 0.8f, 0.3f, fighter ? 0.8f : 0.2f, 1.0f};
    r->set_color(colour[0], colour[1], colour[2], colour[3]);
    for (int body = 0; body < 21; body++) {
      const float pos[3] = {x + 0.1f * static_cast<float>(body % 3),
                            0.05f * static_cast<float>(body % 5),
                            0.2f + 0.1f * static_cast<float>(body)};
      r->draw_capsule(pos, kZero3, kZero3, kIdentity, DRAW_TYPE_PLAIN, 0.3f, 0.1f, nullptr,
                      nullptr, 0);
      r->draw_capsule(pos, kZero3, kZero3, kIdentity, DRAW_TYPE_CASTER, 0.3f, 0.1f, nullptr,
                      nullptr, 0);
    }
    for (int joint = 0; joint < 20; joint++) {
      const float pos[3] = {x, 0.1f, 0.25f + 0.1f * static_cast<float>(joint)};
      r->draw_sphere(pos, kZero3, kZero3, kIdentity, DRAW_TYPE_PLAIN, 0.08f, nullptr, nullptr,
                     0);
    }
  }
  r->set_color(0.6f, 0.6f, 0.6f, 1.0f);
  for (int i = 0; i < 10; i++) {
    const float pos[3] = {-3.0f + 0.6f * static_cast<float>(i), 2.0f, 0.25f};
    const float sides[3] = {0.5f, 0.5f, 0.5f};
    r->draw_env_box(pos, kZero3, kZero3, kIdentity, sides, DRAW_TYPE_PLAIN, nullptr, nullptr,
                    false, 0);
  }
}

void look_at_fight() {
  glViewport(0, 0, 1280, 720);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-0.16, 0.16, -0.09, 0.09, 0.1, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(-70.0f, 1.0f, 0.0f, 0.0f);
  glTranslatef(0.0f, 6.0f, -2.0f);
}

// Frame time in milliseconds of RenderBasic on the scene, measured once for the
// ratios.
double basic_frame_ms = 0.0;

void draw_frames(Render *r, benchmark::State &state) {
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    look_at_fight();
    r->begin_scene();
    draw_fight(r);
    r->end_scene();
    glFinish();
  }
}

void BM_FrameBasic(benchmark::State &state) {
  if (!gl.context) {
    state.SkipWithError("no GL context (run under an X display)");
    return;
  }
  reset_options();
  set_option(OPTION_WIDTH, 1280);
  set_option(OPTION_HEIGHT, 720);
  auto *r = new RenderBasic;
  r->init();
  // The shapes set their materials through the facade, which draws on the active
  // renderer.
  active_renderer = r;
  const auto start = std::chrono::steady_clock::now();
  draw_frames(r, state);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  if (state.iterations() > 0) basic_frame_ms = took.count() / static_cast<double>(state.iterations());
  active_renderer = nullptr;
  r->deinit();
  delete r;
}
BENCHMARK(BM_FrameBasic)->Unit(benchmark::kMillisecond)->Apply(repeated<3>);

// arg: the occluders of the plain and textured programs (0, 4, 6, 12).
void BM_FrameShader(benchmark::State &state) {
  if (!gl.context) {
    state.SkipWithError("no GL context (run under an X display)");
    return;
  }
  reset_options();
  set_option(OPTION_WIDTH, 1280);
  set_option(OPTION_HEIGHT, 720);
  set_option(OPTION_SHADERS, 1);
  auto *r = new RenderShader;
  if (!r->init()) {
    delete r;
    state.SkipWithError("the shader renderer did not start");
    return;
  }
  const int level = static_cast<int>(state.range(0));
  if (level) {
    const std::string n = std::to_string(level);
    program_roles.plain = linked_program_named(("sh_diff_ao" + n).c_str());
    program_roles.textured = linked_program_named(("sh_difftex_ao" + n).c_str());
  }
  active_renderer = r;
  const auto start = std::chrono::steady_clock::now();
  draw_frames(r, state);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  if (basic_frame_ms > 0.0 && state.iterations() > 0)
    state.counters["ratio_to_basic"] =
        took.count() / static_cast<double>(state.iterations()) / basic_frame_ms;
  active_renderer = nullptr;
  r->deinit();
  delete r;
}
BENCHMARK(BM_FrameShader)
    ->Arg(0)->Arg(4)->Arg(6)->Arg(12)
    ->Unit(benchmark::kMillisecond)->Apply(repeated<3>);

// ---- the demo scene at the graphics presets ----

// The scene callbacks the game's scene registers with the renderers: on only while
// the demo scene is drawn (the synthetic frames draw their own shapes alone).
ScenePasses game_scene_passes{};
bool demo_ready = false;

constexpr int kDemoFrame = 150;  // of the replay's 300
constexpr int kDemoWarmFrames = 3;  // llvmpipe compiles each program at its first draws
constexpr int kDemoFrames = 5;  // timed frames of one renderer's block
constexpr int kDemoPairs = 5;  // blocks of each renderer, alternated
constexpr int kDefaultOptions = QUALITY_LEVELS;  // the row after the presets

const char *demo_row_name(int row) {
  return row < QUALITY_LEVELS ? quality_preset_table[row].name : "Default";
}

// The options of a row: the defaults, then (for a preset) its Setup rows as the
// window applies them, then "shaders" as asked.
void demo_options(int row, bool shaders) {
  reset_options();
  set_option(OPTION_WIDTH, 1280);
  set_option(OPTION_HEIGHT, 720);
  if (row < QUALITY_LEVELS)
    for (const QualityPair &pair : quality_preset_table[row].pairs)
      apply_setup_value(pair.row, std::to_string(pair.value).c_str());
  set_option(OPTION_SHADERS, shaders ? 1 : 0);
}

void open_demo_window();
void close_demo_window();
void draw_demo_frame();

// The game's state with the demo replay at its middle, reached as the game plays a
// replay named on its command line: the game's screen open, the replay loaded, the
// view reset, then each step followed by its drawn frame (at the default options,
// fixed-function), so that the camera has followed the fighters as the game's has
// (the focus moves a little each drawn frame). False when it cannot be had.
bool prepare_demo() {
  if (demo_ready) return true;
  if (!gl.context) return false;
  open_screen(0);
  if (load_replay("demo.rpl") != 0) return false;
  reset_camera_view(0.0f);
  demo_options(kDefaultOptions, false);
  scene_passes = game_scene_passes;
  open_demo_window();
  for (int i = 0; i < kDemoFrame; i++) {
    if (!step_frame()) return false;
    draw_demo_frame();
  }
  close_demo_window();
  scene_passes = ScenePasses{};
  demo_ready = true;
  return true;
}

double process_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Per drawn frame of each block, fixed-function [0] and shader [1], in process CPU
// and wall milliseconds, and each pair's ratios: the table gives their medians.
struct DemoRow {
  std::vector<double> cpu[2], wall[2], cpu_ratio, wall_ratio;
  const char *renderer;
};
DemoRow demo_rows[QUALITY_LEVELS + 1];

// The GUI of the open demo window, made for it as a video-mode change makes it.
GuiManager *demo_gui = nullptr;

// The game's display callback draws the frame it has just stepped; here the moment
// is held, so the display draws alone (the game's steps are left out).
void demo_display(int) {
  draw_scene(get_rules(), get_match_result());
  fade_bruises(get_game_state());
}

// One frame as the main loop's run_frame draws it: the renderer's frame around the
// display (twice at "framerate" 30, the second drawing nothing), the GUI's frame
// over it, then the window presented; glFinish after it.
void draw_demo_frame() {
  AppCallbacks callbacks{};
  callbacks.display = demo_display;
  render_frame(1280, 720, &callbacks, 0);
  guiFrame(demo_gui);
  present_window();
  glFinish();
}

// The game's window, renderer and GUI for the options set, as a video-mode change
// makes them ("shaders" asks for a 24-bit depth and an 8-bit stencil buffer, the
// default "antialiasing" for four samples a pixel); the benchmarks' own window stays.
void open_demo_window() {
  SDL_GL_MakeCurrent(gl.window, nullptr);
  create_window(1280, 720);
  create_renderer();
  render_init_gl();
  demo_gui = createGui();
  // The screens show their windows on the demo window's GUI (the game's main loop
  // keeps a GUI of its own, which the benchmark does not make).
  set_gui_manager(demo_gui);
  // The game's screen shown again on the new GUI (its HUD window with the frame
  // counter), as after the game's video-mode change.
  return_to_game();
  // The fighters' customisations (textures, icons, hair, flames, models) are the
  // renderer's: a new one loads them again, as after the game's video-mode change.
  reload_listed_customs(1);
}

void close_demo_window() {
  destroyGui(demo_gui);
  demo_gui = nullptr;
  destroy_renderer();
  destroy_window();
  SDL_GL_MakeCurrent(gl.window, gl.context);
}

}  // namespace

// A timed frame, under a name of its own that a profiler can collect by (callgrind's
// --toggle-collect=draw_timed_demo_frame*: instruction counts do not depend on the
// machine's load).
__attribute__((noinline)) void draw_timed_demo_frame() { draw_demo_frame(); }

namespace {

// One block: the row's window with the renderer asked for, its warm frames, then
// kDemoFrames timed; false when the shader renderer did not start.
bool time_demo_block(int row, bool shaders) {
  demo_options(row, shaders);
  scene_passes = game_scene_passes;
  open_demo_window();
  const bool made = !shaders || dynamic_cast<RenderShader *>(active_renderer) != nullptr;
  if (made) {
    for (int i = 0; i < kDemoWarmFrames; i++) draw_demo_frame();
    const double cpu_start = process_cpu_ms();
    const auto wall_start = std::chrono::steady_clock::now();
    for (int i = 0; i < kDemoFrames; i++) draw_timed_demo_frame();
    const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - wall_start;
    DemoRow &r = demo_rows[row];
    r.cpu[shaders].push_back((process_cpu_ms() - cpu_start) / kDemoFrames);
    r.wall[shaders].push_back(wall.count() / kDemoFrames);
    if (shaders)
      r.renderer = dynamic_cast<RenderShaderRaytrace *>(active_renderer) ? "ray-traced" : "shader";
  }
  close_demo_window();
  scene_passes = ScenePasses{};
  return made;
}

// Each iteration is one pair of blocks, fixed-function and shader, in turns first:
// a machine busy with other work slows both of a pair alike, and a slow spell
// moves one pair's ratio, not the median's.
void BM_DemoFrame(benchmark::State &state, int row) {
  if (!prepare_demo()) {
    state.SkipWithError("no GL context or no replay/demo.rpl");
    return;
  }
  DemoRow &r = demo_rows[row];
  r = DemoRow{};
  int pair = 0;
  for (auto _ : state) {
    const bool shader_first = pair++ % 2 != 0;
    if (!time_demo_block(row, shader_first) || !time_demo_block(row, !shader_first)) {
      state.SkipWithError("the shader renderer did not start");
      return;
    }
    r.cpu_ratio.push_back(r.cpu[1].back() / r.cpu[0].back());
    r.wall_ratio.push_back(r.wall[1].back() / r.wall[0].back());
  }
  state.counters["fixed_cpu_ms"] = median_of(r.cpu[0]);
  state.counters["shader_cpu_ms"] = median_of(r.cpu[1]);
  state.counters["cpu_ratio"] = median_of(r.cpu_ratio);
  state.counters["wall_ratio"] = median_of(r.wall_ratio);
}

void register_demo_frames() {
  for (int row = 0; row <= kDefaultOptions; row++) {
    const std::string name = std::string("BM_DemoFrame/") + demo_row_name(row);
    // The pairs are the repetitions: one run, whatever --benchmark_repetitions says.
    benchmark::RegisterBenchmark(name.c_str(), BM_DemoFrame, row)
        ->Iterations(kDemoPairs)
        ->Repetitions(1)
        ->Unit(benchmark::kMillisecond);
  }
}

// The table of the demo frames measured in this run: medians over the pairs.
void print_demo_table() {
  bool any = false;
  for (const DemoRow &r : demo_rows) any = any || !r.cpu_ratio.empty();
  if (!any) return;
  printf("\nDemo scene (replay/demo.rpl at frame %d), 1280 x 720, per drawn frame "
         "(process CPU ms; wall ms), medians of %d interleaved pairs of %d frames:\n",
         get_game_state()->match_frame, kDemoPairs, kDemoFrames);
  printf("%-8s %-10s %9s %9s %7s %9s %9s %7s\n", "preset", "renderer", "fixed", "shader", "ratio",
         "fixed", "shader", "ratio");
  for (int row = 0; row <= kDefaultOptions; row++) {
    const DemoRow &r = demo_rows[row];
    if (r.cpu_ratio.empty()) continue;
    printf("%-8s %-10s %9.1f %9.1f %7.2f %9.1f %9.1f %7.2f\n", demo_row_name(row),
           r.renderer ? r.renderer : "-", median_of(r.cpu[0]), median_of(r.cpu[1]),
           median_of(r.cpu_ratio), median_of(r.wall[0]), median_of(r.wall[1]),
           median_of(r.wall_ratio));
  }
  printf("Each frame is the main loop's (the renderer's frame with the scene, HUD and "
         "texts, the GUI, the swap) at the replay's held moment; left out: the game's own "
         "steps of the replay and the network and sound polls.\n");
}

// ---- queues and occluders ----

void BM_Queue512And512(benchmark::State &state) {
  auto q = std::make_unique<SceneQueues>();
  const float colour[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  std::copy(colour, colour + 4, current_colour);
  for (auto _ : state) {
    scene_queues_reset(q.get());
    for (int i = 0; i < 512; i++) {
      const float pos[3] = {static_cast<float>(i), 0, 1};
      queue_sphere(q.get(), pos, kZero3, kZero3, kIdentity, DRAW_TYPE_PLAIN, 0.1f, nullptr,
                   nullptr, QUEUE_BY_ALPHA);
      queue_capsule(q.get(), pos, kZero3, kZero3, kIdentity, DRAW_TYPE_PLAIN, 0.3f, 0.1f,
                    nullptr, nullptr, 0);
    }
    benchmark::DoNotOptimize(q->body.count + q->environment.count);
  }
}
BENCHMARK(BM_Queue512And512)->Unit(benchmark::kMicrosecond)->Apply(repeated<5>);

// The occluder choice of set_occluder_uniforms for 1024 records over 512 casters.
void BM_Occluders512Casters1024Records(benchmark::State &state) {
  auto casters = std::make_unique<CasterList>();
  casters->count = 0;
  for (int i = 0; i < CASTER_LIST_SIZE; i++) {
    const float c[3] = {static_cast<float>(i % 23), static_cast<float>(i % 17),
                        static_cast<float>(i % 5)};
    add_caster(casters.get(), c, 0.1f + 0.001f * static_cast<float>(i));
  }
  const float light[3] = {0.3f, 0.2f, 0.9f};
  float out[OCCLUDERS][4];
  for (auto _ : state) {
    for (int r = 0; r < 1024; r++) {
      const float pos[3] = {static_cast<float>(r % 31), static_cast<float>(r % 13), 1.0f};
      choose_occluders(*casters, pos, light, out);
    }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_Occluders512Casters1024Records)->Unit(benchmark::kMillisecond)->Apply(repeated<5>);

void BM_ShaderInit(benchmark::State &state) {
  if (!gl.context) {
    state.SkipWithError("no GL context (run under an X display)");
    return;
  }
  reset_options();
  set_option(OPTION_WIDTH, 1280);
  set_option(OPTION_HEIGHT, 720);
  for (auto _ : state) {
    set_option(OPTION_SHADERS, 1);
    auto *r = new RenderShader;
    benchmark::DoNotOptimize(r->init());
    r->deinit();
    delete r;
  }
}
BENCHMARK(BM_ShaderInit)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BenchGlWindow &pass_gl() { return gl; }

int main(int argc, char **argv) {
  // The passes' frames count shadows in the stencil buffer.
  SDL_Init(SDL_INIT_VIDEO);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  open_bench_gl_window(&gl, "shader bench", 1280, 720);
  // The renderer reads its UI and flag textures, the demo scene its replay, relative
  // to the game directory.
  if (chdir(KELMORAD_GAME_DIR) != 0) fprintf(stderr, "no game directory %s\n", KELMORAD_GAME_DIR);
  ode_startup();
  init_game_state();
  // As the game starts: the window's side of the hooks (the renderers registered,
  // the fonts, glyphs, effects and texture slots each renderer makes, the screen
  // copies for depth of field), the world shader's first preset.
  install_game_hooks();
  install_window_hooks();
  world_shader_apply_preset();
  game_scene_passes = scene_passes;
  scene_passes = ScenePasses{};
  register_demo_frames();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_demo_table();
  destroy_world();
  free_game_state();
  ode_shutdown();
  close_bench_gl_window(&gl);
  SDL_Quit();
  return 0;
}
