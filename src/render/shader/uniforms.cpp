// Uniforms by name: see uniforms.h.
#include "render/shader/uniforms.h"

#include <GL/glew.h>

#include <cstring>

#include "render/shader/programs.h"

namespace {

// glGetUniformLocation raises a GL error for program 0, so that case is answered here with -1, the
// value GL itself gives for a name that is no active uniform. The setters then need one test for
// both.
GLint location(unsigned program, const char *name) {
  return program ? glGetUniformLocation(program, name) : -1;
}

}  // namespace

void set_uniform1f(unsigned program, const char *name, float a) {
  const GLint at = location(program, name);
  if (at != -1) glUniform1f(at, a);
}

void set_uniform2(unsigned program, const char *name, float a, float b) {
  const GLint at = location(program, name);
  if (at != -1) glUniform2f(at, a, b);
}

void set_uniform3(unsigned program, const char *name, float a, float b, float c) {
  const GLint at = location(program, name);
  if (at != -1) glUniform3f(at, a, b, c);
}

void set_uniform4(unsigned program, const char *name, float a, float b, float c, float d) {
  const GLint at = location(program, name);
  if (at != -1) glUniform4f(at, a, b, c, d);
}

void set_sampler(unsigned program, const char *name, int unit) {
  const GLint at = location(program, name);
  // A sampler takes the index of a texture unit, 0 for GL_TEXTURE0, not a texture name.
  if (at != -1) glUniform1i(at, unit);
}

unsigned linked_program_named(const char *name) {
  // The row with a null name ends the table.
  for (int i = 0; shader_program_table[i].name; i++) {
    const ShaderProgram &row = shader_program_table[i];
    // The first match settles the answer, even when that row did not link.
    if (std::strcmp(row.name, name) == 0) return row.linked && row.handle ? *row.handle : 0;
  }
  return 0;
}
