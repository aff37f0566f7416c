// What the player does to the commanded fighter (selected_player) while a turn is
// planned: joint states and grips from keys, the wheel and clicks, and whole
// openers from the console. Every action asks can_change_selected_joint
// (sim/joint_choice.h) first and does nothing when refused; a change rebuilds the
// ghost preview, tells an online room through RTGHOST and plays its sound.
#pragma once

#include "sim/joint_choice.h"

// Selected joint forward (1) / back (2); the preview and sound follow a change only.
void joint_set_forward();
void joint_set_backward();
// Cycles the selected joint's state 1→2→3→4→1 / 4→3→2→1→4.
void joint_cycle_next();
void joint_cycle_prev();
// Forward becomes back, anything else forward; hold becomes relax, anything else hold.
void joint_toggle_fwd_back();
void joint_toggle_hold_relax();
// Every intact joint takes its state of the last turn commit (last_moves).
void joints_repeat_last_move();
// All joints relax when any holds, else all hold.
void joints_toggle_all_hold_relax();
// Both hands release or grab together; nothing under no-gripping rules (flag 4).
void toggle_both_grips();
// Toggles the grip of the hand the selected wrist or body belongs to. 1 when a
// hand was toggled, 0 when refused or no hand is selected.
int toggle_selected_grip();

// Applies an opener text to a fighter (console "/runopener"). The text may be
// shorter than 22 letters: reading stops at its terminator, missing joints keep
// their states and missing grip letters count as "no grip". 1 (nothing changed)
// for a null text or a fighter that is not a fighter of the game, else 0.
int applyOpener(int fighter, const char *text);

// The refresh after a change: preview rebuild, RTGHOST online (at most every
// 2000 ms) and the joint-change / joint-hold sound.
void refresh_after_change();
void refresh_after_hold();
