// The Joint Objects page: the 16 hinges between environment objects. Not built
// yet: the page is an empty container with its tab, and its operations do nothing.
#include "gui/modmaker/modmaker.h"

void ModMaker::buildJointObjectPage() {}
void ModMaker::showJointObject(int) {}
void ModMaker::jointObjectAction(const gcn::ActionEvent &) {}
void ModMaker::jointObjectFocusGained(const gcn::Event &) {}
void ModMaker::jointObjectFocusLost(const gcn::Event &) {}
void ModMaker::jointObjectKeyReleased(gcn::KeyEvent &) {}
void ModMaker::jointObjectWheel(gcn::MouseEvent &, int) {}
