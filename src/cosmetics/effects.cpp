// Effects: the flames' update over the ten contexts (the step itself is flames.cpp;
// the drawing flame_draw.cpp). See effects.h.
#include "cosmetics/effects.h"

#include "cosmetics/flames.h"

static_assert(FLAME_CONTEXTS == 10, "one layer per flame context");

void update_flames() {
  FlameContextLayer contexts[FLAME_CONTEXTS] = {
      FlameContextLayer(flame_systems[0]), FlameContextLayer(flame_systems[1]),
      FlameContextLayer(flame_systems[2]), FlameContextLayer(flame_systems[3]),
      FlameContextLayer(flame_systems[4]), FlameContextLayer(flame_systems[5]),
      FlameContextLayer(flame_systems[6]), FlameContextLayer(flame_systems[7]),
      FlameContextLayer(flame_systems[8]), FlameContextLayer(flame_systems[9])};
  FlameLayer *layers[FLAME_CONTEXTS];
  for (int i = 0; i < FLAME_CONTEXTS; i++) layers[i] = flame_systems[i] ? &contexts[i] : nullptr;
  step_flames(layers);
}
