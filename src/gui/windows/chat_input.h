// The chat strip at the bottom of the screen: a row of eight chat-tab buttons, each
// with a small close button, and the one-line input field below them. It collects
// the typed line and hands it to the chat routing (script/console/chat_routing.h)
// and the history, recalls the history with Up and Down, completes words with Tab
// and pastes the clipboard. What a submitted line does is the routing's business.
//
// The state of the tab buttons (which show, their captions, which is selected and
// which are marked unread) is the chat store's record (script/chat/chat.h), not one
// instance's: it is there before the first GUI and without one, and a rebuilt GUI
// finds the buttons as the old one left them. The live strip's widgets follow that
// record every frame and at once when the store tells of a change.
#pragma once

#include <guichan/actionlistener.hpp>
#include <guichan/keylistener.hpp>
#include <guichan/widgets/button.hpp>
#include <guichan/widgets/container.hpp>

#include <string>

#include "gui/kmbutton.h"
#include "gui/truetypefont.h"
#include "gui/utf8textfield.h"
#include "gui/windows/window_shell.h"
#include "script/chat/chat.h"

// The history index that Up stops at.
constexpr int CHAT_HISTORY_LAST = 1023;
// A pasted text is split into at most this many lines of this many characters.
constexpr int CHAT_PASTE_LINES = 3;
constexpr int CHAT_PASTE_WIDTH = 64;
// Completion leaves a longer line alone.
constexpr int CHAT_COMPLETE_MAX = 250;
// At most this many room names are offered; more matching names are not listed.
constexpr int CHAT_COMPLETE_PLAYERS = 32;

class ChatInput : public WindowShell, public gcn::ActionListener, public gcn::KeyListener {
 public:
  // Builds the container (option "width" - 200 by 56), the fonts, the field and the
  // 16 buttons; the container is added to top only when the strip opens.
  explicit ChatInput(gcn::Container *top);
  ~ChatInput() override;

  // Adds the container at (5, "height" - 80), shows and focuses the field; nothing
  // when open.
  void open() override;
  // Removes the container (the field keeps its text); nothing when closed.
  void close() override;

  bool isInputFocused() const;
  // Hides the field alone (a click into the scene); the tab row stays.
  void hideInput();
  // Shows and focuses the field with the caret at byte 1; only while open.
  void focusInput();
  // Enter: the field's text to the chat routing with the current tab and to the
  // history; the field emptied and hidden, the history index back to 0.
  void submit();
  // Shows and focuses the field with the text and the caret at its end.
  void setInputText(const char *text);
  // Clipboard text: inserted at the caret (nothing removed). One line stays in the
  // field; two or three lines (split at line ends and wrapped at 64 characters) are
  // each submitted and kept in the history, then the field's own line is submitted.
  void pasteText(const char *text);
  // Tab: completes the word before the caret (see chat_input.cpp).
  void completeChatInput();

  // The tab buttons' action ("tab%i" selects, "close%i" closes) and the field's
  // keys (paste, Tab, Up, Down).
  void action(const gcn::ActionEvent &event) override;
  void keyPressed(gcn::KeyEvent &event) override;

  // Brings the widgets in line with the tab record: visibility, captions, fonts,
  // colours and the row's layout. Runs every frame and after every change.
  void layoutTabs();

  gcn::UTF8TextField &field() { return field_; }
  gcn::Container &container() { return container_; }
  gcn::Button &tabButton(int i) { return tabs_[i]; }
  KMButton &closeButton(int i) { return closes_[i]; }
  TrueTypeFont &unreadFont() { return unread_font_; }
  TrueTypeFont &tabFont() { return tab_font_; }
  int historyIndex() const { return history_index_; }

 private:
  void showField(bool focus);
  void submitLine(const char *line);

  // The container whose logic step keeps the buttons in line with the record.
  class Strip : public gcn::Container {
   public:
    explicit Strip(ChatInput &owner) : owner_(owner) {}
    void logic() override;

   private:
    ChatInput &owner_;
  };

  Strip container_;
  TrueTypeFont unread_font_;
  TrueTypeFont tab_font_;
  gcn::UTF8TextField field_;
  gcn::Button tabs_[CHAT_TAB_BUTTONS];
  KMButton closes_[CHAT_TAB_BUTTONS];
  int history_index_ = 0;
};

// Fills chat_events: the live strip follows the store's tab buttons at once.
void install_chat_strip();
