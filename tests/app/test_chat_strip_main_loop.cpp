// The chat strip in the real main loop under Xvfb: Return opens it at the bottom
// left with its field drawn, typed text is completed with Tab and sent with Return
// (the console answers in the chat, the line goes into the history), Up and Down
// recall the lines, and the X clipboard is pasted with Ctrl+V: several lines are
// each sent, one line goes into the field at the caret. A tab with new lines is
// drawn red until a click selects it. The command list window draws its names,
// the selected one opaque and the others fainter.
#include <SDL.h>
#include <gtest/gtest.h>
#include <guichan/widgets/container.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "script/chat/chat.h"
#include "app/client_main.h"
#include "app/sdl_app.h"
#include "chat_lines.h"
#include "gui/gui.h"
#include "gui/gui_manager.h"
#include "gui/textinput/text_gui.h"
#include "gui/windows/chat_input.h"
#include "gui/windows/command_list.h"
#include "main_loop_script.h"
#include "scene/screens.h"
#include "script/console/history.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

class ChatStripMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    start_program(PLAIN_START_CONFIG);
    history_clear();
  }
};

ChatInput *strip() { return gui_manager()->windowAs<ChatInput>(SCREEN_CHAT_INPUT); }
std::string field_text() { return strip()->field().getText(); }
unsigned caret() { return strip()->field().getCaretPosition(); }

std::string history_entry(int n) {
  char line[256];
  history_newest(line, sizeof line, n);
  return line;
}

// Types the text, then presses the key; done once the field shows `after`.
Stage type_then(const char *name, const char *text, SDL_Keycode key, int mod, std::string after) {
  return {name, [=](int f) {
            // The key a frame after the text, at a player's pace.
            if (f == 0) {
              if (text[0]) push_text(text);
              return false;
            }
            if (f == 1) {
              if (key != SDLK_UNKNOWN) push_key(key, mod);
              return false;
            }
            return field_text() == after;
          }};
}

Stage key_shows(const char *name, SDL_Keycode key, std::string shown) {
  return type_then(name, "", key, 0, std::move(shown));
}

// Return over the game: the strip opens (or its field comes back) with the keys.
Stage return_opens_the_strip(const char *name) {
  return {name, [](int f) {
            if (f == 0) {
              push_key(SDLK_RETURN);
              return false;
            }
            return current_screen() == SCREEN_CHAT_INPUT && strip()->isInputFocused();
          }};
}

Stage return_sends(const char *name, std::string line) {
  return {name, [=](int f) {
            if (f == 0) {
              push_key(SDLK_RETURN);
              return false;
            }
            if (current_screen() != SCREEN_GAME) return false;
            EXPECT_EQ(field_text(), "");
            EXPECT_FALSE(strip()->field().isVisible());
            EXPECT_EQ(history_entry(0), line);
            return true;
          }};
}

TEST_F(ChatStripMainLoopTest, LinesAreTypedCompletedSentAndRecalled) {
  script.stages = {
      escape_to_game(),
      return_opens_the_strip("Return opens the strip"),
      type_then("a first line", "/chatlines 5", SDLK_UNKNOWN, 0, "/chatlines 5"),
      {"the strip at (5, H - 80), the line drawn at the field's left",
       [](int) {
         const gcn::Container &c = strip()->container();
         EXPECT_EQ(c.getX(), 5);
         EXPECT_EQ(c.getY(), kHeight - 80);
         EXPECT_EQ(c.getWidth(), kWidth - 200);
         const int h = strip()->field().getHeight();
         EXPECT_GT(h, 6);
         // The text's glyphs inside the field's rows; nothing right of the text,
         // nothing above the strip.
         EXPECT_GT(gui_changed_pixels(5, kHeight - 80 + 3, 150, h - 6), 30);
         EXPECT_EQ(gui_changed_pixels(5 + 300, kHeight - 80 + 3, 190, h - 6), 0);
         EXPECT_EQ(gui_changed_pixels(5, kHeight - 80 - 20, 500, 18), 0);
         return true;
       }},
      return_sends("Return sends it", "/chatlines 5"),
      return_opens_the_strip("Return brings the field back"),
      type_then("/lob and Tab complete the command", "/lob", SDLK_TAB, 0, "/lobby "),
      {"the caret after the blank",
       [](int) {
         EXPECT_EQ(caret(), 7u);
         return true;
       }},
      type_then("its argument", "list", SDLK_UNKNOWN, 0, "/lobby list"),
      {"Return runs it: four endpoint lines in the chat",
       [](int f) {
         if (f == 0) {
           push_key(SDLK_RETURN);
           return false;
         }
         if (current_screen() != SCREEN_GAME) return false;
         const std::vector<std::string> lines = chat_tab_lines(0);
         int endpoints = 0;
         for (const std::string &l : lines) {
           if (l.find(" ip=") != std::string::npos && l.find(" status=") != std::string::npos) endpoints++;
         }
         EXPECT_EQ(endpoints, 4) << chat_tab_text(0);
         EXPECT_EQ(history_entry(0), "/lobby list");
         EXPECT_EQ(history_entry(1), "/chatlines 5");
         return true;
       }},
      return_opens_the_strip("Return opens the field again"),
      key_shows("Up shows the newest line", SDLK_UP, "/lobby list"),
      key_shows("Up again the line before", SDLK_UP, "/chatlines 5"),
      {"the caret at the end",
       [](int) {
         EXPECT_EQ(caret(), 12u);
         EXPECT_EQ(strip()->historyIndex(), 2);
         return true;
       }},
      key_shows("Down shows the line before again", SDLK_DOWN, "/chatlines 5"),
      key_shows("a second Down the newest", SDLK_DOWN, "/lobby list"),
  };
  run_script();
}

TEST_F(ChatStripMainLoopTest, CtrlVPastesTheClipboard) {
  script.stages = {
      escape_to_game(),
      return_opens_the_strip("Return opens the strip"),
      type_then("the player's own text", "mine", SDLK_UNKNOWN, 0, "mine"),
      {"three pasted lines are each sent, then the field's own",
       [](int f) {
         if (f == 0) {
           EXPECT_EQ(SDL_SetClipboardText("one\ntwo\nthree"), 0) << SDL_GetError();
           push_key(SDLK_v, KMOD_LCTRL);
           return false;
         }
         if (current_screen() != SCREEN_GAME) return false;
         // The clipboard's text goes in at the caret, so the first line carries the
         // field's text before it; the field's own line follows as Enter sends it.
         EXPECT_EQ(history_entry(0), "mine");
         EXPECT_EQ(history_entry(1), "three");
         EXPECT_EQ(history_entry(2), "two");
         EXPECT_EQ(history_entry(3), "mineone");
         EXPECT_EQ(history_entry(4), "");
         EXPECT_EQ(field_text(), "");
         return true;
       }},
      return_opens_the_strip("Return opens the field again"),
      type_then("two letters", "ab", SDLK_HOME, 0, "ab"),
      {"one word at the caret goes in before them, nothing removed",
       [](int f) {
         if (f == 0) {
           EXPECT_EQ(caret(), 0u);
           EXPECT_EQ(SDL_SetClipboardText("word"), 0) << SDL_GetError();
           push_key(SDLK_v, KMOD_LCTRL);
           return false;
         }
         if (field_text() != "wordab") return false;
         EXPECT_EQ(caret(), 4u);
         EXPECT_EQ(current_screen(), SCREEN_CHAT_INPUT);
         EXPECT_EQ(history_entry(0), "mine");
         return true;
       }},
  };
  run_script();
}

// Red pixels (glyphs of the unread font) in the rectangle as the GUI draws it.
int red_pixels(const gcn::Widget &w) {
  int x = 0, y = 0;
  w.getAbsolutePosition(x, y);
  gui_manager()->getGui()->draw();
  const std::vector<unsigned char> px = read_rect(x, y, w.getWidth(), w.getHeight());
  int red = 0;
  for (size_t i = 0; i < px.size(); i += 3) red += px[i] > 150 && px[i + 1] < 90 && px[i + 2] < 90 ? 1 : 0;
  return red;
}

// A line for another tab marks its button red until a click selects it, which makes
// it the chat's current tab.
TEST_F(ChatStripMainLoopTest, ATabWithNewLinesIsRedUntilClicked) {
  int tab = -1;
  script.stages = {
      escape_to_game(),
      return_opens_the_strip("Return opens the strip"),
      {"a whisper tab gets a line while the game tab is current",
       [&](int f) {
         if (f == 0) {
           tab = chat_open_whisper_tab(77, "ziz");
           EXPECT_GE(tab, 1);
           chat_print_tab(tab, "hello kelm", 32);
           return false;
         }
         if (f < 2) return false;
         EXPECT_EQ(chat_current_tab(), 0);
         EXPECT_GT(red_pixels(strip()->tabButton(tab)), 10);
         EXPECT_EQ(red_pixels(strip()->tabButton(0)), 0);
         return true;
       }},
      {"a click on it selects it and the red goes",
       [&](int f) {
         if (f == 0) {
           int x = 0, y = 0;
           strip()->tabButton(tab).getAbsolutePosition(x, y);
           push_click(x + 10, y + strip()->tabButton(tab).getHeight() / 2);
           return false;
         }
         if (chat_current_tab() != tab) return false;
         EXPECT_EQ(red_pixels(strip()->tabButton(tab)), 0);
         return true;
       }},
  };
  run_script();
}

// The darkest channel value in the rectangle as the GUI draws it.
int darkest(int x, int y, int w, int h) {
  gui_manager()->getGui()->draw();
  const std::vector<unsigned char> px = read_rect(x, y, w, h);
  int low = 255;
  for (unsigned char c : px) low = std::min(low, static_cast<int>(c));
  return low;
}

TEST_F(ChatStripMainLoopTest, TheCommandListDrawsTheSelectedNameOpaqueAndTheOthersFainter) {
  script.stages = {
      escape_to_game(),
      {"screen 37 opens with row 1 selected",
       [](int f) {
         if (f == 0) {
           EXPECT_TRUE(open_screen(SCREEN_COMMAND_LIST));
           return false;
         }
         auto *list = gui_manager()->windowAs<CommandList>(SCREEN_COMMAND_LIST);
         if (!list || !list->isOpen()) return false;
         list->listBox().setSelected(1);
         return f >= 2;
       }},
      {"the names' glyphs in rows 0 to 2",
       [](int) {
         auto *list = gui_manager()->windowAs<CommandList>(SCREEN_COMMAND_LIST);
         const int rh = static_cast<int>(list->listBox().getRowHeight());
         EXPECT_GT(rh, 4);
         int x = 0, y = 0;
         list->listBox().getAbsolutePosition(x, y);
         const int row0 = darkest(x, y, 120, rh);
         const int row1 = darkest(x, y + rh, 120, rh);
         const int row2 = darkest(x, y + 2 * rh, 120, rh);
         // Black text over the light window: the selected row's glyphs are the
         // darkest, its neighbours at 0.7 let the ground show through.
         EXPECT_LT(row1 + 20, row0);
         EXPECT_LT(row1 + 20, row2);
         EXPECT_LT(row0, 200);
         return true;
       }},
  };
  run_script();
}

}  // namespace
