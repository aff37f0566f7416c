// Mouse input: the three mouse entries of AppCallbacks and the pick handler behind
// them, which casts the pick ray from the camera through the pointer and finds the
// nearest joint or body of the fighters. The scripting host sees each button,
// wheel and motion event first and may consume it. Main thread only.
#pragma once

#include "scene/hud.h"

// Nearest hit a press may pick, and a motion may hover (squared distances).
constexpr double PICK_PRESS_BEST = 100000.0;
constexpr double PICK_MOTION_BEST = 1000000.0;
// The pick ray's length during a pick; it is 0 at all other times so that it never
// collides in a world step.
constexpr double PICK_RAY_LENGTH = 100.0;

// What lies under the pointer (HOVER_*), for the cursor choice and the HUD: scene/hud.h.

// Button releases only: a left release on a hovered chat link opens it (0 ends
// there); every other release goes to the "mouse_button_up" hook, whose result is
// returned.
int on_mouse_button(int event, int button, int x, int y);
// The AppCallbacks entry of on_mouse_button.
void mouse_button_entry(int event, int button, int x, int y);
// Wheel up turns the selected joint forward, down back, unless the
// "mouse_button_down" hook consumes button 4 or 5.
void on_mouse_wheel(int dx, int dy);
// The motion entry: a left press (pressed 1) or button-less motion (0) with the
// ray's two points; only with no screen or the chat input open.
void on_pointer(int shift_bits, int pressed, double ray_from[3], double ray_to[3], int x, int y);
// Picks along the ray from ray_from toward ray_to: a press selects (and may change)
// a fighter's joint or hand, a motion highlights the selected fighter's joint or
// hand. The ray's length is back at 0 afterwards.
void handle_pick(int shift_bits, int pressed, const double ray_from[3], const double ray_to[3],
                 int x, int y);
// A click's joint action on selected_player's selection, by option "mousebuttons";
// only for pressed 1. The fighter argument is not consulted.
void joint_mouse_action(int shift_bits, int fighter, int pressed);

int get_selection_made();

// Back to the start-up state (hover nothing, selection made 1, no lock).
void reset_mouse();
