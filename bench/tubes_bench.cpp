// The tube sweep over one fighter's full hair: 16 strands of 10 segments with the
// largest cross-section the customisation allows (10 slices, 11 contour points)
// and the default texture mode 10, bent as a settled strand hangs.
// - tube_extrude_mesh into one array, what a shader renderer pays when every strand
//   moved (target: at most 0.5 ms for the 16 strands), in mode 10 and, for
//   comparison, in mode 0 (no texture coordinates);
// - tube_extrude_gl of the same strands, what the fixed-function renderer pays per
//   frame (report only: it depends on the GL driver).
// Both run in a GL context, since the texture generators set GL's current texture
// coordinate in both outputs; needs an X display (xvfb-run works), without one the
// benchmarks report an error instead of numbers.
#include <GL/glew.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include "bench_stats.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench_gl.h"
#include "render/tubes.h"

namespace {

BenchGlWindow gl;

constexpr int kStrands = 16;
constexpr int kSegments = 10;
constexpr int kSlices = 10;
constexpr int kPoints = kSegments + 2;
constexpr int kContour = kSlices + 1;
constexpr int kRecords = 6 * kContour * (kPoints - 3) + 6 * (kContour - 2);

struct Hair {
  double contour[kContour][2];
  double polyline[kStrands][kPoints][3];
  double transforms[kStrands][kPoints][2][3];
};

// Roots spread over a head of radius 0.2 at (0, 0, 1.7); each strand leaves its
// root sideways and curls down in links of 0.03.
void make_hair(Hair *h) {
  for (int k = 0; k < kContour; k++) {
    const double a = 2.0 * M_PI * (k % kSlices) / kSlices;
    h->contour[k][0] = std::cos(a);
    h->contour[k][1] = std::sin(a);
  }
  for (int s = 0; s < kStrands; s++) {
    const double phi = 2.0 * M_PI * s / kStrands;
    double p[3] = {0.2 * std::cos(phi), 0.2 * std::sin(phi), 1.75};
    for (int i = 0; i < kPoints; i++) {
      if (i >= 2) {
        const double bend = 0.25 * (i - 1);
        p[0] += 0.03 * std::cos(phi) * std::cos(bend);
        p[1] += 0.03 * std::sin(phi) * std::cos(bend);
        p[2] -= 0.03 * std::sin(bend);
      }
      for (int j = 0; j < 3; j++) h->polyline[s][i][j] = p[j];
      const double r = 0.02 - 0.0015 * i;
      const double m[2][3] = {{r, 0, 0}, {0, r, 0}};
      for (int a = 0; a < 2; a++)
        for (int b = 0; b < 3; b++) h->transforms[s][i][a][b] = m[a][b];
    }
  }
}

void BM_TubeMesh16Strands(benchmark::State &state) {
  if (!gl.context) {
    state.SkipWithError("no GL context (run under an X display)");
    return;
  }
  static Hair hair;
  make_hair(&hair);
  std::vector<TubeVertex> out(static_cast<size_t>(kStrands) * kRecords);
  const double up[3] = {0, 0, 1};
  tube_select_context(static_cast<int>(state.range(0)));
  int written = 0;
  for (auto _ : state) {
    written = 0;
    for (int s = 0; s < kStrands; s++)
      written += tube_extrude_mesh(kContour, hair.contour, hair.contour, up, kPoints,
                                   hair.polyline[s], hair.transforms[s], &out[s * kRecords],
                                   kRecords);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["records"] = written;
}
BENCHMARK(BM_TubeMesh16Strands)->Arg(TUBE_TEX_CONTOUR_NORMAL_CYLINDER)->Arg(TUBE_TEX_NONE)->Unit(benchmark::kMicrosecond)->Apply(repeated<5>);

void BM_TubeGl16Strands(benchmark::State &state) {
  if (!gl.context) {
    state.SkipWithError("no GL context (run under an X display)");
    return;
  }
  static Hair hair;
  make_hair(&hair);
  const double up[3] = {0, 0, 1};
  tube_select_context(TUBE_TEX_CONTOUR_NORMAL_CYLINDER);
  for (auto _ : state) {
    for (int s = 0; s < kStrands; s++)
      tube_extrude_gl(kContour, hair.contour, hair.contour, up, kPoints, hair.polyline[s],
                      hair.transforms[s]);
    glFinish();
  }
}
BENCHMARK(BM_TubeGl16Strands)->Unit(benchmark::kMicrosecond)->Apply(repeated<5>);

}  // namespace

int main(int argc, char **argv) {
  open_bench_gl_window(&gl, "tubes bench", 64, 64);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  close_bench_gl_window(&gl);
  SDL_Quit();
  return 0;
}
