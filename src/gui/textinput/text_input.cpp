/*
 * Fills the fixed text buffers of queued inputs and of events through one bounded copy, so both
 * cut and terminate text alike.
 */
#include "gui/textinput/text_input.h"

#include <cstring>

namespace {

void copy_text(char (&to)[TEXT_INPUT_MAX_BYTES + 1], const char *text) {
  // Zeroing all 32 bytes supplies the terminator: at most 31 are copied, so the last stays zero.
  std::memset(to, 0, sizeof to);
  if (!text) return;
  std::size_t n = strnlen(text, TEXT_INPUT_MAX_BYTES);
  std::memcpy(to, text, n);
}

}  // namespace

TextInput::TextInput(int type, const char *text, int time_stamp)
    : type_(type), time_stamp_(time_stamp) {
  setText(text);
}

void TextInput::setText(const char *text) { copy_text(text_, text); }

TextEvent::TextEvent(gcn::Widget *source, bool shift, bool control, bool alt, bool meta,
                     int type, const char *text, int time_stamp)
    : gcn::InputEvent(source, shift, control, alt, meta), type_(type), time_stamp_(time_stamp) {
  copy_text(text_, text);
}
