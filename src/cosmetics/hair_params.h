// Setting a hair strand's parameters, as the HAIR lines do. GL-free (library
// customs). Only the raw values are kept here for now: the table of the 16 hair
// parameters and their conversions come with the hair simulation, which replaces
// this file.
#pragma once

#include "sim/hair_slot.h"

// Sets hair parameter i (0..15) of the slot to v. An index outside 0..15 writes
// nothing.
void hair_set_param(HairSlot *slot, int i, int v);
