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

// The game started, the offline fighters' folders read and all 42 models on; then
// the model reader held and a turn played, and Ctrl+N starts a new game whose
// folders wait in the held reader's queue.
std::vector<Stage> a_new_game_with_the_reader_held() {
  return {
      escape_to_game(),
      space_ends_demonstration(),
      {"every model on", [](int) { return !folders_pending() && models_on() == 2 * PARTS; }},
      act_until("the model reader held", [] { hold_model_folders(true); }, [] { return true; }),
      space_plays_a_turn(),
      ctrl_n_starts_a_new_game(),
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
  script.stages = a_new_game_with_the_reader_held();
  script.stages.insert(script.stages.end(), {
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
  });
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

namespace {

// The models fighter wears, and whether any of its parts waits for its folder.
int models_on_fighter(int fighter) {
  int n = 0;
  const CustomsRecord &c = get_player(fighter)->customs;
  for (int b = 0; b < PARTS; b++) n += c.object_loaded[b] != 0 && c.models[b].shapes ? 1 : 0;
  return n;
}
bool fighter_waits(int fighter) {
  for (int b = 0; b < PARTS; b++)
    if (render_custom_object_pending(fighter, b)) return true;
  return false;
}

// The ask of the model reader's readings at which a stage paused it.
long long paused_at = 0;

// The reader paused at the next chunk it reads (and let go of its queue): done once
// it waits there, in the first folder queued.
Stage reader_paused_in_reading(const char *name) {
  return act_until(
      name,
      [] {
        paused_at = model_reading_chunks() + 1;
        pause_model_reading(paused_at);
        hold_model_folders(false);
      },
      [] { return model_reading_paused(); });
}

// A script whose new_game hook, at its first new game only, puts divir on fighter 1
// with load_player and loads a model of its own on fighter 0's chest (run_cmd's obj
// load), each while the game's own folders of the game are queued.
const char *const kNewGameModels =
    "NEW_GAMES = 0\n"
    "add_hook('new_game', 'kelmwait', function()\n"
    "  if NEW_GAMES == 0 then\n"
    "    load_player(1, 'divir')\n"
    "    run_cmd('obj load data/script/chest.obj 0 2')\n"
    "  end\n"
    "  NEW_GAMES = NEW_GAMES + 1\n"
    "end)\n"
    "LOADED = 1\n";

}  // namespace

// No route that changes a fighter's models waits for the model reader, which reads
// the fighters' folders beside the frames at a lower priority: with the reader held
// (its queue, or a reading paused at a chunk) each route is served in its frame, and
// the models are right after it. A typed /obj unload on ziz while both folders are
// queued: ziz's other 20 models read at once, kelm's folder still waits. A typed
// /obj load on kelm while the reader is in kelm's folder: that reading stops where
// it was, and kelm wears its 20 others and the loaded head. A script's new_game hook
// that puts divir on fighter 1 (load_player) and loads a model of its own on kelm's
// chest (run_cmd's obj load) while both folders are queued: the hook is not stopped,
// divir wears its 21, kelm its 20 and the script's. A typed /obj unloadall and /obj
// loadfull while both folders are queued: none on, then the loaded file on all 42.
// The quit while the reader is paused in a folder: the game ends, that reading
// stopped at the chunk it was at.
TEST_F(PlayerModelsMainLoopTest, NoRouteThatChangesAFightersModelsWaitsForTheReader) {
  const std::string small = ball_obj(0.05, 8, 8);
  for (const char *name : {"kelm", "ziz", "divir"}) write_model_folder(dir_, name, small);
  ASSERT_TRUE(dir_.write_file("data/script/chest.obj", ball_obj(0.04, 6, 6)));
  ASSERT_TRUE(dir_.write_file("data/script/newgame_models.lua", kNewGameModels));
  script.stages = a_new_game_with_the_reader_held();
  script.stages.insert(script.stages.end(), {
      check("both folders wait", [] {
        EXPECT_EQ(models_on(), 0);
        EXPECT_TRUE(fighter_waits(0));
        EXPECT_TRUE(fighter_waits(1));
      }),
      type_line("/obj unload of ziz's head, the folders held", "/obj unload 1 0",
                [] { return chat_tab_text(0).find("Unloaded player 1 body 0") != std::string::npos; }),
      check("ziz's 20 others on, kelm's folder waits", [] {
        EXPECT_EQ(models_on_fighter(1), PARTS - 1);
        EXPECT_FALSE(fighter_waits(1));
        EXPECT_EQ(models_on_fighter(0), 0);
        EXPECT_TRUE(fighter_waits(0));
      }),
      reader_paused_in_reading("the reader paused in kelm's folder"),
      type_line("/obj load on kelm's breast, the reader in kelm's folder", "/obj load custom/ziz/HEAD.obj 0 1", [] {
        return chat_tab_text(0).find("loaded custom/ziz/HEAD.obj on player 0 body 1") != std::string::npos;
      }),
      check("kelm wears its 20 others and the head; its reading stopped where it was", [] {
        EXPECT_EQ(models_on_fighter(0), PARTS);
        EXPECT_FALSE(fighter_waits(0));
        EXPECT_EQ(model_reading_chunks(), paused_at);
      }),
      act_until(
          "the reader held again",
          [] {
            hold_model_folders(true);
            pause_model_reading(-1);
          },
          [] { return true; }),
      type_line("the script typed in", "/ls newgame_models.lua", [] { return lua_number("LOADED") == 1; }),
      space_plays_a_turn(),
      act_until("Ctrl+N: the script's hook runs, the folders held", [] { push_key(SDLK_n, KMOD_LCTRL); },
                [] { return lua_number("NEW_GAMES") >= 1; }),
      check("the hook ran on; divir and kelm wear their models", [] {
        EXPECT_EQ(all_chat_text().find("script stopped"), std::string::npos) << all_chat_text();
        EXPECT_STREQ(get_player(1)->name, "divir");
        EXPECT_EQ(models_on_fighter(1), PARTS);
        EXPECT_FALSE(fighter_waits(1));
        EXPECT_EQ(models_on_fighter(0), PARTS);
        EXPECT_FALSE(fighter_waits(0));
        EXPECT_EQ(get_player(0)->customs.models[2].shapes->triangles, 2 * 6 * 5);
      }),
      space_plays_a_turn(),
      ctrl_n_starts_a_new_game(),
      type_line("/obj unloadall, the folders held", "/obj unloadall",
                [] { return chat_tab_text(0).find("Unloaded all objects") != std::string::npos; }),
      check("no model on, none waits", [] {
        EXPECT_EQ(models_on(), 0);
        EXPECT_FALSE(folders_pending());
      }),
      space_plays_a_turn(),
      ctrl_n_starts_a_new_game(),
      type_line("/obj loadfull, the folders held", "/obj loadfull custom/ziz/HEAD.obj",
                [] { return models_on() == 2 * PARTS && !folders_pending(); }),
      space_plays_a_turn(),
      ctrl_n_starts_a_new_game(),
      reader_paused_in_reading("a new game's folder in reading when the game ends"),
  });
  run_script();
  EXPECT_TRUE(script.finished);
  EXPECT_EQ(model_reading_chunks(), paused_at);
  pause_model_reading(-1);
  hold_model_folders(false);
}

}  // namespace test_player_models_main_loop
