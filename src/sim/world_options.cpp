/*
 * Holds the one live set of world options, which starts at the defaults and returns to them whole.
 */
#include "sim/world_options.h"

WorldOptions world_options = WORLD_OPTION_DEFAULTS;

void reset_world_options() { world_options = WORLD_OPTION_DEFAULTS; }
