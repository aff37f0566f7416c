// The Console page: the mod reader's messages of the last rebuild, copied in by
// each commit (modmaker.cpp). Text typed into the box is never read.
#include "gui/modmaker/modmaker.h"

void ModMaker::buildConsolePage() {
  consoleBox.setId("console");
  consoleBox.setActionEventId("console");
  consoleBox.setBaseColor(editor_field_colour());
  consoleBox.addFocusListener(this);
  place(pages[PAGE_CONSOLE], &consoleBox, 0, 5);
}
