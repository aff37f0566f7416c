// States ODE fails on, reached on purpose past the world bound's cuts, for the tests
// of a physics failure: no route of the game lets them through (every setter cuts to
// the world bound, every mass has its floors), so only a test reaches them, and the
// next step then fails through ODE's own report, as a real solver or collision
// failure does.
#pragma once

#include <ode/ode.h>

// A part with the mass and inertia ODE's solver fails on, far below the part floors,
// spinning: the solver fails within a few steps, with no space left locked.
inline void make_part_unsteppable(dBodyID body) {
  dMass m;
  dMassSetZero(&m);
  m.mass = 1e-6;
  m.I[0] = m.I[5] = m.I[10] = 1e-30;
  dBodySetMass(body, &m);
  dBodySetAngularVel(body, 1000, 600, 200);
}

// A body where the hash space's integer grid ends: the next collision of its space
// fails before any pair is tested, with the space left locked.
inline void put_body_past_the_grid(dBodyID body) { dBodySetPosition(body, 1e30, 0, 0); }

// A fighter part's geom carried by a body of another world, standing in the ground:
// the space pairs it with the ground, and the game's own collision callback fails as
// it attaches the contact (ODE checks that a joint and its bodies share a world),
// with the space locked. The other world is never stepped nor destroyed: a failed
// world left to ODE may still hold the geom.
inline void put_on_a_body_of_another_world(dGeomID geom) {
  static const dWorldID elsewhere = dWorldCreate();
  const dReal *at = dGeomGetPosition(geom);
  const dBodyID carrier = dBodyCreate(elsewhere);
  dBodySetPosition(carrier, at[0], at[1], 0);
  dGeomSetBody(geom, carrier);
}
