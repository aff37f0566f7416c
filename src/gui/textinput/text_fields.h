// The text field and text box of every window. Each is a text listener of itself:
// typed text arrives only as text events, so every character arrives once, composed
// and non-ASCII ones included. Their key handlers keep the library's editing and
// navigation keys but insert no printable key (the library's own would insert the
// key's unshifted character as well).
#pragma once

#include <guichan/widgets/textbox.hpp>
#include <guichan/widgets/textfield.hpp>

#include <string>

#include "gui/textinput/text_input.h"

class TextInputField : public gcn::TextField, public TextListener {
 public:
  TextInputField();
  explicit TextInputField(const std::string &text);
  ~TextInputField() override;

  // Inserts the text at the caret and moves the caret past it (by its bytes); the
  // event is not consumed, so the containers above still hear it.
  void textInput(TextEvent &event) override;
  // The library's keys (the caret steps and erases one byte); printable keys
  // insert nothing. Every key but Tab is consumed.
  void keyPressed(gcn::KeyEvent &event) override;
};

class TextInputBox : public gcn::TextBox, public TextListener {
 public:
  TextInputBox();
  explicit TextInputBox(const std::string &text);
  ~TextInputBox() override;

  // While editable: inserts the text into the caret row at the caret column, moves
  // the column past it, grows the box, scrolls to the caret and consumes the
  // event. A box that is not editable takes no text.
  void textInput(TextEvent &event) override;
  // The library's keys (Tab inserts four blanks when editable); printable keys
  // insert nothing.
  void keyPressed(gcn::KeyEvent &event) override;
};
