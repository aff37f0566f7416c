// The pick handler on a started local game, against one frame step of the same
// world in the same run: a motion over the selected fighter (the cost paid on every
// pointer move and every camera-key pass) and a press whose ray crosses both
// fighters; compare the medians of the three. Needs no window: the ray's points
// are computed from the fighters' joints.
#include <benchmark/benchmark.h>

#include "bench_stats.h"
#include <ode/ode.h>

#include <algorithm>
#include <vector>

#include "app/mouse.h"
#include "app/sim_events_install.h"
#include "frame_step_bench.h"
#include "sim/records.h"
#include "sim/step.h"

// The fighters' joint spheres sit at an offset inside their transforms.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

void shape_centre(dGeomID geom, double out[3]) {
  const dReal *p = dGeomGetPosition(geom);
  for (int i = 0; i < 3; i++) out[i] = p[i];
  if (dGeomGetClass(geom) != dGeomTransformClass) return;
  dGeomID inner = dGeomTransformGetGeom(geom);
  if (!inner) return;
  const dReal *o = dGeomGetPosition(inner);
  const dReal *r = dGeomGetRotation(geom);
  for (int i = 0; i < 3; i++) out[i] += r[i * 4] * o[0] + r[i * 4 + 1] * o[1] + r[i * 4 + 2] * o[2];
}

// A ray from dy along y before the joint's sphere through its centre.
void ray_through(int fighter, int joint, double dy, double from[3], double to[3]) {
  double c[3];
  shape_centre(players[fighter].joint_geom[joint], c);
  from[0] = c[0];
  from[1] = c[1] + dy;
  from[2] = c[2];
  to[0] = c[0];
  to[1] = c[1] - dy;
  to[2] = c[2];
}

void BM_StepFrame(benchmark::State &state) { run_live_frames(state); }
BENCHMARK(BM_StepFrame)->Unit(benchmark::kMicrosecond)->Apply(repeated<5>);

void BM_PickMotion(benchmark::State &state) {
  start_bench_game();
  double from[3];
  double to[3];
  // From fighter 0's own side (+y) through its right knee.
  ray_through(0, JOINT_R_KNEE, 4.0, from, to);
  for (auto _ : state) handle_pick(0, 0, from, to, 0, 0);
}
BENCHMARK(BM_PickMotion)->Unit(benchmark::kMicrosecond)->Apply(repeated<5>);

void BM_PickPressTwoCandidates(benchmark::State &state) {
  start_bench_game();
  double from[3];
  double to[3];
  // From fighter 1's side (-y): its left elbow, with fighter 0's right elbow behind.
  ray_through(1, JOINT_L_ELBOW, -4.0, from, to);
  for (auto _ : state) handle_pick(0, 1, from, to, 0, 0);
}
BENCHMARK(BM_PickPressTwoCandidates)->Unit(benchmark::kMicrosecond)->Apply(repeated<5>);

}  // namespace

int main(int argc, char **argv) { return run_headless_benchmarks(argc, argv, install_sim_events); }
