// The text of OBJ body-part models written at test time (none is committed): what
// players ordinarily make (a sheet, a cape, a blade, and player_folders.h's balls),
// layers of triangles facing the default camera, and the window-wide layers that
// once held the frames, with the item.dat line that puts a model on a body part,
// and the player's folders wearing a cape fitted to the chest.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/player_folders.h"

// count layers of one triangle of the given area, facing the default camera (which
// looks down the x axis from +x), centred on the x axis: from x = out, each layer
// nearer the camera than the one before by depth / count, so that every layer
// passes the depth test and is filled (the same triangle repeated fails it after
// the first; layers closer than the weld distance of a millimetre are one in the
// shader renderer). Every corner lies sqrt(x^2 + area) from the origin.
inline std::string obj_layers(long long count, double area, double out = 0, double depth = 0) {
  const double half = std::sqrt(area / 2);
  std::string text;
  text.reserve(static_cast<size_t>(count) * 120);
  char line[256];
  for (long long i = 0; i < count; i++) {
    const double x = out + depth * static_cast<double>(i) / static_cast<double>(count);
    snprintf(line, sizeof line, "v %.9g %.9g %.9g\nv %.9g %.9g %.9g\nv %.9g %.9g %.9g\n", x, -half, -half, x, half,
             -half, x, -half, half);
    text += line;
  }
  for (long long i = 0; i < count; i++) {
    snprintf(line, sizeof line, "f %lld %lld %lld\n", 3 * i + 1, 3 * i + 2, 3 * i + 3);
    text += line;
  }
  return text;
}

// count squares of side across, facing the default camera and centred on the x
// axis, stacked from x = out to out + depth, each of two triangles.
inline std::string obj_squares(long long count, double side, double out, double depth) {
  const double half = side / 2;
  std::string text;
  char line[256];
  for (long long i = 0; i < count; i++) {
    const double x = out + depth * static_cast<double>(i) / static_cast<double>(count);
    snprintf(line, sizeof line, "v %.9g %.9g %.9g\nv %.9g %.9g %.9g\nv %.9g %.9g %.9g\nv %.9g %.9g %.9g\n", x, -half,
             -half, x, half, -half, x, half, half, x, -half, half);
    text += line;
  }
  for (long long i = 0; i < count; i++) {
    snprintf(line, sizeof line, "f %lld %lld %lld %lld\n", 4 * i + 1, 4 * i + 2, 4 * i + 3, 4 * i + 4);
    text += line;
  }
  return text;
}

// A sheet of columns x rows squares, width by height metres in the y-z plane,
// centred on the origin and out along x; both_sides repeats it facing the other
// way (a cape seen from behind), each square two triangles. Its first position is
// the file's first_vertex (another sheet may come before it in the same file).
// facing 1 lays it in the x-z plane instead, width along x, out along y.
inline std::string obj_sheet(int columns, int rows, double width, double height, double out = 0,
                             bool both_sides = false, long long first_vertex = 1, int facing = 0) {
  std::string text;
  char line[128];
  for (int r = 0; r <= rows; r++) {
    for (int c = 0; c <= columns; c++) {
      double p[3];
      p[facing] = out;
      p[1 - facing] = width * (static_cast<double>(c) / columns - 0.5);
      p[2] = height * (static_cast<double>(r) / rows - 0.5);
      snprintf(line, sizeof line, "v %.9g %.9g %.9g\n", p[0], p[1], p[2]);
      text += line;
    }
  }
  text += facing == 0 ? "vn 1 0 0\nvn -1 0 0\n" : "vn 0 1 0\nvn 0 -1 0\n";
  auto at = [columns, first_vertex](int r, int c) {
    return static_cast<int>(first_vertex) + r * (columns + 1) + c;
  };
  for (int side = 0; side < (both_sides ? 2 : 1); side++) {
    for (int r = 0; r < rows; r++) {
      for (int c = 0; c < columns; c++) {
        const int a = at(r, c), b = at(r, c + 1), d = at(r + 1, c + 1), e = at(r + 1, c);
        const int n = side + 1;
        if (side == 0)
          snprintf(line, sizeof line, "f %d//%d %d//%d %d//%d\nf %d//%d %d//%d %d//%d\n", a, n, b, n, d, n, a, n, d, n,
                   e, n);
        else
          snprintf(line, sizeof line, "f %d//%d %d//%d %d//%d\nf %d//%d %d//%d %d//%d\n", a, n, d, n, b, n, a, n, e, n,
                   d, n);
        text += line;
      }
    }
  }
  return text;
}

// layers sheets of columns x rows squares, area m^2 in all, facing the default
// camera: from x = out, each nearer the camera than the one before by depth /
// layers (at least the weld distance apart, each filled), 2 x columns x rows
// triangles each.
inline std::string obj_layered_sheets(int layers, int columns, int rows, double area, double out, double depth) {
  const double side = std::sqrt(area / layers);
  std::string text;
  for (int k = 0; k < layers; k++) {
    const double x = out + depth * k / layers;
    text += obj_sheet(columns, rows, side, side, x, false, 1LL + 1LL * k * (columns + 1) * (rows + 1));
  }
  return text;
}

// A square of 4 mm, out along x toward the camera, as quads over and over: the most
// triangles for the fewest bytes (5 a triangle), 2 x quads of them.
inline std::string obj_dense_quads(long long quads, double out = 1.9) {
  char corners[160];
  snprintf(corners, sizeof corners, "v %g 0 0\nv %g 0.004 0\nv %g 0.004 0.004\nv %g 0 0.004\n", out, out, out, out);
  std::string text = corners;
  text.reserve(text.size() + static_cast<size_t>(quads) * 10);
  for (long long i = 0; i < quads; i++) text += "f 1 2 3 4\n";
  return text;
}

// A cube of side 1 around the origin, which a part fits to its own size.
inline std::string obj_unit_cube() {
  return "v -.5 -.5 -.5\nv .5 -.5 -.5\nv .5 .5 -.5\nv -.5 .5 -.5\nv -.5 -.5 .5\nv .5 -.5 .5\nv .5 .5 .5\nv -.5 .5 .5\n"
         "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 4 8 7 3\nf 1 5 8 4\nf 2 3 7 6\n";
}

// A ball as a modelling tool exports it, 2 x sides x rings triangles: a grid of
// rings + 1 rows of sides + 1 corners (the seam and the poles repeated, as texture
// coordinates need), positions and texture coordinates at six decimals, normals at
// four, each face's corners naming all three (f v/vt/vn). 100 x 100 is a head of
// 20 000 triangles in some 1.7 MiB.
inline std::string obj_exported_ball(double radius, int sides, int rings) {
  std::string v, vt, vn, f;
  char line[160];
  for (int i = 0; i <= rings; i++) {
    const double t = M_PI * i / rings;
    for (int j = 0; j <= sides; j++) {
      const double p = 2 * M_PI * j / sides;
      const double n[3] = {std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t)};
      snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", radius * n[0], radius * n[1], radius * n[2]);
      v += line;
      snprintf(line, sizeof line, "vt %.6f %.6f\n", static_cast<double>(j) / sides, 1.0 - static_cast<double>(i) / rings);
      vt += line;
      snprintf(line, sizeof line, "vn %.4f %.4f %.4f\n", n[0], n[1], n[2]);
      vn += line;
    }
  }
  auto at = [sides](int i, int j) { return 1 + i * (sides + 1) + j; };
  for (int i = 0; i < rings; i++) {
    for (int j = 0; j < sides; j++) {
      const int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\nf %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c,
               c, c, a, a, a, c, c, c, d, d, d);
      f += line;
    }
  }
  return "# exported\no ball\n" + v + vt + vn + "s 1\n" + f;
}

// The densest model for its bytes that the loader triangulates: faces of five
// corners over nine vertices in a square of a centimetre, 1.9 m out toward the
// camera, three triangles each in twelve bytes. 87 381 of them fill a MiB.
inline std::string obj_dense_pentagons(long long faces, double out = 1.9) {
  std::string text;
  char line[96];
  for (int k = 0; k < 9; k++) {
    snprintf(line, sizeof line, "v %g %g %g\n", out, 0.005 * (k % 3), 0.005 * (k / 3));
    text += line;
  }
  text.reserve(text.size() + static_cast<size_t>(faces) * 12);
  for (long long i = 0; i < faces; i++) text += "f 1 2 3 4 5\n";
  return text;
}

// A sliver out along x from the origin to reach metres, a thousandth of a
// millimetre wide at its root, on both faces: as far as a model reaches, covering
// reach * 1e-6 m^2.
inline std::string obj_sliver(double reach) {
  char text[128];
  snprintf(text, sizeof text, "v 0 0 0\nv %.17g 0 0\nv 0 0 0.000001\nf 1 2 3\nf 1 3 2\n", reach);
  return text;
}

// A model made in Blender's start-up scene and exported with it whole: a helmet of
// 0.7 m by 1.3 m (0.91 m^2, 0.74 m out) and the scene's cube, 2 m across (24 m^2),
// each an object of its own as the exporter writes them ("o" lines). Their faces
// index the positions from the end, so that either follows any text.
constexpr const char *kObjHelmet =
    "o Helmet\nv 0 -0.35 -0.65\nv 0 0.35 -0.65\nv 0 0.35 0.65\nv 0 -0.35 0.65\nf -4 -3 -2 -1\n";
constexpr const char *kObjStartupCube =
    "o Cube\nv -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
    "f -8 -5 -6 -7\nf -4 -3 -2 -1\nf -8 -7 -3 -4\nf -5 -1 -2 -6\nf -8 -4 -1 -5\nf -7 -6 -2 -3\n";

// text with line (an "o" or a "g" line) put after its first face: the faces after
// it a second object of the file, the same faces as before.
inline std::string obj_second_object(std::string text, const char *line) {
  const size_t face = text.rfind("f ", 0) == 0 ? 0 : text.find("\nf ") + 1;
  const size_t end = text.find('\n', face);
  return text.insert(end == std::string::npos ? text.size() : end + 1, std::string(line) + "\n");
}

// A blade held out along z from the hand: a tube of four faces, length by width by
// thickness, beginning 10 cm out, in segments along its length (8 triangles each).
inline std::string obj_blade(int segments, double length, double width, double thickness) {
  std::string text;
  char line[128];
  const double corners[4][2] = {{-width / 2, -thickness / 2}, {width / 2, -thickness / 2}, {width / 2, thickness / 2},
                                {-width / 2, thickness / 2}};
  for (int s = 0; s <= segments; s++) {
    const double z = 0.1 + length * s / segments;
    for (const auto &c : corners) {
      snprintf(line, sizeof line, "v %.9g %.9g %.9g\n", c[0], c[1], z);
      text += line;
    }
  }
  for (int s = 0; s < segments; s++) {
    for (int k = 0; k < 4; k++) {
      const int a = 1 + 4 * s + k, b = 1 + 4 * s + (k + 1) % 4;
      snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", a, b, b + 4, a, b + 4, a + 4);
      text += line;
    }
  }
  return text;
}

// A pair of wings behind the breast, each span by chord metres, from 0.1 m out to
// either side along y, in the y-z plane 0.15 m behind (x), both faces of each (as
// a modelling tool exports a sheet seen from both sides): 4 x span x chord m^2.
inline std::string obj_wings(double span, double chord, int columns = 15, int rows = 8) {
  std::string text;
  char line[128];
  long long first = 1;
  for (int side : {1, -1}) {
    for (int r = 0; r <= rows; r++) {
      for (int c = 0; c <= columns; c++) {
        snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", -0.15, side * (0.1 + span * c / columns),
                 chord * (static_cast<double>(r) / rows - 0.5));
        text += line;
      }
    }
    auto at = [columns, first](int r, int c) { return first + r * (columns + 1) + c; };
    for (int r = 0; r < rows; r++) {
      for (int c = 0; c < columns; c++) {
        const long long a = at(r, c), b = at(r, c + 1), d = at(r + 1, c + 1), e = at(r + 1, c);
        snprintf(line, sizeof line, "f %lld %lld %lld\nf %lld %lld %lld\nf %lld %lld %lld\nf %lld %lld %lld\n", a, b,
                 d, a, d, e, a, d, b, a, e, d);
        text += line;
      }
    }
    first += (rows + 1) * (columns + 1);
  }
  return text;
}

// What players ordinarily make, each of which every body part takes: drawn as it
// is, or (fitted) at the size of the part its scale gives along every axis.
struct OrdinaryModel {
  const char *what;
  std::string text;
  double fitted;  // the part's size a fitted model is drawn at (0: not fitted)
};
inline std::vector<OrdinaryModel> ordinary_models() {
  return {
      {"a head 0.25 m across of 5000 triangles", ball_obj(0.125, 50, 51), 0},
      {"a head 0.25 m across of 10000 triangles", ball_obj(0.125, 100, 51), 0},
      {"a head 0.25 m across of 20000 triangles", ball_obj(0.125, 100, 101, false), 0},
      {"a head of 2100 triangles at the game's head size", ball_obj(0.2, 30, 36), 0},
      {"a head of 2100 triangles fitted to the game's head", ball_obj(1, 30, 36), 0.2},
      {"a sword of 4000 triangles, 1.1 m from the hand", obj_blade(500, 1.0, 0.06, 0.01), 0},
      {"a cape of 1.4 m x 1 m on both sides, 600 triangles", obj_sheet(15, 10, 1.4, 1.0, -0.2, true), 0},
      {"a plain sheet of 1.96 m^2 in two triangles", obj_sheet(1, 1, 1.4, 1.4), 0},
      {"a head of 20000 triangles as exported, texture coordinates and normals (1.7 MiB)",
       obj_exported_ball(0.125, 100, 100), 0},
      {"a cape of 2 m x 1.4 m on both sides (5.6 m^2)", obj_sheet(20, 14, 2.0, 1.4, -0.2, true), 0},
      {"wings of 1.5 m on both sides (4.8 m^2)", obj_wings(1.5, 0.8), 0},
  };
}

// The cape a player fits to the chest (OBJ "dynamic"), in the chest's own units
// (the game's chest box is 0.5 m across x, 0.15 m deep along y, 0.2 m tall): a
// sheet in the x-z plane 1.5 deep out along y, both sides, columns x rows squares.
// At the chest's own sides it hangs 1.4 m wide and 1 m tall about the chest's
// height, 22 cm from its middle: 1.4 m^2 a side.
inline std::string obj_fitted_cape(int columns = 20, int rows = 14) {
  return obj_sheet(columns, rows, 1.4 / 0.5, 1.0 / 0.2, 1.5, true, 1, 1);
}

// The fitted cape on the chest of the player's kelm and ziz (custom/<fighter>/,
// object 2 green, opaque, untextured, fitted, the chest still drawn, in the ghosts
// too), under the current folder.
inline void write_players_capes() {
  for (const char *fighter : {"kelm", "ziz"}) {
    const std::string folder = std::string("custom/") + fighter;
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/CHEST.obj") << obj_fitted_cape();
    std::ofstream(folder + "/item.dat") << "OBJ2 0; 1 10 255 0 1 0 1\n";
  }
}

// count layers of a triangle some 80 m across, wider than any view of the
// fighters (3432 m^2 each).
inline std::string obj_window_layers(long long count) {
  std::string text = "v -40 -40 -1\nv 40 -40 -1\nv 0 40 30\n";
  for (long long i = 0; i < count; i++) text += "f 1 2 3\n";
  return text;
}

// What a player ordinarily wears, part by part, each as a modelling tool exports it:
// a head of 20 000 triangles with texture coordinates and normals (1.7 MiB), a
// cape of 2 m x 1.4 m and wings of 1.5 m, both modelled on both faces, a sword in
// the right hand, and heads of 5000 triangles on the rest (some 14 m^2 in all).
inline std::vector<std::string> worn_as_exported() {
  std::vector<std::string> parts(NUM_BODIES, ball_obj(0.125, 50, 51));
  parts[BODY_HEAD] = obj_exported_ball(0.125, 100, 100);
  parts[BODY_BREAST] = obj_sheet(20, 14, 2.0, 1.4, -0.2, true);
  parts[BODY_CHEST] = obj_wings(1.5, 0.8);
  parts[BODY_R_HAND] = obj_blade(500, 1.0, 0.06, 0.01);
  return parts;
}

// The item.dat line that puts a model on body part k: loaded, colour row 26 + k,
// opaque, untextured, not fitted to the part, the part still drawn, drawn in the
// ghosts too.
inline std::string obj_item_line(int k) {
  return "OBJ" + std::to_string(k) + " 0; 1 " + std::to_string(26 + k) + " 255 0 0 0 1\n";
}
