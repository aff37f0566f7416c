// The text of OBJ body-part models written at test time (none is committed): layers
// of one triangle facing the default camera, and the window-wide layers that once
// held the frames, with the item.dat line that puts a model on a body part. A
// player's ordinary ball is player_folders.h's.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

// count layers of one right triangle of the given area, facing the default camera
// (which looks down the x axis from +x), its right angle on the x axis: from x =
// out, each layer nearer the camera than the one before by depth / count, so that
// every layer passes the depth test and is filled (the same triangle repeated fails
// it after the first); reach about sqrt((out + depth)^2 + 2 * area).
inline std::string obj_layers(long long count, double area, double out = 0, double depth = 0) {
  const double leg = std::sqrt(2 * area);
  std::string text;
  text.reserve(static_cast<size_t>(count) * 96);
  char line[192];
  for (long long i = 0; i < count; i++) {
    const double x = out + depth * static_cast<double>(i) / static_cast<double>(count);
    snprintf(line, sizeof line, "v %.9g 0 0\nv %.9g %.9g 0\nv %.9g 0 %.9g\n", x, x, leg, x, leg);
    text += line;
  }
  for (long long i = 0; i < count; i++) {
    snprintf(line, sizeof line, "f %lld %lld %lld\n", 3 * i + 1, 3 * i + 2, 3 * i + 3);
    text += line;
  }
  return text;
}

// count layers of a triangle some 80 m across, wider than any view of the
// fighters (3432 m^2 each).
inline std::string obj_window_layers(long long count) {
  std::string text = "v -40 -40 -1\nv 40 -40 -1\nv 0 40 30\n";
  for (long long i = 0; i < count; i++) text += "f 1 2 3\n";
  return text;
}

// The item.dat line that puts a model on body part k: loaded, colour row 26 + k,
// opaque, untextured, not fitted to the part, the part still drawn, drawn in the
// ghosts too.
inline std::string obj_item_line(int k) {
  return "OBJ" + std::to_string(k) + " 0; 1 " + std::to_string(26 + k) + " 255 0 0 0 1\n";
}
