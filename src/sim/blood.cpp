#include "sim/blood.h"

#include <cmath>
#include <cstring>

#include "sim/colour.h"
#include "sim/game_state.h"
#include "sim/events.h"
#include "sim/records.h"
#include "sim/vecmath.h"
#include "sim/world.h"
#include "sim/world_bound.h"

BloodDrop blood_drops[NUM_BLOOD_DROPS];
int blood_ring_index;
float default_blood_colour[3];
int blood_clamp_colour;

static double blood_amount;
static int blood_hit_count;

static bool is_valid_fighter(int fighter) { return fighter >= 0 && fighter < built_fighter_count; }

// The fighter's blood row from its customisation; 0 (the default colour) for a row
// the table does not have, so that a bad customisation never indexes past it.
static int fighter_blood_row(int fighter) {
  return colour_row_or_zero(players[fighter].customs.blood_colour);
}

void create_blood_drops() {
  if (!world_exists()) return;
  dMass mass;
  dMassSetBoxTotal(&mass, 0.1f, 1, 1, 1);
  const float ground_friction = get_world_def()->ground_friction;
  for (int i = 0; i < NUM_BLOOD_DROPS; i++) {
    BloodDrop *d = &blood_drops[i];
    memset(static_cast<void *>(d), 0, sizeof *d);
    d->body = dBodyCreate(get_world());
    dBodySetPosition(d->body, 0, 10, i + 1);
    // The sizes must come out the same on every machine, so they are worked out in
    // single precision exactly as they always were.
    d->base_size = 0.005f + 0.01f * std::fabs(2.0f * std::sin(std::tan(static_cast<float>(i))));
    d->radius = d->base_size;
    d->geom = dCreateSphere(get_main_space(), 0.1f);

    GeomInfo *info = next_geom_info();
    info->kind = GEOM_BLOOD;
    info->fighter = -1;
    info->index = -1;
    info->joint = -1;
    info->part = -1;
    info->drop = i;
    info->friction = ground_friction;
    info->bounce = 3.0f;

    d->life = 0;
    dBodySetData(d->body, info);
    dGeomSetData(d->geom, info);
    dGeomSetBody(d->geom, d->body);
    dBodySetMass(d->body, &mass);
    dGeomSetCategoryBits(d->geom, CAT_BLOOD);
    dGeomSetCollideBits(d->geom, MASK_BLOOD);
    park_blood_drop(d);
  }
  // A new world starts a new ring; the first drop thrown is drop 0.
  blood_ring_index = 0;
  get_colour_rgb(COLOUR_BLOOD, default_blood_colour);
}

void destroy_blood_drops() {
  for (BloodDrop &d : blood_drops) {
    if (d.geom) dGeomDestroy(d.geom);
    if (d.body) dBodyDestroy(d.body);
  }
  forget_blood_drops();
}

void forget_blood_drops() {
  memset(static_cast<void *>(blood_drops), 0, sizeof blood_drops);
  blood_ring_index = 0;
}

void reset_blood_drops() {
  set_blood_amount(0);
  for (int k = 0; k < NUM_BLOOD_DROPS; k++) {
    BloodDrop *d = &blood_drops[k];
    if (d->body) dBodySetPosition(d->body, 0, k + 20, k + 2);
    park_blood_drop(d);
    d->life = 0;
    d->colour_index = 0;
    d->part = 0;
  }
  blood_ring_index = 0;
}

// Takes the next drop of the ring for fighter and part: owner, life and colour set.
// The drop's body and its sphere come on together.
// Null when the fighter is not built or the world has no drops.
static BloodDrop *take_drop(int fighter, int part) {
  if (!is_valid_fighter(fighter)) return nullptr;
  BloodDrop *d = &blood_drops[blood_ring_index];
  if (!d->body) return nullptr;
  blood_ring_index = (blood_ring_index + 1) % NUM_BLOOD_DROPS;
  d->life = BLOOD_DROP_LIFE;
  d->owner = fighter;
  d->colour_index = fighter_blood_row(fighter);
  get_colour_rgb(d->colour_index, d->colour);
  d->part = part;
  dBodyEnable(d->body);
  dGeomEnable(d->geom);
  dBodySetAngularVel(d->body, 0, 0, 0);
  return d;
}

void spawn_blood_drop(int fighter, int part, const double pos[3], const double dir[3],
                      double speed, double size) {
  BloodDrop *d = take_drop(fighter, part);
  if (!d) return;
  d->radius = static_cast<float>(d->base_size * size);
  // Big drops are cut back well below the upper limit, not to it: that is how blood
  // has always looked.
  if (d->radius < 0.01f) {
    d->radius = 0.01f;
  } else if (d->radius > 0.05f) {
    d->radius = 0.03f;
  }
  // A drop starts beside its wound, which may stand at the edge of the world: it
  // enters the world inside the bound, as every value between two steps does.
  const double at[3] = {pos[0] + d->base_size, pos[1] + d->base_size, pos[2] + d->base_size};
  const double vel[3] = {dir[0] * speed, dir[1] * speed, dir[2] * speed};
  set_body_position_within_bound(d->body, at);
  set_body_linear_vel_within_bound(d->body, vel);
}

void spawn_blood_drop_at(int fighter, int part, const double vel[3], double x, double y,
                         double z) {
  // A placed drop starts at rest; the callers' velocity is taken but not used.
  (void)vel;
  BloodDrop *d = take_drop(fighter, part);
  if (!d) return;
  const double at[3] = {x, y, z};
  set_body_position_within_bound(d->body, at);
  dBodySetLinearVel(d->body, 0, 0, 0);
}

void bleed(int fighter, int joint) {
  // The caller picks the joints that bleed (the dismembered ones); this only guards
  // the indices, so the counter runs down on every call it makes.
  if (!is_valid_fighter(fighter) || joint < 0 || joint >= NUM_JOINTS) return;
  Player *p = &players[fighter];
  JointState &js = p->joint_state[joint];
  dGeomID sphere = p->joint_geom[joint];
  dBodyID body = sphere ? dGeomGetBody(sphere) : nullptr;
  if (body) {
    dVector3 c;
    dMatrix3 unused;
    transformed_geom_pose(sphere, c, unused);
    const dReal *b = dBodyGetPosition(body);
    dReal dir[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    const double length = vec3_length(dir);

    const double v = vec3_length_sq(dBodyGetLinearVel(body));
    double change = std::fabs(v - js.speed_sq);
    js.speed_sq = v;

    double g = 0;
    bool throws = false;
    if (change >= 20) {
      change = 20;
      g = 1.0f;
      throws = true;
    } else if (change > 0) {
      g = 0.05f * change;
      throws = true;
    }
    // A sphere sitting on its body's centre (a mod can put it there) has no
    // direction to bleed in; dividing by its zero length would put non-numbers
    // into the world.
    if (!(length > 0) || !std::isfinite(length)) throws = false;

    if (throws) {
      for (double &x : dir) x /= length;
      const double size1 = 1 - dir[2] + g;
      if (size1 >= 0) {
        spawn_blood_drop(fighter, 21 + joint, c, dir, 4, size1);
        if (change > 10) {
          const double size2 = 1 - dir[2] + 0.05f * (change - 10);
          if (size2 >= 0) spawn_blood_drop(fighter, 21 + joint, c, dir, 5, size2);
        }
      }
    }
  }
  js.bleed -= 1;
}

void apply_blood_drag() {
  for (BloodDrop &d : blood_drops) {
    if (d.life == 0 || !d.body) continue;
    dMass mass;
    dBodyGetMass(d.body, &mass);
    const double m = mass.mass;
    const dReal *v = dBodyGetLinearVel(d.body);
    const dReal *w = dBodyGetAngularVel(d.body);
    const double f = -m * 0.001f;
    const double t = -m * 0.00001f;
    dBodyAddForce(d.body, v[0] * f, v[1] * f, v[2] * f);
    dBodyAddTorque(d.body, w[0] * w[0] * w[0] * t, w[1] * w[1] * w[1] * t, w[2] * w[2] * w[2] * t);
  }
}

void blood_drop_landed(int drop, double impact) {
  BloodDrop *d = get_blood_drop(drop);
  if (!d) return;
  blood_hit_count += 1;
  blood_amount += d->radius * impact * 100;

  // The replay keeps every landing's stain shape, even when none is drawn now, so
  // that a replay watched later shows the stains.
  float random[16] = {};
  SIM_EVENT(new_stain_shape, random);
  SIM_EVENT(stain_shaped, get_game_state()->match_frame, random, drop);

  // The stain itself is the renderer's, which draws none while the window is
  // minimised.
  if (!d->body) return;

  float colour[3];
  if (d->colour_index == 0) {
    memcpy(colour, default_blood_colour, sizeof colour);
  } else if (blood_clamp_colour) {
    // The shader renderer paints stains into a texture that cannot hold values
    // above 1, so the owner's row is read again and clamped.
    const int row = d->owner >= 0 && d->owner < MAX_PLAYERS ? fighter_blood_row(d->owner) : 0;
    if (row == 0) {
      for (int i = 0; i < 3; i++) colour[i] = std::fmin(default_blood_colour[i], 1.0f);
    } else {
      get_colour_rgb_clamped(row, colour);
    }
  } else {
    memcpy(colour, d->colour, sizeof colour);
  }

  const dReal *pos = dBodyGetPosition(d->body);
  const dReal *vel = dBodyGetLinearVel(d->body);
  const float posf[3] = {static_cast<float>(pos[0]), static_cast<float>(pos[1]),
                         static_cast<float>(pos[2])};
  const float velf[3] = {static_cast<float>(vel[0]), static_cast<float>(vel[1]),
                         static_cast<float>(vel[2])};
  SIM_EVENT(stain_landed, posf, velf, colour, random, d->radius);
}

void park_blood_drop(BloodDrop *d) {
  if (!d->body) return;
  dBodyDisable(d->body);
  dGeomDisable(d->geom);
}

void disable_blood_drops() {
  for (BloodDrop &d : blood_drops) park_blood_drop(&d);
}

void enable_live_blood_drops() {
  for (BloodDrop &d : blood_drops) {
    if (!d.body || d.life <= 0) continue;
    dBodyEnable(d.body);
    dGeomEnable(d.geom);
  }
}

void age_blood_drops() {
  for (BloodDrop &d : blood_drops) {
    if (!d.body || !dBodyIsEnabled(d.body)) continue;
    // A spent drop is switched off rather than counted below zero, so that life
    // stays 0 for a free drop.
    if (d.life == 0) {
      park_blood_drop(&d);
    } else {
      d.life -= 1;
    }
  }
}

BloodDrop *get_blood_drop(int i) {
  if (i < 0 || i >= NUM_BLOOD_DROPS) return nullptr;
  return &blood_drops[i];
}

double get_blood_amount() { return blood_amount; }

void set_blood_amount(double amount) {
  blood_amount = amount;
  blood_hit_count = 0;
}

int get_blood_hit_count() { return blood_hit_count; }

void set_default_blood_colour(const float rgb[3]) {
  memcpy(default_blood_colour, rgb, sizeof default_blood_colour);
}

void set_blood_custom_colour(int value) {
  const int row = colour_row_or_zero(value);
  for (BloodDrop &d : blood_drops) {
    d.colour_index = row;
    // colour always holds the rgb of colour_index; a stain reads it.
    get_colour_rgb(row, d.colour);
  }
}
