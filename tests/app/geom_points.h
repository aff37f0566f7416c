// Window points that show a fighter's part, for tests that aim the mouse at it
// through the renderer's own projection and pick ray.
#pragma once

#include <ode/ode.h>

#include <cstdlib>
#include <functional>

#include "render/facade.h"
#include "shape_centre.h"
#include "sim/records.h"

// The distance along the ray to where it first meets geom, or -1.
inline double ray_hit(dGeomID ray, dGeomID geom) {
  dContactGeom contact;
  if (dCollide(ray, geom, 1, &contact, sizeof contact) < 1) return -1;
  return contact.depth;
}

// Whether the pick ray through window point (x, y) meets target before every other
// body and joint of both fighters.
inline bool geom_in_front(dGeomID target, int x, int y) {
  double from[3];
  double to[3];
  render_unproject_ray(from, to, static_cast<float>(x), static_cast<float>(y));
  dGeomID ray = dCreateRay(nullptr, 100);
  dGeomRaySet(ray, from[0], from[1], from[2], to[0] - from[0], to[1] - from[1], to[2] - from[2]);
  const double own = ray_hit(ray, target);
  bool front = own >= 0;
  auto check = [&](dGeomID other_geom) {
    if (!front || other_geom == target) return;
    const double other = ray_hit(ray, other_geom);
    if (other >= 0 && other <= own + 0.02) front = false;
  };
  for (int g = 0; g < 2; g++) {
    for (int k = 0; k < NUM_BODIES; k++) check(players[g].geom[k]);
    for (int j = 0; j < NUM_JOINTS; j++) check(players[g].joint_geom[j]);
  }
  dGeomDestroy(ray);
  return front;
}

// A window point that shows geom, searched outward from the projection of its
// centre as the last frame drew it; only points usable(x, y) accepts count.
inline bool find_geom_point(dGeomID geom, int *x, int *y,
                            const std::function<bool(int, int)> &usable = nullptr) {
  double at[3];
  double centre[3];
  shape_centre(geom, at);
  render_project_to_screen(centre, static_cast<float>(at[0]), static_cast<float>(at[1]),
                           static_cast<float>(at[2]));
  for (int r = 0; r <= 20; r++) {
    for (int dy = -r; dy <= r; dy++) {
      for (int dx = -r; dx <= r; dx++) {
        if (std::abs(dx) != r && std::abs(dy) != r) continue;  // the ring of radius r only
        const int px = static_cast<int>(centre[0]) + dx;
        const int py = static_cast<int>(centre[1]) + dy;
        if ((!usable || usable(px, py)) && geom_in_front(geom, px, py)) {
          *x = px;
          *y = py;
          return true;
        }
      }
    }
  }
  return false;
}
