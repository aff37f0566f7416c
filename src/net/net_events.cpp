/*
 * Defines the one shared event table, whose entries all start null.
 */
#include "net/net_events.h"

NetEvents net_events;
