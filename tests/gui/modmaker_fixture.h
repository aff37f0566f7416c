// The mod editor over a GUI without a window, for the editor's window-free tests:
// a fresh game directory (MatchTest) holding a fixture mod that the local rules
// name, the GUI's logic step run on pushed SDL events (gui_events.h), the editor
// built over its 1280 x 720 top container, and the working mod it writes read
// back. The GUI hooks and the text focus a test changes are put back afterwards.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <guichan/mouseevent.hpp>
#include <guichan/mouselistener.hpp>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "gui/modmaker/modmaker.h"
#include "gui/screens.h"
#include "gui_events.h"
#include "scene/camera.h"
#include "sim/rules.h"
#include "support/hook_tables.h"
#include "support/match_env.h"

class ModMakerFixture : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    set_text_focus(0);
  }
  void TearDown() override {
    editor_.reset();
    gui_.reset();
    kept_.restore();
    set_text_focus(0);
    // The editor's camera keys, drag, game input and screen are the scene's own.
    camera_keys = 0;
    camera_drag = 0;
    game_input_enabled = 1;
    set_current_screen(SCREEN_GAME);
    MatchTest::TearDown();
  }

  // Writes text as data/mod/<name>, makes it the local rules' mod and builds the
  // editor (closed) over a new GUI.
  void start_editor(const char *name, const char *text) {
    ASSERT_TRUE(dir_.write_file(std::string("data/mod/") + name, text));
    // The local rules of every game hold two fighters (the presets, the rule lines
    // and the editor's copy all make it so); a zeroed record would start the
    // editor's first game with none, and the mod it writes would then carry no
    // "player" blocks, leaving the fighters one shared table.
    get_local_rules()->numplayers = 2;
    snprintf(get_local_rules()->mod, RULE_TEXT_SIZE, "%s", name);
    gui_ = std::make_unique<TestGui>();
    gui_->top.setSize(1280, 720);
    editor_ = std::make_unique<ModMaker>(&gui_->top);
  }

  ModMaker &mm() { return *editor_; }
  // The working mod as the last commit wrote it.
  std::string file() const { return dir_.read_file("data/mod/modmaker.kmm"); }
  // The first line of the working mod that starts with prefix; "" when none.
  std::string first_line(const std::string &prefix) const {
    std::istringstream in(file());
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind(prefix, 0) == 0) return line;
    }
    return "";
  }

  // A press and release in the middle of the widget, the pointer moved there first.
  void click(gcn::Widget &w, Uint8 button = SDL_BUTTON_LEFT) {
    int x = 0;
    int y = 0;
    w.getAbsolutePosition(x, y);
    x += w.getWidth() / 2;
    y += w.getHeight() / 2;
    gui_->run({motion_event(x, y), button_event(SDL_MOUSEBUTTONDOWN, button, x, y)});
    gui_->run({button_event(SDL_MOUSEBUTTONUP, button, x, y)});
  }
  void key(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    gui_->run({key_event(SDL_KEYDOWN, sym, mod)});
    gui_->run({key_event(SDL_KEYUP, sym, mod)});
  }
  void type(const std::string &text) { gui_->run({text_event(text)}); }
  // One wheel notch (direction +1 up, -1 down) over the field with the pointer on
  // it, handed to the field's mouse listeners as the widget library hands it
  // (without a window the input has no pointer position for a wheel event). The
  // field is focused first, as the editor hears a field's mouse only while it has
  // the focus.
  void notch(gcn::Widget &target, int direction) {
    if (!target.isFocused()) click(target);
    gcn::MouseEvent event(&target, false, false, false, false,
                          direction > 0 ? gcn::MouseEvent::WHEEL_MOVED_UP : gcn::MouseEvent::WHEEL_MOVED_DOWN,
                          gcn::MouseEvent::EMPTY, 1, 1, 0);
    for (gcn::MouseListener *l : target._getMouseListeners()) {
      if (direction > 0) l->mouseWheelMovedUp(event);
      else l->mouseWheelMovedDown(event);
    }
  }

  HookTables kept_;
  std::unique_ptr<TestGui> gui_;
  std::unique_ptr<ModMaker> editor_;
};
