// The Body II page: the shown body part's flags, trigger, trigger colour and sound
// and the hands' grip sizes ("Badv Mod" fields; gripLabels and bodyAdvFields 4..6
// show only for the hands). Not built yet: the page is an empty container with its
// tab, and its operations do nothing.
#include "gui/modmaker/modmaker.h"

void ModMaker::buildBodyFlagsPage() {}
void ModMaker::applyBodyAdvField(int, int, float) {}
void ModMaker::wheelBodyAdvField(gcn::MouseEvent &, int) {}
bool ModMaker::bodyFlagsAction(const gcn::ActionEvent &) { return false; }
