/*
 * Holds the storage behind the header's three variables; zeroing every byte leaves both names as
 * empty strings.
 */
#include "files/command_line.h"

#include <cstring>

char command_line_replay[COMMAND_LINE_NAME_SIZE];
int command_line_replay_count;
char command_line_mod[COMMAND_LINE_NAME_SIZE];

void clear_command_line_names() {
  memset(command_line_replay, 0, sizeof command_line_replay);
  memset(command_line_mod, 0, sizeof command_line_mod);
  command_line_replay_count = 0;
}
