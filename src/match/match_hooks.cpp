/*
 * Defines the one shared match_hooks object, empty-initialised at program start.
 */
#include "match/match_hooks.h"

MatchHooks match_hooks = {};
