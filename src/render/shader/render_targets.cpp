// The shader renderer's off-screen targets: made at start-up by create_targets,
// bound by the passes through bind_render_target, deleted by deinit.
#include <GL/glew.h>

#include <cstdio>

#include "options/options.h"
#include "render/shader/shader.h"
#include "render/window_state.h"

namespace {

// The GL error state read and cleared; an incomplete framebuffer of the target
// counts as an error too (GL reports no error for it).
bool target_failed(const RenderShader &r, int index) {
  bool failed = false;
  while (glGetError() != GL_NO_ERROR) failed = true;
  const RenderTarget *t = r.target(index);
  if (failed || !t || !t->framebuffer) return true;
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, t->framebuffer);
  const GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  while (glGetError() != GL_NO_ERROR) failed = true;
  return failed || status != GL_FRAMEBUFFER_COMPLETE_EXT;
}

// Deletes the GL names of targets from .. to - 1 and empties their records.
void delete_targets(RenderTarget *targets, int from, int to) {
  for (int i = from; i < to; i++) {
    RenderTarget &t = targets[i];
    if (t.texture) glDeleteTextures(1, &t.texture);
    if (t.framebuffer) glDeleteFramebuffersEXT(1, &t.framebuffer);
    t = RenderTarget{};
  }
}

}  // namespace

const RenderTarget *RenderShader::target(int index) const {
  if (index < 0 || index >= render_target_count) return nullptr;
  return &render_targets[index];
}

void RenderShader::add_render_target(int width, int height) {
  // A full table adds nothing; the caller's check finds the target missing.
  if (render_target_count >= MAX_RENDER_TARGETS) return;
  RenderTarget &t = render_targets[render_target_count];
  t = RenderTarget{};
  glGenFramebuffersEXT(1, &t.framebuffer);
  glGenTextures(1, &t.texture);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, t.framebuffer);
  glBindTexture(GL_TEXTURE_2D, t.texture);
  // The test seam's failure is a real GL error: a negative size.
  const int w = render_target_count == failing_target ? -1 : width;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                            t.texture, 0);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  t.width = width;
  t.height = height;
  render_target_count++;
  // The window is bound again: a later bind of a target must not be skipped.
  bound_target = TARGET_WINDOW;
}

int RenderShader::create_targets() {
  render_target_count = 0;
  while (glGetError() != GL_NO_ERROR) {
  }
  const int width = option_value(OPTION_WIDTH), height = option_value(OPTION_HEIGHT);
  // The ground's occlusion image (a window under 4 pixels a side leaves it without
  // pixels: its framebuffer is incomplete) and the stain atlas: without them the
  // renderer cannot draw its frame.
  add_render_target(width / 4, height / 4);
  bool failed = target_failed(*this, GROUND_TARGET);
  if (!failed) {
    add_render_target(STAIN_ATLAS_TEXELS, STAIN_ATLAS_TEXELS);
    failed = target_failed(*this, STAIN_ATLAS_TARGET);
  }
  if (failed) {
    drop_render_targets(0);
    set_option(OPTION_SHADERS, 0);
    request_video_mode(width, height);
    return 1;
  }
  if (option_value(OPTION_DEPTHOFFIELD) == 1) {
    add_render_target(width, height);
    bool dof_failed = target_failed(*this, DOF_FILTER_TARGET);
    if (!dof_failed) {
      add_render_target(width, height);
      dof_failed = target_failed(*this, DOF_BLUR_TARGET);
    }
    if (dof_failed) {
      drop_render_targets(DOF_FILTER_TARGET);
      set_option(OPTION_DEPTHOFFIELD, 0);
      return 1;
    }
  }
  if (option_value(OPTION_ANAGLYPHIC) == 1) {
    const int index = render_target_count;
    add_render_target(width, height);
    if (target_failed(*this, index)) {
      drop_render_targets(index);
      set_option(OPTION_ANAGLYPHIC, 0);
      return 1;
    }
  }
  return 0;
}

void RenderShader::drop_render_targets(int keep) {
  delete_targets(render_targets, keep, render_target_count);
  if (keep < render_target_count) render_target_count = keep;
  std::fputs("Insufficient Video Memory. Abort.\n", stderr);
}

void RenderShader::delete_render_targets() {
  delete_targets(render_targets, 0, render_target_count);
  render_target_count = 0;
  if (bound_target >= 0) {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    bound_target = TARGET_WINDOW;
  }
}

void RenderShader::bind_render_target(int64_t index) {
  if (index >= 0) {
    // A target that was dropped is never bound: its names are deleted.
    const RenderTarget *t = index < MAX_RENDER_TARGETS ? target(static_cast<int>(index)) : nullptr;
    if (!t) return;
    if (index != bound_target) {
      glBindTexture(GL_TEXTURE_2D, t->texture);
      glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, t->framebuffer);
      bound_target = index;
    }
    glViewport(0, 0, t->width, t->height);
    return;
  }
  if (index != bound_target) {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    bound_target = index;
  }
  glViewport(0, 0, option_value(OPTION_WIDTH), option_value(OPTION_HEIGHT));
}
