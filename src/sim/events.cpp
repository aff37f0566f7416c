/*
 * Defines the simulation's single shared hook table.
 */
#include "sim/events.h"

// Static storage starts every entry null, so SIM_EVENT skips uninstalled hooks.
SimEvents sim_events;
