// The trees of boxes over a renderer's models, built beside the frames
// (model_fill_builds.h).
#include "render/model_fill_builds.h"

#include <algorithm>
#include <utility>

namespace {

struct FillJob {
  FillMesh drawn, shadow;
  long long serial = 0;
};
using FillDone = std::unique_ptr<ModelFill>;

FillDone build_tree(FillJob &job) {
  auto tree = std::make_unique<ModelFill>();
  tree->build(std::move(job.drawn), std::move(job.shadow), job.serial);
  return tree;
}
void drop_meshes(FillJob &job) { job = FillJob{}; }
void free_tree(FillDone &done) { done.reset(); }

// One worker for every renderer, so that a renderer's end never waits for a
// build in its hands: the renderer drops its tickets and the worker frees what it
// built for them.
BesideFrames<FillJob, FillDone> &builder() {
  static BesideFrames<FillJob, FillDone> worker({build_tree, drop_meshes, free_tree});
  return worker;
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
  s.ticket = builder().queue(FillJob{std::move(drawn), std::move(shadow), serial});
}

void ModelFillBuilds::clear(int slot) {
  if (slot < 0 || slot >= static_cast<int>(slots_.size())) return;
  Slot &s = slots_[static_cast<size_t>(slot)];
  if (s.ticket != 0) {
    builder().drop(s.ticket);
    auto &trees = finished();
    trees.erase(std::remove_if(trees.begin(), trees.end(), [&](const auto &t) { return t.first == s.ticket; }),
                trees.end());
  }
  s = Slot{};
}

void ModelFillBuilds::take_finished() {
  BesideFramesTicket ticket = 0;
  FillDone tree;
  while (builder().take(&ticket, &tree)) finished().emplace_back(ticket, std::move(tree));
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

bool ModelFillBuilds::building() { return builder().busy() != 0; }

void ModelFillBuilds::hold(bool held_back) { builder().hold(held_back); }

bool ModelFillBuilds::wait(int slot, int limit_ms) {
  if (slot < 0 || slot >= static_cast<int>(slots_.size()) || slots_[static_cast<size_t>(slot)].ticket == 0)
    return true;
  return builder().wait(slots_[static_cast<size_t>(slot)].ticket, limit_ms);
}
