// The particle layer: see particles.h.
//
// Choices worth knowing:
// - A group is one array reserved at its full size when made; newborns are appended
//   and a killed particle takes the last one's place, so the live particles stay
//   packed and no step allocates.
// - A source draws its uniform number for the fraction first, then per newborn a
//   point of its domain and, always, the normal deviate of the starting age (also
//   with a spread of 0), so the random stream depends only on the calls made.
// - Counts are decided in floating point before any conversion: a rate that is
//   huge, infinite or not a number emits the group's room, or nothing.
// - Gravitate, follow and orbit use the maximum radius as a distance test only below
//   1e16 squared; a pair at exactly the same place pulls nothing (its direction is
//   undefined and the formula would turn both velocities into NaN).
// - A sphere's random point: a uniform direction (rejection in the unit cube) at a
//   radius drawn uniformly between the inner and outer radius. A plane has no
//   random point of its own: it gives its point.
#include "particles/particles.h"

#include <cmath>
#include <cstdlib>
#include <new>

namespace particles {

namespace {

// The three components of v at out[0..2].
void put3(float *out, Vec3 v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

constexpr float kNoDistanceTest = 1e16f;  // squared maximum radii from here on test nothing

double uniform() { return drand48(); }

// A standard normal deviate by the polar method.
double normal_deviate() {
  double x, y, s;
  do {
    x = 2.0 * uniform() - 1.0;
    y = 2.0 * uniform() - 1.0;
    s = x * x + y * y;
  } while (!(s > 0.0 && s <= 1.0));
  return x * std::sqrt(-2.0 * std::log(s) / s);
}

Vec3 sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Adds v scaled by magnitude * dt / ((d2 + epsilon) * sqrt(d2)) to velocity, where d2
// is v's squared length; nothing when d2 is 0 or not below the squared radius (unless
// that radius tests nothing).
void pull(Vec3 &velocity, Vec3 v, float magnitude_dt, float epsilon, float max_r2) {
  const float d2 = dot(v, v);
  if (!(d2 > 0.0f)) return;
  if (max_r2 < kNoDistanceTest && !(d2 < max_r2)) return;
  const float f = magnitude_dt / ((d2 + epsilon) * std::sqrt(d2));
  velocity.x += v.x * f;
  velocity.y += v.y * f;
  velocity.z += v.z * f;
}

struct Group {
  Particle *particles = nullptr;
  int count = 0;
  int max = 0;
};

}  // namespace

// ---- domains ----

Domain Domain::point(Vec3 p) {
  Domain d;
  d.kind = DomainKind::Point;
  d.a = p;
  return d;
}

Domain Domain::box(Vec3 c1, Vec3 c2) {
  Domain d;
  d.kind = DomainKind::Box;
  d.a = {std::fmin(c1.x, c2.x), std::fmin(c1.y, c2.y), std::fmin(c1.z, c2.z)};
  d.b = {std::fmax(c1.x, c2.x), std::fmax(c1.y, c2.y), std::fmax(c1.z, c2.z)};
  return d;
}

bool Domain::sphere(Vec3 centre, float outer, float inner, Domain *out) {
  if (!out || !(outer >= 0.0f) || !(inner >= 0.0f)) return false;
  Domain d;
  d.kind = DomainKind::Sphere;
  d.a = centre;
  d.outer = std::fmax(outer, inner);
  d.inner = std::fmin(outer, inner);
  *out = d;
  return true;
}

Domain Domain::plane(Vec3 p, Vec3 normal) {
  Domain d;
  d.kind = DomainKind::Plane;
  d.a = p;
  const float len = std::sqrt(dot(normal, normal));
  d.b = len > 0.0f ? Vec3{normal.x / len, normal.y / len, normal.z / len} : normal;
  return d;
}

Vec3 Domain::random_point() const {
  switch (kind) {
    case DomainKind::Box: {
      const float x = a.x + (b.x - a.x) * static_cast<float>(uniform());
      const float y = a.y + (b.y - a.y) * static_cast<float>(uniform());
      const float z = a.z + (b.z - a.z) * static_cast<float>(uniform());
      return {x, y, z};
    }
    case DomainKind::Sphere: {
      double x, y, z, s;
      do {
        x = 2.0 * uniform() - 1.0;
        y = 2.0 * uniform() - 1.0;
        z = 2.0 * uniform() - 1.0;
        s = x * x + y * y + z * z;
      } while (!(s > 0.0 && s <= 1.0));
      const double len = std::sqrt(s);
      const double r = inner + (outer - inner) * uniform();
      return {static_cast<float>(a.x + x / len * r), static_cast<float>(a.y + y / len * r),
              static_cast<float>(a.z + z / len * r)};
    }
    case DomainKind::Point:
    case DomainKind::Plane:
      break;
  }
  return a;
}

bool Domain::within(Vec3 p) const {
  switch (kind) {
    case DomainKind::Point:
      return p.x == a.x && p.y == a.y && p.z == a.z;
    case DomainKind::Box:
      return p.x >= a.x && p.x <= b.x && p.y >= a.y && p.y <= b.y && p.z >= a.z && p.z <= b.z;
    case DomainKind::Sphere: {
      const Vec3 v = sub(p, a);
      const float d2 = dot(v, v);
      return d2 <= outer * outer && d2 >= inner * inner;
    }
    case DomainKind::Plane:
      return dot(sub(p, a), b) >= 0.0f;
  }
  return false;
}

// ---- contexts ----

struct Context::Impl {
  Group *groups = nullptr;
  int group_total = 0;
  int current = -1;
  float dt = 1.0f;
  // Source state.
  Vec3 size{1.0f, 1.0f, 1.0f};
  Vec3 velocity{0.0f, 0.0f, 0.0f};
  Vec3 colour{1.0f, 1.0f, 1.0f};
  float alpha = 1.0f;
  float age = 0.0f;
  float age_sigma = 0.0f;

  Group *group() { return current >= 0 ? &groups[current] : nullptr; }
  const Group *group() const { return current >= 0 ? &groups[current] : nullptr; }

  // Removes the particles for which dead(p) holds, the last live one taking each
  // freed place.
  template <typename Dead>
  void kill_where(Dead dead) {
    Group *g = group();
    if (!g) return;
    int i = 0;
    while (i < g->count) {
      if (dead(g->particles[i])) {
        g->particles[i] = g->particles[g->count - 1];
        g->count--;
      } else {
        i++;
      }
    }
  }
};

Context::Context() : impl_(new (std::nothrow) Impl) {}

Context::~Context() {
  if (!impl_) return;
  for (int i = 0; i < impl_->group_total; i++) delete[] impl_->groups[i].particles;
  delete[] impl_->groups;
  delete impl_;
}

int Context::gen_particle_groups(int count, int max_particles) {
  if (!impl_ || count < 1 || max_particles < 1 || max_particles > MAX_GROUP_SIZE) return -1;
  const int first = impl_->group_total;
  if (count > MAX_GROUP_SIZE - first) return -1;
  Group *table = new (std::nothrow) Group[first + count];
  if (!table) return -1;
  for (int i = 0; i < count; i++) {
    Group &g = table[first + i];
    g.particles = new (std::nothrow) Particle[max_particles];
    g.max = max_particles;
    if (!g.particles) {
      for (int j = 0; j < i; j++) delete[] table[first + j].particles;
      delete[] table;
      return -1;
    }
  }
  for (int i = 0; i < first; i++) table[i] = impl_->groups[i];
  delete[] impl_->groups;
  impl_->groups = table;
  impl_->group_total = first + count;
  return first;
}

bool Context::current_group(int index) {
  if (!impl_ || index < 0 || index >= impl_->group_total) return false;
  impl_->current = index;
  return true;
}

void Context::time_step(float dt) {
  if (impl_) impl_->dt = dt;
}

void Context::source_size(Vec3 size) {
  if (impl_) impl_->size = size;
}

void Context::source_velocity(Vec3 velocity) {
  if (impl_) impl_->velocity = velocity;
}

void Context::source_colour(Vec3 colour, float alpha) {
  if (!impl_) return;
  impl_->colour = colour;
  impl_->alpha = alpha;
}

void Context::source_starting_age(float age, float sigma) {
  if (!impl_) return;
  impl_->age = age;
  impl_->age_sigma = sigma;
}

void Context::source(float rate, const Domain &domain) {
  Group *g = impl_ ? impl_->group() : nullptr;
  if (!g) return;
  const int room = g->max - g->count;
  const float r = rate * impl_->dt;
  const double u = uniform();
  int n = 0;
  if (!(r > 0.0f)) {
    n = 0;  // also not a number
  } else if (r >= static_cast<float>(room)) {
    n = room;  // also huge and infinite rates
  } else {
    const float whole = std::floor(r);
    n = static_cast<int>(whole);
    if (r - whole > u && n < room) n++;
  }
  const Impl &s = *impl_;
  for (int i = 0; i < n; i++) {
    Particle &p = g->particles[g->count++];
    p.position = domain.random_point();
    p.velocity = s.velocity;
    p.colour = s.colour;
    p.alpha = s.alpha;
    p.size = s.size;
    p.age = static_cast<float>(s.age + s.age_sigma * normal_deviate());
  }
}

void Context::target_size(Vec3 target, Vec3 scale) {
  Group *g = impl_ ? impl_->group() : nullptr;
  if (!g) return;
  const float dt = impl_->dt;
  const Vec3 k{scale.x * dt, scale.y * dt, scale.z * dt};
  for (int i = 0; i < g->count; i++) {
    Vec3 &s = g->particles[i].size;
    s.x += (target.x - s.x) * k.x;
    s.y += (target.y - s.y) * k.y;
    s.z += (target.z - s.z) * k.z;
  }
}

void Context::target_colour(Vec3 colour, float alpha, float scale) {
  Group *g = impl_ ? impl_->group() : nullptr;
  if (!g) return;
  const float k = scale * impl_->dt;
  for (int i = 0; i < g->count; i++) {
    Particle &p = g->particles[i];
    p.colour.x += (colour.x - p.colour.x) * k;
    p.colour.y += (colour.y - p.colour.y) * k;
    p.colour.z += (colour.z - p.colour.z) * k;
    p.alpha += (alpha - p.alpha) * k;
  }
}

void Context::gravitate(float magnitude, float epsilon, float max_radius) {
  Group *g = impl_ ? impl_->group() : nullptr;
  if (!g) return;
  const float magnitude_dt = magnitude * impl_->dt;
  const float max_r2 = max_radius * max_radius;
  Particle *p = g->particles;
  const bool test = max_r2 < kNoDistanceTest;
  for (int i = 0; i < g->count; i++) {
    const Vec3 pi = p[i].position;
    Vec3 &vi = p[i].velocity;
    for (int j = i + 1; j < g->count; j++) {
      const Vec3 v = sub(p[j].position, pi);
      const float d2 = dot(v, v);
      if (!(d2 > 0.0f) || (test && !(d2 < max_r2))) continue;
      const float f = magnitude_dt / ((d2 + epsilon) * std::sqrt(d2));
      const Vec3 dv{v.x * f, v.y * f, v.z * f};
      vi.x += dv.x;
      vi.y += dv.y;
      vi.z += dv.z;
      Vec3 &vj = p[j].velocity;
      vj.x -= dv.x;
      vj.y -= dv.y;
      vj.z -= dv.z;
    }
  }
}

void Context::damping(Vec3 damping, float low_speed, float high_speed) {
  Group *g = impl_ ? impl_->group() : nullptr;
  if (!g) return;
  const float dt = impl_->dt;
  const Vec3 k{1.0f - (1.0f - damping.x) * dt, 1.0f - (1.0f - damping.y) * dt,
               1.0f - (1.0f - damping.z) * dt};
  const float low2 = low_speed * low_speed, high2 = high_speed * high_speed;
  for (int i = 0; i < g->count; i++) {
    Vec3 &v = g->particles[i].velocity;
    const float s2 = dot(v, v);
    if (s2 < low2 || s2 > high2) continue;
    v.x *= k.x;
    v.y *= k.y;
    v.z *= k.z;
  }
}

void Context::follow(float magnitude, float epsilon, float max_radius) {
  Group *g = impl_ ? impl_->group() : nullptr;
  if (!g) return;
  const float magnitude_dt = magnitude * impl_->dt;
  const float max_r2 = max_radius * max_radius;
  Particle *p = g->particles;
  for (int i = 0; i + 1 < g->count; i++)
    pull(p[i].velocity, sub(p[i + 1].position, p[i].position), magnitude_dt, epsilon, max_r2);
}

void Context::sink(bool kill_inside, const Domain &domain) {
  if (!impl_) return;
  impl_->kill_where([&](const Particle &p) { return domain.within(p.position) == kill_inside; });
}

void Context::orbit_point(Vec3 centre, float magnitude, float epsilon, float max_radius) {
  Group *g = impl_ ? impl_->group() : nullptr;
  if (!g) return;
  const float magnitude_dt = magnitude * impl_->dt;
  const float max_r2 = max_radius * max_radius;
  for (int i = 0; i < g->count; i++) {
    Particle &p = g->particles[i];
    pull(p.velocity, sub(centre, p.position), magnitude_dt, epsilon, max_r2);
  }
}

void Context::gravity(Vec3 direction) {
  Group *g = impl_ ? impl_->group() : nullptr;
  if (!g) return;
  const float dt = impl_->dt;
  const Vec3 d{direction.x * dt, direction.y * dt, direction.z * dt};
  for (int i = 0; i < g->count; i++) {
    Vec3 &v = g->particles[i].velocity;
    v.x += d.x;
    v.y += d.y;
    v.z += d.z;
  }
}

void Context::random_displace(const Domain &domain) {
  Group *g = impl_ ? impl_->group() : nullptr;
  if (!g) return;
  const float dt = impl_->dt;
  for (int i = 0; i < g->count; i++) {
    const Vec3 d = domain.random_point();
    Vec3 &p = g->particles[i].position;
    p.x += d.x * dt;
    p.y += d.y * dt;
    p.z += d.z * dt;
  }
}

void Context::move(bool move_position, bool /*move_rotation: particles carry no rotation*/) {
  Group *g = impl_ ? impl_->group() : nullptr;
  if (!g) return;
  const float dt = impl_->dt;
  for (int i = 0; i < g->count; i++) {
    Particle &p = g->particles[i];
    p.age += dt;
    if (!move_position) continue;
    p.position.x += p.velocity.x * dt;
    p.position.y += p.velocity.y * dt;
    p.position.z += p.velocity.z * dt;
  }
}

void Context::kill_old(float age_limit, bool kill_younger) {
  if (!impl_) return;
  impl_->kill_where([&](const Particle &p) {
    return kill_younger ? p.age < age_limit : p.age >= age_limit;
  });
}

int Context::group_count() const {
  const Group *g = impl_ ? impl_->group() : nullptr;
  return g ? g->count : 0;
}

int Context::get_particles(int first, int count, float *positions, float *colours,
                           float *velocities, float *sizes, float *ages) const {
  const Group *g = impl_ ? impl_->group() : nullptr;
  if (!g || first < 0 || count < 1 || first >= g->count) return 0;
  const int n = count < g->count - first ? count : g->count - first;
  for (int i = 0; i < n; i++) {
    const Particle &p = g->particles[first + i];
    if (positions) put3(positions + 3 * i, p.position);
    if (colours) {
      put3(colours + 4 * i, p.colour);
      colours[4 * i + 3] = p.alpha;
    }
    if (velocities) put3(velocities + 3 * i, p.velocity);
    if (sizes) put3(sizes + 3 * i, p.size);
    if (ages) ages[i] = p.age;
  }
  return n;
}

const Particle *Context::particle_pointer() const {
  const Group *g = impl_ ? impl_->group() : nullptr;
  return g ? g->particles : nullptr;
}

}  // namespace particles
