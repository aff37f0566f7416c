// What the player does to the commanded fighter (selected_player) while a turn is
// planned: joint states and grips from keys, the wheel and clicks, whole openers
// from the console, and the texts the HUD shows for the selected joint. Every
// action asks can_change_selected_joint first and does nothing when refused.
#pragma once

// Letters of an opener text: 20 joint states, then the l_hand and r_hand grips.
constexpr int OPENER_LENGTH = 22;

// Whether the selected joint of selected_player may be changed now: 0 during replay
// playback, without a selected joint (unless no_joint_ok), without a selected or own
// fighter, while a turn runs, after the match, for a broken joint (unless
// ignore_break), once the moves went out, online without enough bouts, and for a
// disqualified fighter; else 1.
int can_change_selected_joint(bool no_joint_ok, bool ignore_break);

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
// Writes "/runopener <22 letters> <fighter>\n" for the fighter to standard output;
// nothing for an invalid fighter.
void printOpener(int fighter);
// Writes the opener letters of a fighter into out (OPENER_LENGTH + 1 bytes,
// terminated). 1 (out empty) for an invalid fighter, else 0.
int format_opener(int fighter, char *out);

// HUD texts: a joint's display name ("XXX" outside 0..19) and what a state does to
// a joint ("???" for a state outside 1..4).
const char *joint_display_name(int joint);
const char *joint_state_caption(int state, int joint);

// The refresh after a change: preview rebuild, RTGHOST online (at most every
// 2000 ms) and the joint-change / joint-hold sound.
void refresh_after_change();
void refresh_after_hold();
// The selected joint's coming state of selected_player (-1 when nothing is
// selected), and its setter (what set_joint_state returns; -1 when nothing is
// selected).
int get_selected_joint_state();
int set_selected_joint_state(int state);
