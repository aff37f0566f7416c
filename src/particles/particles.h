// The game's particle layer: contexts holding packed groups of particles, the state
// new particles are born with, the shapes they are born in or killed by, and the
// actions that move, age and kill them, each applied at once to every live particle
// of the current group. The flames (cosmetics/flames.h) are its one user; it holds
// no GL and links nothing of ours, so tests and benchmarks run it headless.
//
// All randomness comes from drand48, one stream the game never seeds: a run repeats
// the same sequence for the same calls (tests call srand48). Failures are return
// values: nothing here throws or ends the program.
#pragma once

#include <cstddef>

namespace particles {

struct Vec3 {
  float x, y, z;
};

// A shape: a point, an axis-aligned box (corners sorted per axis when made), a
// spherical shell between two radii, or a plane through a point with a normal.
enum class DomainKind { Point, Box, Sphere, Plane };
struct Domain {
  DomainKind kind = DomainKind::Point;
  Vec3 a{0, 0, 0};    // point, box's low corner, sphere's centre, plane's point
  Vec3 b{0, 0, 0};    // box's high corner, plane's unit normal
  float outer = 0;    // sphere radii
  float inner = 0;

  static Domain point(Vec3 p);
  static Domain box(Vec3 c1, Vec3 c2);
  // Invalid (a negative radius): returns false and leaves `out` unchanged.
  static bool sphere(Vec3 centre, float outer, float inner, Domain *out);
  static Domain plane(Vec3 p, Vec3 normal);

  Vec3 random_point() const;
  bool within(Vec3 p) const;
};

struct Particle {
  Vec3 position, velocity, colour;
  float alpha;
  float age;  // in time-step units
  Vec3 size;  // drawing uses the first component
};

// The largest group a context may hold.
constexpr int MAX_GROUP_SIZE = 10000;

class Context {
 public:
  Context();
  ~Context();
  Context(const Context &) = delete;
  Context &operator=(const Context &) = delete;

  // Makes `count` groups of at most `max_particles` each (room reserved now, never
  // per step); returns the index of the first, or -1 (bad count or size).
  int gen_particle_groups(int count, int max_particles);
  // Makes group `index` current; false for an index that does not exist.
  bool current_group(int index);

  void time_step(float dt);

  // The state new particles are born with.
  void source_size(Vec3 size);
  void source_velocity(Vec3 velocity);
  void source_colour(Vec3 colour, float alpha);
  // Age of a newborn: age + sigma * a standard normal deviate (polar method).
  void source_starting_age(float age, float sigma);

  // ---- actions on the current group (nothing happens without one) ----
  // Emits floor(rate * dt), one more when the fraction beats a uniform draw, never
  // past the group's room; positions are random points of `domain`.
  void source(float rate, const Domain &domain);
  void target_size(Vec3 target, Vec3 scale);
  void target_colour(Vec3 colour, float alpha, float scale);
  void gravitate(float magnitude, float epsilon, float max_radius);
  void damping(Vec3 damping, float low_speed, float high_speed);
  void follow(float magnitude, float epsilon, float max_radius);
  void sink(bool kill_inside, const Domain &domain);
  void orbit_point(Vec3 centre, float magnitude, float epsilon, float max_radius);
  void gravity(Vec3 direction);
  void random_displace(const Domain &domain);
  void move(bool move_position, bool move_rotation);
  void kill_old(float age_limit, bool kill_younger);

  // ---- read-back of the current group ----
  int group_count() const;
  // Copies particles first..first+count-1 (clipped to the live ones) into whichever
  // arrays are not null: positions 3 floats, colours 4 (r, g, b, alpha), velocities
  // 3, sizes 3, ages 1 per particle. Returns the number copied.
  int get_particles(int first, int count, float *positions, float *colours,
                    float *velocities, float *sizes, float *ages) const;
  // The packed live particles of the current group (null without one).
  const Particle *particle_pointer() const;

 private:
  struct Impl;
  Impl *impl_;
};

}  // namespace particles
