// The floor blood stains of the shader renderer, GL-free: which floor cells hold
// blood of which colour, the atlas patch each such cell owns, the stamps waiting to
// be painted into the atlas and the mesh of textured squares that shows the patches
// on the floor. flush_stains (stain_pass.cpp) paints and draws them.
//
// The floor is cut into square cells of 0.24 units; the 4096 x 4096 stain atlas
// into 128 x 128 patches of 32 x 32 texels, one per (cell, colour) pair. A stain
// is a main stamp and eight satellites, each a soft square splat clipped to the
// patches of the cells it touches, so a splat across a cell border joins up.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "render/shader/draw_records.h"

constexpr int STAIN_ATLAS_TEXELS = 4096;
constexpr int FLOOR_PATCH_ROW = 128;      // patches per atlas row
constexpr int FLOOR_PATCHES = FLOOR_PATCH_ROW * FLOOR_PATCH_ROW;  // 1..16383 used
constexpr float FLOOR_CELL_SIZE = 0.24f;  // 32 texels of 0.0075 units
constexpr float STAIN_TEXEL_SIZE = 0.0075f;
// Cell coordinates the cell key tells apart: -16384..16383 each way, that is the
// floor out to about 3900 units from the centre. Cells beyond are never stained.
constexpr int64_t FLOOR_CELL_LIMIT = 16384;
// The most cells one stamp visits along each axis. A splat is a few tenths of a
// unit across (two or three cells); a radius gone wild would otherwise visit its
// square's cells one by one for minutes. Past the cap the stamp keeps the cells
// nearest its centre.
constexpr int STAMP_MAX_CELLS = 16;

// A map key: the stain colour's code first, then the cell.
struct FloorCellKey {
  uint64_t colour_code;
  int64_t cell;
  bool operator<(const FloorCellKey &o) const {
    return colour_code != o.colour_code ? colour_code < o.colour_code : cell < o.cell;
  }
};

// Where patch p lies in the atlas (0..1) and the colour last painted into it.
struct FloorPatchUv {
  float u, v;
  uint64_t colour_code;
};

struct FloorStains {
  std::map<FloorCellKey, int32_t> cells;  // patch number, 0 = none yet
  FloorPatchUv patch_uvs[FLOOR_PATCHES] = {};
  int32_t next_patch = 0;                 // the last patch handed out
  std::vector<StainVertex> pending;       // stamp triangles not yet painted
  std::vector<FloorPatchVertex> patches;  // the patch squares on the floor
  bool patches_stale = false;             // a patch was handed out since the rebuild
};

// The patch origins, no cells, no stamps.
void floor_stains_init(FloorStains *s);
// Forgets every cell and pending stamp and restarts the patch numbers; the patch
// mesh stays until the next rebuild (it then shows an empty atlas).
void floor_stains_clear(FloorStains *s);

// The key of cell (cx, cy): ((cy + 16384) << 16) + ((cx + 16384) & 0xFFFF) in 64
// bits, so keys of cells inside the limit are distinct and never overflow.
int64_t floor_cell_key(int64_t cx, int64_t cy);
// The colour as red + 256 green + 65536 blue of components x 255, clamped to 0..1.
uint64_t stain_colour_code(const float colour[3]);

// One stain: the main stamp along 0.2 x vel (at most 2 long) and eight satellites
// scattered by random[0..15]. Input that is not finite is dropped whole.
void splat_floor_stain(FloorStains *s, const float pos[3], const float vel[3],
                       const float colour[3], const float random[16], float radius);
// One stamp of 1.3 x radius around centre (x, y): patches for its cells (patch
// numbers wrap from 16384 to 1 with "Floor patch buffer overflow\n") and six
// pending vertices per clipped cell. A patch handed out marks the patch mesh stale;
// splat_floor_stain and the painting rebuild it once (floor_stains_sync), not
// once per stamp, which would walk every cell again for each of a stain's nine.
void stamp_floor_stain(FloorStains *s, const float centre[2], const float direction[3],
                       const float colour[3], float radius);
// The patch mesh: two triangles per map entry in map order.
void rebuild_floor_patches(FloorStains *s);
// rebuild_floor_patches when a patch was handed out since the last rebuild.
void floor_stains_sync(FloorStains *s);
