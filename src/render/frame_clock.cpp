#include "render/frame_clock.h"

#include <SDL.h>

#include "options/options.h"
#include "sim/game_state.h"

void update_frame_timer_at(int now) {
  GameState *state = get_game_state();
  int delta = now - state->last_clock;
  state->last_clock = now;
  // Two frames in the same millisecond count as a stall as well: a zero delta
  // would stop every animation for a frame.
  if (delta == 0 || delta > FRAME_DELTA_MAX_MS) delta = FRAME_DELTA_MAX_MS;
  state->frame_delta = delta;
}

int (*frame_clock_source)() = nullptr;

int frame_clock_now() {
  return frame_clock_source ? frame_clock_source() : static_cast<int>(SDL_GetTicks());
}

void update_frame_timer() { update_frame_timer_at(frame_clock_now()); }

int frame_target_ms() { return option_value(OPTION_FRAMERATE) == 30 ? FRAME_TARGET_MS_30 : FRAME_TARGET_MS; }
