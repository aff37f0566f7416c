#include "sim/body_forces.h"

#include "sim/records.h"

static void switch_fighter(int fighter, bool on) {
  if (fighter < 0 || fighter >= built_fighter_count) return;
  Player *p = &players[fighter];
  for (int b = 0; b < NUM_BODIES; b++) {
    if (on) {
      dBodyEnable(p->body[b]);
      dGeomEnable(p->geom[b]);
    } else {
      dBodyDisable(p->body[b]);
      dGeomDisable(p->geom[b]);
    }
  }
  for (int j = 0; j < NUM_JOINTS; j++) {
    if (on) {
      dGeomEnable(p->joint_geom[j]);
    } else {
      dGeomDisable(p->joint_geom[j]);
    }
  }
  p->is_ghost = on ? 0 : 1;
}

void enable_fighter(int fighter) { switch_fighter(fighter, true); }
void disable_fighter(int fighter) { switch_fighter(fighter, false); }
