// What has happened to a joint: the break_state and break_event of its JointState,
// the CRUSH and FRACT lines of replays and the game server, and the recorded flags.
#pragma once

enum BreakState : int {
  BREAK_INTACT = 0,
  BREAK_DISMEMBERED = 1,  // torn apart: a CRUSH line
  BREAK_FRACTURED = 2,    // the joint gives way but holds together: a FRACT line
};

// How much a joint bleeds from the moment it breaks.
constexpr float BREAK_BLEED = 30.0f;
