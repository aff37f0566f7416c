#include "gui/modmaker/modmaker.h"

#include "gui/windows/window_shell.h"

void openModMaker() { note_shell_call("openModMaker"); }
void closeModMaker() { note_shell_call("closeModMaker"); }
bool isModMakerOpen() { return false; }
