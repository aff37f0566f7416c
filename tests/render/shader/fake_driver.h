// A GL driver of the test's strings in front of the real GL: the shader renderer
// reads its renderer name, shading-language version, extensions and GL 2.0 flag
// through it (RenderShader::driver).
#pragma once

#include "render/shader/stat_line.h"

// Every extension the shader renderer asks for.
constexpr const char *kAllShaderExtensions =
    "GL_ARB_shader_objects GL_ARB_fragment_shader GL_ARB_vertex_shader "
    "GL_EXT_framebuffer_object";

class FakeDriver : public GlDriverStrings {
 public:
  const char *renderer() const override { return renderer_; }
  const char *glsl_version() const override { return glsl_; }
  const char *extensions() const override { return extensions_; }
  bool has_gl20() const override { return gl20_; }
  const char *renderer_ = "kelm soft rasteriser";
  const char *glsl_ = "1.20";
  const char *extensions_ = "";
  bool gl20_ = true;
};
