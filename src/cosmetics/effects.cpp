// Effects stand-in: see effects.h.
#include "cosmetics/effects.h"

void update_flames() {}
void draw_flames() {}
