// Upward calls of the simulation core. The core links no window, GL, audio, file
// or script code; what it needs of those reaches it through this table, which the
// application fills at start-up and tests fill with recording fakes. A null entry
// means "nothing happens".
#pragma once

struct GameState;

struct SimHooks {
  // Sound: play effect `sound` of set `set` (0 and 1 the fighters', 2 interface).
  void (*play_sound)(int set, int sound, float volume);
  // Renderer: fills 16 random values that shape a blood stain.
  void (*render_get_random_values)(float out[16]);
  // Renderer: a floor stain at pos, smeared along vel, shaped by the 16 random values.
  void (*render_add_floor_stain)(const float pos[3], const float vel[3], const float colour[3],
                                 const float random[16], float radius);
  int (*window_is_minimized)();
  // Replay cache: the 16 stain values of drop `drop` landing at `frame`.
  void (*cache_blood_stain)(int frame, const float random[16], int drop);
  // Scene: a centred message of up to three lines shown for ms milliseconds.
  void (*set_center_message)(int font, int ms, const char *line1, const char *line2,
                             const char *line3);
  // Sound: trigger sound n (1..7) of the interface set, not recorded.
  void (*play_trigger_sound)(int n);
  // Replay cache: the game state's turn and score words into the current frame.
  void (*cache_game_state)(const GameState *state);
};

extern SimHooks sim_hooks;

// Calls a hook when it is set; otherwise evaluates to the given default.
#define SIM_HOOK(name, ...) (sim_hooks.name ? sim_hooks.name(__VA_ARGS__) : void())
