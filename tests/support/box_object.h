// The object many tests build their world with: a movable box of mass 1, defined
// and shown. Copy it into a definition with DefinitionWriter::copy
// (sim/world_writes.h), as every whole definition is copied.
#pragma once

#include "sim/records.h"

inline EnvObjectDef box_object(double x, double y, double z, double s0, double s1, double s2) {
  return EnvObjectDef{
      .defined = 1, .shape = SHAPE_BOX, .pos = {x, y, z}, .sides = {s0, s1, s2}, .mass = 1, .visible = 1};
}
