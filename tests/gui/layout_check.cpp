#include "layout_check.h"

#include <GL/glew.h>
#include <cxxabi.h>
#include <guichan/basiccontainer.hpp>
#include <guichan/font.hpp>
#include <guichan/listmodel.hpp>
#include <guichan/widgets/button.hpp>
#include <guichan/widgets/checkbox.hpp>
#include <guichan/widgets/container.hpp>
#include <guichan/widgets/dropdown.hpp>
#include <guichan/widgets/label.hpp>
#include <guichan/widgets/listbox.hpp>
#include <guichan/widgets/radiobutton.hpp>
#include <guichan/widgets/scrollarea.hpp>
#include <guichan/widgets/slider.hpp>
#include <guichan/widgets/tab.hpp>
#include <guichan/widgets/tabbedarea.hpp>
#include <guichan/widgets/textbox.hpp>
#include <guichan/widgets/textfield.hpp>
#include <guichan/widgets/window.hpp>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <typeinfo>

#include "render/fonts.h"
#include "render/text.h"
#include "gui/kmbutton.h"
#include "gui/kmlabel.h"
#include "gui/kmlistbox.h"
#include "gui/truetypefont.h"
#include "sim/colour.h"

namespace {

// The children of any container of the widget library, which keeps them to itself.
struct ChildrenOf : gcn::BasicContainer {
  static const std::list<gcn::Widget *> &of(const gcn::BasicContainer &c) {
    return c.*(&ChildrenOf::mWidgets);
  }
};

// How far a text field has scrolled its text left, which the library keeps to itself.
struct ScrollOf : gcn::TextField {
  static int of(const gcn::TextField &f) { return f.*(&ScrollOf::mXScroll); }
};

constexpr int WINDOW_MARGIN = 2;

struct Rect {
  int x, y, w, h;
  bool intersects(const Rect &o) const {
    return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
  }
};

std::string class_name(const gcn::Widget *w) {
  const char *mangled = typeid(*w).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void *)> plain(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                 std::free);
  return status == 0 && plain ? plain.get() : mangled;
}

std::string caption_of(const gcn::Widget *w) {
  if (auto *b = dynamic_cast<const gcn::Button *>(w)) return b->getCaption();
  if (auto *c = dynamic_cast<const gcn::CheckBox *>(w)) return c->getCaption();
  if (auto *r = dynamic_cast<const gcn::RadioButton *>(w)) return r->getCaption();
  if (auto *l = dynamic_cast<const gcn::Label *>(w)) return l->getCaption();
  if (auto *k = dynamic_cast<const KMLabel *>(w)) return k->getCaption();
  if (auto *win = dynamic_cast<const gcn::Window *>(w)) return win->getCaption();
  return std::string();
}

// A widget named for a report: its class and, where it has one, its caption or id.
std::string describe(const gcn::Widget *w) {
  std::string name = class_name(w);
  const std::string caption = caption_of(w);
  if (!caption.empty()) return name + " \"" + caption + "\"";
  if (auto *t = dynamic_cast<const gcn::TextField *>(w)) {
    if (!t->getText().empty()) return name + " [" + t->getText().substr(0, 24) + "]";
  }
  const std::string &id = const_cast<gcn::Widget *>(w)->getId();
  if (!id.empty()) return name + " #" + id;
  return name;
}

// ---- measuring captions ----

struct Segment {
  int slot;
  int colour_row;  // -1: the font's own colour
  std::string text;
};

// A caption cut where a font code ("~N", when the font allows it) or a colour code
// ("^NN") changes how the glyphs after it are drawn.
std::vector<Segment> segments_of(const std::string &text, int slot, bool font_codes) {
  std::vector<Segment> out;
  Segment cur{slot, -1, {}};
  auto flush = [&] {
    if (!cur.text.empty()) out.push_back(cur);
    cur.text.clear();
  };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (size_t i = 0; i < text.size();) {
    if (font_codes && text[i] == '~' && i + 1 < text.size() && digit(text[i + 1])) {
      flush();
      const int n = text[i + 1] - '0';
      if (n >= 1 && n <= 3) cur.slot = n;
      i += 2;
      continue;
    }
    if (text[i] == '^' && i + 2 < text.size() && digit(text[i + 1]) && digit(text[i + 2])) {
      flush();
      cur.colour_row = (text[i + 1] - '0') * 10 + (text[i + 2] - '0');
      i += 3;
      continue;
    }
    cur.text += text[i++];
  }
  flush();
  return out;
}

struct Measured {
  int width = 0;
  int height = 0;
  std::vector<Segment> segments;
  std::vector<int> widths, heights;
};

int blank_width(int slot, size_t count) {
  if (count == 0) return 0;
  const std::string blanks(count, ' ');
  return static_cast<int>(text_width_markup(slot, blanks.c_str(), static_cast<int>(count)));
}

int slot_height(int slot) { return font_char_size(slot); }

Measured measure(gcn::Font *font, const std::string &text) {
  Measured m;
  if (!font || text.empty()) return m;
  auto *ttf = dynamic_cast<TrueTypeFont *>(font);
  if (!ttf || ttf->isPassword()) {
    m.width = font->getWidth(text);
    m.height = font->getHeight();
    m.segments.push_back({ttf ? ttf->getSlot() : 1, -1, text});
    m.widths.push_back(m.width);
    m.heights.push_back(m.height);
    return m;
  }
  m.segments = segments_of(text, ttf->getSlot(), ttf->hasMarkupFonts());
  for (const Segment &s : m.segments) {
    const int w = static_cast<int>(text_width_markup(s.slot, s.text.c_str(), static_cast<int>(s.text.size())));
    const int h = slot_height(s.slot);
    m.widths.push_back(w);
    m.heights.push_back(h);
    m.width += w;
    m.height = std::max(m.height, h);
  }
  // A caption without a visible glyph still stands in its font's height.
  if (m.segments.empty()) m.height = font->getHeight();
  return m;
}

// Where a widget draws its caption, in its own coordinates, as the widget library
// (or our widget) draws it; false for widgets without a caption.
bool caption_origin(const gcn::Widget *w, const Measured &m, int *x, int *y) {
  const int width = w->getWidth();
  const int height = w->getHeight();
  if (auto *k = dynamic_cast<const KMButton *>(w)) {
    (void)k;
    *x = 0;
    *y = 0;
    return true;
  }
  if (auto *b = dynamic_cast<const gcn::Button *>(w)) {
    *y = height / 2 - w->getFont()->getHeight() / 2;
    switch (b->getAlignment()) {
      case gcn::Graphics::LEFT: *x = static_cast<int>(b->getSpacing()); break;
      case gcn::Graphics::CENTER: *x = width / 2 - m.width / 2; break;
      default: *x = width - static_cast<int>(b->getSpacing()) - m.width; break;
    }
    return true;
  }
  if (dynamic_cast<const gcn::CheckBox *>(w) || dynamic_cast<const gcn::RadioButton *>(w)) {
    *x = height + height / 2 - 2;
    *y = 0;
    return true;
  }
  if (auto *l = dynamic_cast<const gcn::Label *>(w)) {
    *y = height / 2 - w->getFont()->getHeight() / 2;
    switch (l->getAlignment()) {
      case gcn::Graphics::LEFT: *x = 0; break;
      case gcn::Graphics::CENTER: *x = width / 2 - m.width / 2; break;
      default: *x = width - m.width; break;
    }
    return true;
  }
  if (dynamic_cast<const KMLabel *>(w)) {
    *x = 0;
    *y = height / 2 - w->getFont()->getHeight() / 2;
    return true;
  }
  if (auto *win = dynamic_cast<gcn::Window *>(const_cast<gcn::Widget *>(w))) {
    *y = (static_cast<int>(win->getTitleBarHeight()) - w->getFont()->getHeight()) / 2;
    switch (win->getAlignment()) {
      case gcn::Graphics::LEFT: *x = 4; break;
      case gcn::Graphics::CENTER: *x = width / 2 - m.width / 2; break;
      default: *x = width - 4 - m.width; break;
    }
    return true;
  }
  return false;
}

// The room a caption has: the box beside a check box or radio button, the title bar
// of a window, the whole widget otherwise.
void caption_room(const gcn::Widget *w, int *width, int *height) {
  *width = w->getWidth();
  *height = w->getHeight();
  if (dynamic_cast<const gcn::CheckBox *>(w) || dynamic_cast<const gcn::RadioButton *>(w)) {
    *width -= w->getHeight() + w->getHeight() / 2 - 2;
  } else if (auto *win = dynamic_cast<gcn::Window *>(const_cast<gcn::Widget *>(w))) {
    *height = static_cast<int>(win->getTitleBarHeight());
  }
}

// ---- what a widget is ----

bool takes_input(const gcn::Widget *w) {
  if (!w->isEnabled()) return false;
  return w->isFocusable() || dynamic_cast<const gcn::ScrollArea *>(w) ||
         dynamic_cast<const gcn::TabbedArea *>(w) || dynamic_cast<const gcn::Tab *>(w) ||
         dynamic_cast<const gcn::Button *>(w) || dynamic_cast<const gcn::CheckBox *>(w) ||
         dynamic_cast<const gcn::RadioButton *>(w) || dynamic_cast<const gcn::Slider *>(w) ||
         dynamic_cast<const gcn::ListBox *>(w) || dynamic_cast<const gcn::DropDown *>(w) ||
         dynamic_cast<const gcn::TextField *>(w);
}

bool shows_text(const gcn::Widget *w) {
  if (!caption_of(w).empty()) return true;
  if (dynamic_cast<const gcn::Tab *>(w)) return true;
  if (auto *t = dynamic_cast<const gcn::TextField *>(w)) return !t->getText().empty();
  if (auto *t = dynamic_cast<const gcn::TextBox *>(w)) return !t->getText().empty();
  if (auto *l = dynamic_cast<const gcn::ListBox *>(w)) {
    gcn::ListModel *model = const_cast<gcn::ListBox *>(l)->getListModel();
    return model && model->getNumberOfElements() > 0;
  }
  return false;
}

// Widgets that are drawn as one piece although the library builds them of others.
bool is_leaf(const gcn::Widget *w) {
  return !dynamic_cast<const gcn::BasicContainer *>(w) || dynamic_cast<const gcn::DropDown *>(w) ||
         dynamic_cast<const gcn::Tab *>(w);
}

struct Leaf {
  const gcn::Widget *widget;
  Rect rect;   // its own rectangle
  Rect drawn;  // with the frame the library draws around it
  std::string path;
};

class Walker {
 public:
  Walker(int w, int h, bool scrolls) : window_{0, 0, w, h}, scrolls_(scrolls) {}

  std::vector<std::string> faults;

  void window_root(gcn::Widget *root, int x, int y) {
    const std::string path = describe(root);
    // A window's own frame may run off the game's window (one at the top left
    // corner): no widget is cut by that.
    const Rect r{x, y, root->getWidth(), root->getHeight()};
    if (!in_window(r)) fault(path, "lies outside the window", r);
    // A scroll bar scrolls the window it stands in; one standing on its own beside
    // a window is no part of it.
    if (dynamic_cast<gcn::Slider *>(root) || dynamic_cast<gcn::ScrollArea *>(root)) {
      fault(path, "a scroll bar outside every window", r);
    }
    check_caption(root, path);
    std::vector<Leaf> level;
    if (is_leaf(root)) return;
    walk(root, x, y, path, &level, false);
    judge(level);
    if (dynamic_cast<gcn::Window *>(root)) keep_margin(root, x, y, level);
  }

 private:
  Rect window_;
  bool scrolls_;

  bool in_window(const Rect &r) const {
    if (scrolls_) return r.x >= 0 && r.x + r.w <= window_.w;
    return inside(r, window_);
  }

  static bool inside(const Rect &r, const Rect &area) {
    return r.x >= area.x && r.y >= area.y && r.x + r.w <= area.x + area.w && r.y + r.h <= area.y + area.h;
  }

  void fault(const std::string &path, const std::string &what, const Rect &r) {
    char where[96];
    snprintf(where, sizeof where, " at (%i, %i) %i x %i", r.x, r.y, r.w, r.h);
    faults.push_back(path + ": " + what + where);
  }

  // Every visible child of w, whose children area starts at window pixel (x, y) +
  // the area's own offset; leaves join level (null: the caller judges no overlap
  // here). Inside scroll content nothing is held against the window: the content
  // scrolls under the area's view.
  void walk(gcn::Widget *w, int x, int y, const std::string &path, std::vector<Leaf> *level, bool scrolled) {
    auto *container = dynamic_cast<gcn::BasicContainer *>(w);
    if (!container) return;
    const gcn::Rectangle area = w->getChildrenArea();
    const bool scroll = dynamic_cast<gcn::ScrollArea *>(w) != nullptr;
    for (gcn::Widget *c : ChildrenOf::of(*container)) {
      if (!c->isVisible()) continue;
      const std::string child_path = path + " > " + describe(c);
      // What the widget draws: its rectangle and the frame the library draws
      // around it, which its parent's area clips like the rest.
      const int f = static_cast<int>(c->getFrameSize());
      const Rect own{c->getX() - f, c->getY() - f, c->getWidth() + 2 * f, c->getHeight() + 2 * f};
      const Rect abs{x + area.x + c->getX() - f, y + area.y + c->getY() - f, c->getWidth() + 2 * f,
                     c->getHeight() + 2 * f};
      if (!scroll && !inside(own, Rect{0, 0, area.width, area.height})) {
        fault(child_path, "lies outside its parent's area (" + std::to_string(area.width) + " x " +
                              std::to_string(area.height) + ")",
              abs);
      }
      if (!scroll && !scrolled && !in_window(abs)) fault(child_path, "lies outside the window", abs);
      // Overlaps are judged on the widgets' own rectangles: framed buttons that
      // stand edge to edge (the mod editor's figure) share their frame lines.
      const Rect plain{abs.x + f, abs.y + f, abs.w - 2 * f, abs.h - 2 * f};
      check_caption(c, child_path);
      if (auto *sa = dynamic_cast<gcn::ScrollArea *>(c)) {
        if (level) level->push_back({c, plain, abs, child_path});
        if (gcn::Widget *content = sa->getContent()) {
          std::vector<Leaf> inner;
          const gcn::Rectangle view = c->getChildrenArea();
          const int cx = abs.x + view.x + content->getX();
          const int cy = abs.y + view.y + content->getY();
          check_caption(content, child_path + " > " + describe(content));
          walk(content, cx, cy, child_path + " > " + describe(content), &inner, true);
          judge(inner);
        }
        continue;
      }
      if (dynamic_cast<gcn::TabbedArea *>(c)) {
        if (level) level->push_back({c, plain, abs, child_path});
        std::vector<Leaf> inner;
        walk(c, abs.x, abs.y, child_path, &inner, scrolled);
        judge(inner);
        continue;
      }
      if (is_leaf(c)) {
        if (level) level->push_back({c, plain, abs, child_path});
        // A tab's label, or a drop-down's parts: their places, never their overlaps.
        walk(c, abs.x, abs.y, child_path, nullptr, scrolled);
        continue;
      }
      walk(c, abs.x, abs.y, child_path, level, scrolled);
    }
  }

  // Every widget of a window (its frame included) at least WINDOW_MARGIN pixels
  // within the window's area on the left, the right and the bottom: one closer
  // touches the border the window draws around its area, one beyond is cut by it.
  // Under the title bar a widget may stand close.
  void keep_margin(gcn::Widget *window, int x, int y, const std::vector<Leaf> &level) {
    const gcn::Rectangle a = window->getChildrenArea();
    const Rect area{x + a.x, y + a.y, a.width, a.height};
    for (const Leaf &leaf : level) {
      const Rect &r = leaf.drawn;
      const char *side = r.x < area.x + WINDOW_MARGIN                       ? "left"
                         : r.x + r.w > area.x + area.w - WINDOW_MARGIN      ? "right"
                         : r.y + r.h > area.y + area.h - WINDOW_MARGIN      ? "bottom"
                                                                            : nullptr;
      if (side) fault(leaf.path, std::string("touches its window's frame on the ") + side, r);
    }
  }

  void judge(const std::vector<Leaf> &level) {
    for (size_t i = 0; i < level.size(); i++) {
      for (size_t j = i + 1; j < level.size(); j++) {
        const Leaf &a = level[i];
        const Leaf &b = level[j];
        if (!a.rect.intersects(b.rect)) continue;
        const bool input = takes_input(a.widget) || takes_input(b.widget);
        const bool text = shows_text(a.widget) && shows_text(b.widget);
        if (!input && !text) continue;
        char where[160];
        snprintf(where, sizeof where, " (%i, %i) %i x %i and (%i, %i) %i x %i", a.rect.x, a.rect.y,
                 a.rect.w, a.rect.h, b.rect.x, b.rect.y, b.rect.w, b.rect.h);
        faults.push_back(a.path + "  overlaps  " + b.path + (input ? " (input)" : " (both text)") + where);
      }
    }
  }

  // The room list's rows: each column's text within its column, in the font the
  // row is drawn in, and the columns one beside the other within the list.
  void check_room_rows(gcn::Widget *w, const std::string &path) {
    auto *list = dynamic_cast<KMMultiListBox *>(w);
    if (!list || !list->getListModel()) return;
    const int rows = list->getListModel()->getNumberOfElements();
    for (int row = 0; row < rows; row++) {
      RoomRowCells cells;
      const gcn::Font *font = nullptr;
      if (!list->rowCells(row, &cells, &font) || !font) continue;
      for (int c = 0; c < ROOM_LIST_COLUMNS; c++) {
        const RoomRowCell &cell = cells[c];
        const int needs = measure(const_cast<gcn::Font *>(font), cell.text).width;
        const int end = c + 1 < ROOM_LIST_COLUMNS ? cells[c + 1].x : list->getWidth();
        if (needs > cell.width || cell.x + cell.width > end) {
          char what[160];
          snprintf(what, sizeof what, "row %i column %i \"%.40s\" needs %i from %i, has %i up to %i", row, c,
                   cell.text.c_str(), needs, cell.x, cell.width, end);
          faults.push_back(path + ": " + what);
        }
      }
    }
  }

  void check_caption(gcn::Widget *w, const std::string &path) {
    check_room_rows(w, path);
    std::vector<std::string> captions;
    const std::string caption = caption_of(w);
    if (!caption.empty()) captions.push_back(caption);
    if (auto *k = dynamic_cast<KMButton *>(w)) {
      if (!k->getHoverCaption().empty()) captions.push_back(k->getHoverCaption());
    }
    int room_w = 0;
    int room_h = 0;
    caption_room(w, &room_w, &room_h);
    for (const std::string &text : captions) {
      const Measured m = measure(w->getFont(), text);
      if (m.width > room_w || m.height > room_h) {
        char what[160];
        snprintf(what, sizeof what, "caption needs %i x %i, has %i x %i", m.width, m.height, room_w, room_h);
        faults.push_back(path + ": " + what);
      }
    }
  }
};

// A caption's runs, one per font and colour, where the widget draws them.
void add_runs(gcn::Widget *w, int x, int y, std::vector<TextRun> *out) {
  const std::string caption = caption_of(w);
  if (caption.empty()) return;
  const Measured m = measure(w->getFont(), caption);
  int ox = 0;
  int oy = 0;
  if (!caption_origin(w, m, &ox, &oy)) return;
  auto *ttf = dynamic_cast<TrueTypeFont *>(w->getFont());
  const gcn::Color font_colour = ttf ? ttf->getColor() : w->getForegroundColor();
  int pen = x + ox;
  for (size_t i = 0; i < m.segments.size(); i++) {
    const Segment &s = m.segments[i];
    TextRun run{w, s.text, pen, y + oy, m.widths[i], m.heights[i], {0, 0, 0}, 0};
    if (s.colour_row >= 0) {
      const float *c = get_colour(s.colour_row);
      for (int k = 0; k < 3; k++) run.rgb[k] = std::clamp(c[k], 0.0f, 1.0f);
    } else {
      run.rgb[0] = font_colour.r / 255.0f;
      run.rgb[1] = font_colour.g / 255.0f;
      run.rgb[2] = font_colour.b / 255.0f;
    }
    run.alpha = font_colour.a / 255.0f * (static_cast<float>(GLYPH_ALPHA_MOD) / 255.0f);
    pen += m.widths[i];
    // Only the glyphs' own box: blanks at either end show nothing.
    const size_t first = s.text.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    const size_t last = s.text.find_last_not_of(' ');
    const int lead = blank_width(s.slot, first);
    run.x += lead;
    run.width -= lead + blank_width(s.slot, s.text.size() - 1 - last);
    run.text = s.text.substr(first, last - first + 1);
    out->push_back(run);
  }
}

// A field's text, from the left of its inside (within its one-pixel border) less
// its scroll, in its font's height, cut to what lies within the focus ring the
// library draws inside a focused field's border: the ring is the library's look
// on any art, the fill within it is what the text stands on. A password field's
// font measures and draws stars: the run is as many stars, which read as a graphic.
void add_field_run(gcn::Widget *w, int x, int y, std::vector<TextRun> *out) {
  auto *field = dynamic_cast<gcn::TextField *>(w);
  if (!field || field->getText().empty() || !w->getFont()) return;
  auto *ttf = dynamic_cast<TrueTypeFont *>(w->getFont());
  const std::string &text = field->getText();
  const bool stars = ttf && ttf->isPassword();
  constexpr int RING = 3;  // the border and the two-pixel focus ring
  const int start = x + 1 - ScrollOf::of(*field);
  const int left = std::max(start, x + RING);
  const int right = std::min(start + w->getFont()->getWidth(text), x + w->getWidth() - RING);
  const int top = y + RING;
  const int bottom = std::min(y + 1 + w->getFont()->getHeight(), y + w->getHeight() - RING);
  if (right <= left || bottom <= top) return;
  const gcn::Color colour = ttf ? ttf->getColor() : w->getForegroundColor();
  TextRun run{w, stars ? std::string(text.size(), '*') : text, left, top, right - left, bottom - top,
              {0, 0, 0}, 0};
  run.rgb[0] = colour.r / 255.0f;
  run.rgb[1] = colour.g / 255.0f;
  run.rgb[2] = colour.b / 255.0f;
  run.alpha = colour.a / 255.0f * (static_cast<float>(GLYPH_ALPHA_MOD) / 255.0f);
  out->push_back(run);
}

// Calls visit with w and every visible widget below it, each with its window
// position ((x, y) is w's).
template <class Visit>
void each_shown(gcn::Widget *w, int x, int y, const Visit &visit) {
  visit(w, x, y);
  auto *c = dynamic_cast<gcn::BasicContainer *>(w);
  if (!c) return;
  const gcn::Rectangle area = w->getChildrenArea();
  for (gcn::Widget *child : ChildrenOf::of(*c)) {
    if (!child->isVisible()) continue;
    each_shown(child, x + area.x + child->getX(), y + area.y + child->getY(), visit);
  }
}

// each_shown over every visible window of the top container.
template <class Visit>
void each_shown_under(gcn::Container *top, const Visit &visit) {
  const gcn::Rectangle area = top->getChildrenArea();
  for (gcn::Widget *root : ChildrenOf::of(*top)) {
    if (!root->isVisible()) continue;
    each_shown(root, area.x + root->getX(), area.y + root->getY(), visit);
  }
}

}  // namespace

std::vector<std::string> check_layout(gcn::Container *top, int window_width, int window_height,
                                      bool scrolls) {
  Walker walker(window_width, window_height, scrolls);
  const gcn::Rectangle area = top->getChildrenArea();
  for (gcn::Widget *root : ChildrenOf::of(*top)) {
    if (!root->isVisible()) continue;
    walker.window_root(root, area.x + root->getX(), area.y + root->getY());
  }
  return walker.faults;
}

std::vector<gcn::Widget *> shown_roots(gcn::Container *top) {
  std::vector<gcn::Widget *> out;
  for (gcn::Widget *root : ChildrenOf::of(*top)) {
    if (root->isVisible()) out.push_back(root);
  }
  return out;
}

namespace {

// What a display shows that a player must see or reach, each with its place: the
// widgets that take input or show text (a scroll area or a tabbed area as one, its
// content scrolling or paging under it). A widget as large as the game's window
// that draws nothing of itself (the mod editor's catcher of clicks into the scene)
// stands for the scene, not for the display.
struct Mark {
  const gcn::Widget *widget;
  Rect rect;
  std::string path;
};

void add_marks(gcn::Widget *w, int x, int y, const std::string &path, const Rect &window, std::vector<Mark> *out) {
  const int f = static_cast<int>(w->getFrameSize());
  const Rect r{x - f, y - f, w->getWidth() + 2 * f, w->getHeight() + 2 * f};
  const bool whole = dynamic_cast<gcn::ScrollArea *>(w) || dynamic_cast<gcn::TabbedArea *>(w) || is_leaf(w);
  if (whole) {
    const bool scene = r.x <= 0 && r.y <= 0 && r.x + r.w >= window.w && r.y + r.h >= window.h;
    if (!scene && (takes_input(w) || shows_text(w))) out->push_back({w, r, path});
    return;
  }
  auto *c = dynamic_cast<gcn::BasicContainer *>(w);
  const gcn::Rectangle area = w->getChildrenArea();
  for (gcn::Widget *child : ChildrenOf::of(*c)) {
    if (!child->isVisible()) continue;
    add_marks(child, x + area.x + child->getX(), y + area.y + child->getY(), path + " > " + describe(child), window,
              out);
  }
}

struct Shown {
  std::vector<Mark> marks;   // what must stay in sight
  std::vector<Mark> covers;  // what hides what lies under it: a window's whole face, else the marks
};

Shown shown_of(gcn::Container *top, const std::vector<gcn::Widget *> &roots, const Rect &window) {
  Shown s;
  const gcn::Rectangle area = top->getChildrenArea();
  for (gcn::Widget *root : roots) {
    if (!root->isVisible()) continue;
    const int x = area.x + root->getX();
    const int y = area.y + root->getY();
    std::vector<Mark> marks;
    add_marks(root, x, y, describe(root), window, &marks);
    if (dynamic_cast<gcn::Window *>(root)) {
      const int f = static_cast<int>(root->getFrameSize());
      s.covers.push_back({root, Rect{x - f, y - f, root->getWidth() + 2 * f, root->getHeight() + 2 * f}, describe(root)});
    } else {
      s.covers.insert(s.covers.end(), marks.begin(), marks.end());
    }
    s.marks.insert(s.marks.end(), marks.begin(), marks.end());
  }
  return s;
}

}  // namespace

std::vector<std::string> check_apart(gcn::Container *top, const std::vector<gcn::Widget *> &first,
                                     const std::vector<gcn::Widget *> &second, int window_width,
                                     int window_height) {
  const Rect window{0, 0, window_width, window_height};
  const Shown a = shown_of(top, first, window);
  const Shown b = shown_of(top, second, window);
  std::vector<std::string> faults;
  auto hidden = [&faults](const Shown &under, const Shown &over) {
    for (const Mark &m : under.marks) {
      for (const Mark &c : over.covers) {
        if (!m.rect.intersects(c.rect)) continue;
        char where[160];
        snprintf(where, sizeof where, " (%i, %i) %i x %i and (%i, %i) %i x %i", m.rect.x, m.rect.y, m.rect.w,
                 m.rect.h, c.rect.x, c.rect.y, c.rect.w, c.rect.h);
        faults.push_back(m.path + "  lies under  " + c.path + where);
        break;
      }
    }
  };
  hidden(a, b);
  hidden(b, a);
  return faults;
}

std::vector<TextRun> caption_runs(gcn::Container *top) {
  std::vector<TextRun> out;
  each_shown_under(top, [&out](gcn::Widget *w, int x, int y) {
    add_runs(w, x, y, &out);
    add_field_run(w, x, y, &out);
  });
  return out;
}

std::vector<FieldBox> field_boxes(gcn::Container *top) {
  std::vector<FieldBox> out;
  each_shown_under(top, [&out](gcn::Widget *w, int x, int y) {
    if (!dynamic_cast<gcn::TextField *>(w)) return;
    const int f = static_cast<int>(w->getFrameSize());
    out.push_back({w, x - f, y - f, w->getWidth() + 2 * f, w->getHeight() + 2 * f, f});
  });
  return out;
}

double relative_luminance(const float rgb[3]) {
  double l[3];
  for (int i = 0; i < 3; i++) {
    const double c = std::clamp(static_cast<double>(rgb[i]), 0.0, 1.0);
    l[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  }
  return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
}

double contrast_ratio(double a, double b) {
  const double hi = std::max(a, b);
  const double lo = std::min(a, b);
  return (hi + 0.05) / (lo + 0.05);
}

double run_contrast(const TextRun &run, const std::vector<unsigned char> &frame, int window_width,
                    int window_height) {
  std::vector<double> ratios;
  const int x0 = std::max(run.x, 0);
  const int y0 = std::max(run.y, 0);
  const int x1 = std::min(run.x + run.width, window_width);
  const int y1 = std::min(run.y + run.height, window_height);
  for (int y = y0; y < y1; y++) {
    for (int x = x0; x < x1; x++) {
      const unsigned char *p = &frame[(static_cast<size_t>(y) * window_width + x) * 3];
      const float bg[3] = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
      float text[3];
      for (int k = 0; k < 3; k++) text[k] = run.alpha * run.rgb[k] + (1.0f - run.alpha) * bg[k];
      ratios.push_back(contrast_ratio(relative_luminance(text), relative_luminance(bg)));
    }
  }
  if (ratios.empty()) return 0.0;
  std::sort(ratios.begin(), ratios.end());
  return ratios[ratios.size() / 20];
}

double box_contrast(const FieldBox &box, const std::vector<unsigned char> &frame, int window_width,
                    int window_height) {
  auto luminance = [&](int x, int y) {
    const unsigned char *p = &frame[(static_cast<size_t>(y) * window_width + x) * 3];
    const float rgb[3] = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
    return relative_luminance(rgb);
  };
  auto in_window = [&](int x, int y) { return x >= 0 && y >= 0 && x < window_width && y < window_height; };
  // The fill lies past the frame, the library's one-pixel border and its two-pixel
  // focus ring.
  const int depth = box.frame + 3;
  std::vector<double> ratios;
  // One place of the outline: (x, y) its outermost pixel, (dx, dy) the way out.
  auto place = [&](int x, int y, int dx, int dy) {
    if (!in_window(x + dx, y + dy) || !in_window(x, y)) return;
    const double outside = luminance(x + dx, y + dy);
    const double own = contrast_ratio(outside, luminance(x, y));
    const double fill = contrast_ratio(outside, luminance(x - dx * depth, y - dy * depth));
    ratios.push_back(std::max(own, fill));
  };
  const int right = box.x + box.width - 1;
  const int bottom = box.y + box.height - 1;
  for (int x = box.x + depth; x <= right - depth; x++) {
    place(x, box.y, 0, -1);
    place(x, bottom, 0, 1);
  }
  for (int y = box.y + depth; y <= bottom - depth; y++) {
    place(box.x, y, -1, 0);
    place(right, y, 1, 0);
  }
  if (ratios.empty()) return 0.0;
  std::sort(ratios.begin(), ratios.end());
  return ratios[ratios.size() / 20];
}

std::vector<unsigned char> read_window(int width, int height) {
  std::vector<unsigned char> px(static_cast<size_t>(width) * height * 3);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, px.data());
  std::vector<unsigned char> rows(px.size());
  const size_t row = static_cast<size_t>(width) * 3;
  for (int j = 0; j < height; j++) std::copy_n(px.data() + (height - 1 - j) * row, row, rows.data() + j * row);
  return rows;
}

namespace {

void put_u32(std::vector<unsigned char> &out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(v >> s));
}

void put_chunk(std::vector<unsigned char> &out, const char *type, const std::vector<unsigned char> &data) {
  put_u32(out, static_cast<uint32_t>(data.size()));
  std::vector<unsigned char> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put_u32(out, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

}  // namespace

bool write_png(const std::string &path, const std::vector<unsigned char> &rgb, int width, int height) {
  std::vector<unsigned char> raw;
  raw.reserve(static_cast<size_t>(width * 3 + 1) * height);
  for (int y = 0; y < height; y++) {
    raw.push_back(0);
    const unsigned char *row = &rgb[static_cast<size_t>(y) * width * 3];
    raw.insert(raw.end(), row, row + static_cast<size_t>(width) * 3);
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return false;
  packed.resize(packed_size);
  std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<unsigned char> header;
  put_u32(header, static_cast<uint32_t>(width));
  put_u32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});
  put_chunk(out, "IHDR", header);
  put_chunk(out, "IDAT", packed);
  put_chunk(out, "IEND", {});
  const std::string temp = path + ".tmp";
  FILE *f = fopen(temp.c_str(), "wb");
  if (!f) return false;
  const bool written = fwrite(out.data(), 1, out.size(), f) == out.size();
  if (fclose(f) != 0 || !written) {
    remove(temp.c_str());
    return false;
  }
  return rename(temp.c_str(), path.c_str()) == 0;
}
