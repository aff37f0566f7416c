// Hair objects and their strand simulation: see hair.h.
//
// Choices worth knowing:
// - The arithmetic is single precision throughout, as the node records are; only
//   the head frame comes from the physics in double.
// - The hair folder is "custom/<base name>" only when the base name passes
//   is_safe_path; a refused name reads no file and the hair takes custom/kelm's.
//   The player's picture is read through the file policy: one that leads out of
//   the game folder is missing too.
// - Without a renderer there is no hair texture: nothing is loaded and nothing is
//   reported, the strands are laid out and stepped all the same.
// - A rigid strand whose segments value is below 1 would have links of unbounded
//   length; it is rebuilt with links of the start length instead.
#include "cosmetics/hair.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <ode/ode.h>

#include "cosmetics/apply_customs.h"
#include "cosmetics/effects.h"
#include "files/replay_cache.h"
#include "render/facade.h"
#include "render/fighter_textures.h"
#include "render/texture.h"
#include "sim/game_state.h"
#include "sim/global_objects.h"
#include "sim/mem_object.h"
#include "sim/records.h"

namespace {

constexpr float kLayoutSpacing = 0.3f;
constexpr int kSettleSteps = 70;
constexpr int kOrdinarySteps = 140;
constexpr int kPasses = 2;
constexpr float kSpring = 0.2f;
constexpr float kDamping = 0.5f;
constexpr float kHeadPush = 0.4f;
constexpr float kFloor = 0.05f;
constexpr float kRebound = 0.2f;
constexpr float kRetention = 0.97f;
constexpr float kSettleFactor = 1.5f;
constexpr float kGravity = 0.00044444448f;
constexpr float kSettleGravity = 0.0006666667f;
constexpr double kDegreesToRadians = 0.017453292519943295;


struct V3 {
  float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(float s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
V3 &operator+=(V3 &a, V3 b) { return a = a + b; }
V3 &operator-=(V3 &a, V3 b) { return a = a - b; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float length(V3 a) { return std::sqrt(dot(a, a)); }
// A vector of length 0 stays zero.
V3 normalised(V3 a) {
  const float l = length(a);
  return l > 0.0f ? V3{a.x / l, a.y / l, a.z / l} : V3{0, 0, 0};
}

V3 load(const float f[3]) { return {f[0], f[1], f[2]}; }
void store(float f[3], V3 a) {
  f[0] = a.x;
  f[1] = a.y;
  f[2] = a.z;
}

// The rotations about the world axes, applied to a column vector.
V3 rotate_x(float t, V3 v) {
  const float c = std::cos(t), s = std::sin(t);
  return {v.x, c * v.y - s * v.z, s * v.y + c * v.z};
}
V3 rotate_y(float t, V3 v) {
  const float c = std::cos(t), s = std::sin(t);
  return {c * v.x + s * v.z, v.y, -s * v.x + c * v.z};
}
V3 rotate_z(float t, V3 v) {
  const float c = std::cos(t), s = std::sin(t);
  return {c * v.x - s * v.y, s * v.x + c * v.y, v.z};
}

// The head's position, radius and axes for one step.
struct HeadFrame {
  V3 position;
  float radius;
  V3 x, y, z;
};

HeadFrame read_head_frame(int fighter) {
  float r[9], p[3], radius = 0.0f;
  hair_head_frame(fighter, r, p, &radius);
  HeadFrame h;
  h.position = {p[0], p[1], p[2]};
  h.radius = radius;
  h.x = normalised({r[0], r[1], r[2]});
  h.z = normalised(cross(h.x, {r[3], r[4], r[5]}));
  h.y = cross(h.z, h.x);
  return h;
}

// Where a strand grows from and where it points at rest, from its slot.
struct StrandFrame {
  V3 root;  // U: unit vector from the head centre toward the root
  float yaw, pitch, theta;
};

StrandFrame strand_frame(const HeadFrame &h, const HairSlot &slot) {
  const float phi = hair_slot_float(&slot, HAIR_POSITION_X);
  const float psi = hair_slot_float(&slot, HAIR_POSITION_Y);
  const float a = std::sin(phi) * std::sin(psi);
  const float b = -std::cos(psi);
  const float c = std::cos(phi) * std::sin(psi);
  StrandFrame f;
  f.root = a * h.x + std::cos(psi) * h.y + c * h.z;
  f.yaw = std::atan2(a, c);
  f.pitch = std::atan2(c, b);
  f.theta = static_cast<float>(hair_slot_float(&slot, HAIR_ANGLE) * kDegreesToRadians);
  return f;
}

// D(s) = Ry(-s yaw) Rx(-s pitch) Rz(theta) Rx(s pitch) Ry(s yaw) U, normalised.
V3 rest_direction(const StrandFrame &f, float s) {
  V3 v = rotate_y(s * f.yaw, f.root);
  v = rotate_x(s * f.pitch, v);
  v = rotate_z(f.theta, v);
  v = rotate_x(-s * f.pitch, v);
  v = rotate_y(-s * f.yaw, v);
  return normalised(v);
}

void clear_node(HairNode &n) { std::memset(&n, 0, sizeof n); }

void keep_above_floor(HairNode &n) {
  if (n.position[2] < kFloor) n.position[2] = kFloor;
}

void load_hair_texture(int fighter) {
  Texture *texture = active_renderer ? hair_textures[fighter] : nullptr;
  if (!texture) return;
  char folder[NAME_SIZE + 8];
  const char *name = safe_base_name(fighter);
  if (name) snprintf(folder, sizeof folder, "custom/%s", name);
  if (name && texture->load(folder, "hair", 0, nullptr, FILE_GUEST_READER)) return;
  if (texture->load("custom/kelm", "hair", 0)) return;
  fputs("failed to load custom/kelm/hair.tga\n", stderr);
}

bool wears_hair(int fighter) { return fighter >= 0 && fighter < HAIR_OBJECTS; }

}  // namespace

HairSlot *fighter_hair_slots(int fighter) {
  return wears_hair(fighter) ? get_player(fighter)->customs.hair : nullptr;
}

namespace {

// The strand's settings as they were; the simulation reads them each step.
void restore_strand(void *thing, const void *saved) {
  HairWriter::copy(static_cast<HairSlot *>(thing), *static_cast<const HairSlot *>(saved));
}

}  // namespace

void hair_guest_marks(GuestVisit visit) {
  for (int f = 0; f < MAX_PLAYERS; f++) {
    for (HairSlot &slot : get_player(f)->customs.hair) HairWriter::visit_mark(&slot, visit, restore_strand);
  }
}

namespace {

// The rest length of link k (node k to k + 1) of a strand, as the simulation pulls
// it (integrate_strand, rigid_strand); the root's own offset from the head is the
// base length for a rigid strand.
float rest_length(const HairSlot &slot, int k) {
  const float start = hair_slot_float(&slot, HAIR_SEGMENT_START_LENGTH);
  const float end = hair_slot_float(&slot, HAIR_SEGMENT_END_LENGTH);
  const int segments = hair_slot_segments(&slot);
  return segments >= 1 ? start + (end - start) * static_cast<float>(k) / static_cast<float>(segments) : start;
}

bool same_rest_lengths(const HairSlot &a, const HairSlot &b) {
  for (int param : {HAIR_RENDER_STYLE, HAIR_SEGMENTS, HAIR_SEGMENT_BASE_LENGTH, HAIR_SEGMENT_START_LENGTH,
                    HAIR_SEGMENT_END_LENGTH}) {
    if (hair_slot_int(&a, param) != hair_slot_int(&b, param)) return false;
  }
  return true;
}

// b over a, or 1 where a is no length to stretch.
float length_ratio(float b, float a) {
  const float r = b / a;
  return a > 0.0f && std::isfinite(r) ? r : 1.0f;
}

// The n nodes of a strand simulated for own, each link stretched to the rest length
// of as over own's, from the root (a rigid strand's root moved along its base too).
void stretch_strand(const HairNode *nodes, int n, const HairSlot &own, const HairSlot &as, const float head[3],
                    HairNode *out) {
  if (n <= 0) return;
  out[0] = nodes[0];
  if (hair_slot_int(&own, HAIR_RENDER_STYLE) == 1) {
    const float r = length_ratio(hair_slot_float(&as, HAIR_SEGMENT_BASE_LENGTH),
                                 hair_slot_float(&own, HAIR_SEGMENT_BASE_LENGTH));
    for (int c = 0; c < 3; c++) out[0].position[c] = head[c] + r * (nodes[0].position[c] - head[c]);
  }
  for (int k = 1; k < n; k++) {
    out[k] = nodes[k];
    const float r = length_ratio(rest_length(as, k - 1), rest_length(own, k - 1));
    for (int c = 0; c < 3; c++)
      out[k].position[c] = out[k - 1].position[c] + r * (nodes[k].position[c] - nodes[k - 1].position[c]);
  }
}

}  // namespace

void hair_strand_asks(int fighter, const HairSlot strands[HAIR_STRANDS], bool finer,
                      RenderDrawn asks[HAIR_STRANDS]) {
  for (int i = 0; i < HAIR_STRANDS; i++) asks[i] = RenderDrawn{};
  const Hair *hair = hair_object(fighter);
  const HairSlot *own = fighter_hair_slots(fighter);
  if (!hair || !own || !strands || hair_slot_enabled(&strands[0]) == 0) return;
  // The head as the fighter's hair pass draws from it (BoolFuncEnable::draw_hair).
  float rotation[9], head[3], radius = 0.0f;
  hair_head_frame(fighter, rotation, head, &radius);
  const int per = std::min(hair->segments_per_hair(), HAIR_SEGMENTS_PER_HAIR);
  const int count = std::min(hair->hair_count(), HAIR_STRANDS);
  for (int i = 0; i < count; i++) {
    if (hair_slot_enabled(&strands[i]) == 0) continue;
    const HairNode *nodes = hair->nodes() + static_cast<ptrdiff_t>(i) * hair->segments_per_hair();
    HairNode stretched[HAIR_SEGMENTS_PER_HAIR];
    if (!same_rest_lengths(own[i], strands[i])) {
      stretch_strand(nodes, per, own[i], strands[i], head, stretched);
      nodes = stretched;
    }
    asks[i] = render_hair_strand_ask(nodes, per, &strands[i], head, finer);
  }
}

float hair_head_frame(int fighter, float rotation[9], float position[3], float *radius) {
  static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::memcpy(rotation, identity, sizeof identity);
  position[0] = position[1] = position[2] = 0.0f;
  *radius = 0.0f;
  const Player *p = fighter >= 0 && fighter < MAX_PLAYERS ? get_player(fighter) : nullptr;
  if (!p || !p->body[BODY_HEAD] || !p->geom[BODY_HEAD]) return 0.0f;
  const dReal *at = dBodyGetPosition(p->body[BODY_HEAD]);
  const dReal *r = dGeomGetRotation(p->geom[BODY_HEAD]);
  for (int c = 0; c < 3; c++) {
    position[c] = static_cast<float>(at[c]);
    for (int row = 0; row < 3; row++) rotation[3 * c + row] = static_cast<float>(r[4 * row + c]);
  }
  if (dGeomGetClass(p->geom[BODY_HEAD]) == dSphereClass)
    *radius = static_cast<float>(dGeomSphereGetRadius(p->geom[BODY_HEAD]));
  return *radius;
}

Hair::Hair() : nodes_(mem_new_array<HairNode>(HAIR_NODES, ALLOC_GLOBAL_OBJECTS)) {
  std::memset(nodes_, 0, sizeof(HairNode) * HAIR_NODES);
}

Hair::~Hair() { mem_delete_array(nodes_, HAIR_NODES, ALLOC_GLOBAL_OBJECTS); }

void Hair::read_head() {
  const HeadFrame h = read_head_frame(fighter_);
  store(head_position_, h.position);
  head_radius_ = h.radius;
  store(head_axes_, h.x);
  store(head_axes_ + 3, h.y);
  store(head_axes_ + 6, h.z);
}

namespace {

HeadFrame stored_head(const Hair &hair) {
  const float *axes = hair.head_axes();
  return {load(hair.head_position()), hair.head_radius(), load(axes), load(axes + 3), load(axes + 6)};
}

}  // namespace

void Hair::init(int fighter, int mode) {
  if (mode == 0 || !wears_hair(fighter)) return;
  fighter_ = fighter;
  mode_ = mode;
  const HeadFrame h = read_head_frame(fighter);
  head_radius_ = h.radius;
  const HairSlot *slots = fighter_hair_slots(fighter);
  for (int i = 0; i < hair_count_; i++) {
    const StrandFrame f = strand_frame(h, slots[i]);
    const V3 d = rest_direction(f, 1.0f);
    HairNode *strand = &nodes_[i * segments_per_hair_];
    for (int j = 0; j < segments_per_hair_; j++) {
      clear_node(strand[j]);
      const float r = j == 0 ? h.radius : h.radius + kLayoutSpacing * static_cast<float>(j);
      store(strand[j].position, h.position + r * (j == 0 ? f.root : d));
    }
  }
  load_hair_texture(fighter);
  for (int k = 0; k < kSettleSteps; k++) simulate(true);
  for (int k = 0; k < kOrdinarySteps; k++) simulate(false);
}

void Hair::reset() {
  if (mode_ != 0) init(fighter_, mode_);
}

void Hair::update(bool settle) {
  if (mode_ != 0) simulate(settle);
}

void Hair::simulate(bool settle) {
  read_head();
  const HairSlot *slots = fighter_hair_slots(fighter_);
  for (int i = 0; slots && i < hair_count_; i++) {
    if (hair_slot_enabled(&slots[i]) == 0) continue;
    if (hair_slot_int(&slots[i], HAIR_RENDER_STYLE) == 1)
      rigid_strand(i);
    else
      integrate_strand(settle, i);
  }
  cache_hair_points(get_game_state()->match_frame, fighter_, reinterpret_cast<const float *>(nodes_),
                    HAIR_NODE_FLOATS);
}

void Hair::rigid_strand(int strand) {
  const HairSlot &slot = fighter_hair_slots(fighter_)[strand];
  const HeadFrame h = stored_head(*this);
  const StrandFrame f = strand_frame(h, slot);
  const float base = hair_slot_float(&slot, HAIR_SEGMENT_BASE_LENGTH);
  const float start = hair_slot_float(&slot, HAIR_SEGMENT_START_LENGTH);
  const float end = hair_slot_float(&slot, HAIR_SEGMENT_END_LENGTH);
  const int segments = hair_slot_segments(&slot);
  const float n = static_cast<float>(segments);
  const V3 d = rest_direction(f, 1.0f);
  HairNode *nodes = &nodes_[strand * segments_per_hair_];
  clear_node(nodes[0]);
  store(nodes[0].position, h.position + base * f.root);
  keep_above_floor(nodes[0]);
  for (int j = 1; j < segments_per_hair_; j++) {
    const float link = segments >= 1 ? start + (end - start) * static_cast<float>(j) / n : start;
    clear_node(nodes[j]);
    store(nodes[j].position, load(nodes[j - 1].position) + link * d);
    keep_above_floor(nodes[j]);
  }
}

void Hair::integrate_strand(bool settle, int strand) {
  const HairSlot *slots = fighter_hair_slots(fighter_);
  if (!slots || strand < 0 || strand >= hair_count_) return;
  const HairSlot &slot = slots[strand];
  const HeadFrame h = stored_head(*this);
  const StrandFrame f = strand_frame(h, slot);
  const int segments = hair_slot_segments(&slot);
  const int count = segments < segments_per_hair_ ? segments : segments_per_hair_;
  const float bend = static_cast<float>(hair_slot_int(&slot, HAIR_BLENDER));
  const float stiffness = hair_slot_float(&slot, HAIR_STIFFNESS);
  const float base = hair_slot_float(&slot, HAIR_SEGMENT_BASE_LENGTH);
  const float start = hair_slot_float(&slot, HAIR_SEGMENT_START_LENGTH);
  const float end = hair_slot_float(&slot, HAIR_SEGMENT_END_LENGTH);
  const float n = static_cast<float>(segments);
  // Every fighter but 0 turns the other way about the rest tilt.
  const V3 d = rest_direction(f, fighter_ == 0 ? 1.0f : -1.0f);
  const V3 root_target = h.position + h.radius * f.root;

  HairNode *nodes = &nodes_[strand * segments_per_hair_];
  V3 p[HAIR_SEGMENTS_PER_HAIR], v[HAIR_SEGMENTS_PER_HAIR];
  for (int m = 0; m < HAIR_SEGMENTS_PER_HAIR; m++) {
    p[m] = load(nodes[m].position);
    v[m] = load(nodes[m].velocity);
  }

  // Velocity corrections; positions stay put until the integration below.
  for (int pass = 0; pass < kPasses; pass++) {
    v[0] = root_target - p[0];
    for (int k = 0; k + 1 < count; k++) {
      // The link as a damped spring; its damping term takes d itself, not u.
      const float rest = start + (end - start) * static_cast<float>(k) / n;
      const V3 link = p[k + 1] - p[k];
      const float len = length(link);
      const V3 u = len > 0.0f ? (1.0f / len) * link : V3{0, 0, 0};
      const float q = kDamping * dot(link, v[k + 1] - v[k]) - kSpring * (rest - len);
      v[k + 1] -= q * u;
      v[k] += q * u;
      if (k == 0) {
        v[1] += base * f.root;
      } else {
        const V3 e = 2.0f * p[k] - p[k - 1] - p[k + 1];
        v[k - 1] += bend * e;
        v[k + 1] += bend * e;
        v[k] -= 2.0f * bend * e;
        v[k + 1] += stiffness * d;
      }
      // Out of the head sphere; a node at the very centre is left alone.
      const V3 to_centre = h.position - p[k];
      const float dist2 = dot(to_centre, to_centre);
      const float radius2 = h.radius * h.radius;
      if (dist2 > 0.0f && dist2 < radius2) {
        const float g = dot(v[k], to_centre) / dist2 + kHeadPush * h.radius * (1.0f - dist2 / radius2);
        if (g > 0.0f) v[k] -= g * to_centre;
      }
    }
  }

  if (settle) {
    for (int m = 0; m < HAIR_SEGMENTS_PER_HAIR; m++) {
      p[m] += kSettleFactor * v[m];
      v[m].z -= kSettleGravity;
      v[m] = kRetention * v[m];
    }
  } else {
    for (int m = 0; m < count; m++) {
      p[m] += v[m];
      v[m].z -= kGravity;
      if (p[m].z < kFloor) {
        v[m] = {0.0f, 0.0f, kRebound * (kFloor - p[m].z)};
        p[m].z = kFloor;
      }
      v[m] = kRetention * v[m];
    }
  }
  for (int m = 0; m < HAIR_SEGMENTS_PER_HAIR; m++) {
    store(nodes[m].position, p[m]);
    store(nodes[m].velocity, v[m]);
  }
}

void Hair::set_node_position(int node, float x, float y, float z) {
  if (node < 0 || node >= HAIR_NODES) return;
  nodes_[node].position[0] = x;
  nodes_[node].position[1] = y;
  nodes_[node].position[2] = z;
}

void Hair::set_head_position(float x, float y, float z) {
  head_position_[0] = x;
  head_position_[1] = y;
  head_position_[2] = z;
}

void restore_hair_node(int fighter, int m, const float position[3]) {
  if (Hair *hair = hair_object(fighter)) hair->set_node_position(m, position[0], position[1], position[2]);
}

void restore_hair_head(int fighter, const double position[3]) {
  if (Hair *hair = hair_object(fighter))
    hair->set_head_position(static_cast<float>(position[0]), static_cast<float>(position[1]),
                            static_cast<float>(position[2]));
}
