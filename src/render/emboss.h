// The emboss filter: an 8-bit RGB image keeps its hues while each pixel's
// brightness is scaled by a shade taken from the luma gradient of its 3 x 3
// neighbourhood under a fixed light, so flat areas stay as they are and edges
// darken. Works on the module's own pair of buffers or on any two images given.
// Pure CPU code; main thread only (the module buffers are shared).
#pragma once

// The module buffers hold 1024 x 1024 pixels.
constexpr int EMBOSS_MAX_PIXELS = 1048576;
constexpr int EMBOSS_BUFFER_BYTES = 3 * EMBOSS_MAX_PIXELS;

// Images are 3 bytes per pixel (R, G, B), rows of width pixels packed one after
// another. emboss_image reads the first and writes the second; both start zeroed.
extern unsigned char emboss_source[EMBOSS_BUFFER_BYTES];
extern unsigned char emboss_result[EMBOSS_BUFFER_BYTES];

// The light: Lx, Ly, the gradient's normal height squared (Nz^2) and Nz times the
// light height Lz, the light vector scaled by 255.
struct EmbossLight {
  float lx;
  float ly;
  float nz_squared;
  float nz_lz;
};

// 0.2126 R + 0.7152 G + 0.0722 B + 0.5 of the pixel, in double rounded to float.
float emboss_luma(const unsigned char *pixel);
// base + 3 (y width + x).
unsigned char *emboss_pixel_address(unsigned char *base, int y, int x, int width);
const unsigned char *emboss_pixel_address(const unsigned char *base, int y, int x, int width);
// The default light: practically perpendicular to the image (Nz 51, Lz 255), so a
// flat neighbourhood keeps its pixel exactly.
void emboss_default_light(float *lx, float *ly, float *nz_squared, float *nz_lz);

// Computes result pixel (x, y) of a width x height image from source. Neighbours
// outside the image are taken from the nearest border pixel. Returns false, writing
// nothing, for a pixel outside the image.
bool emboss_pixel_into(const unsigned char *source, unsigned char *result, int width, int height,
                       int x, int y, const EmbossLight &light);
// emboss_pixel_into on emboss_source and emboss_result; false, writing nothing, also
// when width x height exceeds the buffers.
bool emboss_pixel(int width, int height, int x, int y, const EmbossLight &light);
// Embosses emboss_source into emboss_result with the default light, the image being
// the options "width" x "height". Over 1048576 pixels it prints why and writes
// nothing; returns false then.
bool emboss_image();
