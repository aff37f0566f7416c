#include "gui/windows/hud.h"

#include <guichan/actionevent.hpp>
#include <guichan/key.hpp>
#include <guichan/keyevent.hpp>
#include <guichan/mouseevent.hpp>
#include <guichan/widgets/container.hpp>
#include <guichan/widgets/label.hpp>
#include <guichan/widgets/textbox.hpp>

#include <cstdio>
#include <cstring>

#include "files/replay_cache.h"
#include "gui/kmscrollarea.h"
#include "gui/player_lists.h"
#include "gui/screens.h"
#include "gui/truetypefont.h"
#include "net/opener.h"
#include "options/options.h"
#include "sim/game_state.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/util.h"

namespace {

constexpr int kDefaultTimeColour = 16;  // orange, for a fighter without a time colour
constexpr int kFadeFull = 255;
constexpr int kOpenerOffset = 100;      // the opener boxes' distance from the centre
constexpr int kPopupListWidth = POPUP_MENU_WIDTH - 10;
// The container stands 10 pixels down from the window's top edge (the pop-up menu's
// placing counts on it), so it is that much shorter than the window to end at its
// bottom edge, and the time label stands at its top rather than above it, where the
// container would cut it.
constexpr int kContainerTop = 10;

// Whether the match is over at the frame shown. Live, once its result is set. The
// replay of an ended match played from the cache (forwards or rewinding, at any
// speed) shows frames from before the end too: the cache gives back the result
// words of each frame, and holds them only at the frame of the end, so the match
// is over from that frame on. The match-over mark says only that the cache plays;
// it held the counter at 0 while the fighters and scores ran back.
bool over_at_frame_shown(const GameState *gs) {
  if (!get_match_over()) return gs->game_over != 0;
  const int end = replay_cache_end_frame();
  return end >= 0 && gs->match_frame >= end;
}

int width_option() { return option_value(OPTION_WIDTH); }
int height_option() { return option_value(OPTION_HEIGHT); }

std::unique_ptr<TrueTypeFont> font_in(int slot, const gcn::Color &colour) {
  auto font = std::make_unique<TrueTypeFont>(slot);
  font->setColor(colour);
  return font;
}

}  // namespace

Hud::Hud(gcn::Container *top) : top_(top) {
  const int w = width_option();
  const int h = height_option();
  list_font_ = font_in(1, gcn::Color(255, 0, 0, 255));
  time_font_ = font_in(0, gcn::Color(0, 0, 0, 255));
  turn_font_ = font_in(1, gcn::Color(0, 0, 0, 255));
  opener_font_ = font_in(1, gcn::Color(0, 0, 0, 0));
  speed_font_ = font_in(2, gcn::Color(0, 0, 0, 255));
  bout_model_ = std::make_unique<BoutListModel>();
  popup_model_ = std::make_unique<PopUpMenuModel>();

  container_ = std::make_unique<gcn::Container>();
  container_->setDimension(gcn::Rectangle(0, 0, w, h - kContainerTop));
  container_->setBaseColor(gcn::Color(255, 255, 255, 0));

  player_list_ = std::make_unique<BoutClickListBox>();
  player_list_->setListModel(bout_model_.get());
  player_list_->setActionEventId("playerlist");
  player_list_->setFont(list_font_.get());
  player_list_->setRowFont(list_font_.get());
  player_list_->setSize(HUD_LIST_WIDTH, 600);
  player_list_->setSelectionColor(gcn::Color(255, 100, 0, 20));
  player_list_->setFocusable(true);

  list_area_ = std::make_unique<KMScrollArea>(player_list_.get());
  list_area_->setSize(HUD_LIST_WIDTH, h - HUD_LIST_HEIGHT_LESS);
  list_area_->setScrollPolicy(gcn::ScrollArea::SHOW_NEVER, gcn::ScrollArea::SHOW_NEVER);
  list_area_->setFrameSize(0);
  list_area_->setBackgroundColor(gcn::Color(255, 255, 255, 0));
  list_area_->setForegroundColor(gcn::Color(0, 0, 0, 255));
  list_area_->setBaseColor(gcn::Color(0, 0, 100, 191));
  list_area_->setOpaque(true);
  container_->add(list_area_.get(), w - HUD_LIST_RIGHT, HUD_LIST_Y);

  popup_list_ = std::make_unique<KMPopListBox>();
  popup_list_->setListModel(popup_model_.get());
  popup_list_->setActionEventId("popup");
  popup_list_->setFocusable(true);
  popup_list_->setWidth(kPopupListWidth);
  popup_area_ = std::make_unique<KMScrollArea>(popup_list_.get());
  popup_area_->setScrollPolicy(gcn::ScrollArea::SHOW_NEVER, gcn::ScrollArea::SHOW_NEVER);
  popup_area_->setFrameSize(1);
  popup_area_->setForegroundColor(gcn::Color(255, 255, 255, 191));
  popup_area_->setBackgroundColor(gcn::Color(255, 255, 255, 0));
  popup_area_->setBaseColor(gcn::Color(255, 100, 100, 191));
  popup_area_->setOpaque(false);

  time_label_ = std::make_unique<gcn::Label>();
  time_label_->setFont(time_font_.get());
  container_->add(time_label_.get(), w / 2, 0);
  turn_label_ = std::make_unique<gcn::Label>();
  turn_label_->setFont(turn_font_.get());
  container_->add(turn_label_.get(), w / 2, 40);
  speed_label_ = std::make_unique<gcn::Label>();
  speed_label_->setFont(speed_font_.get());
  container_->add(speed_label_.get(), w - 40, h - 40);

  for (std::unique_ptr<gcn::TextBox> &box : opener_boxes_) {
    box = std::make_unique<gcn::TextBox>();
    box->setId("Opener");
    box->setEnabled(false);
    box->setEditable(false);
    box->setBackgroundColor(gcn::Color(255, 255, 255, 0));
    box->setFont(opener_font_.get());
    box->addMouseListener(this);
    container_->add(box.get(), 0, 0);
  }

  popup_list_->setArea(list_area_->getX(), HUD_LIST_Y, h - HUD_LIST_HEIGHT_LESS, 1.0f, 1.0f,
                       static_cast<float>(HUD_LIST_WIDTH));
  // 140, and 10 more: the 150 the menu's hit tests use.
  popup_list_->setWidth(popup_list_->getWidth() + 10);

  if (top_) {
    top_->addMouseListener(this);
    top_->addDeathListener(this);
  }
  player_list_->addMouseListener(this);
  player_list_->addActionListener(this);
  player_list_->addKeyListener(this);
  popup_list_->addActionListener(this);
  popup_list_->addMouseListener(this);
  popup_list_->addKeyListener(this);
}

Hud::~Hud() {
  if (top_) {
    top_->removeMouseListener(this);
    top_->removeDeathListener(this);
    if (container_->getParent() == top_) top_->remove(container_.get());
  }
  // The menu's area may sit in the container; the container lets go of its
  // children before they go.
  container_->clear();
  player_list_->removeActionListener(this);
  popup_list_->removeActionListener(this);
}

void Hud::death(const gcn::Event &event) {
  if (event.getSource() == top_) top_ = nullptr;
}

void Hud::show() {
  note_shell_call("Hud::show");
  if (option_value(OPTION_HUD) == 0 || shown_) return;
  // The models first: giving a list its model clears its selection.
  popup_list_->setListModel(popup_model_.get());
  player_list_->setListModel(bout_model_.get());
  player_list_->setSelected(0);
  shown_ = true;
  popup_list_->setSource(player_list_.get());
  popup_list_->setContainer(container_.get());
  popup_list_->setMenuArea(popup_area_.get());
  popup_area_->setSize(popup_list_->getWidth(), popup_list_->getHeight());
  if (top_) {
    top_->add(container_.get(), width_option() / 2 - container_->getWidth() / 2, kContainerTop);
    // The container covers the window: below every window opened before it, so
    // their widgets keep the pointer (the HUD still hears every press through the
    // top container).
    container_->requestMoveToBottom();
  }
  if (popup_list_->isMenuOpen()) popup_list_->dropMenu();
}

void Hud::hide() {
  if (!shown_) return;
  if (top_ && container_->getParent() == top_) top_->remove(container_.get());
  shown_ = false;
}

void Hud::refresh_colours() {
  int row = players[0].customs.time_colour;
  if (row == 0) row = kDefaultTimeColour;
  const gcn::Color colour = TrueTypeFont::colour_from_table(row, 1.0f);
  time_font_->setColor(colour);
  turn_font_->setColor(colour);
  gcn::Color opener = opener_font_->getColor();
  opener.a = fade_;
  opener_font_->setColor(opener);
  if (fade_ > 0) fade_--;
  time_label_->setFont(time_font_.get());
  turn_label_->setFont(turn_font_.get());
  opener_boxes_[0]->setFont(opener_font_.get());
}

void Hud::refresh_counters() {
  const GameState *gs = get_game_state();
  const RuleSet *rules = get_rules();
  const int w = width_option();
  const int left = rules->matchframes - gs->match_frame;
  char text[32];
  if (left < 1 || over_at_frame_shown(gs)) {
    snprintf(text, sizeof text, "0");
  } else {
    snprintf(text, sizeof text, "%i", left);
  }
  time_label_->setCaption(text);
  time_label_->adjustSize();
  time_label_->setX(w / 2 - time_label_->getWidth() / 2);

  const int lengths = rules->turnframes_count;
  if (lengths > 1 && lengths <= RULE_TURNFRAMES_MAX && get_local_state()->replay_mode == 0) {
    const int turn = gs->match_turn >= 0 ? gs->match_turn % lengths : 0;
    snprintf(text, sizeof text, "%i", rules->turnframes[turn]);
    turn_label_->setCaption(text);
    turn_label_->adjustSize();
    // Directly under the match time, whose big digits would cover it at 40.
    turn_label_->setPosition(w / 2 - turn_label_->getWidth() / 2, time_label_->getHeight());
  } else {
    turn_label_->setVisible(false);
  }
}

void Hud::refresh_texts() {
  const GameState *gs = get_game_state();
  const int w = width_option();
  const int h = height_option();
  if (get_local_state()->replay_mode != 0 && option_value(OPTION_REPLAYSPEED) == 1 && get_match_over()) {
    char text[32];
    if (gs->game_paused) {
      snprintf(text, sizeof text, "Pause");
    } else {
      snprintf(text, sizeof text, "%.2fx", current_replay_speed());
    }
    speed_label_->setCaption(text);
    speed_label_->adjustSize();
    speed_label_->setPosition(w - speed_label_->getWidth(), h - 40);
  } else {
    speed_label_->setCaption("");
  }

  if (option_value(OPTION_INFO) == 0) {
    for (std::unique_ptr<gcn::TextBox> &box : opener_boxes_) {
      const gcn::Rectangle size = box->getDimension();
      box->setText("");
      box->setDimension(size);
    }
    return;
  }
  // The boxes hold fighters 0 and 1; a third or fourth fighter's bet and opener
  // are not shown.
  for (int f = 0; f < HUD_FIGHTERS; f++) {
    const Player &p = players[f];
    if (p.bet[1] >= 1) {
      snprintf(bet_lines_[f], HUD_LINE_SIZE, "Bet:%i by %i players\n", p.bet[0], p.bet[1]);
    } else {
      bet_lines_[f][0] = '\0';
    }
  }
  const RuleSet *rules = get_rules();
  const int first_turn = rules->turnframes_count > 0 ? rules->turnframes[0] : 0;
  if (gs->match_frame < first_turn) {
    for (char *line : opener_lines_) line[0] = '\0';
  } else {
    for (int f = 0; f < HUD_FIGHTERS; f++) {
      char text[HUD_LINE_SIZE];
      opener_panel_text(&players[f].opener, text, sizeof text);
      // Neither the title nor the name is long enough: the line stays as it was.
      if (text[0] != '\0') n_strncpyz(opener_lines_[f], text, HUD_LINE_SIZE);
    }
  }
  if (gs->match_frame == 0) fade_ = kFadeFull;
  for (int f = 0; f < HUD_FIGHTERS; f++) {
    char text[2 * HUD_LINE_SIZE];
    snprintf(text, sizeof text, "%s%s", bet_lines_[f], opener_lines_[f]);
    opener_boxes_[f]->setText(text);
  }
  opener_boxes_[0]->setX(w / 2 + kOpenerOffset);
  opener_boxes_[1]->setX(w / 2 - kOpenerOffset - opener_boxes_[0]->getWidth());
}

void Hud::refresh() {
  note_shell_call("Hud::refresh");
  if (!shown_) return;
  if (option_value(OPTION_TIMER) == 0) {
    time_label_->setVisible(false);
    turn_label_->setVisible(false);
    return;
  }
  time_label_->setVisible(true);
  turn_label_->setVisible(true);
  refresh_colours();
  refresh_counters();
  refresh_texts();
}

void Hud::action(const gcn::ActionEvent &event) {
  if (event.getId() == "menu") screen_back();
}

void Hud::keyPressed(gcn::KeyEvent &event) {
  if (event.getKey().getValue() == HUD_KEY_LEFT_CONTROL) control_held_ = true;
}

void Hud::keyReleased(gcn::KeyEvent &event) {
  if (event.getKey().getValue() == HUD_KEY_LEFT_CONTROL) control_held_ = false;
}

void Hud::mousePressed(gcn::MouseEvent &event) {
  if (event.getSource() && event.getSource()->getId() == "Opener") fade_ = kFadeFull;
  if (shown_ && (event.getButton() == gcn::MouseEvent::RIGHT || control_held_)) {
    dragged_ = false;
    popup_list_->handlePress(event);
  }
}

void Hud::mouseDragged(gcn::MouseEvent &event) {
  dragged_ = true;
  if (shown_) popup_list_->handleDrag(event);
}

void Hud::mouseMoved(gcn::MouseEvent &event) {
  if (shown_) popup_list_->handleMove(event);
}

void Hud::mouseReleased(gcn::MouseEvent &event) {
  if (shown_) popup_list_->handleRelease(event, control_held_, dragged_);
}
