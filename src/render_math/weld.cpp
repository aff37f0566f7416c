// Welding corners into vertices (weld.h).
//
// Two look-ups stand in for the search of the welded list. A corner whose compared
// values equal an earlier corner's takes what that one took: the earlier one either
// found the first welded vertex it matches, and vertices welded since come after
// it, or became a vertex that this one matches before any other. Any other corner
// matches only welded vertices within the weld distance in each compared value, so
// in the cell it lies in or, when it lies within that distance of a cell's side,
// the cell beyond (cells are wider than twice the distance): at most two a
// coordinate. Each cell keeps its vertices in the order they were welded, so the
// first that matches in a cell is the cell's earliest, and the earliest of those is
// the list's. Cells of 1/128: smaller ones cost more look-ups a corner (a corner
// lies near a side more often), larger ones hold more vertices to compare.
#include "render_math/weld.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double CELLS_A_UNIT = 128.0;
// The weld distance with room for the float rounding of the distance, in cells: a
// match lies no farther than this from the corner along any coordinate.
constexpr double REACH_IN_CELLS = 0.0011 * CELLS_A_UNIT;
// Past this magnitude floats lie more than a cell apart: a match there has the same
// coordinate, and the cell is the value itself (apart from every rounded cell).
constexpr float EXACT_FROM = 4294967296.0f;  // 2^32
constexpr int64_t EXACT_CELLS = int64_t{1} << 50;

float distance_sq(const float a[3], const float b[3]) {
  const float dx = a[0] - b[0];
  const float dy = a[1] - b[1];
  const float dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// A float's value as an integer: equal for equal values (the two zeros alike).
uint32_t value_bits(float x) {
  const float y = x + 0.0f;  // -0 becomes +0
  uint32_t bits;
  std::memcpy(&bits, &y, sizeof bits);
  return bits;
}

// The cell of a coordinate, and the one beyond it a match may lie in (0: none, else
// -1 or +1).
int64_t cell_coordinate(float x, int *beyond) {
  *beyond = 0;
  if (!(std::fabs(x) < EXACT_FROM)) return EXACT_CELLS + value_bits(x);
  const double scaled = static_cast<double>(x) * CELLS_A_UNIT;
  const double cell = std::floor(scaled);
  const double within = scaled - cell;
  if (within < REACH_IN_CELLS) *beyond = -1;
  if (within > 1.0 - REACH_IN_CELLS) *beyond = 1;
  return static_cast<int64_t>(cell);
}

// A 64-bit mix of words, whose low bits place a slot.
template <typename Word, size_t N>
uint64_t hash_of(const Word (&words)[N]) {
  uint64_t h = 0x9e3779b97f4a7c15ULL;
  for (Word word : words) {
    h ^= static_cast<uint64_t>(word);
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 29;
  }
  return h;
}

constexpr size_t FIRST_SLOTS = 64;

// The table twice as large, every slot where a look-up from its hash finds it.
template <typename Slot, typename IsEmpty>
void grow_table(std::vector<Slot> *slots, const Slot &empty, IsEmpty is_empty) {
  std::vector<Slot> old(slots->size() * 2, empty);
  old.swap(*slots);
  const size_t mask = slots->size() - 1;
  for (const Slot &slot : old) {
    if (is_empty(slot)) continue;
    size_t i = slot.hash & mask;
    while (!is_empty((*slots)[i])) i = (i + 1) & mask;
    (*slots)[i] = slot;
  }
}

}  // namespace

bool weld_match(const MeshVertex &a, const MeshVertex &b, int flags) {
  if (!(distance_sq(a.pos, b.pos) <= MESH_WELD_DISTANCE_SQ)) return false;
  if ((flags & MESH_WELD_NORMAL) && !(distance_sq(a.normal, b.normal) <= MESH_WELD_DISTANCE_SQ))
    return false;
  if ((flags & MESH_WELD_UV) && !(a.u == b.u && a.v == b.v)) return false;
  return true;
}

VertexWelder::VertexWelder(int capacity, int flags) : flags_(flags) {
  const size_t n = capacity > 0 ? static_cast<size_t>(capacity) : 0;
  welded_.reserve(n);
  next_.reserve(n);
  cells_.assign(FIRST_SLOTS, CellSlot{0, -1, -1});
  seen_.assign(FIRST_SLOTS, SeenSlot{0, Value{}, -1});
  around_.reserve(64);
}

VertexWelder::Cell VertexWelder::cell_of(const MeshVertex &v) const {
  Cell cell{};
  int beyond;
  for (int i = 0; i < 3; i++) cell.k[i] = cell_coordinate(v.pos[i], &beyond);
  if (flags_ & MESH_WELD_NORMAL) {
    for (int i = 0; i < 3; i++) cell.k[3 + i] = cell_coordinate(v.normal[i], &beyond);
  }
  if (flags_ & MESH_WELD_UV) {
    cell.k[6] = value_bits(v.u);
    cell.k[7] = value_bits(v.v);
  }
  return cell;
}

void VertexWelder::cells_around(const MeshVertex &v) {
  around_.clear();
  around_.push_back(cell_of(v));
  const int coordinates = flags_ & MESH_WELD_NORMAL ? 6 : 3;
  for (int i = 0; i < coordinates; i++) {
    int beyond;
    cell_coordinate(i < 3 ? v.pos[i] : v.normal[i - 3], &beyond);
    if (beyond == 0) continue;
    // Every cell so far, and the same one step beyond along this coordinate.
    const size_t so_far = around_.size();
    for (size_t c = 0; c < so_far; c++) {
      Cell next = around_[c];
      next.k[i] += beyond;
      around_.push_back(next);
    }
  }
}

VertexWelder::CellSlot &VertexWelder::cell_slot(const Cell &cell, uint64_t hash) {
  const size_t mask = cells_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    CellSlot &slot = cells_[i];
    if (slot.first == -1) return slot;
    if (slot.hash == hash && cell_of(welded_[static_cast<size_t>(slot.first)]) == cell) return slot;
  }
}

VertexWelder::SeenSlot &VertexWelder::seen_slot(const Value &value, uint64_t hash) {
  const size_t mask = seen_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    SeenSlot &slot = seen_[i];
    if (slot.index == -1 || (slot.hash == hash && slot.value == value)) return slot;
  }
}

void VertexWelder::grow_cells() {
  grow_table(&cells_, CellSlot{0, -1, -1}, [](const CellSlot &slot) { return slot.first == -1; });
}

void VertexWelder::grow_seen() {
  grow_table(&seen_, SeenSlot{0, Value{}, -1}, [](const SeenSlot &slot) { return slot.index == -1; });
}

int VertexWelder::find_or_add(const MeshVertex &v) {
  // A corner that does not match itself matches nothing: a position, or a compared
  // normal, that is not finite, or compared texture coordinates that are not numbers.
  const bool matchable = weld_match(v, v, flags_);
  Value value{};
  uint64_t value_hash = 0;
  if (matchable) {
    for (int i = 0; i < 3; i++) value.bits[i] = value_bits(v.pos[i]);
    if (flags_ & MESH_WELD_NORMAL) {
      for (int i = 0; i < 3; i++) value.bits[3 + i] = value_bits(v.normal[i]);
    }
    if (flags_ & MESH_WELD_UV) {
      value.bits[6] = value_bits(v.u);
      value.bits[7] = value_bits(v.v);
    }
    value_hash = hash_of(value.bits);
    const SeenSlot &seen = seen_slot(value, value_hash);
    if (seen.index != -1) return seen.index;
  }
  int best = -1;
  if (matchable) {
    cells_around(v);
    for (const Cell &cell : around_) {
      const CellSlot &chain = cell_slot(cell, hash_of(cell.k));
      for (int w = chain.first; w != -1 && (best == -1 || w < best); w = next_[static_cast<size_t>(w)]) {
        if (weld_match(welded_[static_cast<size_t>(w)], v, flags_)) {
          best = w;
          break;
        }
      }
    }
  }
  if (best == -1) {
    best = static_cast<int>(welded_.size());
    welded_.push_back(v);
    next_.push_back(-1);
    if (matchable) {
      if (2 * (cells_used_ + 1) > cells_.size()) grow_cells();
      const Cell cell = cell_of(v);
      const uint64_t hash = hash_of(cell.k);
      CellSlot &chain = cell_slot(cell, hash);
      if (chain.first == -1) {
        chain = CellSlot{hash, best, best};
        cells_used_++;
      } else {
        next_[static_cast<size_t>(chain.last)] = best;
        chain.last = best;
      }
    }
  }
  if (matchable) {
    if (2 * (seen_used_ + 1) > seen_.size()) grow_seen();
    seen_slot(value, value_hash) = SeenSlot{value_hash, value, best};
    seen_used_++;
  }
  return best;
}
