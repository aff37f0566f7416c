// The flame forge, display 32: one slider with "-" and "+" and a value label for
// each of the 52 flame parameters, on six tabs, writing every change at once into
// fighter 0's first flame, which keeps burning while the window is open even when
// the game stands still (GameState::flame_preview). "create" opens the web site's
// flame preview page with the name and every raw value in its address. The window
// writes no file.
//
// Also the preview addresses of both cosmetic editors (this one and the hair
// maker): built into a bounded buffer and opened only whole, through
// launch_browser.
#pragma once

#include <guichan/actionlistener.hpp>
#include <guichan/focuslistener.hpp>
#include <guichan/keylistener.hpp>
#include <guichan/widgets/button.hpp>
#include <guichan/widgets/container.hpp>
#include <guichan/widgets/label.hpp>
#include <guichan/widgets/slider.hpp>
#include <guichan/widgets/tabbedarea.hpp>
#include <guichan/widgets/window.hpp>

#include <string>

#include "customs/flame_params.h"
#include "gui/kmwindow.h"
#include "gui/textinput/text_fields.h"
#include "gui/windows/window_shell.h"

// The preview address's buffer: an address of PREVIEW_ADDRESS_SIZE - 1 bytes fits,
// a longer one is refused rather than opened cut.
constexpr int PREVIEW_ADDRESS_SIZE = 2048;

// An address built piece by piece into its fixed buffer. A piece that does not fit
// marks the address cut; the buffer always stays terminated.
struct PreviewAddress {
  char text[PREVIEW_ADDRESS_SIZE];
  int length;
  bool cut;
};

// "http://<forum host>/<page>?" from data/online.cfg's forum host.
void preview_address_begin(PreviewAddress *a, const char *page);
void preview_address_append(PreviewAddress *a, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// Appends text with every byte outside A-Z, a-z, 0-9, "-", "_", "." and "~" as %XX
// (upper-case hex), so blanks, "&", "=" and any other byte of a name reach the page
// as the name's own bytes and never as parameters of their own.
void preview_address_append_escaped(PreviewAddress *a, const char *text);
// Opens a whole address with launch_browser and returns its result; a cut one is
// refused with one line on stderr and returns -1.
int preview_address_open(const PreviewAddress *a);

// The flame preview page's address for a flame record and its name:
// "kelm_flame.php?preview=1&name=<escaped name>" and "&<name>=<raw>" for the 52
// parameters in index order.
void flame_preview_address(PreviewAddress *a, const FlameRecord *rec, const char *name);

// One parameter row of both cosmetic editors: the slider 60 x 10 with a marker of 10
// (built with a scale end of 1, so its keyboard step stays 0.1) over the row's
// range, and the "+" and "-" buttons 10 x 15; each with its action id and listener.
void build_param_row(const ParamRow &row, gcn::Slider &slider, const std::string &slider_id,
                     gcn::Button &plus, const std::string &plus_id, gcn::Button &minus,
                     const std::string &minus_id, gcn::ActionListener *listener);

// The name field's focus listener, one for the program: while the field has the
// keyboard the game's keys stay quiet (set_text_focus).
class FlameFocusListener : public gcn::FocusListener {
 public:
  void focusGained(const gcn::Event &event) override;
  void focusLost(const gcn::Event &event) override;
};
extern FlameFocusListener flame_focus_listener;

constexpr int FLAME_FORGE_PLUS_ID = 128;   // "+" of parameter i sends i + 128
constexpr int FLAME_FORGE_MINUS_ID = 256;  // "-" of parameter i sends i + 256
constexpr int FLAME_EMIT_AMOUNT = 20;      // raised from 0 to 30 at every opening

class FlameForge : public WindowShell, public gcn::ActionListener, public gcn::KeyListener {
 public:
  // Builds the window and gives fighter 0's first flame every parameter's default.
  explicit FlameForge(gcn::Container *top);
  ~FlameForge() override;

  // Adds the window at (5, 5) when closed; then, also when already open, raises a
  // raw "emit_amount" of 0 to 30, writes every slider's value into the record in
  // index order and switches the flame preview on.
  void open() override;
  // Removes the window and switches the flame preview off; nothing when closed.
  void close() override;
  void action(const gcn::ActionEvent &event) override;
  // The preview page of the current name and record; launch_browser's result, or
  // -1 when the address does not fit.
  int openPreview();

  gcn::Window &window() { return window_; }
  gcn::Slider &slider(int i) { return sliders_[i]; }
  gcn::Label &label(int i) { return labels_[i]; }
  gcn::Button &plusButton(int i) { return plus_[i]; }
  gcn::Button &minusButton(int i) { return minus_[i]; }
  TextInputField &nameField() { return name_; }
  gcn::Button &cancelButton() { return cancel_; }
  gcn::Button &createButton() { return create_; }
  gcn::TabbedArea &tabs() { return tabs_; }
  gcn::Container &page(int p) { return pages_[p]; }

 private:
  void relabel(int i);
  void step(int i, int delta);

  gcn::Slider sliders_[FLAME_PARAMS];
  gcn::Label labels_[FLAME_PARAMS];
  TextInputField name_;
  gcn::Button cancel_;
  gcn::Button create_;
  gcn::Button plus_[FLAME_PARAMS];
  gcn::Button minus_[FLAME_PARAMS];
  KMWindow window_;
  gcn::Container pages_[FLAME_PAGES];
  gcn::TabbedArea tabs_;
};

// Fighter 0's first flame, the record the forge edits.
FlameRecord *flame_forge_record();
