/*
 * Saves a GL context's starting state and brings the context back to it between tests.
 * gl_keep_fresh_state must run first: it leaves one entry on the server and one on the client
 * attribute stack, and gl_restore_fresh_state pops down to that entry, applies it and pushes it
 * again. The matrices and the program travel in GlFreshState instead.
 */
#include "support/gl_fresh_state.h"

#include <GL/glew.h>

void gl_keep_fresh_state(GlFreshState *fresh, float r, float g, float b, float a) {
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

namespace {
// Pops a stack down to its bottom entry.
void pop_to_bottom(GLenum depth_query, void (*pop)()) {
  // A depth of 3 gives two pops. Depth 1 is the saved entry on an attribute stack and the last
  // matrix on a matrix stack, which GL refuses to pop.
  GLint depth = 1;
  glGetIntegerv(depth_query, &depth);
  for (; depth > 1; depth--) pop();
}
}  // namespace

void gl_restore_fresh_state(const GlFreshState &fresh) {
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
  // Framebuffer 0 is the window's, so the clear below reaches its pixels and not a test's own
  // target.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  for (GLenum target : {GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER, GL_PIXEL_PACK_BUFFER,
                        GL_PIXEL_UNPACK_BUFFER}) {
    glBindBuffer(target, 0);
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  // glClear obeys the scissor and the write masks, so these are opened first.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(~0u);
  glClearColor(fresh.clear[0], fresh.clear[1], fresh.clear[2], fresh.clear[3]);
  glClearDepth(1);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  // Takes back the clear settings, matrix mode and active unit set above; the push then saves the
  // entry for the next restore.
  glPopAttrib();
  glPushAttrib(GL_ALL_ATTRIB_BITS);
}
