/*
 * Both playback controls are empty, so calling them changes no state.
 */
#include "sim/playback.h"

void advance_replay_playback() {}

void restart_replay(int) {}
