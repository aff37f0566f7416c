/*
 * Defines the one shared hook table, whose entries all start null.
 */
#include "net/net_hooks.h"

NetHooks net_hooks;
