// The world-shader settings the other drawing reads: for now only its two colour
// settings, "mirror_color" and "ambient_color", which the flames tint their
// particles with while the shader renderer is chosen. Until the shader renderer's
// settings exist both are white and opaque. GL-free: cosmetics links it without the
// shader renderers.
#pragma once

// Setting ids of the world shader's colours.
constexpr int WORLD_SHADER_MIRROR_COLOR = 1;
constexpr int WORLD_SHADER_AMBIENT_COLOR = 4;

// The setting id of a colour setting by its name ("mirror_color", "ambient_color"),
// or -1 for a name that is no colour setting.
int world_shader_colour_id(const char *name);

// Red, green, blue and alpha of colour setting `id` into rgba; false, with rgba
// untouched, for an id that is no colour setting.
bool world_shader_colour(int id, float rgba[4]);
