// The 52 parameters of a flame emitter: their table (name, editor page, range,
// default) and the conversion from the raw integer to the value the flame effect
// reads. GL-free (library customs).
#pragma once

#include "customs/param_row.h"
#include "sim/customs.h"

// A flame parameter's row; its page indexes flame_page_table.
using FlameParamRow = ParamRow;

constexpr int FLAME_PAGES = 6;

// FLAME_PARAMS rows in record order, then a row whose name is null.
extern const FlameParamRow flame_param_table[FLAME_PARAMS + 1];
// "MISC", "RGB", "AGE", "SIZE", "XYZ", "SFX".
extern const char *const flame_page_table[FLAME_PAGES];

// Sets parameter i (0..51): int i = x truncated toward zero (saturated to the int
// range), float 128 + i = the converted value. An index outside 0..51 writes
// nothing. A value that is not finite (a cache or line may spell "inf" or "nan")
// counts as 0, so no flame is fed a value that cannot be simulated.
void flame_set_param(FlameRecord *rec, int i, float x);
// Sets the parameter named name; 0, or -1 with the record unchanged for a name
// that no row has.
int flame_set_param_by_name(FlameRecord *rec, const char *name, float x);

// Raw value and converted value of parameter i (0 for an index outside 0..51).
int flame_param_raw(const FlameRecord *rec, int i);
float flame_param_value(const FlameRecord *rec, int i);
