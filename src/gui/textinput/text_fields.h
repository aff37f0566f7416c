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

// A click into the field selects its whole text, as text fields do elsewhere: what
// is typed next takes its place (a number field's old value is not kept in front of
// the new one), Backspace or Delete erases it, and a key that moves the caret
// lets it go. The selection holds while the field has the keyboard and its text is
// the text selected.
class TextInputField : public gcn::TextField, public TextListener {
 public:
  TextInputField();
  explicit TextInputField(const std::string &text);
  ~TextInputField() override;

  // Inserts the text at the caret (in place of the selected text) and moves the
  // caret past it (by its bytes); the event is not consumed, so the containers
  // above still hear it.
  void textInput(TextEvent &event) override;
  // The library's keys (the caret steps and erases one byte; with the text
  // selected, Backspace and Delete erase it all); printable keys insert nothing.
  // Every key but Tab is consumed.
  void keyPressed(gcn::KeyEvent &event) override;
  // The library's press (focus, caret), then the whole text selected.
  void mousePressed(gcn::MouseEvent &event) override;
  // The library's field, the selected text under a highlight.
  void draw(gcn::Graphics *graphics) override;

  // Selects the whole text, the caret at its end.
  void selectAll();
  // True while the whole text is selected (and the field has the keyboard).
  bool isAllSelected() const;

 private:
  // Drops the selection; true when there was one.
  bool dropSelection();

  bool selected_ = false;
  std::string selected_text_;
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
