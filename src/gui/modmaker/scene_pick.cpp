// Picking and dragging in the 3D view through the scene catcher. Not built yet: a
// press or a drag on the catcher does nothing (its release still counts clicks).
#include "gui/modmaker/modmaker.h"

void ModMaker::mousePressed(gcn::MouseEvent &) {}
void ModMaker::mouseDragged(gcn::MouseEvent &) {}
