/*
 * Defines the slot array; static storage makes every pointer start null.
 */
#include "sim/global_objects.h"

void *global_objects[GLOBAL_OBJECT_COUNT];
