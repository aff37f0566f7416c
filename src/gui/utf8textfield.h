// The chat line's text field: a TextInputField whose caret moves and erases by
// whole UTF-8 code points, so a multi-byte character is never split. Text arrives
// only through text events (TextInputField inserts it); printable keys insert
// nothing.
#pragma once

#include <cstddef>
#include <string>

#include "gui/textinput/text_fields.h"

// Code-point steps over a UTF-8 byte string, by byte position. A byte that starts
// no whole code point (a stray continuation byte, a cut or overlong sequence) is a
// step of its own: the caret passes it and Delete or Backspace erases it one byte
// at a time, so text that is not valid UTF-8 can still be walked and emptied.
// Nothing here throws.
class Utf8Stepper {
 public:
  // Where the code point that ends at pos starts (0 stays 0).
  std::size_t previous(const std::string &text, std::size_t pos) const;
  // Where the code point that starts at pos ends (the end stays the end).
  std::size_t next(const std::string &text, std::size_t pos) const;
  // Erases the code point that starts at pos; returns pos.
  std::size_t erase(std::string &text, std::size_t pos) const;
};

namespace gcn {

class UTF8TextField : public TextInputField {
 public:
  explicit UTF8TextField(const std::string &text = "");

  // By key value:
  // - Home, or Ctrl+A: the caret to the start; End, or Ctrl+E: to the end;
  // - Enter: the field's action event;
  // - Escape, or Ctrl+U: the text cleared and the caret at 0, with no action event;
  // - Delete, Backspace, Left and Right: one code point;
  // - anything else: nothing.
  // SDL2 reports Ctrl+A as the key 'a' with control held, not as the control
  // character 1; both forms are taken (likewise 5 for Ctrl+E and 21 for Ctrl+U).
  // Every key but Tab is consumed.
  void keyPressed(KeyEvent &event) override;
  // The library's press alone: the caret where the click falls. The chat line holds
  // a message being written, which a click corrects rather than replaces.
  void mousePressed(MouseEvent &event) override;

 private:
  Utf8Stepper stepper_;
};

}  // namespace gcn
