// A player's folder of body-part models through the real main loop under Xvfb, one
// model on every body part, as a folder of custom/ holds them (the player's own, or
// one a game server's content lines downloaded), put on both fighters by a
// script's load_player, or loaded at the start as the saved account's own folder.
// What players ordinarily make loads on every part, and nothing is said of it.
// Models that fill far past what a body part's model may (squares of 2.6 m stacked
// within its reach, triangles wider than the view) are each refused at its load,
// said once with its file's name and why, on standard error and in the chat,
// however often the folder is loaded, and the frames keep coming: they are drawn
// and a typed /screenshot is written. Before any bound, the 42 window-wide models
// held every frame for 100 to 140 s.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/heap_release.h"
#include "app/online_config.h"
#include "chat_lines.h"
#include "cosmetics/bool_func.h"
#include "main_loop_script.h"
#include "net/online_status.h"
#include "obj_model/model_loads.h"
#include "obj_model/obj_model.h"
#include "render/fighter_textures.h"
#include "sim/game_state.h"
#include "sim/records.h"
#include "sim/server_lines.h"
#include "support/fake_game_server.h"
#include "support/heap_in_use.h"
#include "support/hook_tables.h"
#include "support/obj_bytes.h"
#include "support/player_folders.h"
#include "support/test_env.h"
#include "support/tga_bytes.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_player_models_main_loop {

namespace {

namespace fs = std::filesystem;

// The program as its main makes it, with the models' pass and its strategies (the
// process's own, made by main).
class PlayerModelsMainLoopTest : public OnlineMainLoopTest {
 protected:
  void SetUp() override {
    OnlineMainLoopTest::SetUp();
    create_bool_funcs();
    start_program(PLAIN_START_CONFIG);
  }
  void TearDown() override {
    OnlineMainLoopTest::TearDown();
    destroy_bool_funcs();
  }
};

constexpr int PARTS = 21;

// The item.dat lines that put a model on every body part.
std::string item_lines() {
  std::string lines;
  for (int k = 0; k < PARTS; k++) lines += obj_item_line(k);
  return lines;
}

// custom/<name>/ with model as every part's <PART>.obj, and its item.dat.
void write_model_folder(const TempGameDir &dir, const std::string &name, const std::string &model) {
  for (int k = 0; k < PARTS; k++) {
    ASSERT_TRUE(dir.write_file("custom/" + name + "/" + body_enum_name(k) + ".obj", model));
  }
  ASSERT_TRUE(dir.write_file("custom/" + name + "/item.dat", item_lines()));
}

size_t files_in(const char *folder) {
  size_t n = 0;
  std::error_code error;
  for (const auto &entry : fs::directory_iterator(folder, error)) n += entry.file_size() > 0 ? 1 : 0;
  return n;
}

// Thirty frames drawn, then a typed /screenshot served: its file written, with
// pixels, and its line in the chat.
void add_frames_and_a_screenshot(const char *name) {
  script.stages.push_back({name, [](int f) { return f >= 30; }});
  script.stages.push_back(type_line("a typed /screenshot is served", "/screenshot", [] {
    return files_in("screenshots") == 1 &&
           chat_tab_text(0).find("Saved screenshot to screenshots/screenshot-") != std::string::npos;
  }));
}

// Each of the folder's 21 models refused once, by its file's name, in why's words
// (after "Model <file> "), in printed (standard error) and in_chat; no other line
// about the folder.
void expect_each_refused_once(const std::string &printed, const std::string &in_chat, const std::string &name,
                              const std::string &why) {
  for (int k = 0; k < PARTS; k++) {
    const std::string file = "custom/" + name + "/" + body_enum_name(k) + ".obj";
    EXPECT_EQ(count_of(printed, "Model " + file + " " + why), 1u) << file << "\n" << printed;
    EXPECT_EQ(count_of(in_chat, "Model " + file + " " + why), 1u) << file << "\n" << in_chat;
  }
  EXPECT_EQ(count_of(printed, "custom/" + name + "/"), static_cast<size_t>(PARTS)) << printed;
  EXPECT_EQ(count_of(in_chat, "custom/" + name + "/"), static_cast<size_t>(PARTS)) << in_chat;
}

// Every message that reached the chat store while a SaidInChat stands, a line each.
std::string said;
void record_said(const uint16_t *text, int, int) { said += utf8_of(text) + "\n"; }
class SaidInChat {
 public:
  SaidInChat() {
    kept_.keep(chat_events);
    chat_events.message_added = record_said;
    said.clear();
  }

 private:
  HookTables kept_;
};

// Space plays a turn; then Ctrl+N starts a new game of the offline fighters.
Stage space_plays_a_turn() {
  return {"Space plays a turn", [](int f) {
            if (f == 0) push_key(SDLK_SPACE);
            return get_game_state()->match_frame > 0;
          }};
}
Stage ctrl_n_starts_a_new_game() {
  return act_until("Ctrl+N starts a new game", [] { push_key(SDLK_n, KMOD_LCTRL); },
                   [] { return get_game_state()->match_frame == 0; });
}

// What a player ordinarily wears, on the 21 parts, as a modelling tool exports it
// (worn_as_exported).
void write_ordinary_folder(const TempGameDir &dir, const std::string &name) {
  const std::vector<std::string> worn = worn_as_exported();
  std::string item;
  for (int k = 0; k < PARTS; k++) {
    ASSERT_TRUE(dir.write_file("custom/" + name + "/" + body_enum_name(k) + ".obj", worn[static_cast<size_t>(k)]));
    item += obj_item_line(k);
  }
  ASSERT_TRUE(dir.write_file("custom/" + name + "/item.dat", item));
}

// The tests of what new games cost in memory, at the end of this file, write the
// offline fighters' folders again before each game (a new file of the same text for
// each head), so that every game reads both beside the frames, a game that keeps an
// unchanged folder's models too. The resident memory itself is measured by
// tools/games_memory.py on the release build (it depends on the machine and on
// what the allocator keeps): no test reads it.
void change_both_folders(const TempGameDir &dir) {
  const std::string head = worn_as_exported()[BODY_HEAD];
  for (const char *name : {"kelm", "ziz"}) {
    const std::string path = std::string("custom/") + name + "/HEAD.obj";
    std::filesystem::remove(path);
    ASSERT_TRUE(dir.write_file(path, head));
  }
}

bool every_model_on() { return !folders_pending() && model_folders_held() == 0 && models_on() == 2 * PARTS; }

// The releases counted as the last new game began.
int releases_before = 0;

// A turn played, then Ctrl+N with both folders changed: a new game of the offline
// fighters, in planning, reading both.
std::vector<Stage> a_new_game(const TempGameDir &dir) {
  return {
      space_plays_a_turn(),
      act_until("Ctrl+N starts a new game",
                [&dir] {
                  change_both_folders(dir);
                  releases_before = free_heap_releases();
                  push_key(SDLK_n, KMOD_LCTRL);
                },
                [] { return get_game_state()->match_frame == 0; }),
  };
}

}  // namespace

// A script puts a folder of squares of 2.6 m stacked within 1.9 m of each part on
// both fighters with load_player; Ctrl+N starts a new game (of the game's own
// fighters, whose folders empty the slots). Then the script puts a folder of what
// players ordinarily make on both: all 42 load, and nothing is said of them.
TEST_F(PlayerModelsMainLoopTest, AScriptsLoadPlayerOfModelsFillingTheirReachLeavesTheFramesComing) {
  write_model_folder(dir_, "kelmwide", obj_squares(3000, 2.6, 0, 0.48));
  write_ordinary_folder(dir_, "kelmmade");
  fs::create_directories("data/script/hostile");
  fs::copy_file(std::string(KELMORAD_HOSTILE_SCRIPTS) + "/world_player_models.lua",
                "data/script/hostile/world_player_models.lua");
  const SaidInChat chat;
  script.stages = {
      escape_to_game(),
      type_line("the folder put on both fighters", "/ls hostile/world_player_models.lua kelmwide", [] {
        return std::string(get_player(0)->name) == "kelmwide" && std::string(get_player(1)->name) == "kelmwide";
      }),
      check("no model on any part", [] { EXPECT_EQ(models_on(), 0); }),
      space_plays_a_turn(),
      ctrl_n_starts_a_new_game(),
  };
  add_frames_and_a_screenshot("the frames keep coming");
  script.stages.push_back(type_line("the ordinary folder put on both fighters",
                                    "/ls hostile/world_player_models.lua kelmmade",
                                    [] { return models_on() == 2 * PARTS; }));
  script.stages.push_back({"and drawn", [](int f) { return f >= 5; }});
  run_script();
  EXPECT_TRUE(script.finished);
  expect_each_refused_once(program_stderr_, said, "kelmwide",
                           "of 2.03e+04 m^2 would bring kelmwide's models to 2.03e+04 m^2, more than the 16 m^2 a "
                           "fighter's models may cover");
  EXPECT_EQ(count_of(program_stderr_, "custom/kelmmade/"), 0u) << program_stderr_;
  EXPECT_EQ(count_of(said, "custom/kelmmade/"), 0u) << said;
}

// A folder whose models together pass a fighter's budget, put on both fighters by
// a script's load_player, twice: the head and the breast hold the budget between
// them and are drawn, the chest's model is refused, said once in the chat and on
// standard error with its file, the fighter and the total, however often the
// folder is loaded, and the frames keep coming.
TEST_F(PlayerModelsMainLoopTest, AFolderPastAFightersBudgetIsSaidOnceInTheChat) {
  const std::string half = obj_dense_quads(OBJ_FIGHTER_TRIANGLES / 4);
  ASSERT_TRUE(dir_.write_file("custom/kelmdense/HEAD.obj", half));
  ASSERT_TRUE(dir_.write_file("custom/kelmdense/BREAST.obj", half));
  ASSERT_TRUE(dir_.write_file("custom/kelmdense/CHEST.obj", ball_obj(0.06)));
  ASSERT_TRUE(dir_.write_file("custom/kelmdense/item.dat", obj_item_line(0) + obj_item_line(1) + obj_item_line(2)));
  fs::create_directories("data/script/hostile");
  fs::copy_file(std::string(KELMORAD_HOSTILE_SCRIPTS) + "/world_player_models.lua",
                "data/script/hostile/world_player_models.lua");
  const SaidInChat chat;
  script.stages = {escape_to_game()};
  for (const char *what : {"the folder put on both fighters", "and again"}) {
    script.stages.push_back(type_line(what, "/ls hostile/world_player_models.lua kelmdense",
                                      [] { return std::string(get_player(1)->name) == "kelmdense"; }));
    script.stages.push_back({"the frames keep coming", [](int f) { return f >= 5; }});
    script.stages.push_back(check("the head and the breast on both", [] { EXPECT_EQ(models_on(), 4); }));
  }
  run_script();
  EXPECT_TRUE(script.finished);
  const std::string refusal =
      "Model custom/kelmdense/CHEST.obj holds more than the 0 triangles kelmdense's models have left of the 262144 "
      "triangles a fighter's models may hold\n";
  EXPECT_EQ(count_of(program_stderr_, refusal), 1u) << program_stderr_;
  EXPECT_EQ(count_of(said, refusal), 1u) << said;
  EXPECT_EQ(count_of(program_stderr_, "custom/kelmdense/"), 1u) << program_stderr_;
}

// The same folder as the saved account's own: read at the start, again when the
// account's own files have arrived from the content host, and at the game Space
// starts.
TEST_F(PlayerModelsMainLoopTest, ASavedAccountsFolderOfWindowWideModelsLeavesTheFramesComing) {
  const SaidInChat chat;
  FakeGameServer web("fake_http_server.py", {});
  ASSERT_TRUE(web.start_script("for /cp/textures.php?username=orvan reply 200 # no textures\\n\n"
                               "for /cp/items.php?username=orvan reply 200 " +
                               fake_text_of(item_lines()) + "\n"))
      << web.errors();
  ASSERT_TRUE(dir_.write_file("km_login.dat", login_file_bytes("user orvan\r\npass p4ss\r\n")));
  ASSERT_TRUE(dir_.write_file("data/online.cfg", "contenthost \"127.0.0.1:" + std::to_string(web.port()) + "\"\n"));
  ASSERT_EQ(load_online_config(ONLINE_CONFIG_PATH), 0);
  write_model_folder(dir_, "orvan", obj_window_layers(9000));
  script.stages = {
      escape_to_game(),
      {"the account's own files arrive from the content host",
       [](int) { return downloads_busy_count() == 0 && chat_tab_text(0).find("Download complete") != std::string::npos; }},
      space_ends_demonstration(),
      {"its folder read", [](int) { return !folders_pending(); }},
      check("the own fighter wears none of them", [] {
        EXPECT_STREQ(get_player(0)->name, "orvan");
        EXPECT_EQ(models_on(), 0);
      }),
  };
  add_frames_and_a_screenshot("the frames keep coming");
  run_script();
  web.stop();
  EXPECT_TRUE(script.finished);
  expect_each_refused_once(program_stderr_, said, "orvan",
                           "reaches 56.6 m from its part, farther than the 2 m a body part's model may");
}

// The offline fighters' folders of what a player ordinarily wears, as a modelling
// tool exports it, read beside the frames at every new game: all 42 come on, and
// nothing is said of them; while the model reader is held at the next game the
// frames go on, no model is on and every part waits (drawn as without one); let
// go, all 42 come on again.
TEST_F(PlayerModelsMainLoopTest, TheOfflineFightersFoldersAreReadBesideTheFrames) {
  write_ordinary_folder(dir_, "kelm");
  write_ordinary_folder(dir_, "ziz");
  const SaidInChat chat;
  script.stages = {
      escape_to_game(),
      space_ends_demonstration(),
      {"every model on", [](int) { return !folders_pending() && models_on() == 2 * PARTS; }},
      act_until("the model reader held", [] { hold_model_folders(true); }, [] { return true; }),
      space_plays_a_turn(),
      ctrl_n_starts_a_new_game(),
      {"the frames go on while the folders wait", [](int f) { return f >= 10; }},
      check("no model on, every part waiting",
            [] {
              EXPECT_EQ(models_on(), 0);
              for (int f = 0; f < 2; f++)
                for (int b = 0; b < PARTS; b++) EXPECT_TRUE(render_custom_object_pending(f, b)) << f << " " << b;
            }),
      act_until("the reader let go: every model on", [] { hold_model_folders(false); },
                [] { return models_on() == 2 * PARTS; }),
      {"and drawn", [](int f) { return f >= 5; }},
      check("nothing waits", [] { EXPECT_FALSE(folders_pending()); }),
  };
  run_script();
  hold_model_folders(false);
  EXPECT_TRUE(script.finished);
  for (const char *name : {"custom/kelm/", "custom/ziz/"}) {
    EXPECT_EQ(count_of(program_stderr_, std::string("Model ") + name), 0u) << program_stderr_;
    EXPECT_EQ(count_of(said, name), 0u) << said;
  }
}

// The densest files the loader triangulates (faces of five corners, 1 MiB each) on
// every part of both offline fighters: each fighter's head takes nearly all its
// triangles, and every other part is read only until its faces pass what is left,
// refused and said once with the file's name; a second game says nothing again.
TEST_F(PlayerModelsMainLoopTest, AFolderOfTheDensestFilesReadsOnlyWhatItsFighterMayHold) {
  static_assert(OBJ_FIGHTER_TRIANGLES == 262144 && OBJ_POLYGON_WORK == 1 << 21, "the figures below");
  // As many faces as a file's polygon work allows: 83 886 of five corners.
  const std::string densest = obj_dense_pentagons(OBJ_POLYGON_WORK / 25);
  for (const char *name : {"kelm", "ziz"}) write_model_folder(dir_, name, densest);
  const SaidInChat chat;
  script.stages = {
      escape_to_game(),
      space_ends_demonstration(),
      {"the folders read", [](int) { return !folders_pending() && models_on() == 2; }},
      check("the heads on", [] {
        for (int f = 0; f < 2; f++) {
          ASSERT_NE(get_player(f)->customs.models[BODY_HEAD].shapes, nullptr);
          EXPECT_EQ(get_player(f)->customs.models[BODY_HEAD].shapes->triangles, 251658);
        }
      }),
      space_plays_a_turn(),
      ctrl_n_starts_a_new_game(),
      {"read again", [](int) { return !folders_pending() && models_on() == 2; }},
      {"the frames go on", [](int f) { return f >= 5; }},
  };
  run_script();
  EXPECT_TRUE(script.finished);
  for (const char *name : {"kelm", "ziz"}) {
    for (int k = 1; k < PARTS; k++) {
      const std::string line = "Model custom/" + std::string(name) + "/" + body_enum_name(k) +
                               ".obj holds more than the 10486 triangles " + name +
                               "'s models have left of the 262144 triangles a fighter's models may hold\n";
      EXPECT_EQ(count_of(program_stderr_, line), 1u) << line << program_stderr_;
      EXPECT_EQ(count_of(said, line), 1u) << line << said;
    }
    EXPECT_EQ(count_of(program_stderr_, "Model custom/" + std::string(name) + "/"), static_cast<size_t>(PARTS - 1));
  }
}

// Ten new games, each reading both folders: after every game the 42 worn models
// are the only ones alive, and the free heap was handed back exactly once, after
// the second folder came on; the heap after the tenth game holds no more than after
// the third, give or take what the games' own records hold (the chat's lines, the
// replay of the turn). A model left alive by a dropped or replaced read, a mesh or
// a texture freed nowhere grows it by 150 kB or more a game.
TEST_F(PlayerModelsMainLoopTest, NewGamesKeepNoMoreModelsNorHeapThanTheFirst) {
  constexpr int GAMES = 10;
  constexpr int SETTLED = 3;
  // What the heap may differ by between the third game's rest and the tenth's: the
  // games' own records (each turn's replay, the chat's lines) grew it by 170 kB in
  // all, measured. A part's model of 5000 triangles left alive, or its mesh or
  // texture freed nowhere, is some 150 kB or more a game, a megabyte over seven.
  constexpr size_t MARGIN = 1u << 20;
  write_ordinary_folder(dir_, "kelm");
  write_ordinary_folder(dir_, "ziz");
  static size_t settled_heap = 0, last_heap = 0;
  script.stages = {
      escape_to_game(),
      space_ends_demonstration(),
      {"every model on", [](int) { return every_model_on(); }},
  };
  for (int g = 1; g <= GAMES; g++) {
    for (const Stage &stage : a_new_game(dir_)) script.stages.push_back(stage);
    script.stages.push_back({"every model on again", [](int) { return every_model_on(); }});
    script.stages.push_back({"the free heap handed back", [](int) { return free_heap_releases() > releases_before; }});
    script.stages.push_back({"a few frames drawn", [](int f) { return f >= 3; }});
    script.stages.push_back(check("the worn models alone alive, one release", [g] {
      EXPECT_EQ(obj_models_live(), 2 * PARTS) << "game " << g;
      EXPECT_EQ(free_heap_releases(), releases_before + 1) << "game " << g;
      if (g == SETTLED) settled_heap = heap_in_use();
      if (g == GAMES) last_heap = heap_in_use();
    }));
  }
  run_script();
  EXPECT_TRUE(script.finished);
  EXPECT_LE(last_heap, settled_heap + MARGIN) << "after game " << SETTLED << ": " << settled_heap << " bytes, after game "
                                              << GAMES << ": " << last_heap;
}

// While the model reader is held at a new game, the frames go on and nothing is
// handed back (the folders wait); let go, both folders come on and the free heap is
// handed back once.
TEST_F(PlayerModelsMainLoopTest, TheFreeHeapIsHandedBackOnlyWhenNoFolderWaits) {
  write_ordinary_folder(dir_, "kelm");
  write_ordinary_folder(dir_, "ziz");
  script.stages = {
      escape_to_game(),
      space_ends_demonstration(),
      {"every model on", [](int) { return every_model_on(); }},
      act_until("the model reader held", [] { hold_model_folders(true); }, [] { return true; }),
  };
  for (const Stage &stage : a_new_game(dir_)) script.stages.push_back(stage);
  script.stages.push_back({"the frames go on while the folders wait", [](int f) { return f >= 10; }});
  script.stages.push_back(check("nothing handed back", [] {
    EXPECT_GT(model_folders_held(), 0);
    EXPECT_EQ(free_heap_releases(), releases_before);
  }));
  script.stages.push_back(act_until("the reader let go: every model on", [] { hold_model_folders(false); },
                                    [] { return every_model_on(); }));
  script.stages.push_back({"a few frames drawn", [](int f) { return f >= 3; }});
  script.stages.push_back(check("handed back once", [] { EXPECT_EQ(free_heap_releases(), releases_before + 1); }));
  run_script();
  hold_model_folders(false);
  EXPECT_TRUE(script.finished);
}

}  // namespace test_player_models_main_loop
