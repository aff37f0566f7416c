// The Body page: the fighter pair ("You", "Ziz": playerRadios) and the shown body
// part's values ("Body Mod" fields). Not built yet: the page is an empty container
// with its tab, and its operations do nothing.
#include "gui/modmaker/modmaker.h"

void ModMaker::buildBodyPage() {}
void ModMaker::refreshBody(int) {}
void ModMaker::applyBodyField(int, int, float) {}
void ModMaker::wheelBodyField(gcn::MouseEvent &, int) {}
