// What the four file browsers (replays, mods, scripts, world shaders) share: the
// list and its scroll area set up alike, the picked name copied with its bound,
// the letter jump, the selection kept inside a filtered list, and the rescan of a
// browser's folder through the application. Also what the other windows share with
// them: a button sized to its caption, the dark check box, the centred x and a
// tabbed area sized around its pages.
#pragma once

#include <guichan/widgets/window.hpp>

#include <guichan/color.hpp>

class FileListModel;
class KMListBox;
class KMScrollArea;
namespace gcn {
class ActionListener;
class Button;
class CheckBox;
class Font;
class KeyListener;
class TabbedArea;
}  // namespace gcn

constexpr int PICKED_NAME_SIZE = 256;  // a picked name: 255 characters and the terminator
constexpr int ENTER_KEY = 10;          // the widget library's Enter (and keypad Enter)

// The list: width wide over the model, with its action id; listener and keys
// (either may be null) hear it.
void set_up_browser_list(KMListBox &list, FileListModel &model, int width, const char *id,
                         gcn::ActionListener *listener, gcn::KeyListener *keys);
// The area around a list: width x height, frame 1, no horizontal bar, the
// vertical bar always.
void set_up_browser_scroll(KMScrollArea &scroll, int width, int height);
// A button sized to its caption, the caption also its action id unless id is given.
void set_up_button(gcn::Button &button, const char *caption, const char *id, gcn::Font *font,
                   const gcn::Color &base, gcn::ActionListener *listener);
// A check box dark grey behind a white tick, sized to its caption.
void set_up_check_box(gcn::CheckBox &box);

// True while the model shows at least one row.
bool browser_has_rows(FileListModel &model);
// Copies the selected row's name, at most 255 characters, into name; false (and
// "" in name) when no row inside the shown rows is selected.
bool browser_selected_name(const KMListBox &list, FileListModel &model, char (&name)[PICKED_NAME_SIZE]);
// The model's letter jump from the selected row; a row found becomes selected.
void browser_letter_jump(KMListBox &list, FileListModel &model, int key);
// After the shown rows changed (a search): a selection outside them becomes the
// first row, so a load never reads past the shown list; none without rows.
void browser_keep_selection(KMListBox &list, FileListModel &model);
// Rescans the folder of a file-list slot (0 replays, 1 scripts, 2 mods, 3 shaders).
void refresh_browser_list(int slot);
// x of a window of this width centred on the "width" option, cut to an integer.
int centred_x(int width);
// The room every window keeps between its border and its widgets on the left, the
// right and the bottom.
constexpr int WINDOW_MARGIN = 5;
// Sizes a window around its widgets (hidden ones too), each with the frame the
// widget library draws around it at least WINDOW_MARGIN within the window's border
// on the left, the right and the bottom: the widgets move right together when one
// stands nearer the left. The library's resizeToContent leaves a button's frame cut
// by the border and a label touching it.
void fit_window(gcn::Window &window);
// Sizes a tabbed area whose tabs are added so that pages of page_width x
// page_height fit below its tab bar, inside its frame (the library gives its pages
// the area less the tab bar and a pixel on each side).
void fit_tabbed_area(gcn::TabbedArea &area, int page_width, int page_height);
