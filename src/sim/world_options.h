// The world options: values of the contact surfaces and the physics step that a
// player's world options file may change (files/world_options.h reads it). The
// world build, the contact handling and the step read them here; the defaults are
// the values every shipped replay was recorded with.
#pragma once

struct WorldOptions {
  float player_mu;          // "player.mu": friction between fighter bodies, and of every fighter geom
  float ground_bounce;      // "ground.bounce": against static geoms and environment objects
  float ground_bounce_vel;  // "ground.bounce_vel"
  float player_bounce;      // "player.bounce": between moving bodies, and of every fighter geom
  float player_bounce_vel;  // "player.bounce_vel"
  float world_stepsize;     // "world.stepsize": seconds per physics step, always > 0
};

inline constexpr WorldOptions WORLD_OPTION_DEFAULTS = {0.3f, 0.1f, 0.3f, 0.1f, 0.05f, 0.006f};

extern WorldOptions world_options;

// Puts every value back to its start-up default.
void reset_world_options();
