// One row of a customisation parameter table (the flame emitters' 52, the hair
// strands' 16), as the editors read it: the editor page, the name, the range and
// the default. The conversions clamp nothing; the range is the editors'.
#pragma once

struct ParamRow {
  int id;
  int page;
  const char *name;
  float min;
  float max;
  float default_value;
};
