// The HUD window, display 34: the GUI layer of the running game. A transparent
// container of the window's size holds the match-time and turn-length counters at
// the top centre, the opener boxes of fighters 0 and 1 (their bet line and opener
// record, fading out after a new match or a click), the replay speed at the bottom
// right, the room's people at the right edge and, while open, the player pop-up
// menu. It is shown and hidden rather than opened and closed, and refreshed once a
// drawn frame. The meters, scores and chat are the scene's. Main thread only.
#pragma once

#include <guichan/actionlistener.hpp>
#include <guichan/deathlistener.hpp>
#include <guichan/keylistener.hpp>
#include <guichan/mouselistener.hpp>

#include <memory>
#include <string>

#include "gui/windows/window_shell.h"

namespace gcn {
class Container;
class Label;
class TextBox;
}  // namespace gcn

class BoutClickListBox;
class BoutListModel;
class KMPopListBox;
class KMScrollArea;
class PopUpMenuModel;
class TrueTypeFont;

constexpr int HUD_FIGHTERS = 2;          // fighters with an opener box
constexpr int HUD_LINE_SIZE = 256;       // a bet or opener line
constexpr int HUD_LIST_WIDTH = 250;
constexpr int HUD_LIST_RIGHT = 254;      // the list area's x is "width" minus this
constexpr int HUD_LIST_Y = 130;
constexpr int HUD_LIST_HEIGHT_LESS = 240;  // the list area is "height" minus this high
constexpr int HUD_KEY_LEFT_CONTROL = 1004;

class Hud : public DisplayWindow,
            public gcn::ActionListener,
            public gcn::KeyListener,
            public gcn::MouseListener,
            public gcn::DeathListener {
 public:
  // Builds everything for the live "width" and "height" options; hidden. The top
  // container is kept, not owned: the manager deletes it first, and the HUD then
  // never touches it again.
  explicit Hud(gcn::Container *top);
  ~Hud() override;

  // Nothing with the "hud" option 0 or when shown. Otherwise row 0 of the player
  // list is selected, the models given again, the container added to the top
  // container at (width / 2 - its width / 2, 10) beneath the windows already
  // there, and an open menu taken away.
  void show();
  void hide();
  bool isShown() const { return shown_; }
  // Once a frame: counters, replay speed, bet and opener lines (see hud.cpp).
  void refresh();

  // DisplayWindow: opening shows, closing hides.
  void open() override { show(); }
  void close() override { hide(); }
  bool isOpen() const override { return shown_; }

  void action(const gcn::ActionEvent &event) override;
  void keyPressed(gcn::KeyEvent &event) override;
  void keyReleased(gcn::KeyEvent &event) override;
  void mousePressed(gcn::MouseEvent &event) override;
  void mouseDragged(gcn::MouseEvent &event) override;
  void mouseMoved(gcn::MouseEvent &event) override;
  void mouseReleased(gcn::MouseEvent &event) override;
  void death(const gcn::Event &event) override;

  // The parts, for the windows' tests.
  gcn::Container *container() const { return container_.get(); }
  BoutClickListBox *playerList() const { return player_list_.get(); }
  KMPopListBox *popupList() const { return popup_list_.get(); }
  KMScrollArea *popupArea() const { return popup_area_.get(); }
  gcn::Label *timeLabel() const { return time_label_.get(); }
  gcn::Label *turnLabel() const { return turn_label_.get(); }
  gcn::TextBox *openerBox(int i) const { return opener_boxes_[i].get(); }
  int fade() const { return fade_; }

 private:
  void refresh_colours();
  void refresh_counters();
  void refresh_texts();

  gcn::Container *top_;
  std::unique_ptr<TrueTypeFont> list_font_;
  std::unique_ptr<TrueTypeFont> time_font_;
  std::unique_ptr<TrueTypeFont> turn_font_;
  std::unique_ptr<TrueTypeFont> opener_font_;
  std::unique_ptr<TrueTypeFont> speed_font_;
  std::unique_ptr<BoutListModel> bout_model_;
  std::unique_ptr<PopUpMenuModel> popup_model_;
  std::unique_ptr<BoutClickListBox> player_list_;
  std::unique_ptr<KMScrollArea> list_area_;
  std::unique_ptr<KMPopListBox> popup_list_;
  std::unique_ptr<KMScrollArea> popup_area_;
  std::unique_ptr<gcn::Label> time_label_;
  std::unique_ptr<gcn::Label> turn_label_;
  std::unique_ptr<gcn::Label> speed_label_;
  std::unique_ptr<gcn::TextBox> opener_boxes_[HUD_FIGHTERS];
  std::unique_ptr<gcn::Container> container_;
  char bet_lines_[HUD_FIGHTERS][HUD_LINE_SIZE] = {};
  char opener_lines_[HUD_FIGHTERS][HUD_LINE_SIZE] = {};
  int fade_ = 0;
  bool shown_ = false;
  bool control_held_ = false;
  bool dragged_ = false;
};
