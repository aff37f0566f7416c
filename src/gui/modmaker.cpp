// Mod editor placeholder: see modmaker.h.
#include "gui/modmaker.h"

bool wireframe_mode = false;
