// The trees of boxes over a renderer's models, built beside the frames
// (model_fill_builds.h).
#include "render/model_fill_builds.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

// A build handed to the worker: the meshes, the model's serial and its stop, which
// its slot sets when it no longer wants the tree (taken off, put on again, the
// builder's end).
struct FillJob {
  FillMesh drawn, shadow;
  long long serial = 0;
  std::shared_ptr<std::atomic<bool>> stop;
};
using FillDone = std::unique_ptr<ModelFill>;

FillDone build_tree(FillJob &job);
void drop_meshes(FillJob &job) { job = FillJob{}; }
void free_tree(FillDone &done) { done.reset(); }

// One worker for every renderer, so that a renderer's end never waits for a build
// in its hands: the renderer stops its builds and drops its tickets, and the worker
// frees what it built for them. The asks between a build's steps and the end's stop
// beside it, made before it and gone after it: the worker is joined (the end, or
// this record's own at the process's exit, which stops the build in its hands
// first) while they stand.
struct Builder {
  BesideFramesSteps steps;
  // Set by the end: every build stops, whichever slot's.
  std::atomic<bool> ending{false};
  BesideFrames<FillJob, FillDone> worker{{build_tree, drop_meshes, free_tree}};

  ~Builder() { end(); }
  void end() {
    worker.end([this] { steps.stop(ending); });
    ending.store(false, std::memory_order_relaxed);
  }
};

Builder &builder() {
  static Builder made;
  return made;
}

// ModelFill::build's go_on of a job in the worker's hands.
bool build_goes_on(void *with) {
  const FillJob &job = *static_cast<const FillJob *>(with);
  Builder &b = builder();
  return b.steps.ask([&job, &b] {
    return job.stop->load(std::memory_order_relaxed) || b.ending.load(std::memory_order_relaxed);
  });
}

// A stopped build leaves no tree: its ticket's slot no longer wants one.
FillDone build_tree(FillJob &job) {
  auto tree = std::make_unique<ModelFill>();
  if (!tree->build(std::move(job.drawn), std::move(job.shadow), job.serial, build_goes_on, &job)) tree.reset();
  return tree;
}

// Trees finished and taken from the worker whose slot has not asked since (a slot
// asks by its ticket, of whichever renderer it is).
std::vector<std::pair<BesideFramesTicket, FillDone>> &finished() {
  static std::vector<std::pair<BesideFramesTicket, FillDone>> trees;
  return trees;
}

}  // namespace

ModelFillBuilds::ModelFillBuilds(int slots) : slots_(static_cast<size_t>(std::max(0, slots))) {}

ModelFillBuilds::~ModelFillBuilds() {
  for (int slot = 0; slot < static_cast<int>(slots_.size()); slot++) clear(slot);
}

void ModelFillBuilds::start(int slot, FillMesh drawn, FillMesh shadow, long long serial) {
  if (slot < 0 || slot >= static_cast<int>(slots_.size()) || serial == 0) return;
  clear(slot);
  Slot &s = slots_[static_cast<size_t>(slot)];
  s.serial = serial;
  s.stop = std::make_shared<std::atomic<bool>>(false);
  s.ticket = builder().worker.queue(FillJob{std::move(drawn), std::move(shadow), serial, s.stop});
}

void ModelFillBuilds::clear(int slot) {
  if (slot < 0 || slot >= static_cast<int>(slots_.size())) return;
  Slot &s = slots_[static_cast<size_t>(slot)];
  if (s.ticket != 0) {
    builder().steps.stop(*s.stop);
    builder().worker.drop(s.ticket);
    auto &trees = finished();
    trees.erase(std::remove_if(trees.begin(), trees.end(), [&](const auto &t) { return t.first == s.ticket; }),
                trees.end());
  }
  s = Slot{};
}

void ModelFillBuilds::take_finished() {
  BesideFramesTicket ticket = 0;
  FillDone tree;
  while (builder().worker.take(&ticket, &tree)) finished().emplace_back(ticket, std::move(tree));
}

const ModelFill *ModelFillBuilds::tree(int slot, long long serial, bool *building) {
  *building = false;
  if (slot < 0 || slot >= static_cast<int>(slots_.size()) || serial == 0) return nullptr;
  Slot &s = slots_[static_cast<size_t>(slot)];
  if (s.ticket != 0) {
    take_finished();
    auto &trees = finished();
    for (auto it = trees.begin(); it != trees.end(); ++it) {
      if (it->first != s.ticket) continue;
      s.tree = std::move(it->second);
      s.ticket = 0;
      trees.erase(it);
      break;
    }
  }
  if (s.serial != serial) return nullptr;
  *building = s.ticket != 0;
  return s.tree ? s.tree.get() : nullptr;
}

bool ModelFillBuilds::building() { return builder().worker.busy() != 0; }

void ModelFillBuilds::end() { builder().end(); }

void ModelFillBuilds::hold(bool held_back) { builder().worker.hold(held_back); }

long long ModelFillBuilds::steps() { return builder().steps.asked(); }

void ModelFillBuilds::pause(long long from_step) { builder().steps.pause_from(from_step); }

bool ModelFillBuilds::paused(int limit_ms) { return builder().steps.paused(limit_ms); }

bool ModelFillBuilds::wait(int slot, int limit_ms) {
  if (slot < 0 || slot >= static_cast<int>(slots_.size()) || slots_[static_cast<size_t>(slot)].ticket == 0)
    return true;
  return builder().worker.wait(slots_[static_cast<size_t>(slot)].ticket, limit_ms);
}
