// Compiling the program table and the feature probe: see programs.h.
#include "render/shader/programs.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstring>

#include "options/options.h"

// Compiles and links each named row of the program table, then points the drawing roles at what
// linked and switches off options whose programs are missing. compile_all_programs clears the
// roles, runs compile_program on each row, works out shaders_basic_ok and last calls
// probe_features, which relies on the linked flags, handles and basic result being settled. Roles
// hold copies of program ids, so delete_all_programs clears them together with the handles.
// Everything that makes or deletes GL objects needs a current GL context.
ProgramRoles program_roles;
int ground_ao_samples = 0;
int shaders_basic_ok = 0;

// A set holds the addresses of role fields, not their values, so it follows the roles through a
// new compile or probe without being rebuilt.
ShaderSet shader_set_table[2] = {
    {"default", &program_roles.plain, &program_roles.textured, &program_roles.bump},
    {nullptr, nullptr, nullptr, nullptr},
};
ShaderSet *current_shader_set = &shader_set_table[0];

ProgramBodyHook program_body_hook = nullptr;

namespace {

// Row indices the probe reads.
enum Row {
  // These numbers must match the order of shader_program_table, because handle_of indexes it
  // directly; moving a table row means changing its number here.
  SH_DIFF = 0,
  SH_DIFFTEX = 1,
  SH_GROUND = 2,
  SH_COPY = 3,
  SH_GHOST = 4,
  SH_SIMP = 5,
  SH_SIMPTEX = 6,
  SH_TOPSIMPTEX = 7,
  SH_SIMPD = 8,
  SH_SIMPDTEX = 9,
  SH_STAIN = 10,
  SH_STAINCOPY = 11,
  // Only the first occluder level of each group is named. The other two are reached by adding
  // level_offset, so the three rows must stay adjacent: here 15, 16 and 17 are the 4, 6 and 12
  // occluder versions.
  SH_DIFF_AO4 = 15,
  SH_DIFFTEX_AO4 = 18,
  SH_DIFFTEX_TCGEN = 21,
  SH_DIFFTEX_TCGEN_AO4 = 22,
  SH_DIFFTEX_BUMP = 25,
  SH_DIFFTEX_AO4_BUMP = 26,
  SH_DIFFTEX_TCGEN_BUMP = 29,
  SH_DIFFTEX_TCGEN_AO4_BUMP = 30,
  SH_BLOOD = 33,
  SH_BLOOD_1 = 34,
  SH_SHADOW = 35,
  SH_SHADOW_FLOOR = 36,
  SH_COMBINE = 37,
  SH_SMOOTH = 38,
  SH_FINAL = 39,
  SH_DEPTHFILTER = 41,
  SH_GAUSSIAN = 42,
  SH_ANAGLYPH = 43,
  SH_TEXTURE = 44,
};

// The handle a row's handle variable holds; 0 once the row failed (its reference
// is cleared) or before it linked.
unsigned handle_of(int row) {
  const unsigned *h = shader_program_table[row].handle;
  return h ? *h : 0;
}

// The offset of an occluder level from its _ao4 row: _ao6 is one row on, _ao12 two.
int level_offset(int bit) { return bit == PROGRAM_AO12 ? 2 : bit == PROGRAM_AO6 ? 1 : 0; }

// Anything that is neither the 12 nor the 6 bit gives 4, even 0, so callers first make sure that a
// level was found.
int level_samples(int bit) { return bit == PROGRAM_AO12 ? 12 : bit == PROGRAM_AO6 ? 6 : 4; }

bool on(int option) { return option_value(option) != 0; }

void set_off(int option) { set_option(option, 0); }

// The highest occluder bit among the linked rows whose flags masked with 0x300
// equal `kind` (the tcgen rows or the tcgen bump rows); 0 when none.
int best_occluder_level(int kind) {
  int best = 0;
  for (int i = 0; shader_program_table[i].name; i++) {
    const ShaderProgram &row = shader_program_table[i];
    if (!row.linked || (row.flags & (PROGRAM_TCGEN | PROGRAM_BUMP)) != kind) continue;
    // Collects the levels of all matching rows before choosing. Linked rows with flags 0x120 and
    // 0x140 both match the kind 0x100 and leave 0x60 here, from which the 6 occluder bit is
    // returned.
    best |= row.flags & (PROGRAM_AO4 | PROGRAM_AO6 | PROGRAM_AO12);
  }
  if (best & PROGRAM_AO12) return PROGRAM_AO12;
  if (best & PROGRAM_AO6) return PROGRAM_AO6;
  return best & PROGRAM_AO4;
}

// Every row whose flags, masked with `mask`, equal `value` linked.
bool all_linked(int mask, int value) {
  // Rows may carry further flags outside the mask and still count. When no row matches, the answer
  // is true.
  for (int i = 0; shader_program_table[i].name; i++) {
    const ShaderProgram &row = shader_program_table[i];
    if ((row.flags & mask) == value && !row.linked) return false;
  }
  return true;
}

// Compares the whole flag word, unlike all_linked: asking for PROGRAM_BUMP (0x200) passes over
// rows with 0x220 or 0x300, so their failure does not count. No matching row gives true.
bool all_exactly_linked(int flags) {
  for (int i = 0; shader_program_table[i].name; i++) {
    const ShaderProgram &row = shader_program_table[i];
    if (row.flags == flags && !row.linked) return false;
  }
  return true;
}

// The order of the sections matters: the basic one fills plain, textured, ground and tcgen, and
// the later ones overwrite them with better versions. Each section tests its option when it is
// reached. A role that no section sets keeps the 0 from compile_all_programs.
void probe_features() {
  ProgramRoles &r = program_roles;

  if (on(OPTION_SHADERS)) {
    if (shaders_basic_ok) {
      r.simple = handle_of(SH_SIMP);
      r.simple_sun = handle_of(SH_SIMPD);
      r.simple_textured = handle_of(SH_SIMPTEX);
      r.simple_textured_sun = handle_of(SH_SIMPDTEX);
      r.copy = handle_of(SH_COPY);
      r.ghost = handle_of(SH_GHOST);
      r.top_textured = handle_of(SH_TOPSIMPTEX);
      r.stain = handle_of(SH_STAIN);
      r.stain_copy = handle_of(SH_STAINCOPY);
      r.shadow = handle_of(SH_SHADOW);
      r.floor_shadow = handle_of(SH_SHADOW_FLOOR);
      r.plain = handle_of(SH_DIFF);
      r.textured = handle_of(SH_DIFFTEX);
      r.ground = handle_of(SH_GROUND);
      r.tcgen = handle_of(SH_DIFFTEX_TCGEN);
    } else {
      set_off(OPTION_SHADERS);
      std::fputs(
          "Unable to support shaders at all. You might want to try updating your graphics "
          "driver if you have not done so.\n",
          stderr);
    }
  }

  ground_ao_samples = 0;
  if (on(OPTION_SOFTSHADOW)) {
    // Ground programs are recognised by sharing the vertex text pointer of the SH_GROUND row. The
    // addresses are compared, not the characters, so a copy of the same text would not match.
    const char *floor_vertex = shader_program_table[SH_GROUND].vertex;
    int best = 0;
    for (int i = 0; shader_program_table[i].name; i++) {
      const ShaderProgram &row = shader_program_table[i];
      // Flag words are compared as numbers, which ranks the occluder levels because 0x20 < 0x40 <
      // 0x80. With linked ground rows of 0x20 and 0x40, the first sets 4 samples and the second
      // replaces it with 6. Of equal flags the earlier row stays.
      if (!row.linked || row.vertex != floor_vertex || row.flags <= best) continue;
      best = row.flags;
      r.ground = handle_of(i);
      if (row.flags == PROGRAM_AO4 || row.flags == PROGRAM_AO6 || row.flags == PROGRAM_AO12)
        ground_ao_samples = level_samples(row.flags);
    }
  }

  if (on(OPTION_FLUID)) {
    int blood = 0;
    for (int i = 0; shader_program_table[i].name; i++) {
      const ShaderProgram &row = shader_program_table[i];
      if (row.linked) blood |= row.flags & (PROGRAM_BLOOD_FULL | PROGRAM_BLOOD_REDUCED);
    }
    // The full version wins when both linked; the option goes off only when neither did.
    if (blood & PROGRAM_BLOOD_FULL)
      r.blood = handle_of(SH_BLOOD);
    else if (blood & PROGRAM_BLOOD_REDUCED)
      r.blood = handle_of(SH_BLOOD_1);
    else
      set_off(OPTION_FLUID);
  }

  // The two features together need programs that do both, so this case comes before the single
  // ones. Without a combined level both options go off, and neither single branch is tried
  // afterwards.
  if (on(OPTION_BUMPMAPPING) && on(OPTION_AMBIENTOCCLUSION)) {
    const int level = best_occluder_level(PROGRAM_TCGEN | PROGRAM_BUMP);
    if (level) {
      const int off = level_offset(level);
      std::fprintf(stderr, "Ambient Occlusion + Bumpmapping supported (level %d of 12)\n",
                   level_samples(level));
      // At the 6 occluder level off is 1, so plain, textured, bump, tcgen and bump_tcgen come from
      // rows 16, 19, 27, 23 and 31.
      r.plain = handle_of(SH_DIFF_AO4 + off);
      r.textured = handle_of(SH_DIFFTEX_AO4 + off);
      r.bump = handle_of(SH_DIFFTEX_AO4_BUMP + off);
      r.tcgen = handle_of(SH_DIFFTEX_TCGEN_AO4 + off);
      r.bump_tcgen = handle_of(SH_DIFFTEX_TCGEN_AO4_BUMP + off);
    } else {
      std::fputs(
          "Ambient Occlusion + Bumpmapping (together) not supported (level 0 of 12) - try "
          "enabling 1 by 1\n",
          stderr);
      set_off(OPTION_AMBIENTOCCLUSION);
      set_off(OPTION_BUMPMAPPING);
    }
  } else if (on(OPTION_BUMPMAPPING)) {
    // Ambient occlusion is off here, so only the bump rows without occluders have to link; the
    // exact match leaves the others out.
    if (all_exactly_linked(PROGRAM_BUMP) && all_exactly_linked(PROGRAM_TCGEN | PROGRAM_BUMP)) {
      std::fputs("Bumpmapping supported\n", stderr);
      r.bump = handle_of(SH_DIFFTEX_BUMP);
      r.bump_tcgen = handle_of(SH_DIFFTEX_TCGEN_BUMP);
    } else {
      set_off(OPTION_BUMPMAPPING);
      std::fputs("Bumpmapping not supported\n", stderr);
    }
  } else if (on(OPTION_AMBIENTOCCLUSION)) {
    const int level = best_occluder_level(PROGRAM_TCGEN);
    if (level) {
      const int off = level_offset(level);
      std::fprintf(stderr, "Ambient Occlusion supported (level %d of 12)\n",
                   level_samples(level));
      r.plain = handle_of(SH_DIFF_AO4 + off);
      r.textured = handle_of(SH_DIFFTEX_AO4 + off);
      r.tcgen = handle_of(SH_DIFFTEX_TCGEN_AO4 + off);
    } else {
      std::fputs("Ambient Occlusion not supported (level 0 of 12)\n", stderr);
      set_off(OPTION_AMBIENTOCCLUSION);
    }
  }

  if (on(OPTION_MOTIONBLUR)) {
    // Mask and value are the same bit, so each row carrying it has to link, whatever else its
    // flags hold.
    if (all_linked(PROGRAM_MOTIONBLUR, PROGRAM_MOTIONBLUR)) {
      std::fputs("Motion blur -might- be supported! Attempting to init...\n", stderr);
      r.blur_combine = handle_of(SH_COMBINE);
      r.blur_smooth = handle_of(SH_SMOOTH);
      r.blur_final = handle_of(SH_FINAL);
    } else {
      std::fputs("Motion Blur not supported!\n", stderr);
      set_off(OPTION_MOTIONBLUR);
    }
  }

  if (on(OPTION_DEPTHOFFIELD)) {
    if (all_exactly_linked(PROGRAM_DEPTHOFFIELD)) {
      std::fputs("Depth of field supported!\n", stderr);
      r.dof_filter = handle_of(SH_DEPTHFILTER);
      r.dof_gaussian = handle_of(SH_GAUSSIAN);
    } else {
      std::fputs("Depth of field not supported!\n", stderr);
      r.dof_filter = r.dof_gaussian = 0;
      set_off(OPTION_DEPTHOFFIELD);
    }
  }

  if (on(OPTION_ANAGLYPHIC)) {
    if (all_exactly_linked(PROGRAM_ANAGLYPH)) {
      std::fputs("Anaglyphic rendering supported!\n", stderr);
      r.anaglyph = handle_of(SH_ANAGLYPH);
      r.anaglyph_texture = handle_of(SH_TEXTURE);
    } else {
      std::fputs("Anaglyphic rendering not supported!\n", stderr);
      r.anaglyph = r.anaglyph_texture = 0;
      set_off(OPTION_ANAGLYPHIC);
    }
  }
}

// Detaches before deleting, because GL keeps a deleted shader alive while it is attached to a
// program. Ids of 0 are skipped. The row's ids are not reset here; that is left to the caller.
void delete_shaders(ShaderProgram *row, GLuint program) {
  if (row->vertex_shader) {
    if (program) glDetachShader(program, row->vertex_shader);
    glDeleteShader(row->vertex_shader);
  }
  if (row->fragment_shader) {
    if (program) glDetachShader(program, row->fragment_shader);
    glDeleteShader(row->fragment_shader);
  }
}

}  // namespace

// The ids are zeroed first, so a text refused for its length leaves none behind. Compile status is
// not queried: a shader that did not compile makes the link fail, and the link status decides for
// both.
unsigned compile_program(ShaderProgram *row) {
  row->vertex_shader = row->fragment_shader = 0;
  const char *body = row->fragment;
  if (program_body_hook) {
    // The hook wants an index, which is found by comparing addresses; a row outside the table
    // never reaches the hook.
    for (int i = 0; i < SHADER_PROGRAM_ROWS; i++) {
      if (&shader_program_table[i] != row) continue;
      const char *replaced = program_body_hook(i, body);
      if (replaced) body = replaced;
    }
  }

  // The fragment text: prefix, shared library text, body, within the buffer.
  static char text[PROGRAM_FRAGMENT_BUFFER];
  // A null prefix or shared text counts as empty, but the body must not be null. The prefix comes
  // first because a constant such as ocount has to be declared before the code that uses it.
  const char *parts[3] = {row->prefix ? row->prefix : "", row->shared ? row->shared : "", body};
  std::size_t used = 0;
  for (const char *part : parts) {
    const std::size_t n = std::strlen(part);
    // Equality is refused too, which keeps one byte for the closing zero: with 16000 bytes used,
    // 383 more fit and 384 do not. So used stays below the buffer size and the subtraction cannot
    // wrap.
    if (n >= sizeof text - used) {
      std::fprintf(stderr, "fragment program %s: text longer than %zu bytes, not compiled\n",
                   row->name, sizeof text - 1);
      return 0;
    }
    std::memcpy(text + used, part, n);
    used += n;
  }
  text[used] = '\0';

  const GLuint program = glCreateProgram();
  row->vertex_shader = glCreateShader(GL_VERTEX_SHADER);
  const char *vertex = row->vertex;
  glShaderSource(row->vertex_shader, 1, &vertex, nullptr);
  glCompileShader(row->vertex_shader);

  row->fragment_shader = glCreateShader(GL_FRAGMENT_SHADER);
  const char *fragment = text;
  glShaderSource(row->fragment_shader, 1, &fragment, nullptr);
  glCompileShader(row->fragment_shader);

  static char log[PROGRAM_LOG_BUFFER];
  GLsizei length = 0;
  // Read whether or not the compile succeeded, so a driver's warnings are printed as well. GL cuts
  // a longer log to the buffer and ends it with a zero.
  glGetShaderInfoLog(row->fragment_shader, sizeof log, &length, log);
  if (length > 0 && log[0] != '\0') std::printf("fragment program: %s\n%s\n", row->name, log);

  glAttachShader(program, row->vertex_shader);
  glAttachShader(program, row->fragment_shader);
  glLinkProgram(program);
  GLint status = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &status);
  if (status == GL_TRUE) return program;

  std::printf("failed:\n");
  // Nothing keeps a failed program: its objects go now (the row keeps their
  // stale ids; only linked rows are ever deleted again).
  delete_shaders(row, program);
  // Comes after delete_shaders, which still needs the program's name to detach them.
  glDeleteProgram(program);
  return 0;
}

int compile_all_programs() {
  program_roles = ProgramRoles{};
  for (int i = 0; shader_program_table[i].name; i++) {
    ShaderProgram &row = shader_program_table[i];
    program_handles[i] = 0;
    row.handle = &program_handles[i];
    row.linked = 0;
    const unsigned program = compile_program(&row);
    if (program && glIsProgram(program)) {
      row.linked = 1;
      *row.handle = program;
    } else {
      // With the reference gone handle_of gives 0 for this row, and linked stays 0, so
      // delete_all_programs passes over it.
      row.handle = nullptr;
    }
  }

  // Needs all rows compiled, and must precede probe_features, which reads the result. One failed
  // basic row is enough to clear it, and one failed row with exactly the ray-trace flag turns that
  // option off.
  shaders_basic_ok = 1;
  for (int i = 0; shader_program_table[i].name; i++) {
    const ShaderProgram &row = shader_program_table[i];
    if ((row.flags & PROGRAM_BASIC) && !row.linked) shaders_basic_ok = 0;
    if (row.flags == PROGRAM_RAYTRACE && !row.linked) set_off(OPTION_RAYTRACING);
  }

  probe_features();
  return shaders_basic_ok ? 0 : 1;
}

void delete_all_programs() {
  for (int i = 0; shader_program_table[i].name; i++) {
    ShaderProgram &row = shader_program_table[i];
    // A row that failed to link may hold ids already deleted, which GL is free to hand out again,
    // so its ids must not be used here.
    if (!row.linked) continue;
    const GLuint program = program_handles[i];
    delete_shaders(&row, program);
    // GL puts off deleting a program that is in use, so none is left current.
    glUseProgram(0);
    glDeleteProgram(program);
    row.vertex_shader = row.fragment_shader = 0;
    row.linked = 0;
    program_handles[i] = 0;
  }
  program_roles = ProgramRoles{};
  ground_ao_samples = 0;
}

int set_lighting_model(const char *name) {
  if (!name) return 1;
  // Stops at the row with the null name. With the table above only "default" is found; "Default"
  // gives 1 and the current set stays.
  for (ShaderSet *set = shader_set_table; set->name; set++) {
    if (std::strcmp(set->name, name) == 0) {
      current_shader_set = set;
      return 0;
    }
  }
  return 1;
}
