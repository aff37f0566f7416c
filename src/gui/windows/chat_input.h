// The chat input line and its tab buttons; a shell until the chat strip is built.
// It opens and closes, is never focused (so the game keeps its keys), and sends
// nothing on submit. What it keeps is the state of the eight tab buttons: which
// show, their captions and their unread marks, which the chat store and its tests
// read.
//
// That state is the program's one chat strip, not one instance's: it is there
// before the first GUI and without one (headless runs, the chat store's tests),
// and a rebuilt GUI finds the buttons as the old one left them, as it did before
// the windows existed. The free functions of gui/gui.h and the manager's forwards
// reach the same buttons.
#pragma once

#include "gui/windows/window_shell.h"

constexpr int CHAT_TAB_BUTTONS = 8;

class ChatInput : public WindowShell {
 public:
  using WindowShell::WindowShell;

  // Never focused: the shell has no input field.
  bool isInputFocused() const { return false; }
  void hideInput() {}
  void focusInput() { note_shell_call("ChatInput::focusInput"); }
  // Sends or runs the typed line; there is none yet.
  void submit() { note_shell_call("ChatInput::submit"); }
  void setInputText(const char *) {}

  // The caption of a tab's button (cut to 255 characters; null empties it); a tab
  // outside 0..7 is ignored.
  static void setTabCaption(int tab, const char *text);
  static const char *tabCaption(int tab);
  // Shows the first hidden button and returns its index, or -1 when all 8 show.
  static int openTab(const char *caption);
  // Hides the tab's button and clears its unread mark.
  static void hideTab(int tab);
  static void selectTab(int tab);
  static int selectedTab();
  static void markTabUnread(int tab);
  static bool tabUnread(int tab);
  static void clearTabUnread(int tab);
  // The number of buttons that show, 0..8.
  static int countTabs();
};
