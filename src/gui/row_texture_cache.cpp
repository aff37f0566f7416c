#include "gui/row_texture_cache.h"

#include <GL/glew.h>
#include <SDL.h>
#include <guichan/cliprectangle.hpp>
#include <guichan/graphics.hpp>

namespace {

bool framebuffers_available() {
  // The entry points are null until GLEW has been set up for a context, and on a
  // driver without framebuffer objects.
  return glGenFramebuffers != nullptr && glBindFramebuffer != nullptr && glFramebufferTexture2D != nullptr &&
         glCheckFramebufferStatus != nullptr && glBlendFuncSeparate != nullptr;
}

// The row's texture as one quad over the band it was drawn for. The texture holds
// colours already multiplied by their coverage (see render), so it is laid over
// what is behind with (1, 1 - alpha): the same result as drawing the glyphs there.
void draw_quad(unsigned texture, float left, float top, float width, float height) {
  glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  // The texture's first row is the band's bottom (drawn with y growing down).
  glBegin(GL_QUADS);
  glTexCoord2f(0.0f, 1.0f);
  glVertex2f(left, top);
  glTexCoord2f(1.0f, 1.0f);
  glVertex2f(left + width, top);
  glTexCoord2f(1.0f, 0.0f);
  glVertex2f(left + width, top + height);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(left, top + height);
  glEnd();
  glPopAttrib();
}

}  // namespace

void append_row_key(std::string *key, const std::string &text) {
  key->append(std::to_string(text.size()));
  key->push_back(':');
  key->append(text);
}

RowTextureCache::~RowTextureCache() {
  clear();
  if (framebuffer_ && glDeleteFramebuffers && SDL_GL_GetCurrentContext()) glDeleteFramebuffers(1, &framebuffer_);
}

void RowTextureCache::free_entry(Entry *entry) {
  // The game takes the GUI down after its GL context: the textures went with it.
  if (entry->texture && SDL_GL_GetCurrentContext()) glDeleteTextures(1, &entry->texture);
  entry->texture = 0;
}

void RowTextureCache::clear() {
  for (auto &[row, entry] : rows_) free_entry(&entry);
  rows_.clear();
}

void RowTextureCache::keep_only(int first, int last) {
  for (auto it = rows_.begin(); it != rows_.end();) {
    if (it->first < first || it->first >= last) {
      free_entry(&it->second);
      it = rows_.erase(it);
    } else {
      ++it;
    }
  }
}

bool RowTextureCache::render(gcn::Graphics *graphics, Entry *entry, int y, int width, int height,
                             const std::function<void()> &draw_texts) {
  if (!framebuffer_) glGenFramebuffers(1, &framebuffer_);
  if (!framebuffer_) return false;
  if (!entry->texture || entry->width != width || entry->height != height) {
    free_entry(entry);
    glPushAttrib(GL_TEXTURE_BIT);
    glGenTextures(1, &entry->texture);
    glBindTexture(GL_TEXTURE_2D, entry->texture);
    // Texel for pixel: the quad covers the band exactly, so nothing is filtered.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glPopAttrib();
    entry->width = width;
    entry->height = height;
  }

  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, entry->texture, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return false;
  }

  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_VIEWPORT_BIT | GL_SCISSOR_BIT | GL_ENABLE_BIT | GL_TRANSFORM_BIT |
               GL_CURRENT_BIT | GL_TEXTURE_BIT);
  glViewport(0, 0, width, height);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // The texture stands where the band stands in the window, so the texts land in it
  // at the window coordinates the graphics and the fonts give them.
  const gcn::ClipRectangle &clip = graphics->getCurrentClipArea();
  const double left = clip.xOffset;
  const double top = clip.yOffset + y;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(left, left + width, top + height, top, -1.0, 1.0);
  // Colours multiplied by coverage, and coverage itself as alpha: laid over the
  // screen later, the row gives what the glyphs drawn there would have given.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  draw_texts();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  textures_drawn_++;
  return true;
}

void RowTextureCache::draw(gcn::Graphics *graphics, int row, const std::string &key, int y, int width,
                           int height, const std::function<void()> &draw_texts) {
  if (!unavailable_ && !framebuffers_available()) unavailable_ = true;
  if (unavailable_ || direct_ || width <= 0 || height <= 0) {
    direct_draws_++;
    draw_texts();
    return;
  }
  Entry &entry = rows_[row];
  if (!entry.texture || entry.key != key || entry.width != width || entry.height != height) {
    entry.key.clear();
    if (!render(graphics, &entry, y, width, height, draw_texts)) {
      // This driver's framebuffer does not take the texture: straight to the screen
      // from now on.
      clear();
      unavailable_ = true;
      direct_draws_++;
      draw_texts();
      return;
    }
    entry.key = key;
  }
  const gcn::ClipRectangle &clip = graphics->getCurrentClipArea();
  draw_quad(entry.texture, static_cast<float>(clip.xOffset), static_cast<float>(clip.yOffset + y),
            static_cast<float>(width), static_cast<float>(height));
}
