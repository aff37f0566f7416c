// The 16 parameters of a hair strand: their table (names, ranges and defaults for
// the hair editor) and the setter that stores a received value and its converted
// form in a HairSlot (sim/hair_slot.h). The hair simulation and the renderers read
// the converted values only. No GL, no physics: lines, files and tests use it alone.
#pragma once

#include "customs/param_row.h"
#include "sim/hair_slot.h"

// A hair parameter's row; every hair parameter is on page 0.
using HairParamRow = ParamRow;

// The 16 rows in parameter order, then a row whose name is null.
extern const HairParamRow hair_param_table[HAIR_PARAMS + 1];

// Sets parameter i of the strand: raw value v at int i, the converted value at
// int 64 + i. Values are stored as received, also outside the table's range; an
// index outside 0..15 writes nothing. Every route sets a strand here, through its
// one writer (HairWriter, sim/hair_slot.h), which marks it as its writer's, so a
// strand a script's call sets by any route is charged to the scripts for what it
// adds; a value that leaves the strand as it is changes nothing.
//   enabled, render_style, segments, slices, colorid, texture_mode: v
//   position_x, position_y: v degrees in radians (multiplied in double, stored as float)
//   angle: v as a float, still in degrees
//   radius_start, radius_end, segment_base_length, segment_start_length,
//   segment_end_length: (0.01f * v) squared in single precision
//   blender: 0.01 * v truncated toward zero (int)
//   stiffness: (0.001f * v) squared in single precision
void hair_set_param(HairSlot *slot, int i, int v);
