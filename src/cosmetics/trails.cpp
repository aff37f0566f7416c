// Limb trails: the quad ring of each limb, its aging pass, its drawing, and the
// module functions the renderer, the frame step and the customisations call.
//
// Choices worth knowing:
// - Movement is measured as squared distances in single precision against 1e-4f;
//   u advances by twice the tip's distance, computed in double and stored as float.
// - A textured quad fades in double: a -= (1.00001 - a) / 2, so an opaque corner
//   falls under the alpha test after about 28 passes; a plain one loses
//   frames / life per pass. Both stop at 0.
// - The first update after a clear only remembers the positions; a quad made in an
//   update is aged in the same update, so with life 50 it is drawn 49 times.
// - restore_trail_settings puts back only lives that light_shop_trails saved: without
//   a shop scene there is nothing to put back, and a life of 0 would take quads
//   that never expire.
// - A trail picture comes only from a folder whose name passes is_safe_path; a
//   refused name falls back to the colour like a missing file.
#include "cosmetics/trails.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "render/draw_count.h"
#include "render/texture.h"
#include "sim/colour.h"
#include "sim/game_state.h"
#include "sim/mem.h"
#include "sim/mem_object.h"
#include "sim/records.h"
#include "sim/util.h"

TrailBuffer *limb_trails[TRAIL_FIGHTERS][TRAIL_LIMBS];
Texture *limb_trail_textures[TRAIL_FIGHTERS][TRAIL_LIMBS];

const char *const trail_limb_names[TRAIL_LIMBS] = {"l_arm", "r_arm", "l_leg", "r_leg"};

const int trail_limb_bodies[TRAIL_LIMBS][2] = {
    {BODY_L_HAND, BODY_L_TRICEPS},
    {BODY_R_HAND, BODY_R_TRICEPS},
    {BODY_L_FOOT, BODY_L_LEG},
    {BODY_R_FOOT, BODY_R_LEG},
};

namespace {

static_assert(TRAIL_LIMBS == CUSTOMS_TRAILS, "one trail choice per limb trail");

// Fighter 0's lives before the shop scene set them to 300.
struct {
  bool saved[TRAIL_LIMBS];
  int life[TRAIL_LIMBS];
} shop_lives;

constexpr float kMinMoveSquared = 1e-4f;  // both ends under 0.01: no quad
constexpr double kTexturedFadeTop = 1.00001;
constexpr float kPlainTipAlpha = 0.6f;
constexpr float kPlainRootAlpha = 0.15f;
constexpr float kShopRootAlpha = 0.55f;
constexpr float kAlphaTestRef = 0.14f;
constexpr float kDefaultAlphaRef = 0.5f;

float squared_distance(const float a[3], const float b[3]) {
  const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
  return dx * dx + dy * dy + dz * dz;
}

void set_corner(TrailVertex &v, const float colour[4], float u, float tex_v, const float pos[3]) {
  v.r = colour[0];
  v.g = colour[1];
  v.b = colour[2];
  v.a = colour[3];
  v.u = u;
  v.v = tex_v;
  v.x = pos[0];
  v.y = pos[1];
  v.z = pos[2];
}

void copy4(float to[4], const float from[4]) {
  for (int i = 0; i < 4; i++) to[i] = from[i];
}

// The fighters of the game that have trails.
int trail_fighter_count() {
  const int n = get_game_state()->num_players;
  if (n < 0) return 0;
  return n < TRAIL_FIGHTERS ? n : TRAIL_FIGHTERS;
}

bool has_trails(int fighter) { return fighter >= 0 && fighter < TRAIL_FIGHTERS; }

void body_position(dBodyID body, float out[3]) {
  const dReal *p = dBodyGetPosition(body);
  for (int i = 0; i < 3; i++) out[i] = static_cast<float>(p[i]);
}

}  // namespace

// ---- TrailBuffer ----

TrailBuffer::TrailBuffer(int capacity_, int life_) : capacity(capacity_), life(life_) {
  allocate(capacity_, life_);
}

// A script's quads go with the trail: its record is given back.
TrailBuffer::~TrailBuffer() {
  guest_mark_clear(&guest_mark, this);
  release_arrays();
}

void TrailBuffer::release_arrays() {
  mem_free(free_list_, ALLOC_RENDER);
  mem_free(segments_, ALLOC_RENDER);
  mem_free(vertices_, ALLOC_RENDER);
  free_list_ = nullptr;
  segments_ = nullptr;
  vertices_ = nullptr;
}

void TrailBuffer::allocate(int capacity_, int life_) {
  capacity = capacity_ > 0 ? capacity_ : 0;
  life = life_;
  live_count_ = 0;
  release_arrays();
  free_count_ = 0;
  if (capacity == 0) return;
  const size_t n = static_cast<size_t>(capacity);
  segments_ = static_cast<TrailSegment *>(mem_alloc_zeroed(n * sizeof(TrailSegment), ALLOC_RENDER));
  vertices_ = static_cast<TrailVertex *>(mem_alloc(n * 4 * sizeof(TrailVertex), ALLOC_RENDER));
  const TrailVertex white = {1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  for (size_t i = 0; i < n * 4; i++) vertices_[i] = white;
  free_list_ = static_cast<int *>(mem_alloc(n * sizeof(int), ALLOC_RENDER));
  clear();
}

void TrailBuffer::clear() {
  for (int k = 0; k < capacity; k++) {
    segments_[k].life_left = 0;
    free_list_[k] = capacity - 1 - k;
  }
  free_count_ = capacity;
  live_count_ = 0;
  has_last_ = false;
  shown = true;
  guest_mark_clear(&guest_mark, this);
}

void TrailBuffer::add_segment(const float tip[3], const float root[3]) {
  // A life under one frame would hand out a segment that no aging pass frees.
  if (free_count_ == 0 || !enabled || life < 1) return;
  const float dt = squared_distance(last_tip_, tip);
  const float dr = squared_distance(last_root_, root);
  if (!has_last_ || (dt < kMinMoveSquared && dr < kMinMoveSquared)) {
    for (int i = 0; i < 3; i++) {
      last_tip_[i] = tip[i];
      last_root_[i] = root[i];
    }
    has_last_ = true;
    return;
  }
  // A script's quad is the trail's change (no quad added, nothing drawn changes).
  const bool guest = guest_write_by_script();
  if (guest) guest_write_raw(&guest_mark, this, nullptr, 0);
  const int index = free_list_[free_count_ - 1];
  free_list_[--free_count_] = -1;
  TrailSegment &s = segments_[index];
  s.life_left = life;
  s.guest = guest;

  const float u0 = tex_u_;
  const float u1 = static_cast<float>(static_cast<double>(u0) + 2.0 * std::sqrt(static_cast<double>(dt)));
  set_corner(s.corner[0], colour_tip, u1, 1.0f, tip);
  set_corner(s.corner[1], colour_root, u1, 0.0f, root);
  set_corner(s.corner[2], colour_root, u0, 0.0f, last_root_);
  set_corner(s.corner[3], colour_tip, u0, 1.0f, last_tip_);

  for (int i = 0; i < 3; i++) {
    last_tip_[i] = tip[i];
    last_root_[i] = root[i];
  }
  tex_u_ = u1;
}

void TrailBuffer::free_segment(int index) {
  if (index < 0 || index >= capacity || free_count_ >= capacity) return;
  segments_[index].life_left = 0;
  free_list_[free_count_++] = index;
}

void TrailBuffer::age(int frames) {
  for (int k = 0; k < capacity; k++) {
    TrailSegment &s = segments_[k];
    if (s.life_left <= 0) continue;
    s.life_left -= frames;
    if (s.life_left <= 0) {
      free_segment(k);
      continue;
    }
    for (TrailVertex &c : s.corner) {
      float a;
      if (texture)
        a = static_cast<float>(static_cast<double>(c.a) - (kTexturedFadeTop - static_cast<double>(c.a)) * 0.5);
      else
        a = c.a - static_cast<float>(frames) / static_cast<float>(life);
      c.a = a < 0.0f ? 0.0f : a;
    }
  }
  pack();
}

void TrailBuffer::pack() {
  live_count_ = 0;
  for (int k = 0; k < capacity; k++) {
    const TrailSegment &s = segments_[k];
    if (s.life_left <= 0) continue;
    memcpy(&vertices_[4 * live_count_], s.corner, sizeof s.corner);
    live_count_++;
  }
}

void TrailBuffer::count_guest_segments() {
  bool refused = false;
  for (int k = 0; k < capacity; k++) {
    TrailSegment &s = segments_[k];
    if (s.life_left <= 0 || !s.guest) continue;
    if (!refused) {
      double lo[3] = {s.corner[0].x, s.corner[0].y, s.corner[0].z};
      double hi[3] = {lo[0], lo[1], lo[2]};
      for (const TrailVertex &c : s.corner) {
        const float p[3] = {c.x, c.y, c.z};
        for (int i = 0; i < 3; i++) {
          lo[i] = std::min(lo[i], static_cast<double>(p[i]));
          hi[i] = std::max(hi[i], static_cast<double>(p[i]));
        }
      }
      // One batch of the trail draws them all: a quad adds its corners and pixels.
      refused = !render_count_box(0, 4, texture ? RENDER_COUNT_TEXTURED_WEIGHT : 1, lo, hi, RENDER_COUNT_MODELVIEW);
    }
    if (refused) free_segment(k);
  }
  if (refused) pack();
}

void TrailBuffer::drop_guest_segments() {
  bool dropped = false;
  for (int k = 0; k < capacity; k++) {
    if (segments_[k].life_left <= 0 || !segments_[k].guest) continue;
    free_segment(k);
    dropped = true;
  }
  if (dropped) pack();
}

// The pass that calls this (draw_trails_and_particles) leaves blending on; the trail
// sets the blend function but not the switch. Everything else it changes is put back
// to the scene's standing state: culling and lighting on, alpha test off with
// GREATER 0.5, flat shading, no texturing, no client arrays.
void TrailBuffer::draw() const {
  if (live_count_ < 2 || !enabled || !shown) return;
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glPushMatrix();
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  constexpr GLsizei stride = sizeof(TrailVertex);
  glColorPointer(4, GL_FLOAT, stride, &vertices_[0].r);
  glTexCoordPointer(2, GL_FLOAT, stride, &vertices_[0].u);
  glVertexPointer(3, GL_FLOAT, stride, &vertices_[0].x);

  glShadeModel(GL_SMOOTH);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, kAlphaTestRef);
  if (texture) {
    glEnable(GL_TEXTURE_2D);
    texture->bind(1);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  glDrawArrays(GL_QUADS, 0, live_count_ * 4);

  glDisable(GL_ALPHA_TEST);
  glShadeModel(GL_FLAT);
  glAlphaFunc(GL_GREATER, kDefaultAlphaRef);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glPopMatrix();
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_LIGHTING);
  glEnable(GL_CULL_FACE);
}

void TrailBuffer::set_colours(const float tip[4], const float root[4]) {
  copy4(colour_tip, tip);
  copy4(colour_root, root);
}

void TrailBuffer::get_colours(float tip[4], float root[4]) const {
  copy4(tip, colour_tip);
  copy4(root, colour_root);
}

void TrailBuffer::recolour(float r, float g, float b) {
  for (int i = 0; i < live_count_ * 4; i++) {
    vertices_[i].r = r;
    vertices_[i].g = g;
    vertices_[i].b = b;
  }
}

// ---- module functions ----

int *trail_colours(int fighter) {
  return fighter >= 0 && fighter < MAX_PLAYERS ? get_player(fighter)->customs.TRAILCOL : nullptr;
}

int *trail_texture_flags(int fighter) {
  return fighter >= 0 && fighter < MAX_PLAYERS ? get_player(fighter)->customs.TEXTRAIL : nullptr;
}

void create_trails() {
  for (int i = 0; i < TRAIL_FIGHTERS; i++) {
    for (int j = 0; j < TRAIL_LIMBS; j++) {
      if (!limb_trails[i][j]) limb_trails[i][j] = mem_new<TrailBuffer>(ALLOC_RENDER, TRAIL_CAPACITY, TRAIL_LIFE);
      if (!limb_trail_textures[i][j]) {
        limb_trail_textures[i][j] = new Texture;
        limb_trail_textures[i][j]->init();
      }
    }
  }
}

void destroy_trails() {
  for (int i = 0; i < TRAIL_FIGHTERS; i++) {
    for (int j = 0; j < TRAIL_LIMBS; j++) {
      mem_delete(limb_trails[i][j], ALLOC_RENDER);
      limb_trails[i][j] = nullptr;
      if (Texture *t = limb_trail_textures[i][j]) {
        t->destroy();
        delete t;
        limb_trail_textures[i][j] = nullptr;
      }
    }
  }
}

void reset_trails() {
  for (auto &fighter : limb_trails)
    for (TrailBuffer *t : fighter)
      if (t) t->clear();
}

void update_trails() {
  const GuestGameWork game;
  const int n = trail_fighter_count();
  for (int i = 0; i < n; i++) {
    const Player *p = get_player(i);
    for (int j = 0; j < TRAIL_LIMBS; j++) {
      TrailBuffer *t = limb_trails[i][j];
      if (!t) continue;
      dBodyID tip_body = p->body[trail_limb_bodies[j][0]];
      dBodyID root_body = p->body[trail_limb_bodies[j][1]];
      if (tip_body && root_body) {
        float tip[3], root[3];
        body_position(tip_body, tip);
        body_position(root_body, root);
        t->add_segment(tip, root);
      }
      t->age(1);
    }
  }
}

namespace {

void drop_script_quads(void *thing, const void *) { static_cast<TrailBuffer *>(thing)->drop_guest_segments(); }

}  // namespace

void trails_guest_marks(GuestVisit visit) {
  for (auto &fighter : limb_trails) {
    for (TrailBuffer *t : fighter) {
      if (t) visit(&t->guest_mark, t, drop_script_quads);
    }
  }
}

void draw_trails() {
  const int n = trail_fighter_count();
  for (int i = 0; i < n; i++)
    for (const TrailBuffer *t : limb_trails[i])
      if (t) t->draw();
}

int load_trail_texture(int fighter, int limb, const char *name, const char *folder) {
  if (!has_trails(fighter) || limb < 0 || limb >= TRAIL_LIMBS) return 1;
  Texture *texture = limb_trail_textures[fighter][limb];
  if (!texture || !name || !folder || !is_safe_path(name, 0)) return 1;
  char dir[TEXTURE_NAME_SIZE];
  const int n = snprintf(dir, sizeof dir, "%s/%s", folder, name);
  if (n < 0 || n >= static_cast<int>(sizeof dir)) return 1;
  char file[16];
  snprintf(file, sizeof file, "trail_%s", trail_limb_names[limb]);
  return texture->load(dir, file, 0, nullptr, FILE_GUEST_READER) ? 0 : 1;
}

void apply_trail_customs(int fighter) {
  if (!has_trails(fighter)) return;
  const int *colours = trail_colours(fighter);
  const int *textured = trail_texture_flags(fighter);
  const char *name = get_player(fighter)->custom_name;
  for (int j = 0; j < TRAIL_LIMBS; j++) {
    TrailBuffer *t = limb_trails[fighter][j];
    if (!t) continue;
    if (textured[j] == 1 || load_trail_texture(fighter, j, name, "custom") != 0) {
      t->set_texture(nullptr);
      const int c = colours[j];
      if (c == 0) {
        t->enabled = false;
        continue;
      }
      const float *rgb = get_colour(c);
      const float tip[4] = {rgb[0], rgb[1], rgb[2], kPlainTipAlpha};
      const float root[4] = {rgb[0], rgb[1], rgb[2], kPlainRootAlpha};
      t->set_colours(tip, root);
      t->enabled = true;
    } else {
      const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
      t->set_colours(white, white);
      t->set_texture(limb_trail_textures[fighter][j]);
      t->enabled = true;
    }
  }
}

void light_shop_trails() {
  for (int j = 0; j < TRAIL_LIMBS; j++) {
    TrailBuffer *t = limb_trails[0][j];
    if (!t) continue;
    if (!t->enabled) {
      const float tip[4] = {1.0f, 1.0f, 1.0f, 1.0f};
      const float root[4] = {1.0f, 1.0f, 1.0f, kShopRootAlpha};
      t->enabled = true;
      t->set_colours(tip, root);
    }
    shop_lives.life[j] = t->life;
    shop_lives.saved[j] = true;
    t->life = SHOP_TRAIL_LIFE;
  }
}

void restore_trail_settings() {
  for (int j = 0; j < TRAIL_LIMBS; j++)
    if (TrailBuffer *t = limb_trails[0][j]; t && shop_lives.saved[j]) t->life = shop_lives.life[j];
}
