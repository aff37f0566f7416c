// The cosmetic editors, the sounds window and the credits in the real main loop
// under Xvfb, reached with their keys and the main menu and driven by pushed SDL
// events, in two runs of the program: fighter 0's hair and flame kept over a
// video-mode change; the flame forge burning while the game stands still and its
// preview address; the flame browser over a five-flame cache with a typed id; the
// hair maker's "Update All" and "default"; a sound category switched off (and
// saved at exit) and one left on by Cancel; then the credits rising with the logo and
// ending in the main menu.
#include <SDL.h>
#include <gtest/gtest.h>
#include <guichan/widgets/container.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "script/url_opener.h"
#include "app/client_main.h"
#include "app/sdl_app.h"
#include "audio/sound.h"
#include "cosmetics/apply_customs.h"
#include "customs/customs_files.h"
#include "customs/flame_params.h"
#include "cosmetics/effects.h"
#include "cosmetics/flames.h"
#include "cosmetics/hair.h"
#include "gui/gui_manager.h"
#include "gui/screens.h"
#include "gui/windows/credits.h"
#include "gui/windows/flame_browser.h"
#include "gui/windows/flame_forge.h"
#include "gui/windows/hair_maker.h"
#include "gui/windows/sounds.h"
#include "main_loop_script.h"
#include "net/connection.h"
#include "options/audio_settings.h"
#include "options/options.h"
#include "scene/overlays.h"
#include "script/console/content_commands.h"
#include "script/script.h"
#include "sim/game_state.h"
#include "sim/records.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_cosmetic_windows_main_loop {

namespace {

std::vector<std::string> opened;
// A mark on the root of fighter 0's strand 15, which stays disabled: the hair's
// steps move enabled strands only, so only a new layout of the hair takes it away.
constexpr float HAIR_MARK = 1.0e6f;
// Nodes lie strand after strand, so 15 times the nodes per strand is the index of strand 15's
// first node.
constexpr int MARKED_NODE = 15 * HAIR_SEGMENTS_PER_HAIR;
void mark_hair() { hair_object(0)->set_node_position(MARKED_NODE, HAIR_MARK, HAIR_MARK, HAIR_MARK); }
// Comparing floats with != is exact here: 1.0e6 is a whole number below 2^24, so a float holds it
// without rounding and an untouched mark reads back equal.
bool hair_laid_out_again() { return hair_object(0)->nodes()[MARKED_NODE].position[0] != HAIR_MARK; }

// Takes the place of the URL opener and copies the text into a string, so the caller's buffer may
// go away afterwards.
int record_url(const char *url) {
  opened.emplace_back(url);
  return 0;
}

// The width must differ from the 640 that the first test asks for later, or that request would
// change nothing and the wait for a rebuilt GUI would have nothing to see.
constexpr const char *CONFIG =
    "width \"800\"\nheight \"600\"\nshaders \"0\"\nautosave_rpl \"0\"\nparticles \"1\"\n"
    "trails \"0\"\nhair \"1\"\nbodytextures \"0\"\nframerate \"30\"\n";

// The credits' run: the same at the narrowest width the test needs and a short window,
// fewer pixels a frame and fewer frames, as the credits rise from below the window's
// bottom to above its top.
constexpr int CREDITS_WIDTH = 640;
// The test derives its positions from this height: the first block starts at 300 + 190 = 490.
constexpr int CREDITS_HEIGHT = 300;
// Built from the two constants so that the window and the coordinates the test reads pixels from
// cannot drift apart.
const std::string SMALL_CONFIG = "width \"" + std::to_string(CREDITS_WIDTH) + "\"\nheight \"" +
                                 std::to_string(CREDITS_HEIGHT) +
                                 "\"\nshaders \"0\"\nautosave_rpl \"0\"\nparticles \"0\"\n"
                                 "trails \"0\"\nhair \"0\"\nbodytextures \"0\"\nframerate \"30\"\n";

// A customisation line: key, then the values.
std::string custom_line(const std::string &key, const std::vector<int> &values) {
  // For example, key "FLAME0" with values 1 and 8 gives "FLAME0 0; 1 8" and a line end.
  std::string line = key + " 0;";
  for (int v : values) line += " " + std::to_string(v);
  return line + "\n";
}

// Two strands, angles 40 and 80, and a flame on the head with emit_amount 60.
std::string fixture_item_dat() {
  // Supplies the values the first test starts from and checks again after the mode change.
  // Altering one here means altering the numbers expected there.
  std::string text;
  // The fifth value is the angle: 40 * 1 = 40 for strand 0 and 40 * 2 = 80 for strand 1. The other
  // fourteen strands get no line and count as not enabled, which the mark on strand 15 relies on.
  for (int s = 0; s < 2; s++)
    text += custom_line("HAIR" + std::to_string(s), {1, 8, 0, 0, 40 * (s + 1), 10, 5, 30, 10, 4, 30, 20, 50, 10, 0, 50});
  // Values not set below stay 0. Sink, at index 4, must start there, since one "+" click is
  // expected to bring it to 1.
  std::vector<int> flame(FLAME_PARAMS, 0);
  flame[0] = 0;   // bodypart: the head
  // The timestep: one "-" click in the forge is expected to take it from 100 to 99.
  flame[1] = 100;
  flame[16] = 0;
  flame[17] = 25;
  // The forge's label for this raw 60 is expected to read 30, so the label and the record are not
  // interchangeable in a check.
  flame[20] = 60;  // emit_amount
  flame[21] = 15;
  text += custom_line("FLAME0", flame);
  return text;
}

int enabled_strands() {
  int n = 0;
  // The comparison turns each result into 0 or 1, so the sum counts strands whatever non-zero
  // number the call gives.
  for (const HairSlot &s : get_player(0)->customs.hair) n += hair_slot_enabled(&s) != 0;
  return n;
}

// A cache of n flames whose first raw value is its id (all on body part id).
std::string flame_cache(int n) {
  std::string text;
  // Ids run from 1 to n. Flame 3, for instance, has 3 as value 0 and 30 as value 20, so reading
  // value 0 of a fighter's slot tells which cached flame landed there.
  for (int id = 1; id <= n; id++) {
    std::vector<int> values(FLAME_PARAMS, 0);
    values[0] = id;
    values[20] = 10 * id;
    text += custom_line("FLAME0", values);
  }
  return text;
}

// Gives -1 when fighter 0 has no flame context, which keeps that case apart from a context holding
// no groups.
int flame_particles() {
  particles::Context *c = flame_context(0);
  return c ? c->group_count() : -1;
}

class CosmeticWindowsTest : public MainLoopTest {
 protected:
  void TearDown() override {
    url_opener_stand_in = nullptr;
    flame_cache_reset();
    // The first test leaves grip switched off, and this table outlives the test.
    for (SoundCategory &c : sound_category_table) c.enabled = 1;
    MainLoopTest::TearDown();
  }
};

// A stage that presses a key with Ctrl and waits for done.
Stage ctrl_key(const char *name, SDL_Keycode key, std::function<bool()> done) {
  // The inner lambda captures by copy because it runs later, from the script, when this function's
  // parameters are gone.
  return act_until(name, [=] { push_key(key, KMOD_LCTRL); }, done);
}

}  // namespace

// Everything up to run_script only queues stages; their lambdas run later, inside the main loop.
// Stages that share a value do so through the locals below, captured by reference, which stay
// alive because run_script returns before the test does. An ASSERT inside a lambda leaves that
// lambda alone, not the test.
TEST_F(CosmeticWindowsTest, TheEditorsChangeFighterZeroLiveAndTheSoundCategoriesSwitch) {
  start_program(CONFIG);
  ASSERT_TRUE(dir_.write_file("data/flames.dat", flame_cache(5)));
  // Used only for comparing with the current manager and not dereferenced, since the mode change
  // replaces the object it points to.
  GuiManager *first = nullptr;
  int frame_before = 0;
  int particles_at_open = 0;
  int particles_at_close = 0;
  int grip_log = 0;
  script.stages = {escape_to_game()};
  auto &st = script.stages;

  // ---- a video-mode change keeps fighter 0's own hair and flame ----
  st.push_back(check("fighter 0 wears the fixture customisation", [&] {
    opened.clear();
    url_opener_stand_in = record_url;
    char path[256];
    ASSERT_NE(player_customs_path(0, path, sizeof path), nullptr);
    ASSERT_TRUE(dir_.write_file(path, fixture_item_dat()));
    // The file must be written first, because this call is what brings it into the fighter's
    // customs.
    load_player_customs(0, get_player(0)->name);
    EXPECT_EQ(enabled_strands(), 2);
    EXPECT_EQ(flame_param_raw(&get_player(0)->customs.flames[0], 20), 60);
    // Remembered before the request, so that the next stage can tell the rebuilt GUI from this
    // one.
    first = gui_manager();
    request_video_mode(640, 600);
  }));
  st.push_back({"the GUI is rebuilt for the new size", [&](int) { return gui_manager() != first; }});
  st.push_back(check("fighter 0 still has its two strands and its flame", [] {
    EXPECT_EQ(option_value(OPTION_WIDTH), 640);
    EXPECT_EQ(enabled_strands(), 2);
    EXPECT_EQ(get_player(0)->customs.hair[1].ints[HAIR_ANGLE], 80);
    EXPECT_EQ(flame_param_raw(&get_player(0)->customs.flames[0], 20), 60);
  }));

  // ---- one turn, then the game stands still for planning ----
  st.push_back({"a turn runs and the game freezes", [&](int f) {
                  const GameState *g = get_game_state();
                  // Space is pushed on the stage's first call only; the later calls just wait.
                  if (f == 0) {
                    frame_before = g->match_frame;
                    push_key(SDLK_SPACE);
                    return false;
                  }
                  // Both halves are needed: just after the key press no turn is running yet
                  // either, and only the higher match frame shows that one has run and ended.
                  return !turn_running() && g->match_frame > frame_before;
                }});

  // ---- flame forge ----
  st.push_back(ctrl_key("Ctrl+L opens the flame forge", SDLK_l, [] {
    // The window is looked up anew on each call and tested for null first, as it may not be there
    // yet.
    return window_of<FlameForge>(SCREEN_FLAME_FORGE) && window_of<FlameForge>(SCREEN_FLAME_FORGE)->isOpen();
  }));
  st.push_back(check("the preview is on and emit_amount shows 30", [&] {
    FlameForge *forge = window_of<FlameForge>(SCREEN_FLAME_FORGE);
    EXPECT_EQ(get_game_state()->flame_preview, 1);
    EXPECT_EQ(forge->label(FLAME_EMIT_AMOUNT).getCaption(), "emit_amount: 30");
    // Taken while the game stands still, as the base the next stage measures growth from.
    particles_at_open = flame_particles();
  }));
  st.push_back({"the frozen game's flame grows frame by frame", [&](int f) {
                  // Checked on every call, so that the growth cannot come from a running turn.
                  EXPECT_FALSE(turn_running());
                  return f > 0 && flame_particles() > particles_at_open;
                }});
  // Button, slider and label indices are the same as the flame's value indices: 1 is timestep, 4
  // sink, 5 color_r.
  st.push_back(act_until(
      "\"-\" on timestep", [] { click_centre(window_of<FlameForge>(SCREEN_FLAME_FORGE)->minusButton(1)); },
      [] { return flame_param_raw(flame_forge_record(), 1) == 99; }));
  st.push_back(act_until(
      "\"+\" on sink", [] { click_centre(window_of<FlameForge>(SCREEN_FLAME_FORGE)->plusButton(4)); },
      [] { return window_of<FlameForge>(SCREEN_FLAME_FORGE)->slider(4).getValue() == 1; }));
  st.push_back(check("timestep reads 99 and sink stays 1", [] {
    FlameForge *forge = window_of<FlameForge>(SCREEN_FLAME_FORGE);
    EXPECT_EQ(forge->label(1).getCaption(), "timestep: 99");
    // The value in use is the square of the raw hundredths: 0.99 * 0.99 = 0.9801.
    EXPECT_FLOAT_EQ(flame_param_value(flame_forge_record(), 1), 0.9801f);
    EXPECT_EQ(flame_param_raw(flame_forge_record(), 4), 1);
    EXPECT_EQ(forge->label(4).getCaption(), "sink: 1");
    // Chosen one stage ahead, so that the color_r slider is on show when the next stage clicks it.
    forge->tabs().setSelectedTab(1);  // "RGB"
  }));
  st.push_back(act_until(
      "color_r is clicked 26 pixels into its slider",
      [] { click_widget(window_of<FlameForge>(SCREEN_FLAME_FORGE)->slider(5), 26, 5); },
      [] { return flame_param_raw(flame_forge_record(), 5) != 20; }));
  st.push_back(check("the label shows the integer part and the slider stays", [] {
    FlameForge *forge = window_of<FlameForge>(SCREEN_FLAME_FORGE);
    const double v = forge->slider(5).getValue();
    // The click must land on a fraction, or the truncation checked below would prove nothing. The
    // slider keeps the fraction while the record and the label take the whole part.
    EXPECT_NE(v, static_cast<int>(v));
    EXPECT_EQ(flame_param_raw(flame_forge_record(), 5), static_cast<int>(v));
    EXPECT_EQ(forge->label(5).getCaption(), "color_r: " + std::to_string(static_cast<int>(v)));
    // The ampersand and the blank both need escaping in a query; the address is expected to carry
    // them as %26 and %20.
    forge->nameField().setText("a&b c");
  }));
  st.push_back(act_until(
      "create", [] { click_centre(window_of<FlameForge>(SCREEN_FLAME_FORGE)->createButton()); },
      [] { return !opened.empty(); }));
  st.push_back(act_until(
      "cancel", [&] {
        const std::string &url = opened.at(0);
        const std::string head = std::string("http://") + net_online_config()->forum_host +
                                 "/kelm_flame.php?preview=1&name=a%26b%20c&bodypart=0&timestep=99";
        // Finding the text at position 0 means the address starts with it. The 99 in it shows that
        // the clicked value was sent, not the 100 from the file.
        EXPECT_EQ(url.rfind(head, 0), 0u) << url;
        // The expected ending is 19 characters long; a different last parameter needs a different
        // count.
        EXPECT_EQ(url.substr(url.size() - 19), "&sink_body_radius=0");
        click_centre(window_of<FlameForge>(SCREEN_FLAME_FORGE)->cancelButton());
      },
      [&] {
        // Overwritten on every poll, so the value that remains is from the call that found the
        // window closed.
        particles_at_close = flame_particles();
        return !window_of<FlameForge>(SCREEN_FLAME_FORGE)->isOpen();
      }));
  st.push_back({"closed, the flame stands still and keeps its values", [&](int f) {
                  EXPECT_EQ(get_game_state()->flame_preview, 0);
                  EXPECT_EQ(flame_particles(), particles_at_close) << f;
                  EXPECT_EQ(flame_param_raw(flame_forge_record(), 1), 99);
                  // The checks above run on six calls, 0 to 5, so a flame that still moved would
                  // show.
                  return f == 5;
                }});

  // ---- flame browser ----
  st.push_back(act_until(
      "Ctrl+J, then Load reads the cache", [] { push_key(SDLK_j, KMOD_LCTRL); },
      [] {
        FlameBrowser *b = window_of<FlameBrowser>(SCREEN_FLAME_BROWSER);
        if (!b || !b->isOpen()) return false;
        // This condition also acts: it clicks Load while the cache is empty, as the button can be
        // clicked only once the window is open.
        if (flame_cache_count() == 0) click_centre(b->loadButton());
        return flame_cache_count() == 5;
      }));
  st.push_back(act_until(
      "\"+\" on slot 2", [] { click_centre(window_of<FlameBrowser>(SCREEN_FLAME_BROWSER)->plusButton(2)); },
      [] { return window_of<FlameBrowser>(SCREEN_FLAME_BROWSER)->field(2).getText() == "1"; }));
  // One step down lands on 5, the last id of the five-flame cache, while one step up on slot 2
  // lands on 1.
  st.push_back(act_until(
      "\"-\" on slot 0", [] { click_centre(window_of<FlameBrowser>(SCREEN_FLAME_BROWSER)->minusButton(0)); },
      [] { return window_of<FlameBrowser>(SCREEN_FLAME_BROWSER)->field(0).getText() == "5"; }));
  st.push_back(check("the five ids went to fighter 0", [] {
    const PendingFlameRequest *r = pending_flame_request();
    EXPECT_EQ(r->fighter, 0);
    EXPECT_EQ(r->ids[0], 5);
    EXPECT_EQ(r->ids[2], 1);
    // Value 0 is the id that flame_cache wrote, so this shows the cached flame itself reached the
    // slot, beyond the request that named it.
    EXPECT_EQ(flame_param_raw(&get_player(0)->customs.flames[0], 0), 5);
    EXPECT_EQ(flame_param_raw(&get_player(0)->customs.flames[2], 0), 1);
    TextInputField &field = window_of<FlameBrowser>(SCREEN_FLAME_BROWSER)->field(0);
    // Emptied so that the typed text stands alone instead of joining the 5.
    field.setText("");
    click_centre(field);
  }));
  // The click is a pushed event handled later, so typing has to wait until the field really has
  // the focus; Space would otherwise be the key that starts a turn.
  st.push_back({"the field has the keys", [](int) { return has_text_focus() == 1; }});
  st.push_back(type_text("\"3 4\" is typed; its blank starts no turn", "3 4"));
  // From "3 4" the field is left with 3 alone, and the same id must reach the request and the
  // fighter's slot.
  st.push_back(act_until(
      "Load", [] { click_centre(window_of<FlameBrowser>(SCREEN_FLAME_BROWSER)->loadButton()); },
      [] { return window_of<FlameBrowser>(SCREEN_FLAME_BROWSER)->field(0).getText() == "3"; }));
  st.push_back(act_until(
      "Close", [] {
        EXPECT_FALSE(turn_running());
        EXPECT_EQ(pending_flame_request()->ids[0], 3);
        EXPECT_EQ(flame_param_raw(&get_player(0)->customs.flames[0], 0), 3);
        click_centre(window_of<FlameBrowser>(SCREEN_FLAME_BROWSER)->closeButton());
      },
      [] { return current_screen() == SCREEN_GAME && !window_of<FlameBrowser>(SCREEN_FLAME_BROWSER)->isOpen(); }));

  // ---- hair maker ----
  st.push_back(ctrl_key("Ctrl+O opens the hair maker", SDLK_o, [] {
    return window_of<HairMaker>(SCREEN_HAIR_MAKER) && window_of<HairMaker>(SCREEN_HAIR_MAKER)->isOpen();
  }));
  st.push_back(act_until(
      "slices of strand 3 is clicked at 7 with Update All on",
      [] {
        HairMaker *maker = window_of<HairMaker>(SCREEN_HAIR_MAKER);
        EXPECT_TRUE(maker->updateAllBox().isSelected());
        // The slider clicked below belongs to strand 3, so its tab has to be on top first.
        maker->tabs().setSelectedTab(3);
        ASSERT_EQ(hair_object(0)->mode(), HAIR_MODE_ACTIVE);
        // Strand 15 must be disabled and the hair active, or the mark could vanish by an ordinary
        // step and prove no new layout.
        ASSERT_EQ(hair_slot_enabled(&get_player(0)->customs.hair[15]), 0);
        mark_hair();
        // Each strand has 16 sliders in a row, so strand 3's begin at index 48. A click 35 pixels
        // in gives 7.
        click_widget(maker->slider(16 * 3 + HAIR_SLICES), 35, 5);
      },
      [] { return hair_laid_out_again(); }));
  st.push_back(check("all sixteen strands hold 7", [] {
    HairMaker *maker = window_of<HairMaker>(SCREEN_HAIR_MAKER);
    // Covers the disabled strands as well: Update All writes to the records of all sixteen, not
    // just the two that are worn.
    for (int s = 0; s < HAIR_STRANDS; s++) {
      EXPECT_EQ(get_player(0)->customs.hair[s].ints[HAIR_SLICES], 7) << s;
      EXPECT_EQ(maker->label(16 * s + HAIR_SLICES).getCaption(), "slices: 7") << s;
    }
  }));
  st.push_back(act_until(
      "default", [] { click_centre(window_of<HairMaker>(SCREEN_HAIR_MAKER)->defaultButton()); },
      [] { return get_player(0)->customs.hair[15].ints[HAIR_POSITION_Y] == 450; }));
  st.push_back(act_until(
      "close", [] {
        HairMaker *maker = window_of<HairMaker>(SCREEN_HAIR_MAKER);
        // The record holds 450 while the slider stands at 360, so opening or reading the slider
        // must not be taken for the stored value.
        EXPECT_EQ(maker->slider(16 * 15 + HAIR_POSITION_Y).getValue(), 360);
        EXPECT_EQ(enabled_strands(), 16);
        click_centre(maker->closeButton());
      },
      [] { return current_screen() == SCREEN_GAME && !window_of<HairMaker>(SCREEN_HAIR_MAKER)->isOpen(); }));

  // ---- sounds ----
  st.push_back(ctrl_key("Ctrl+Y opens the sounds", SDLK_y, [] {
    return window_of<Sounds>(SCREEN_SOUNDS) && window_of<Sounds>(SCREEN_SOUNDS)->isOpen();
  }));
  st.push_back(act_until(
      "a grip sound plays; grip is unticked",
      [&] {
        // Emptied first, so the count of 1 belongs to this one sound and can serve as the base
        // after OK.
        sound_play_log_clear();
        play_grip_sound(0);
        grip_log = sound_play_log_count();
        EXPECT_EQ(grip_log, 1);
        click_centre(window_of<Sounds>(SCREEN_SOUNDS)->box(SOUND_CAT_grip));
      },
      [] { return !window_of<Sounds>(SCREEN_SOUNDS)->box(SOUND_CAT_grip).isSelected(); }));
  st.push_back(act_until(
      "OK", [] { click_centre(window_of<Sounds>(SCREEN_SOUNDS)->okButton()); },
      [] { return !window_of<Sounds>(SCREEN_SOUNDS)->isOpen(); }));
  st.push_back(check("a grip sound no longer plays", [&] {
    EXPECT_EQ(sound_category_table[SOUND_CAT_grip].enabled, 0);
    play_grip_sound(0);
    // The count must stay where it was, since a switched-off category adds no entry to the play
    // log.
    EXPECT_EQ(sound_play_log_count(), grip_log);
  }));
  st.push_back(ctrl_key("Ctrl+Y again", SDLK_y, [] { return window_of<Sounds>(SCREEN_SOUNDS)->isOpen(); }));
  st.push_back(act_until(
      "hit is unticked", [] {
        // Reopening must show what OK applied, while the hit box unticked next is to be dropped by
        // Cancel.
        EXPECT_FALSE(window_of<Sounds>(SCREEN_SOUNDS)->box(SOUND_CAT_grip).isSelected());
        click_centre(window_of<Sounds>(SCREEN_SOUNDS)->box(SOUND_CAT_hit));
      },
      [] { return !window_of<Sounds>(SCREEN_SOUNDS)->box(SOUND_CAT_hit).isSelected(); }));
  st.push_back(act_until(
      "Cancel", [] { click_centre(window_of<Sounds>(SCREEN_SOUNDS)->cancelButton()); },
      [] { return !window_of<Sounds>(SCREEN_SOUNDS)->isOpen(); }));
  st.push_back(ctrl_key("Ctrl+Y a third time", SDLK_y, [] { return window_of<Sounds>(SCREEN_SOUNDS)->isOpen(); }));
  st.push_back(act_until(
      "hit is still on and ticked", [] {
        // The table and the box are checked apart: the first shows that Cancel changed no setting,
        // the second that the reopened window does not keep the abandoned tick.
        EXPECT_EQ(sound_category_table[SOUND_CAT_hit].enabled, 1);
        EXPECT_TRUE(window_of<Sounds>(SCREEN_SOUNDS)->box(SOUND_CAT_hit).isSelected());
        click_centre(window_of<Sounds>(SCREEN_SOUNDS)->cancelButton());
      },
      [] { return !window_of<Sounds>(SCREEN_SOUNDS)->isOpen(); }));

  // Runs the queued stages and the program to its exit; the settings file read below is complete
  // only after that.
  run_script();

  // The categories were saved at exit.
  const std::string cfg = dir_.read_file("default.cfg");
  // Grip was switched off with OK and is stored as 0; hit was unticked but cancelled, so it stays
  // 1.
  EXPECT_NE(cfg.find("grip \"0\""), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("hit \"1\""), std::string::npos) << cfg;
}

TEST_F(CosmeticWindowsTest, TheCreditsRiseWithTheLogoAndEndInTheMainMenu) {
  start_program(SMALL_CONFIG);
  std::vector<unsigned char> logo_before;
  double scroll_before = 0;
  script.stages = {escape_to_game()};
  auto &st = script.stages;
  st.push_back(escape_to("Escape opens the main menu", 16));
  // The credits step at the end of each frame's GUI: the frame that first shows
  // screen 38 still has the blocks where opening put them.
  auto first_block_at_start = [] {
    if (current_screen() != SCREEN_CREDITS) return false;
    // The block's position and the scroll both start at 300 + 190 = 490. This lambda serves both
    // visits, so the second one also proves that the scroll was reset.
    EXPECT_EQ(gui_manager()->windowAs<Credits>(SCREEN_CREDITS)->block(0).getY(), CREDITS_HEIGHT + 190);
    EXPECT_EQ(credits_scroll(), CREDITS_HEIGHT + 190.0);
    return true;
  };
  st.push_back(click_button_until("Credits: the first block starts 190 below the window", 16, 5,
                                  first_block_at_start));
  st.push_back({"100 frames later", [&](int f) {
                  // Call 99 is the hundredth, counting from 0. The expected fall of 150 pixels
                  // means 1.5 a frame, from 490 to 340.
                  if (f < 99) return false;
                  Credits *credits = gui_manager()->windowAs<Credits>(SCREEN_CREDITS);
                  EXPECT_EQ(credits->block(0).getY(), CREDITS_HEIGHT + 190 - 150);
                  EXPECT_EQ(credits->block(3).getY(), credits->block(1).getY() - 1);
                  // The logo stands at scroll - 100 in the frame just drawn.
                  scroll_before = credits_scroll();
                  // With the scroll at 340 the logo's top is at 240, so the 40 rows read end at
                  // 279, still inside the 300-pixel window. The columns start at 320 - 40 = 280.
                  logo_before = read_rect(CREDITS_WIDTH / 2 - 40, static_cast<int>(scroll_before) - 100, 60, 40);
                  return true;
                }});
  st.push_back({"the logo rose with the scroll", [&](int f) {
                  if (f < 20) return false;
                  const int y = static_cast<int>(credits_scroll()) - 100;
                  // Twenty frames at 1.5 pixels make 30; the tolerance of 1.6 leaves room for one
                  // frame more, 31.5.
                  EXPECT_NEAR(credits_scroll(), scroll_before - 30, 1.6);
                  const double followed = mean_difference(logo_before, read_rect(CREDITS_WIDTH / 2 - 40, y, 60, 40));
                  const double stayed = mean_difference(
                      logo_before, read_rect(CREDITS_WIDTH / 2 - 40, static_cast<int>(scroll_before) - 100, 60, 40));
                  // The old pixels must match the place the logo moved to better than the place it
                  // left. Comparing the two differences avoids demanding an exact match.
                  EXPECT_LT(followed, stayed);
                  return true;
                }});
  // Leaving partway gives the second visit a moved scroll to start over from.
  st.push_back(escape_to("Escape midway returns to the game", 0));
  st.push_back(escape_to("Escape opens the main menu again", 16));
  st.push_back(click_button_until("Credits again: a later visit starts again at the bottom", 16, 5,
                                  first_block_at_start));
  // Waits for a scroll below 150; from 490 at 1.5 a frame that takes 227 frames.
  st.push_back({"halfway up", [](int) { return credits_scroll() < CREDITS_HEIGHT / 2; }});
  // No key is pushed here, so the return to the main menu has to come from the credits themselves,
  // with their window closed too.
  st.push_back({"left to run, the credits end in the main menu", [](int) {
                  return current_screen() == SCREEN_MAIN_MENU && !gui_manager()->windowAs<Credits>(SCREEN_CREDITS)->isOpen();
                }});
  run_script();
}

}  // namespace test_cosmetic_windows_main_loop
