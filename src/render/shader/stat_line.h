// What the graphics driver offers, as the shader renderer reads it for its
// capability line: the strings come through GlDriverStrings, which tests replace to
// fake drivers without GLSL, extensions or framebuffer objects.
#pragma once

#include <cstddef>

// Room of the capability line, its line end and terminator included.
constexpr size_t STAT_LINE_SIZE = 4096;

class GlDriverStrings {
 public:
  virtual ~GlDriverStrings() = default;
  // Each string may be null, which counts as empty.
  virtual const char *renderer() const = 0;
  virtual const char *glsl_version() const = 0;
  virtual const char *extensions() const = 0;
  // Whether the GL offers version 2.0.
  virtual bool has_gl20() const = 0;
};

// The current GL context's strings (glGetString, GLEW's version flag).
const GlDriverStrings &current_gl_driver();

// Appends text to the line in buf (STAT_LINE_SIZE bytes), cutting what does not
// fit; the line always stays terminated.
void stat_line_append(char *buf, const char *text);

// Adds line to path (through data_file_path) unless a line of the file equals it,
// line end included; lines are compared up to 4095 characters, a longer one never
// equals. The file is rewritten through path + ".tmp" and a rename, so an
// interrupted write leaves the old file; a failure is reported on stderr. Returns
// 0 when the line is in the file afterwards, else 1.
int store_stat_line(const char *path, const char *line);
