#include "script/console/display_commands.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "options/options.h"
#include "render/fighter_textures.h"
#include "render/window_state.h"
#include "world_shader/world_shader.h"
#include "script/console/console.h"
#include "script/lua/lua_budget.h"
#include "sim/customs.h"
#include "sim/file_policy.h"
#include "script/chat/chat.h"
#include "sim/message_types.h"
#include "sim/number_lists.h"
#include "sim/records.h"
#include "sim/util.h"

char world_shader_file[WORLD_SHADER_FILE_SIZE];

namespace {

using Word = char[CONSOLE_ARG_SIZE];
#define WORD_READ "%511s"
static_assert(CONSOLE_ARG_SIZE == 512, "WORD_READ's width is CONSOLE_ARG_SIZE - 1");

// "data/shader/" and a name: longer paths are refused, never cut into another name.
constexpr int SHADER_PATH_SIZE = 256;

void say(const char *text) { chat_print(text, MSGTYPE_INGAME); }

// An option row's write: the player's choice on the player's own line.
OptionWrite option_write() { return console_player_chooses() ? OptionWrite::CHOICE : OptionWrite::ROUTINE; }

// The on/off switches: without an argument "<shown> is on" or "is off" (a
// non-zero value is on), with one the option takes its number silently.
void switch_option(const uint16_t *argument, const char *option, const char *shown) {
  if (!argument[0]) {
    const int row = find_option(option);
    say(format_message("%s is %s", shown, row >= 0 && option_value(row) ? "on" : "off"));
    return;
  }
  Word text;
  console_argument(argument, text, sizeof text);
  set_option_by_name(option, leading_int(text), option_write());
}

// ---- world shader ----

// "data/shader/<name>" into path; false for a name that does not fit or that the
// file policy does not let the console's guest use that way.
bool shader_path(const char *name, char path[SHADER_PATH_SIZE], FileUse use) {
  const int n = snprintf(path, SHADER_PATH_SIZE, "data/shader/%s", name);
  return name[0] && n > 0 && n < SHADER_PATH_SIZE && file_policy_allows(console_guest(), use, path);
}

// ---- obj ----

constexpr int OBJ_LAST_BODY = CUSTOMS_BODY_PARTS - 1;  // 20
constexpr int OBJ_LAST_COLOUR = 129;
constexpr int OBJ_DEFAULT_COLOUR = 26;
constexpr char OBJ_USAGE[] = "Usage: /obj <load|unload|unloadall|loadfull|help>";

// The checks of load and unload, in their order; false after the message.
bool obj_player_ok(int player) {
  if (player == 0 || player == 1) return true;
  say("Invalid playerid (0 or 1)");
  return false;
}
bool obj_body_ok(int body) {
  if (body >= 0 && body <= OBJ_LAST_BODY) return true;
  say(format_message("Invalid bodypart (0 to %i)", OBJ_LAST_BODY));
  return false;
}

// The model of one body part gone: its shapes freed, its slot's colour, alpha and
// flags cleared, and the part's object id 0.
void obj_unload_part(int player, int body) {
  render_unload_custom_object(player, body);
  CustomsRecord *customs = &get_player(player)->customs;
  ModelSlotWriter::reset_look(customs, body);
  ModelSlotWriter::set_object(customs, body, 0);
}

void obj_load(const char *text) {
  Word path = "";
  int player = 0, body = 0, colour = OBJ_DEFAULT_COLOUR, alpha = 255, textured = 1;
  int dynamic = -1, partless = -1, ghosted = 1;
  int path_end = 0;
  if (sscanf(text, "%*s " WORD_READ "%n", path, &path_end) == 1) {
    scan_ints(text + path_end, {&player, &body, &colour, &alpha, &textured, &dynamic, &partless, &ghosted});
  }
  if (!obj_player_ok(player) || !obj_body_ok(body)) return;
  if (colour < 0 || colour > OBJ_LAST_COLOUR) {
    say(format_message("Invalid colorid (0 to %i)", OBJ_LAST_COLOUR));
    return;
  }
  // The model is read from a path inside the game directory only.
  LoadStatus status;
  if (!file_policy_may_read(path) ||
      render_load_custom_object_file(console_guest(), player, body, path, colour, alpha, textured, dynamic, partless,
                                     ghosted, &status) != 0) {
    // A refused model is said in the chat once, when it is first read; the player
    // asked for this file, so a refusal said before is said again, before the line
    // as the first time.
    if (!status.ok && !status.printed) say(status.message);
    say(format_message("Unable to load %s", path));
    return;
  }
  say(format_message("loaded %s on player %i body %i colorid %i alpha %i textured %i dynamic %i partless %i "
                     "ghosted %i",
                     path, player, body, colour, alpha, textured, dynamic, partless, ghosted));
}

void obj_unload(const char *text) {
  int player = 0, body = 0;
  int word_end = 0;
  sscanf(text, "%*s%n", &word_end);
  scan_ints(text + word_end, {&player, &body});
  if (!obj_player_ok(player) || !obj_body_ok(body)) return;
  obj_unload_part(player, body);
  say(format_message("Unloaded player %i body %i", player, body));
}

void obj_loadfull(const char *text) {
  Word path = "";
  sscanf(text, "%*s " WORD_READ, path);
  if (!path[0]) {
    say("Usage: /ojb loadfull custom/ziz/head.obj");
    return;
  }
  // Silent: a path that may not be read loads nothing, as a missing file does.
  if (!file_policy_may_read(path)) return;
  // 42 loads of one file: a script that asked for them has its budget looked at
  // between them, and the loads left stay undone once it is stopped.
  for (int player = 0; player < 2; player++) {
    for (int body = 0; body <= OBJ_LAST_BODY; body++) {
      if (lua_budget_game_work_stopped()) return;
      render_load_custom_object_file(console_guest(), player, body, path, OBJ_DEFAULT_COLOUR + body, 255, 1, -1, -1, 1);
    }
  }
}

}  // namespace

void cmd_resolution(const uint16_t *argument) {
  Word text;
  console_argument(argument, text, sizeof text);
  // Text without two numbers leaves a size of 0, which is too small.
  int width = 0, height = 0;
  scan_ints(text, {&width, &height});
  if (width <= 319 || height <= 239) {
    say("Resolution is too small");
    return;
  }
  // A window larger than the desktop cannot be made; the one there is stays.
  int max_w = 0, max_h = 0;
  if (desktop_size_limit(&max_w, &max_h) == 0 && (width > max_w || height > max_h)) {
    say(format_message("Resolution is too large (at most %i %i)", max_w, max_h));
    return;
  }
  request_video_mode(width, height);
}

void cmd_option(const uint16_t *argument) {
  Word text, name = "";
  console_argument(argument, text, sizeof text);
  int value = 0;
  int name_end = 0;
  if (sscanf(text, WORD_READ "%n", name, &name_end) == 1) scan_int(text + name_end, &value);
  const int result = set_option_by_name(name, value, option_write());
  if (result == 1) {
    say("Invalid option");
  } else if (result == 2) {
    say("This option must be set from the option menu");
  }
}

void cmd_smoothcamera(const uint16_t *argument) { switch_option(argument, "smoothcam", "smoothcam"); }
void cmd_altimeter(const uint16_t *argument) { switch_option(argument, "altimeter", "altimeter"); }
void cmd_speedometer(const uint16_t *argument) { switch_option(argument, "speedometer", "speedometer"); }
void cmd_damagemeter(const uint16_t *argument) { switch_option(argument, "damagemeter", "damagemeter"); }
void cmd_scoringmeter(const uint16_t *argument) { switch_option(argument, "scoringmeter", "scoringmeter"); }
void cmd_benchmark(const uint16_t *argument) { switch_option(argument, "benchmark", "benchmark"); }

void cmd_smartcamera(const uint16_t *argument) {
  Word text;
  console_argument(argument, text, sizeof text);
  const int value = leading_int(text);
  set_option_by_name("smartcam", value, option_write());
  say(value ? "smart camera toggled on." : "smart camera toggled off.");
}

void cmd_worldshader(const uint16_t *argument) {
  Word text;
  console_argument(argument, text, sizeof text);
  int id = 0;
  float v[4] = {0, 0, 0, 0};
  const char *rest = scan_int(text, &id);
  const int read = rest ? 1 + std::max(0, sscanf(rest, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3])) : 0;
  // A NaN or an infinity is refused as the shader files refuse it: it would reach
  // the sky's colour arithmetic and an exported file.
  const bool finite = std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && std::isfinite(v[3]);
  if (read < 1 || !finite) {
    say("Usage: /worldshader <id x y z w>");
    return;
  }
  if (read == 1) {
    // The text and chat colours leave the fourth value as it is: zero. An id that
    // names no setting is reported by get_shader and shows four zeros.
    float out[4] = {0, 0, 0, 0};
    get_shader(id, out);
    say(format_message("%.2f %.2f %.2f %.2f", out[0], out[1], out[2], out[3]));
    return;
  }
  // Settings take at most three numbers; a fourth is read and dropped.
  world_shader_set_notify(id, v[0], v[1], v[2]);
}

// A world-shader file a script has the game load: at most 64 KiB. The game's own
// files are some thirty lines (2 KiB); the reader takes about 60 ms a MiB under the
// sanitizers, so that holds a frame a few milliseconds at most.
constexpr long long SCRIPT_WORLD_SHADER_BYTES = 64LL << 10;

void console_loadworldshader(const char *name) {
  const char *file = name ? name : "";
  char path[SHADER_PATH_SIZE];
  if (!shader_path(file, path, FILE_USE_READ) || !console_script_read_fits(path, SCRIPT_WORLD_SHADER_BYTES) ||
      load_world_shader_file(file_policy_fopen(console_guest(), path, "r"), path) != 0) {
    say(format_message("unable to load data/shader/%s", file));
    return;
  }
  n_strncpyz(world_shader_file, file, WORLD_SHADER_FILE_SIZE);
}

void cmd_loadworldshader(const uint16_t *argument) {
  Word name;
  console_argument(argument, name, sizeof name);
  console_loadworldshader(name);
}

void cmd_exportworldshader(const uint16_t *argument) {
  Word name;
  console_argument(argument, name, sizeof name);
  char path[SHADER_PATH_SIZE];
  if (!shader_path(name, path, FILE_USE_WRITE) || save_world_shader(console_guest(), path) != 0) {
    say(format_message("unable to export to data/shader/%s", name));
  }
}

void cmd_obj(const uint16_t *argument) {
  Word text, word = "";
  console_argument(argument, text, sizeof text);
  sscanf(text, WORD_READ, word);
  if (!word[0]) {
    say(OBJ_USAGE);
  } else if (!strcmp(word, "help")) {
    say("/obj load custom/ziz/head.obj [playerid bodyid colorid alpha textured dynamic partless ghosted]");
    say("/obj unload 0 0");
    say("/obj unloadall");
    say("/obj loadfull custom/ziz/head.obj - load on all bodyparts");
  } else if (!strcmp(word, "load")) {
    obj_load(text);
  } else if (!strcmp(word, "unload")) {
    obj_unload(text);
  } else if (!strcmp(word, "unloadall")) {
    for (int player = 0; player < 2; player++) {
      for (int body = 0; body <= OBJ_LAST_BODY; body++) obj_unload_part(player, body);
    }
    say("Unloaded all objects");
  } else if (!strcmp(word, "loadfull")) {
    obj_loadfull(text);
  } else {
    say("Invalid option");
    say(OBJ_USAGE);
  }
}
