// The GLSL programs of the shader renderers: one static table of 64 rows, each
// compiled and linked from texts built into the program (program_texts.cpp), the
// probe that derives which feature sets linked and switches off every option whose
// programs are missing, the program roles the renderer draws with, and the named
// shader sets of the immediate draws.
//
// Uniform types the programs declare (the renderer sets them with these types):
// every colour ("globalcolor", "highlightcolor", "ambient_color", "sun_color",
// "fogcolor", "backgroundcolor", "floorcolor", "mirrorcolor", "c0".., "sa"..) and
// "konstant", "lightfov", "param", the occluders "occa".."occl", "reflectorsphere",
// "capsule", "s0".. of the ray-trace rows, "primcounts", "startcursor" are vec4;
// "lightdir", "lightdir_sun", "vlightdir" are vec3; "rotmat" is mat3; "move",
// "focus_depth", "fstop", "FilterSwitch" are float; "step", "WinCoord" are vec2;
// samplers are sampler2D.
#pragma once

#include <cstddef>

// Feature bits of a row.
constexpr int PROGRAM_BASIC = 0x1;
constexpr int PROGRAM_SHADOW = 0x2;
constexpr int PROGRAM_MOTIONBLUR = 0x4;
constexpr int PROGRAM_BLOOD_REDUCED = 0x8;
constexpr int PROGRAM_BLOOD_FULL = 0x10;
constexpr int PROGRAM_AO4 = 0x20;
constexpr int PROGRAM_AO6 = 0x40;
constexpr int PROGRAM_AO12 = 0x80;
constexpr int PROGRAM_TCGEN = 0x100;
constexpr int PROGRAM_BUMP = 0x200;
constexpr int PROGRAM_BUMPMAP_GEN = 0x400;
constexpr int PROGRAM_DEPTHOFFIELD = 0x800;
constexpr int PROGRAM_ANAGLYPH = 0x1000;
constexpr int PROGRAM_RAYTRACE = 0x2000;

constexpr int SHADER_PROGRAM_ROWS = 64;
// The buffer a fragment text (prefix + shared text + body) is assembled in; a text
// that does not fit, with its terminating zero, is refused.
constexpr std::size_t PROGRAM_FRAGMENT_BUFFER = 16384;
// The most of a fragment shader's information log that is read.
constexpr int PROGRAM_LOG_BUFFER = 10000;

struct ShaderProgram {
  const char *prefix;  // "" or "const int ocount = N;"
  const char *name;    // null in the closing row
  unsigned *handle;    // the row's handle variable; cleared when the row fails
  const char *shared;  // the ray-trace library text, or null
  const char *fragment;
  const char *vertex;
  int flags;
  int linked;
  unsigned vertex_shader;
  unsigned fragment_shader;
};

// 64 rows and a closing row without a name. compile_all_programs resets the linked
// flags and handle references before compiling, so a second renderer starts clean.
extern ShaderProgram shader_program_table[SHADER_PROGRAM_ROWS + 1];
// The handle variables of the rows, by row index: 0 until the row links.
extern unsigned program_handles[SHADER_PROGRAM_ROWS];

// The programs the renderer draws with (0: none, the fixed-function pipeline).
struct ProgramRoles {
  unsigned simple, simple_sun, simple_textured, simple_textured_sun;
  unsigned copy, ghost, top_textured, stain, stain_copy, shadow, floor_shadow;
  unsigned plain, textured, ground, tcgen, bump, bump_tcgen, blood;
  unsigned blur_combine, blur_smooth, blur_final;
  unsigned dof_filter, dof_gaussian;
  unsigned anaglyph, anaglyph_texture;
};
extern ProgramRoles program_roles;

// Occluders the ground programs use: 0, 4, 6 or 12.
extern int ground_ao_samples;
// 1 when every basic row linked.
extern int shaders_basic_ok;

// A named role triple for the immediate draws; the table ends with a row whose
// name is null.
struct ShaderSet {
  const char *name;
  unsigned *plain;
  unsigned *textured;
  unsigned *bump;
};
extern ShaderSet shader_set_table[2];
extern ShaderSet *current_shader_set;

// Compiles and links one row: returns the program, 0 on failure. Stores the two
// shader ids in the row. A failed link deletes the program and its shaders (the
// row keeps their stale ids). A fragment text that does not fit its buffer is
// refused with a line on stderr before any GL object is made (ids 0).
unsigned compile_program(ShaderProgram *row);

// Compiles every row, derives the support flags and runs the feature probe, which
// turns off the options whose programs are missing with one stderr line each.
// Nonzero when a basic row failed.
int compile_all_programs();

// Deletes every linked row's shaders and program and clears the roles.
void delete_all_programs();

// Selects the shader set with exactly this name (case matters): 0; 1 and nothing
// changed when no set has the name.
int set_lighting_model(const char *name);

// Test seam: when set, called with each row's index and fragment body before the
// row is compiled; a non-null result replaces the body. Null in the game.
using ProgramBodyHook = const char *(*)(int row, const char *fragment);
extern ProgramBodyHook program_body_hook;
