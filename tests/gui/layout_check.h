// The layout check of the GUI's windows: walks the widget tree under the top
// container as the widget library lays it out and reports, one line each, what a
// player would see go wrong:
// - a visible widget, with the frame the library draws around it, that lies
//   outside the visible area of its parent (a window's
//   area below its title bar, a tab page, the content of a scroll area) or outside
//   the game's window;
// - two visible widgets of one window that overlap where one takes input or both
//   show text; widgets inside a scroll area or a tabbed area are judged among
//   themselves, and the area itself stands for them among its neighbours; the
//   windows of the top container are not judged against one another;
// - a widget of a window closer than two pixels to the window's frame on the left,
//   the right or the bottom (its own frame counted), which the window's border
//   touches or cuts;
// - a scroll bar (a slider or a scroll area) standing on its own in the top
//   container rather than inside the window it scrolls;
// - a caption (label, button, check box, radio button, window title) wider or
//   taller than its widget in the widget's own font, font codes of a markup font
//   measured in the fonts they switch to;
// - a text of the room list's rows wider than its column, or a column running into
//   the next one or past the list.
// It also finds every caption's and text field's text runs and their rectangles on
// the screen, and every text field's box, so a test can sample the pixels behind
// the text and around the boxes for contrast.
#pragma once

#include <string>
#include <vector>

namespace gcn {
class Widget;
class Font;
class Container;
}  // namespace gcn

// One run of a caption in one font slot and one colour.
struct TextRun {
  const gcn::Widget *widget;
  std::string text;
  int x, y, width, height;  // window pixels
  float rgb[3];             // the colour the glyphs are drawn in
  float alpha;              // the glyphs' own opacity (font colour alpha x glyph alpha)
};

// The faults of the widgets under top, each a line naming where (the path of
// captions or class names from the top) and what. With scrolls, what the game moves
// through the window's height is held to the window's sides only.
std::vector<std::string> check_layout(gcn::Container *top, int window_width, int window_height,
                                      bool scrolls = false);

// The visible roots of the top container (each window's or display's own widgets
// added to it), in the order they are drawn.
std::vector<gcn::Widget *> shown_roots(gcn::Container *top);

// Two displays shown together, each given by the roots it added to the top
// container: every widget of one that takes input or shows text (a scroll area or
// a tabbed area as a whole) must lie clear of the other's windows (their whole
// face, frame included) and of the other's own such widgets, whichever is drawn
// above; a widget as large as the game's window that stands for the scene (the mod
// editor's catcher) is not judged. One line for each widget covered.
std::vector<std::string> check_apart(gcn::Container *top, const std::vector<gcn::Widget *> &first,
                                     const std::vector<gcn::Widget *> &second, int window_width,
                                     int window_height);

// The text runs of every visible caption under top (hover captions left out), and
// of every visible text field's text where the field draws it (a password field's
// as the stars it shows), cut to the field's inside.
std::vector<TextRun> caption_runs(gcn::Container *top);

// A text field's box on the screen: the widget's rectangle grown by its frame.
struct FieldBox {
  const gcn::Widget *widget;
  int x, y, width, height;  // window pixels, frame included
  int frame;
};
// Every visible text field under top.
std::vector<FieldBox> field_boxes(gcn::Container *top);

// WCAG's relative luminance of an sRGB colour (components 0..1) and the contrast
// ratio of two luminances (at least 1).
double relative_luminance(const float rgb[3]);
double contrast_ratio(double a, double b);

// The contrast of a run against the pixels behind it (rgb bytes of the whole
// window, row 0 at the top): for each pixel, the glyph colour as blended over that
// pixel against the pixel itself; the value reached by 95 in 100 of the pixels.
double run_contrast(const TextRun &run, const std::vector<unsigned char> &frame, int window_width,
                    int window_height);

// How a box stands out from what surrounds it (rgb bytes of the whole window):
// at each place along its outline, the pixel just outside it against the box's
// own outermost pixel (its frame or border) and against its fill (past the frame,
// the border and a focus ring), whichever differs more; the value reached by 95 in
// 100 of the places. The box of a field reads as one at 3:1 (a graphic's need).
double box_contrast(const FieldBox &box, const std::vector<unsigned char> &frame, int window_width,
                    int window_height);

// The window's RGB pixels, row 0 at the top, from the back buffer.
std::vector<unsigned char> read_window(int width, int height);
// Writes RGB pixels as a PNG file; false when it cannot.
bool write_png(const std::string &path, const std::vector<unsigned char> &rgb, int width, int height);
