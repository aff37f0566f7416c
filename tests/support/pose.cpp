/*
 * Copies the state of the fighters' ODE bodies out of the world and back into it, and lists the
 * main space's geoms. capture_pose and put_pose share one layout, so a captured pose can be put
 * back later. The fighters' bodies must exist before any of the three functions that read or set
 * them runs.
 */
#include "support/pose.h"

#include <cstring>

Pose capture_pose() {
  Pose p;
  memset(&p, 0, sizeof p);
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (int b = 0; b < NUM_BODIES; b++) {
      dBodyID body = players[f].body[b];
      // ODE's position vector carries a fourth, padding element; the size of the destination takes
      // just x, y and z.
      memcpy(p.pos[f][b], dBodyGetPosition(body), sizeof p.pos[f][b]);
      memcpy(p.quat[f][b], dBodyGetQuaternion(body), sizeof p.quat[f][b]);
      memcpy(p.vel[f][b], dBodyGetLinearVel(body), 3 * sizeof(dReal));
      memcpy(p.vel[f][b] + 3, dBodyGetAngularVel(body), 3 * sizeof(dReal));
    }
  }
  return p;
}

std::vector<double> body_positions() {
  std::vector<double> out;
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (int b = 0; b < NUM_BODIES; b++) {
      const dReal *p = dBodyGetPosition(players[f].body[b]);
      out.insert(out.end(), p, p + 3);
    }
  }
  return out;
}

void put_pose(const Pose &pose) {
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (int b = 0; b < NUM_BODIES; b++) {
      dBodyID body = players[f].body[b];
      const dReal *at = pose.pos[f][b];
      dBodySetPosition(body, at[0], at[1], at[2]);
      dBodySetQuaternion(body, pose.quat[f][b]);
      const dReal *v = pose.vel[f][b];
      dBodySetLinearVel(body, v[0], v[1], v[2]);
      dBodySetAngularVel(body, v[3], v[4], v[5]);
    }
  }
}

std::vector<dGeomID> main_space_order() {
  std::vector<dGeomID> out;
  dSpaceID space = get_main_space();
  const int n = dSpaceGetNumGeoms(space);
  for (int i = 0; i < n; i++) out.push_back(dSpaceGetGeom(space, i));
  return out;
}
