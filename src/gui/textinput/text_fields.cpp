/*
 * Edits text in a one-line field and a multi-line box from two separate events: text events insert
 * at the caret, while key events erase, navigate or are swallowed when the key is printable. Both
 * widgets register as their own text listener on construction and unregister on destruction. The
 * field also keeps a select-all state, set by a left click, which the next insertion, erasing key
 * or caret key ends through dropSelection.
 */
#include "gui/textinput/text_fields.h"

#include <guichan/font.hpp>
#include <guichan/graphics.hpp>
#include <guichan/key.hpp>
#include <guichan/keyevent.hpp>
#include <guichan/mouseevent.hpp>

#include <algorithm>
#include <cstring>

#include "gui/textinput/text_listeners.h"

namespace {

// The keys the library's text widgets would insert as characters.
bool inserts_character(const gcn::Key &key) {
  return key.isCharacter() && key.getValue() != gcn::Key::TAB;
}

}  // namespace

TextInputField::TextInputField() { add_text_listener(this, this); }

TextInputField::TextInputField(const std::string &text) : gcn::TextField(text) {
  add_text_listener(this, this);
}

TextInputField::~TextInputField() { remove_text_listener(this, this); }

// Compares against the text saved by selectAll, so text changed by other means ends the selection
// without any notice to this class.
bool TextInputField::isAllSelected() const { return selected_ && isFocused() && mText == selected_text_; }

void TextInputField::selectAll() {
  selected_ = !mText.empty();
  selected_text_ = mText;
  mCaretPosition = static_cast<unsigned int>(mText.size());
  fixScroll();
}

bool TextInputField::dropSelection() {
  const bool was = isAllSelected();
  selected_ = false;
  selected_text_.clear();
  return was;
}

// The library's handler runs first, so that selectAll has the last word on the caret position.
void TextInputField::mousePressed(gcn::MouseEvent &event) {
  gcn::TextField::mousePressed(event);
  if (event.getButton() == gcn::MouseEvent::LEFT) selectAll();
}

void TextInputField::draw(gcn::Graphics *graphics) {
  gcn::TextField::draw(graphics);
  if (!isAllSelected()) return;
  // Over the text, within the border, in the library's selection colour at half
  // strength: the text stays readable through it.
  gcn::Color mark = getSelectionColor();
  mark.a = 128;
  // With text 150 pixels wide scrolled by 60 in a field 100 wide, right is min(91, 99) = 91 and
  // the mark covers 90 pixels from x = 1.
  const int right = std::min(1 + getFont()->getWidth(mText) - mXScroll, getWidth() - 1);
  if (right <= 1) return;
  graphics->setColor(mark);
  graphics->fillRectangle(gcn::Rectangle(1, 1, right - 1, getHeight() - 2));
}

void TextInputField::textInput(TextEvent &event) {
  const char *text = event.getText();
  if (!*text) return;
  if (dropSelection()) {
    mText.clear();
    mCaretPosition = 0;
  }
  // std::string::insert throws when the position lies past the end, so a stale caret is pulled
  // back first.
  if (mCaretPosition > mText.size()) mCaretPosition = mText.size();
  std::size_t bytes = std::strlen(text);
  mText.insert(mCaretPosition, text, bytes);
  mCaretPosition += bytes;
  fixScroll();
}

void TextInputField::keyPressed(gcn::KeyEvent &event) {
  if (!inserts_character(event.getKey())) {
    const int key = event.getKey().getValue();
    const bool erases = key == gcn::Key::BACKSPACE || key == gcn::Key::DELETE;
    const bool moves = key == gcn::Key::LEFT || key == gcn::Key::RIGHT || key == gcn::Key::HOME ||
                       key == gcn::Key::END || key == gcn::Key::UP || key == gcn::Key::DOWN;
    // A modifier pressed before a capital letter keeps the selection for it.
    if (erases || moves) {
      // dropSelection stands first in the condition so that caret keys drop the selection too;
      // with nothing selected, the key goes on to the library.
      if (dropSelection() && erases) {
        mText.clear();
        mCaretPosition = 0;
        fixScroll();
        event.consume();
        return;
      }
    }
    gcn::TextField::keyPressed(event);
    return;
  }
  event.consume();
  fixScroll();
}

TextInputBox::TextInputBox() { add_text_listener(this, this); }

TextInputBox::TextInputBox(const std::string &text) : gcn::TextBox(text) {
  add_text_listener(this, this);
}

TextInputBox::~TextInputBox() { remove_text_listener(this, this); }

void TextInputBox::textInput(TextEvent &event) {
  const char *text = event.getText();
  if (!*text || !mEditable) return;
  if (mTextRows.empty()) mTextRows.emplace_back();
  if (mCaretRow < 0) mCaretRow = 0;
  if (mCaretRow >= static_cast<int>(mTextRows.size()))
    mCaretRow = static_cast<int>(mTextRows.size()) - 1;
  // The row and column are brought into range before use: column 9 in a 5-byte row becomes 5, and
  // a two-byte character then leaves the caret at 7.
  std::string &row = mTextRows[mCaretRow];
  if (mCaretColumn < 0) mCaretColumn = 0;
  if (mCaretColumn > static_cast<int>(row.size())) mCaretColumn = static_cast<int>(row.size());
  std::size_t bytes = std::strlen(text);
  row.insert(static_cast<std::size_t>(mCaretColumn), text, bytes);
  mCaretColumn += static_cast<int>(bytes);
  adjustSize();
  scrollToCaret();
  event.consume();
}

void TextInputBox::keyPressed(gcn::KeyEvent &event) {
  if (!inserts_character(event.getKey())) {
    gcn::TextBox::keyPressed(event);
    return;
  }
  adjustSize();
  scrollToCaret();
  event.consume();
}
