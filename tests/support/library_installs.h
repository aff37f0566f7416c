// The install functions of the libraries up to the match flow, called as the
// application calls them at start-up: what they register below themselves (console
// rows, Lua functions) is there for a test as it is in the game. A program that
// links the GUI calls install_gui as well. Registering twice registers the same.
#pragma once

// The console rows and Lua functions of the scene and the match flow.
void install_registrations_to_match();
