// The mod editor in the real main loop under Xvfb, reached as a player reaches it:
// Alt+M opens it over the game on the player's mod, a Rules edit typed through SDL
// events rewrites data/mod/modmaker.kmm and the rebuilt game plays it, "Export"
// prints its line in the chat, and Alt+M again gives the player's rules back; what
// a newcomer met on the Objects and Joint Objects pages and in the chat beside it;
// Escape and Alt+M closing it after a click into the scene or from a field.
#include <SDL.h>
#include <gtest/gtest.h>
#include <guichan/widgets/label.hpp>
#include <guichan/widgets/tab.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/client_main.h"
#include "chat_lines.h"
#include "gui/gui_manager.h"
#include "gui/modmaker/modmaker.h"
#include "gui/screens.h"
#include "gui/textinput/text_gui.h"
#include "gui/windows/game_rules.h"
#include "gui/windows/hud.h"
#include "options/audio_settings.h"
#include "options/options.h"
#include "script/chat/chat_line.h"
#include "main_loop_script.h"
#include "scene/screens.h"
#include "sim/game_state.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "support/mod_fixtures.h"

namespace fs = std::filesystem;

namespace {

std::string read_text(const char *path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

int defined_objects() {
  int n = 0;
  for (const EnvObjectDef &obj : get_world_def()->objects) n += obj.defined ? 1 : 0;
  return n;
}

class ModMakerMainLoopTest : public MainLoopTest {};

// A click at the middle of the editor's widget of this id and action id.
void click_editor(const char *id, const std::string &action) {
  gcn::Rectangle r;
  ASSERT_TRUE(get_mod_maker()->widgetRect(id, action, &r)) << id << " " << action;
  push_click(r.x + r.width / 2, r.y + r.height / 2);
}

// The stages of a click on the Rules tab and one into its Match Frame field, which
// then has the keys.
void click_into_match_frame(Script *script) {
  script->stages.push_back(act_until(
      "the Rules tab", [] { click_centre(*get_mod_maker()->tabOf(TAB_RULES)); },
      [] { return get_mod_maker()->area(AREA_OBJECTS).getSelectedTabIndex() == TAB_RULES; }));
  script->stages.push_back(act_until(
      "a click into Match Frame", [] { click_editor("Mod Rule", "0"); },
      [] { return get_mod_maker()->ruleField(RULE_FIELD_MATCHFRAMES)->isFocused(); }));
}

TEST_F(ModMakerMainLoopTest, AltMOpensARulesEditRewritesTheModAndEscapeOrAltMClosesFromTheSceneOrAField) {
  start_program("width \"1280\"\nheight \"720\"\nshaders \"0\"\nautosave \"0\"\nframerate \"30\"\n");
  fs::create_directories("data/mod");
  {
    std::ofstream("data/mod/static_arena.kmm") << STATIC_ARENA_MOD;
  }
  script.stages = {escape_to_game()};
  script.stages.push_back(act_until(
      "the player's rules name their mod; Alt+M",
      [] {
        RuleSet *local = get_local_rules();
        snprintf(local->mod, sizeof local->mod, "static_arena.kmm");
        local->matchframes = 900;
        push_key(SDLK_m, KMOD_LALT);
      },
      [] { return isModMakerOpen(); }));
  script.stages.push_back(act_until(
      "the working mod holds the player's mod; the Rules tab",
      [] {
        const std::string text = read_text("data/mod/modmaker.kmm");
        EXPECT_EQ(text.rfind("#!/usr/bin/kelmorad\nversion 12\n", 0), 0u) << text;
        EXPECT_NE(text.find("env_obj 2\n   shape sphere"), std::string::npos);
        EXPECT_EQ(get_local_rules()->matchframes, 700);
        EXPECT_STREQ(get_local_rules()->mod, "modmaker.kmm");
        EXPECT_EQ(current_screen(), SCREEN_MOD_EDITOR);
        click_centre(*get_mod_maker()->tabOf(TAB_RULES));
      },
      [] { return get_mod_maker()->area(AREA_OBJECTS).getSelectedTabIndex() == TAB_RULES; }));
  script.stages.push_back(act_until(
      "a click into Match Frame empties it", [] { click_editor("Mod Rule", "0"); },
      [] { return get_mod_maker()->ruleField(RULE_FIELD_MATCHFRAMES)->getText().empty(); }));
  script.stages.push_back(act_until(
      "650 typed", [] { push_text("650"); },
      [] { return get_mod_maker()->ruleField(RULE_FIELD_MATCHFRAMES)->getText() == "650"; }));
  script.stages.push_back(act_until(
      "Enter commits", [] { push_key(SDLK_RETURN); },
      [] { return read_text("data/mod/modmaker.kmm").find("   matchframes 650\n") != std::string::npos; }));
  script.stages.push_back(act_until(
      "the rebuilt game plays the edited mod; Export",
      [] {
        EXPECT_EQ(get_rules()->matchframes, 650);
        EXPECT_EQ(defined_objects(), 2);
        EXPECT_EQ(get_mod_maker()->ruleField(RULE_FIELD_MATCHFRAMES)->getText(), "650");
        get_mod_maker()->nameField().setText("kelm_arena");
        click_centre(get_mod_maker()->exportBtn());
      },
      [] { return fs::exists("player exported mods/kelm_arena.kmm"); }));
  // A 0 typed for the match or the reaction time is saved as 500 / 15, and the
  // game the editor restarts plays what the file says, not a match of no frames.
  const struct {
    int field;
    const char *line;
    int value;
    int RuleSet::*rule;
  } zeros[] = {
      {RULE_FIELD_MATCHFRAMES, "   matchframes 500\n", 500, &RuleSet::matchframes},
      {RULE_FIELD_REACTIONTIME, "   reactiontime 15\n", 15, &RuleSet::reactiontime},
  };
  for (const auto &zero : zeros) {
    script.stages.push_back(act_until(
        "a click into the field empties it",
        [zero] { click_editor("Mod Rule", std::to_string(zero.field)); },
        [zero] { return get_mod_maker()->ruleField(zero.field)->getText().empty(); }));
    script.stages.push_back(act_until(
        "0 typed", [] { push_text("0"); },
        [zero] { return get_mod_maker()->ruleField(zero.field)->getText() == "0"; }));
    script.stages.push_back(act_until(
        "Enter commits the 0, which the file holds as its default", [] { push_key(SDLK_RETURN); },
        [zero] { return read_text("data/mod/modmaker.kmm").find(zero.line) != std::string::npos; }));
    script.stages.push_back(check("the running rules and the field hold the file's value", [zero] {
      EXPECT_EQ(get_rules()->*zero.rule, zero.value);
      EXPECT_EQ(get_local_rules()->*zero.rule, zero.value);
      EXPECT_EQ(get_mod_rules()->*zero.rule, zero.value);
      EXPECT_EQ(get_mod_maker()->ruleField(zero.field)->getText(), std::to_string(zero.value));
    }));
  }
  script.stages.push_back(act_until(
      "Test hands the game the keys", [] { click_centre(get_mod_maker()->testBtn()); },
      [] { return current_screen() == SCREEN_GAME; }));
  script.stages.push_back(act_until(
      "Space plays the first turn; the test game goes on past it",
      [] {
        EXPECT_EQ(get_game_state()->match_frame, 0);
        push_key(SDLK_SPACE);
      },
      [] {
        return get_game_state()->match_frame >= get_rules()->turnframes[0] && !turn_running();
      }));
  script.stages.push_back(act_until(
      "the match is not over; Edit",
      [] {
        EXPECT_EQ(get_game_state()->game_over, 0);
        EXPECT_EQ(get_rules()->matchframes, 500);
        click_centre(get_mod_maker()->editBtn());
      },
      [] { return current_screen() == SCREEN_MOD_EDITOR; }));
  script.stages.push_back(act_until(
      "the chat says so; Alt+M closes",
      [] {
        EXPECT_NE(chat_tab_text(0).find("Exported mod to: player exported mods/kelm_arena.kmm"),
                  std::string::npos);
        push_key(SDLK_m, KMOD_LALT);
      },
      [] { return !isModMakerOpen(); }));
  script.stages.push_back({"the player's rules are back", [](int) {
                             EXPECT_EQ(get_local_rules()->matchframes, 900);
                             EXPECT_STREQ(get_local_rules()->mod, "static_arena.kmm");
                             EXPECT_EQ(get_local_state()->editor_object, -1);
                             return true;
                           }});
  // Escape and Alt+M close the editor whatever has its keys: the scene after a
  // click into it (which takes the camera keys, not the game's), or a field, whose
  // edit closing takes as leaving it does.
  const struct {
    const char *typed;  // into Match Frame; null: a click into the scene instead
    SDL_Keycode key;
    int mod;
  } closings[] = {
      {nullptr, SDLK_ESCAPE, 0},
      {nullptr, SDLK_m, KMOD_LALT},
      {"640", SDLK_ESCAPE, 0},
      {"630", SDLK_m, KMOD_LALT},
  };
  for (const auto &c : closings) {
    script.stages.push_back(act_until("Alt+M opens the editor again", [] { push_key(SDLK_m, KMOD_LALT); },
                                      [] { return isModMakerOpen(); }));
    if (c.typed) {
      const std::string typed = c.typed;
      click_into_match_frame(&script);
      script.stages.push_back(act_until(
          "a length typed", [typed] { push_text(typed.c_str()); },
          [typed] { return get_mod_maker()->ruleField(RULE_FIELD_MATCHFRAMES)->getText() == typed; }));
    } else {
      script.stages.push_back(act_until(
          "a click into the scene beside the panel",
          [] {
            const gcn::Window &panel = get_mod_maker()->window();
            const int left = panel.getX() + panel.getWidth();
            push_click(left + (option_value(OPTION_WIDTH) - left) / 2, 60);
          },
          [] { return get_mod_maker()->catcher().isFocused(); }));
    }
    script.stages.push_back(act_until(
        c.key == SDLK_ESCAPE ? "one Escape closes the editor" : "one Alt+M closes the editor",
        [c] {
          EXPECT_EQ(has_text_focus(), c.typed ? 1 : 0);
          push_key(c.key, c.mod);
        },
        [] { return !isModMakerOpen() && current_screen() == SCREEN_GAME; }));
    script.stages.push_back(check("the game has its keys; a typed length is in the working mod", [c] {
      EXPECT_EQ(has_text_focus(), 0);
      EXPECT_EQ(get_local_rules()->matchframes, 900);
      if (c.typed) {
        EXPECT_NE(read_text("data/mod/modmaker.kmm").find(std::string("   matchframes ") + c.typed + "\n"),
                  std::string::npos);
      }
    }));
  }
  run_script();
}

// The counter of the frames left shows at the top as soon as the editor is closed,
// however it is closed: Alt+M from a field that has the keys (the way a newcomer
// met it hidden for turns, until a joint under the pointer gave the game screen
// back), Alt+M over the scene, Escape from a field, and after "Test". It is shown,
// counts what the game plays and is drawn, and a turn played counts it down.
TEST_F(ModMakerMainLoopTest, TheFrameCounterShowsAsSoonAsTheEditorIsClosed) {
  start_program("width \"1280\"\nheight \"720\"\nshaders \"0\"\nautosave \"0\"\nframerate \"30\"\n");
  auto hud = [] { return window_of<Hud>(SCREEN_HUD); };
  // The counter as the HUD shows it and as the GUI draws it.
  auto counter_shown = [hud](const char *how) {
    return check(how, [hud] {
      ASSERT_NE(hud(), nullptr);
      EXPECT_TRUE(hud()->isShown());
      const gcn::Label *label = hud()->timeLabel();
      EXPECT_TRUE(label->isVisible());
      const int left = get_rules()->matchframes - get_game_state()->match_frame;
      EXPECT_EQ(label->getCaption(), std::to_string(left));
      int x = 0;
      int y = 0;
      label->getAbsolutePosition(x, y);
      EXPECT_GT(gui_changed_pixels(x, y, label->getWidth(), label->getHeight()), 50) << "the counter is drawn";
    });
  };
  const struct {
    const char *name;
    bool field;  // a click into Match Frame first, which then has the keys
    bool test;   // "Test" first: the game plays the working mod under the editor's buttons
    SDL_Keycode key;
    int mod;
  } closings[] = {
      {"Alt+M from a field", true, false, SDLK_m, KMOD_LALT},
      {"Alt+M over the scene", false, false, SDLK_m, KMOD_LALT},
      {"Escape from a field", true, false, SDLK_ESCAPE, 0},
      {"Alt+M after Test", false, true, SDLK_m, KMOD_LALT},
  };
  script.stages = {escape_to_game()};
  script.stages.push_back(counter_shown("the counter over the game"));
  for (const auto &c : closings) {
    script.stages.push_back(act_until(c.name, [] { push_key(SDLK_m, KMOD_LALT); },
                                      [] { return isModMakerOpen(); }));
    script.stages.push_back(check("the editor stands over the game alone", [hud] {
      EXPECT_FALSE(hud()->isShown());
    }));
    if (c.field) {
      click_into_match_frame(&script);
    }
    if (c.test) {
      script.stages.push_back(act_until("Test", [] { click_centre(get_mod_maker()->testBtn()); },
                                        [] { return current_screen() == SCREEN_GAME; }));
    }
    script.stages.push_back(act_until(
        "the key closes the editor", [c] { push_key(c.key, c.mod); },
        [] { return !isModMakerOpen() && current_screen() == SCREEN_GAME; }));
    script.stages.push_back(counter_shown("the counter is back at once"));
  }
  script.stages.push_back({"Space plays a turn", [](int f) {
                             if (f == 0) push_key(SDLK_SPACE);
                             return get_game_state()->match_frame >= get_rules()->turnframes[0] && !turn_running();
                           }});
  script.stages.push_back(counter_shown("the counter counted the turn down"));
  run_script();
}

constexpr const char *ONE_BOX =
    "version 12\n"
    "env_obj 1\n"
    "   shape box\n"
    "   pos 1.00 -0.10 1.00\n"
    "   sides 0.40 0.40 0.40\n";

TextInputField *param_field(int k) {
  return dynamic_cast<TextInputField *>(get_mod_maker()->placedWidget("Param", std::to_string(k)));
}

TextInputField *joint_field(int k) {
  return dynamic_cast<TextInputField *>(get_mod_maker()->placedWidget("Joint Param", std::to_string(k)));
}

TextInputField *object_field() {
  return dynamic_cast<TextInputField *>(get_mod_maker()->placedWidget("Object", "Object"));
}

// Stages that click into a field (which then has the keys), type text and release
// Enter, until the working mod holds `written`; what is the stages' name.
void type_into(Script *script, const char *what, void (*click)(), TextInputField *(*field)(), const char *text,
               const char *written) {
  const std::string typed = text;
  const std::string line = written;
  script->stages.push_back(act_until(what, click, [field] { return field()->isFocused(); }));
  script->stages.push_back(act_until(what, [typed] { push_text(typed.c_str()); },
                                     [field, typed] { return field()->getText() == typed; }));
  script->stages.push_back(act_until(what, [] { push_key(SDLK_RETURN); },
                                     [line] { return read_text("data/mod/modmaker.kmm").find(line) != std::string::npos; }));
}

// How many pixels of the chat's rows beside the editor's panel change when the
// chat is drawn: the GUI drawn over the frame, the strip right of the panel read,
// then the same with the chat switched off (f 0 and 1 of a stage).
struct ChatBeside {
  std::vector<unsigned char> with_chat;
  int changed = -1;
};

Stage chat_beside_panel(const char *name, ChatBeside *seen) {
  return {name, [seen](int f) {
            const int w = option_value(OPTION_WIDTH);
            const int h = option_value(OPTION_HEIGHT);
            const gcn::Window &panel = get_mod_maker()->window();
            const int x = panel.getX() + panel.getWidth() + 1;
            gui_manager()->getGui()->draw();
            const std::vector<unsigned char> px = read_rect(x, h - 200, std::min(400, w - x), 200);
            if (f == 0) {
              EXPECT_GT(chat_left(), x) << "the chat starts beside the panel";
              seen->with_chat = px;
              set_option(OPTION_CHAT, 0);
              chat_redraw_pending = 1;
              return false;
            }
            if (f == 1) return false;  // the chat's caches drawn again without it
            set_option(OPTION_CHAT, 1);
            chat_redraw_pending = 1;
            seen->changed = 0;
            for (size_t i = 0; i < px.size(); i++) seen->changed += px[i] != seen->with_chat[i];
            return true;
          }};
}

// What a newcomer met in the editor, and the editor's frame. The Objects and Joint
// Objects pages show positions with x less 1.0 and y plus 0.1, as the fighter
// pages show x (a box at 1.00 -0.10 1.00 reads 0.00 0.00 1.00, a joint object that
// is off reads 0.00 0.00 0.00), and store a typed value back out of the frame
// (X = 2 writes pos 3.00). A click into a number field that already holds a value
// selects it, so typing replaces it (0.25, not 2.000.25). The Joint Objects page
// writes no joint to an object the mod does not make: with one object, Enable and
// a box of a missing object are refused with one chat line each and the file holds
// no env_obj_joint (its reader would refuse the joint and every line of it); with a
// second object made, Enable joins the two. The chat is drawn beside the panel
// while the editor is open, so those lines can be read (the layout check holds its
// place at both window sizes), and goes back to the window's left when it closes.
// Alt+M closes the editor although a field had the keys on a page switched away
// since (the widget library drops such a focus without a word).
TEST_F(ModMakerMainLoopTest, ThePagesKeepTheEditorFrameAValueIsReplacedAndNoMissingObjectIsJoined) {
  start_program("width \"1280\"\nheight \"720\"\nshaders \"0\"\nautosave \"0\"\nframerate \"30\"\n");
  fs::create_directories("data/mod");
  {
    std::ofstream("data/mod/one_box.kmm") << ONE_BOX;
  }
  size_t lines_before = 0;
  ChatBeside beside;
  script.stages = {escape_to_game()};
  script.stages.push_back(act_until(
      "Alt+M on the one-box mod",
      [] {
        snprintf(get_local_rules()->mod, sizeof get_local_rules()->mod, "one_box.kmm");
        push_key(SDLK_m, KMOD_LALT);
      },
      [] { return isModMakerOpen(); }));
  script.stages.push_back(check("the position in the editor's frame", [] {
    EXPECT_EQ(param_field(0)->getText(), "0.00");
    EXPECT_EQ(param_field(1)->getText(), "0.00");
    EXPECT_EQ(param_field(2)->getText(), "1.00");
  }));
  type_into(&script, "X = 2", [] { click_editor("Param", "0"); }, [] { return param_field(0); }, "2",
            "   pos 3.00 -0.10 1.00\n");
  script.stages.push_back(check("X shows what was typed", [] { EXPECT_EQ(param_field(0)->getText(), "2.00"); }));
  script.stages.push_back(act_until("a click into X again selects 2.00", [] { click_editor("Param", "0"); },
                                    [] { return param_field(0)->isAllSelected(); }));
  script.stages.push_back(act_until("0.25 typed replaces it", [] { push_text("0.25"); },
                                    [] { return param_field(0)->getText() == "0.25"; }));
  script.stages.push_back(act_until(
      "Enter writes 1.25", [] { push_key(SDLK_RETURN); },
      [] { return read_text("data/mod/modmaker.kmm").find("   pos 1.25 -0.10 1.00\n") != std::string::npos; }));
  type_into(&script, "Y = 0.5", [] { click_editor("Param", "1"); }, [] { return param_field(1); }, "0.5",
            "   pos 1.25 0.40 1.00\n");
  script.stages.push_back(act_until(
      "the Joint Objects page", [] { click_centre(*get_mod_maker()->tabOf(TAB_JOINT_OBJECTS)); },
      [] { return get_mod_maker()->area(AREA_OBJECTS).getSelectedTabIndex() == TAB_JOINT_OBJECTS; }));
  script.stages.push_back(check("a joint object that is off reads as the frame's origin", [] {
    const EnvJointDef &j = get_world_def()->env_joints[0];
    EXPECT_FALSE(j.active);
    EXPECT_EQ(j.pos[0], 1.0f);
    EXPECT_EQ(j.pos[1], -0.1f);
    EXPECT_EQ(j.pos[2], 0.0f);
    for (int k = 0; k < 3; k++) EXPECT_EQ(joint_field(k)->getText(), "0.00") << k;
  }));
  script.stages.push_back(act_until(
      "Enable with one object",
      [&] {
        lines_before = chat_tab_lines(0).size();
        click_editor("", "Enable Joint");
      },
      [&] { return chat_tab_lines(0).size() > lines_before; }));
  script.stages.push_back({"a frame", [](int f) { return f >= 1; }});
  script.stages.push_back(check("refused in one line, nothing written", [&] {
    const std::vector<std::string> lines = chat_tab_lines(0);
    EXPECT_EQ(lines.size(), lines_before + 1);
    EXPECT_NE(lines.back().find("make two on the Objects page"), std::string::npos) << lines.back();
    auto *enable = dynamic_cast<gcn::CheckBox *>(get_mod_maker()->placedWidget("", "Enable Joint"));
    ASSERT_NE(enable, nullptr);
    EXPECT_FALSE(enable->isSelected());
    EXPECT_FALSE(get_world_def()->env_joints[0].active);
    EXPECT_EQ(read_text("data/mod/modmaker.kmm").find("env_obj_joint"), std::string::npos);
  }));
  script.stages.push_back(act_until(
      "a box of a missing object",
      [&] {
        lines_before = chat_tab_lines(0).size();
        click_editor("1", "Connected Objects");
      },
      [&] { return chat_tab_lines(0).size() > lines_before; }));
  script.stages.push_back({"a frame", [](int f) { return f >= 1; }});
  script.stages.push_back(check("refused in one line, the box unticked", [&] {
    EXPECT_EQ(chat_tab_lines(0).size(), lines_before + 1);
    auto *box = dynamic_cast<gcn::CheckBox *>(get_mod_maker()->placedWidget("1", "Connected Objects"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isSelected());
    EXPECT_EQ(read_text("data/mod/modmaker.kmm").find("env_obj_joint"), std::string::npos);
  }));
  script.stages.push_back(act_until(
      "the Objects page", [] { click_centre(*get_mod_maker()->tabOf(TAB_OBJECTS)); },
      [] { return get_mod_maker()->area(AREA_OBJECTS).getSelectedTabIndex() == TAB_OBJECTS; }));
  script.stages.push_back(act_until("a click into the object number", [] { click_editor("Object", "Object"); },
                                    [] { return object_field()->isFocused(); }));
  script.stages.push_back(act_until("2 typed", [] { push_text("2"); },
                                    [] { return object_field()->getText() == "2"; }));
  script.stages.push_back(act_until("Enter shows object 2", [] { push_key(SDLK_RETURN); },
                                    [] { return get_mod_maker()->shownObject() == 1; }));
  script.stages.push_back(act_until("Enable makes it", [] { click_editor("", "Enable"); },
                                    [] { return get_world_def()->objects[1].defined != 0; }));
  script.stages.push_back(act_until(
      "the Joint Objects page again", [] { click_centre(*get_mod_maker()->tabOf(TAB_JOINT_OBJECTS)); },
      [] { return get_mod_maker()->area(AREA_OBJECTS).getSelectedTabIndex() == TAB_JOINT_OBJECTS; }));
  script.stages.push_back(act_until(
      "Enable joins objects 1 and 2", [] { click_editor("", "Enable Joint"); },
      [] { return read_text("data/mod/modmaker.kmm").find("env_obj_joint 1 1 2\n   pos 1.00 -0.10 0.00\n") !=
                  std::string::npos; }));
  type_into(&script, "joint X = 2", [] { click_editor("Joint Param", "0"); }, [] { return joint_field(0); }, "2",
            "env_obj_joint 1 1 2\n   pos 3.00 -0.10 0.00\n");
  type_into(&script, "joint Y = 0.5", [] { click_editor("Joint Param", "1"); }, [] { return joint_field(1); }, "0.5",
            "env_obj_joint 1 1 2\n   pos 3.00 0.40 0.00\n");
  script.stages.push_back(check("the anchor shown as typed", [] {
    EXPECT_EQ(joint_field(0)->getText(), "2.00");
    EXPECT_EQ(joint_field(1)->getText(), "0.50");
    EXPECT_EQ(joint_field(2)->getText(), "0.00");
  }));
  // The joint field that has the keys goes out of sight with its page.
  script.stages.push_back(act_until(
      "the Objects page again", [] { click_centre(*get_mod_maker()->tabOf(TAB_OBJECTS)); },
      [] { return get_mod_maker()->area(AREA_OBJECTS).getSelectedTabIndex() == TAB_OBJECTS; }));
  script.stages.push_back(chat_beside_panel("the chat beside the panel", &beside));
  script.stages.push_back(act_until("Alt+M closes", [] { push_key(SDLK_m, KMOD_LALT); },
                                    [] { return !isModMakerOpen(); }));
  script.stages.push_back(check("the chat back at the left", [] { EXPECT_EQ(chat_left(), CHAT_LIST_X); }));
  run_script();
  EXPECT_GT(beside.changed, 50) << "no chat drawn beside the panel";
}

// The rules the player types into Game Rules once the mod editor was opened and
// closed are what the new game plays: closing leaves the editor's working mod
// standing, and the built-in world coming back with the new game put its preset
// over every rule (the chat echoed 80, the game played 500, and Game Rules showed
// 500 again; a sideways gravity went the same way). At 960 x 540, where the rows
// scroll. Then a length set without a new game, the editor opened and closed once
// more, and Ctrl+N: the editor's own games do not spend what the player set.
TEST_F(ModMakerMainLoopTest, GameRulesTypedAfterTheEditorAreWhatTheNewGamePlays) {
  start_program("width \"960\"\nheight \"540\"\nshaders \"0\"\nautosave \"0\"\n");
  int matchframes_row = -1;
  int gravity_row = -1;
  for (int r = 0; r < RULE_TABLE_ROWS; r++) {
    if (!strcmp(rule_table[r].name, "matchframes")) matchframes_row = r;
    if (!strcmp(rule_table[r].name, "gravity")) gravity_row = r;
  }
  auto rules_window = [] { return window_of<GameRules>(SCREEN_RULES); };
  auto editor_opened_and_closed = [](const char *name) {
    return std::vector<Stage>{
        act_until(name, [] { push_key(SDLK_m, KMOD_LALT); }, [] { return isModMakerOpen(); }),
        act_until("Alt+M closes it", [] { push_key(SDLK_m, KMOD_LALT); },
                  [] { return !isModMakerOpen() && current_screen() == SCREEN_GAME; }),
    };
  };
  // A field of the window clicked, its text erased and value typed.
  auto type_into = [&](int row, std::string value) {
    return std::vector<Stage>{
        act_until("a click into the field", [&, row] { click_centre(*rules_window()->textField(row)); },
                  [&, row] { return rules_window()->textField(row)->isFocused(); }),
        act_until(
            "its text erased and a value typed",
            [value] {
              push_key(SDLK_END);
              for (int i = 0; i < 24; i++) push_key(SDLK_BACKSPACE);
              push_text(value.c_str());
            },
            [&, row, value] { return rules_window()->textField(row)->getText() == value; }),
    };
  };
  size_t chat_before = 0;
  script.stages = {escape_to_game()};
  for (Stage &s : editor_opened_and_closed("Alt+M opens the editor")) script.stages.push_back(s);
  script.stages.push_back(act_until("Ctrl+G", [] { push_key(SDLK_g, KMOD_LCTRL); },
                                    [] { return current_screen() == SCREEN_RULES; }));
  for (Stage &s : type_into(matchframes_row, "80")) script.stages.push_back(s);
  for (Stage &s : type_into(gravity_row, "3 0 -9.82")) script.stages.push_back(s);
  script.stages.push_back(act_until(
      "OK with New game ticked",
      [&] {
        EXPECT_TRUE(rules_window()->newGameBox().isSelected());
        chat_before = chat_tab_lines(0).size();
        click_centre(rules_window()->okButton());
      },
      [] { return current_screen() == SCREEN_GAME; }));
  script.stages.push_back(check("the new game plays what was typed, and the chat said so", [&] {
    const std::vector<std::string> lines = chat_tab_lines(0);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(chat_before), lines.end()),
              (std::vector<std::string>{"80", "3.00 0.00 -9.82"}));
    for (const RuleSet *rules : {get_rules(), get_local_rules(), get_game_start_rules()}) {
      EXPECT_EQ(rules->matchframes, 80);
      EXPECT_STREQ(get_rule_text("gravity", rules), "3.00 0.00 -9.82");
    }
    EXPECT_EQ(get_game_state()->match_frame, 0);
  }));
  script.stages.push_back({"Space to the end of the match", [](int f) {
                             if (get_game_state()->game_over != 0) return true;
                             if (!turn_running() && f % 10 == 0) push_key(SDLK_SPACE);
                             return false;
                           }});
  script.stages.push_back(check("the match lasted 80 frames", [] {
    EXPECT_EQ(get_game_state()->result_frame, 80);
  }));
  script.stages.push_back(act_until("Ctrl+G again", [] { push_key(SDLK_g, KMOD_LCTRL); },
                                    [] { return current_screen() == SCREEN_RULES; }));
  script.stages.push_back(act_until(
      "the window shows the rules played; Cancel",
      [&] {
        EXPECT_EQ(rules_window()->textField(matchframes_row)->getText(), "80");
        EXPECT_EQ(rules_window()->textField(gravity_row)->getText(), "3.00 0.00 -9.82");
        click_centre(rules_window()->cancelButton());
      },
      [] { return current_screen() == SCREEN_GAME; }));
  script.stages.push_back(type_line("a length set for the next game", "/set matchframes 60",
                                    [] { return get_local_rules()->matchframes == 60; }));
  for (Stage &s : editor_opened_and_closed("the editor opened again")) script.stages.push_back(s);
  // A turn of the game the closing started, so that the new game shows.
  script.stages.push_back({"Space plays a turn", [](int f) {
                             if (f == 0) push_key(SDLK_SPACE);
                             return get_game_state()->match_frame > 0;
                           }});
  script.stages.push_back(act_until("Ctrl+N", [] { push_key(SDLK_n, KMOD_LCTRL); },
                                    [] { return get_game_state()->match_frame == 0; }));
  script.stages.push_back(check("the next game plays the player's rules", [] {
    EXPECT_EQ(get_rules()->matchframes, 60);
    EXPECT_EQ(get_local_rules()->matchframes, 60);
  }));
  run_script();
}

}  // namespace
