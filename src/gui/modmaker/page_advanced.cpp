// The "Adv " page: the shown object's advanced values (fields 0..8) and the
// advanced rules (fields 9..17: a fighter's start pose, the thresholds), with the
// mod-upgrade button. Not built yet: the page is an empty container with its tab,
// its operations do nothing, and the widgets the shell and the Rules page read
// (advancedFields, positionRadios, upgradeModButton) stay null.
#include "gui/modmaker/modmaker.h"

void ModMaker::buildAdvancedPage() {}
void ModMaker::advancedAction(const gcn::ActionEvent &) {}
void ModMaker::advancedFieldFocusGained(const gcn::Event &) {}
void ModMaker::advancedFieldFocusLost(const gcn::Event &) {}
void ModMaker::advancedFieldEnter(gcn::KeyEvent &) {}
void ModMaker::advancedFieldWheel(gcn::MouseEvent &, int) {}
