// The trees of boxes over a renderer's body-part models (model_fill.h), built
// beside the frames. A renderer hands a model's meshes over as it puts the model
// on (build_custom_mesh), and the worker builds its tree (66 M instructions for a
// head of 20 000 triangles, 0.7 s for 259 200, bench/model_fill_bench.cpp) while
// the frames go on; an ask before it is done is told so, and counts a bound that
// needs no tree (render/facade.h). Started at the put-on rather than at the first
// ask, which comes in the frame that draws a script's change: a tree begun then
// would leave that change's first frames to the bound without one, which near the
// eye takes every triangle over the window and stops an ordinary helper. The
// worker holds its own copy of the meshes: a model freed or put on again while its
// tree is built is never read, and the tree built from it is dropped, never put
// on. A build no longer wanted (its model taken off or put on again, its renderer
// ended, the game's end) stops between two steps of its work (ModelFill::build's
// go_on), so that nothing waits for a tree at the worker's niced pace: a tree of a
// fighter's 262 144 triangles took 0.7 s there on a busy machine. No GL. Main
// thread.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "render/model_fill.h"
#include "sim/beside_frames.h"

class ModelFillBuilds {
 public:
  // Room for this many models (slots), each with no tree.
  explicit ModelFillBuilds(int slots);
  ~ModelFillBuilds();
  ModelFillBuilds(const ModelFillBuilds &) = delete;
  ModelFillBuilds &operator=(const ModelFillBuilds &) = delete;

  // Starts building slot's tree from the meshes of the model of serial (not 0);
  // the slot's tree and any build of it under way are dropped.
  void start(int slot, FillMesh drawn, FillMesh shadow, long long serial);
  // Drops slot's tree and any build of it under way.
  void clear(int slot);
  // Slot's tree, built from the model of serial, taking what the worker finished
  // first; null when there is none, building then true while it is being built.
  const ModelFill *tree(int slot, long long serial, bool *building);

  // True while the worker has a build queued or in its hands, of any renderer's
  // models (tests and benchmarks wait for the trees by it).
  static bool building();
  // The game's end: every build, queued or in the worker's hands, of any renderer,
  // stopped and the worker joined within a step of the build in its hands
  // (MODEL_FILL_BUILD_STEP), never waited for to its end; before the window goes.
  // A renderer left standing gets no tree for what it had started; the next start
  // starts the worker again.
  static void end();
  // For tests: while held, the worker starts no build; and the wait for slot's
  // build under way (limit_ms < 0: as long as it takes), true when none is.
  static void hold(bool held_back);
  bool wait(int slot, int limit_ms);
  // For tests: the asks between builds' steps since the start, the first numbered
  // 1; from the ask numbered from_step on (negative: none), the worker waits at each
  // ask until let go or its build is stopped; and whether it waits at one, waiting
  // for that at most limit_ms (sim/beside_frames.h, BesideFramesSteps).
  static long long steps();
  static void pause(long long from_step);
  static bool paused(int limit_ms);

 private:
  struct Slot {
    BesideFramesTicket ticket = 0;  // its build under way, 0 while none
    long long serial = 0;           // the model it is built from
    std::shared_ptr<std::atomic<bool>> stop;  // set when its build is no longer wanted
    std::unique_ptr<ModelFill> tree;
  };
  void take_finished();

  std::vector<Slot> slots_;
};
