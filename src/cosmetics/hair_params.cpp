/*
 * Writes one setting into a strand's slot, ignoring a null slot.
 */
#include "cosmetics/hair_params.h"

void hair_set_param(HairSlot *slot, int i, int v) {
  if (!slot || i < 0 || i >= HAIR_PARAMS) return;
  // Stored as given, with no clamping.
  slot->ints[i] = v;
}
