#include "gui/textinput/text_listeners.h"

#include <guichan/deathlistener.hpp>
#include <guichan/event.hpp>
#include <guichan/widget.hpp>

#include <algorithm>
#include <unordered_map>

namespace {

class Registry : public gcn::DeathListener {
 public:
  std::unordered_map<const gcn::Widget *, std::list<TextListener *>> lists;

  // The widget is being deleted: its own destructor walks its death listeners, so
  // the list goes but the listener stays in the widget's list.
  void death(const gcn::Event &event) override { lists.erase(event.getSource()); }
};

// Never deleted: widgets may still die while the program's statics are destroyed.
Registry &registry() {
  static Registry *r = new Registry;
  return *r;
}

}  // namespace

void add_text_listener(gcn::Widget *widget, TextListener *listener) {
  if (!widget || !listener) return;
  Registry &r = registry();
  auto found = r.lists.find(widget);
  if (found == r.lists.end()) {
    widget->addDeathListener(&r);
    r.lists[widget].push_back(listener);
    return;
  }
  std::list<TextListener *> &list = found->second;
  if (std::find(list.begin(), list.end(), listener) == list.end()) list.push_back(listener);
}

void remove_text_listener(gcn::Widget *widget, TextListener *listener) {
  Registry &r = registry();
  auto found = r.lists.find(widget);
  if (found == r.lists.end()) return;
  found->second.remove(listener);
  if (found->second.empty()) {
    r.lists.erase(found);
    widget->removeDeathListener(&r);
  }
}

std::list<TextListener *> text_listeners_of(const gcn::Widget *widget) {
  Registry &r = registry();
  auto found = r.lists.find(widget);
  return found == r.lists.end() ? std::list<TextListener *>() : found->second;
}

int text_listener_widget_count() { return static_cast<int>(registry().lists.size()); }
