// The Body Score and Joint Score pages: points per body part and joint, and the
// point threshold. Not built yet: the pages are empty containers with their tabs;
// the labels and fields the Rules page and the dispatch reach stay null.
#include "gui/modmaker/modmaker.h"

void ModMaker::buildBodyScorePage() {}
void ModMaker::buildJointScorePage() {}
