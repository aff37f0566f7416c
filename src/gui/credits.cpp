// Placeholder of the credits window's scroll offset.
#include "gui/credits.h"

double getCreditsScroll(Credits *) { return 0.0; }
