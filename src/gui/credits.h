// The credits window, placeholder: until the window exists its text never scrolls.
#pragma once

class Credits;

// The credits window's current vertical scroll offset; 0 here (and for null).
double getCreditsScroll(Credits *credits);
