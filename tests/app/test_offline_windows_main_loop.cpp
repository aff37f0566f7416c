// The offline windows in the real main loop under Xvfb, reached as a player reaches
// them (the menus, their Ctrl keys, F) and driven by pushed SDL events: the options
// with a quality preset and one new video mode, the volume slider and Cancel, the
// chat key's field; the game rules through the console's rule setter, during the
// start-up demonstration and a finished match's own replay too; the replay
// browser's rows, letter jump, double click and silent run-through; the mod
// browser's search; saving a replay (fighter 0 keeps its name, with or without an
// account; the match's scores kept during the after-match replay); the script and
// world-shader browsers; what Escape and each shortcut key do again to the window
// the key opened.
#include <GL/glew.h>
#include <SDL.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <guichan/widgets/container.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/sdl_app.h"
#include "audio/sound.h"
#include "chat_lines.h"
#include "gui/gui_manager.h"
#include "gui/modmaker/modmaker.h"
#include "gui/textinput/text_gui.h"
#include "gui/windows/game_rules.h"
#include "gui/windows/mods.h"
#include "gui/windows/replays.h"
#include "gui/windows/save_replay.h"
#include "gui/windows/scripts.h"
#include "gui/windows/setup.h"
#include "gui/windows/shaders.h"
#include "main_loop_script.h"
#include "net/account.h"
#include "net/connection.h"
#include "net/endpoints.h"
#include "options/audio_settings.h"
#include "options/options.h"
#include "render/glyph.h"
#include "render/text.h"
#include "scene/screens.h"
#include "world_shader/world_shader.h"
#include "script/console/display_commands.h"
#include "script/console/rule_commands.h"
#include "sim/game_state.h"
#include "match/game_starts.h"
#include "match/step_frame.h"
#include "support/fake_game_server.h"
#include "support/test_env.h"
#include "sim/records.h"
#include "sim/rules.h"

namespace fs = std::filesystem;

namespace {

// A left click on row i of a list box.
void click_row(const gcn::ListBox &list, int i) {
  // The click goes to the middle of the row, measured from the top of the list: with rows 16
  // pixels high, row 2 is clicked at y = 2 * 16 + 8 = 40. Half a row keeps the click away from the
  // border between two rows.
  const int h = static_cast<int>(list.getRowHeight());
  click_widget(list, 10, i * h + h / 2);
}

// The names of a folder in the order the directory yields them, as the lists scan
// them: containing pattern, at most 62 characters.
std::vector<std::string> folder_order(const char *folder, const char *pattern) {
  // A folder that cannot be opened gives an empty list, so a test that compares against it fails
  // on the contents and does not crash.
  std::vector<std::string> names;
  DIR *dir = opendir(folder);
  if (!dir) return names;
  while (dirent *e = readdir(dir)) {
    // The pattern may stand anywhere in the name, so notes_rpl.txt counts for "rpl" as much as a
    // real .rpl file does. A name of 62 characters is kept and one of 63 is dropped.
    if (strstr(e->d_name, pattern) && strlen(e->d_name) <= 62) names.emplace_back(e->d_name);
  }
  closedir(dir);
  return names;
}

// The rows are copied into strings of their own, so a list taken before a search can be compared
// with the model after the search has changed it.
std::vector<std::string> rows_of(FileListModel &model) {
  std::vector<std::string> rows;
  for (int i = 0; i < model.getNumberOfElements(); i++) rows.push_back(model.getElementAt(i));
  return rows;
}

// Video-mode requests counted as they are made.
int video_requests = 0;
// Called from a stage once the window is open, so that requests made while the program started are
// not in the count. The observer is a global; the fixture's TearDown takes it away.
void count_video_requests() {
  video_requests = 0;
  video_mode_request_observer = [](int, int) { video_requests++; };
}

// The volumes the mixer was given, as the audio library is asked for them.
std::vector<int> volumes_set;
int frame_at_restore = -1;
// Keeps the effects volumes in the order they were asked for and skips the other audio calls. The
// match frame is overwritten at each one, so after a silent run-through it holds the frame at
// which the last volume, the restored one, was set.
void recording_set_volume(const AudioCallRecord &call) {
  if (call.call != AudioCall::EffectsVolume) return;
  volumes_set.push_back(call.value);
  frame_at_restore = get_game_state()->match_frame;
}

// The renderer's notifications of a world-shader change.
int applied = 0;
// The hook that counting_apply stands in for. Null means that no test has replaced it, and
// TearDown then leaves the hook alone.
void (*real_apply)() = nullptr;
// Passes the notification on after counting it, so the renderer still applies the shader while a
// test counts.
void counting_apply() {
  applied++;
  if (real_apply) real_apply();
}

// The observers and the shader hook are globals that outlive a test, and they point at functions
// that write this file's counters. Clearing them here covers a script that ended before the stage
// that would have put them back.
class OfflineWindowsTest : public MainLoopTest {
 protected:
  void TearDown() override {
    video_mode_request_observer = nullptr;
    audio_call_observer = nullptr;
    // Put back before the base class takes the program down, so nothing that happens during that
    // is counted.
    if (real_apply) world_shader_apply_hook = real_apply;
    real_apply = nullptr;
    MainLoopTest::TearDown();
  }
};

// Five of these values are the opposite of what the Low preset sets, so the preset test sees each
// one move: particles and bodytextures go from 0 to 1, trails and hair from 1 to 0, framerate from
// 30 to 60. Autosave at 0 is what the Cancel test expects to find again.
constexpr const char *CONFIG =
    "width \"1280\"\nheight \"720\"\nshaders \"0\"\nautosave_rpl \"0\"\nparticles \"0\"\n"
    "trails \"1\"\nhair \"1\"\nbodytextures \"0\"\nframerate \"30\"\n";

}  // namespace

// As in the other tests here, the body only builds the list of stages, and run_script at the end
// plays them in the running main loop. What a stage captures by reference must therefore live
// until run_script returns, and a value read outside a stage is read before the loop runs.
TEST_F(OfflineWindowsTest, TheLowPresetAppliesWithOneNewVideoModeAndAnUnchangedOkAsksNone) {
  start_program(CONFIG);
  // Kept only to compare addresses: another manager than this one means that the GUI was rebuilt.
  GuiManager *first = nullptr;
  script.stages = {escape_to_game()};
  for (Stage &s : through_setup_menu(0, 12)) script.stages.push_back(s);
  script.stages.push_back(check("the window stands centred and is drawn there", [&] {
    count_video_requests();
    first = gui_manager();
    ::Setup *setup = window_of<::Setup>(SCREEN_OPTIONS);
    ASSERT_NE(setup, nullptr);
    const int w = setup->window().getWidth();
    // The halves are taken as doubles and the difference is cut afterwards. For an odd width of
    // 401 this gives 640 - 200.5 = 439.5, so 439, where whole-number division would give 640 - 200
    // = 440.
    EXPECT_EQ(setup->window().getX(), static_cast<int>(1280 / 2.0 - w / 2.0));
    EXPECT_EQ(setup->window().getY(), 10);
    EXPECT_FALSE(setup->isAdvancedView());
    EXPECT_EQ(setup->advancedButton().getCaption(), "Advanced");
    // The first row's label is drawn in dark text over the window's white ground.
    gcn::Label *label = setup->label(0);
    int x = 0;
    int y = 0;
    label->getAbsolutePosition(x, y);
    // Drawn here once more, so that the pixels read next are those of the GUI in its present
    // state, at the label's place on the screen and not within its window.
    gui_manager()->getGui()->draw();
    const std::vector<unsigned char> px = read_rect(x, y, label->getWidth(), label->getHeight());
    int dark = 0;
    int light = 0;
    // Three bytes make a pixel, and the bound i + 2 keeps the last read inside the buffer, also
    // when it is empty.
    for (size_t i = 0; i + 2 < px.size(); i += 3) {
      const int lum = (px[i] + px[i + 1] + px[i + 2]) / 3;
      // Each comparison adds 0 or 1. A mean from 100 to 230 counts for neither side, which leaves
      // out the grey edges of smoothed letters: (90 + 90 + 90) / 3 = 90 is dark, 150 is ignored,
      // 255 is light.
      dark += lum < 100;
      light += lum > 230;
    }
    // Text needs a fair number of dark pixels, and the ground must still outweigh them. An undrawn
    // label fails the first check, a dark or missing window ground the second.
    EXPECT_GT(dark, 20);
    EXPECT_GT(light, dark);
  }));
  // Button 1 is Low, and currentPreset reports the same number once the click has been handled.
  // The options themselves are compared only after OK.
  script.stages.push_back(act_until(
      "Low is chosen", [] { click_centre(window_of<::Setup>(SCREEN_OPTIONS)->presetButton(1)); },
      [] { return window_of<::Setup>(SCREEN_OPTIONS)->currentPreset() == 1; }));
  // Both conditions are needed: the screen alone would also change on an OK that keeps the video
  // mode, as the second half of this test shows.
  script.stages.push_back(act_until(
      "OK applies and the GUI is rebuilt for the new mode",
      [] { click_centre(window_of<::Setup>(SCREEN_OPTIONS)->okButton()); },
      [&] { return gui_manager() != first && current_screen() == SCREEN_GAME; }));
  script.stages.push_back(check("the preset's values hold", [] {
    EXPECT_EQ(option_value(OPTION_PARTICLES), 1);
    EXPECT_EQ(option_value(OPTION_BODYTEXTURES), 1);
    EXPECT_EQ(option_value(OPTION_SHADERS), 0);
    EXPECT_EQ(option_value(OPTION_TRAILS), 0);
    EXPECT_EQ(option_value(OPTION_HAIR), 0);
    EXPECT_EQ(option_value(OPTION_FRAMERATE), 60);
    // Several options changed together, yet one request is allowed: a request for each changed
    // option would show here as a higher count.
    EXPECT_EQ(video_requests, 1);
  }));
  for (Stage &s : through_setup_menu(0, 12)) script.stages.push_back(s);
  script.stages.push_back(act_until(
      "OK without a preset or a change", [&] {
        // Taken again because the first OK replaced the manager. The last check needs the address
        // from just before this second OK.
        first = gui_manager();
        click_centre(window_of<::Setup>(SCREEN_OPTIONS)->okButton());
      },
      [] { return current_screen() == SCREEN_GAME; }));
  script.stages.push_back(check("no new video mode", [&] {
    // The count was not reset in between, so it is still the 1 from the preset; a needless request
    // by the second OK would make it 2.
    EXPECT_EQ(video_requests, 1);
    EXPECT_EQ(gui_manager(), first);
    EXPECT_EQ(option_value(OPTION_FRAMERATE), 60);
  }));
  run_script();
}

// The volume moves while the slider is dragged, before OK or Cancel is pressed, so Cancel has to
// put back the value the window opened with. The test keeps that value in `opening` and compares
// everything after it.
TEST_F(OfflineWindowsTest, TheVolumeFollowsTheDragCancelPutsItBackAndAReopenedBoxShowsTheSetting) {
  start_program(CONFIG);
  int opening = 0;
  int during = -1;
  script.stages = {escape_to_game()};
  for (Stage &s : through_setup_menu(0, 12)) script.stages.push_back(s);
  script.stages.push_back(check("the slider shows the volume", [&] {
    // Read inside the stage, because the volume in use is known only once the program runs and the
    // window is open.
    opening = effects_volume;
    ::Setup *setup = window_of<::Setup>(SCREEN_OPTIONS);
    EXPECT_EQ(static_cast<int>(setup->slider(2)->getValue()), opening);
  }));
  script.stages.push_back(act_until(
      "the effects slider is pressed and dragged",
      [] {
        gcn::Slider *s = window_of<::Setup>(SCREEN_OPTIONS)->slider(2);
        int x = 0;
        int y = 0;
        s->getAbsolutePosition(x, y);
        // The pointer is moved onto the slider first, so its position agrees with that of the
        // press. The press and the motion to x + 20 are queued together; the button stays down
        // beyond this stage.
        push_motion(x + 5, y + 7);
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = SDL_PRESSED;
        e.button.x = x + 5;
        e.button.y = y + 7;
        // SDL copies the event into its queue, so the local may go out of scope before the main
        // loop takes it.
        SDL_PushEvent(&e);
        push_motion(x + 20, y + 7);
      },
      [&] {
        // Sampled each time the stage asks whether it is done, so `during` ends as the first
        // volume seen that differs from the opening one.
        during = effects_volume;
        return during != opening;
      }));
  script.stages.push_back(check("the volume followed while the button is held", [&] {
    ::Setup *setup = window_of<::Setup>(SCREEN_OPTIONS);
    EXPECT_EQ(during, static_cast<int>(setup->slider(2)->getValue()));
    EXPECT_NE(during, opening);
    // The pointer stands only 20 pixels from the slider's left edge, so the volume has to be a low
    // one. This would catch a slider that follows the drag in the wrong direction.
    EXPECT_LT(during, 40);
    int x = 0;
    int y = 0;
    setup->slider(2)->getAbsolutePosition(x, y);
    // The release comes at the point where the drag ended, so it does not move the value again. It
    // has to come before the next stages, whose clicks need the button up.
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_RELEASED;
    e.button.x = x + 20;
    e.button.y = y + 7;
    SDL_PushEvent(&e);
  }));
  script.stages.push_back(act_until(
      "Autosave is ticked, then Cancel", [] {
        ::Setup *setup = window_of<::Setup>(SCREEN_OPTIONS);
        // A second change for Cancel to drop, of another kind: the tick is seen in the window,
        // while the option must still be 0 after Cancel.
        click_centre(*setup->checkBox(6));
      },
      [] { return window_of<::Setup>(SCREEN_OPTIONS)->checkBox(6)->isSelected(); }));
  script.stages.push_back(act_until(
      "Cancel", [] { click_centre(window_of<::Setup>(SCREEN_OPTIONS)->cancelButton()); },
      [] { return current_screen() == SCREEN_GAME; }));
  script.stages.push_back(check("the volume is back, autosave untouched", [&] {
    EXPECT_EQ(effects_volume, opening);
    EXPECT_EQ(option_value(OPTION_AUTOSAVE), 0);
  }));
  for (Stage &s : through_setup_menu(0, 12)) script.stages.push_back(s);
  script.stages.push_back(check("reopened, the controls show the settings", [&] {
    ::Setup *setup = window_of<::Setup>(SCREEN_OPTIONS);
    // The window has to read the settings again when it opens. If it kept its old controls, the
    // dropped tick and the dragged volume would show here.
    EXPECT_FALSE(setup->checkBox(6)->isSelected());
    EXPECT_EQ(static_cast<int>(setup->slider(2)->getValue()), opening);
  }));
  run_script();
}

// The field takes a key press and not typed text: each key replaces the binding at once, without
// OK. The test goes through a key with a name, one with a character and one with neither, then
// Escape, which has to leave the binding alone.
TEST_F(OfflineWindowsTest, TheChatKeyFieldBindsAtOnceAndNamesEveryKey) {
  start_program(CONFIG);
  auto field = [] { return window_of<::Setup>(SCREEN_OPTIONS)->textField(4); };
  auto press = [](SDL_Keycode sym, const char *text) {
    // Captures by value, since the parameters are gone when the stage calls the lambda. The text
    // pointer stays good because the callers pass string literals or null.
    return [=] {
      SDL_Event e{};
      e.type = SDL_KEYDOWN;
      e.key.keysym.sym = sym;
      // The scancode is derived from the key code through the current keyboard layout, so both
      // halves of the event name the same key.
      e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
      SDL_PushEvent(&e);
      // The text event stands between press and release, the order in which real typing delivers
      // it. Null is for keys that produce no text: F7, Escape, and the keypad without Num Lock.
      if (text) push_text(text);
      e.type = SDL_KEYUP;
      SDL_PushEvent(&e);
    };
  };
  script.stages = {escape_to_game()};
  for (Stage &s : through_setup_menu(0, 12)) script.stages.push_back(s);
  script.stages.push_back(act_until(
      "the default key shows as its character; a click focuses the field",
      [&] {
        // Checked before the click goes out, while the field still shows the key it was opened
        // with.
        EXPECT_EQ(field()->getText(), "`");
        click_centre(*field());
      },
      [&] { return field()->isFocused(); }));
  script.stages.push_back(act_until("F7", press(SDLK_F7, nullptr), [&] { return field()->getText() == "F7"; }));
  script.stages.push_back(check("bound before OK", [] { EXPECT_EQ(get_chat_toggle(), SDLK_F7); }));
  script.stages.push_back(act_until("q with its text", press(SDLK_q, "q"), [&] { return field()->getText() != "F7"; }));
  script.stages.push_back(check("exactly q", [&] {
    // The press of q arrives as a key event and as a text event. A field that took both would show
    // "qq", which the stage before lets pass because it only waits for the text to change.
    EXPECT_EQ(field()->getText(), "q");
    EXPECT_EQ(get_chat_toggle(), 'q');
  }));
  script.stages.push_back(act_until("a keypad key without Num Lock", press(SDLK_KP_1, nullptr),
                                    [&] { return field()->getText() != "q"; }));
  script.stages.push_back(check("named by its value", [&] {
    // SDL's code for this key is its scancode, 89, with bit 30 set: 1073741824 + 89, so the field
    // reads "Key 1073741913".
    EXPECT_EQ(field()->getText(), "Key " + std::to_string(SDLK_KP_1));
    EXPECT_EQ(get_chat_toggle(), SDLK_KP_1);
  }));
  // Gives the field a known binding again, so that the next check can tell whether Escape replaced
  // it.
  script.stages.push_back(act_until("F7 again", press(SDLK_F7, nullptr), [&] { return field()->getText() == "F7"; }));
  script.stages.push_back(
      act_until("Escape", press(SDLK_ESCAPE, nullptr), [] { return current_screen() == SCREEN_SETUP_MENU; }));
  script.stages.push_back(check("Escape bound nothing", [&] {
    EXPECT_EQ(field()->getText(), "F7");
    EXPECT_EQ(get_chat_toggle(), SDLK_F7);
  }));
  // Escape went back one level only, to the set-up menu, so a single click opens the options again
  // and the whole way through the menus is not needed.
  script.stages.push_back(click_button("Options again", 17, 0, 12));
  script.stages.push_back(check("the bound key shows by its name", [&] { EXPECT_EQ(field()->getText(), "F7"); }));
  run_script();
}

// The window opened while a replay plays takes what is typed as it does while a turn
// is planned: first over the start-up demonstration (the shipped demo replay, whose
// NEWGAME line marks the rules it carried as its own), then over a finished match's
// own replay, where OK with "New game" starts the next game with the typed length.
TEST_F(OfflineWindowsTest, GameRulesPassOnlyTheChangedRulesOverAnyReplayAndNoNewGameWhenUnticked) {
  fs::copy_file(std::string(KELMORAD_GAME_DIR) + "/replay/demo.rpl", "replay/demo.rpl");
  start_program(CONFIG);
  size_t chat_before = 0;
  int start_matchframes = 0;
  script.stages = {escape_to_game()};
  // The tests here meet three values of replay_mode: 0 in a live game, 1 for a replay loaded from
  // the browser and 2 for this demonstration.
  script.stages.push_back(check("the demonstration plays", [] { EXPECT_EQ(get_local_state()->replay_mode, 2); }));
  script.stages.push_back(act_until(
      "fracture on, then Ctrl+G",
      [&] {
        // The console changes the rule before the window opens, so the tick found there must come
        // from the rules in force. The chat lines are counted after it, which keeps any line this
        // command writes out of the later comparison.
        console_set("fracture 1");
        start_matchframes = get_game_start_rules()->matchframes;
        chat_before = chat_tab_lines(0).size();
        push_key(SDLK_g, KMOD_LCTRL);
      },
      [] { return current_screen() == SCREEN_RULES; }));
  // The window's rows follow rule_table, so the two rows are looked up by name and the test
  // survives a change of the table's order. This loop runs while the stages are being built,
  // before any stage uses the result.
  int matchframes_row = -1;
  int fracture_row = -1;
  for (int r = 0; r < RULE_TABLE_ROWS; r++) {
    if (!strcmp(rule_table[r].name, "matchframes")) matchframes_row = r;
    if (!strcmp(rule_table[r].name, "fracture")) fracture_row = r;
  }
  script.stages.push_back(act_until(
      "the window shows the rules; a click in matchframes",
      [&] {
        GameRules *rules = window_of<GameRules>(SCREEN_RULES);
        EXPECT_EQ(rules->window().getX(), 5);
        EXPECT_TRUE(rules->checkBox(fracture_row)->isSelected());
        EXPECT_EQ(rules->textField(matchframes_row)->getText(),
                  std::to_string(get_local_rules()->matchframes));
        click_centre(*rules->textField(matchframes_row));
      },
      [&] { return window_of<GameRules>(SCREEN_RULES)->textField(matchframes_row)->isFocused(); }));
  // Its text erased and a value typed.
  auto type_matchframes = [&](const char *name, std::string value) {
    // Builds a stage and does not run it. The value is captured by copy because the parameter ends
    // with this call.
    return act_until(
        name,
        [value] {
          push_key(SDLK_END);
          // End puts the caret behind the text, and twelve Backspaces then clear it: the longest
          // 32-bit integer has eleven characters with its sign. Those left over find an empty
          // field and do nothing.
          for (int i = 0; i < 12; i++) push_key(SDLK_BACKSPACE);
          push_text(value.c_str());
        },
        [&, value] { return window_of<GameRules>(SCREEN_RULES)->textField(matchframes_row)->getText() == value; });
  };
  script.stages.push_back(type_matchframes("its text erased and 900 typed", "900"));
  script.stages.push_back(act_until(
      "fracture unticked",
      [&] { click_centre(*window_of<GameRules>(SCREEN_RULES)->checkBox(fracture_row)); },
      [&] { return !window_of<GameRules>(SCREEN_RULES)->checkBox(fracture_row)->isSelected(); }));
  script.stages.push_back(act_until(
      "New game unticked", [] { click_widget(window_of<GameRules>(SCREEN_RULES)->newGameBox(), 5, 5); },
      [] { return !window_of<GameRules>(SCREEN_RULES)->newGameBox().isSelected(); }));
  script.stages.push_back(act_until(
      "OK", [] { click_centre(window_of<GameRules>(SCREEN_RULES)->okButton()); },
      [] { return current_screen() == SCREEN_GAME; }));
  script.stages.push_back(check("two rules set, two lines, no new game", [&] {
    EXPECT_EQ(get_local_rules()->matchframes, 900);
    EXPECT_STREQ(get_rule_text("fracture", get_local_rules()), "0");
    const std::vector<std::string> lines = chat_tab_lines(0);
    // Matchframes and fracture were changed and nothing else, so exactly two lines are added. A
    // window that sent its whole table would write one for each rule.
    EXPECT_EQ(lines.size(), chat_before + 2);
    // The rules kept for the next game's start are still the old ones and the demonstration goes
    // on, which together show that no game was started.
    EXPECT_EQ(get_game_start_rules()->matchframes, start_matchframes);
    EXPECT_EQ(get_local_state()->replay_mode, 2);
  }));

  // What was typed over the demonstration is what the game Space starts plays,
  // though that game puts the offline preset over the demonstration's world.
  script.stages.push_back({"Space ends the demonstration", [](int f) {
                             // The mode is tested before the key is pushed, so no Space is sent
                             // into the game that has begun. Until then one goes out at frames 0,
                             // 10, 20 and so on, which leaves the loop time to act on each.
                             if (get_local_state()->replay_mode == 0) return true;
                             if (f % 10 == 0) push_key(SDLK_SPACE);
                             return false;
                           }});
  script.stages.push_back(check("the first game plays the typed rules", [] {
    EXPECT_EQ(get_rules()->matchframes, 900);
    EXPECT_STREQ(get_rule_text("fracture", get_rules()), "0");
  }));
  // A match of one turn of 20 frames, played to its end: the player's values, which
  // take the place of the 900 typed before.
  script.stages.push_back(act_until(
      "a match of one turn; Ctrl+N",
      [] {
        // Both rules are set before Ctrl+N, because the new game takes them at its start. The
        // stage then waits for frame 0 with no turn running, so the next Space begins the first
        // turn.
        console_set("matchframes 20");
        console_set("turnframes 20");
        push_key(SDLK_n, KMOD_LCTRL);
      },
      [] { return get_rules()->matchframes == 20 && get_game_state()->match_frame == 0 && !turn_running(); }));
  script.stages.push_back({"Space to the end of the match", [](int f) {
                             if (get_game_state()->game_over != 0) return true;
                             // Space is pushed only between turns, and the end of the match is
                             // tested first so that no key reaches the replay that follows.
                             if (!turn_running() && f % 10 == 0) push_key(SDLK_SPACE);
                             return false;
                           }});
  script.stages.push_back({"the match's own replay plays by itself", [](int) {
                             return get_local_state()->replay_mode != 0 && is_match_over();
                           }});
  script.stages.push_back(act_until("Ctrl+G", [] { push_key(SDLK_g, KMOD_LCTRL); },
                                    [] { return current_screen() == SCREEN_RULES; }));
  script.stages.push_back(act_until(
      "the match's length shows; a click in matchframes",
      [&] {
        GameRules *rules = window_of<GameRules>(SCREEN_RULES);
        // The window must show the 20 from the console and not the 900 typed into this same field
        // earlier.
        EXPECT_EQ(rules->textField(matchframes_row)->getText(), "20");
        click_centre(*rules->textField(matchframes_row));
      },
      [&] { return window_of<GameRules>(SCREEN_RULES)->textField(matchframes_row)->isFocused(); }));
  script.stages.push_back(type_matchframes("200 typed", "200"));
  // The click toggles, so this stage counts on the box still being unticked from the first OK. If
  // opening the window ticked it again, the click would clear it and the stage would not end.
  script.stages.push_back(act_until(
      "New game ticked", [] { click_widget(window_of<GameRules>(SCREEN_RULES)->newGameBox(), 5, 5); },
      [] { return window_of<GameRules>(SCREEN_RULES)->newGameBox().isSelected(); }));
  script.stages.push_back(act_until(
      "OK",
      [&] {
        // Counted again just before OK, so chat_before becomes the index of the first line that OK
        // adds.
        chat_before = chat_tab_lines(0).size();
        click_centre(window_of<GameRules>(SCREEN_RULES)->okButton());
      },
      [] { return current_screen() == SCREEN_GAME && get_local_state()->replay_mode == 0; }));
  script.stages.push_back(check("the new game has the typed length and the chat says it", [&] {
    EXPECT_EQ(get_local_rules()->matchframes, 200);
    EXPECT_EQ(get_rules()->matchframes, 200);
    EXPECT_EQ(get_game_state()->match_frame, 0);
    const std::vector<std::string> lines = chat_tab_lines(0);
    // Stops the check here when nothing was added; indexing the list at chat_before would
    // otherwise read past its end.
    ASSERT_GT(lines.size(), chat_before);
    EXPECT_EQ(lines[chat_before], "200");
  }));
  run_script();
}

TEST_F(OfflineWindowsTest, TheReplayListJumpsByLetterAndADoubleClickPlays) {
  // Starts from an empty folder, so the rows are the files written below and no others.
  fs::remove_all("replay");
  fs::create_directories("replay");
  const std::string source = std::string(KELMORAD_GAME_DIR) + "/replay/demo.rpl";
  for (const char *name : {"kelm_one.rpl", "ziz_two.rpl", "kelm_three.rpl"}) fs::copy_file(source, fs::path("replay") / name);
  // The list goes by the name and not by the contents, so this text file has to appear as a row
  // too.
  std::ofstream("replay/notes_rpl.txt") << "not a replay\n";
  // 59 letters and the 4 of ".rpl" make 63, one more than the list takes.
  const std::string long_name = std::string(59, 'k') + ".rpl";  // 63 characters
  fs::copy_file(source, fs::path("replay") / long_name);
  const std::vector<std::string> expected = folder_order("replay", "rpl");
  // Three replays and the text file. Checked before the program starts, so a mistake in the set-up
  // is not taken for one of the list.
  ASSERT_EQ(expected.size(), 4u);
  start_program(std::string(CONFIG) + "replaycache \"0\"\n");
  script.stages = {escape_to_game()};
  for (Stage &s : through_setup_menu(3, 2)) script.stages.push_back(s);
  script.stages.push_back(check("the rows in directory order, the long name left out", [&] {
    Replays *replays = window_of<Replays>(SCREEN_REPLAYS);
    EXPECT_EQ(rows_of(replays->model()), expected);
    EXPECT_EQ(replays->listBox().getSelected(), 0);
    EXPECT_FALSE(replays->quickLoadButton().isVisible());
  }));
  // The row a 'k' moves to from row 0: the next name beginning with k; from row 0
  // the search does not wrap.
  int k_row = -1;
  // The directory decides the order, so the expected row is worked out: ziz_two, kelm_one,
  // notes_rpl, kelm_three gives row 1, and kelm_one, ziz_two, kelm_three, notes_rpl gives row 2.
  for (size_t i = 1; i < expected.size() && k_row < 0; i++) {
    if (expected[i][0] == 'k') k_row = static_cast<int>(i);
  }
  script.stages.push_back(act_until("k", [] { push_key(SDLK_k); },
                                    [&] {
                                      return window_of<Replays>(SCREEN_REPLAYS)->listBox().getSelected() != 0 ||
                                             k_row < 0;
                                    }));
  script.stages.push_back(check("the next k row", [&] {
    EXPECT_EQ(window_of<Replays>(SCREEN_REPLAYS)->listBox().getSelected(), k_row < 0 ? 0 : k_row);
  }));
  const int target = 2;
  script.stages.push_back(act_until(
      "one click selects", [&] { click_row(window_of<Replays>(SCREEN_REPLAYS)->listBox(), target); },
      [&] { return window_of<Replays>(SCREEN_REPLAYS)->listBox().getSelected() == target; }));
  // The demonstration may still be running here, so the check is that the mode is not 1, the value
  // for a replay loaded from this window.
  script.stages.push_back(check("and loads nothing", [] {
    EXPECT_EQ(current_screen(), SCREEN_REPLAYS);
    EXPECT_NE(get_local_state()->replay_mode, 1);
  }));
  // Two clicks taken in one frame: the double click's 400 ms run on the real clock,
  // which a slow sanitizer build may spend between two frames.
  script.stages.push_back(act_until(
      "two clicks on it play it",
      [&] {
        click_row(window_of<Replays>(SCREEN_REPLAYS)->listBox(), target);
        click_row(window_of<Replays>(SCREEN_REPLAYS)->listBox(), target);
      },
      [] { return current_screen() == SCREEN_GAME; }));
  int frame_at_load = 0;
  script.stages.push_back(check("playing", [&] {
    EXPECT_EQ(get_local_state()->replay_mode, 1);
    // Remembered so that the next stage can wait for a later frame. A replay that was loaded but
    // stood still would stay at this one.
    frame_at_load = get_game_state()->match_frame;
  }));
  script.stages.push_back({"the playback runs", [&](int) { return get_game_state()->match_frame > frame_at_load; }});
  run_script();
}

// With the cache on, Load plays the whole replay through without drawing it out, then returns to
// frame 0. The sound is turned off for that run, and the recorded volume calls are how the test
// sees it.
TEST_F(OfflineWindowsTest, WithTheReplayCacheLoadRunsThroughSilentlyToFrameZero) {
  fs::remove_all("replay");
  fs::create_directories("replay");
  fs::copy_file(std::string(KELMORAD_GAME_DIR) + "/replay/demo.rpl", "replay/kelm_cached.rpl");
  start_program(std::string(CONFIG) + "replaycache \"1\"\n");
  script.stages = {escape_to_game()};
  for (Stage &s : through_setup_menu(3, 2)) script.stages.push_back(s);
  int volume = 0;
  script.stages.push_back(act_until(
      "Quick Load shows; Load",
      [&] {
        Replays *replays = window_of<Replays>(SCREEN_REPLAYS);
        EXPECT_TRUE(replays->quickLoadButton().isVisible());
        // The volume is read and the observer set before the click, so the first value recorded is
        // the one that silences the run. Clearing the list drops anything an earlier test left in
        // it.
        volume = effects_volume;
        audio_call_observer = recording_set_volume;
        volumes_set.clear();
        click_centre(replays->loadButton());
      },
      [] { return current_screen() == SCREEN_GAME; }));
  script.stages.push_back(check("at frame 0, the volume 0 during the run and back after", [&] {
    EXPECT_EQ(get_local_state()->replay_mode, 1);
    // Asserted first, because front() and back() need a list that is not empty. Two calls are the
    // least that can be right: one to silence, one to restore.
    ASSERT_GE(volumes_set.size(), 2u);
    EXPECT_EQ(volumes_set.front(), 0);
    EXPECT_EQ(volumes_set.back(), volume);
    EXPECT_EQ(effects_volume, volume);
    // The volume may come back only after the return to the start. Restored earlier, the frame
    // recorded would be one from the end of the replay.
    EXPECT_EQ(frame_at_restore, 0);
  }));
  run_script();
}

TEST_F(OfflineWindowsTest, TheModSearchKeepsThePrefixAndEnterInTheFieldLoads) {
  start_program(CONFIG);
  std::vector<std::string> all;
  script.stages = {escape_to_game()};
  script.stages.push_back(act_until("Ctrl+M", [] { push_key(SDLK_m, KMOD_LCTRL); },
                                    [] { return current_screen() == SCREEN_MODS; }));
  script.stages.push_back(act_until(
      "the last row selected, a click in the search field",
      [&] {
        Mods *mods = window_of<Mods>(SCREEN_MODS);
        all = rows_of(mods->model());
        EXPECT_EQ(all, folder_order("data/mod", "kmm"));
        // Selecting the last row first makes the later check mean something: row 0 can then be
        // selected only because the search moved the selection there.
        mods->listBox().setSelected(static_cast<int>(all.size()) - 1);
        click_centre(mods->searchField());
      },
      [] { return window_of<Mods>(SCREEN_MODS)->searchField().isFocused(); }));
  // Mixed case on purpose: "tW" has to find two_players.kmm whatever the case of the letters.
  script.stages.push_back(type_text("tW typed", "tW"));
  script.stages.push_back(check("only two_players, selected", [] {
    Mods *mods = window_of<Mods>(SCREEN_MODS);
    EXPECT_EQ(rows_of(mods->model()), std::vector<std::string>{"two_players.kmm"});
    EXPECT_EQ(mods->listBox().getSelected(), 0);
  }));
  script.stages.push_back(act_until("Backspace twice",
                                    [] {
                                      push_key(SDLK_BACKSPACE);
                                      push_key(SDLK_BACKSPACE);
                                    },
                                    [] { return window_of<Mods>(SCREEN_MODS)->searchField().getText().empty(); }));
  script.stages.push_back(
      check("every mod again", [&] { EXPECT_EQ(rows_of(window_of<Mods>(SCREEN_MODS)->model()), all); }));
  script.stages.push_back(type_text("tW again", "tW"));
  // Loads the selected row straight from the search field, with no click on the list or on Load.
  script.stages.push_back(act_until("Enter in the field", [] { push_key(SDLK_RETURN); },
                                    [] { return current_screen() == SCREEN_GAME; }));
  script.stages.push_back(check("loaded", [] { EXPECT_STREQ(get_local_rules()->mod, "two_players.kmm"); }));
  script.stages.push_back(act_until("Ctrl+M again", [] { push_key(SDLK_m, KMOD_LCTRL); },
                                    [] { return current_screen() == SCREEN_MODS; }));
  // The search was left at "tW" when Enter closed the window, so an empty field and the full list
  // show that opening it starts afresh.
  script.stages.push_back(check("the full list and an empty field", [&] {
    Mods *mods = window_of<Mods>(SCREEN_MODS);
    EXPECT_EQ(rows_of(mods->model()), all);
    EXPECT_EQ(mods->searchField().getText(), "");
  }));
  run_script();
}

TEST_F(OfflineWindowsTest, SaveReplayIgnoresAnEmptyNameSavesATypedOneAndRefusesAPathOut) {
  start_program(CONFIG);
  // A file left in place would let the later check for it pass without any save. Removing one that
  // is not there is no error.
  fs::remove("replay/rk2.rpl");
  auto saved = [] { return window_of<SaveReplay>(SCREEN_SAVE_REPLAY); };
  script.stages = {escape_to_game()};
  script.stages.push_back(
      act_until("F opens it", [] { push_key(SDLK_f); }, [] { return current_screen() == SCREEN_SAVE_REPLAY; }));
  // There is nothing to wait for when a click should have no effect, so the stage ends at once and
  // the next one lets two frames pass before it looks.
  script.stages.push_back(act_until("save with no name", [&] { click_centre(saved()->saveButton()); },
                                    [] { return true; }));
  script.stages.push_back({"still open, nothing written", [](int f) {
                             if (f < 2) return false;
                             EXPECT_EQ(current_screen(), SCREEN_SAVE_REPLAY);
                             // This is the name an empty field would give: the folder, nothing,
                             // and the extension.
                             EXPECT_FALSE(fs::exists("replay/.rpl"));
                             return true;
                           }});
  script.stages.push_back(act_until("a click in the field", [&] { click_centre(saved()->nameField()); },
                                    [&] { return saved()->nameField().isFocused(); }));
  script.stages.push_back(act_until("rk2 typed", [] { push_text("rk2"); },
                                    [&] { return saved()->nameField().getText() == "rk2"; }));
  script.stages.push_back(act_until("and saved", [&] { click_centre(saved()->saveButton()); },
                                    [] { return current_screen() == SCREEN_GAME; }));
  script.stages.push_back(check("the file and the saved text", [] {
    EXPECT_TRUE(fs::exists("replay/rk2.rpl"));
    EXPECT_NE(chat_tab_text(0).find("saved replay/rk2.rpl"), std::string::npos);
  }));
  script.stages.push_back(
      act_until("F again", [] { push_key(SDLK_f); }, [] { return current_screen() == SCREEN_SAVE_REPLAY; }));
  script.stages.push_back(act_until("the name kept; ../ put before it",
                                    [&] {
                                      EXPECT_EQ(saved()->nameField().getText(), "rk2");
                                      // Home puts the caret before the kept name, so the typed
                                      // "../" makes it "../rk2".
                                      push_key(SDLK_HOME);
                                      push_text("../");
                                    },
                                    [&] { return saved()->nameField().getText() == "../rk2"; }));
  // The window closes on a refused name as it does on a saved one; the chat line is what tells the
  // two apart.
  script.stages.push_back(act_until("and saved", [&] { click_centre(saved()->saveButton()); },
                                    [] { return current_screen() == SCREEN_GAME; }));
  script.stages.push_back(check("refused, nothing outside replay/", [] {
    EXPECT_NE(chat_tab_text(0).find("unable to save replay"), std::string::npos);
    // From replay/, the name "../rk2" would lead to rk2.rpl in the game's own directory, so that
    // is where a wrongly written file would be.
    EXPECT_FALSE(fs::exists("rk2.rpl"));
  }));
  run_script();
}

namespace {

// The name the HUD draws for fighter 0 (right-aligned at the top right, medium
// font), as the last frame asked for it.
std::string hud_name_0;
void record_hud_name_0(const TextDrawCall &call) {
  // The name is recognised by its place and font, and copied, since the pointer is the caller's.
  // The string keeps its last value when nothing matches, so the checks wait two frames for a
  // fresh draw. If the HUD moves the name, this position must follow.
  if (call.kind == 'r' && call.slot == FONT_MEDIUM && call.x == 8.0f && call.y == 50.0f && call.text)
    hud_name_0 = call.text;
}

// A file that cannot be opened gives an empty text, so the comparisons that follow fail with a
// message instead of stopping the test.
std::string file_text(const char *path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The stages of a save as a player makes it: F opens the Save Replay window, its
// field emptied and clicked, the name typed, "save" clicked, back in the game.
void push_save_with_f(const char *name) {
  // The stages run after this function has returned, so they take this lambda by copy; a reference
  // would dangle.
  auto saved = [] { return window_of<SaveReplay>(SCREEN_SAVE_REPLAY); };
  script.stages.push_back(
      act_until("F opens the window", [] { push_key(SDLK_f); }, [] { return current_screen() == SCREEN_SAVE_REPLAY; }));
  // The window keeps the last name typed, so without this the new one would be added to it.
  script.stages.push_back(act_until("its field emptied", [=] { saved()->nameField().setText(""); },
                                    [=] { return saved()->nameField().getText().empty(); }));
  script.stages.push_back(act_until("a click in the field", [=] { click_centre(saved()->nameField()); },
                                    [=] { return saved()->nameField().isFocused(); }));
  script.stages.push_back(type_text("the file's name", name));
  script.stages.push_back(act_until("saved", [=] { click_centre(saved()->saveButton()); },
                                    [] { return current_screen() == SCREEN_GAME; }));
}

// The line of a replay file that starts with `word`.
std::string header_line(const char *path, const std::string &word) {
  std::istringstream in(file_text(path));
  for (std::string line; std::getline(in, line);) {
    // Searching backwards from position 0 can match only at the start of the line, so a word
    // further along does not count. The first such line is returned.
    if (line.rfind(word, 0) == 0) return line;
  }
  // Returned in place of an empty string, so a failed comparison says which line was missing.
  return "(no " + word + " line)";
}

}  // namespace

// F saves the game with fighter 0 named as the local start named it: "kelm" on a
// first start with no account (never an empty name, which the replay and the HUD
// would keep from then on), the account's name with one. Each case starts a game
// from the menu's Free Play, checks the HUD's name, saves through the window and
// reads the file's BOUT line and the HUD again. Then the last game is played to its
// end, its fighters holding 3276 and 3942 points, and saved the same way while the
// after-match replay plays it back from the cache (where the live scores started
// again from 0): the file's score and win lines are the match's, as the
// autosave's are.
TEST_F(OfflineWindowsTest, SaveReplayNamesFighterZeroAndKeepsTheMatchsScores) {
  start_program(CONFIG);
  struct Case {
    const char *account;
    const char *file;
    const char *name;
  };
  // The stages hold references into this array, so it has to outlive the loop that builds them.
  static const Case cases[] = {{"", "nameless", "kelm"}, {"divir", "named", "divir"}};
  text_draw_observer = record_hud_name_0;
  script.stages = {escape_to_game()};
  for (const Case &c : cases) {
    // Captured by copy in the stages below, because this string ends with each pass of the loop
    // while they run later.
    const std::string path = std::string("replay/") + c.file + ".rpl";
    script.stages.push_back(check("the account", [&c, path] {
      // Done in a stage and not in the loop itself: the account must change when this case's turn
      // comes, and both accounts would otherwise be set before the first game starts.
      set_login_user(c.account);
      fs::remove(path);
    }));
    script.stages.push_back(escape_to("the main menu", 16));
    script.stages.push_back(click_button("Free Play starts a local game", 16, 0, 0));
    script.stages.push_back({"the HUD names fighter 0", [&c](int f) {
                               // Two frames, so that the recorded name was drawn by the new game
                               // and is not the one left from before.
                               if (f < 2) return false;
                               EXPECT_EQ(hud_name_0, c.name);
                               return true;
                             }});
    push_save_with_f(c.file);
    script.stages.push_back({"the file and the HUD keep the name", [&c, path](int f) {
                               if (f < 2) return false;
                               const std::string text = file_text(path.c_str());
                               // The line breaks on both sides make this a whole-line match: a
                               // longer or an empty name would not pass. With no account the file
                               // must say "BOUT 0; kelm" while its AUTHOR line ends empty.
                               EXPECT_NE(text.find(std::string("\nBOUT 0; ") + c.name + "\n"), std::string::npos)
                                   << text.substr(0, 200);
                               EXPECT_NE(text.find(std::string("\nAUTHOR 0; ") + c.account + "\n"), std::string::npos);
                               EXPECT_STREQ(get_player(0)->name, c.name);
                               EXPECT_EQ(hud_name_0, c.name);
                               return true;
                             }});
  }
  GameState *gs = get_game_state();
  // Turned on only now, so that the two games saved by hand before leave no autosave behind. The
  // folder is emptied to make the file found later this match's own.
  script.stages.push_back(check("the autosave on", [] {
    fs::remove_all("autosave");
    fs::create_directories("autosave");
    set_option(OPTION_AUTOSAVE, 1);
  }));
  script.stages.push_back(act_until("a short match with points, its turn run",
                                    [gs] {
                                      // The match ends six frames from where it stands now, so a
                                      // single Space plays it out.
                                      get_rules()->matchframes = gs->match_frame + 6;
                                      // A fighter's score is the injury of the other, so the two
                                      // are set in pairs. The fractions show that the file's
                                      // figures are cut and not rounded: 3276.9 has to be written
                                      // as 3276, not 3277.
                                      players[0].score = players[1].injury = 3276.9f;
                                      players[1].score = players[0].injury = 3942.4f;
                                      push_key(SDLK_SPACE);
                                    },
                                    [gs] { return gs->game_over == 1; }));
  script.stages.push_back(check("autosaved", [] {
    EXPECT_EQ(header_line("autosave/divir_vs_ziz-3276_3942.rpl", "#SCORE"), "#SCORE 3276 3942");
  }));
  // The hundred frames after the end, stepped at once by the driver's own step
  // rather than drawn one a pass (seconds under the sanitizers).
  script.stages.push_back(check("the frames after the end", [] {
    // The bound of twice the expected frames ends the loop if the match is never reported over;
    // the assertion after it then fails and the test does not hang.
    for (int i = 0; i <= 2 * POST_MATCH_FRAMES && !is_match_over(); i++) EXPECT_TRUE(step_game());
    ASSERT_NE(is_match_over(), 0) << "the after-match replay begins";
  }));
  script.stages.push_back({"the after-match replay under way", [gs](int) {
                             // Waits until the live scores read 0. A save that took them from the
                             // players would then write 0 0, so the right figures can only come
                             // from what was kept of the match.
                             return gs->match_frame > 2 && players[0].score == 0 && players[1].score == 0;
                           }});
  push_save_with_f("after");
  script.stages.push_back(check("the match's score and result", [] {
    EXPECT_EQ(header_line("replay/after.rpl", "#SCORE"), "#SCORE 3276 3942");
    // The second fighter, ziz, has the higher score, 3942 against 3276, and so is named the
    // winner.
    EXPECT_EQ(header_line("replay/after.rpl", "#WIN"), "#WIN 0 ziz");
  }));
  run_script();
  // The option, the observer and the account are globals and would carry over into the next test.
  set_option(OPTION_AUTOSAVE, 0);
  text_draw_observer = nullptr;
  set_login_user("");
}

TEST_F(OfflineWindowsTest, ScriptsLoadOrReportAndShadersAutoLoadWhileBrowsing) {
  fs::create_directories("data/script");
  // The script leaves a file behind, which is proof that its code was run and not merely read.
  std::ofstream("data/script/marker.lua") << "local f = io.open(\"data/script/script_marker.txt\", \"w\")\nf:write(\"kelm\")\nf:close()\n";
  std::ofstream("data/script/broken.lua") << "this is not lua (\n";
  fs::remove_all("data/shader");
  fs::create_directories("data/shader");
  const std::string shader_source = std::string(KELMORAD_GAME_DIR) + "/data/shader/daylight.inc";
  for (const char *name : {"dawn.inc", "noon.inc", "dusk.inc"}) {
    std::ifstream in(shader_source);
    std::ofstream out(fs::path("data/shader") / name);
    out << in.rdbuf();
    // Each file its own floor, so the loaded one shows in the settings.
    out << "floor_color 0." << static_cast<int>(strlen(name) + name[1]) % 10 << "0 0.10 0.10\n";
  }
  // Read after the files are written, since the order in which the directory gives them is not
  // known beforehand.
  const std::vector<std::string> shaders = folder_order("data/shader", "inc");
  start_program(CONFIG);
  // The script selected and "Load" clicked, until the window has left.
  auto load_script = [](const char *stage, const char *name) {
    // The lambda takes the name by copy, because the stage runs after load_script has returned.
    return act_until(stage,
                     [=] {
                       Scripts *scripts = window_of<Scripts>(SCREEN_SCRIPTS);
                       select_named(scripts->listBox(), scripts->model(), name);
                       click_centre(scripts->loadButton());
                     },
                     [] { return current_screen() == SCREEN_GAME; });
  };
  script.stages = {escape_to_game()};
  for (Stage &s : through_setup_menu(2, 22)) script.stages.push_back(s);
  script.stages.push_back(click_button("Scripts", 22, 4, 7));
  script.stages.push_back(load_script("the marker script loads", "marker.lua"));
  script.stages.push_back(check("its chunk ran", [] { EXPECT_TRUE(fs::exists("data/script/script_marker.txt")); }));
  for (Stage &s : through_setup_menu(2, 22)) script.stages.push_back(s);
  script.stages.push_back(click_button("Scripts again", 22, 4, 7));
  script.stages.push_back(load_script("the broken one", "broken.lua"));
  script.stages.push_back(check("reported, closed", [] {
    // A script with a syntax error closes the window just as a good one does, so the chat line
    // carries the report.
    EXPECT_NE(chat_tab_text(0).find("Error loading script: broken.lua"), std::string::npos);
    EXPECT_FALSE(window_of<Scripts>(SCREEN_SCRIPTS)->isOpen());
  }));
  script.stages.push_back(act_until("Ctrl+H", [] { push_key(SDLK_h, KMOD_LCTRL); },
                                    [] { return current_screen() == SCREEN_SHADERS; }));
  script.stages.push_back(check("the list, the first row", [&] {
    Shaders *s = window_of<Shaders>(SCREEN_SHADERS);
    EXPECT_EQ(rows_of(s->model()), shaders);
    EXPECT_TRUE(s->autoLoadBox().isSelected());
    // The row is set before the counting hook goes in and the counter starts at 0 after that, so
    // only loads made by the Down key are counted.
    s->listBox().setSelected(0);
    real_apply = world_shader_apply_hook;
    world_shader_apply_hook = counting_apply;
    applied = 0;
  }));
  for (int step = 1; step <= 2; step++) {
    script.stages.push_back(act_until("Down", [] { push_key(SDLK_DOWN); },
                                      [=] {
                                        return window_of<Shaders>(SCREEN_SHADERS)->listBox().getSelected() == step;
                                      }));
    // `step` is captured by copy since the loop variable is gone when the stage runs. One load for
    // each key is expected, so after the second Down the count is 2 and the file is that of row 2.
    script.stages.push_back(check("the row's file is loaded, the window stays", [&, step] {
      EXPECT_STREQ(world_shader_file, shaders[static_cast<size_t>(step)].c_str());
      EXPECT_EQ(applied, step);
      EXPECT_EQ(current_screen(), SCREEN_SHADERS);
    }));
  }
  script.stages.push_back(act_until("Close", [] { click_centre(window_of<Shaders>(SCREEN_SHADERS)->closeButton()); },
                                    [] { return current_screen() == SCREEN_GAME; }));
  script.stages.push_back(act_until("Ctrl+H again", [] { push_key(SDLK_h, KMOD_LCTRL); },
                                    [] { return current_screen() == SCREEN_SHADERS; }));
  script.stages.push_back(check("the row loaded last is selected and not loaded again", [&] {
    EXPECT_EQ(window_of<Shaders>(SCREEN_SHADERS)->listBox().getSelected(), 2);
    EXPECT_EQ(applied, 2);
    // Put back at the end of the last check. real_apply stays set, so TearDown writes the same
    // hook again, or for the first time if the script did not get this far.
    world_shader_apply_hook = real_apply;
  }));
  run_script();
}

// Online the two windows send their lines to the game server and nothing else: with
// "New game" unticked in both, no reset.
TEST_F(OfflineWindowsTest, OnlineTheModAndTheRulesSendOnlyTheirLines) {
  FakeGameServer fake;
  ASSERT_TRUE(fake.start_script("hold\n")) << fake.errors();
  start_program(CONFIG);
  int matchframes_row = -1;
  for (int r = 0; r < RULE_TABLE_ROWS; r++) {
    if (!strcmp(rule_table[r].name, "matchframes")) matchframes_row = r;
  }
  script.stages = {
      escape_to_game(),
      check("the game joins the fake's room",
            [&] {
              ServerConnection *connection = get_server_connection();
              ASSERT_NE(connection, nullptr);
              // Connect gives 0 on success. The assertion ends this stage's function on failure,
              // so start_online_game is not called without a connection.
              ASSERT_EQ(connection->connect(fake.address().c_str(), GAME_SERVER_CONNECT_TIMEOUT), 0)
                  << connection->error_text();
              start_online_game();
            }),
      act_until("Ctrl+M", [] { push_key(SDLK_m, KMOD_LCTRL); }, [] { return current_screen() == SCREEN_MODS; }),
      act_until("two_players selected, New game unticked",
                [] {
                  Mods *mods = window_of<Mods>(SCREEN_MODS);
                  select_named(mods->listBox(), mods->model(), "two_players.kmm");
                  // The mod window has a "New game" box of its own, apart from that of the rules,
                  // so each one has to be unticked.
                  click_widget(mods->newGameBox(), 5, 5);
                },
                [] { return !window_of<Mods>(SCREEN_MODS)->newGameBox().isSelected(); }),
      act_until("Load", [] { click_centre(window_of<Mods>(SCREEN_MODS)->loadButton()); },
                [] { return current_screen() == SCREEN_GAME; }),
      act_until("Ctrl+G", [] { push_key(SDLK_g, KMOD_LCTRL); }, [] { return current_screen() == SCREEN_RULES; }),
      act_until("a click in matchframes",
                [&] { click_centre(*window_of<GameRules>(SCREEN_RULES)->textField(matchframes_row)); },
                [&] { return window_of<GameRules>(SCREEN_RULES)->textField(matchframes_row)->isFocused(); }),
      act_until("900 in place of its text",
                [&] {
                  push_key(SDLK_END);
                  for (int i = 0; i < 12; i++) push_key(SDLK_BACKSPACE);
                  push_text("900");
                },
                [&] { return window_of<GameRules>(SCREEN_RULES)->textField(matchframes_row)->getText() == "900"; }),
      act_until("New game unticked", [] { click_widget(window_of<GameRules>(SCREEN_RULES)->newGameBox(), 5, 5); },
                [] { return !window_of<GameRules>(SCREEN_RULES)->newGameBox().isSelected(); }),
      act_until("OK", [] { click_centre(window_of<GameRules>(SCREEN_RULES)->okButton()); },
                [] { return current_screen() == SCREEN_GAME; }),
      // The lines leave at once; one more frame for the socket.
      {"a frame", [](int f) { return f > 1; }},
  };
  run_script();
  // Taken after run_script, when every line has been sent. The text is also printed when a
  // comparison below fails.
  const std::string transcript = fake.stop();
  // Both the lines and their order are fixed: the mod first, then the one rule that was changed. A
  // rule sent without a change would make the list longer.
  EXPECT_EQ(lines_starting_with(transcript, "set "),
            (std::vector<std::string>{"set mod two_players.kmm", "set matchframes 900"}))
      << transcript;
  EXPECT_TRUE(lines_starting_with(transcript, "reset").empty()) << transcript;
}

namespace {

// What Escape and the key itself do again after each shortcut key of the game that
// opens a window, as the README's controls tell it. The windows opened as screens
// (their screen becomes the current one) stay open on their key and close on Escape,
// back to the game; the mod maker closes on either. The flame forge (Ctrl+L) and the
// sounds (Ctrl+Y) open beside the running game, which stays the current screen:
// their key closes them, and Escape opens the main menu as it does over the game,
// which takes the flame forge's place while the sounds window stays open beside it.
// Escape on the chat line closes it and opens the main menu.
struct EscapeCase {
  const char *name;
  SDL_Keycode sym;
  int mod;
  int display;          // the window the key opens
  bool key_closes;      // the same key again closes it
  int screen_after;     // the current screen after Escape
  bool window_after;    // the window still open after Escape
};

// The mod maker is no display window of the manager's: it says itself.
bool shortcut_window_open(int display) {
  if (display == 35) return isModMakerOpen();
  // A window that the manager does not have counts as closed.
  DisplayWindow *w = gui_display_window(display);
  return w && w->isOpen();
}

// Each case presses the key, presses it again, opens the window once more if that closed it, then
// presses Escape. It must end with the plain game on the screen, because the next case starts from
// there.
TEST_F(OfflineWindowsTest, EscapeAfterEachShortcutKeyDoesWhatTheReadmeSays) {
  start_program(CONFIG);
  // clang-format off
  const EscapeCase cases[] = {
    {"F, save replay",        SDLK_f, 0,          6,  false, 0,  false},
    {"Ctrl+G, game rules",    SDLK_g, KMOD_LCTRL, 14, false, 0,  false},
    {"Ctrl+M, mods",          SDLK_m, KMOD_LCTRL, 3,  false, 0,  false},
    {"Ctrl+H, shaders",       SDLK_h, KMOD_LCTRL, 4,  false, 0,  false},
    {"Ctrl+J, flame browser", SDLK_j, KMOD_LCTRL, 5,  false, 0,  false},
    {"Ctrl+O, hair maker",    SDLK_o, KMOD_LCTRL, 33, false, 0,  false},
    {"Ctrl+B, log-in first",  SDLK_b, KMOD_LCTRL, 29, false, 0,  false},
    {"Alt+M, mod maker",      SDLK_m, KMOD_LALT,  35, true,  0,  false},
    {"Ctrl+L, flame forge",   SDLK_l, KMOD_LCTRL, 32, true,  16, false},
    {"Ctrl+Y, sounds",        SDLK_y, KMOD_LCTRL, 8,  true,  16, true},
    {"T, the chat line",      SDLK_t, 0,          28, false, 16, false},
  };
  // clang-format on
  script.stages.push_back(escape_to_game());
  for (const EscapeCase &c : cases) {
    // The case is captured by copy, so the stage does not depend on the loop. The same function
    // serves for the first opening and the second.
    const auto open_it = [c](const char *name) -> Stage {
      return {name, [c](int f) {
                // Pushed on frame 0 only: some of these keys also close their window, and a second
                // press while waiting would undo the first.
                if (f == 0) push_key(c.sym, c.mod);
                return f > 0 && shortcut_window_open(c.display);
              }};
    };
    script.stages.push_back(open_it(c.name));
    script.stages.push_back({"its key again", [c](int f) {
                               if (f == 0) push_key(c.sym, c.mod);
                               // Two frames are counted because a window that should stay open
                               // gives no change to wait for.
                               if (f < 2) return false;
                               EXPECT_EQ(shortcut_window_open(c.display), !c.key_closes) << c.name;
                               return true;
                             }});
    // The key has just closed this window, and Escape is to be tested on an open one.
    if (c.key_closes) script.stages.push_back(open_it("opened once more"));
    script.stages.push_back({"Escape", [c](int f) {
                               if (f == 0) push_key(SDLK_ESCAPE);
                               if (f < 2) return false;
                               EXPECT_EQ(current_screen(), c.screen_after) << c.name;
                               EXPECT_EQ(shortcut_window_open(c.display), c.window_after) << c.name;
                               // Checks both ways: the main menu is open when the case expects it,
                               // and it is not when Escape should lead straight back to the game.
                               EXPECT_EQ(shortcut_window_open(16), c.screen_after == 16) << c.name << ": the main menu";
                               return true;
                             }});
    if (c.screen_after == 16) script.stages.push_back(escape_to("Escape again: back to the game", 0));
    // Only the sounds case gets here. Its stages run: open, closed by Ctrl+Y, open again, Escape
    // to the main menu with the sounds still beside it, Escape back to the game, and this last
    // Ctrl+Y.
    if (c.window_after) {
      script.stages.push_back(act_until(
          "the window's own key closes it", [c] { push_key(c.sym, c.mod); }, [c] { return !shortcut_window_open(c.display); }));
    }
  }
  run_script();
}

}  // namespace
