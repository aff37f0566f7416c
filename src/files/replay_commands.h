// The replay column of the line dispatcher: what each line of a replay file does.
// Per-frame lines (FRAME, JOINT, GRIP, POS, QAT, LINVEL, ANGVEL, their P_ block
// twins, CRUSH, FRACT, EMOTE, the environment lines) fill the recorded frame at the
// read cursor; set-up lines (VERSION, FIGHTNAME, FIGHT, BOUT, AUTHOR, RPG lines,
// TEAMS, ENGAGE, NEWGAME) name the fighters and start the replay's game; CAM lines
// store camera keyframes; customisation lines fill the incoming records.
//
// Everything comes from a file someone shared: fighter ids other than 0 and 1,
// joints outside 0..19, extra values and extra objects are not written; blocks are
// copied into a buffer of their own before they are decoded; positions, speeds and
// rotations past the world bound (sim/world_bound.h) are cut to it, said once a
// read on stderr. Main thread only.
#pragma once

#include "sim/recorded_frame.h"

// Installs the replay handlers in the dispatcher's replay column. Idempotent;
// read_replay_file calls it, so the column is there before any replay is read.
void install_replay_column();

// The read cursor (recorded frame that per-frame lines fill, 0..4095) and the last
// FRAME number, both 0 at the start of a read. The slot at the cursor is emptied
// here and each later slot when the cursor moves onto it, so a read fills the
// store without clearing it first; slots past the last one are the reader's to
// empty.
void reset_replay_read_state();
int replay_read_cursor();
int replay_last_frame_number();
// The game server's FRAME lines keep their frame number here too.
void set_last_frame_number(int frame);
