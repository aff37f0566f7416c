// The shader renderer's procedural sky and sun: the pixels of the 256 x 256 sky
// texture laid over the sky dome and of the 128 x 128 sun disc, computed from the
// world-shader settings, and the corners of the sun's billboard. GL-free.
//
// Pixels are 4 bytes each, rows first, in the order Render::upload_texture takes
// (it exchanges the first and third byte): the sky's byte formula therefore shows
// the background as set and the sky sum with red and blue exchanged, a look the
// presets are tuned to.
#pragma once

struct WorldShader;

constexpr int SKY_TEXTURE_SIZE = 256;
constexpr int SUN_TEXTURE_SIZE = 128;
constexpr float SUN_QUAD_HALF_SIDE = 41.25f;  // 0.075 of the sun's distance
constexpr float SUN_DISTANCE = 550.0f;

// The sky: for each texel the direction of the dome point it lies under (found by
// 14 bisection steps), the sky colour plus the sun disc, the sunbeam glow and the
// polar light, faded into the background by the blend power; alpha 0. The centre
// looks straight up, a blend power of 0 keeps the background alone, and a channel
// that is not a number comes out 0.
void make_sky_pixels(const WorldShader &ws, unsigned char *pixels);
// The sun disc in sun_color (channels above 1 saturate): solid to a radius of 51.2
// texels, its alpha falling to 0 at 64.
void make_sun_pixels(const WorldShader &ws, unsigned char *pixels);
// The billboard's two triangles around 550 x sun_dir, SUN_QUAD_HALF_SIDE from the
// centre along two axes across the sun direction; a sun straight up has no first
// axis and collapses the quad to its centre.
void make_sun_quad(const float sun_dir[3], float vertices[6][3], float tex[6][2]);
