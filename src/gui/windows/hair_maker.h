// The hair maker, display 33: one tab per hair strand of fighter 0 and on each one
// slider with "-" and "+" and a value label per hair parameter (256 of each). Every
// change goes at once into the strand's settings and the hair is rebuilt, so the
// fighter shows it; "Update All" gives a slider's value to every strand; "default"
// and "reset" act on all strands; "create" opens the web site's hair preview page
// with the raw values of the enabled strands. The window writes no file.
#pragma once

#include <guichan/actionlistener.hpp>
#include <guichan/keylistener.hpp>
#include <guichan/widgets/button.hpp>
#include <guichan/widgets/checkbox.hpp>
#include <guichan/widgets/container.hpp>
#include <guichan/widgets/label.hpp>
#include <guichan/widgets/slider.hpp>
#include <guichan/widgets/tabbedarea.hpp>
#include <guichan/widgets/window.hpp>

#include "customs/hair_params.h"
#include "gui/kmwindow.h"
#include "gui/windows/flame_forge.h"
#include "gui/windows/window_shell.h"

constexpr int HAIR_MAKER_CONTROLS = HAIR_STRANDS * HAIR_PARAMS;  // k = 16 x strand + parameter
// Action ids "%i %i %i %i": kind, k, strand, parameter.
constexpr int HAIR_KIND_SLIDER = 1;
constexpr int HAIR_KIND_PLUS = 2;
constexpr int HAIR_KIND_MINUS = 3;

// The hair preview page's address for 16 strands: "kelm_hair.php?preview=1" and,
// per parameter in index order, "&<name>=" with the raw values of the enabled
// strands in strand order, comma-separated (empty with none enabled).
void hair_preview_address(PreviewAddress *a, const HairSlot *strands);

// Fighter 0's strand s (0..15), the record the hair maker edits.
HairSlot *hair_maker_strand(int s);

class HairMaker : public WindowShell, public gcn::ActionListener, public gcn::KeyListener {
 public:
  // Builds the window and gives all 16 strands of fighter 0 the table's defaults.
  explicit HairMaker(gcn::Container *top);
  ~HairMaker() override;

  // Adds the window at (5, 5) and loads the controls of the enabled strands from
  // the record; nothing when open.
  void open() override;
  void close() override;
  void action(const gcn::ActionEvent &event) override;
  // hair_set_param on fighter 0's strand, then the parameter's label and slider
  // show the stored raw value.
  void setParam(int strand, int param, int value);
  // The preview page of the enabled strands; launch_browser's result, or -1 when
  // the address does not fit.
  int openPreview();

  gcn::Window &window() { return window_; }
  gcn::Slider &slider(int k) { return sliders_[k]; }
  gcn::Label &label(int k) { return labels_[k]; }
  gcn::Button &plusButton(int k) { return plus_[k]; }
  gcn::Button &minusButton(int k) { return minus_[k]; }
  gcn::CheckBox &updateAllBox() { return update_all_; }
  gcn::Button &closeButton() { return close_; }
  gcn::Button &createButton() { return create_; }
  gcn::Button &resetButton() { return reset_; }
  gcn::Button &defaultButton() { return default_; }
  gcn::TabbedArea &tabs() { return tabs_; }

 private:
  void loadFromRecord();
  // A numbered id; false for one that is not four numbers naming a control.
  bool numberedAction(const char *id);

  gcn::Slider sliders_[HAIR_MAKER_CONTROLS];
  gcn::Label labels_[HAIR_MAKER_CONTROLS];
  gcn::Button close_;
  gcn::Button create_;
  gcn::Button reset_;
  gcn::Button default_;
  gcn::Button plus_[HAIR_MAKER_CONTROLS];
  gcn::Button minus_[HAIR_MAKER_CONTROLS];
  KMWindow window_;
  gcn::Container pages_[HAIR_STRANDS];
  gcn::TabbedArea tabs_;
  gcn::CheckBox update_all_;
};
