// States ODE fails on, reached on purpose past the world bound's cuts, for the tests
// of a physics failure: no route of the game lets them through.
#pragma once

#include <ode/ode.h>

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
