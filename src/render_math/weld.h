// Welding a mesh's corners into shared vertices: the rule the shader renderer's
// meshes are built by (render/shader/meshes.h), and by which the body-part model
// loader counts the vertices a model's mesh would hold (obj_model). No GL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A corner as the mesh builders hand it over: 32 bytes.
struct MeshVertex {
  float pos[3];
  float normal[3];
  float u, v;
};
static_assert(sizeof(MeshVertex) == 32, "mesh vertices are handed over with a 32-byte stride");

// What else a corner must share with a welded vertex to be it: its normal (within the
// weld distance), its texture coordinates (exactly).
constexpr int MESH_WELD_NORMAL = 0x1;
constexpr int MESH_WELD_UV = 0x2;

// Vertices closer than this (squared) are one.
constexpr float MESH_WELD_DISTANCE_SQ = 1.0000001e-6f;

// The most vertices a mesh of 16-bit indices addresses.
constexpr int MESH_MAX_VERTICES = 65536;

// Corners in order, each taking the first earlier welded vertex it matches (its
// position within the weld distance, and with the flags its normal within it and
// its texture coordinates equal), or becoming a welded vertex of its own. A corner
// whose position, or compared normal, is not finite, or whose compared texture
// coordinates are not numbers, matches nothing.
//
// The result is that of searching the welded list from its start for every corner,
// at a cost that does not grow with the list: a corner of a value met before takes
// what that one took (one look-up), and any other looks only at the welded vertices
// of the cells around it, cells of 1/128 in position and, with MESH_WELD_NORMAL, in
// normal too (vertices that weld apart differ by more than the weld distance in one
// or the other, so a cell holds few of them: many normals at one corner of a fan
// lie in cells of their own).
class VertexWelder {
 public:
  VertexWelder(int capacity, int flags);
  // The welded index of v, appending it when nothing matches.
  int find_or_add(const MeshVertex &v);
  const std::vector<MeshVertex> &welded() const { return welded_; }

 private:
  // A cell: its rounded coordinates (exact past where floats are a cell apart).
  struct Cell {
    int64_t k[8];
    bool operator==(const Cell &) const = default;
  };
  // A corner's compared values, exactly.
  struct Value {
    uint32_t bits[8];
    bool operator==(const Value &) const = default;
  };
  // Open-addressed tables, grown at half full: a cell's welded vertices, first and
  // last (next_ chains them in order; the cell is its first vertex's), and the
  // welded index each value met took.
  struct CellSlot {
    uint64_t hash;
    int first;  // -1: empty
    int last;
  };
  struct SeenSlot {
    uint64_t hash;
    Value value;
    int index;  // -1: empty
  };

  Cell cell_of(const MeshVertex &v) const;
  // The cells a match of v may lie in, into around_: at most two a compared
  // coordinate.
  void cells_around(const MeshVertex &v);
  // The slot of cell, or the empty one where it would go.
  CellSlot &cell_slot(const Cell &cell, uint64_t hash);
  SeenSlot &seen_slot(const Value &value, uint64_t hash);
  void grow_cells();
  void grow_seen();

  int flags_;
  std::vector<MeshVertex> welded_;
  std::vector<int> next_;
  std::vector<CellSlot> cells_;
  size_t cells_used_ = 0;
  std::vector<SeenSlot> seen_;
  size_t seen_used_ = 0;
  std::vector<Cell> around_;
};

// Whether two corners weld, by the rule above.
bool weld_match(const MeshVertex &a, const MeshVertex &b, int flags);
