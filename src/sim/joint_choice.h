// Choosing joint states: whether the commanded fighter's selected joint may change
// now, that joint's coming state, the opener letters of a fighter's plan, and the
// names the HUD shows for joints and their states. The actions that change joints
// and grips (keys, the wheel, clicks, openers) are the match flow's
// (match/joint_actions.h): they also rebuild the preview and tell the server.
#pragma once

// Letters of an opener text: 20 joint states, then the l_hand and r_hand grips.
constexpr int OPENER_LENGTH = 22;

// Whether the selected joint of selected_player may be changed now: 0 during replay
// playback, without a selected joint (unless no_joint_ok), without a selected or own
// fighter, while a turn runs, after the match, for a broken joint (unless
// ignore_break), once the moves went out, online without enough bouts, and for a
// disqualified fighter; else 1.
int can_change_selected_joint(bool no_joint_ok, bool ignore_break);

// The selected joint's coming state of selected_player (-1 when nothing is
// selected), and its setter (what set_joint_state returns; -1 when nothing is
// selected).
int get_selected_joint_state();
int set_selected_joint_state(int state);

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
