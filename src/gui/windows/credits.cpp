#include "gui/windows/credits.h"

double getCreditsScroll(Credits *) { return 0.0; }
