#include "gui/textinput/text_gui.h"

#include <guichan/focushandler.hpp>
#include <guichan/widget.hpp>

#include "gui/textinput/gui_exception.h"
#include "gui/textinput/sdl2_input.h"
#include "gui/textinput/text_listeners.h"

namespace {

void deliver(TextListener *listener, TextEvent &event) {
  if (event.getType() != TextEvent::TEXT_ENTERED) GUI_THROW("Unknown text event type.");
  listener->textInput(event);
}

}  // namespace

void TextGui::logic() {
  takeInput();
  mTop->logic();
}

void TextGui::takeInput() {
  if (!mTop) GUI_THROW("No top widget set");
  handleModalFocus();
  handleModalMouseInputFocus();
  if (!mInput) return;
  mInput->_pollInput();
  auto *input = dynamic_cast<Sdl2Input *>(mInput);
  if (!input) {
    // The library's other back ends queue no text and keep no order between keys
    // and the mouse.
    handleKeyInput();
    handleMouseInput();
    return;
  }
  // Each handler takes the run of its kind at the head of the queue (Sdl2Input), so
  // the three in turn, again and again, take everything in the order it came.
  while (!input->isEmpty()) {
    handleKeyInput();
    handleMouseInput();
    handleTextInput();
  }
}

void TextGui::addGlobalTextListener(TextListener *listener) { mTextListeners.push_back(listener); }

void TextGui::removeGlobalTextListener(TextListener *listener) { mTextListeners.remove(listener); }

void TextGui::handleTextInput() {
  auto *input = dynamic_cast<Sdl2Input *>(mInput);
  if (!input) return;
  while (!input->isTextQueueEmpty()) {
    TextInput text = input->dequeueTextInput();
    TextEvent global(nullptr, mShiftPressed, mControlPressed, mAltPressed, mMetaPressed,
                     text.getType(), text.getText(), text.getTimeStamp());
    distributeTextEventToGlobalTextListeners(global);
    if (global.isConsumed()) continue;
    gcn::Widget *focused = mFocusHandler->getFocused();
    if (!focused) continue;
    TextEvent event(getTextEventSource(), mShiftPressed, mControlPressed, mAltPressed,
                    mMetaPressed, text.getType(), text.getText(), text.getTimeStamp());
    if (!focused->isFocusable())
      mFocusHandler->focusNone();
    else
      distributeTextEvent(event);
  }
}

void TextGui::distributeTextEventToGlobalTextListeners(TextEvent &event) {
  // A copy: a listener may add or remove global listeners.
  std::list<TextListener *> listeners = mTextListeners;
  for (TextListener *listener : listeners) {
    deliver(listener, event);
    if (event.isConsumed()) break;
  }
}

gcn::Widget *TextGui::getTextEventSource() {
  gcn::Widget *widget = mFocusHandler->getFocused();
  while (widget && widget->_getInternalFocusHandler() &&
         widget->_getInternalFocusHandler()->getFocused())
    widget = widget->_getInternalFocusHandler()->getFocused();
  return widget;
}

void TextGui::distributeTextEvent(TextEvent &event) {
  gcn::Widget *widget = event.getSource();
  if (!widget) return;
  if (mFocusHandler->getModalFocused() && !widget->isModalFocused()) return;
  if (mFocusHandler->getModalMouseInputFocused() && !widget->isModalMouseInputFocused()) return;

  // A listener may delete widgets; the walk ends at one that is gone.
  while (gcn::Widget::widgetExists(widget)) {
    gcn::Widget *parent = widget->getParent();
    if (widget->isEnabled()) {
      // A copy: a listener may change the widget's list.
      for (TextListener *listener : text_listeners_of(widget)) deliver(listener, event);
    }
    // The parent as it was before the listeners ran, if it still exists.
    widget = parent;
    if (!widget || !gcn::Widget::widgetExists(widget)) break;
    if (mFocusHandler->getModalFocused() && !widget->isModalFocused()) break;
  }
}
