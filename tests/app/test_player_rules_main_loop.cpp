// The rules the player set, in the real main loop under Xvfb with pushed SDL
// events: a value set with /set (and, with "Remember Game Rules" ticked, a
// remembered one) stays what the player's local games play through every visit
// and back: a replay loaded with /loadreplay, the Mod Maker opened and closed,
// the next replay of the list (the demonstration), the KelmShop and a Fight
// School lesson. Each played its own rules and the next local game used to play
// the preset's 500 frames, with no word, and Game Rules showed 500. A mod the
// player then loads plays its own match length and the chat says so; with the
// rules remembered, a mod the player chooses plays every line of its own. The
// player's value is a layer under those lines, by every route (the console, the
// windows, the remembered settings, the command line): a mod that carries no line
// for it plays it again, and the settings keep it.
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
#include "files/command_line.h"
#include "gui/modmaker/modmaker.h"
#include "gui/windows/game_rules.h"
#include "gui/windows/mods.h"
#include "main_loop_script.h"
#include "scene/screens.h"
#include "sim/game_state.h"
#include "sim/rules.h"
#include "sim/util.h"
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
// replaced. The mod's next game plays 700 too, but the quit remembers the player's
// 70 and the preset's engage distance, not the mod's lines (the next run starts on
// static_arena.kmm, which covers them again). The remembered values used to stay
// over every line but the match length, without a word; then the mod's values were
// remembered as the player's.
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
  EXPECT_NE(text.str().find("matchframes \"70\""), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("engagedistance \"100\""), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("mod \"static_arena.kmm\""), std::string::npos) << text.str();
}

namespace {

std::string settings_text() {
  std::ifstream written("default.cfg");
  std::stringstream text;
  text << written.rdbuf();
  return text.str();
}

// The settings file holds key "value" on a line of its own.
void expect_written(const std::string &text, const char *key, const char *value) {
  EXPECT_NE(text.find(std::string("\n") + key + " \"" + value + "\"\n"), std::string::npos)
      << key << " " << value << "\n" << text;
}

// A rule's text in the game on show and in the next local game's rules.
void expect_rule(const char *name, const char *value, const char *where) {
  SCOPED_TRACE(where);
  EXPECT_STREQ(get_rule_text(name, get_rules()), value) << name;
  EXPECT_STREQ(get_rule_text(name, get_local_rules()), value) << name;
}

// The values remembered in the settings besides the match length of 70: static_arena.kmm
// carries lines for the first three, not for the pull.
struct Remembered {
  const char *name;
  const char *value;
  const char *static_arena;  // what static_arena.kmm's game plays
};
constexpr Remembered remembered[] = {
    {"matchframes", "70", "700"},
    {"turnframes", "20", "15,20"},
    {"engagedistance", "130", "120"},
    {"dojosize", "300", "450"},
    {"gravity", "0.00 0.00 -5.00", "0.00 0.00 -5.00"},
};

std::string remembered_config() {
  std::string config = std::string(PLAIN_START_CONFIG) + "rememberrules \"1\"\n";
  for (const Remembered &r : remembered) config += std::string(r.name) + " \"" + r.value + "\"\n";
  return config;
}

// A stage that types /loadmod with a mod's name and waits for its local game.
Stage load_mod(const char *line, const char *mod) {
  return type_line(line, line, [mod] {
    return !strcmp(get_rules()->mod, mod) && get_local_state()->replay_mode == 0 &&
           get_game_state()->match_frame == 0;
  });
}

// A run that starts on static_arena.kmm (the remembered mod, or the command line's)
// with the remembered rules: its first local game, after the demonstration, plays
// the mod's own lines over them and says so, the pull it does not carry stays the
// player's; then two_players.kmm, which carries no line, gives every remembered
// value back.
std::vector<Stage> start_on_static_arena_then_two_players() {
  return {
      escape_to_game(),
      space_ends_demonstration(),
      check("the mod plays its own lines over the remembered rules, and says so",
            [] {
              EXPECT_STREQ(get_rules()->mod, "static_arena.kmm");
              for (const Remembered &r : remembered) expect_rule(r.name, r.static_arena, "static_arena.kmm");
              expect_rule("dojotype", "1", "static_arena.kmm");
              const std::string chat = chat_tab_text(0);
              EXPECT_NE(chat.find("matchframes 70 is replaced; this game plays 700"), std::string::npos) << chat;
            }),
      load_mod("/loadmod two_players.kmm", "two_players.kmm"),
      check("the remembered rules come back where the next mod is silent",
            [] { for (const Remembered &r : remembered) expect_rule(r.name, r.value, "two_players.kmm"); }),
  };
}

}  // namespace

// The player's value is a layer under the mods: /set matchframes 70, then
// static_arena.kmm, whose own line plays 700 for its games and is said, then
// two_players.kmm, which carries no rule line: its game plays the player's 70. It
// used to play the preset's 500 without a word, the 70 lost for good.
TEST_F(PlayerRulesMainLoopTest, AModsOwnLineCoversThePlayersValueForItsGamesOnly) {
  start_program(PLAIN_START_CONFIG);
  script.stages = {
      escape_to_game(),
      type_line("/set matchframes 70", "/set matchframes 70", [] { return get_local_rules()->matchframes == 70; }),
      load_mod("/loadmod static_arena.kmm", "static_arena.kmm"),
      check("the mod's line plays and is said",
            [] {
              expect_rule("matchframes", "700", "static_arena.kmm");
              const std::string chat = chat_tab_text(0);
              EXPECT_NE(chat.find("matchframes 70 is replaced; this game plays 700"), std::string::npos) << chat;
            }),
      ctrl_n("Ctrl+N"),
      check("the mod's next game plays its line too", [] { expect_rule("matchframes", "700", "Ctrl+N"); }),
      load_mod("/lm two_players.kmm", "two_players.kmm"),
      check("a mod without the line plays the player's value",
            [] { expect_rule("matchframes", "70", "two_players.kmm"); }),
      ctrl_n("Ctrl+N"),
      check("and its next game", [] { expect_rule("matchframes", "70", "two_players.kmm, Ctrl+N"); }),
  };
  run_script();
}

// With "Remember Game Rules" on and 70 among the remembered rules: static_arena.kmm
// plays its own lines, the pull it does not carry stays the player's; then
// dynamic_objects.kmm, which carries none, plays every remembered rule whole, and
// the settings file keeps the player's values, never the mod's or the preset's. The
// next run starts on the mod last chosen with the player's values under it; quit on
// static_arena.kmm, the file keeps 70 all the same, and the next run's first game
// on that remembered mod plays its lines again over the remembered ones.
TEST_F(PlayerRulesMainLoopTest, RememberedRulesComeBackAfterAModsLinesAndStayWritten) {
  start_program(remembered_config());
  script.stages = {
      escape_to_game(),
      load_mod("/loadmod static_arena.kmm", "static_arena.kmm"),
      check("static_arena.kmm plays its lines and the player's pull",
            [] {
              for (const Remembered &r : remembered) expect_rule(r.name, r.static_arena, "static_arena.kmm");
              const std::string chat = chat_tab_text(0);
              EXPECT_NE(chat.find("matchframes 70 is replaced; this game plays 700"), std::string::npos) << chat;
              EXPECT_NE(chat.find("engagedistance 130 is replaced; this game plays 120"), std::string::npos) << chat;
            }),
      load_mod("/loadmod dynamic_objects.kmm", "dynamic_objects.kmm"),
      check("dynamic_objects.kmm plays every remembered rule",
            [] {
              for (const Remembered &r : remembered) expect_rule(r.name, r.value, "dynamic_objects.kmm");
              // What neither the player nor the mod sets is the preset's.
              expect_rule("dojotype", "0", "dynamic_objects.kmm");
              expect_rule("dismemberthreshold", "100", "dynamic_objects.kmm");
            }),
  };
  run_script();
  std::string text = settings_text();
  for (const Remembered &r : remembered) expect_written(text, r.name, r.value);
  expect_written(text, "dojotype", "0");
  expect_written(text, "dismemberthreshold", "100");
  expect_written(text, "mod", "dynamic_objects.kmm");

  // Quit on static_arena.kmm: its lines are not the player's.
  restart_program(text);
  script = Script{};
  script.stages = {
      escape_to_game(),
      space_ends_demonstration(),
      check("the remembered mod's game plays the remembered rules",
            [] {
              EXPECT_STREQ(get_rules()->mod, "dynamic_objects.kmm");
              for (const Remembered &r : remembered) expect_rule(r.name, r.value, "the next run");
              const std::string chat = chat_tab_text(0);
              EXPECT_EQ(chat.find("is replaced"), std::string::npos) << chat;
            }),
      load_mod("/loadmod static_arena.kmm", "static_arena.kmm"),
  };
  run_script();
  text = settings_text();
  for (const Remembered &r : remembered) expect_written(text, r.name, r.value);
  expect_written(text, "dojotype", "0");
  expect_written(text, "mod", "static_arena.kmm");

  restart_program(text);
  script = Script{};
  script.stages = start_on_static_arena_then_two_players();
  run_script();
  text = settings_text();
  for (const Remembered &r : remembered) expect_written(text, r.name, r.value);
}

namespace {

// The game rules window, opened with Ctrl+G: the matchframes field shows value.
Stage game_rules_show(const char *name, const char *value) {
  return act_until(
      name, [] { push_key(SDLK_g, KMOD_LCTRL); },
      [value] {
        if (current_screen() != SCREEN_RULES) return false;
        GameRules *rules = window_of<GameRules>(SCREEN_RULES);
        EXPECT_EQ(rules->textField(rules_row("matchframes"))->getText(), value);
        return true;
      });
}

// The mods window, opened with Ctrl+M: mod selected and loaded with "New game" as
// it is ticked, until its game is on screen.
std::vector<Stage> mods_window_load(const char *mod) {
  return {act_until("Ctrl+M", [] { push_key(SDLK_m, KMOD_LCTRL); }, [] { return current_screen() == SCREEN_MODS; }),
          act_until(
              mod,
              [mod] {
                Mods *mods = window_of<Mods>(SCREEN_MODS);
                EXPECT_TRUE(mods->newGameBox().isSelected());
                select_named(mods->listBox(), mods->model(), mod);
                click_centre(mods->loadButton());
              },
              [mod] {
                return current_screen() == SCREEN_GAME && !strcmp(get_rules()->mod, mod) &&
                       get_game_state()->match_frame == 0;
              })};
}

// The mod named on the command line for the runs of one test.
struct CommandLineMod {
  explicit CommandLineMod(const char *mod) { n_strncpyz(command_line_mod, mod, COMMAND_LINE_NAME_SIZE); }
  ~CommandLineMod() { command_line_mod[0] = '\0'; }
};

}  // namespace

// The same layer through the windows: 70 typed into the game rules window's
// matchframes field and OK (its New game ticked), static_arena.kmm loaded from the
// mods window: its 700 plays, the chat says so, and the game rules window shows the
// 700 the mod's next game plays; two_players.kmm loaded the same way plays the 70
// and the window shows it. With the rules remembered, the quit writes 70.
TEST_F(PlayerRulesMainLoopTest, TheWindowsGiveTheValueAndChooseTheModsAsTheConsoleDoes) {
  start_program(std::string(PLAIN_START_CONFIG) + "rememberrules \"1\"\n");
  const int row = rules_row("matchframes");
  script.stages = {
      escape_to_game(),
      game_rules_show("Ctrl+G: the preset's match length", "500"),
      act_until("a click in matchframes", [=] { click_centre(*window_of<GameRules>(SCREEN_RULES)->textField(row)); },
                [=] { return window_of<GameRules>(SCREEN_RULES)->textField(row)->isFocused(); }),
      act_until(
          "70 in place of its text",
          [] {
            push_key(SDLK_END);
            for (int i = 0; i < 4; i++) push_key(SDLK_BACKSPACE);
            push_text("70");
          },
          [=] { return window_of<GameRules>(SCREEN_RULES)->textField(row)->getText() == "70"; }),
      act_until("OK starts a game of it", [] { click_centre(window_of<GameRules>(SCREEN_RULES)->okButton()); },
                [] { return current_screen() == SCREEN_GAME && get_rules()->matchframes == 70; }),
  };
  for (Stage &stage : mods_window_load("static_arena.kmm")) script.stages.push_back(stage);
  script.stages.push_back(check("the mod's line plays and is said", [] {
    expect_rule("matchframes", "700", "static_arena.kmm");
    const std::string chat = chat_tab_text(0);
    EXPECT_NE(chat.find("matchframes 70 is replaced; this game plays 700"), std::string::npos) << chat;
  }));
  script.stages.push_back(game_rules_show("Game Rules shows what the mod's next game plays", "700"));
  script.stages.push_back(act_until("Cancel", [] { click_centre(window_of<GameRules>(SCREEN_RULES)->cancelButton()); },
                                    [] { return current_screen() == SCREEN_GAME; }));
  for (Stage &stage : mods_window_load("two_players.kmm")) script.stages.push_back(stage);
  script.stages.push_back(
      check("a mod without the line plays the 70", [] { expect_rule("matchframes", "70", "two_players.kmm"); }));
  script.stages.push_back(game_rules_show("Game Rules shows it", "70"));
  script.stages.push_back(act_until("Cancel", [] { click_centre(window_of<GameRules>(SCREEN_RULES)->cancelButton()); },
                                    [] { return current_screen() == SCREEN_GAME; }));
  run_script();
  expect_written(settings_text(), "matchframes", "70");
}

// A mod named on the command line is the player's choice as one loaded in the game:
// with the rules remembered, its first game plays its own lines over the remembered
// values and says so, the pull it does not carry stays the player's, and the next
// mod, without lines, gives every remembered value back. The command line's mod used
// to leave every remembered rule kept over its lines: its world under the preset's
// rules, none of its lines played.
TEST_F(PlayerRulesMainLoopTest, TheCommandLinesModPlaysItsLinesOverTheRememberedRules) {
  const CommandLineMod named("static_arena.kmm");
  start_program(remembered_config());
  script.stages = start_on_static_arena_then_two_players();
  run_script();
  const std::string text = settings_text();
  for (const Remembered &r : remembered) expect_written(text, r.name, r.value);
}
