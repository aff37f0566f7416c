// Upward calls of the simulation core: the events the physics itself raises. The
// core links no window, GL, audio, file or script code; the sounds of grips,
// triggers and shouts, the blood stains on the floor, the replay cache's
// record of what happened in a frame and the chat notices reach those layers
// through this table. Each library that answers an event installs its own entry
// at start-up (audio the sounds, render the stains, files the cache's records, the
// chat store the chat lines, customs the release; app/sim_events_install calls
// them all); tests fill it with recording fakes. A null entry means "nothing
// happens". What the game does around
// the physics (new games, turns, playback, the end of a match) is the match flow's
// (match/), which calls the layers above the core directly.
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
  // The renderer's 16 random values that shape a blood stain.
  void (*render_get_random_values)(float out[16]);
  // The renderer's floor stain at pos, smeared along vel, shaped by the 16 values
  // (the renderer draws none while the window is minimised).
  void (*render_add_floor_stain)(const float pos[3], const float vel[3], const float colour[3],
                                 const float random[16], float radius);

  // ---- the replay cache's record of a frame ----
  // The 16 stain values of drop `drop` landing at `frame`; blood drop `drop`
  // touched the ground at `frame`; points and squared force of one side (fighter,
  // part) of an impact; the game state's turn and score words at a result.
  void (*cache_blood_stain)(int frame, const float random[16], int drop);
  void (*cache_blood_event)(int frame, int drop);
  void (*cache_contact_damage)(int frame, int fighter, int part, float damage, float impact);
  void (*cache_game_state)(const GameState *state);

  // ---- notices ----
  // A chat line of a MsgType (sim/message_types.h).
  void (*chat_print)(const char *text, int msgtype);

  // ---- what the fighter records hold for the layers above ----
  // Frees what a fighter's customisation record owns (its body-part models) before
  // building or destroying the world wipes the fighter record.
  void (*release_customs)(CustomsRecord *rec);
};

extern SimEvents sim_events;

// Calls a hook when it is set; otherwise evaluates to nothing.
#define SIM_EVENT(name, ...) (sim_events.name ? sim_events.name(__VA_ARGS__) : void())
