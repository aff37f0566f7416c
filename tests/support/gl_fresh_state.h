// The state of a GL context as it was made, kept so that a test fixture can share
// one window and context among the tests of a process and still start every test
// from a fresh context's state. Making a context costs llvmpipe about a second of
// CPU under the sanitizers (its buffers, its compiled shaders), more than most of
// the tests that draw. Header only: included by the GL fixtures, which link GL.
#pragma once

#include <GL/glew.h>

struct GlFreshState {
  GLfloat modelview[16];
  GLfloat projection[16];
  GLfloat texture[16];  // of unit 0; the other units' start as the identity
  GLint program;
  GLfloat clear[4];  // the colour the window is cleared to before each test
};

// Records the current context's state as the fresh one: the matrices and program
// here, everything the attribute stacks hold in the bottom entries of those stacks.
// Called once, right after the context is made. clear: the colour the pixels are
// cleared to before each test.
inline void gl_keep_fresh_state(GlFreshState *fresh, float r, float g, float b, float a) {
  glGetFloatv(GL_MODELVIEW_MATRIX, fresh->modelview);
  glGetFloatv(GL_PROJECTION_MATRIX, fresh->projection);
  glGetFloatv(GL_TEXTURE_MATRIX, fresh->texture);
  glGetIntegerv(GL_CURRENT_PROGRAM, &fresh->program);
  fresh->clear[0] = r;
  fresh->clear[1] = g;
  fresh->clear[2] = b;
  fresh->clear[3] = a;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
}

namespace gl_fresh_detail {
// Pops a stack down to its bottom entry.
inline void pop_to_bottom(GLenum depth_query, void (*pop)()) {
  GLint depth = 1;
  glGetIntegerv(depth_query, &depth);
  for (; depth > 1; depth--) pop();
}
}  // namespace gl_fresh_detail

// Puts the context back in the state gl_keep_fresh_state recorded: what the
// attribute stacks hold (enables, textures bound to the units, blending, depth,
// stencil, lighting, the current colour, viewport, scissor, pixel transfer, client
// arrays and pixel store) from their bottom entries; the matrices and the program
// as recorded; buffer and framebuffer bindings to none; errors left unread dropped;
// the pixels cleared (colour to the recorded one, depth to 1, stencil to 0).
inline void gl_restore_fresh_state(const GlFreshState &fresh) {
  using gl_fresh_detail::pop_to_bottom;
  pop_to_bottom(GL_ATTRIB_STACK_DEPTH, [] { glPopAttrib(); });
  pop_to_bottom(GL_CLIENT_ATTRIB_STACK_DEPTH, [] { glPopClientAttrib(); });
  glPopAttrib();
  glPopClientAttrib();
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  // The matrix mode and the active unit are attribute state: set freely here, they
  // come back with the last pop below.
  GLint units = 1;
  glGetIntegerv(GL_MAX_TEXTURE_COORDS, &units);
  for (GLint unit = 0; unit < units; unit++) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glMatrixMode(GL_TEXTURE);
    pop_to_bottom(GL_TEXTURE_STACK_DEPTH, [] { glPopMatrix(); });
    if (unit == 0) {
      glLoadMatrixf(fresh.texture);
    } else {
      glLoadIdentity();
    }
  }
  glMatrixMode(GL_PROJECTION);
  pop_to_bottom(GL_PROJECTION_STACK_DEPTH, [] { glPopMatrix(); });
  glLoadMatrixf(fresh.projection);
  glMatrixMode(GL_MODELVIEW);
  pop_to_bottom(GL_MODELVIEW_STACK_DEPTH, [] { glPopMatrix(); });
  glLoadMatrixf(fresh.modelview);
  glUseProgram(static_cast<GLuint>(fresh.program));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  for (GLenum target : {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_PIXEL_PACK_BUFFER,
                        GL_PIXEL_UNPACK_BUFFER}) {
    glBindBuffer(target, 0);
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(~0u);
  glClearColor(fresh.clear[0], fresh.clear[1], fresh.clear[2], fresh.clear[3]);
  glClearDepth(1);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glPopAttrib();
  glPushAttrib(GL_ALL_ATTRIB_BITS);
}
