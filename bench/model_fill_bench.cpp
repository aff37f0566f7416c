// What counting a body-part model's fill costs (render/model_fill.h), which the
// scene asks for each model a script's change touches (the model as it is and as
// it was), in every frame and ghost that draws it: one ask in the
// fixed-function renderer's pass and in the shader renderer's nine draws (its own
// place and mirror image, the shadow volumes and the floor shadow under the game's
// low sun), for the player's fitted cape (1 120 triangles), a head of 20 000, a
// sheet of 129 600 (as many as a mesh's vertices take) and the most triangles a
// fighter's models hold (262 144, one square over and over), from far away, at the
// model's reach, a hand from it and inside it; the same ask over every triangle
// alone, which the tree spares; what a change of a model's scale adds, both scales
// counted in one walk; and the tree's build, once a model is put on (a head of
// 20 000 triangles and the dense 259 200 too), asked at every step whether to go
// on, as the builder asks (longest_step_ms: the most of this thread's processor
// time between two asks, how long a build no longer wanted may go on). The counter
// "windows" is the ask's figure in windows of 1280 x 720. No GL.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "obj_model/obj_model.h"
#include "render/model_fill.h"
#include "support/camera_view.h"
#include "support/fill_meshes.h"
#include "support/obj_bytes.h"
#include "support/player_folders.h"

namespace {

// The models of a row: what players make, and the most a fighter holds.
struct BenchModel {
  const char *what;
  std::string (*text)();
  float scale[3];
};
const BenchModel kModels[] = {
    {"cape", [] { return obj_fitted_cape(); }, {0.55f, 0.165f, 0.22f}},
    {"head20000", [] { return ball_obj(0.125, 100, 101, false); }, {1, 1, 1}},
    {"sheet129600", [] { return obj_sheet(180, 360, 1.4, 1.0, 0.2); }, {1, 1, 1}},
    {"dense262144", [] { return obj_dense_quads(131072, 0.2); }, {1, 1, 1}},
    {"dense259200", [] { return obj_dense_quads(129600, 0.2); }, {1, 1, 1}},
};

// The model's text read as the loader reads a file, at its scale.
ObjShapeList *read_model(const std::string &text, const float scale[3]) {
  FILE *file = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
  if (!file) return nullptr;
  ObjShapeList *model = obj_model_read(file, "bench.obj", ".", nullptr, FILE_GAME_ITSELF,
                                       ObjScale{{scale[0], scale[1], scale[2]}});
  std::fclose(file);
  return model;
}

// A camera at eye looking at target in a window of 1280 x 720.
WindowView view_from(const double eye[3], const double target[3]) { return camera_window_view(eye, target, 1280, 720); }

// Where the eye stands, the model's middle 1.3 m up: distances along +y (behind a
// chest, where a cape hangs), looking at the middle.
const double kEyes[][3] = {{0.2, 20, 1.6}, {0.2, 2.0, 1.5}, {0.05, 0.4, 1.35}, {0.0, 0.1, 1.3}};
const char *const kEyeNames[] = {"far", "reach", "hand", "inside"};

ModelPasses passes_of(bool shader) {
  ModelPasses p;
  p.own = shader ? 2 : 1;
  if (shader) {
    p.mirror = p.volume = p.volume_mirror = 2;
    p.floor = 1;
    p.light[1] = 0.9678225;
    p.light[2] = 0.2516339;
  }
  return p;
}

struct Built {
  ModelFill fill;
  bool ok = false;
};

const Built &built(int model) {
  static std::unique_ptr<Built> models[std::size(kModels)];
  if (!models[model]) {
    models[model] = std::make_unique<Built>();
    ObjShapeList *shapes = read_model(kModels[model].text(), kModels[model].scale);
    if (shapes) {
      FillMesh drawn, shadow;
      fill_meshes_of(shapes, &drawn, &shadow);
      models[model]->fill.build(std::move(drawn), std::move(shadow), 1);
      models[model]->ok = true;
      obj_model_free(shapes);
    }
  }
  return *models[model];
}

// Where a row's model stands: 1.3 m up, upright.
const float kAt[3] = {0, 0, 1.3f}, kTurn[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

// A row's model (range(0)), its view from the eye (range(1)) and its passes
// (range(2): 1 for the shader renderer's); null, the row skipped, when the model
// did not load.
const Built *row_model(benchmark::State &state, WindowView *view, ModelPasses *passes) {
  const Built &b = built(static_cast<int>(state.range(0)));
  if (!b.ok) {
    state.SkipWithError("the model did not load");
    return nullptr;
  }
  const double target[3] = {0, 0, 1.3};
  *view = view_from(kEyes[state.range(1)], target);
  *passes = passes_of(state.range(2) != 0);
  return &b;
}

std::string row_label(benchmark::State &state) {
  return std::string(kModels[state.range(0)].what) + " " + kEyeNames[state.range(1)] +
         (state.range(2) ? " shader" : " fixed");
}

// range(0..2) as row_model, range(3): 1 for every triangle alone.
void BM_ModelFillAsk(benchmark::State &state) {
  WindowView view;
  ModelPasses passes;
  const Built *b = row_model(state, &view, &passes);
  if (!b) return;
  const float *scale = kModels[state.range(0)].scale;
  const bool alone = state.range(3) != 0;
  double pixels = 0;
  for (auto _ : state) {
    pixels = alone ? b->fill.triangle_pixels(view, passes, kAt, kTurn, scale)
                   : b->fill.pixels(view, passes, kAt, kTurn, scale);
    benchmark::DoNotOptimize(pixels);
  }
  state.counters["windows"] = pixels / (1280.0 * 720.0);
  state.SetLabel(row_label(state) + (alone ? " every triangle" : ""));
}

void ask_rows(benchmark::internal::Benchmark *b) {
  for (int model = 0; model < static_cast<int>(std::size(kModels)); model++)
    for (int eye = 0; eye < 4; eye++)
      for (int shader = 0; shader < 2; shader++) b->Args({model, eye, shader, 0});
  // Every triangle alone, the shader's passes, a hand from the model.
  for (int model = 0; model < static_cast<int>(std::size(kModels)); model++) b->Args({model, 2, 1, 1});
  b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_ModelFillAsk)->Apply(ask_rows);

// What a change of the model's scale adds, the model a tenth larger and as it was
// counted in one walk over the same boxes (change_pixels), as the scene asks it
// for a body scaled under a player's model: in a frame with its boxes whole
// (range(3) 0) and past them (1: the least a change opens). range(0..2) as above.
void BM_ModelFillChange(benchmark::State &state) {
  WindowView view;
  ModelPasses passes;
  const Built *b = row_model(state, &view, &passes);
  if (!b) return;
  const float *was = kModels[state.range(0)].scale;
  const float now[3] = {1.1f * was[0], 1.1f * was[1], 1.1f * was[2]};
  const bool spent = state.range(3) != 0;
  double pixels = 0;
  for (auto _ : state) {
    int left = spent ? 0 : MODEL_FILL_FRAME_OPENED;
    pixels = b->fill.change_pixels(view, passes, kAt, kTurn, now, was, &left);
    benchmark::DoNotOptimize(pixels);
  }
  state.counters["windows"] = pixels / (1280.0 * 720.0);
  state.SetLabel(row_label(state) + (spent ? " past the frame's boxes" : ""));
}

void change_rows(benchmark::internal::Benchmark *b) {
  // The fitted cape and the head of 20 000, each eye, each renderer, both frames.
  for (int model = 0; model < 2; model++)
    for (int eye = 0; eye < 4; eye++)
      for (int shader = 0; shader < 2; shader++)
        for (int spent = 0; spent < 2; spent++) b->Args({model, eye, shader, spent});
  b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_ModelFillChange)->Apply(change_rows);

// The tree's build from the meshes, once a model is put on, on the worker beside
// the frames (render/model_fill_builds.h).
void BM_ModelFillBuild(benchmark::State &state) {
  const int model = static_cast<int>(state.range(0));
  ObjShapeList *shapes = read_model(kModels[model].text(), kModels[model].scale);
  if (!shapes) {
    state.SkipWithError("the model did not load");
    return;
  }
  FillMesh drawn, shadow;
  fill_meshes_of(shapes, &drawn, &shadow);
  obj_model_free(shapes);
  ModelFill fill;
  StepGaps gaps;
  for (auto _ : state) {
    gaps.last = thread_cpu_ms();
    fill.build(drawn, shadow, 1, note_step, &gaps);
    gaps.at_step();
    benchmark::DoNotOptimize(fill.triangles());
  }
  state.counters["longest_step_ms"] = gaps.most;
  // What a tree holds once built, its copy of the meshes with it: the heap in use
  // with a new one built less without it.
  fill.clear();
  const size_t without = mallinfo2().uordblks;
  {
    ModelFill held;
    held.build(drawn, shadow, 1);
    state.counters["held_MiB"] = static_cast<double>(mallinfo2().uordblks - without) / (1 << 20);
  }
  state.SetLabel(kModels[model].what);
}
BENCHMARK(BM_ModelFillBuild)->DenseRange(0, static_cast<int>(std::size(kModels)) - 1)->Unit(benchmark::kMillisecond);

}  // namespace
