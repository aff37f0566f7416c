// The game's keyboard handler: held camera keys, the scripting host's key hooks,
// chat scrolling, and the single keys and modifier combinations that drive
// cameras, keyframes, replay speed and navigation, turns, joints and GUI windows.
// Most commands act on the release; camera keys, chat scrolling and the Shift
// speed keys on the press. Escape steps back through the screens, and in the game
// opens the main menu; while a GUI text field has the keyboard no key acts. Main
// thread only.
#pragma once

#include "options/audio_settings.h"

struct GameState;

// The chat-toggle key's default, the back-quote key (the key itself is kept with
// the settings: set_chat_toggle, get_chat_toggle).
constexpr int CHAT_TOGGLE_DEFAULT = 96;

// Modifier bits of SDL's state (either side).
constexpr int KEY_MOD_SHIFT = 0x3;
constexpr int KEY_MOD_CTRL = 0xC0;
constexpr int KEY_MOD_ALT = 0x300;

// The space key's replay restart blocks a new start this long (ms).
constexpr int SPACE_BLOCK_MS = 3000;

// The AppCallbacks key entry: handle_key with the game state.
int on_key(int sym, int scancode, int mod, int down);
// One key press (down 1) or release (down 0) with SDL's key code, scan code and
// modifier state. 1 when the scripting host consumed a new press, else 0.
int handle_key(GameState *state, int sym, int scancode, int mod, int down);
// The key code the scripts' key hooks expect: SDL's codes outside the character
// range become the older numbering, the rest pass unchanged.
int translate_key_for_scripts(int sym);

// The replay-speed steps of ',' and '.' without a modifier.
double speed_step_down(double s);
double speed_step_up(double s);
// The Shift+',' and Shift+'.' steps: 0.01 inside their band, else 1.
double speed_shift_down(double s);
double speed_shift_up(double s);

// Back to the start-up state: no previous event, the default chat toggle, camera
// movement allowed. Tests call it between runs.
void reset_keyboard();
