// What the match flow tells the GUI above it: a display to hide and a room the
// player created that wants its settings. Everything below (the simulation core,
// the network, the mods and replays, the renderer, the sound, the cosmetics, the
// scripts and the scene) the match flow calls directly. The GUI installs the
// entries (install_gui); tests install recorders. A null entry means "nothing
// happens".
#pragma once

struct MatchEvents {
  // ---- the GUI ----
  // Hides display n (17 the setup menu).
  void (*hide_display)(int display);

  // ---- the game server's room ----
  // After a new game of the room: the GUI, when it exists, sends the settings of
  // a room the player has just created.
  void (*send_created_room_settings)();
};

extern MatchEvents match_events;

// Calls a hook when it is set; otherwise evaluates to nothing.
#define MATCH_EVENT(name, ...) (match_events.name ? match_events.name(__VA_ARGS__) : void())
