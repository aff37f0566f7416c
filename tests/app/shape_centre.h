// Where a fighter part's shape sits in the world, for tests that aim the mouse at it.
#pragma once

#include <ode/ode.h>

// Where a geom's shape really is: a transform's shape sits at its offset.
inline void shape_centre(dGeomID geom, double out[3]) {
  const dReal *p = dGeomGetPosition(geom);
  for (int i = 0; i < 3; i++) out[i] = p[i];
  if (dGeomGetClass(geom) != dGeomTransformClass) return;
  dGeomID inner = dGeomTransformGetGeom(geom);
  if (!inner) return;
  const dReal *o = dGeomGetPosition(inner);
  const dReal *r = dGeomGetRotation(geom);
  for (int i = 0; i < 3; i++) out[i] += r[i * 4] * o[0] + r[i * 4 + 1] * o[1] + r[i * 4 + 2] * o[2];
}
