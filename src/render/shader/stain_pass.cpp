// The floor blood stains of the shader frame: new stains become pending stamps
// (floor_stains.h), which flush_stains paints into the stain atlas once a frame
// before drawing the floor patches from it; clearing empties both.
#include <GL/glew.h>

#include <cstddef>

#include "options/options.h"
#include "render/shader/pass_gl.h"
#include "render/shader/programs.h"
#include "render/shader/shader.h"

namespace {

// Both bounds are included, so (0, 1) turns off two units. Unit 0 ends up selected because later
// glTexCoordPointer calls act on whichever unit is selected.
void disable_texcoord_arrays(int first, int last) {
  for (int unit = first; unit <= last; unit++) {
    glClientActiveTexture(GL_TEXTURE0 + unit);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  glClientActiveTexture(GL_TEXTURE0);
}

}  // namespace

void RenderShader::add_floor_stain(const float pos[3], const float vel[3], const float colour[3],
                                   const float random[16], float size) {
  // Stains switched off leave the old ones on the floor and add none.
  if (option_value(OPTION_BLOODSTAINS) == 0) return;
  splat_floor_stain(&stains, pos, vel, colour, random, size);
}

// The lists are emptied even when there is no atlas; only the clearing of its pixels needs the
// render target.
void RenderShader::clear_stains() {
  if (option_value(OPTION_SHADERS) == 0) return;
  floor_stains_clear(&stains);
  // The squares would only show the emptied atlas: they go too.
  stains.patches.clear();
  const RenderTarget *atlas = stain_atlas();
  if (!atlas) return;
  // The clear colour is shared GL state, so it is saved here and put back after the atlas is
  // cleared to zero.
  GLfloat previous[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, previous);
  bind_render_target(STAIN_ATLAS_TARGET);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  bind_render_target(TARGET_WINDOW);
  glClearColor(previous[0], previous[1], previous[2], previous[3]);
}

// Drops only the stamps not yet painted; the atlas and the floor patches stay as they are.
void RenderShader::reset_hair_list() { stains.pending.clear(); }

// Runs in two steps: pending stamps are added to the atlas, then the patches are drawn to the
// window from it, so a new stain shows in the same frame. With stains switched off neither step
// runs and the pending stamps stay queued.
void RenderShader::flush_stains() {
  if (option_value(OPTION_BLOODSTAINS) == 0) return;
  floor_stains_sync(&stains);
  const int stride_stamp = static_cast<int>(sizeof(StainVertex));
  const RenderTarget *atlas = stain_atlas();
  // Without an atlas the stamps are kept for a later flush.
  if (!stains.pending.empty() && atlas) {
    bind_render_target(STAIN_ATLAS_TARGET);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glUseProgram(program_roles.stain);
    glColor4f(1.0f, 0.3f, 0.2f, 1.0f);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // Source and destination are summed, so stamps build up over what earlier frames painted: a
    // channel holding 0.25 that receives 0.5 becomes 0.75.
    glBlendFunc(GL_ONE, GL_ONE);
    // With a buffer bound, GL would read the array pointers below as offsets into it; unbound,
    // they are addresses in the vector's own memory.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    const StainVertex *s = stains.pending.data();
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride_stamp, pass_field(s, offsetof(StainVertex, position)));
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(3, GL_FLOAT, stride_stamp, pass_field(s, offsetof(StainVertex, local)));
    glClientActiveTexture(GL_TEXTURE1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(3, GL_FLOAT, stride_stamp, pass_field(s, offsetof(StainVertex, velocity)));
    glClientActiveTexture(GL_TEXTURE0);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(stains.pending.size()));
    // Unit 1 must be off before the patches are drawn, or that draw would still read velocities
    // through a pointer into the stamp list.
    disable_texcoord_arrays(0, 1);
    glDisableClientState(GL_VERTEX_ARRAY);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    bind_render_target(TARGET_WINDOW);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glUseProgram(0);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Emptied only after the draw has read it; a stamp left here would be added to the atlas again
    // next frame.
    stains.pending.clear();
  }
  // The patches show the atlas on the floor.
  glActiveTexture(GL_TEXTURE0);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDisable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(program_roles.stain_copy);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, atlas ? atlas->texture : 0);
  glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  if (atlas && !stains.patches.empty()) {
    const int stride = static_cast<int>(sizeof(FloorPatchVertex));
    const FloorPatchVertex *f = stains.patches.data();
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, pass_field(f, offsetof(FloorPatchVertex, position)));
    glEnableClientState(GL_COLOR_ARRAY);
    // Four bytes per colour, scaled by GL so that 255 becomes 1.0; while this array is enabled it
    // replaces the glColor4f value.
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, pass_field(f, offsetof(FloorPatchVertex, colour)));
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, stride, pass_field(f, offsetof(FloorPatchVertex, tex)));
    // The count is in vertices, not squares: 12 entries draw four triangles.
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(stains.patches.size()));
  }
  glMatrixMode(GL_MODELVIEW);
  // Left as the passes after it expect: no program, arrays or atlas bound.
  leave_pass_state();
  disable_texcoord_arrays(1, 1);
}
