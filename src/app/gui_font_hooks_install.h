// Fills the GUI font's upward table (gui/font_hooks.h) with the application's text
// measurers and drawers once at start-up.
#pragma once

// Every entry set; calling it again changes nothing.
void install_gui_font_hooks();
