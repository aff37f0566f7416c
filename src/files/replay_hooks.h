// Upward calls of the replay layer. This library sits below the renderer, the
// cosmetics, the scene, the match flow and the application (it is built in the
// fuzz tree with the simulation and the network code only), so what it needs of
// them reaches it through this table, which the application fills at start-up and
// tests fill with their own functions. A null entry means "nothing happens" (or the
// default its comment names). The chat goes through sim_hooks.chat_print.
#pragma once

struct RuleSet;

struct ReplayHooks {
  // Cosmetics: one customisation line (word BODCOL, GRADCOL1, GRADCOL2, TRAILCOL,
  // ITEM, DECAL or TEXT; args the text after the ';') into fighter 0 or 1's
  // incoming record; every customisation record cleared before a replay is read.
  void (*read_customs_line)(int fighter, const char *word, const char *args);
  void (*clear_customs)();
  // Scene: the camera keyframe store (keyframes/keyframes.h). camera_keyframe_at gives
  // slot's frame (0 when free) and camera, -1 outside the store; null: no slots.
  // The store emptied before a replay is read.
  void (*set_camera_keyframe)(int frame, const float target[3], const float position[3]);
  int (*camera_keyframe_at)(int slot, float target[3], float position[3]);
  void (*clear_camera_keyframes)();
  // The match flow: a replay's NEWGAME line starts its game with these rules, the
  // recording kept (the frames that follow fill the slots it plays).
  void (*start_replay_game)(RuleSet *rules);
};

extern ReplayHooks replay_hooks;
