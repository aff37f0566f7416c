// Placeholder until the dispatcher lands: no line runs.
#include "script/console/console.h"

#include "script/console/console_hooks.h"
#include "sim/hooks.h"

ConsoleHooks console_hooks;

int console_dispatch(const uint16_t *) { return 1; }
int console_run_command(const char *) { return 1; }
void console_print(const char *text, int msgtype) { SIM_HOOK(chat_print, text, msgtype); }
FILE *console_out_file() { return nullptr; }
void console_exec_file(const char *) {}
void console_argument(const uint16_t *, char *out, int size) {
  if (out && size > 0) out[0] = 0;
}
