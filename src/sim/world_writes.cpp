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

// How many sizes count depends on the geom's class: a box takes all three as edge lengths, a
// capsule takes s[0] as radius and s[1] as length, and a sphere takes s[0] alone. A geom of
// another class keeps its size.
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

// Each closed field of an object's definition (KELMORAD_ENV_OBJECT_CLOSED) onto one
// built copy of the object, the main one or its ghost, named apply_<field>.
void apply_flag(EnvObject *o, const EnvObjectDef &d, bool main_copy) {
  if (main_copy) o->flag = d.flag;
}

void apply_pos(EnvObject *o, const EnvObjectDef &d, bool) {
  for (int k = 0; k < 3; k++) o->pos[k] = d.pos[k];
  // ODE moves the body along with a geom attached to it, so a moving object needs no separate body
  // call.
  dGeomSetPosition(o->geom, o->pos[0], o->pos[1], o->pos[2]);
}

void apply_sides(EnvObject *o, const EnvObjectDef &d, bool) {
  for (int k = 0; k < 3; k++) o->sides[k] = d.sides[k];
  resize(o->geom, d.sides);
}

// The inertia comes from the sides the object has; a mass they do not take (a
// definition put back over other sides) leaves the body its own.
void apply_mass(EnvObject *o, const EnvObjectDef &d, bool) {
  // A static object, or a definition whose mass is 0 or less, stops here before the shape is asked
  // about the mass.
  if (o->body && d.mass > 0 && env_mass_usable(o->shape, d.mass, o->sides)) {
    o->set_mass(d.mass);
    dBodySetMass(o->body, &o->body_mass);
  }
}

void apply_color(EnvObject *o, const EnvObjectDef &d, bool) {
  for (int k = 0; k < 4; k++) o->colour[k] = d.color[k];
}

void apply_visible(EnvObject *o, const EnvObjectDef &d, bool) { o->visible = d.visible; }

void apply_rot(EnvObject *o, const EnvObjectDef &d, bool) {
  for (int k = 0; k < 3; k++) o->rot[k] = d.rot[k];
  dMatrix3 r;
  // ODE takes these angles in radians. The object keeps the angles themselves, while the geom gets
  // the matrix made from them.
  dRFromEulerAngles(r, d.rot[0], d.rot[1], d.rot[2]);
  dGeomSetRotation(o->geom, r);
}

void apply_force(EnvObject *o, const EnvObjectDef &d, bool) {
  // The force is stored first because apply_force takes no arguments.
  for (int k = 0; k < 3; k++) o->force[k] = d.force[k];
  o->apply_force();
}

void apply_bounce(EnvObject *o, const EnvObjectDef &d, bool) {
  o->bounce = d.bounce;
  // The bounce is held twice, in the object and in the info hung on its geom, and both must agree.
  // A geom without info has just the object's value to change.
  if (GeomInfo *info = static_cast<GeomInfo *>(dGeomGetData(o->geom))) info->bounce = d.bounce;
}

using ObjectApplier = void (*)(EnvObject *o, const EnvObjectDef &d, bool main_copy);

// Every closed field's application, in the order of the record's list. A field
// added to the list without its apply_<field> does not compile, so no field a stop
// puts back is left unapplied.
#define KELMORAD_OBJECT_APPLIER(Record, T, field) apply_##field,
constexpr ObjectApplier object_appliers[] = {KELMORAD_ENV_OBJECT_CLOSED(KELMORAD_OBJECT_APPLIER)};
#undef KELMORAD_OBJECT_APPLIER
#define KELMORAD_OBJECT_FIELD(Record, T, field) OBJECT_FIELD_##field,
// Numbers the fields from 0 in list order, the same order object_appliers runs in, so that the
// assertion below can compare two positions at compile time.
enum ObjectField : int { KELMORAD_ENV_OBJECT_CLOSED(KELMORAD_OBJECT_FIELD) };
#undef KELMORAD_OBJECT_FIELD
// apply_mass works from o->sides. If it ran first while sides of 2, 1, 1 were put back over 1, 1,
// 1, the mass would be checked against the old cube.
static_assert(OBJECT_FIELD_sides < OBJECT_FIELD_mass, "a mass is applied to the sides the object takes first");

// One field's application (every field's when apply is null) of object i's
// definition onto the object and its ghost copy.
void apply_object(int i, ObjectApplier apply) {
  if (i < 0 || i >= MAX_ENV_OBJECTS) return;
  const EnvObjectDef &d = get_world_def()->objects[i];
  EnvObject *const copies[2] = {get_env_object(i), get_ghost_env_object(i)};
  for (int c = 0; c < 2; c++) {
    EnvObject *o = copies[c];
    // A copy that is not built is skipped; the definition still holds the change.
    if (!o || !o->geom) continue;
    const bool main_copy = c == 0;
    if (apply) {
      apply(o, d, main_copy);
    } else {
      for (ObjectApplier each : object_appliers) each(o, d, main_copy);
    }
  }
}

// Every built record whose table holds row, with the row's index.
template <typename Row, typename F>
void each_record_of(const Row *row, Row *const *tables, int rows, F f) {
  // The walk does not stop at the first match, because several records can be built from one table
  // and each needs the change.
  for (int r = 0; r < built_fighter_count && r < MAX_PLAYERS; r++) {
    const Row *table = tables[r];
    // The row's distance from the table's start is its index: a row at table + 5 gives f(r, 5). A
    // row of some other table fails the range test for this record.
    if (table && row >= table && row < table + rows) f(r, static_cast<int>(row - table));
  }
}

void restore_object(void *thing, const void *saved) {
  EnvObjectDef *d = static_cast<EnvObjectDef *>(thing);
  DefinitionWriter::put_back(d, *static_cast<const EnvObjectDef *>(saved));
  // The restorer is handed just a pointer, so the object's number is worked out from its place in
  // the live world's array.
  const int i = static_cast<int>(d - get_world_def()->objects);
  if (i >= 0 && i < MAX_ENV_OBJECTS) apply_object(i, nullptr);
}

// The contacts read the switch at every step: putting it back is all.
void restore_surface_set(void *thing, const void *saved) { std::memcpy(thing, saved, sizeof(int)); }

// Hands over each mark together with the thing it guards and the function that puts that thing
// back. The surface switch has its own mark because it belongs to no single object.
void visit_world(GuestVisit visit) {
  WorldDef *def = get_world_def();
  for (EnvObjectDef &d : def->objects) visit(&d.guest_mark, &d, restore_object);
  visit(&def->surface_mark, &def->surface_set, restore_surface_set);
  default_tables_guest_marks(visit);
  rpg_tables_guest_marks(visit);
}

}  // namespace

EnvObjectDef *world_object_def(int i) {
  if (i < 0 || i >= MAX_ENV_OBJECTS) return nullptr;
  return &get_world_def()->objects[i];
}

BodyDef *world_body_def(int r, int body) {
  // The indexes are checked before the table is looked up, since r itself indexes the array of
  // tables.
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
  // A parameter written as pos[3] is really a pointer, while DefinitionWriter::set wants a
  // reference to a true array of three. The local copy provides one, here and in the other array
  // setters.
  const double v[3] = {pos[0], pos[1], pos[2]};
  if (EnvObjectDef *d = world_object_def(i)) DefinitionWriter::set(d, d->pos, v);
  // This runs even when the definition already held the value and set returned early: an object
  // the simulation has carried away still goes back to that place.
  apply_object(i, apply_pos);
}

void world_object_set_rot(int i, const double angles[3]) {
  const double v[3] = {angles[0], angles[1], angles[2]};
  if (EnvObjectDef *d = world_object_def(i)) DefinitionWriter::set(d, d->rot, v);
  apply_object(i, apply_rot);
}

void world_object_set_sides(int i, const double sides[3]) {
  const double v[3] = {sides[0], sides[1], sides[2]};
  if (EnvObjectDef *d = world_object_def(i)) DefinitionWriter::set(d, d->sides, v);
  apply_object(i, apply_sides);
}

void world_object_set_force(int i, const float force[3]) {
  const float v[3] = {force[0], force[1], force[2]};
  if (EnvObjectDef *d = world_object_def(i)) DefinitionWriter::set(d, d->force, v);
  apply_object(i, apply_force);
}

void world_object_set_colour(int i, const float rgba[4]) {
  const float v[4] = {rgba[0], rgba[1], rgba[2], rgba[3]};
  if (EnvObjectDef *d = world_object_def(i)) DefinitionWriter::set(d, d->color, v);
  apply_object(i, apply_color);
}

void world_object_set_flag(int i, int flag) {
  if (EnvObjectDef *d = world_object_def(i)) DefinitionWriter::set(d, d->flag, flag);
  apply_object(i, apply_flag);
}

void world_object_set_visible(int i, int visible) {
  if (EnvObjectDef *d = world_object_def(i)) DefinitionWriter::set(d, d->visible, visible);
  apply_object(i, apply_visible);
}

void world_object_set_bounce(int i, double bounce) {
  if (EnvObjectDef *d = world_object_def(i)) DefinitionWriter::set(d, d->bounce, bounce);
  apply_object(i, apply_bounce);
}

void world_object_set_mass(int i, double mass) {
  const EnvObject *o = get_env_object(i);
  // Leaving before the write keeps a static object's definition and its mark untouched.
  if (!o || !o->body) return;
  if (EnvObjectDef *d = world_object_def(i)) DefinitionWriter::set(d, d->mass, mass);
  apply_object(i, apply_mass);
}

void world_use_object_surfaces() {
  WorldDef *def = get_world_def();
  // A switch that is already on keeps the mark it has, so a script asking for it again does not
  // become its owner.
  if (def->surface_set == 1) return;
  // The mark has to be taken while surface_set still holds its old value, because that is the
  // value a stop puts back.
  guest_write(&def->surface_mark, &def->surface_set, &def->surface_set);
  def->surface_set = 1;
}

int apply_joint_sphere_radius(int r, int joint) {
  if (r < 0 || r >= MAX_PLAYERS || joint < 0 || joint >= NUM_JOINTS) return 1;
  const JointDef *table = get_world_def()->joints[r];
  dGeomID transform = players[r].joint_geom[joint];
  // The joint's geom is a transform wrapped around the sphere, and the radius belongs to the inner
  // geom. The class is tested first because dGeomTransformGetGeom is meant for transforms alone.
  if (!table || !transform || dGeomGetClass(transform) != dGeomTransformClass) return 1;
  dGeomID sphere = dGeomTransformGetGeom(transform);
  // Written as !(radius > 0) so that a NaN is refused along with zero and negative radii.
  if (!sphere || dGeomGetClass(sphere) != dSphereClass || !(table[joint].radius > 0)) return 1;
  dGeomSphereSetRadius(sphere, table[joint].radius);
  return 0;
}

void restore_body_definition(void *row, const void *saved) {
  BodyDef *b = static_cast<BodyDef *>(row);
  DefinitionWriter::put_back(b, *static_cast<const BodyDef *>(saved));
  each_record_of<BodyDef>(b, get_world_def()->bodies, BODY_TABLE_ROWS, [](int r, int body) {
    // A row at or past NUM_BODIES gets its definition back but resizes nothing, and so does a body
    // whose geom is not built.
    if (body < NUM_BODIES && players[r].geom[body]) set_body_shape_size(r, body, 0);
  });
  // A gripping hand takes its gripping sides again.
  apply_grip_shapes();
}

void restore_joint_definition(void *row, const void *saved) {
  JointDef *j = static_cast<JointDef *>(row);
  // The row must be put back before the records are walked, since apply_joint_sphere_radius reads
  // the radius from the table.
  DefinitionWriter::put_back(j, *static_cast<const JointDef *>(saved));
  each_record_of<JointDef>(j, get_world_def()->joints, JOINT_TABLE_ROWS, [](int r, int joint) {
    // The result is ignored: a joint that carries no sphere has nothing to resize, which is no
    // failure here.
    if (joint < NUM_JOINTS) apply_joint_sphere_radius(r, joint);
  });
}

// Calling this again is harmless, as it stores the same function pointer.
void install_world_guest_marks() { guest_write_hooks.world_definitions = visit_world; }
