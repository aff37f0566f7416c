// Upward calls of the simulation core: the events the physics itself raises. The
// core links no window, GL, audio, file or script code; the sounds of grips,
// triggers and shouts, the blood stains on the floor and the replay cache's record
// of what happened in a frame reach those layers through this table, each entry
// named by what happened (or, for the one query, what is asked). Each library that
// answers an event installs its own entry at start-up (audio the sounds, render the
// stains, files the cache's records, customs the release; app/sim_events_install
// calls them all); tests fill it with recording fakes. A null entry means "nothing
// happens". What the game does around the physics (new games, turns, playback, the
// end of a match) is the match flow's (match/), which calls the layers above the
// core directly; so do the console, the scene and the windows, chat lines and
// sounds included.
#pragma once

struct CustomsRecord;
struct GameState;

struct SimEvents {
  // ---- sounds ----
  // Trigger sound n (1..7) of the interface set, not recorded.
  void (*play_trigger_sound)(int n);
  // The grip sound of fighter 0 or 1 (its own set and channel, recorded in replays).
  void (*play_grip_sound)(int fighter);
  // The shout sound of the interface set (a shout replayed from a recorded frame).
  void (*play_shout_sound)();

  // ---- blood on the floor ----
  // Asked when a drop lands: the 16 random values that shape its stain (the
  // renderer's).
  void (*new_stain_shape)(float out[16]);
  // A stain landed on the floor at pos, smeared along vel, shaped by the 16 values
  // (the renderer draws it, none while the window is minimised).
  void (*stain_landed)(const float pos[3], const float vel[3], const float colour[3], const float random[16],
                       float radius);

  // ---- what happened in a frame, for the replay cache ----
  // Drop `drop` landing at `frame` got the 16 values of its stain; blood drop
  // `drop` touched the ground at `frame`; one side (fighter, part) of an impact
  // scored `damage` points with squared force `impact`; a result was decided (the
  // game state's turn and score words).
  void (*stain_shaped)(int frame, const float random[16], int drop);
  void (*drop_landed)(int frame, int drop);
  void (*part_struck)(int frame, int fighter, int part, float damage, float impact);
  void (*result_decided)(const GameState *state);

  // ---- what the fighter records hold for the layers above ----
  // Frees what a fighter's customisation record owns (its body-part models) before
  // building or destroying the world wipes the fighter record.
  void (*release_customs)(CustomsRecord *rec);
};

extern SimEvents sim_events;

// Calls a hook when it is set; otherwise evaluates to nothing.
#define SIM_EVENT(name, ...) (sim_events.name ? sim_events.name(__VA_ARGS__) : void())
