// The one place each drawn definition of the world is changed (world_writes.h).
#include "sim/world_writes.h"

#include <ode/ode.h>

#include <cstring>

#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/grips.h"
#include "sim/records.h"
#include "sim/rpg.h"

namespace {

// What of an object's definition is applied to the built object and its ghost copy.
enum ObjectPart : unsigned {
  OBJECT_POS = 1,
  OBJECT_ROT = 2,
  OBJECT_SIDES = 4,
  OBJECT_FORCE = 8,
  OBJECT_COLOUR = 16,
  OBJECT_FLAG = 32,
  OBJECT_VISIBLE = 64,
  OBJECT_BOUNCE = 128,
  OBJECT_MASS = 256,
  OBJECT_ALL = 511,
};

void resize(dGeomID g, const double s[3]) {
  switch (dGeomGetClass(g)) {
    case dBoxClass:
      dGeomBoxSetLengths(g, s[0], s[1], s[2]);
      break;
    case dCapsuleClass:
      dGeomCapsuleSetParams(g, s[0], s[1]);
      break;
    case dSphereClass:
      dGeomSphereSetRadius(g, s[0]);
      break;
    default:
      break;
  }
}

// The parts of object i's definition onto one built copy of it.
void apply_to(EnvObject *o, const EnvObjectDef &d, unsigned parts, bool main_copy) {
  if (!o || !o->geom) return;
  if (parts & OBJECT_POS) {
    for (int k = 0; k < 3; k++) o->pos[k] = d.pos[k];
    dGeomSetPosition(o->geom, o->pos[0], o->pos[1], o->pos[2]);
  }
  if (parts & OBJECT_ROT) {
    for (int k = 0; k < 3; k++) o->rot[k] = d.rot[k];
    dMatrix3 r;
    dRFromEulerAngles(r, d.rot[0], d.rot[1], d.rot[2]);
    dGeomSetRotation(o->geom, r);
  }
  if (parts & OBJECT_SIDES) {
    for (int k = 0; k < 3; k++) o->sides[k] = d.sides[k];
    resize(o->geom, d.sides);
  }
  if (parts & OBJECT_FORCE) {
    for (int k = 0; k < 3; k++) o->force[k] = d.force[k];
    o->apply_force();
  }
  if (parts & OBJECT_COLOUR) {
    for (int k = 0; k < 4; k++) o->colour[k] = d.color[k];
  }
  if ((parts & OBJECT_FLAG) && main_copy) o->flag = d.flag;
  if (parts & OBJECT_VISIBLE) o->visible = d.visible;
  if (parts & OBJECT_BOUNCE) {
    o->bounce = d.bounce;
    if (GeomInfo *info = static_cast<GeomInfo *>(dGeomGetData(o->geom))) info->bounce = d.bounce;
  }
  // The inertia comes from the sides the object has; a mass they do not take (a
  // definition put back over other sides) leaves the body its own.
  if ((parts & OBJECT_MASS) && o->body && d.mass > 0 && env_mass_usable(o->shape, d.mass, o->sides)) {
    o->set_mass(d.mass);
    dBodySetMass(o->body, &o->body_mass);
  }
}

void apply_object(int i, unsigned parts) {
  if (i < 0 || i >= MAX_ENV_OBJECTS) return;
  const EnvObjectDef &d = get_world_def()->objects[i];
  apply_to(get_env_object(i), d, parts, true);
  apply_to(get_ghost_env_object(i), d, parts, false);
}

// Every built record whose table holds row, with the row's index.
template <typename Row, typename F>
void each_record_of(const Row *row, Row *const *tables, int rows, F f) {
  for (int r = 0; r < built_fighter_count && r < MAX_PLAYERS; r++) {
    const Row *table = tables[r];
    if (table && row >= table && row < table + rows) f(r, static_cast<int>(row - table));
  }
}

void restore_object(void *thing, const void *saved) {
  EnvObjectDef *d = static_cast<EnvObjectDef *>(thing);
  DefinitionWriter::put_back(d, *static_cast<const EnvObjectDef *>(saved));
  const int i = static_cast<int>(d - get_world_def()->objects);
  if (i >= 0 && i < MAX_ENV_OBJECTS) apply_object(i, OBJECT_ALL);
}

void visit_world(GuestVisit visit) {
  for (EnvObjectDef &d : get_world_def()->objects) visit(&d.guest_mark, &d, restore_object);
  default_tables_guest_marks(visit);
  rpg_tables_guest_marks(visit);
}

}  // namespace

EnvObjectDef *world_object_def(int i) {
  if (i < 0 || i >= MAX_ENV_OBJECTS) return nullptr;
  return &get_world_def()->objects[i];
}

BodyDef *world_body_def(int r, int body) {
  if (r < 0 || r >= MAX_PLAYERS || body < 0 || body >= NUM_BODIES) return nullptr;
  BodyDef *table = get_world_def()->bodies[r];
  return table ? &table[body] : nullptr;
}

const BodyDef *world_body_as_was(int r, int body) {
  const BodyDef *row = world_body_def(r, body);
  return row ? guest_as_was(row->guest_mark, row) : nullptr;
}

JointDef *world_joint_def(int r, int joint) {
  if (r < 0 || r >= MAX_PLAYERS || joint < 0 || joint >= NUM_JOINTS) return nullptr;
  JointDef *table = get_world_def()->joints[r];
  return table ? &table[joint] : nullptr;
}

void world_object_set_pos(int i, const double pos[3]) {
  const double v[3] = {pos[0], pos[1], pos[2]};
  if (EnvObjectDef *d = world_object_def(i)) DefinitionWriter::set(d, d->pos, v);
  apply_object(i, OBJECT_POS);
}

void world_object_set_rot(int i, const double angles[3]) {
  const double v[3] = {angles[0], angles[1], angles[2]};
  if (EnvObjectDef *d = world_object_def(i)) DefinitionWriter::set(d, d->rot, v);
  apply_object(i, OBJECT_ROT);
}

void world_object_set_sides(int i, const double sides[3]) {
  const double v[3] = {sides[0], sides[1], sides[2]};
  if (EnvObjectDef *d = world_object_def(i)) DefinitionWriter::set(d, d->sides, v);
  apply_object(i, OBJECT_SIDES);
}

void world_object_set_force(int i, const float force[3]) {
  const float v[3] = {force[0], force[1], force[2]};
  if (EnvObjectDef *d = world_object_def(i)) DefinitionWriter::set(d, d->force, v);
  apply_object(i, OBJECT_FORCE);
}

void world_object_set_colour(int i, const float rgba[4]) {
  const float v[4] = {rgba[0], rgba[1], rgba[2], rgba[3]};
  if (EnvObjectDef *d = world_object_def(i)) DefinitionWriter::set(d, d->color, v);
  apply_object(i, OBJECT_COLOUR);
}

void world_object_set_flag(int i, int flag) {
  if (EnvObjectDef *d = world_object_def(i)) DefinitionWriter::set(d, d->flag, flag);
  apply_object(i, OBJECT_FLAG);
}

void world_object_set_visible(int i, int visible) {
  if (EnvObjectDef *d = world_object_def(i)) DefinitionWriter::set(d, d->visible, visible);
  apply_object(i, OBJECT_VISIBLE);
}

void world_object_set_bounce(int i, double bounce) {
  if (EnvObjectDef *d = world_object_def(i)) DefinitionWriter::set(d, d->bounce, bounce);
  apply_object(i, OBJECT_BOUNCE);
}

void world_object_set_mass(int i, double mass) {
  const EnvObject *o = get_env_object(i);
  if (!o || !o->body) return;
  if (EnvObjectDef *d = world_object_def(i)) DefinitionWriter::set(d, d->mass, mass);
  apply_object(i, OBJECT_MASS);
}

int apply_joint_sphere_radius(int r, int joint) {
  if (r < 0 || r >= MAX_PLAYERS || joint < 0 || joint >= NUM_JOINTS) return 1;
  const JointDef *table = get_world_def()->joints[r];
  dGeomID transform = players[r].joint_geom[joint];
  if (!table || !transform || dGeomGetClass(transform) != dGeomTransformClass) return 1;
  dGeomID sphere = dGeomTransformGetGeom(transform);
  if (!sphere || dGeomGetClass(sphere) != dSphereClass || !(table[joint].radius > 0)) return 1;
  dGeomSphereSetRadius(sphere, table[joint].radius);
  return 0;
}

void restore_body_definition(void *row, const void *saved) {
  BodyDef *b = static_cast<BodyDef *>(row);
  DefinitionWriter::put_back(b, *static_cast<const BodyDef *>(saved));
  each_record_of<BodyDef>(b, get_world_def()->bodies, BODY_TABLE_ROWS, [](int r, int body) {
    if (body < NUM_BODIES && players[r].geom[body]) set_body_shape_size(r, body, 0);
  });
  // A gripping hand takes its gripping sides again.
  apply_grip_shapes();
}

void restore_joint_definition(void *row, const void *saved) {
  JointDef *j = static_cast<JointDef *>(row);
  DefinitionWriter::put_back(j, *static_cast<const JointDef *>(saved));
  each_record_of<JointDef>(j, get_world_def()->joints, JOINT_TABLE_ROWS, [](int r, int joint) {
    if (joint < NUM_JOINTS) apply_joint_sphere_radius(r, joint);
  });
}

void install_world_guest_marks() { guest_write_hooks.world_definitions = visit_world; }
