/*
 * Every hook starts null, so MATCH_EVENT does nothing until one is installed.
 */
#include "match/match_events.h"

MatchEvents match_events = {};
