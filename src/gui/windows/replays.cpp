#include "gui/windows/replays.h"

#include <guichan/actionevent.hpp>

#include <cstdio>

#include "audio/sound.h"
#include "cosmetics/effects.h"
#include "gui/screens.h"
#include "gui/windows/file_browser.h"
#include "options/audio_settings.h"
#include "options/options.h"
#include "render/facade.h"
#include "match/console_match_commands.h"
#include "sim/game_state.h"
#include "match/step_frame.h"

namespace {

constexpr int REPLAY_SLOT = 0;
constexpr int FONT_SLOT = 2;

const gcn::Color BUTTON_BASE(255, 255, 255, 255);


// One step of the run-through: the frame, the bruises, the hair of both fighters.
// False when the physics failed in the frame (step_frame.h: the replay stopped).
bool cached_step(GameState *state) {
  const bool stepped = step_frame();
  fade_bruises(state);
  update_hair_objects();
  return stepped;
}

}  // namespace

int run_replay_through(int limit) {
  GameState *state = get_game_state();
  // Hair exists for fighters 0 and 1 only, whatever the fighter count.
  reset_hair_objects();
  // The stored volume rather than get_effects_volume, which reads 0 while sound is
  // off: putting that back would lose the player's volume.
  const int volume = effects_volume;
  set_effects_volume(0);
  bool stepped = cached_step(state);
  int steps = 1;
  for (;;) {
    // A headless run (the benchmark, tests) has no renderer and no hair list.
    if (active_renderer) render_reset_hair_list();
    // A replay the physics failed in stopped there for good: it never comes back to
    // frame 0, and the player is shown where it failed.
    if (!stepped || state->match_frame <= 0) break;
    if (steps >= limit) {
      fprintf(stderr, "replay did not return to frame 0 after %i steps\n", steps);
      break;
    }
    stepped = cached_step(state);
    steps++;
  }
  set_effects_volume(volume);
  return steps;
}

Replays::Replays(gcn::Container *top) : WindowShell(top), model_(REPLAY_SLOT), font_(FONT_SLOT) {
  const int width = option_value(OPTION_WIDTH);
  const int height = option_value(OPTION_HEIGHT);
  font_.setColor(gcn::Color(0, 0, 0, 255));
  set_up_button(close_, "Close", "close", &font_, BUTTON_BASE, this);
  set_up_button(load_, "Load", "load", &font_, BUTTON_BASE, this);
  set_up_button(quick_load_, "Quick Load", "quick load", &font_, BUTTON_BASE, this);
  const int c = close_.getWidth();
  load_.setWidth(c);

  // Added 10 pixels down: 10 shorter than the window, so that it ends at its bottom.
  panel_.setSize(width - 100, height - 10);
  panel_.setBaseColor(gcn::Color(255, 255, 255, 0));
  panel_.setOpaque(false);
  set_up_browser_list(list_, model_, width - 102, "replays", this, this);
  scroll_.setContent(&list_);
  // The list and the buttons a pixel within the panel: their frames stay whole.
  set_up_browser_scroll(scroll_, width - 102, height - 150);
  label_.setCaption("replays");
  label_.setFont(&font_);
  label_.adjustSize();

  panel_.add(&label_, 0, 20);
  panel_.add(&scroll_, 1, 60);
  const int buttons_y = height - 70;
  const int close_x = width - 2 * c - 120;
  panel_.add(&close_, close_x, buttons_y);
  panel_.add(&load_, width - 101 - load_.getWidth(), buttons_y);
  panel_.add(&quick_load_, close_x - quick_load_.getWidth() - 20, buttons_y);
}

Replays::~Replays() { scroll_.setContent(nullptr); }

void Replays::open() {
  if (open_) return;
  quick_load_.setVisible(option_value(OPTION_REPLAYCACHE) != 0);
  refresh_browser_list(REPLAY_SLOT);
  top_->add(&panel_, centred_x(panel_.getWidth()), 10);
  list_.setSelected(0);
  list_.requestFocus();
  open_ = true;
}

void Replays::close() {
  if (!open_) return;
  open_ = false;
  top_->remove(&panel_);
}

bool Replays::start_selected() {
  char name[PICKED_NAME_SIZE];
  if (!browser_selected_name(list_, model_, name)) return false;
  get_local_state()->replay_mode = 1;
  console_loadreplay(name);
  return true;
}

void Replays::load_plain() {
  if (start_selected()) screen_leave(SCREEN_REPLAYS);
}

void Replays::load_cached() {
  if (get_game_state()->game_paused) reset_replay_speed();
  if (!start_selected()) return;
  get_local_state()->replay_mode = 1;
  run_replay_through();
  screen_leave(SCREEN_REPLAYS);
}

void Replays::load() {
  if (option_value(OPTION_REPLAYCACHE) == 0) {
    load_plain();
  } else {
    load_cached();
  }
}

void Replays::action(const gcn::ActionEvent &event) {
  const std::string &id = event.getId();
  if (id == "close") {
    screen_leave(SCREEN_REPLAYS);
    return;
  }
  if (!browser_has_rows(model_)) return;
  if (id == "replays") {
    if (list_.isDoubleClicked()) load();
  } else if (id == "load") {
    load();
  } else if (id == "quick load") {
    load_plain();
  }
}

void Replays::keyPressed(gcn::KeyEvent &event) {
  const int key = event.getKey().getValue();
  if (key == ENTER_KEY) {
    if (browser_has_rows(model_)) load();
  } else {
    browser_letter_jump(list_, model_, key);
  }
}
