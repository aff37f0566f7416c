// The shader renderer's CPU work: every built-in mesh generated, welded (with
// tangents) and given its shadow volume, as its start-up does before uploading; a
// 10,000-triangle custom model welded by position and normal; and one scene's
// worth of shapes queued (512 fighter and 512 environment records), which must not
// allocate.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "render/render.h"
#include "render/shader/draw_records.h"
#include "render/shader/meshes.h"
#include "render/vertex_buffer.h"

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
