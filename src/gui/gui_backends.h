// The widget library's back ends as the manager makes them. The input and the Gui
// are stand-ins until the SDL2 input and the text-handling Gui are on this branch.
#pragma once

#include <SDL.h>
#include <guichan/defaultfont.hpp>
#include <guichan/gui.hpp>
#include <guichan/input.hpp>
#include <guichan/keyinput.hpp>
#include <guichan/mouseinput.hpp>

#include "gui/truetypefont.h"

class GuiInput : public gcn::Input {
 public:
  bool isKeyQueueEmpty() override { return true; }
  gcn::KeyInput dequeueKeyInput() override { return gcn::KeyInput(); }
  bool isMouseQueueEmpty() override { return true; }
  gcn::MouseInput dequeueMouseInput() override { return gcn::MouseInput(); }
  void _pollInput() override {}
  void pushInput(const SDL_Event &) {}
};

using GuiCore = gcn::Gui;

using GuiFont = TrueTypeFont;
