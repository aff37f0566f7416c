// The Objects page: the 128 environment objects of the live world definition, one
// shown at a time. Not built yet: the page is an empty container with its tab, and
// its operations do nothing.
#include "gui/modmaker/modmaker.h"

void ModMaker::buildObjectsPage() {}
void ModMaker::showEnvObject(int) {}
void ModMaker::objectsAction(const gcn::ActionEvent &) {}
void ModMaker::objectFieldFocusGained(const gcn::Event &) {}
void ModMaker::objectFieldFocusLost(const gcn::Event &) {}
void ModMaker::objectFieldEnter(gcn::KeyEvent &) {}
void ModMaker::objectFieldWheel(gcn::MouseEvent &, int) {}
