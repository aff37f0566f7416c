// Whether the world stands within its bound, for the tests and the fuzz harnesses
// (no test framework here): every body the collision sees or the step moves finite
// and within the bound, and every geom's box well inside what ODE's hash space takes.
#pragma once

#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "sim/records.h"
#include "sim/world_bound.h"

// What the frame places after its step at another body's surface (a blood drop at a
// contact point) may stand past the bound by a size; the rule's pass after the next
// step brings it back.
constexpr double PLACED_AT_A_SURFACE = MAX_ENV_SIZE;
// The hash space takes boxes to about 2.7e8 from the origin; the bound keeps every
// box far inside that.
constexpr double GEOM_BOX_LIMIT = 1e7;

// The first thing found out of the bound, as text; empty when there is none (or no
// world).
inline std::string world_bound_fault() {
  if (!get_world()) return "";
  char what[160];
  for (dSpaceID space : {get_main_space(), get_ghost_space()}) {
    const int n = dSpaceGetNumGeoms(space);
    for (int i = 0; i < n; i++) {
      dGeomID geom = dSpaceGetGeom(space, i);
      if (dGeomGetClass(geom) == dPlaneClass || dGeomGetClass(geom) == dRayClass) continue;
      dBodyID body = dGeomGetBody(geom);
      if (!dGeomIsEnabled(geom) && !(body && dBodyIsEnabled(body))) continue;
      dReal box[6];
      dGeomGetAABB(geom, box);
      for (dReal c : box) {
        if (!(std::fabs(c) < GEOM_BOX_LIMIT)) {
          snprintf(what, sizeof what, "geom %d reaches %g", i, c);
          return what;
        }
      }
      if (!body) continue;
      const dReal *p = dBodyGetPosition(body);
      const dReal *q = dBodyGetQuaternion(body);
      const dReal *v = dBodyGetLinearVel(body);
      const dReal *w = dBodyGetAngularVel(body);
      for (int k = 0; k < 3; k++) {
        if (!(std::fabs(p[k]) <= MAX_ENV_COORD + PLACED_AT_A_SURFACE)) {
          snprintf(what, sizeof what, "geom %d's body at %g", i, p[k]);
          return what;
        }
      }
      const double rotation[4] = {q[0], q[1], q[2], q[3]};
      if (!usable_quaternion(rotation)) return "a rotation that is not usable";
      const double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      const double spin = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
      if (!(speed <= MAX_LINEAR_SPEED * (1 + 1e-9))) {
        snprintf(what, sizeof what, "geom %d's body at speed %g", i, speed);
        return what;
      }
      if (!(spin <= MAX_ANGULAR_SPEED * (1 + 1e-9))) {
        snprintf(what, sizeof what, "geom %d's body spinning at %g", i, spin);
        return what;
      }
    }
  }
  return "";
}
