// The player's own folders as the tests and the benches lay them out: the models a
// player puts on every body part of kelm and ziz (custom/<fighter>/<PART>.obj with
// the OBJ lines of item.dat), and long hair, which the game loads at every game's
// start and draws as the player made them.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "sim/records.h"
#include "sim/server_lines.h"

// A ball around the origin, with its normals (or none, as a file of 20 000
// triangles within a guest's 1 MiB has): rings of sides, the rings at the poles
// fans of sides triangles, 2 x sides x (rings - 1) triangles in all (1 984 by
// default).
inline std::string ball_obj(double radius, int sides = 32, int rings = 32, bool normals = true) {
  std::string obj;
  char line[96];
  // Each corner with its normal, the way out from the centre.
  auto vertex = [&](double x, double y, double z) {
    if (normals)
      snprintf(line, sizeof line, "v %.6f %.6f %.6f\nvn %.6f %.6f %.6f\n", x, y, z, x / radius, y / radius, z / radius);
    else
      snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", x, y, z);
    obj += line;
  };
  vertex(0, 0, radius);  // 1: the north pole
  for (int i = 1; i < rings; i++) {
    const double t = M_PI * i / rings;
    for (int j = 0; j < sides; j++) {
      const double p = 2 * M_PI * j / sides;
      vertex(radius * std::sin(t) * std::cos(p), radius * std::sin(t) * std::sin(p), radius * std::cos(t));
    }
  }
  vertex(0, 0, -radius);  // the south pole, last
  const int south = 2 + (rings - 1) * sides;
  auto ring = [sides](int i, int j) { return 2 + (i - 1) * sides + (j % sides); };
  auto face = [&](int a, int b, int c) {
    if (normals)
      snprintf(line, sizeof line, "f %d//%d %d//%d %d//%d\n", a, a, b, b, c, c);
    else
      snprintf(line, sizeof line, "f %d %d %d\n", a, b, c);
    obj += line;
  };
  for (int j = 0; j < sides; j++) {
    face(1, ring(1, j), ring(1, j + 1));
    for (int i = 1; i + 1 < rings; i++) {
      face(ring(i, j), ring(i + 1, j), ring(i + 1, j + 1));
      face(ring(i, j), ring(i + 1, j + 1), ring(i, j + 1));
    }
    face(south, ring(rings - 1, j + 1), ring(rings - 1, j));
  }
  return obj;
}

// How many body-part models fighters 0 and 1 wear: the slots that hold a loaded one.
inline int models_on() {
  int n = 0;
  for (int f = 0; f < 2; f++) {
    const CustomsRecord &c = get_player(f)->customs;
    for (int b = 0; b < NUM_BODIES; b++) n += c.object_loaded[b] != 0 && c.models[b].shapes ? 1 : 0;
  }
  return n;
}

// What the player's folders of kelm and ziz hold.
struct PlayersFolders {
  double ball_radius = 0;  // a ball on every body part (0: no models)
  bool fitted = false;     // the models fitted to their parts (OBJ "dynamic")
  int colour = 10;         // the models' and the strands' colour row: green
  int strands = 0;         // strands of hair of radius_raw each (0: none)
  int radius_raw = 174;    // (0.01 x 174) squared: tubes of 3 m
};

// Writes custom/kelm and custom/ziz under the current folder: each body part's
// model (object 1, the folders' colour, opaque, untextured, fitted or not, in place
// of the plain part, drawn in the ghosts too) and the strands (enabled,
// simulated, around the head, 10 segments of 12 sides, segments of 4 cm). Folders
// of neither are left as they are.
inline void write_players_folders(const PlayersFolders &f) {
  if (f.ball_radius <= 0 && f.strands <= 0) return;  // the game's own fighters
  for (const char *fighter : {"kelm", "ziz"}) {
    const std::string folder = std::string("custom/") + fighter;
    std::filesystem::create_directories(folder);
    // Each line put together in a buffer: GCC 12 at -O3 reports a false overlap
    // (-Wrestrict) in a literal + std::to_string(n).
    std::string item;
    char line[160];
    if (f.ball_radius > 0) {
      const std::string ball = ball_obj(f.ball_radius);
      for (int part = 0; part < NUM_BODIES; part++) {
        std::ofstream(folder + "/" + body_enum_name(part) + ".obj") << ball;
        snprintf(line, sizeof line, "OBJ%d 0; 1 %d 255 0 %d 1 1\n", part, f.colour, f.fitted ? 1 : 0);
        item += line;
      }
    }
    for (int i = 0; i < f.strands; i++) {
      snprintf(line, sizeof line, "HAIR%d 0; 1 8 %d %d 0 10 12 %d %d 20 20 20 %d 0 0 0\n", i, i * 22, i * 11,
               f.radius_raw, f.radius_raw, f.colour);
      item += line;
    }
    std::ofstream(folder + "/item.dat") << item;
  }
}
