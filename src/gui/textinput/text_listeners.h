// The text listeners of each widget. The packaged widget library keeps no text
// listeners, so the list of a widget lives here, keyed by the widget. A death
// listener on every widget with a list drops the list when the widget is deleted,
// so a later widget at the same address starts without one.
#pragma once

#include <list>

namespace gcn {
class Widget;
}
class TextListener;

// Appends the listener to the widget's list (a listener already there is not added
// twice). Null widgets or listeners are ignored.
void add_text_listener(gcn::Widget *widget, TextListener *listener);
// Removes the listener from the widget's list; one that is not there is ignored.
void remove_text_listener(gcn::Widget *widget, TextListener *listener);
// A copy of the widget's list, in the order added (empty for a widget without one).
std::list<TextListener *> text_listeners_of(const gcn::Widget *widget);
// The number of widgets that have a list now.
int text_listener_widget_count();
