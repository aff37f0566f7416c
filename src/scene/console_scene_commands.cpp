// The scene's console rows: see console_scene_commands.h.
#include "scene/console_scene_commands.h"

#include <cstdio>

#include "net/services.h"
#include "scene/camera.h"
#include "scene/overlays.h"
#include "scene/shouts.h"
#include "script/console/chat_commands.h"
#include "script/console/console.h"
#include "sim/game_state.h"
#include "audio/sound.h"

namespace {

// Carries out two console commands, one placing a text in the world near the camera and one
// showing a centred message. Each handler copies its console argument into a char buffer and
// passes it to a worker, which bounds the text again because it can also be called directly. The
// worker then picks by game type whether the effect happens here or goes out over the network.
constexpr float SHOUT_DISTANCE = 4.0f;  // from the camera toward its target
constexpr int CENTERPRINT_FONT = 2;     // medium
constexpr int CENTERPRINT_SECONDS = 3;

int game_type() { return get_local_state()->game_type; }

const char *text_or_empty(const char *text) { return text ? text : ""; }

void cmd_shout(const uint16_t *argument) {
  char text[CONSOLE_ARG_SIZE];
  console_argument(argument, text, sizeof text);
  console_shout(text);
}

void cmd_centerprint(const uint16_t *argument) {
  char text[CONSOLE_ARG_LARGE_SIZE];
  console_argument(argument, text, sizeof text);
  console_centerprint(text);
}

// The rows this library binds, by the name of their row in the console table.
// clang-format off
const struct {
  const char *name;
  ConsoleHandler handler;
} scene_rows[] = {
  {"shout",       cmd_shout},
  {"centerprint", cmd_centerprint},
};
// clang-format on

}  // namespace

// With the eye at (0, 0, 1) and the target at (0, 10, 1), the shout sits at (0, 4, 1) and its
// direction is (1, 0, 0). Both branches need these values, so they are computed first.
void console_shout(const char *text) {
  char message[CONSOLE_ARG_SIZE];
  snprintf(message, sizeof message, "%s", text_or_empty(text));
  ShoutRecord record{};
  point_along_view(record.position, SHOUT_DISTANCE);
  camera_side_vector(record.direction);
  if (game_type() == GAME_TYPE_ONLINE) {
    cut_at_line_break(message);
    const char *line = format_shout(message, &record);
    if (line[0]) net_send_or_lose(line);
    // Online, the shout is neither added nor played here, even when the line came back empty.
    return;
  }
  add_shout(message, record.position, record.direction, get_local_state()->frame_tick);
  play_shout_sound();
}

void console_centerprint(const char *text) {
  char message[CONSOLE_ARG_LARGE_SIZE];
  snprintf(message, sizeof message, "%s", text_or_empty(text));
  if (game_type() == GAME_TYPE_LOCAL) {
    set_center_message(CENTERPRINT_FONT, text_colour_row, CENTERPRINT_SECONDS, message, "", "", 0);
  } else if (game_type() == GAME_TYPE_ONLINE) {
    cut_at_line_break(message);
    net_send_centerprint(message);
  }
}

void install_scene_console() {
  for (const auto &row : scene_rows) console_bind(row.name, row.handler);
}
