// Flames: fighters 0 and 1 each wear up to five emitters (flame slots 0..4 of their
// customisation record), each tied to one body part. Every displayed frame a slot
// emits particles from its body's shape, gives them size, colour, velocity and age
// from its parameters, applies the forces it asks for, and moves and kills them, on
// the game's particle layer (particles/particles.h). update_flames and
// draw_flames (cosmetics/effects.h) are the scene's two calls.
//
// Ten contexts, context fighter * 5 + slot, and one flame texture per fighter live
// as long as the renderer object: its constructor creates them
// (create_flame_systems) and its release deletes them, so a video-mode change drops
// every live particle. Main thread only.
//
// A slot whose raw age_limit or emit_amount is 0 is frozen: its step reaches no
// context, so its particles neither move, age nor die. A slot whose body index lies
// outside the fighter's 21 bodies is skipped the same way; an orbit or body sink
// naming such a body, and a source or sink whose sphere would get a negative radius,
// is left out of that frame's step while the rest of the step runs.
#pragma once

#include "particles/particles.h"

struct LoadStatus;
struct Texture;

constexpr int FLAME_FIGHTERS = 2;
constexpr int FLAME_SLOTS = 5;
constexpr int FLAME_CONTEXTS = FLAME_FIGHTERS * FLAME_SLOTS;

// The contexts and the two textures, owned here; filled by create_flame_systems
// (cosmetics.h) and emptied by destroy_flame_systems.
extern particles::Context *flame_systems[FLAME_CONTEXTS];
extern Texture *flame_textures[FLAME_FIGHTERS];

// Context fighter * FLAME_SLOTS + slot; null outside 0..9 and while none exist.
particles::Context *flame_context(int index);
// Fighter 0's or 1's flame texture; null for another fighter or while none exist.
Texture *flame_texture(int fighter);
// True once a slot passed its entry test in the latest update_flames; the drawing
// draws nothing while it is false.
bool flames_stepped();

// The fighter's flame picture: "custom/<name>/flame", else "custom/ziz/flame", else
// "failed to load custom/ziz/flame.tga\n" on stderr and the texture stays empty. A
// name is_safe_path refuses goes straight to custom/ziz, as does a picture that
// leads out of the game folder (read through the file policy). Fighters other than
// 0 and 1, and a missing texture object, do nothing. True when a picture loaded;
// status (optional) gets the outcome.
bool load_flame_texture(int fighter, LoadStatus *status = nullptr);

// ---- one flame step ----

// Three numbers 2u - 1 (u from drand48, drawn r0, r1, r2), drawn once per fighter
// per update and shared by the fighter's five slots.
struct FlameRandom {
  float r[3];
};
FlameRandom draw_flame_random();

// An amount of exactly 0 gives the value unchanged, unclamped; otherwise
// clamp(value + amount * r0) to lo..hi.
float randomise_flame_value(float value, float amount, float lo, float hi, const FlameRandom &random);
// Per axis with r0, r1, r2; an amount of exactly 0 gives the vector unchanged.
particles::Vec3 randomise_flame_vector(particles::Vec3 v, float amount, float lo, float hi,
                                       const FlameRandom &random);

// What a flame step asks of a particle context, one call per operation, so that a
// recording double can stand in for the layer. FlameContextLayer passes each call
// to a context.
class FlameLayer {
 public:
  virtual ~FlameLayer() = default;
  virtual void time_step(float dt) = 0;
  virtual void source_size(particles::Vec3 size) = 0;
  virtual void target_size(particles::Vec3 target, particles::Vec3 scale) = 0;
  virtual void source_velocity(particles::Vec3 velocity) = 0;
  virtual void source_colour(particles::Vec3 colour, float alpha) = 0;
  virtual void target_colour(particles::Vec3 colour, float alpha, float scale) = 0;
  virtual void source_starting_age(float age, float sigma) = 0;
  virtual void source(float rate, const particles::Domain &domain) = 0;
  virtual void gravitate(float magnitude, float epsilon, float max_radius) = 0;
  virtual void damping(particles::Vec3 damping, float low_speed, float high_speed) = 0;
  virtual void follow(float magnitude, float epsilon, float max_radius) = 0;
  virtual void sink(bool kill_inside, const particles::Domain &domain) = 0;
  virtual void orbit_point(particles::Vec3 centre, float magnitude, float epsilon, float max_radius) = 0;
  virtual void gravity(particles::Vec3 direction) = 0;
  virtual void random_displace(const particles::Domain &domain) = 0;
  virtual void move(bool move_position, bool move_rotation) = 0;
  virtual void kill_old(float age_limit, bool kill_younger) = 0;
};

class FlameContextLayer final : public FlameLayer {
 public:
  explicit FlameContextLayer(particles::Context *context) : c_(context) {}
  void time_step(float dt) override { c_->time_step(dt); }
  void source_size(particles::Vec3 size) override { c_->source_size(size); }
  void target_size(particles::Vec3 target, particles::Vec3 scale) override { c_->target_size(target, scale); }
  void source_velocity(particles::Vec3 velocity) override { c_->source_velocity(velocity); }
  void source_colour(particles::Vec3 colour, float alpha) override { c_->source_colour(colour, alpha); }
  void target_colour(particles::Vec3 colour, float alpha, float scale) override {
    c_->target_colour(colour, alpha, scale);
  }
  void source_starting_age(float age, float sigma) override { c_->source_starting_age(age, sigma); }
  void source(float rate, const particles::Domain &domain) override { c_->source(rate, domain); }
  void gravitate(float magnitude, float epsilon, float max_radius) override {
    c_->gravitate(magnitude, epsilon, max_radius);
  }
  void damping(particles::Vec3 damping, float low_speed, float high_speed) override {
    c_->damping(damping, low_speed, high_speed);
  }
  void follow(float magnitude, float epsilon, float max_radius) override {
    c_->follow(magnitude, epsilon, max_radius);
  }
  void sink(bool kill_inside, const particles::Domain &domain) override { c_->sink(kill_inside, domain); }
  void orbit_point(particles::Vec3 centre, float magnitude, float epsilon, float max_radius) override {
    c_->orbit_point(centre, magnitude, epsilon, max_radius);
  }
  void gravity(particles::Vec3 direction) override { c_->gravity(direction); }
  void random_displace(const particles::Domain &domain) override { c_->random_displace(domain); }
  void move(bool move_position, bool move_rotation) override { c_->move(move_position, move_rotation); }
  void kill_old(float age_limit, bool kill_younger) override { c_->kill_old(age_limit, kill_younger); }

 private:
  particles::Context *c_;
};

// One step of flame slot `slot` of fighter 0 or 1 on `layer` with the fighter's
// random numbers of this update. False (no call made) for a frozen or skipped slot
// and for indices outside the two fighters and five slots; true once the slot
// stepped, which also sets flames_stepped.
bool flame_step(FlameLayer &layer, int fighter, int slot, const FlameRandom &random);

// The body of update_flames over any ten layers (context order): flames_stepped
// cleared, then for fighter 0 (texture present, option "kelm" on) its random
// numbers and slots 0..4 on layers 0..4, then fighter 1 ("ziz") on layers 5..9. A
// null layer is passed over.
void step_flames(FlameLayer *const layers[FLAME_CONTEXTS]);
