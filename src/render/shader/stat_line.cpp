// The capability line's services: see stat_line.h; the line itself is built by
// RenderShader::begin_stat_line and check_gl_support (shader.cpp).
#include "render/shader/stat_line.h"

#include <GL/glew.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/util.h"

namespace {

class CurrentGlDriver : public GlDriverStrings {
 public:
  const char *renderer() const override { return string_of(GL_RENDERER); }
  const char *glsl_version() const override { return string_of(GL_SHADING_LANGUAGE_VERSION); }
  const char *extensions() const override { return string_of(GL_EXTENSIONS); }
  bool has_gl20() const override { return GLEW_VERSION_2_0 != 0; }

 private:
  static const char *string_of(GLenum name) {
    return reinterpret_cast<const char *>(glGetString(name));
  }
};

// Whether the file holds a line equal to line. Reads in chunks of at most 4095
// characters; a chunk that ends without a line end belongs to a longer line, which
// is skipped to its end.
bool file_holds_line(FILE *f, const char *line) {
  char buf[4096];
  while (std::fgets(buf, sizeof buf, f)) {
    const size_t len = std::strlen(buf);
    if (len == sizeof buf - 1 && buf[len - 1] != '\n') {
      int ch = std::fgetc(f);
      if (ch != EOF && ch != '\n') {
        while (ch != EOF && ch != '\n') ch = std::fgetc(f);
        continue;
      }
      if (ch == '\n') continue;  // 4095 characters and a line end: longer than any stored line
    }
    if (std::strcmp(buf, line) == 0) return true;
  }
  return false;
}

}  // namespace

const GlDriverStrings &current_gl_driver() {
  static const CurrentGlDriver driver;
  return driver;
}

void stat_line_append(char *buf, const char *text) {
  if (!text) return;
  const size_t used = strnlen(buf, STAT_LINE_SIZE - 1);
  const size_t room = STAT_LINE_SIZE - 1 - used;
  const size_t n = strnlen(text, room);
  std::memcpy(buf + used, text, n);
  buf[used + n] = '\0';
}

int store_stat_line(const char *path, const char *line) {
  const std::string target = data_file_path(path, 1);
  FILE *old_file = std::fopen(data_file_path(path, 0), "rb");
  if (old_file && file_holds_line(old_file, line)) {
    std::fclose(old_file);
    return 0;
  }
  const std::string temp = target + ".tmp";
  FILE *out = std::fopen(temp.c_str(), "wb");
  if (!out) {
    std::fprintf(stderr, "Unable to write %s: %s\n", temp.c_str(), std::strerror(errno));
    if (old_file) std::fclose(old_file);
    return 1;
  }
  bool ok = true;
  if (old_file) {
    std::rewind(old_file);
    char chunk[4096];
    size_t n;
    char last = '\n';
    while ((n = std::fread(chunk, 1, sizeof chunk, old_file)) > 0) {
      ok = ok && std::fwrite(chunk, 1, n, out) == n;
      last = chunk[n - 1];
    }
    ok = ok && !std::ferror(old_file);
    std::fclose(old_file);
    // A last line without its line end must not run into the new one.
    if (last != '\n') ok = ok && std::fputc('\n', out) != EOF;
  }
  ok = ok && std::fputs(line, out) >= 0;
  const int saved_errno = errno;
  ok = std::fclose(out) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "Unable to write %s: %s\n", temp.c_str(),
                 std::strerror(saved_errno ? saved_errno : EIO));
    std::remove(temp.c_str());
    return 1;
  }
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    std::fprintf(stderr, "Unable to replace %s: %s\n", target.c_str(), std::strerror(errno));
    std::remove(temp.c_str());
    return 1;
  }
  return 0;
}
