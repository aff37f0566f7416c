/*
 * Defines the observer pointer, null until installed, that note_shell_call tests.
 */
#include "gui/windows/window_shell.h"

void (*shell_call_observer)(const char *call) = nullptr;
