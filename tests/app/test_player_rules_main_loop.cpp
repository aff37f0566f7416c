// The rules the player set, in the real main loop under Xvfb with pushed SDL
// events: a value set with /set (and, with "Remember Game Rules" ticked, a
// remembered one) stays what the player's local games play through every visit
// and back: a replay loaded with /loadreplay, the Mod Maker opened and closed,
// the next replay of the list (the demonstration), the KelmShop and a Fight
// School lesson. Each played its own rules and the next local game used to play
// the preset's 500 frames, with no word, and Game Rules showed 500. A mod the
// player then loads plays its own match length and the chat says so; with the
// rules remembered, a mod the player chooses plays every line of its own.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "chat_lines.h"
#include "gui/modmaker/modmaker.h"
#include "gui/windows/game_rules.h"
#include "main_loop_script.h"
#include "scene/screens.h"
#include "sim/game_state.h"
#include "sim/rules.h"
#include "support/shipped_mod_rules.h"

namespace fs = std::filesystem;

namespace {

// The row of a rule in the game rules window.
int rules_row(const char *name) {
  for (int r = 0; r < RULE_TABLE_ROWS; r++) {
    if (!strcmp(rule_table[r].name, name)) return r;
  }
  return -1;
}

// The player's values as one program run holds them: the match length set with
// /set, and with the remembered rules a turn length read from default.cfg.
struct PlayerValues {
  const char *matchframes;
  const char *turnframes;
};

// What the game plays now and what the next local game plays (the local rules)
// are the player's values.
void expect_played(const PlayerValues &v, const char *where) {
  SCOPED_TRACE(where);
  for (const RuleSet *rules : {get_rules(), get_local_rules()}) {
    EXPECT_STREQ(get_rule_text("matchframes", rules), v.matchframes);
    EXPECT_STREQ(get_rule_text("turnframes", rules), v.turnframes);
  }
}

// One visit: the stages that go there and those that come back to a local game.
struct Visit {
  const char *name;
  std::function<std::vector<Stage>()> there;
  std::function<std::vector<Stage>()> back;
};

Stage ctrl_n(const char *name) {
  return act_until(
      name, [] { push_key(SDLK_n, KMOD_LCTRL); },
      [] {
        return current_screen() == SCREEN_GAME && get_local_state()->replay_mode == 0 &&
               get_local_state()->scene_game == 0 && get_game_state()->match_frame == 0 && !turn_running();
      });
}

// The main menu's item (Escape first), waiting for done.
std::vector<Stage> menu_item(const char *name, int item, std::function<bool()> done) {
  return {escape_to("Escape opens the main menu", 16), click_button_until(name, 16, item, std::move(done))};
}

const std::vector<Visit> &visits() {
  static const std::vector<Visit> table = {
      {"a replay loaded with /loadreplay, then Space",
       [] {
         return std::vector<Stage>{type_line("/loadreplay demo.rpl", "/loadreplay demo.rpl", [] {
           return get_local_state()->replay_mode != 0 && get_rules()->matchframes == 300;
         })};
       },
       [] { return std::vector<Stage>{space_ends_demonstration()}; }},
      {"the Mod Maker, Alt+M twice, then Ctrl+N",
       [] {
         return std::vector<Stage>{
             act_until(
                 "Alt+M opens it", [] { push_key(SDLK_m, KMOD_LALT); }, [] { return isModMakerOpen(); }),
             act_until(
                 "Alt+M closes it", [] { push_key(SDLK_m, KMOD_LALT); },
                 [] { return !isModMakerOpen() && current_screen() == SCREEN_GAME; }),
         };
       },
       [] { return std::vector<Stage>{ctrl_n("Ctrl+N")}; }},
      {"the demonstration, Ctrl+], then Space",
       [] {
         return std::vector<Stage>{act_until(
             "Ctrl+] plays the next replay", [] { push_key(SDLK_RIGHTBRACKET, KMOD_LCTRL); },
             [] { return get_local_state()->replay_mode != 0; })};
       },
       [] { return std::vector<Stage>{space_ends_demonstration()}; }},
      {"the KelmShop, then Escape, Escape, Ctrl+N",
       [] {
         return menu_item("KelmShop", 3, [] {
           return current_screen() == SCREEN_GAME && get_local_state()->scene_game == 1 && lua_number("shop_open") == 1;
         });
       },
       [] {
         return std::vector<Stage>{escape_to("Escape leaves the shop for the main menu", 16),
                                   escape_to("Escape again: the game", 0), ctrl_n("Ctrl+N")};
       }},
      {"a Fight School lesson, then Ctrl+N",
       [] {
         std::vector<Stage> stages = {
             escape_to("Escape opens the main menu", 16), click_button("Fight School", 16, 2, SCREEN_FIGHT_SCHOOL_MENU),
             click_button_until("the first lesson", SCREEN_FIGHT_SCHOOL_MENU, 0,
                                [] { return current_screen() == SCREEN_GAME && lua_number("lesson_step") == 1; })};
         stages.push_back(
             check("the lesson plays its own match length", [] { EXPECT_EQ(get_rules()->matchframes, 100); }));
         return stages;
       },
       [] { return std::vector<Stage>{ctrl_n("Ctrl+N")}; }},
  };
  return table;
}

class PlayerRulesMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    fs::create_directories("replay/system");
    fs::copy_file(fs::path(KELMORAD_GAME_DIR) / "replay/demo.rpl", "replay/demo.rpl");
    fs::copy_file(fs::path(KELMORAD_GAME_DIR) / "replay/system/kelmshop.rpl", "replay/system/kelmshop.rpl");
    fs::copy(fs::path(KELMORAD_GAME_DIR) / "data/script", "data/script",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::create_directories("data/mod");
    std::ofstream("data/mod/aikido.kmm") << "gamerule\nmatchframes 300\n";
  }

  // The whole round of visits in one program run: the value set, a game that
  // plays it, then each visit and the local game after it. A mod loaded at the
  // end when asked.
  void play_every_visit(const PlayerValues &v, bool then_a_mod) {
    const int matchframes_row = rules_row("matchframes");
    const int turnframes_row = rules_row("turnframes");
    script.stages = {escape_to_game()};
    script.stages.push_back(
        type_line("/set matchframes 30", "/set matchframes 30", [] { return get_local_rules()->matchframes == 30; }));
    for (const Visit &visit : visits()) {
      script.stages.push_back(check(visit.name, [] {}));
      script.stages.push_back(ctrl_n("Ctrl+N: a game of the player's values"));
      script.stages.push_back(check("it plays them", [v] { expect_played(v, "before the visit"); }));
      for (Stage &s : visit.there()) script.stages.push_back(s);
      for (Stage &s : visit.back()) script.stages.push_back(s);
      script.stages.push_back(check("the game after it plays them", [v, &visit] { expect_played(v, visit.name); }));
      script.stages.push_back(act_until(
          "Ctrl+G", [] { push_key(SDLK_g, KMOD_LCTRL); }, [] { return current_screen() == SCREEN_RULES; }));
      script.stages.push_back(act_until(
          "Game Rules shows them; Cancel",
          [=, &visit] {
            SCOPED_TRACE(visit.name);
            GameRules *rules = window_of<GameRules>(SCREEN_RULES);
            EXPECT_EQ(rules->textField(matchframes_row)->getText(), v.matchframes);
            EXPECT_EQ(rules->textField(turnframes_row)->getText(), v.turnframes);
            click_centre(rules->cancelButton());
          },
          [] { return current_screen() == SCREEN_GAME; }));
    }
    script.stages.push_back(check("no value was replaced, so the chat says none was", [] {
      EXPECT_EQ(chat_tab_text(0).find("is replaced"), std::string::npos) << chat_tab_text(0);
    }));
    // A mod the player loads plays its own match length over the one set
    // before, and says so; the rest stays the player's.
    if (then_a_mod)
      script.stages.push_back(type_line("/loadmod of a mod with its own match length", "/loadmod aikido.kmm",
                                        [] { return !strcmp(get_rules()->mod, "aikido.kmm"); }));
    if (then_a_mod)
      script.stages.push_back(check("the chat names the value it replaced and the one that plays", [v] {
        EXPECT_NE(chat_tab_text(0).find("matchframes 30 is replaced; this game plays 300"), std::string::npos)
            << chat_tab_text(0);
        expect_played({"300", v.turnframes}, "the mod loaded");
      }));
    run_script();
  }
};

}  // namespace

// Without and with "Remember Game Rules": remembered, the turn length of the
// last run is held as the player's too, and what the program writes at its end
// is what the player set, not what a visit left. The first run ends with a mod
// loaded.
TEST_F(PlayerRulesMainLoopTest, ASetValueSurvivesEveryVisitWithAndWithoutRememberedRules) {
  start_program(PLAIN_START_CONFIG);
  play_every_visit({"30", "10"}, true);

  restart_program(std::string(PLAIN_START_CONFIG) + "rememberrules \"1\"\nturnframes \"20\"\n");
  play_every_visit({"30", "20"}, false);
  std::ifstream written("default.cfg");
  std::stringstream text;
  text << written.rdbuf();
  EXPECT_NE(text.str().find("matchframes \"30\""), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("turnframes \"20\""), std::string::npos) << text.str();
}

// With "Remember Game Rules" ticked the program starts again with the rules it
// remembered (a match length of 70 set in an earlier run, the rest as the preset
// gives them), and the player chooses static_arena.kmm: the mod plays every gamerule
// line of its own, its turn lengths, engage distance, dismemberment threshold and
// round dojo as well as its match length, and the chat says the player's 70 is
// replaced. It is: the next game plays 700, and 700 is what the quit remembers. The
// remembered values used to stay over every line but the match length, without a
// word.
TEST_F(PlayerRulesMainLoopTest, WithRememberedRulesAChosenModPlaysEveryLineOfItsOwn) {
  start_program(std::string(PLAIN_START_CONFIG) + "rememberrules \"1\"\nmatchframes \"70\"\n");
  auto expect_static_arena = [](const char *where) {
    SCOPED_TRACE(where);
    for (const RuleSet *rules : {get_rules(), get_local_rules()}) expect_static_arena_rules(rules);
  };
  script.stages = {
      escape_to_game(),
      check("the remembered match length is the player's",
            [] { EXPECT_EQ(get_local_rules()->matchframes, 70); }),
      type_line("/loadmod static_arena.kmm", "/loadmod static_arena.kmm",
                [] { return !strcmp(get_rules()->mod, "static_arena.kmm") && get_local_state()->replay_mode == 0; }),
      check("the mod plays every line of its own and says which value it replaced",
            [&] {
              expect_static_arena("the mod chosen");
              const std::string chat = chat_tab_text(0);
              EXPECT_NE(chat.find("matchframes 70 is replaced; this game plays 700"), std::string::npos) << chat;
              EXPECT_EQ(chat.find("turnframes 10"), std::string::npos) << chat;
            }),
      ctrl_n("Ctrl+N"),
      check("the next game plays the mod's rules too", [&] { expect_static_arena("Ctrl+N"); }),
  };
  run_script();
  std::ifstream written("default.cfg");
  std::stringstream text;
  text << written.rdbuf();
  EXPECT_NE(text.str().find("matchframes \"700\""), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("engagedistance \"120\""), std::string::npos) << text.str();
}
