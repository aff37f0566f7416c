// The flat overlay shapes of every renderer (lines, quads, framed boxes, outlines,
// discs and ring sectors), the camera-facing sprites of the 3D scene and the joint
// indicator arc. None is overridden: every renderer draws them the same way in
// fixed-function GL. The 2D shapes load an identity modelview and draw in the
// projection the caller has loaded; each leaves exactly the state its comment says.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "render/facade.h"
#include "render/render.h"
#include "render/texture.h"

namespace {

// The common start of the filled 2D shapes: identity modelview, flat shading,
// alpha blending, no culling, lighting or texture.
void begin_flat_2d() {
  glPushMatrix();
  glLoadIdentity();
  glShadeModel(GL_FLAT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
}

}  // namespace

// Leaves lighting and the depth test off, culling on, and GL's line width at its
// default 1: the game's other lines (markers, outlines, wireframes) are drawn at
// whatever width GL holds, never at one a script asked for here.
void Render::draw_line(float x1, float y1, float x2, float y2, float width) {
  glPushMatrix();
  glLoadIdentity();
  glShadeModel(GL_FLAT);
  glEnable(GL_BLEND);
  glEnable(GL_LINE_SMOOTH);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glBindTexture(GL_TEXTURE_2D, 0);
  glLineWidth(width);
  glBegin(GL_LINES);
  glVertex2f(x1, y1);
  glVertex2f(x2, y2);
  glEnd();
  glLineWidth(1.0f);
  glPopMatrix();
  glEnable(GL_CULL_FACE);
  glDisable(GL_LINE_SMOOTH);
}

// Leaves the depth test off, lighting and culling on.
void Render::draw_quad(float x1, float y1, float x2, float y2) {
  begin_flat_2d();
  glDisable(GL_DEPTH_TEST);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBegin(GL_QUADS);
  glVertex2f(x1, y2);
  glVertex2f(x1, y1);
  glVertex2f(x2, y1);
  glVertex2f(x2, y2);
  glEnd();
  glEnable(GL_LIGHTING);
  glEnable(GL_CULL_FACE);
  glPopMatrix();
}

// A box in the GL colour with a white inside one unit in from each edge. Leaves
// lighting off and the GL colour black; current_colour and the depth test are not
// touched.
void Render::draw_framed_box(float x1, float y1, float x2, float y2) {
  begin_flat_2d();
  glDisable(GL_TEXTURE_2D);
  glBegin(GL_QUADS);
  glVertex3f(x1, y2, 0.0f);
  glVertex3f(x1, y1, 0.0f);
  glVertex3f(x2, y1, 0.0f);
  glVertex3f(x2, y2, 0.0f);
  glEnd();
  glColor3f(1.0f, 1.0f, 1.0f);
  glBegin(GL_QUADS);
  glVertex3f(x1 + 1.0f, y2 - 1.0f, 1.0f);
  glVertex3f(x1 + 1.0f, y1 + 1.0f, 1.0f);
  glVertex3f(x2 - 1.0f, y1 + 1.0f, 1.0f);
  glVertex3f(x2 - 1.0f, y2 - 1.0f, 1.0f);
  glEnd();
  glColor3f(0.0f, 0.0f, 0.0f);
  glPopMatrix();
  glEnable(GL_CULL_FACE);
}

// Leaves lighting and the depth test on, front faces filled.
void Render::draw_rect_outline(float x1, float y1, float x2, float y2) {
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glPolygonMode(GL_FRONT, GL_LINE);
  glPushMatrix();
  glLoadIdentity();
  glBindTexture(GL_TEXTURE_2D, 0);
  glBegin(GL_QUADS);
  glVertex2f(x1, y1);
  glVertex2f(x2, y1);
  glVertex2f(x2, y2);
  glVertex2f(x1, y2);
  glEnd();
  glPopMatrix();
  glEnable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glPolygonMode(GL_FRONT, GL_FILL);
}

// A disc, ring or ring sector in the manner of a GLU partial disk, angles in
// degrees from +y towards +x, at most 255 slices and 255 rings. Sizes it cannot
// draw (loops < 1, fewer than two slices, outer <= 0, inner < 0 or inner > outer)
// draw nothing; either way the disc leaves culling, lighting and the depth test on,
// the alpha blend function and the modelview stack as it found it.
void Render::draw_disk(int slices, int loops, int additive, float x, float y, float inner,
                       float outer, float start, float sweep) {
  glDisable(GL_CULL_FACE);
  glPushMatrix();
  glDisable(GL_LIGHTING);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glTranslatef(x, y, 0.0f);
  render_set_material(current_colour[0], current_colour[1], current_colour[2], current_colour[3]);
  if (additive != 0)
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  else
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  const int n = std::min(slices, DISK_MAX_SLICES);
  loops = std::min(loops, DISK_MAX_LOOPS);
  const bool drawable = !(loops < 1 || n <= 1 || outer <= 0.0f || inner < 0.0f || inner > outer);
  if (drawable) {
    constexpr float pi = 3.14159265358979f;
    float sweep_rad;
    if (sweep < -360.0f || sweep > 360.0f) {
      sweep = 360.0f;
      sweep_rad = 2.0f * pi;
    } else {
      if (sweep < 0.0f) {
        start += sweep;
        sweep = -sweep;
      }
      sweep_rad = pi * sweep / 180.0f;
    }
    const float start_rad = pi * start / 180.0f;
    // One sine and cosine per slice edge, computed once for every loop; the stack
    // holds the most slices a disc can have.
    float sines[DISK_MAX_SLICES + 1], cosines[DISK_MAX_SLICES + 1];
    for (int i = 0; i <= n; i++) {
      const float a = start_rad + static_cast<float>(i) * sweep_rad / static_cast<float>(n);
      sines[i] = std::sin(a);
      cosines[i] = std::cos(a);
    }
    // A full turn closes on its first point exactly.
    if (sweep == 360.0f) {
      sines[n] = sines[0];
      cosines[n] = cosines[0];
    }
    auto radius = [&](int j) {
      return outer - (static_cast<float>(j) / static_cast<float>(loops)) * (outer - inner);
    };
    auto point = [&](int i, float r) {
      const float t = 0.5f * r / outer;
      glTexCoord2f(0.5f + sines[i] * t, 0.5f + cosines[i] * t);
      glVertex3f(sines[i] * r, cosines[i] * r, 0.0f);
    };

    glNormal3f(0.0f, 0.0f, 1.0f);
    int ring_loops = loops;
    if (inner == 0.0f) {
      const float r = radius(loops - 1);
      glBegin(GL_TRIANGLE_FAN);
      glTexCoord2f(0.5f, 0.5f);
      glVertex3f(0.0f, 0.0f, 0.0f);
      for (int i = n; i >= 0; i--) point(i, r);
      glEnd();
      ring_loops = loops - 1;
    }
    for (int j = 0; j < ring_loops; j++) {
      const float r0 = radius(j), r1 = radius(j + 1);
      glBegin(GL_QUAD_STRIP);
      for (int i = 0; i <= n; i++) {
        point(i, r0);
        point(i, r1);
      }
      glEnd();
    }
  }

  glPopMatrix();
  glEnable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_CULL_FACE);
}

// Sprite mode: the disc texture, cut at half alpha, with a fresh texture matrix.
void Render::begin_sprites() {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.5f);
  glShadeModel(GL_FLAT);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, disc_texture);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}

void Render::end_sprites() {
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_LIGHTING);
}

// The captured view matrix, read as a body rotation, cancels the camera's turn:
// the square faces the viewer.
void Render::draw_sphere_at(float x, float y, float z, float size) {
  const float pos[3] = {x, y, z};
  push_transform(pos, captured_modelview);
  glScalef(size, size, size);
  glCallList(sprite_quad_list);
  glPopMatrix();
}

// Ten camera-facing "indicator" sprites on an arc about the joint axis, from
// angle + 150 down to angle + 15 degrees, shrinking and fading.
void Render::draw_joint_indicator(const double pos[3], const double rot[12], const float axis[3],
                                  float angle, float radius) {
  float p[3], r[12];
  for (int i = 0; i < 3; i++) p[i] = static_cast<float>(pos[i]);
  for (int i = 0; i < 12; i++) r[i] = static_cast<float>(rot[i]);
  push_transform(p, r);
  // Turn the arc into the plane across the joint axis.
  if (axis[0] != 0.0f)
    glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
  else if (axis[1] != 0.0f)
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  Texture *indicator = ui_texture_table[4].texture;
  for (int k = 0; k < 10; k++) {
    const float size = 0.05f - 0.005f * static_cast<float>(k);
    glPushMatrix();
    glRotatef(150.0f - 15.0f * static_cast<float>(k) + angle, 0.0f, 0.0f, 1.0f);
    glTranslatef(radius, 0.0f, 0.0f);
    // Keep the arc point, drop the rotation: the sprite faces the camera. The
    // decal spans x from -2 s to 0, so s moves its centre onto the point.
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    m[0] = 1.0f, m[1] = 0.0f, m[2] = 0.0f;
    m[4] = 0.0f, m[5] = 1.0f, m[6] = 0.0f;
    m[8] = 0.0f, m[9] = 0.0f, m[10] = 1.0f;
    m[12] += size;
    glLoadMatrixf(m);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f - 0.1f * static_cast<float>(k));
    if (indicator) indicator->draw_decal(false, 0.0f, 0.0f, 0.0f, size);
    glPopMatrix();
  }
  glEnable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
  glPopMatrix();
}
