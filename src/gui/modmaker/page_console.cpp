// The Console page: the mod reader's messages of the last rebuild, copied in by
// each commit (modmaker.cpp). Text typed into the box is never read. The box stands
// in a view that scrolls it: its long lines would reach past the page.
#include "gui/modmaker/modmaker.h"

void ModMaker::buildConsolePage() {
  consoleBox.setId("console");
  consoleBox.setActionEventId("console");
  consoleBox.setBaseColor(editor_field_colour());
  consoleBox.addFocusListener(this);
  consoleView.setContent(&consoleBox);
  consoleView.setOpaque(false);
  consoleView.setFrameSize(0);
  place(pages[PAGE_CONSOLE], &consoleView, 0, 5);
}
