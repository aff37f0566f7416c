// What a fast typist sends on slow frames, through the real main loop: a whole line
// and the Return that sends it fall in one frame (the frames slowed to one a second,
// the keys 15 ms apart, as SDL stamps them), and the line arrives as typed in the
// chat line (a SAY the room receives), in the console (a command with a file name)
// and in a window's field (the mod browser's search, then Enter). Escape, a key the
// game takes itself, keeps its place after a click of its frame.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "gui/gui_manager.h"
#include "gui/windows/mods.h"
#include "main_loop_script.h"
#include "scene/screens.h"
#include "script/console/history.h"
#include "sim/rules.h"
#include "support/fake_game_server.h"
#include "support/test_env.h"

namespace {

constexpr Uint32 KEY_GAP_MS = 15;

class TypingMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    start_program(PLAIN_START_CONFIG);
    history_clear();
  }
};

// The key that types c on a US layout, and whether Shift is held for it.
SDL_Keycode key_of(char c, bool *shift) {
  *shift = std::isupper(static_cast<unsigned char>(c)) || c == '>' || c == ':' || c == '_';
  switch (c) {
    case '>': return SDLK_PERIOD;
    case ':': return SDLK_SEMICOLON;
    case '_': return SDLK_MINUS;
    default: return static_cast<SDL_Keycode>(std::tolower(static_cast<unsigned char>(c)));
  }
}

// One event into SDL's queue with the time stamp a typist's keyboard gives it
// (SDL_PushEvent would stamp it now).
void add_stamped(SDL_Event e, Uint32 at) {
  e.common.timestamp = at;
  ASSERT_EQ(SDL_PeepEvents(&e, 1, SDL_ADDEVENT, 0, 0), 1) << SDL_GetError();
}

void add_key(Uint32 type, SDL_Keycode sym, Uint16 mod, Uint32 at) {
  SDL_Event e{};
  e.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
  e.key.keysym.mod = mod;
  add_stamped(e, at);
}

// A typist's keystrokes, KEY_GAP_MS apart and ending now: for each item the press,
// the text it types and the release; an item of its own is a key that types
// nothing (Return, Escape). Pushed within one frame, all of them are that frame's.
struct Keystroke {
  SDL_Keycode sym;
  Uint16 mod;
  std::string text;
};
void push_keystrokes(const std::vector<Keystroke> &keys) {
  const Uint32 now = SDL_GetTicks();
  Uint32 at = now - static_cast<Uint32>(keys.size()) * KEY_GAP_MS;
  for (const Keystroke &k : keys) {
    add_key(SDL_KEYDOWN, k.sym, k.mod, at);
    if (!k.text.empty()) {
      SDL_Event e{};
      e.type = SDL_TEXTINPUT;
      snprintf(e.text.text, sizeof e.text.text, "%s", k.text.c_str());
      add_stamped(e, at + 2);
    }
    add_key(SDL_KEYUP, k.sym, k.mod, at + 5);
    at += KEY_GAP_MS;
  }
}

std::vector<Keystroke> typed(const std::string &line) {
  std::vector<Keystroke> keys;
  for (char c : line) {
    bool shift = false;
    const SDL_Keycode sym = key_of(c, &shift);
    keys.push_back({sym, static_cast<Uint16>(shift ? KMOD_LSHIFT : KMOD_NONE), std::string(1, c)});
  }
  return keys;
}

const Keystroke RETURN{SDLK_RETURN, KMOD_NONE, ""};
const Keystroke ESCAPE{SDLK_ESCAPE, KMOD_NONE, ""};

// Return opens the chat line, the line is typed and Return sends it: one frame.
std::vector<Keystroke> chat_line_keys(const std::string &line) {
  std::vector<Keystroke> keys = {RETURN};
  for (const Keystroke &k : typed(line)) keys.push_back(k);
  keys.push_back(RETURN);
  return keys;
}

// Frames of a second on the game's clock: two display passes of half a second.
Stage slow_frames() {
  return check("frames slowed to one a second", [] { game_clock_step_ms = 500; });
}

std::string history_entry(int n) {
  char line[256];
  history_newest(line, sizeof line, n);
  return line;
}

}  // namespace

// The console: a command whose file name was typed last, Return in the same frame.
// The file is written under its whole name, no shorter one beside it, and the
// history holds the whole line.
TEST_F(TypingMainLoopTest, AConsoleLineTypedWithItsReturnInOneSlowFrameRunsWhole) {
  namespace fs = std::filesystem;
  const std::string line = "/echo KEYOK > keyok.txt";
  script.stages = {escape_to_game(), slow_frames(),
                   act_until("Return, the line and Return in one frame", [&] { push_keystrokes(chat_line_keys(line)); },
                             [] { return fs::exists("keyok.txt"); }),
                   check("the whole line ran", [&] {
                     EXPECT_EQ(history_entry(0), line);
                     for (const char *cut : {"keyo", "keyok", "keyok.", "keyok.t", "k"})
                       EXPECT_FALSE(fs::exists(cut)) << cut;
                     EXPECT_EQ(current_screen(), SCREEN_GAME);
                   })};
  run_script();
}

// The chat line online: the room receives the whole line, once.
TEST_F(TypingMainLoopTest, AChatLineTypedWithItsReturnInOneSlowFrameReachesTheRoomWhole) {
  FakeGameServer room;
  ASSERT_TRUE(room.start_script("accept\nexpect SAY [^\\n]*\\n\n")) << room.errors();
  const std::string line = "kelm grips ziz at 127.0.0.1";
  script.stages = {escape_to_game(), connect_to_room("the room", room.address()), slow_frames(),
                   act_until("Return, the line and Return in one frame", [&] { push_keystrokes(chat_line_keys(line)); },
                             [&] { return room.wait_finished(0); })};
  run_script();
  const std::string transcript = room.stop();
  EXPECT_EQ(room.exit_status(), 0) << room.errors();
  EXPECT_EQ(lines_starting_with(transcript, "SAY"), std::vector<std::string>{"SAY " + line}) << transcript;
  EXPECT_EQ(history_entry(0), line);
}

// A window's field: a click into the mod browser's search, the name typed and
// Enter, in one frame, load the mod the whole name finds (the list's first row
// would be another).
TEST_F(TypingMainLoopTest, ASearchTypedWithItsEnterInOneSlowFrameLoadsWhatItFinds) {
  script.stages = {
      escape_to_game(),
      act_until("Ctrl+M", [] { push_key(SDLK_m, KMOD_LCTRL); }, [] { return current_screen() == SCREEN_MODS; }),
      slow_frames(),
      act_until(
          "a click into the search, \"static\" and Enter in one frame",
          [] {
            click_centre(window_of<Mods>(SCREEN_MODS)->searchField());
            std::vector<Keystroke> keys = typed("static");
            keys.push_back(RETURN);
            push_keystrokes(keys);
          },
          [] { return current_screen() == SCREEN_GAME; }),
      check("static_arena.kmm loaded", [] { EXPECT_STREQ(get_local_rules()->mod, "static_arena.kmm"); }),
  };
  run_script();
}

// Escape, which the game takes itself, after a click on the main menu's "Setup" in
// its frame: it leaves the setup menu the click opened, back to the main menu, not
// the main menu itself (the click then finding no menu under it).
TEST_F(TypingMainLoopTest, EscapeAfterAClickOfItsFrameLeavesTheMenuTheClickOpened) {
  script.stages = {
      escape_to_game(),
      escape_to("Escape opens the main menu", SCREEN_MAIN_MENU),
      slow_frames(),
      {"a click on Setup and Escape in one frame",
       [](int f) {
         if (f > 0) return true;
         int x = 0;
         int y = 0;
         menu_button_point(SCREEN_MAIN_MENU, 4, &x, &y);
         push_click(x, y);
         push_keystrokes({ESCAPE});
         return false;
       }},
      check("back in the main menu from the setup menu", [] {
        EXPECT_EQ(current_screen(), SCREEN_MAIN_MENU);
        EXPECT_TRUE(gui_manager()->isDisplayOpen(SCREEN_MAIN_MENU));
        EXPECT_FALSE(gui_manager()->isDisplayOpen(SCREEN_SETUP_MENU));
      }),
  };
  run_script();
}
