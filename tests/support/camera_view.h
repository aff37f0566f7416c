// The view of the game's camera as a WindowView (render/window_cover.h), without
// GL: gluPerspective of the field of view (near 0.1, far 1000, the game's) times
// gluLookAt from the eye to the target with +z up, over a viewport at the origin.
#pragma once

#include <cmath>

#include "render/window_cover.h"

inline WindowView camera_window_view(const double eye[3], const double target[3], double width, double height,
                                     double fovy = 50) {
  const double f = 1 / std::tan(fovy * M_PI / 360), n = 0.1, far = 1000;
  double forward[3], side[3], up[3];
  double length = 0;
  for (int k = 0; k < 3; k++) {
    forward[k] = target[k] - eye[k];
    length += forward[k] * forward[k];
  }
  for (double &x : forward) x /= std::sqrt(length);
  // Straight up or down, the side is taken along +y.
  const double z_up[3] = {0, 0, 1}, y_up[3] = {0, 1, 0};
  const double *hint = std::fabs(forward[2]) > 0.999 ? y_up : z_up;
  side[0] = forward[1] * hint[2] - forward[2] * hint[1];
  side[1] = forward[2] * hint[0] - forward[0] * hint[2];
  side[2] = forward[0] * hint[1] - forward[1] * hint[0];
  length = std::sqrt(side[0] * side[0] + side[1] * side[1] + side[2] * side[2]);
  for (double &x : side) x /= length;
  up[0] = side[1] * forward[2] - side[2] * forward[1];
  up[1] = side[2] * forward[0] - side[0] * forward[2];
  up[2] = side[0] * forward[1] - side[1] * forward[0];
  // Rows of projection x look-at: x, y, z, w of clip space from the eye's offset.
  const double depth_a = (far + n) / (n - far), depth_b = 2 * far * n / (n - far);
  const double rows[4][3] = {{f * height / width * side[0], f * height / width * side[1], f * height / width * side[2]},
                             {f * up[0], f * up[1], f * up[2]},
                             {-depth_a * forward[0], -depth_a * forward[1], -depth_a * forward[2]},
                             {forward[0], forward[1], forward[2]}};
  WindowView v{};
  for (int r = 0; r < 4; r++) {
    double shift = r == 2 ? depth_b : 0;
    for (int k = 0; k < 3; k++) {
      v.m[4 * k + r] = rows[r][k];
      shift -= rows[r][k] * eye[k];
    }
    v.m[12 + r] = shift;
  }
  v.width = width;
  v.height = height;
  return v;
}
