// The mod editor in the real main loop under Xvfb, reached as a player reaches it:
// Alt+M opens it over the game on the player's mod, a Rules edit typed through SDL
// events rewrites data/mod/modmaker.kmm and the rebuilt game plays it, "Export"
// prints its line in the chat, and Alt+M again gives the player's rules back.
#include <SDL.h>
#include <gtest/gtest.h>
#include <guichan/widgets/tab.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/client_main.h"
#include "chat_lines.h"
#include "gui/modmaker/modmaker.h"
#include "main_loop_script.h"
#include "scene/screens.h"
#include "sim/game_state.h"
#include "sim/records.h"
#include "sim/rules.h"

namespace fs = std::filesystem;

namespace {

constexpr const char *STATIC_ARENA =
    "version 12\n"
    "gamerule\n"
    "   matchframes 700\n"
    "env_obj 1\n"
    "   shape box\n"
    "   pos 1.50 0.00 0.50\n"
    "   sides 0.40 0.40 0.40\n"
    "env_obj 2\n"
    "   shape sphere\n"
    "   pos 0.50 0.00 1.00\n"
    "   sides 0.30 0.00 0.00\n";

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

TEST_F(ModMakerMainLoopTest, AltMOpensARulesEditRewritesTheModAndAltMGivesTheRulesBack) {
  start_program("width \"1280\"\nheight \"720\"\nshaders \"0\"\nautosave \"0\"\nframerate \"30\"\n");
  fs::create_directories("data/mod");
  {
    std::ofstream("data/mod/static_arena.kmm") << STATIC_ARENA;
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
      "a click into Match Frame empties it",
      [] {
        gcn::Rectangle r;
        ASSERT_TRUE(get_mod_maker()->widgetRect("Mod Rule", "0", &r));
        push_click(r.x + r.width / 2, r.y + r.height / 2);
      },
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
        [zero] {
          gcn::Rectangle r;
          ASSERT_TRUE(get_mod_maker()->widgetRect("Mod Rule", std::to_string(zero.field), &r));
          push_click(r.x + r.width / 2, r.y + r.height / 2);
        },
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
  run_script();
}

}  // namespace
