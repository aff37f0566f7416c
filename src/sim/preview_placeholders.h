// The freeze toggle, the turn alert, the result announcement and the end of replay
// playback live with the game starts and the playback control; this header keeps
// the older include working.
#pragma once

#include "sim/game_starts.h"
#include "sim/playback.h"
