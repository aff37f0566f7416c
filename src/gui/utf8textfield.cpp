/*
 * Edits a line of UTF-8 text from key presses. The stepper finds code-point boundaries by trying
 * to decode; the field maps each key to an action, applies the stepper to its text and caret, then
 * lets the scroll follow. Positions are byte offsets throughout, not character counts.
 */
#include "gui/utf8textfield.h"

#include <guichan/key.hpp>
#include <guichan/keyevent.hpp>
#include <utf8.h>

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The end of the code point that starts at pos, or 0 when none starts there. The
// decoder reports a bad sequence by throwing; it stops here.
std::size_t decoded_end(const std::string &text, std::size_t pos) {
  auto it = text.begin() + static_cast<std::ptrdiff_t>(pos);
  try {
    utf8::next(it, text.end());
  } catch (const utf8::exception &) {
    return 0;
  }
  return static_cast<std::size_t>(it - text.begin());
}

}  // namespace

std::size_t Utf8Stepper::previous(const std::string &text, std::size_t pos) const {
  if (pos > text.size()) pos = text.size();
  if (pos == 0) return 0;
  // A code point is at most 4 bytes: its lead byte is at most 3 continuation bytes
  // back.
  std::size_t start = pos - 1;
  // With "a" and a two-byte character, pos 3 starts at byte 2, a continuation, and backs up to the
  // lead at 1, which decodes to end 3.
  while (start > 0 && pos - start < 4 && is_continuation(static_cast<unsigned char>(text[start])))
    --start;
  // A decode that ends elsewhere means a stray byte: after "a" and a lone 0x80, pos 2 backs up to
  // 0, but "a" ends at 1, so the step is one byte.
  if (decoded_end(text, start) == pos) return start;
  return pos - 1;
}

std::size_t Utf8Stepper::next(const std::string &text, std::size_t pos) const {
  if (pos >= text.size()) return text.size();
  std::size_t end = decoded_end(text, pos);
  // 0 can mark failure because a successful decode ends past pos.
  return end ? end : pos + 1;
}

std::size_t Utf8Stepper::erase(std::string &text, std::size_t pos) const {
  if (pos >= text.size()) return pos;
  text.erase(pos, next(text, pos) - pos);
  return pos;
}

namespace gcn {

namespace {

constexpr int CTRL_A = 1, CTRL_E = 5, CTRL_U = 21;

int key_action(const KeyEvent &event) {
  int value = event.getKey().getValue();
  if (event.isControlPressed()) {
    if (value == 'a') return CTRL_A;
    if (value == 'e') return CTRL_E;
    if (value == 'u') return CTRL_U;
  }
  return value;
}

}  // namespace

UTF8TextField::UTF8TextField(const std::string &text) : TextInputField(text) {}

void UTF8TextField::keyPressed(KeyEvent &event) {
  // The stepper's result and the erase position depend on the caret, so one beyond the text is
  // pulled back first.
  if (mCaretPosition > mText.size()) mCaretPosition = static_cast<unsigned>(mText.size());
  switch (key_action(event)) {
    case Key::HOME:
    case CTRL_A:
      mCaretPosition = 0;
      break;
    case Key::END:
    case CTRL_E:
      mCaretPosition = static_cast<unsigned>(mText.size());
      break;
    case Key::ENTER:
      distributeActionEvent();
      break;
    case Key::ESCAPE:
    case CTRL_U:
      mCaretPosition = 0;
      mText.clear();
      break;
    case Key::DELETE:
      stepper_.erase(mText, mCaretPosition);
      break;
    case Key::BACKSPACE:
      if (mCaretPosition > 0) {
        // The caret moves first; the erase then takes the code point it has just stepped over.
        mCaretPosition = static_cast<unsigned>(stepper_.previous(mText, mCaretPosition));
        stepper_.erase(mText, mCaretPosition);
      }
      break;
    case Key::LEFT:
      mCaretPosition = static_cast<unsigned>(stepper_.previous(mText, mCaretPosition));
      break;
    case Key::RIGHT:
      mCaretPosition = static_cast<unsigned>(stepper_.next(mText, mCaretPosition));
      break;
    default:
      break;
  }
  // Tab stays unconsumed so that the library can still move the focus with it.
  if (event.getKey().getValue() != Key::TAB) event.consume();
  fixScroll();
}

void UTF8TextField::mousePressed(MouseEvent &event) { TextField::mousePressed(event); }

}  // namespace gcn
