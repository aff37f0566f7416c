// The world rebuild every online game pays, and the bare physics step of the
// default two-fighter world that the game's frame step is measured against.
#include <benchmark/benchmark.h>

#include "sim/game_state.h"
#include "sim/ode_setup.h"
#include "sim/records.h"
#include "sim/world.h"

static void near_callback(void *, dGeomID a, dGeomID b) {
  dContact contacts[8];
  int n = dCollide(a, b, 8, &contacts[0].geom, sizeof(dContact));
  for (int i = 0; i < n; i++) {
    contacts[i].surface.mode = dContactBounce;
    contacts[i].surface.mu = 0.3;
    contacts[i].surface.bounce = 0.1;
    dJointID c = dJointCreateContact(get_world(), get_contact_group(), &contacts[i]);
    dJointAttach(c, dGeomGetBody(a), dGeomGetBody(b));
  }
}

static void BM_WorldRebuild(benchmark::State &state) {
  for (auto _ : state) {
    destroy_world();
    init_default_world();
  }
}
BENCHMARK(BM_WorldRebuild)->Unit(benchmark::kMicrosecond);

// Both fighters are built on the same spot; until the engage placement stands them
// apart, the bench moves fighter 1 two units along y so they do not start inside
// each other.
static void separate_fighters() {
  for (int b = 0; b < NUM_BODIES; b++) {
    const dReal *p = dBodyGetPosition(players[1].body[b]);
    dBodySetPosition(players[1].body[b], p[0], p[1] - 2.0, p[2]);
  }
}

static void BM_BarePhysicsStep(benchmark::State &state) {
  destroy_world();
  init_default_world();
  separate_fighters();
  dWorldSetGravity(get_world(), 0, 0, -9.82);
  for (auto _ : state) {
    dSpaceCollide(get_main_space(), nullptr, near_callback);
    dWorldStep(get_world(), 0.006);
    dJointGroupEmpty(get_contact_group());
  }
}
BENCHMARK(BM_BarePhysicsStep)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
  ode_startup();
  init_game_state();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  destroy_world();
  free_game_state();
  ode_shutdown();
  return 0;
}
