// One frame of the running game: recording or playback, the script's frame hook,
// timed forces and the players' pending choices, the physics of sim/step.h, then on
// every call the break tests, bleeding and the end of the match with what follows
// it (announcement, autosave, post-match replay, the idle demonstration).
#pragma once

struct GameState;

// Frames after the end of a match before the post-match phase (strictly more).
constexpr int POST_MATCH_FRAMES = 100;

// A hit value fades only while above this, by this factor per live frame.
constexpr float BRUISE_FADE_FLOOR = 0.001f;
constexpr float BRUISE_FADE_FACTOR = 0.99f;

// One frame. The frame work and the physics run only while the turn lock
// (game_paused) is 0, read again after the script's frame hook; the checks run on
// every call: bleeding continues while paused or frozen. True when the frame ran;
// false when the physics library failed in its step: the world was built afresh
// (sim/step.h), and what was being played ended at its last good frame (offline
// the match ends, a replay stops, online the game is left and the room kept;
// GameState::ended_by_failure), with the failure said in the chat and on stderr
// (last_physics_failure, sim/ode_setup.h) and the script that set values since
// the last step unloaded. A driver goes on with a new game.
[[nodiscard]] bool step_frame();

// One pass of a running game: the frame step, or while a ghost preview runs its
// next simulated frame, and once its track is complete the shown frame's counter.
// False after a physics failure in either step, handled as step_frame's.
[[nodiscard]] bool step_live_or_preview();

// Multiplies every hit value above 0.001 of the fighters of the game by 0.99, in
// single precision, when option "bruise" is on and the game runs live (game_paused
// and ghost_mode 0). Nothing for a null state.
void fade_bruises(GameState *state);
