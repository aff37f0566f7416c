// Draws the default customisation folders custom/kelm, custom/ziz and custom/kelmko
// (the second default set, which a fighter of GENDER 1 falls back to): each gets a
// head texture, an icon, and a bump map for every body part named as the loaders
// form it ("<body>_bump.tga", from the body definition table); custom/kelm and
// custom/kelmko also get a hair picture ("hair.tga"; kelm's is the one every
// fighter without its own falls back to), and custom/ziz the flame sprite every
// fighter without its own falls back to ("flame.tga"). Nothing else: joint
// textures, models, floor and clan pictures are the players' own.
//
// The bump maps are tangent-space normal maps: flat is (128, 128, 255), and a mild
// height pattern (dimples for kelm, ridges for ziz, rings for kelmko) tilts the
// normals a little.
// Every picture is computed from fixed numbers, so two runs write the same bytes.
// Images are 32-bit uncompressed TGA, bottom row first; each file is written to a
// temporary name and renamed.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tool_output.h"

#include "sim/records.h"

namespace {

constexpr int kBumpSide = 64;
constexpr int kHeadSide = 128;
constexpr int kIconSide = 64;
constexpr int kHairSide = 128;
constexpr int kFlameSide = 64;
constexpr float kPi = 3.14159265f;

struct Rgba {
  uint8_t r, g, b, a;
};

// Row 0 is the bottom row, as stored.
struct Image {
  int side;
  std::vector<Rgba> pixels;
  explicit Image(int s) : side(s), pixels(static_cast<size_t>(s) * s, Rgba{0, 0, 0, 255}) {}
  Rgba &at(int x, int y) { return pixels[static_cast<size_t>(y) * side + x]; }
};

uint8_t to_byte(float v) {
  const float c = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  return static_cast<uint8_t>(std::lround(c * 255.0f));
}

// A normal map from a height function h(u, v) over the unit square; strength
// scales the slopes, so a small value keeps the map close to flat.
template <typename Height>
Image normal_map(Height h, float strength) {
  Image img(kBumpSide);
  const float step = 1.0f / kBumpSide;
  for (int y = 0; y < kBumpSide; y++) {
    for (int x = 0; x < kBumpSide; x++) {
      const float u = (x + 0.5f) * step, v = (y + 0.5f) * step;
      const float dx = (h(u + step, v) - h(u - step, v)) / (2 * step);
      const float dy = (h(u, v + step) - h(u, v - step)) / (2 * step);
      float n[3] = {-strength * dx, -strength * dy, 1.0f};
      const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      for (float &c : n) c /= len;
      img.at(x, y) = {to_byte(0.5f + 0.5f * n[0]), to_byte(0.5f + 0.5f * n[1]),
                      to_byte(0.5f + 0.5f * n[2]), 255};
    }
  }
  return img;
}

// kelm: a grid of soft dimples, their count varying with the part. The height is
// divided by the frequency so that every part has the same gentle steepest slope.
Image kelm_bump(int body) {
  const float cells = 4.0f + static_cast<float>(body % 4);
  const float w = 2 * kPi * cells;
  return normal_map([w](float u, float v) { return std::cos(w * u) * std::cos(w * v) / w; }, 0.3f);
}

// ziz: diagonal ridges, their count varying with the part.
Image ziz_bump(int body) {
  const float ridges = 3.0f + static_cast<float>(body % 5);
  const float w = 2 * kPi * ridges;
  return normal_map([w](float u, float v) { return std::sin(w * (u + v)) / w; }, 0.25f);
}

// kelmko: rings round the middle of the picture, their count varying with the part.
Image kelmko_bump(int body) {
  const float rings = 3.0f + static_cast<float>(body % 3);
  const float w = 2 * kPi * rings;
  return normal_map(
      [w](float u, float v) { return std::cos(w * std::hypot(u - 0.5f, v - 0.5f)) / w; }, 0.3f);
}

// A head: a skin-toned ground with a darker band round the middle and a lighter crown.
Image head(Rgba skin, Rgba band) {
  Image img(kHeadSide);
  for (int y = 0; y < kHeadSide; y++) {
    for (int x = 0; x < kHeadSide; x++) {
      const float t = static_cast<float>(y) / kHeadSide;
      Rgba c = skin;
      if (t > 0.42f && t < 0.52f) c = band;
      if (t > 0.8f)
        c = {static_cast<uint8_t>(skin.r / 2 + 120), static_cast<uint8_t>(skin.g / 2 + 120),
             static_cast<uint8_t>(skin.b / 2 + 120), 255};
      img.at(x, y) = c;
    }
  }
  return img;
}

// An icon: a coloured disc with a ring, on transparent ground.
Image icon(Rgba fill, Rgba ring) {
  Image img(kIconSide);
  const float centre = kIconSide / 2.0f;
  for (int y = 0; y < kIconSide; y++) {
    for (int x = 0; x < kIconSide; x++) {
      const float d = std::hypot(x + 0.5f - centre, y + 0.5f - centre);
      Rgba c = {0, 0, 0, 0};
      if (d < 30.0f) c = ring;
      if (d < 25.0f) c = fill;
      if (d < 10.0f) c = ring;
      img.at(x, y) = c;
    }
  }
  return img;
}

// Hair: fine light streaks running up the picture, gently waving, so that the
// strand's own colour (the picture is modulated by it) shows through with a sheen.
// streaks: the number of coarse streaks across the picture.
Image hair(float streaks) {
  Image img(kHairSide);
  for (int y = 0; y < kHairSide; y++) {
    for (int x = 0; x < kHairSide; x++) {
      const float u = static_cast<float>(x) / kHairSide, v = static_cast<float>(y) / kHairSide;
      const float wave = 0.04f * std::sin(2 * kPi * v);
      const float streak = std::sin(2 * kPi * streaks * (u + wave));
      const float fine = std::sin(2 * kPi * 23.0f * (u + 0.5f * wave));
      const uint8_t c = to_byte(0.78f + 0.14f * streak + 0.06f * fine);
      img.at(x, y) = {c, c, c, 255};
    }
  }
  return img;
}

// The flame sprite: a soft round spot, brightest in the middle and fading to
// nothing at the edge of the circle inside the square, the same in colour and in
// alpha, so that a particle adds light (source alpha / one) or darkens (zero / one
// minus source colour) only inside its round spot and never shows its square.
Image flame() {
  Image img(kFlameSide);
  const float centre = kFlameSide / 2.0f;
  for (int y = 0; y < kFlameSide; y++) {
    for (int x = 0; x < kFlameSide; x++) {
      const float d = std::hypot(x + 0.5f - centre, y + 0.5f - centre) / centre;
      const float fall = d < 1.0f ? (1.0f - d * d) * (1.0f - d * d) : 0.0f;
      const uint8_t c = to_byte(fall);
      img.at(x, y) = {c, c, c, c};
    }
  }
  return img;
}

std::vector<uint8_t> encode_tga(const Image &img) {
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;  // uncompressed true colour
  out[12] = static_cast<uint8_t>(img.side & 0xFF);
  out[13] = static_cast<uint8_t>(img.side >> 8);
  out[14] = static_cast<uint8_t>(img.side & 0xFF);
  out[15] = static_cast<uint8_t>(img.side >> 8);
  out[16] = 32;
  out[17] = 8;  // eight alpha bits, bottom-left origin
  for (const Rgba &p : img.pixels) out.insert(out.end(), {p.b, p.g, p.r, p.a});
  return out;
}

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
  return write_file_atomic("make_custom_textures", path, bytes);
}

struct Folder {
  const char *name;
  Image (*bump)(int body);
  Rgba skin, band, icon_fill, icon_ring;
  float hair;  // draws hair.tga with that many streaks when above 0
  bool flame;  // draws flame.tga
};

bool write_folder(const std::string &root, const Folder &f) {
  const std::string dir = root + "/" + f.name;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    fprintf(stderr, "make_custom_textures: cannot create %s: %s\n", dir.c_str(),
            ec.message().c_str());
    return false;
  }
  if (!write_file(dir + "/head.tga", encode_tga(head(f.skin, f.band)))) return false;
  if (!write_file(dir + "/icon.tga", encode_tga(icon(f.icon_fill, f.icon_ring)))) return false;
  if (f.hair > 0 && !write_file(dir + "/hair.tga", encode_tga(hair(f.hair)))) return false;
  if (f.flame && !write_file(dir + "/flame.tga", encode_tga(flame()))) return false;
  for (int b = 0; b < NUM_BODIES; b++) {
    const std::string path = dir + "/" + body_definition_table[b].name + "_bump.tga";
    if (!write_file(path, encode_tga(f.bump(b)))) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_custom_textures <custom folder>\n");
    return 2;
  }
  // clang-format off
  const Folder folders[] = {
    // name, bump maps, skin, band, icon fill, icon ring, hair streaks, flame
    {"kelm",   kelm_bump,   {214, 170, 140, 255}, {150, 40, 40, 255}, {190, 30, 40, 255},
                            {30, 30, 34, 255}, 9, false},
    {"ziz",    ziz_bump,    {190, 150, 120, 255}, {40, 70, 150, 255}, {40, 90, 190, 255},
                            {235, 225, 200, 255}, 0, true},
    {"kelmko", kelmko_bump, {222, 180, 152, 255}, {120, 40, 130, 255}, {200, 60, 150, 255},
                            {40, 30, 50, 255}, 6, false},
  };
  // clang-format on
  for (const Folder &f : folders)
    if (!write_folder(argv[1], f)) return 1;
  return 0;
}
