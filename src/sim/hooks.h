// Upward calls of the simulation core. The core links no window, GL, audio, file
// or script code; what it needs of those reaches it through this table, which the
// application fills at start-up and tests fill with recording fakes. A null entry
// means "nothing happens".
#pragma once

struct SimHooks {
  // Sound: play effect `sound` of set `set` (0 and 1 the fighters', 2 interface).
  void (*play_sound)(int set, int sound, float volume);
  // Renderer: a handful of random values it keeps for blood stains and effects.
  const float *(*render_get_random_values)();
  void (*render_add_floor_stain)(const double *pos, float radius, const float *colour);
  int (*window_is_minimized)();
  // Replay cache: a landed drop's stain.
  void (*cache_blood_stain)(const double *pos, float radius, const float *colour);
  // Scene: a centred message of up to three lines shown for ms milliseconds.
  void (*set_center_message)(int font, int ms, const char *line1, const char *line2,
                             const char *line3);
};

extern SimHooks sim_hooks;

// Calls a hook when it is set; otherwise evaluates to the given default.
#define SIM_HOOK(name, ...) (sim_hooks.name ? sim_hooks.name(__VA_ARGS__) : void())
