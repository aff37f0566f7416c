#include "app/console_window_commands.h"

#include <cstdint>

#include "app/sdl_app.h"
#include "app/window.h"
#include "script/console/console.h"

namespace {

void cmd_quit(const uint16_t *) { request_quit(); }

// The row's argument is read and ignored: the name is the window's own.
void cmd_screenshot(const uint16_t *) { save_screenshot(); }

}  // namespace

void install_window_console() {
  console_bind("quit", cmd_quit);
  console_bind("screenshot", cmd_screenshot);
}
