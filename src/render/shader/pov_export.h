// The ray-tracer scene export: the current scene as POV-Ray scene text, one file
// at a time (the console's povshot) or one frame per displayed frame into an
// animation file (Ctrl+F7). Every object becomes one call of a macro that the
// include file "glossy.inc" defines; the game ships no such file.
#pragma once

#include <cstdio>

#include "sim/file_policy.h"

struct GameState;
struct Player;

// Longest path pov_write_scene and pov_begin_animation take, terminator included; a
// longer one is refused as a file that does not open.
constexpr int POV_PATH_SIZE = 256;

// Writes one frame of the scene (camera, blood blob, joints, bodies, environment
// objects, ground-impact markers) to an open file; 0, or 1 when a write failed.
int pov_write_frame(FILE *file);
// Writes a whole scene file: "#include \"glossy.inc\"" and one frame, under a
// temporary name renamed into place once complete. 0 on success; 1 with "Unable to
// open %s" and the system's error on stderr when the file cannot be created, or
// with "Unable to write %s" when a write or the close fails (nothing left behind).
// path is used through the file policy as guest's (a refused name cannot be created).
int pov_write_scene(FileGuest guest, const char *path);

// Opens the animation and writes its head, under a temporary name (path +
// TEMP_SUFFIX) while the capture runs; 0 on success, 1 with "Unable to open %s" and
// the system's error on stderr (and no animation open). A file at path keeps what it
// holds until the capture ends.
int pov_begin_animation(const char *path);
// Writes frame `frame` as one case of the animation; nothing (0) while none is open.
// A failed write ends the capture with a line on stderr, removes the temporary file
// and returns 1.
int pov_add_animation_frame(int frame);
// Writes the closing line, closes the file and renames it over the path the capture
// was begun with; nothing while none is open. A failing write, close or rename is
// reported on stderr ("Unable to write %s"), and the file at path stays as it was.
void pov_end_animation();
// Whether an animation file is open.
bool pov_animation_open();

// The colour a fighter's body part shows bruised: red blended over its base colour
// by the part's bruise value (above 0.001), else the base colour.
void body_part_colour(const GameState *state, const Player *player, int part, float rgb[3]);
