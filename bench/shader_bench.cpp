// The shader renderer's sky and sun, which the Shaders window remakes on every
// selection with "Auto load" on: RenderShader::apply_world_shader (the elevation
// bisections of the 65,536 sky texels, one per distinct radius, the sky sums, the
// sun disc, both uploads) against a plain loop writing the same 81,920 texels and
// making the same two uploads, in the same run. Target: under 20 ms per apply on
// llvmpipe.
//
// The frame: RenderShader against RenderBasic on one scene (two fighters of 21
// bodies and 20 joints, 10 objects) in a 1280 x 720 window, glFinish after every
// frame, the shader renderer once per ambient-occlusion level (none, 4, 6, 12
// occluders); the ratios to RenderBasic are reported as counters (no target on
// llvmpipe). Also: queueing 512 + 512 records, the occluder choice with 512
// casters over 1024 records (no allocation), and the renderer's start-up.
// Needs an X display with GL (xvfb-run works); without one the benchmarks report
// an error instead of numbers.
#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "bench_stats.h"
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_gl.h"
#include "options/options.h"
#include "render/facade.h"
#include "render/shader/programs.h"
#include "render/shader/shader.h"
#include "render/shader/sky.h"
#include "render/shader/uniforms.h"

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
  option_table[OPTION_WIDTH].value = 1280;
  option_table[OPTION_HEIGHT].value = 720;
  auto *r = new RenderBasic;
  r->init();
  const auto start = std::chrono::steady_clock::now();
  draw_frames(r, state);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  if (state.iterations() > 0) basic_frame_ms = took.count() / static_cast<double>(state.iterations());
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
  option_table[OPTION_WIDTH].value = 1280;
  option_table[OPTION_HEIGHT].value = 720;
  option_table[OPTION_SHADERS].value = 1;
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
  const auto start = std::chrono::steady_clock::now();
  draw_frames(r, state);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  if (basic_frame_ms > 0.0 && state.iterations() > 0)
    state.counters["ratio_to_basic"] =
        took.count() / static_cast<double>(state.iterations()) / basic_frame_ms;
  r->deinit();
  delete r;
}
BENCHMARK(BM_FrameShader)
    ->Arg(0)->Arg(4)->Arg(6)->Arg(12)
    ->Unit(benchmark::kMillisecond)->Apply(repeated<3>);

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
  option_table[OPTION_WIDTH].value = 1280;
  option_table[OPTION_HEIGHT].value = 720;
  for (auto _ : state) {
    option_table[OPTION_SHADERS].value = 1;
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
  open_bench_gl_window(&gl, "shader bench", 1280, 720);
  // The renderer reads its UI and flag textures relative to the game directory.
  if (chdir(KELMORAD_GAME_DIR) != 0) fprintf(stderr, "no game directory %s\n", KELMORAD_GAME_DIR);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  close_bench_gl_window(&gl);
  SDL_Quit();
  return 0;
}
