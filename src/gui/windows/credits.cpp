#include "gui/windows/credits.h"

#include <guichan/widgets/container.hpp>

#include <algorithm>
#include <cmath>

#include "gui/screens.h"
#include "net/connection.h"
#include "options/options.h"
#include "render/frame_clock.h"
#include "scene/overlays.h"
#include "sim/game_state.h"

namespace {

const gcn::Color BLACK(0, 0, 0, 255);
const gcn::Color WHITE(255, 255, 255, 255);
constexpr double START_BELOW = 190;  // the first block starts this far below the window
constexpr double SPEED = 1.5;        // pixels a frame at the frame rate the game aims for
constexpr int GAP = 10;
constexpr int GONE_ABOVE = -9;

enum Block { TITLE, BODY, BLANK, SHADOW, END_BLANK };

int half_width() { return option_value(OPTION_WIDTH) / 2; }

}  // namespace

// The credits name the project only: no person, company or real address; the
// addresses are the configured hosts, which are ".invalid" names by default.
std::string credits_body_text() {
  const OnlineConfig *c = net_online_config();
  std::string text = "Code: the Kelmorad project\nMusic: the Kelmorad project\n";
  text += std::string("http://") + c->forum_host + "/\n";
  text += std::string("http://") + c->web_host + "/\n";
  text += std::string("http://") + c->content_host + "/";
  return text;
}

Credits::Credits(gcn::Container *top) : WindowShell(top), small_(1), body_(2), title_(0), white_(2) {
  white_.setColor(WHITE);
  TrueTypeFont *fonts[CREDITS_BLOCKS] = {&title_, &white_, &small_, &body_, &small_};
  const std::string body = credits_body_text();
  const std::string texts[CREDITS_BLOCKS] = {"The Kelmorad project", body, " ", body, " "};
  for (int i = 0; i < CREDITS_BLOCKS; i++) {
    gcn::TextBox &b = blocks_[i];
    b.setFont(fonts[i]);
    b.setText(texts[i]);
    b.setEditable(false);
    b.setOpaque(false);
    b.setEnabled(false);
    b.setFocusable(false);
  }
}

Credits::~Credits() {
  for (gcn::TextBox &b : blocks_) {
    if (b.getParent() == top_) top_->remove(&b);
  }
  // No credits window: the logo goes back to 0.
  set_credits_scroll(0.0);
}

void Credits::open() {
  if (open_) return;
  open_ = true;
  scroll_ = option_value(OPTION_HEIGHT) + START_BELOW;
  set_credits_scroll(scroll_);
  for (int i = 0; i < CREDITS_BLOCKS; i++)
    top_->add(&blocks_[i], half_width(), static_cast<int>(scroll_ + 50.0 * i));
}

void Credits::close() {
  if (!open_) return;
  for (gcn::TextBox &b : blocks_) top_->remove(&b);
  open_ = false;
}

void Credits::scroll() {
  note_shell_call("Credits::scroll");  // the manager's per-frame calls, for tests
  if (!open_) return;
  // By the frame's length, not by frames: at the frame rate the game aims for it
  // rises 1.5 pixels a frame, and a slow renderer (the ray tracer at two frames a
  // second) shows the logo and the text within seconds, not a minute later. The
  // frame timer caps a frame at 200 ms, so a stall never carries the text past the
  // window; below five frames a second the pace slows with the frames.
  const int elapsed = std::max(0, get_game_state()->frame_delta);
  scroll_ -= SPEED * elapsed / frame_target_ms();
  set_credits_scroll(scroll_);
  const int middle = half_width();
  int y = static_cast<int>(std::trunc(scroll_));
  for (int i = TITLE; i <= SHADOW; i++) {
    gcn::TextBox &b = blocks_[i];
    b.setPosition(middle - b.getWidth() / 2, y);
    y = b.getY() + b.getHeight() + GAP;
  }
  gcn::TextBox &last = blocks_[END_BLANK];
  last.setPosition(middle - last.getWidth() / 2, y);
  // The black copy of the body lies one pixel above the white one and is drawn
  // after it: a shadow.
  gcn::TextBox &shadow = blocks_[SHADOW];
  shadow.setPosition(middle - shadow.getWidth() / 2, blocks_[BODY].getY() - 1);
  if (last.getY() + last.getHeight() < GONE_ABOVE) {
    screen_back();
    screen_back();
  }
}
