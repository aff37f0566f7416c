// The replay layer's upward calls, pointed at the subsystems above it.
#include "app/replay_hooks_install.h"

#include "cosmetics/cosmetics.h"
#include "customs/incoming_lines.h"
#include "files/replay_hooks.h"
#include "keyframes/keyframes.h"
#include "match/game_starts.h"

void install_replay_hooks() {
  ReplayHooks &h = replay_hooks;
  // -- the events that stay --
  h.start_replay_game = start_replay_game;

  // -- work of a library below --
  h.read_customs_line = read_incoming_customs_line;
  h.clear_customs = clear_customs;
  h.set_camera_keyframe = set_camera_keyframe;
  h.camera_keyframe_at = camera_keyframe_at;
  h.clear_camera_keyframes = clear_camera_keyframes;
}
