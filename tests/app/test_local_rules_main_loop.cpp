// The rules of local games, in the real main loop under Xvfb with pushed SDL events
// and default.cfg read across program runs. A value set with /set (and, with
// "Remember Game Rules" ticked, a remembered one) is what the next local game plays,
// through every visit and back: a replay loaded with /loadreplay, the Mod Maker
// opened and closed, the demonstration's next replay, the KelmShop and a Fight
// School lesson. A mod chosen resets the rules to its own: its gamerule lines over
// the preset, by every route, at the first choice after a start too. The start's
// own mod (the remembered one, or the command line's) plays the remembered rules
// at its first game, a remembered maxcontacts too where the world has no line of
// its own for it, and Remember writes the rules played.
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
#include "match/new_game.h"
#include "scene/screens.h"
#include "sim/game_state.h"
#include "sim/rule_lines.h"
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

std::string settings_text() {
  std::ifstream written("default.cfg");
  std::stringstream text;
  text << written.rdbuf();
  return text.str();
}

// The settings file holds key "value" on a line of its own.
void expect_written(const std::string &text, const char *key, const char *value) {
  EXPECT_NE(text.find(std::string("\n") + key + " \"" + value + "\"\n"), std::string::npos)
      << key << " " << value << "\n"
      << text;
}

// A rule's text in the game on show and in the next local game's rules.
void expect_rule(const char *name, const char *value, const char *where) {
  SCOPED_TRACE(where);
  EXPECT_STREQ(get_rule_text(name, get_rules()), value) << name;
  EXPECT_STREQ(get_rule_text(name, get_local_rules()), value) << name;
}

// Every rule of the game on show and of the next local game is expected's.
void expect_rules(const RuleSet &expected, const char *where) {
  SCOPED_TRACE(where);
  EXPECT_EQ(memcmp(get_rules(), &expected, sizeof expected), 0) << format_newgame_line(0, get_rules());
  EXPECT_EQ(memcmp(get_local_rules(), &expected, sizeof expected), 0) << format_newgame_line(0, get_local_rules());
}

// What a fresh game of mod plays when nothing was set or remembered: the offline
// preset on a zeroed record, the mod named (none of the mods here but static_arena.kmm
// carries a rule line).
RuleSet preset_of(const char *mod) {
  RuleSet rules;
  memset(static_cast<void *>(&rules), 0, sizeof rules);
  apply_rule_preset_unkept(0, &rules);
  n_strncpyz(rules.mod, mod, RULE_TEXT_SIZE);
  return rules;
}

// A local game on screen, in planning.
bool local_game_in_planning() {
  return current_screen() == SCREEN_GAME && get_local_state()->replay_mode == 0 &&
         get_local_state()->scene_game == 0 && get_game_state()->match_frame == 0 && !turn_running();
}

// The same, of mod.
bool local_game_of(const char *mod) { return local_game_in_planning() && !strcmp(get_rules()->mod, mod); }

Stage ctrl_n(const char *name) {
  return act_until(name, [] { push_key(SDLK_n, KMOD_LCTRL); }, local_game_in_planning);
}

// A stage that types a line that starts a local game of mod, and waits for it.
Stage game_line(const char *line, const char *mod) {
  return type_line(line, line, [mod] { return local_game_of(mod); });
}

// The main menu's item (Escape first), waiting for done.
std::vector<Stage> menu_item(const char *name, int item, std::function<bool()> done) {
  return {escape_to("Escape opens the main menu", 16), click_button_until(name, 16, item, std::move(done))};
}

// The mod named on the command line for the runs of one test.
struct CommandLineMod {
  explicit CommandLineMod(const char *mod) { n_strncpyz(command_line_mod, mod, COMMAND_LINE_NAME_SIZE); }
  ~CommandLineMod() { command_line_mod[0] = '\0'; }
};

// One visit: the stages that go there and those that come back to a local game.
struct Visit {
  const char *name;
  std::function<std::vector<Stage>()> there;
  std::function<std::vector<Stage>()> back;
};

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

// The values remembered for the tests of remembered rules.
constexpr char REMEMBERED_70[] = "rememberrules \"1\"\nmatchframes \"70\"\n";

class LocalRulesMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    fs::create_directories("replay/system");
    fs::copy_file(fs::path(KELMORAD_GAME_DIR) / "replay/demo.rpl", "replay/demo.rpl");
    fs::copy_file(fs::path(KELMORAD_GAME_DIR) / "replay/system/kelmshop.rpl", "replay/system/kelmshop.rpl");
    fs::copy(fs::path(KELMORAD_GAME_DIR) / "data/script", "data/script",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }

  // The value set, a game of the same world that plays it, then each visit and the
  // local game after it, which plays it again and shows it in Game Rules.
  // matchframes is the value set, turnframes what the rules hold besides.
  void play_every_visit(const char *matchframes, const char *turnframes) {
    const int matchframes_row = rules_row("matchframes");
    const int turnframes_row = rules_row("turnframes");
    auto expect_played = [=](const char *where) {
      expect_rule("matchframes", matchframes, where);
      expect_rule("turnframes", turnframes, where);
    };
    script.stages = {escape_to_game()};
    script.stages.push_back(type_line("/set matchframes 30", "/set matchframes 30",
                                      [] { return get_local_rules()->matchframes == 30; }));
    for (const Visit &visit : visits()) {
      script.stages.push_back(check(visit.name, [] {}));
      script.stages.push_back(ctrl_n("Ctrl+N: a game of the same world"));
      script.stages.push_back(check("it plays the value set", [=] { expect_played("before the visit"); }));
      for (Stage &s : visit.there()) script.stages.push_back(s);
      for (Stage &s : visit.back()) script.stages.push_back(s);
      script.stages.push_back(check("the game after it plays it", [=, &visit] { expect_played(visit.name); }));
      script.stages.push_back(act_until(
          "Ctrl+G", [] { push_key(SDLK_g, KMOD_LCTRL); }, [] { return current_screen() == SCREEN_RULES; }));
      script.stages.push_back(act_until(
          "Game Rules shows it; Cancel",
          [=, &visit] {
            SCOPED_TRACE(visit.name);
            GameRules *rules = window_of<GameRules>(SCREEN_RULES);
            EXPECT_EQ(rules->textField(matchframes_row)->getText(), matchframes);
            EXPECT_EQ(rules->textField(turnframes_row)->getText(), turnframes);
            click_centre(rules->cancelButton());
          },
          [] { return current_screen() == SCREEN_GAME; }));
    }
    run_script();
  }
};

}  // namespace

// /set then a game on the same world plays the value set, and so does the local game
// after each visit: a replay, the Mod Maker, the demonstration, the shop and a lesson
// play their own rules and leave the local rules alone. The built-in world coming
// back after a replay or the Mod Maker must not take the preset over them. With
// "Remember Game Rules" the turn length the settings remember plays beside it, and
// the quit writes what was played.
TEST_F(LocalRulesMainLoopTest, ASetValuePlaysAfterEveryVisitWithAndWithoutRememberedRules) {
  start_program(PLAIN_START_CONFIG);
  play_every_visit("30", "10");

  restart_program(std::string(PLAIN_START_CONFIG) + "rememberrules \"1\"\nturnframes \"20\"\n");
  script = Script{};
  play_every_visit("30", "20");
  const std::string text = settings_text();
  expect_written(text, "matchframes", "30");
  expect_written(text, "turnframes", "20");
}

// A chosen mod resets the rules to its own. /set matchframes 70, turnframes 20 and
// maxcontacts 32, then static_arena.kmm: every line of its own, the preset for the
// rest (maxcontacts 8); then two_players.kmm, which carries no rule line: every
// rule as a fresh game of it plays (500, 10, 8); then the built-in world: every rule
// as a fresh game's built-in world after a mod (the preset). The values set used to
// stay under every mod (two_players.kmm and the built-in world played 70, 20 and 32).
// A program started on two_players.kmm plays the same rules at its first game.
TEST_F(LocalRulesMainLoopTest, AChosenModResetsTheRulesToItsOwnLinesAndThePreset) {
  start_program(PLAIN_START_CONFIG);
  script.stages = {
      escape_to_game(),
      type_line("/set matchframes 70", "/set matchframes 70", [] { return get_local_rules()->matchframes == 70; }),
      type_line("/set turnframes 20", "/set turnframes 20", [] { return get_local_rules()->turnframes[0] == 20; }),
      type_line("/set maxcontacts 32", "/set maxcontacts 32", [] { return get_local_rules()->maxcontacts == 32; }),
      game_line("/loadmod static_arena.kmm", "static_arena.kmm"),
      check("static_arena.kmm plays its own lines and the preset for the rest",
            [] {
              for (const RuleSet *rules : {get_rules(), get_local_rules()}) {
                expect_static_arena_rules(rules);
                EXPECT_EQ(rules->maxcontacts, 8);
                EXPECT_EQ(rules->reactiontime, 15);
              }
            }),
      game_line("/loadmod two_players.kmm", "two_players.kmm"),
      check("two_players.kmm plays as a fresh game of it",
            [] { expect_rules(preset_of("two_players.kmm"), "two_players.kmm"); }),
      game_line("/loadmod classic", "classic"),
      check("the built-in world plays the preset", [] { expect_rules(preset_of("classic"), "classic"); }),
  };
  run_script();

  const CommandLineMod named("two_players.kmm");
  restart_program(PLAIN_START_CONFIG);
  script = Script{};
  script.stages = {
      escape_to_game(),
      type_line("/reset", "/reset", [] { return local_game_of("two_players.kmm"); }),
      check("a fresh game of two_players.kmm", [] { expect_rules(preset_of("two_players.kmm"), "fresh"); }),
  };
  run_script();
}

// With "Remember Game Rules" on and matchframes 70 remembered, the start's own mod,
// named on the command line or remembered, plays the remembered 70 at the first game
// (after the demonstration, /reset): the settings' keep flags keep it against the
// preset and the mod's own line. It used to play the mod's 700. Its next game plays
// 70 too; loading the mod then is a choice, and plays its 700.
TEST_F(LocalRulesMainLoopTest, TheStartsOwnModPlaysTheRememberedRulesAtItsFirstGame) {
  const struct {
    const char *name;
    const char *command_line;
    const char *remembered_mod;
  } starts[] = {
      {"the command line's mod", "static_arena.kmm", "classic"},
      {"the remembered mod", "", "static_arena.kmm"},
  };
  for (const auto &start : starts) {
    SCOPED_TRACE(start.name);
    const CommandLineMod named(start.command_line);
    restart_program(std::string(PLAIN_START_CONFIG) + REMEMBERED_70 + "mod \"" + start.remembered_mod + "\"\n");
    script = Script{};
    script.stages = {
        escape_to_game(),
        type_line("/reset", "/reset", [] { return local_game_of("static_arena.kmm"); }),
        check("the first game plays the remembered 70",
              [] {
                expect_rule("matchframes", "70", "the first game");
                EXPECT_STREQ(loaded_mod_name, "static_arena.kmm");
              }),
        ctrl_n("Ctrl+N"),
        check("and the next", [] { expect_rule("matchframes", "70", "Ctrl+N"); }),
        game_line("/loadmod static_arena.kmm", "static_arena.kmm"),
        check("the mod chosen plays its own lines", [] {
          for (const RuleSet *rules : {get_rules(), get_local_rules()}) expect_static_arena_rules(rules);
        }),
    };
    run_script();
  }
}

// With "Remember Game Rules" on and maxcontacts 40 remembered, the first game of
// every start plays 40 where its world has no maxcontacts line of its own, and the
// quit writes it: the built-in world, static_arena.kmm named on the command line or
// remembered. A start on a mod with its own line plays the line, and the quit writes
// what was played. The mods' starts used to play the preset's 8 and the quit wrote 8.
TEST_F(LocalRulesMainLoopTest, ARememberedMaxcontactsHoldsAtTheFirstGameOfEveryStart) {
  fs::create_directories("data/mod");
  std::ofstream("data/mod/contacts_arena.kmm") << "gamerule\n   maxcontacts 24\n";
  const struct {
    const char *name;
    const char *command_line;
    const char *remembered_mod;
    const char *plays;
  } starts[] = {
      {"the built-in world", "", "classic", "40"},
      {"the command line's mod", "static_arena.kmm", "classic", "40"},
      {"the remembered mod", "", "static_arena.kmm", "40"},
      {"a mod with a line of its own", "contacts_arena.kmm", "classic", "24"},
  };
  for (const auto &start : starts) {
    SCOPED_TRACE(start.name);
    const CommandLineMod named(start.command_line);
    const char *mod = start.command_line[0] ? start.command_line : start.remembered_mod;
    restart_program(std::string(PLAIN_START_CONFIG) + "rememberrules \"1\"\nmaxcontacts \"40\"\nmod \"" +
                    start.remembered_mod + "\"\n");
    script = Script{};
    script.stages = {
        escape_to_game(),
        type_line("/reset", "/reset", [mod] { return local_game_of(mod); }),
        check("the first game", [&start] { expect_rule("maxcontacts", start.plays, start.name); }),
    };
    run_script();
    const std::string text = settings_text();
    expect_written(text, "maxcontacts", start.plays);
    expect_written(text, "mod", mod);
  }
}

// Remember writes the rules played: after static_arena.kmm's game of 700, the quit
// writes matchframes "700" with the mod's other lines (it used to write the 70 set
// before). The next run's first game of that remembered mod plays them again; a
// value set then is written as set.
TEST_F(LocalRulesMainLoopTest, RememberWritesTheRulesPlayed) {
  start_program(std::string(PLAIN_START_CONFIG) + REMEMBERED_70);
  script.stages = {
      escape_to_game(),
      game_line("/loadmod static_arena.kmm", "static_arena.kmm"),
      check("700 plays", [] { expect_rule("matchframes", "700", "static_arena.kmm"); }),
      {"Space plays a turn",
       [](int f) {
         if (f == 0) push_key(SDLK_SPACE);
         return f > 0 && !turn_running() && get_game_state()->match_frame > 0;
       }},
  };
  run_script();
  std::string text = settings_text();
  expect_written(text, "matchframes", "700");
  expect_written(text, "turnframes", "15,20");
  expect_written(text, "dojotype", "1");
  expect_written(text, "engagedistance", "120");
  expect_written(text, "mod", "static_arena.kmm");

  restart_program(text);
  script = Script{};
  script.stages = {
      escape_to_game(),
      type_line("/reset", "/reset", [] { return local_game_of("static_arena.kmm"); }),
      check("the remembered rules play", [] {
        for (const RuleSet *rules : {get_rules(), get_local_rules()}) expect_static_arena_rules(rules);
      }),
      type_line("/set matchframes 90", "/set matchframes 90", [] { return get_local_rules()->matchframes == 90; }),
  };
  run_script();
  expect_written(settings_text(), "matchframes", "90");
}

namespace {

// The game rules window, opened with Ctrl+G.
Stage open_game_rules() {
  return act_until(
      "Ctrl+G", [] { push_key(SDLK_g, KMOD_LCTRL); }, [] { return current_screen() == SCREEN_RULES; });
}

// The stages that type value into a field of the game rules window in place of its
// text.
std::vector<Stage> type_into_rules_field(int row, std::string value) {
  return {act_until(
              "a click into the field", [=] { click_centre(*window_of<GameRules>(SCREEN_RULES)->textField(row)); },
              [=] { return window_of<GameRules>(SCREEN_RULES)->textField(row)->isFocused(); }),
          act_until(
              "its text erased and a value typed",
              [=] {
                push_key(SDLK_END);
                for (int i = 0; i < 24; i++) push_key(SDLK_BACKSPACE);
                push_text(value.c_str());
              },
              [=] { return window_of<GameRules>(SCREEN_RULES)->textField(row)->getText() == value; })};
}

// The mod the routes below choose.
constexpr char CHOSEN[] = "static_arena.kmm";

// A way the player chooses CHOSEN and starts its game.
struct Route {
  const char *name;
  std::function<std::vector<Stage>()> choose;
};

const std::vector<Route> &routes() {
  static const std::vector<Route> table = {
      {"/lm", [] { return std::vector<Stage>{game_line("/lm static_arena.kmm", CHOSEN)}; }},
      {"/set mod, then /reset",
       [] {
         return std::vector<Stage>{type_line("/set mod static_arena.kmm", "/set mod static_arena.kmm",
                                             [] { return !strcmp(get_local_rules()->mod, CHOSEN); }),
                                   game_line("/reset", CHOSEN)};
       }},
      {"the mods window's Load, New game ticked",
       [] {
         return std::vector<Stage>{
             act_until(
                 "Ctrl+M", [] { push_key(SDLK_m, KMOD_LCTRL); }, [] { return current_screen() == SCREEN_MODS; }),
             act_until(
                 "Load",
                 [] {
                   Mods *mods = window_of<Mods>(SCREEN_MODS);
                   EXPECT_TRUE(mods->newGameBox().isSelected());
                   select_named(mods->listBox(), mods->model(), CHOSEN);
                   click_centre(mods->loadButton());
                 },
                 [] { return local_game_of(CHOSEN); })};
       }},
      {"the game rules window's Mod row, OK with New game ticked",
       [] {
         std::vector<Stage> stages = {open_game_rules()};
         for (Stage &s : type_into_rules_field(rules_row("mod"), CHOSEN)) stages.push_back(s);
         stages.push_back(act_until(
             "OK", [] { click_centre(window_of<GameRules>(SCREEN_RULES)->okButton()); },
             [] { return local_game_of(CHOSEN); }));
         return stages;
       }},
  };
  return table;
}

}  // namespace

// With "Remember Game Rules" on and 70 remembered, a mod the player chooses at the
// first game after the start plays every line of its own, by every route: the
// settings' keep flags keep the remembered rules against the start's own mod, not
// against the player's choice. The game rules window then shows the mod's 700.
TEST_F(LocalRulesMainLoopTest, AModChosenAtTheFirstGameAfterAStartPlaysItsOwnLines) {
  for (const Route &route : routes()) {
    SCOPED_TRACE(route.name);
    restart_program(std::string(PLAIN_START_CONFIG) + REMEMBERED_70);
    script = Script{};
    script.stages = {escape_to_game(),
                     check("the remembered 70 in the local rules", [] {
                       EXPECT_EQ(get_local_state()->replay_mode, 2);
                       EXPECT_EQ(get_local_rules()->matchframes, 70);
                     })};
    for (Stage &s : route.choose()) script.stages.push_back(s);
    script.stages.push_back(check("the mod plays every line of its own", [] {
      for (const RuleSet *rules : {get_rules(), get_local_rules()}) expect_static_arena_rules(rules);
    }));
    script.stages.push_back(open_game_rules());
    script.stages.push_back(act_until(
        "Game Rules shows 700; Cancel",
        [] {
          GameRules *rules = window_of<GameRules>(SCREEN_RULES);
          EXPECT_EQ(rules->textField(rules_row("matchframes"))->getText(), "700");
          click_centre(rules->cancelButton());
        },
        [] { return current_screen() == SCREEN_GAME; }));
    run_script();
  }
}
