// The four colours the GUI's windows share for their base, background and
// highlight colours (red, green, blue, alpha, 0 to 255).
#pragma once

#include <guichan/color.hpp>

inline const gcn::Color GUI_CLEAR(0, 0, 0, 0);              // fully transparent black
inline const gcn::Color GUI_SHADE(0, 0, 0, 191);            // translucent black
inline const gcn::Color GUI_HIGHLIGHT(255, 255, 255, 100);  // translucent white
inline const gcn::Color GUI_DARK_RED(172, 0, 0, 255);
