/*
 * Defines the one shared hook table; every entry starts null.
 */
#include "sim/hooks.h"

SimHooks sim_hooks;
