// Draws the game's own user-interface and flag textures and writes them as TGA
// files into the folder given on the command line (the build runs it for the game
// directory's data/textures). Every picture is computed from fixed numbers, so
// two runs write the same bytes.
//
// All images are square with a power-of-two side, 32 bits per pixel, stored bottom
// row first (the TGA default, and texture row 0 in GL). Files are written to a
// temporary name and renamed, so a failed run never leaves a half-written texture.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/windows/main_menu.h"
#include "scene/overlays.h"
#include "tool_output.h"

namespace {

struct Rgba {
  float r, g, b, a;
};

// An image drawn top row first, the way a picture is thought of.
struct Image {
  int size;
  std::vector<Rgba> pixels;
  explicit Image(int side) : size(side), pixels(static_cast<size_t>(side) * side, {0, 0, 0, 0}) {}
  Rgba &at(int x, int y) { return pixels[static_cast<size_t>(y) * size + x]; }
};

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Coverage of a disc edge: 1 inside, 0 outside, a linear ramp over `soft` pixels.
float edge(float distance, float radius, float soft) {
  return clamp01((radius - distance) / soft + 0.5f);
}

// "Over" compositing of colour c with coverage k onto the pixel.
void blend(Rgba &p, Rgba c, float k) {
  float a = clamp01(c.a * k);
  float out_a = a + p.a * (1.0f - a);
  if (out_a <= 0.0f) return;
  p.r = (c.r * a + p.r * p.a * (1.0f - a)) / out_a;
  p.g = (c.g * a + p.g * p.a * (1.0f - a)) / out_a;
  p.b = (c.b * a + p.b * p.a * (1.0f - a)) / out_a;
  p.a = out_a;
}

void disc(Image &img, float cx, float cy, float radius, Rgba c, float soft = 1.0f) {
  for (int y = 0; y < img.size; y++) {
    for (int x = 0; x < img.size; x++) {
      float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
      float k = edge(d, radius, soft);
      if (k > 0.0f) blend(img.at(x, y), c, k);
    }
  }
}

// A fixed linear congruential sequence, the same on every machine.
struct Sequence {
  uint32_t state;
  float next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f;
  }
};

// ---- the menu backdrop ----
//
// The menus and the log-in and register windows stand on four pictures that the
// game draws where scene/overlays.h says (MENU_BACKDROP_LAYERS), all at scale 1
// from an origin 172 pixels left of the window's centre and 225 above it; their
// panels (MENU_WIDTH x MENU_HEIGHT) are centred in the window, so a panel's pixel
// (x, y) is the backdrop's (x + 3, y). The art keeps to those places: the slate
// panel centred under the widgets' panel, nothing of any picture below the bottom
// of a 960 x 540 window, and nothing that stands out behind a caption or a field.

// The widgets' panel in the backdrop's pixels.
constexpr float PANEL_X = MENU_BACKDROP_LEFT - MENU_WIDTH / 2.0f;  // -3: a panel starts 3 left of it
constexpr float PANEL_Y = MENU_BACKDROP_UP - MENU_HEIGHT / 2.0f;   // 0
// The smallest window the game picks (a first start on a small screen): the
// lowest backdrop row it shows, counted from the origin.
constexpr float SMALL_WINDOW_ROWS = 540.0f / 2.0f + MENU_BACKDROP_UP;  // 495
// The log-in and register windows' controls begin 40 pixels into their panel; the
// menus' buttons at MENU_BUTTON_X. The marker lane runs between, down the items.
constexpr float ACCOUNT_CONTROLS_X = 40.0f;

// The slate panel: the widgets' panel less 5 pixels each side, 2 at top and
// bottom, so its middle is the middle of the menus and account windows.
constexpr float SLATE_LEFT = PANEL_X + 5.0f;
constexpr float SLATE_RIGHT = PANEL_X + MENU_WIDTH - 5.0f;
constexpr float SLATE_TOP = PANEL_Y + 2.0f;
constexpr float SLATE_BOTTOM = PANEL_Y + MENU_HEIGHT - 2.0f;
constexpr float SLATE_CORNER = 36.0f;

// Offset of a layer from the backdrop's origin, by its ui_texture_table row.
constexpr MenuBackdropLayer layer_of(int row) {
  for (const MenuBackdropLayer &l : MENU_BACKDROP_LAYERS) {
    if (l.row == row) return l;
  }
  return {row, 0.0f, 0.0f};
}

// Distance of a point outside a rounded rectangle (negative inside).
float outside_rounded(float px, float py, float left, float top, float right, float bottom,
                      float corner) {
  float dx = std::fmax(std::fmax(left + corner - px, px - (right - corner)), 0.0f);
  float dy = std::fmax(std::fmax(top + corner - py, py - (bottom - corner)), 0.0f);
  return std::hypot(dx, dy) - corner;
}

// A dark red splash: a body in the middle of the picture (the about screen shows it
// at full size from there), drops flung down and to the right. The menu backdrop
// draws it first and the slate over it, so there only the drops past the slate's
// bottom right corner show, all within the rows a 960 x 540 window shows.
Image draw_splatt() {
  Image img(256);
  const Rgba blood = {0.55f, 0.03f, 0.08f, 0.9f};
  const float cx = 140.0f, cy = 132.0f;
  const float lowest = SMALL_WINDOW_ROWS - layer_of(0).y - 4.0f;
  disc(img, cx, cy, 54, blood, 2.0f);
  Sequence seq = {7};
  for (int i = 0; i < 12; i++) {
    // Fanned out between a little above straight right and a little past straight
    // down, each drop with two smaller ones behind it.
    float angle = -0.2f + 2.0f * (static_cast<float>(i) + seq.next()) / 12.0f;
    float reach = 70.0f + seq.next() * 25.0f;
    float radius = 3.0f + seq.next() * 5.0f;
    for (int k = 0; k < 3; k++) {
      float t = reach - k * radius * 2.0f;
      float x = cx + std::cos(angle) * t;
      float y = std::fmin(cy + std::sin(angle) * t, lowest - radius - 2.0f);
      disc(img, x, y, radius * (1.0f - 0.3f * k), blood, 1.5f);
    }
  }
  return img;
}

// An emblem: a light ring around three overlapping discs on a dark face, in the
// slate's top left corner. The menu items (and the log-in window's first label)
// begin 160 pixels down: the emblem keeps to the top rows so it never stands
// behind them.
Image draw_logo() {
  Image img(256);
  const float cx = 76.0f, cy = 76.0f;  // left of the banner the backdrop draws beside it
  disc(img, cx, cy, 66, {0.92f, 0.90f, 0.85f, 1.0f});
  disc(img, cx, cy, 56, {0.16f, 0.16f, 0.19f, 1.0f});
  const float r = 19.0f;
  disc(img, cx, cy - 14, r, {0.78f, 0.10f, 0.12f, 0.9f});
  disc(img, cx - 13, cy + 9, r, {0.18f, 0.42f, 0.80f, 0.9f});
  disc(img, cx + 13, cy + 9, r, {0.92f, 0.68f, 0.18f, 0.9f});
  disc(img, cx, cy, 7, {0.92f, 0.90f, 0.85f, 1.0f});
  return img;
}

// The panel: a rounded slate with fine diagonal lines, opaque inside and fading out
// over its last few pixels. Every caption on it is white drawn at the glyphs' 90 %
// (4.5:1 wants a slate no lighter than about 0.42), the menus' "> " markers are
// black (3:1 wants one no darker than about 0.33) and the account windows' fields
// are near-black boxes that must still stand out from it (3:1 again: no darker than
// about 0.385): the slate keeps between 0.392 and 0.412. Down the left, beside the
// menu items and clear of every control of the account windows, runs the marker
// lane: a red groove that leads the eye down the column of markers.
Image draw_background() {
  Image img(512);
  const float soft = 3.0f;
  for (int y = 0; y < img.size; y++) {
    for (int x = 0; x < img.size; x++) {
      float outside = outside_rounded(x + 0.5f, y + 0.5f, SLATE_LEFT, SLATE_TOP, SLATE_RIGHT,
                                      SLATE_BOTTOM, SLATE_CORNER);
      float alpha = clamp01(0.5f - outside / soft);
      float shade = 0.412f - 0.012f * static_cast<float>(y) / SLATE_BOTTOM;
      if ((x + y) % 24 < 2) shade -= 0.008f;
      img.at(x, y) = {shade, shade * 1.02f, shade * 1.1f, alpha};
    }
  }
  // The lane: 12 wide with rounded ends, ending 8 pixels short of the account
  // windows' controls, from just above the first menu item to below a seventh (the
  // longest menus have seven).
  const float right = PANEL_X + ACCOUNT_CONTROLS_X - 8.0f;
  const float left = right - 12.0f;
  const float top = PANEL_Y + MENU_BUTTON_Y - 4.0f, bottom = PANEL_Y + MENU_BUTTON_Y + 188.0f;
  const float radius = (right - left) / 2.0f;
  for (int y = 0; y < img.size; y++) {
    for (int x = 0; x < img.size; x++) {
      float px = x + 0.5f, py = y + 0.5f;
      float cy = std::fmin(std::fmax(py, top + radius), bottom - radius);
      float d = std::hypot(px - (left + radius), py - cy);
      float rim = edge(d, radius, 1.0f);
      if (rim > 0.0f) blend(img.at(x, y), {0.12f, 0.05f, 0.06f, 1.0f}, rim);
      float core = edge(d, radius - 2.0f, 1.0f);
      if (core > 0.0f) blend(img.at(x, y), {0.60f, 0.07f, 0.10f, 1.0f}, core);
    }
  }
  return img;
}

// A banner across the top, from beside the emblem to the slate's right edge: a red
// band with a row of chevrons; transparent below.
Image draw_header() {
  Image img(256);
  const int width = static_cast<int>(SLATE_RIGHT - layer_of(3).x) - 8;
  for (int y = 16; y < 80; y++) {
    for (int x = 0; x < width; x++) {
      float fade = clamp01(std::fmin(x, width - 1 - x) / 12.0f);
      float t = static_cast<float>(y - 16) / 64.0f;
      Rgba c = {0.62f - 0.2f * t, 0.06f, 0.08f + 0.05f * t, fade};
      int v = (x + std::abs(y - 48)) % 32;
      if (v < 5 && y > 28 && y < 68) c = {0.95f, 0.85f, 0.60f, fade};
      img.at(x, y) = c;
    }
  }
  return img;
}

// ---- the other pictures ----

// The joint indicator sprite: an opaque white dot. Sprites are alpha-tested at
// 0.5, so the dot must be solid and everything around it clearly below that.
Image draw_indicator() {
  Image img(64);
  disc(img, 32, 32, 20, {1.0f, 1.0f, 1.0f, 1.0f}, 1.5f);
  return img;
}

// The avatar's shadow: a black disc darkest in the middle, fading smoothly to none.
Image draw_av_shadow() {
  Image img(128);
  for (int y = 0; y < img.size; y++) {
    for (int x = 0; x < img.size; x++) {
      float d = std::hypot(x + 0.5f - 64.0f, y + 0.5f - 64.0f) / 60.0f;
      float k = d < 1.0f ? std::pow(1.0f - d * d, 1.5f) : 0.0f;
      img.at(x, y) = {0.0f, 0.0f, 0.0f, 0.8f * k};
    }
  }
  return img;
}

// One made-up flag into a square cell; index picks the layout and the colours.
void draw_flag_cell(Image &img, int ox, int oy, int cell, uint32_t index) {
  static const Rgba palette[] = {
      {0.80f, 0.10f, 0.12f, 1}, {0.10f, 0.25f, 0.60f, 1}, {0.95f, 0.95f, 0.95f, 1},
      {0.05f, 0.50f, 0.25f, 1}, {0.95f, 0.75f, 0.10f, 1}, {0.10f, 0.10f, 0.10f, 1},
      {0.40f, 0.70f, 0.90f, 1}, {0.55f, 0.15f, 0.45f, 1}, {0.90f, 0.45f, 0.10f, 1},
      {0.45f, 0.30f, 0.15f, 1}, {0.60f, 0.80f, 0.30f, 1}, {0.00f, 0.40f, 0.45f, 1},
  };
  constexpr uint32_t colours = sizeof palette / sizeof palette[0];
  uint32_t h = index * 2654435761u + 12345u;
  Rgba c0 = palette[h % colours];
  Rgba c1 = palette[(h / colours + 1 + h % 5) % colours];
  if (c1.r == c0.r && c1.g == c0.g) c1 = palette[(h % colours + 3) % colours];
  Rgba c2 = palette[(h / 97) % colours];
  int layout = static_cast<int>(index % 5);
  for (int y = 0; y < cell; y++) {
    for (int x = 0; x < cell; x++) {
      float u = (x + 0.5f) / cell, v = (y + 0.5f) / cell;
      Rgba c = c0;
      switch (layout) {
        case 0:  // three horizontal bands
          c = v < 1.0f / 3 ? c0 : (v < 2.0f / 3 ? c1 : c2);
          break;
        case 1:  // three vertical bands
          c = u < 1.0f / 3 ? c0 : (u < 2.0f / 3 ? c1 : c2);
          break;
        case 2:  // two bands with a disc
          c = v < 0.5f ? c0 : c1;
          if (std::hypot(u - 0.5f, v - 0.5f) < 0.22f) c = c2;
          break;
        case 3:  // split on the diagonal
          c = u > v ? c0 : c1;
          break;
        default:  // quarters in two colours with a band between
          c = ((u < 0.5f) == (v < 0.5f)) ? c0 : c1;
          if (std::fabs(v - 0.5f) < 0.08f) c = c2;
          break;
      }
      img.at(ox + x, oy + y) = c;
    }
  }
}

Image draw_flag_atlas(int cells_per_side, int cell, uint32_t first_index) {
  Image img(cells_per_side * cell);
  for (int row = 0; row < cells_per_side; row++) {
    for (int column = 0; column < cells_per_side; column++) {
      uint32_t index = first_index + static_cast<uint32_t>(row * cells_per_side + column);
      draw_flag_cell(img, column * cell, row * cell, cell, index);
    }
  }
  return img;
}

// The flag shown when a player's country is unknown: a plain pale field with a
// grey border and one diagonal stripe.
Image draw_default_flag() {
  Image img(64);
  for (int y = 0; y < img.size; y++) {
    for (int x = 0; x < img.size; x++) {
      bool border = x < 3 || y < 3 || x >= img.size - 3 || y >= img.size - 3;
      bool stripe = std::abs(x - y) < 5;
      float g = border ? 0.45f : (stripe ? 0.65f : 0.92f);
      img.at(x, y) = {g, g, g, 1.0f};
    }
  }
  return img;
}

// ---- TGA writing ----

uint8_t to_byte(float v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0f)); }

// File rows bottom first, pixels B, G, R, A.
std::vector<uint8_t> file_pixel(Image &img, int file_row, int x) {
  const Rgba &p = img.at(x, img.size - 1 - file_row);
  return {to_byte(p.b), to_byte(p.g), to_byte(p.r), to_byte(p.a)};
}

// Type 2 (plain) or type 10 (run-length: runs of equal pixels and raw packets,
// never across a row).
std::vector<uint8_t> encode_tga(Image &img, bool run_length) {
  std::vector<uint8_t> out(18, 0);
  out[2] = run_length ? 10 : 2;
  out[12] = static_cast<uint8_t>(img.size & 0xFF);
  out[13] = static_cast<uint8_t>(img.size >> 8);
  out[14] = out[12];
  out[15] = out[13];
  out[16] = 32;
  out[17] = 8;  // eight alpha bits, origin at the bottom left
  for (int row = 0; row < img.size; row++) {
    std::vector<std::vector<uint8_t>> line;
    for (int x = 0; x < img.size; x++) line.push_back(file_pixel(img, row, x));
    if (!run_length) {
      for (const auto &p : line) out.insert(out.end(), p.begin(), p.end());
      continue;
    }
    int x = 0;
    while (x < img.size) {
      int run = 1;
      while (x + run < img.size && run < 128 && line[x + run] == line[x]) run++;
      if (run > 1) {
        out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
        out.insert(out.end(), line[x].begin(), line[x].end());
        x += run;
        continue;
      }
      int raw = 1;
      while (x + raw < img.size && raw < 128 &&
             (x + raw + 1 >= img.size || line[x + raw] != line[x + raw + 1]))
        raw++;
      out.push_back(static_cast<uint8_t>(raw - 1));
      for (int k = 0; k < raw; k++) out.insert(out.end(), line[x + k].begin(), line[x + k].end());
      x += raw;
    }
  }
  return out;
}

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
  return write_file_atomic("make_textures", path, bytes);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_textures <output folder>\n");
    return 2;
  }
  std::string folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    fprintf(stderr, "make_textures: cannot create %s: %s\n", folder.c_str(),
            ec.message().c_str());
    return 1;
  }

  struct Output {
    const char *name;
    Image (*draw)();
    bool run_length;
  };
  // clang-format off
  const Output outputs[] = {
    {"splatt1",    draw_splatt,     false},
    {"logo",       draw_logo,       false},
    {"background", draw_background, true},
    {"header",     draw_header,     false},
    {"indicator",  draw_indicator,  false},
    {"av_shadow",  draw_av_shadow,  false},
    {"flag0",      [] { return draw_flag_atlas(16, 32, 0); },   true},
    {"flag1",      [] { return draw_flag_atlas(8, 32, 256); },  true},
    {"flag2",      draw_default_flag, false},
  };
  // clang-format on
  for (const Output &o : outputs) {
    Image img = o.draw();
    if (!write_file(folder + "/" + o.name + ".tga", encode_tga(img, o.run_length))) return 1;
  }
  return 0;
}
