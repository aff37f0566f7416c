// The console commands that change what is shown and how: the window size
// (resolution), any option by name (option), the camera and HUD meter switches,
// the world-shader settings and their files, and custom 3D models on fighters'
// body parts (obj). Messages go to the chat (type 4).
#pragma once

#include <cstdint>

// Row handlers of console_command_table.
void cmd_resolution(const uint16_t *argument);
void cmd_option(const uint16_t *argument);
void cmd_smoothcamera(const uint16_t *argument);
void cmd_smartcamera(const uint16_t *argument);
void cmd_altimeter(const uint16_t *argument);
void cmd_speedometer(const uint16_t *argument);
void cmd_damagemeter(const uint16_t *argument);
void cmd_scoringmeter(const uint16_t *argument);
void cmd_benchmark(const uint16_t *argument);
void cmd_worldshader(const uint16_t *argument);
void cmd_loadworldshader(const uint16_t *argument);
void cmd_exportworldshader(const uint16_t *argument);
void cmd_obj(const uint16_t *argument);

// The name of the world-shader file last loaded by name (127 characters and the
// terminator); the shaders window marks that entry.
constexpr int WORLD_SHADER_FILE_SIZE = 128;
extern char world_shader_file[WORLD_SHADER_FILE_SIZE];

// Loads "data/shader/<name>"; on success the name becomes world_shader_file, on
// failure (also a name that may not be a path there) "unable to load
// data/shader/%s".
void console_loadworldshader(const char *name);
