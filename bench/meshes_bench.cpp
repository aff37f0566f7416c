// The shader renderer's CPU work: every built-in mesh generated, welded (with
// tangents) and given its shadow volume, as its start-up does before uploading; a
// 10,000-triangle custom model welded by position and normal; a player's model of
// 20 000 triangles read, measured and built as a body part's mesh is (a smooth
// head, and a flat-shaded fan whose 20 000 normals meet at its centre, which a
// search of the centre's cell alone took 0.7 s to weld); and one scene's worth of
// shapes queued (512 fighter and 512 environment records), which must not
// allocate. The weld of a smart-UV-unwrapped head of 20 000 triangles worn plain and
// worn textured (BM_HeadWeld), and the loader's count of what a mesh of a model
// past the corners a mesh holds would hold (BM_PlayerModelBuild's heads of 40 000).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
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

// A head as Blender exports a UV sphere smooth-shaded after Smart UV Project: each
// position and normal once (a pole one position), 2 x sides x (rings - 1)
// triangles, its faces cut into islands of island x island squares, each island its
// own place in the texture, so that every corner on an island's edge has one
// texture coordinate for each island it lies on (and a pole one for each triangle
// there). 100 x 101 in islands of 10 is a head of 20 000 triangles whose textured
// mesh holds 12 300 vertices against 10 002 plain (23 % more), as Blender 3.4's
// own Smart UV Project of a head of 20 000 gives 5 to 24 % more, exported with its
// OBJ exporter (MEASURED: a UV sphere 10 474 against 10 002, an ico sphere 10 736
// against 10 242, a subdivided monkey decimated to 20 000 12 299 against 10 156;
// flat-shaded, each as many vertices textured as plain, at most its corners).
std::string unwrapped_head_obj(double radius, int sides, int rings, int island) {
  std::string v, vt, vn, f;
  char line[160];
  // Positions: the north pole, the rings' points, the south pole.
  auto point = [&](double t, double p) {
    const double n[3] = {std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t)};
    snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", radius * n[0], radius * n[1], radius * n[2]);
    v += line;
    snprintf(line, sizeof line, "vn %.4f %.4f %.4f\n", n[0], n[1], n[2]);
    vn += line;
  };
  point(0, 0);
  for (int i = 1; i < rings; i++)
    for (int j = 0; j < sides; j++) point(M_PI * i / rings, 2 * M_PI * j / sides);
  point(M_PI, 0);
  auto position = [&](int i, int j) { return i == 0 ? 1 : i == rings ? 2 + (rings - 1) * sides : 2 + (i - 1) * sides + j % sides; };
  // The islands in a square of cells across the texture; a corner's coordinate
  // within its island's cell, made once for each island it lies on.
  const int across = (sides + island - 1) / island, down = (rings + island - 1) / island;
  const int cells = std::max(across, down);
  std::map<std::tuple<int, int, int>, int> made;
  auto texcoord = [&](int cell_i, int cell_j, int i, double j) {
    const auto key = std::make_tuple(cell_i * across + cell_j, i, static_cast<int>(2 * j));
    const auto found = made.find(key);
    if (found != made.end()) return found->second;
    const double u = (cell_j + 0.05 + 0.9 * (j - cell_j * island) / island) / cells;
    const double w = (cell_i + 0.05 + 0.9 * (i - cell_i * island) / island) / cells;
    snprintf(line, sizeof line, "vt %.6f %.6f\n", u, w);
    vt += line;
    const int index = static_cast<int>(made.size()) + 1;
    made[key] = index;
    return index;
  };
  auto face = [&](int ci, int cj, std::initializer_list<std::pair<int, double>> corners) {
    std::string text = "f";
    for (const auto &[i, j] : corners) {
      const int p = position(i, static_cast<int>(j));
      snprintf(line, sizeof line, " %d/%d/%d", p, texcoord(ci, cj, i, j), p);
      text += line;
    }
    f += text + "\n";
  };
  for (int i = 0; i < rings; i++)
    for (int j = 0; j < sides; j++) {
      const int ci = i / island, cj = j / island;
      if (i == 0) {
        face(ci, cj, {{0, j + 0.5}, {1, j}, {1, j + 1}});
      } else if (i == rings - 1) {
        face(ci, cj, {{i, j}, {rings, j + 0.5}, {i, j + 1}});
      } else {
        face(ci, cj, {{i, j}, {i + 1, j}, {i + 1, j + 1}});
        face(ci, cj, {{i, j}, {i + 1, j + 1}, {i, j + 1}});
      }
    }
  return "o head\n" + v + vt + vn + "s 1\n" + f;
}

// The same model written corner by corner, as some exporters write one: every
// face's corners their own v, vt and vn lines (the file names no value twice, and
// only a weld of its corners tells how many vertices its mesh holds).
std::string corner_by_corner(const std::string &obj) {
  std::vector<std::string> v, vt, vn;
  std::string out, faces;
  std::istringstream in(obj);
  int corners = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    const std::string rest = line.size() > kind.size() ? line.substr(kind.size()) : "";
    if (kind == "v") v.push_back(rest);
    if (kind == "vt") vt.push_back(rest);
    if (kind == "vn") vn.push_back(rest);
    if (kind != "f") continue;
    std::string face = "f";
    for (std::string corner; words >> corner;) {
      int p = 0, t = 0, n = 0;
      sscanf(corner.c_str(), "%d/%d/%d", &p, &t, &n);
      // Appended piece by piece: GCC 12 warns falsely on "literal" + string.
      for (const auto &[kind_of, values] : {std::pair{"v", &v}, std::pair{"vt", &vt}, std::pair{"vn", &vn}}) {
        const int index = kind_of[1] == '\0' ? p : kind_of[1] == 't' ? t : n;
        out.append(kind_of).append((*values)[static_cast<size_t>(index - 1)]).append("\n");
      }
      corners++;
      char named[48];
      snprintf(named, sizeof named, " %d/%d/%d", corners, corners, corners);
      face += named;
    }
    faces += face + "\n";
  }
  return out + faces;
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
// Past the corners a mesh holds, the loader counts what the mesh would: a head of
// 40 000 triangles as exported names each value once (its distinct corners
// counted); written corner by corner, its corners are welded both ways.
BENCHMARK_CAPTURE(BM_PlayerModelBuild, unwrapped_head_40000, unwrapped_head_obj(0.125, 100, 201, 10))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlayerModelBuild, corner_by_corner_head_40000,
                  corner_by_corner(unwrapped_head_obj(0.125, 100, 201, 10)))
    ->Unit(benchmark::kMillisecond);

// The weld of a body part's drawing mesh for a head of 20 000 triangles smart-UV
// unwrapped (unwrapped_head_obj), worn plain (by position and normal) and worn
// textured (by texture coordinate too): the corners welded, the tangents and the
// arrays of weld_mesh, as build_custom_mesh does before the upload. `vertices` is
// what the mesh holds.
void BM_HeadWeld(benchmark::State &state) {
  const bool textured = state.range(0) != 0;
  const std::string path = "/tmp/bench_meshes_head_" + std::to_string(getpid()) + ".obj";
  std::ofstream(path) << unwrapped_head_obj(0.125, 100, 101, 10);
  LoadStatus status;
  ObjShapeList *model = obj_model_load(path.c_str(), "/tmp", &status);
  std::remove(path.c_str());
  if (!model) {
    state.SkipWithError(status.message);
    return;
  }
  std::vector<MeshVertex> corners;
  obj_model_mesh_vertices(model, &corners);
  obj_model_free(model);
  VertexBuffer vb;
  vertex_buffer_init(&vb);
  for (auto _ : state)
    weld_mesh(&vb, corners.data(), MESH_VERTEX_STRIDE, static_cast<int>(corners.size() / 3),
              MESH_OPEN | obj_mesh_weld(textured));
  state.counters["vertices"] = vb.reserved;
  state.counters["triangles"] = static_cast<double>(corners.size() / 3);
  vertex_buffer_free(&vb);
}
BENCHMARK(BM_HeadWeld)->ArgName("textured")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
