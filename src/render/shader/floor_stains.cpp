// Floor stains, GL-free: see floor_stains.h.
#include "render/shader/floor_stains.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "sim/colour.h"

namespace {

// Width of one patch in the atlas's 0..1 coordinates, 1/128; one patch covers exactly one floor
// cell.
constexpr float PATCH_WIDTH = 1.0f / FLOOR_PATCH_ROW;
// One texel in 0..1 atlas coordinates. The floor squares are inset by this much on each side, so
// they sample their own patch and not the one beside it.
constexpr float HALF_TEXEL = 1.0f / STAIN_ATLAS_TEXELS;
// The atlas's width in world units: 4096 texels of 0.0075.
constexpr float ATLAS_WORLD = STAIN_ATLAS_TEXELS * STAIN_TEXEL_SIZE;

bool finite3(const float v[3]) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// floor(w / 0.24) as the cell loops compute it, limited so it always fits.
int64_t cell_of(float w) {
  // Floor, not truncation, keeps cells left of zero apart: w = -0.1 gives -0.42 and so cell -1.
  // The clamps below lie at twice the cell limit, so a huge or infinite w converts without
  // overflow and still fails inside_limit. NaN must be rejected by the caller.
  const double c = std::floor(static_cast<double>(w) / STAIN_TEXEL_SIZE / 32.0);
  if (c < -2.0 * FLOOR_CELL_LIMIT) return -2 * FLOOR_CELL_LIMIT;
  if (c > 2.0 * FLOOR_CELL_LIMIT) return 2 * FLOOR_CELL_LIMIT;
  return static_cast<int64_t>(c);
}

// A cell range of at most STAMP_MAX_CELLS around the centre's cell.
void cap_range(int64_t centre, int64_t *lo, int64_t *hi) {
  // A span of up to 16 cells stays as it is. A wider one becomes centre - 8 to centre + 7, so
  // centre 10 gives 2..17.
  if (*hi - *lo < STAMP_MAX_CELLS) return;
  const int64_t half = STAMP_MAX_CELLS / 2;
  *lo = centre - half;
  *hi = centre + half - 1;
}

bool inside_limit(int64_t c) { return c >= -FLOOR_CELL_LIMIT && c < FLOOR_CELL_LIMIT; }

void put_stamp_vertex(std::vector<StainVertex> *out, float x, float y, const float dir[3],
                      float s, float t) {
  StainVertex v{};
  v.position[0] = x;
  v.position[1] = y;
  v.position[2] = 0.5f;
  std::memcpy(v.velocity, dir, sizeof v.velocity);
  v.local[0] = s;
  v.local[1] = t;
  v.local[2] = 0.03f;
  out->push_back(v);
}

}  // namespace

void floor_stains_init(FloorStains *s) {
  for (int p = 0; p < FLOOR_PATCHES; p++) {
    // Column and row come from integer arithmetic before the division: patch 130 is column 2, row
    // 1, so u = 2/128 and v = 1/128. Stamping relies on these origins, which clearing leaves in
    // place.
    s->patch_uvs[p].u = static_cast<float>(p % FLOOR_PATCH_ROW) / FLOOR_PATCH_ROW;
    s->patch_uvs[p].v = static_cast<float>(p / FLOOR_PATCH_ROW) / FLOOR_PATCH_ROW;
    s->patch_uvs[p].colour_code = 0;
  }
  s->cells.clear();
  s->next_patch = 0;
  s->pending.clear();
  s->patches.clear();
  s->patches_stale = false;
}

void floor_stains_clear(FloorStains *s) {
  s->cells.clear();
  s->next_patch = 0;
  s->pending.clear();
  s->patches_stale = false;
}

int64_t floor_cell_key(int64_t cx, int64_t cy) {
  // Shifting both coordinates by 16384 makes them non-negative, which lets rebuild_floor_patches
  // split the key again. Cell (-1, 2) becomes 16386 * 65536 + 16383.
  return (cy + FLOOR_CELL_LIMIT) * 65536 + ((cx + FLOOR_CELL_LIMIT) & 0xFFFF);
}

uint64_t stain_colour_code(const float colour[3]) {
  // Going through 32 unsigned bits keeps the upper half of the code zero.
  return static_cast<uint64_t>(
      static_cast<uint32_t>(pack_rgb_clamped(colour[0], colour[1], colour[2])));
}

void splat_floor_stain(FloorStains *s, const float pos[3], const float vel[3],
                       const float colour[3], const float random[16], float radius) {
  if (!finite3(pos) || !finite3(vel) || !finite3(colour) || !std::isfinite(radius)) return;
  for (int k = 0; k < 16; k++)
    if (!std::isfinite(random[k])) return;
  float d[3] = {0.2f * vel[0], 0.2f * vel[1], 0.2f * vel[2]};
  float len_sq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  // The length is recomputed after the limit because it also sets the size. Velocity (30, 0, 40)
  // gives (6, 0, 8), is cut to (1.2, 0, 1.6), and the length of 2 doubles the radius.
  if (len_sq > 4.0f) {
    const float scale = 2.0f / std::sqrt(len_sq);
    for (float &c : d) c *= scale;
    len_sq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  }
  // The speed counts the fall as well; the splat itself spreads on the floor only.
  const float speed = std::sqrt(len_sq);
  d[2] = 0.0f;
  const float size = (0.5f * speed + 1.0f) * radius;
  stamp_floor_stain(s, pos, d, colour, 1.2f * size);
  for (int k = 0; k < 8; k++) {
    // Each satellite takes its x from the first eight random values and its y from the last eight.
    // With d = (1.2, 0), size 0.2 and randoms 0.75 and 0.25, o is (1.45, -0.25) and the centre
    // moves by (0.725, -0.125).
    const float o[2] = {random[k] - 0.5f + d[0], random[k + 8] - 0.5f + d[1]};
    const float centre[2] = {pos[0] + 2.5f * size * o[0], pos[1] + 2.5f * size * o[1]};
    const float dir[3] = {2.0f * o[0], 2.0f * o[1], 0.0f};
    stamp_floor_stain(s, centre, dir, colour, 0.4f * size);
  }
  floor_stains_sync(s);
}

void stamp_floor_stain(FloorStains *s, const float c[2], const float dir[3],
                       const float colour[3], float radius) {
  if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(radius) || !finite3(dir) ||
      !finite3(colour))
    return;
  const float r = 1.3f * radius;
  // Besides empty stamps this keeps zero out of the divisions by r below.
  if (!(r > 0.0f)) return;
  const uint64_t code = stain_colour_code(colour);
  // With c = 0.20 and r = 0.13 the splat spans 0.07 to 0.33, which is cells 0 and 1.
  int64_t x_lo = cell_of(c[0] - r), x_hi = cell_of(c[0] + r);
  int64_t y_lo = cell_of(c[1] - r), y_hi = cell_of(c[1] + r);
  if (x_lo > x_hi || y_lo > y_hi) return;
  cap_range(cell_of(c[0]), &x_lo, &x_hi);
  cap_range(cell_of(c[1]), &y_lo, &y_hi);
  bool handed_out = false;
  for (int64_t cy = y_lo; cy <= y_hi; cy++) {
    if (!inside_limit(cy)) continue;
    for (int64_t cx = x_lo; cx <= x_hi; cx++) {
      if (!inside_limit(cx)) continue;
      // A missing key is inserted with 0, which is why patch 0 is never handed out. The colour is
      // part of the key, so two colours in one cell get separate patches.
      int32_t &patch = s->cells[FloorCellKey{code, floor_cell_key(cx, cy)}];
      if (patch == 0) {
        s->next_patch += 1;
        if (s->next_patch >= FLOOR_PATCHES) {
          s->next_patch = 1;
          std::fputs("Floor patch buffer overflow\n", stderr);
        }
        patch = s->next_patch;
        handed_out = true;
      }
      FloorPatchUv &uv = s->patch_uvs[patch];
      uv.colour_code = code;
      const float u = uv.u, v = uv.v;
      const float ox = FLOOR_CELL_SIZE * static_cast<float>(cx);
      const float oy = FLOOR_CELL_SIZE * static_cast<float>(cy);
      // World x to clip space: the distance from the cell's corner in atlas widths, plus the patch
      // origin, stretched from 0..1 to -1..1.
      auto ax = [&](float w) {
        return 2.0f * ((w - ox) / STAIN_TEXEL_SIZE / STAIN_ATLAS_TEXELS + u) - 1.0f;
      };
      auto ay = [&](float w) {
        return 2.0f * ((w - oy) / STAIN_TEXEL_SIZE / STAIN_ATLAS_TEXELS + v) - 1.0f;
      };
      // Neighbouring patches in the atlas can belong to distant cells, so the square is cut at the
      // patch edges to keep paint out of them.
      const float x0 = std::fmax(ax(c[0] - r), 2.0f * u - 1.0f);
      const float x1 = std::fmin(ax(c[0] + r), 2.0f * (u + PATCH_WIDTH) - 1.0f);
      const float y0 = std::fmax(ay(c[1] - r), 2.0f * v - 1.0f);
      const float y1 = std::fmin(ay(c[1] + r), 2.0f * (v + PATCH_WIDTH) - 1.0f);
      if (x0 >= x1 || y0 >= y1) continue;
      const float cx_atlas = ax(c[0]), cy_atlas = ay(c[1]);
      // Runs from -1 to 1 across the unclipped splat: its edge is 2r / 30.72 from the centre in
      // clip space, and the factors turn that into 1. Clipped corners get values in between, so
      // pieces in adjacent cells continue each other.
      auto sx = [&](float x) { return (x - cx_atlas) / r * 0.5f * ATLAS_WORLD; };
      auto ty = [&](float y) { return (y - cy_atlas) / r * 0.5f * ATLAS_WORLD; };
      const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x1, y1}, {x0, y1}, {x0, y0}};
      for (const auto &k : corners) put_stamp_vertex(&s->pending, k[0], k[1], dir, sx(k[0]), ty(k[1]));
    }
  }
  if (handed_out) s->patches_stale = true;
}

void floor_stains_sync(FloorStains *s) {
  if (s->patches_stale) rebuild_floor_patches(s);
}

void rebuild_floor_patches(FloorStains *s) {
  s->patches_stale = false;
  s->patches.clear();
  s->patches.reserve(s->cells.size() * 6);
  for (const auto &[key, patch] : s->cells) {
    // Decoding the key: low and high 16 bits less 16384 (cells inside the limit).
    const int64_t cx = (key.cell & 0xFFFF) - FLOOR_CELL_LIMIT;
    // The low half never carries into this one, so the shift recovers the row exactly.
    const int64_t cy = (key.cell >> 16) - FLOOR_CELL_LIMIT;
    const float x0 = FLOOR_CELL_SIZE * static_cast<float>(cx);
    const float y0 = FLOOR_CELL_SIZE * static_cast<float>(cy);
    const FloorPatchUv &uv = s->patch_uvs[patch];
    const float u0 = uv.u + HALF_TEXEL, u1 = uv.u + PATCH_WIDTH - HALF_TEXEL;
    const float v0 = uv.v + HALF_TEXEL, v1 = uv.v + PATCH_WIDTH - HALF_TEXEL;
    const float x1 = x0 + FLOOR_CELL_SIZE, y1 = y0 + FLOOR_CELL_SIZE;
    const float corners[6][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x1, y1, u1, v1},
                                 {x1, y1, u1, v1}, {x0, y1, u0, v1}, {x0, y0, u0, v0}};
    for (const auto &k : corners) {
      FloorPatchVertex p{};
      p.position[0] = k[0];
      p.position[1] = k[1];
      p.position[2] = 0.0f;
      // The code's first four bytes are the red, green, blue and zero bytes.
      std::memcpy(p.colour, &key.colour_code, sizeof p.colour);
      p.tex[0] = k[2];
      p.tex[1] = k[3];
      s->patches.push_back(p);
    }
  }
}
