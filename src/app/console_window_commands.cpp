#include "app/console_window_commands.h"

#include <cstdint>

#include "app/sdl_app.h"
#include "app/window.h"
#include "script/console/console.h"

namespace {

void cmd_quit(const uint16_t *) { request_quit(); }

// The row's argument is read and ignored: the name is the window's own. Run for a
// script it stays a script's (scripts capture frames this way): its file counts in
// their share of screenshots/ like their screenshot()'s.
void cmd_screenshot(const uint16_t *) {
  if (console_guest() == FILE_GUEST_SCRIPT) {
    save_script_screenshot();
  } else {
    save_screenshot();
  }
}

}  // namespace

void install_window_console() {
  console_bind("quit", cmd_quit);
  console_bind("screenshot", cmd_screenshot);
}
