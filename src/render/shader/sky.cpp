// The procedural sky and sun: see sky.h.
#include "render/shader/sky.h"

#include <cmath>
#include <vector>

#include "world_shader/world_shader.h"
#include "sim/colour.h"

namespace {

struct V2 {
  float x, y;
};

V2 normalise2(V2 v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y);
  return {v.x / len, v.y / len};
}

void normalise3(float v[3]) {
  const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(len > 0.0f)) return;  // zero stays zero
  for (int i = 0; i < 3; i++) v[i] /= len;
}

void cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

float dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Below 0: 0, above 1: 255, else value x 255 truncated; not a number: 0.
unsigned char channel_byte(float v) {
  if (!(v >= 0.0f)) return 0;
  if (v > 1.0f) return 255;
  return static_cast<unsigned char>(static_cast<int>(v * 255.0f));
}

// (cos t, sin t) of the dome elevation t with (1 - sin t) cos t = r: the function
// falls from 1 at the horizon to 0 straight up, so bisection on the quarter circle
// between the two points that bracket r finds it.
V2 elevation(float r) {
  const float c45 = 0.70710677f;
  V2 p, q;
  if (r < 0.20710678f) {
    p = {c45, c45};
    q = {0.0f, 1.0f};
  } else {
    p = {1.0f, 0.0f};
    q = {c45, c45};
  }
  for (int step = 0; step < 14; step++) {
    const V2 m = normalise2({(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f});
    if ((1.0f - m.y) * m.x > r)
      p = m;
    else
      q = m;
  }
  return normalise2({(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f});
}

}  // namespace

void make_sky_pixels(const WorldShader &ws, unsigned char *pixels) {
  float polar[3] = {ws.polar_light_dir[0], ws.polar_light_dir[1], ws.polar_light_dir[2]};
  normalise3(polar);
  const float *bg = ws.background_color;
  // x and y are multiples of 1/128, so r depends only on the integer a^2 + b^2 of
  // their numerators: each distinct radius is bisected once (a few thousand of
  // them instead of 65,536), with the same result as per texel.
  const int half = SKY_TEXTURE_SIZE / 2;
  std::vector<V2> elevations(2 * half * half + 1);
  std::vector<unsigned char> known(elevations.size(), 0);
  for (int i = 0; i < SKY_TEXTURE_SIZE; i++) {
    for (int j = 0; j < SKY_TEXTURE_SIZE; j++) {
      const float x = 2.0f * static_cast<float>(j) / 256.0f - 1.0f;
      const float y = 2.0f * static_cast<float>(i) / 256.0f - 1.0f;
      const float r = std::sqrt(x * x + y * y);
      const size_t key = static_cast<size_t>((j - half) * (j - half) + (i - half) * (i - half));
      if (!known[key]) {
        elevations[key] = elevation(r);
        known[key] = 1;
      }
      const V2 e = elevations[key];
      // Straight up x / r has no direction of its own.
      float d[3] = {0.0f, 0.0f, 1.0f};
      if (r > 0.0f) {
        d[0] = x / r * e.x;
        d[1] = y / r * e.x;
        d[2] = e.y;
      }
      // The blend power 0 keeps the background everywhere, the zenith (log 0) included.
      const float f = ws.sky_blend_power == 0.0f
                          ? 1.0f
                          : std::exp(std::log(1.0f - e.y) * ws.sky_blend_power);
      float s[3] = {ws.sky_color[0], ws.sky_color[1], ws.sky_color[2]};
      float c[3];
      cross(ws.sun_light_dir, d, c);
      if (dot(c, c) < 0.002916f)
        for (int k = 0; k < 3; k++) s[k] += ws.sun_color[k];
      float b = dot(ws.sun_light_dir, d);
      if (b < 0.0f) b = 0.0f;
      const float b5 = b * b * b * b * b;
      for (int k = 0; k < 3; k++) s[k] += ws.sunbeam_color[k] * b5;
      const float q = dot(polar, d);
      if (q >= 0.0f)
        for (int k = 0; k < 3; k++) s[k] += ws.polar_light_color[k] * q * q;
      unsigned char *px = pixels + (static_cast<long>(i) * SKY_TEXTURE_SIZE + j) * 4;
      px[0] = channel_byte(0.5f * (bg[2] * f + s[0] * (1.0f - f)));
      px[1] = channel_byte(0.5f * (bg[1] * f + s[1] * (1.0f - f)));
      px[2] = channel_byte(0.5f * (bg[0] * f + s[2] * (1.0f - f)));
      px[3] = 0;
    }
  }
}

void make_sun_pixels(const WorldShader &ws, unsigned char *pixels) {
  const int packed = pack_rgb_clamped(ws.sun_color[0], ws.sun_color[1], ws.sun_color[2]);
  const int half = SUN_TEXTURE_SIZE / 2;
  for (int m = -half; m < half; m++) {
    for (int k = -half; k < half; k++) {
      const float dd = static_cast<float>(m * m + k * k) / 2621.4402f;
      unsigned char alpha = 255;
      if (!(dd < 1.0f)) {
        const float a = (1.0f - (dd - 1.0f) / 0.5625f) * 255.0f;
        alpha = a > 0.0f ? static_cast<unsigned char>(static_cast<int>(a)) : 0;
      }
      unsigned char *px =
          pixels + (static_cast<long>(m + half) * SUN_TEXTURE_SIZE + (k + half)) * 4;
      px[0] = static_cast<unsigned char>(packed & 0xFF);
      px[1] = static_cast<unsigned char>((packed >> 8) & 0xFF);
      px[2] = static_cast<unsigned char>((packed >> 16) & 0xFF);
      px[3] = alpha;
    }
  }
}

void make_sun_quad(const float sun_dir[3], float vertices[6][3], float tex[6][2]) {
  const float up[3] = {0.0f, 0.0f, 1.0f};
  float a[3], b[3];
  cross(sun_dir, up, a);
  normalise3(a);
  cross(sun_dir, a, b);
  normalise3(b);
  for (int i = 0; i < 3; i++) {
    a[i] *= SUN_QUAD_HALF_SIDE;
    b[i] *= SUN_QUAD_HALF_SIDE;
  }
  // Corners (-a -b), (+a -b), (+a +b), (-a +b) as two triangles.
  const float corner[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
  for (int v = 0; v < 6; v++) {
    for (int i = 0; i < 3; i++)
      vertices[v][i] = SUN_DISTANCE * sun_dir[i] + corner[v][0] * a[i] + corner[v][1] * b[i];
    tex[v][0] = (corner[v][0] + 1.0f) * 0.5f;
    tex[v][1] = (corner[v][1] + 1.0f) * 0.5f;
  }
}
