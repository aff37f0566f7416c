// Typed text as the widget library sees it. SDL2 reports text (composed and
// non-ASCII characters included) apart from the keys, as UTF-8 text events; the
// input back end queues each one as a TextInput, the GUI hands it on as a TextEvent
// to TextListener objects, and the text widgets insert text only from these.
#pragma once

#include <guichan/inputevent.hpp>

// The longest text one record holds, in bytes (SDL's text event holds 31 and a
// terminating zero). Longer text is cut, even inside a UTF-8 sequence.
constexpr int TEXT_INPUT_MAX_BYTES = 31;

// One queued text input.
struct TextInput {
  enum { TEXT_ENTERED = 0 };

  TextInput() = default;
  TextInput(int type, const char *text, int time_stamp);

  void setType(int type) { type_ = type; }
  int getType() const { return type_; }
  // Copies at most TEXT_INPUT_MAX_BYTES bytes of the text and terminates it (null:
  // empty).
  void setText(const char *text);
  const char *getText() const { return text_; }
  int getTimeStamp() const { return time_stamp_; }

 private:
  int type_ = TEXT_ENTERED;
  char text_[TEXT_INPUT_MAX_BYTES + 1] = {};
  int time_stamp_ = 0;
};

// A text input on its way to the listeners: the source widget, the modifier state
// and the consumed mark are the library's input event's.
class TextEvent : public gcn::InputEvent {
 public:
  enum { TEXT_ENTERED = 0 };

  TextEvent(gcn::Widget *source, bool shift, bool control, bool alt, bool meta, int type,
            const char *text, int time_stamp);

  int getType() const { return type_; }
  const char *getText() const { return text_; }
  int getTimeStamp() const { return time_stamp_; }

 private:
  int type_;
  char text_[TEXT_INPUT_MAX_BYTES + 1];
  int time_stamp_;
};

class TextListener {
 public:
  virtual ~TextListener() = default;
  virtual void textInput(TextEvent &) {}
};
