// The Misc page: resets, removing every object, copying one fighter to the other,
// the camera switch, wireframe and translucency, and the mod message
// (messageField, "Message"). Not built yet: the page is an empty container with its
// tab, its buttons do nothing and messageField stays null.
#include "gui/modmaker/modmaker.h"

void ModMaker::buildMiscPage() {}
bool ModMaker::miscAction(const gcn::ActionEvent &) { return false; }
