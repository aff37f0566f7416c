// The mod editor; a placeholder until it is built. The GUI manager creates and
// deletes a ModMaker with the windows and opens and closes it through the three
// calls below, which do nothing: the editor is never open.
#pragma once

#include "render/render.h"

namespace gcn {
class Container;
}

// The editor's "Wireframe Mode" check box is render_view.wireframe (render/render.h):
// while set, the renderers draw the scene passes with polygons as lines. Always
// false until the editor exists.

class ModMaker {
 public:
  // top: the GUI's top container, kept and never touched on deletion.
  explicit ModMaker(gcn::Container *top) : top_(top) {}
  ModMaker(const ModMaker &) = delete;
  ModMaker &operator=(const ModMaker &) = delete;
  gcn::Container *top() const { return top_; }

 private:
  gcn::Container *top_;
};

void openModMaker();
void closeModMaker();
bool isModMakerOpen();
