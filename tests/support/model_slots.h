// A body-part model slot changed in a test as the game changes it: through the
// slots' one writer (sim/customs.h, ModelSlotWriter).
#pragma once

#include "sim/customs.h"

// The look of part's slot of rec, changed by change(ModelLook &).
template <typename F>
void change_model_look(CustomsRecord *rec, int part, F change) {
  ModelLook look = model_look(rec->models[part]);
  change(look);
  ModelSlotWriter::set_look(rec, part, look);
}
