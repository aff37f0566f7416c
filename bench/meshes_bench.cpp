// The shader renderer's CPU work: every built-in mesh generated, welded (with
// tangents) and given its shadow volume, as its start-up does before uploading; a
// 10,000-triangle custom model welded by position and normal; a player's model of
// 20 000 triangles read, measured and built as a body part's mesh is (a smooth
// head, and a flat-shaded fan whose 20 000 normals meet at its centre, which a
// search of the centre's cell alone took 0.7 s to weld); and one scene's worth of
// shapes queued (512 fighter and 512 environment records), which must not
// allocate.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "obj_model/obj_model.h"
#include "render/render.h"
#include "render/shader/draw_records.h"
#include "render/shader/meshes.h"
#include "render/vertex_buffer.h"
#include "support/player_folders.h"

namespace {

void build_cpu(std::vector<MeshVertex> *t, int flags, VertexBuffer *vb) {
  const int n = static_cast<int>(t->size() / 3);
  weld_mesh(vb, t->data(), MESH_VERTEX_STRIDE, n, flags);
  if (flags & MESH_OPEN) {
    weld_mesh(vb, t->data(), MESH_VERTEX_STRIDE, n, 0);
    return;
  }
  std::vector<ShadowVertex> sv;
  std::vector<uint16_t> si;
  make_shadow_volume(t->data(), MESH_VERTEX_STRIDE, n, &sv, &si);
  benchmark::DoNotOptimize(si.data());
}

void BM_BuiltInMeshes(benchmark::State &state) {
  VertexBuffer vb;
  vertex_buffer_init(&vb);
  std::vector<MeshVertex> t;
  for (auto _ : state) {
    for (int level = 1; level <= 4; level++) {
      t.clear();
      make_sphere_triangles(level, &t);
      build_cpu(&t, MESH_WELD_UV, &vb);
      t.clear();
      make_capsule_triangles(level, &t);
      build_cpu(&t, MESH_WELD_UV, &vb);
      for (int variant = 0; variant < 4; variant++) {
        t.clear();
        make_half_sphere_triangles(variant, level, &t);
        build_cpu(&t, MESH_WELD_UV, &vb);
      }
    }
    for (bool fine : {false, true}) {
      t.clear();
      make_box_triangles(fine, &t);
      build_cpu(&t, MESH_WELD_NORMAL, &vb);
    }
    t.clear();
    make_sky_dome_triangles(&t);
    build_cpu(&t, MESH_OPEN | MESH_WELD_UV, &vb);
  }
  vertex_buffer_free(&vb);
}
BENCHMARK(BM_BuiltInMeshes)->Unit(benchmark::kMillisecond);

// A closed grid-like surface of 10,000 triangles, shared corners welded.
void BM_CustomModel10k(benchmark::State &state) {
  std::vector<MeshVertex> t;
  const int side = 50;  // 50 x 100 quads
  for (int i = 0; i < side; i++)
    for (int j = 0; j < 2 * side; j++) {
      auto at = [](int a, int b) {
        MeshVertex v{};
        const float th = static_cast<float>(b) * 0.0628f;
        v.pos[0] = std::cos(th) * (1.0f + 0.02f * static_cast<float>(a));
        v.pos[1] = std::sin(th);
        v.pos[2] = 0.05f * static_cast<float>(a);
        v.normal[0] = std::cos(th);
        v.normal[1] = std::sin(th);
        v.u = static_cast<float>(b) / 100.0f;
        v.v = static_cast<float>(a) / 50.0f;
        return v;
      };
      for (const MeshVertex &v : {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j + 1),
                                  at(i + 1, j), at(i, j)})
        t.push_back(v);
    }
  VertexBuffer vb;
  vertex_buffer_init(&vb);
  for (auto _ : state) {
    weld_mesh(&vb, t.data(), MESH_VERTEX_STRIDE, static_cast<int>(t.size() / 3),
              MESH_OPEN | MESH_WELD_NORMAL);
    weld_mesh(&vb, t.data(), MESH_VERTEX_STRIDE, static_cast<int>(t.size() / 3), MESH_OPEN);
  }
  state.counters["welded"] = vb.reserved;
  vertex_buffer_free(&vb);
}
BENCHMARK(BM_CustomModel10k)->Unit(benchmark::kMillisecond);

// A flat-shaded fan of triangles around one centre, each with a normal of its own
// spread over the sphere: every corner at the centre a vertex apart.
std::string fan_obj(int triangles) {
  std::string text = "v 0 0 0\n";
  char line[128];
  for (int i = 0; i < triangles; i++) {
    const double a = 2 * M_PI * i / triangles;
    snprintf(line, sizeof line, "v %.6f %.6f 0\n", 0.1 * std::cos(a), 0.1 * std::sin(a));
    text += line;
  }
  for (int i = 0; i < triangles; i++) {
    const double z = 1 - 2.0 * (i + 0.5) / triangles, r = std::sqrt(1 - z * z), turn = i * 2.39996323;
    snprintf(line, sizeof line, "vn %.6f %.6f %.6f\n", r * std::cos(turn), r * std::sin(turn), z);
    text += line;
  }
  for (int i = 0; i < triangles; i++) {
    const int n = i + 1;
    snprintf(line, sizeof line, "f 1//%d %d//%d %d//%d\n", n, i + 2, n, (i + 1) % triangles + 2, n);
    text += line;
  }
  return text;
}

// A model file read as a player's folder is (its measure and bound with it), then
// its two meshes built on the CPU as RenderShader::build_custom_mesh builds them.
void BM_PlayerModelBuild(benchmark::State &state, const std::string &text) {
  const std::string path = "/tmp/bench_meshes_model_" + std::to_string(getpid()) + ".obj";
  std::ofstream(path) << text;
  VertexBuffer vb;
  vertex_buffer_init(&vb);
  long long vertices = 0;
  for (auto _ : state) {
    LoadStatus status;
    ObjShapeList *model = obj_model_load(path.c_str(), "/tmp", &status);
    if (!model) {
      state.SkipWithError(status.message);
      break;
    }
    std::vector<MeshVertex> corners;
    obj_model_mesh_vertices(model, &corners);
    const int triangles = static_cast<int>(corners.size() / 3);
    weld_mesh(&vb, corners.data(), MESH_VERTEX_STRIDE, triangles, MESH_OPEN | OBJ_MESH_WELD);
    vertices = vb.reserved;
    weld_mesh(&vb, corners.data(), MESH_VERTEX_STRIDE, triangles, MESH_OPEN);
    obj_model_free(model);
  }
  state.counters["vertices"] = static_cast<double>(vertices);
  vertex_buffer_free(&vb);
  std::remove(path.c_str());
}
BENCHMARK_CAPTURE(BM_PlayerModelBuild, smooth_head_20000, ball_obj(0.125, 100, 101, false))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlayerModelBuild, flat_fan_20000, fan_obj(20000))->Unit(benchmark::kMillisecond);

void BM_QueueAScene(benchmark::State &state) {
  auto q = std::make_unique<SceneQueues>();
  std::memset(q.get(), 0, sizeof *q);
  MeshPair meshes[4] = {};
  q->meshes.sphere_main = &meshes[0];
  q->meshes.capsule_main = &meshes[1];
  q->meshes.box = &meshes[2];
  const float rot[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  const float zero[3] = {0, 0, 0};
  const float sides[3] = {0.2f, 0.3f, 0.4f};
  current_colour[3] = 1.0f;
  for (auto _ : state) {
    scene_queues_reset(q.get());
    for (int i = 0; i < 512; i++) {
      const float pos[3] = {static_cast<float>(i) * 0.01f, 0, 1};
      if (i % 2)
        queue_capsule(q.get(), pos, zero, zero, rot, 2, 0.4f, 0.1f, nullptr, nullptr, QUEUE_BY_ALPHA);
      else
        queue_box(q.get(), pos, zero, zero, rot, sides, 0, nullptr, nullptr, QUEUE_BY_ALPHA);
      queue_sphere(q.get(), pos, zero, zero, rot, 0, 0.1f, nullptr, nullptr, 0);
    }
    benchmark::DoNotOptimize(q->body.count + q->environment.count);
  }
}
BENCHMARK(BM_QueueAScene)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
