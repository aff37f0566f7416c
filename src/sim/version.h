// The game's version, shown by the usage text, the window title and the about screen.
#pragma once

inline constexpr char KELMORAD_VERSION_TEXT[] = "4.7";
