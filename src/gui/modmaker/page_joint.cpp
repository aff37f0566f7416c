// The Joint page: the shown joint's values ("Joint Mod" fields) and its trigger.
// Not built yet: the page is an empty container with its tab, and its operations
// do nothing.
#include "gui/modmaker/modmaker.h"

void ModMaker::buildJointPage() {}
void ModMaker::showJoint(int) {}
void ModMaker::applyJointParam(int, int, float) {}
void ModMaker::jointFieldWheel(gcn::MouseEvent &, int) {}
bool ModMaker::jointTriggerAction(const gcn::ActionEvent &) { return false; }
