// Body forces, velocity limits and switching fighters on and off.
#pragma once

// Enable or disable the fighter's 21 bodies, 21 body geoms and 20 joint spheres
// and set its is_ghost to 0 or 1. Nothing for an index that was not built.
void enable_fighter(int fighter);
void disable_fighter(int fighter);
