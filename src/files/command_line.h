// The replay and the mod named on the command line. The program's argument scan
// writes them once at start-up; the replay list opens the replay and the settings
// reader makes the mod the local rules' mod. They live here, beside the replay
// list that reads them, so that the application and this library need not depend
// on each other both ways.
#pragma once

constexpr int COMMAND_LINE_NAME_SIZE = 256;  // 255 characters and the terminator

// Empty when no argument named a replay; the last ".rpl" argument otherwise.
extern char command_line_replay[COMMAND_LINE_NAME_SIZE];
// The number of ".rpl" arguments seen.
extern int command_line_replay_count;
// Empty when no argument named a mod; the last ".kmm" argument otherwise.
extern char command_line_mod[COMMAND_LINE_NAME_SIZE];

// Empties all three (the first step of the argument scan).
void clear_command_line_names();
