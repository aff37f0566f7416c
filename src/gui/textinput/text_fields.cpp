#include "gui/textinput/text_fields.h"

#include <guichan/key.hpp>
#include <guichan/keyevent.hpp>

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

void TextInputField::textInput(TextEvent &event) {
  const char *text = event.getText();
  if (!*text) return;
  if (mCaretPosition > mText.size()) mCaretPosition = mText.size();
  std::size_t bytes = std::strlen(text);
  mText.insert(mCaretPosition, text, bytes);
  mCaretPosition += bytes;
  fixScroll();
}

void TextInputField::keyPressed(gcn::KeyEvent &event) {
  if (!inserts_character(event.getKey())) {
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
