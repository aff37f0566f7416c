// A player's folder of body-part models through the real main loop under Xvfb, one
// model on every body part, as a folder of custom/ holds them (the player's own, or
// one a game server's content lines downloaded), put on both fighters by a
// script's load_player, or loaded at the start as the saved account's own folder.
// What players ordinarily make loads on every part, and nothing is said of it.
// Models that fill far past what a fighter's models may cover (squares of 2.6 m
// stacked within 1.9 m, triangles wider than the view) are each refused at its load,
// said once with its file's name and why, on standard error and in the chat,
// however often the folder is loaded, and the frames keep coming: they are drawn
// and a typed /screenshot is written. Before any bound, the 42 window-wide models
// held every frame for 100 to 140 s.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/heap_release.h"
#include "app/online_config.h"
#include "chat_lines.h"
#include "cosmetics/bool_func.h"
#include "main_loop_script.h"
#include "net/online_status.h"
#include "obj_model/model_loads.h"
#include "obj_model/obj_model.h"
#include "render/facade.h"
#include "render/model_fill_builds.h"
#include "render/fighter_textures.h"
#include "render/folder_asked.h"
#include "render/render.h"
#include "render/texture.h"
#include "script/lua/lua_host.h"
#include "script/script.h"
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

// The files' clock an hour past the test's writing: the folders are named as a
// player's made long before the game reads them (render/folder_asked.h), so that a
// game keeps what is unchanged whatever the machine's pace; what the tests change
// has another time all the same.
timespec an_hour_on() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  now.tv_sec += 3600;
  return now;
}

// The program as its main makes it, with the models' pass and its strategies (the
// process's own, made by main).
class PlayerModelsMainLoopTest : public OnlineMainLoopTest {
 protected:
  void SetUp() override {
    OnlineMainLoopTest::SetUp();
    model_file_clock_source = an_hour_on;
    create_bool_funcs();
    start_program(PLAIN_START_CONFIG);
  }
  void TearDown() override {
    OnlineMainLoopTest::TearDown();
    destroy_bool_funcs();
    model_file_clock_source = nullptr;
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
// The folders are exported again (export_again) as the reader is held: a new game
// keeps an unchanged folder's models on, reading nothing, and these games must read.
std::vector<Stage> a_new_game_with_the_reader_held(std::function<void()> export_again) {
  return {
      escape_to_game(),
      space_ends_demonstration(),
      {"every model on", [](int) { return !folders_pending() && models_on() == 2 * PARTS; }},
      act_until("the model reader held and the folders exported again",
                [export_again] {
                  hold_model_folders(true);
                  export_again();
                },
                [] { return true; }),
      space_plays_a_turn(),
      ctrl_n_starts_a_new_game(),
  };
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

// A turn played, then Ctrl+N with both folders changed: a new game of the offline
// fighters, in planning, reading both.
std::vector<Stage> a_new_game(const TempGameDir &dir) {
  return {
      space_plays_a_turn(),
      act_until("Ctrl+N starts a new game",
                [&dir] {
                  change_both_folders(dir);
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
                           "of 20280 m^2 would bring kelmwide's models to 20280 m^2, more than the 16 m^2 a "
                           "fighter's models may cover; a smaller model fits");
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
      "triangles a fighter's models may hold; HEAD holds the most (131072 triangles): a smaller model there makes "
      "room\n";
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
                           "of 30886657 m^2 would bring orvan's models to 30886657 m^2, more than the 16 m^2 a "
                           "fighter's models may cover; a smaller model fits");
}

// The offline fighters' folders of what a player ordinarily wears, as a modelling
// tool exports it, read beside the frames: all 42 come on, and nothing is said of
// them; exported again before the next game, while the model reader is held at
// that game the frames go on, no model is on and every part waits (drawn as without
// one); let go, all 42 come on again.
TEST_F(PlayerModelsMainLoopTest, TheOfflineFightersFoldersAreReadBesideTheFrames) {
  write_ordinary_folder(dir_, "kelm");
  write_ordinary_folder(dir_, "ziz");
  const SaidInChat chat;
  script.stages = a_new_game_with_the_reader_held([this] {
    write_ordinary_folder(dir_, "kelm");
    write_ordinary_folder(dir_, "ziz");
  });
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
      // The folders: the models' trees of boxes are built beside the frames at the
      // builder's own pace, which folders_pending waits for too.
      check("no folder waits", [] {
        EXPECT_EQ(model_folders_held(), 0);
        for (int f = 0; f < 2; f++)
          for (int b = 0; b < PARTS; b++) EXPECT_FALSE(render_custom_object_pending(f, b)) << f << " " << b;
      }),
  });
  run_script();
  hold_model_folders(false);
  EXPECT_TRUE(script.finished);
  for (const char *name : {"custom/kelm/", "custom/ziz/"}) {
    EXPECT_EQ(count_of(program_stderr_, std::string("Model ") + name), 0u) << program_stderr_;
    EXPECT_EQ(count_of(said, name), 0u) << said;
  }
}

// What players wear reaching farthest from their parts, both modelled on both faces,
// in the offline fighters' folders: a 2.5 m pike held at its end in the right
// hand, wings of 2 m span on the chest, and a sliver reaching 999 999 m from the
// left hand (just inside a body part's reach, the world's own bound): in each
// renderer all six load, nothing is said of them, and they are drawn with the
// frames coming and a typed /screenshot served.
class FarthestReachMainLoopTest : public PlayerModelsMainLoopTest {
 protected:
  void wear_and_draw(const char *renderer_lines) {
    static_assert(OBJ_PART_REACH == 1e6, "the sliver below reaches just inside it");
    const std::string pike = obj_blade(40, 2.4, 0.04, 0.04);
    const std::string wings = obj_wings(2.0, 0.8);
    const std::string sliver = obj_sliver(999999);
    for (const char *name : {"kelm", "ziz"}) {
      const std::string folder = std::string("custom/") + name + "/";
      ASSERT_TRUE(dir_.write_file(folder + "R_HAND.obj", pike));
      ASSERT_TRUE(dir_.write_file(folder + "CHEST.obj", wings));
      ASSERT_TRUE(dir_.write_file(folder + "L_HAND.obj", sliver));
      ASSERT_TRUE(dir_.write_file(
          folder + "item.dat", obj_item_line(BODY_CHEST) + obj_item_line(BODY_R_HAND) + obj_item_line(BODY_L_HAND)));
    }
    restart_program(std::string("width \"800\"\nheight \"600\"\nautosave \"0\"\n") + renderer_lines);
    const SaidInChat chat;
    script.stages = {
        escape_to_game(),
        space_ends_demonstration(),
        {"every model on", [](int) { return !folders_pending() && models_on() == 6; }},
        check("as far as they reach", [] {
          for (int f = 0; f < 2; f++) {
            const CustomsRecord &c = get_player(f)->customs;
            EXPECT_NEAR(c.models[BODY_R_HAND].shapes->reach, 2.5, 0.001);
            EXPECT_NEAR(c.models[BODY_CHEST].shapes->reach, 2.14, 0.01);
            EXPECT_NEAR(c.models[BODY_L_HAND].shapes->reach, 999999, 0.1);
          }
        }),
    };
    add_frames_and_a_screenshot("drawn, the frames coming");
    run_script();
    EXPECT_TRUE(script.finished);
    EXPECT_EQ(count_of(program_stderr_, "Model custom/"), 0u) << program_stderr_;
    EXPECT_EQ(count_of(said, "custom/"), 0u) << said;
  }
};

TEST_F(FarthestReachMainLoopTest, InTheFixedFunctionRenderer) { wear_and_draw("shaders \"0\"\n"); }
TEST_F(FarthestReachMainLoopTest, InTheShaderRenderer) { wear_and_draw("shaders \"1\"\n"); }
TEST_F(FarthestReachMainLoopTest, InTheRayTracer) { wear_and_draw("shaders \"1\"\nraytracing \"1\"\n"); }

// A head worn textured from the offline fighter's folder, its texture not made: the
// chat names the file to make, custom/kelm/head_obj.tga in lower case as the game
// reads it, once however many games start, and so does standard error.
TEST_F(PlayerModelsMainLoopTest, AWornModelsMissingTextureIsSaidOnceByTheFileTheGameReads) {
  ASSERT_TRUE(dir_.write_file("custom/kelm/HEAD.obj", ball_obj(0.25, 20, 21)));
  ASSERT_TRUE(dir_.write_file("custom/kelm/item.dat", "OBJ0 0; 1 26 255 1 0 0 1\n"));
  const SaidInChat chat;
  script.stages = {
      escape_to_game(),
      space_ends_demonstration(),
      {"the head on", [](int) { return !folders_pending() && models_on() == 1; }},
      space_plays_a_turn(),
      ctrl_n_starts_a_new_game(),
      {"the head on again", [](int f) { return f >= 5 && !folders_pending() && models_on() == 1; }},
  };
  run_script();
  EXPECT_TRUE(script.finished);
  const std::string said_line =
      "Texture custom/kelm/head_obj.tga is not there: a model worn textured is drawn with the TGA of that name "
      "beside it\n";
  EXPECT_EQ(count_of(said, said_line), 1u) << said;
  EXPECT_EQ(count_of(said, "_obj"), 1u) << said;
  EXPECT_EQ(count_of(program_stderr_, "failed to load custom/kelm/head_obj.tga\n"), 1u) << program_stderr_;
  EXPECT_EQ(count_of(program_stderr_, "HEAD_obj"), 0u) << program_stderr_;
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
                               "'s models have left of the 262144 triangles a fighter's models may hold; HEAD holds "
                               "the most (251658 triangles): a smaller model there makes room\n";
      EXPECT_EQ(count_of(program_stderr_, line), 1u) << line << program_stderr_;
      EXPECT_EQ(count_of(said, line), 1u) << line << said;
    }
    EXPECT_EQ(count_of(program_stderr_, "Model custom/" + std::string(name) + "/"), static_cast<size_t>(PARTS - 1));
  }
}


namespace {

// Each fighter's folder its own models, told apart by their triangles: a ball of
// sides x rings on each part item.dat names.
struct OwnFolder {
  const char *name;
  std::vector<int> parts;
  int sides;
};
constexpr int triangles_of(int sides) { return 2 * sides * (sides - 1); }
const OwnFolder KELM = {"kelm", {BODY_HEAD, BODY_CHEST}, 8};
const OwnFolder ZIZ = {"ziz", {BODY_HEAD, BODY_STOMACH}, 12};
const OwnFolder KELMKO = {"kelmko", {BODY_BREAST, BODY_CHEST}, 10};
const OwnFolder DIVIR = {"divir", {BODY_BREAST, BODY_STOMACH}, 14};

void write_own_folder(const TempGameDir &dir, const OwnFolder &folder) {
  std::string item;
  for (int k : folder.parts) {
    ASSERT_TRUE(dir.write_file("custom/" + std::string(folder.name) + "/" + body_enum_name(k) + ".obj",
                               ball_obj(0.1, folder.sides, folder.sides)));
    item += obj_item_line(k);
  }
  ASSERT_TRUE(dir.write_file("custom/" + std::string(folder.name) + "/item.dat", item));
}

// Fighter f is named as folder and wears its models alone, each its own file's.
void expect_wears(int f, const OwnFolder &folder) {
  EXPECT_STREQ(get_player(f)->name, folder.name);
  const CustomsRecord &c = get_player(f)->customs;
  for (int b = 0; b < PARTS; b++) {
    const bool own = std::find(folder.parts.begin(), folder.parts.end(), b) != folder.parts.end();
    const ObjShapeList *shapes = c.object_loaded[b] != 0 ? c.models[b].shapes : nullptr;
    if (!own) {
      EXPECT_EQ(shapes, nullptr) << folder.name << " wears a model on " << body_enum_name(b);
      continue;
    }
    ASSERT_NE(shapes, nullptr) << folder.name << " lacks its " << body_enum_name(b);
    EXPECT_EQ(shapes->triangles, triangles_of(folder.sides)) << folder.name << " " << body_enum_name(b);
  }
}

// replay/others.rpl: one_point.rpl with its fighters named kelmko and divir.
void write_others_replay() {
  std::ifstream in(fs::path(KELMORAD_SOURCE_DIR) / "tests/replays/one_point.rpl");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const auto &[from, to] : std::vector<std::pair<std::string, std::string>>{
           {"FIGHTNAME 0; kelm vs ziz", "FIGHTNAME 0; kelmko vs divir"},
           {"BOUT 0; kelm\n", "BOUT 0; kelmko\n"},
           {"BOUT 1; ziz\n", "BOUT 1; divir\n"}}) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  fs::create_directories("replay");
  std::ofstream("replay/others.rpl") << text;
}

// /lr of the other fighters' replay typed, and Ctrl+N pressed in the same burst of
// events as the line's Return: the main loop takes both in one frame.
Stage replay_and_new_game_in_one_burst() {
  return type_line(
      "/lr others.rpl and Ctrl+N in one burst", "/lr others.rpl",
      [] { return get_local_state()->replay_mode == 0 && get_game_state()->match_frame == 0; },
      [] { push_key(SDLK_n, KMOD_LCTRL); });
}

}  // namespace

namespace {

// Every mesh the renderer holds for a fighter's part is the model its slot holds:
// a part whose model is not on yet (emptied, its folder being read) is drawn with
// none, never with the mesh of the model it wore before.
void expect_meshes_are_the_slots() {
  for (int f = 0; f < 2; f++) {
    for (int b = 0; b < PARTS; b++) {
      const ObjModelSlot &slot = get_player(f)->customs.models[b];
      const long long built = active_renderer->built_serials[f][b];
      if (built == 0) continue;
      EXPECT_TRUE(slot.shapes && built == slot.measure.get().serial)
          << get_player(f)->name << "'s " << body_enum_name(b) << " keeps the mesh of a model it no longer wears";
    }
  }
}

void expect_kelm_and_ziz_in_their_own() {
  expect_wears(0, KELM);
  expect_wears(1, ZIZ);
  expect_meshes_are_the_slots();
}

// The replay of other fighters (kelmko, divir) is played and its fighters' folders
// put on; then, the model reader held, the same replay and a new game in one
// burst: while the new game's folders wait, kelm and ziz are drawn in none of the
// replay fighters' meshes and keep their names; let go, they wear their own
// folders' models, and the next new game keeps them so.
void stage_replay_and_new_game_in_one_burst(const TempGameDir &dir) {
  for (const OwnFolder &folder : {KELM, ZIZ, KELMKO, DIVIR}) write_own_folder(dir, folder);
  write_others_replay();
  script.stages = {
      escape_to_game(),
      space_ends_demonstration(),
      {"the folders read", [](int) { return !folders_pending(); }},
      check("kelm and ziz in their own", expect_kelm_and_ziz_in_their_own),
      type_line("the replay played", "/lr others.rpl", [] { return get_local_state()->replay_mode != 0; }),
      {"its fighters' folders read", [](int) { return !folders_pending(); }},
      check("kelmko and divir in their own", [] {
        expect_wears(0, KELMKO);
        expect_wears(1, DIVIR);
        expect_meshes_are_the_slots();
      }),
      act_until("the model reader held", [] { hold_model_folders(true); }, [] { return true; }),
      replay_and_new_game_in_one_burst(),
      {"while the folders wait, each frame",
       [](int f) {
         EXPECT_STREQ(get_player(0)->name, "kelm");
         EXPECT_STREQ(get_player(1)->name, "ziz");
         expect_meshes_are_the_slots();
         return f >= 5;
       }},
      act_until("the reader let go", [] { hold_model_folders(false); }, [] { return !folders_pending(); }),
      {"drawn", [](int f) { return f >= 3; }},
      check("kelm and ziz in their own, after the burst", expect_kelm_and_ziz_in_their_own),
      space_plays_a_turn(),
      ctrl_n_starts_a_new_game(),
      {"read", [](int) { return !folders_pending(); }},
      check("and after the next new game", expect_kelm_and_ziz_in_their_own),
  };
}

}  // namespace

TEST_F(PlayerModelsMainLoopTest, AReplayAndANewGameInOneBurstLeaveEachFighterInItsOwnFolder) {
  stage_replay_and_new_game_in_one_burst(dir_);
  run_script();
  hold_model_folders(false);
  EXPECT_TRUE(script.finished);
}

TEST_F(PlayerModelsMainLoopTest, AReplayAndANewGameInOneBurstLeaveEachFighterInItsOwnFolderInTheShaderRenderer) {
  restart_program("width \"800\"\nheight \"600\"\nshaders \"1\"\nautosave \"0\"\n");
  stage_replay_and_new_game_in_one_burst(dir_);
  run_script();
  hold_model_folders(false);
  EXPECT_TRUE(script.finished);
}

namespace {

// What fighter f's slots hold, part by part.
std::vector<const ObjShapeList *> shapes_of(int f) {
  std::vector<const ObjShapeList *> shapes;
  for (int b = 0; b < PARTS; b++) shapes.push_back(get_player(f)->customs.models[b].shapes);
  return shapes;
}
std::vector<const ObjShapeList *> worn[2];

bool fighter_pending(int f) {
  for (int b = 0; b < PARTS; b++)
    if (render_custom_object_pending(f, b)) return true;
  return false;
}

// A new game with the model reader held: whatever a folder's load queued waits.
std::vector<Stage> new_game_held(const char *name) {
  return {act_until(name, [] { hold_model_folders(true); }, [] { return true; }), space_plays_a_turn(),
          ctrl_n_starts_a_new_game()};
}

// Fighter f kept every model it wore, reading nothing; or its folder is read again.
void expect_kept(int f) {
  EXPECT_FALSE(fighter_pending(f)) << get_player(f)->name;
  EXPECT_EQ(shapes_of(f), worn[f]) << get_player(f)->name;
}
void expect_read_again(int f) { EXPECT_TRUE(fighter_pending(f)) << get_player(f)->name; }

// Let go, every folder read and on; what each fighter wears is noted.
Stage let_go_and_note(const char *name) {
  return act_until(name, [] { hold_model_folders(false); },
                   [] {
                     if (folders_pending()) return false;
                     worn[0] = shapes_of(0);
                     worn[1] = shapes_of(1);
                     return true;
                   });
}

}  // namespace

// kelm's and ziz's folders, kelm's head textured: a new game whose folders are
// unchanged keeps every model and texture on (the very models, nothing queued);
// one model file of kelm's exported again reads kelm's folder again, ziz's kept; a
// changed item.dat setting of ziz's reads ziz's again; a replay of fighters of
// other names reads theirs.
TEST_F(PlayerModelsMainLoopTest, ANewGameKeepsAnUnchangedFoldersModels) {
  for (const OwnFolder &folder : {KELM, ZIZ, KELMKO, DIVIR}) write_own_folder(dir_, folder);
  ASSERT_TRUE(dir_.write_file("custom/kelm/item.dat", "OBJ0 0; 1 26 255 1 0 0 1\n" + obj_item_line(BODY_CHEST)));
  ASSERT_TRUE(dir_.write_file("custom/kelm/head_obj.tga", tga_bytes(16, 16)));
  write_others_replay();
  auto head_texture_loaded = [] {
    const Texture *texture = active_renderer->object_textures[0][BODY_HEAD];
    return texture && texture->loaded;
  };
  script.stages = {
      escape_to_game(),
      space_ends_demonstration(),
      let_go_and_note("the folders read"),
      check("kelm's head textured", [&] {
        expect_wears(0, KELM);
        EXPECT_TRUE(head_texture_loaded());
      }),
  };
  for (Stage stage : new_game_held("a new game, nothing changed")) script.stages.push_back(stage);
  script.stages.push_back(check("both kept, nothing held by the reader", [&] {
    expect_kept(0);
    expect_kept(1);
    EXPECT_EQ(model_folders_held(), 0);
    EXPECT_TRUE(head_texture_loaded());
    expect_meshes_are_the_slots();
  }));
  script.stages.push_back({"and drawn", [](int f) { return f >= 3; }});
  script.stages.push_back(act_until("kelm's chest exported again", [this] {
    ASSERT_TRUE(dir_.write_file("custom/kelm/CHEST.obj", ball_obj(0.1, KELM.sides, KELM.sides)));
  }, [] { return true; }));
  for (Stage stage : new_game_held("a new game")) script.stages.push_back(stage);
  script.stages.push_back(check("kelm's chest read again, its head and ziz's kept", [] {
    for (int b = 0; b < PARTS; b++) EXPECT_EQ(render_custom_object_pending(0, b), b == BODY_CHEST) << b;
    EXPECT_EQ(get_player(0)->customs.models[BODY_HEAD].shapes, worn[0][BODY_HEAD]);
    expect_kept(1);
  }));
  script.stages.push_back(let_go_and_note("kelm's read"));
  script.stages.push_back(check("kelm in its own, textured", [&] {
    expect_wears(0, KELM);
    EXPECT_TRUE(head_texture_loaded());
  }));
  script.stages.push_back(act_until("ziz's stomach model made translucent in item.dat", [this] {
    ASSERT_TRUE(dir_.write_file("custom/ziz/item.dat", obj_item_line(BODY_HEAD) + "OBJ3 0; 1 29 128 0 0 0 1\n"));
  }, [] { return true; }));
  for (Stage stage : new_game_held("a new game")) script.stages.push_back(stage);
  script.stages.push_back(check("ziz's stomach read again, its head and kelm's kept", [] {
    expect_kept(0);
    for (int b = 0; b < PARTS; b++) EXPECT_EQ(render_custom_object_pending(1, b), b == BODY_STOMACH) << b;
    EXPECT_EQ(get_player(1)->customs.models[BODY_HEAD].shapes, worn[1][BODY_HEAD]);
  }));
  script.stages.push_back(let_go_and_note("ziz's read"));
  script.stages.push_back(act_until("the model reader held", [] { hold_model_folders(true); }, [] { return true; }));
  script.stages.push_back(
      type_line("a replay of kelmko and divir", "/lr others.rpl", [] { return get_local_state()->replay_mode != 0; }));
  script.stages.push_back(check("theirs read", [] {
    expect_read_again(0);
    expect_read_again(1);
  }));
  script.stages.push_back(let_go_and_note("read"));
  script.stages.push_back(check("kelmko and divir in their own", [] {
    expect_wears(0, KELMKO);
    expect_wears(1, DIVIR);
    expect_meshes_are_the_slots();
  }));
  run_script();
  hold_model_folders(false);
  EXPECT_TRUE(script.finished);
}

namespace {

// kelm's folder: a cube fitted to each of its 21 parts in place of the part, green.
void write_green_cubes(const TempGameDir &dir) {
  std::string item;
  for (int k = 0; k < PARTS; k++) {
    ASSERT_TRUE(dir.write_file("custom/kelm/" + std::string(body_enum_name(k)) + ".obj", obj_unit_cube()));
    item += "OBJ" + std::to_string(k) + " 0; 1 10 255 0 1 1 1\n";
  }
  ASSERT_TRUE(dir.write_file("custom/kelm/item.dat", item));
}

// The fewest green pixels of the first frames with kelm's cubes on.
int cubes_green = 0;

// The game started and kelm's cubes on, their green noted (cubes_green).
std::vector<Stage> kelms_cubes_drawn() {
  cubes_green = 0;
  return {
      escape_to_game(),
      space_ends_demonstration(),
      {"kelm's cubes on", [](int f) { return f >= 30 && !folders_pending() && models_on() == PARTS; }},
      {"the green of a game's first frames",
       [](int f) {
         cubes_green = f == 0 ? green_pixels() : std::min(cubes_green, green_pixels());
         return f >= 3;
       }},
  };
}

}  // namespace

// kelm wears a green cube on each of its 21 parts. With the model reader held (a
// busy machine's, that reads a folder in a minute), the right foot's cube exported
// again and Ctrl+N: the 20 other cubes are kept on and drawn in every frame until
// the foot is read, each frame at least half the green of the frames before (it
// was none: every part waited for the whole folder); let go, the foot comes on.
TEST_F(PlayerModelsMainLoopTest, ANewGameAfterOnePartIsExportedAgainDrawsTheOthersAllAlong) {
  write_green_cubes(dir_);
  script.stages = kelms_cubes_drawn();
  script.stages.insert(
      script.stages.end(),
      {
          space_plays_a_turn(),
          act_until("the reader held, the right foot exported again and Ctrl+N",
                    [this] {
                      hold_model_folders(true);
                      std::filesystem::remove("custom/kelm/R_FOOT.obj");
                      ASSERT_TRUE(dir_.write_file("custom/kelm/R_FOOT.obj", obj_unit_cube()));
                      push_key(SDLK_n, KMOD_LCTRL);
                    },
                    [] { return get_game_state()->match_frame == 0; }),
          {"every frame while the foot waits",
           [](int f) {
             EXPECT_GE(green_pixels(), cubes_green / 2) << "frame " << f;
             for (int b = 0; b < PARTS; b++) EXPECT_EQ(render_custom_object_pending(0, b), b == BODY_R_FOOT) << b;
             return f >= 20;
           }},
          act_until("let go, the foot on", [] { hold_model_folders(false); },
                    [] { return !folders_pending() && models_on() == PARTS; }),
          {"drawn whole", [](int f) { return f >= 3 && green_pixels() >= cubes_green / 2; }},
      });
  run_script();
  hold_model_folders(false);
  EXPECT_TRUE(script.finished);
  EXPECT_GT(cubes_green, 2000) << "the cubes drawn";
}

namespace {

// A second as a file system of whole-second times stamps it, and the files' clock
// within it: a folder exported the moment before the game starts, no name of it
// settled (render/folder_asked.h), however often the game names its files.
constexpr time_t kExportSecond = 1700000000;
timespec within_the_export_second() { return {kExportSecond, 500000000}; }

void stamp_in_the_export_second(const std::string &path) {
  const timespec times[2] = {{kExportSecond, 0}, {kExportSecond, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The unit cube with its first corner's x at x ("-.4": the cube's own bytes' count).
std::string cube_cornered(const std::string &x) {
  const std::string cube = obj_unit_cube();
  return "v " + x + cube.substr(cube.find(' ', 2));
}

// The x of the first corner of the model fighter 0 wears on body (NaN: none).
float first_corner_x(int body) {
  const ObjShapeList *model = get_player(0)->customs.models[body].shapes;
  return model && !model->attrib.vertices.empty() ? model->attrib.vertices[0] : NAN;
}

}  // namespace

// kelm wears a green cube on each of its 21 parts, the folder exported within the
// second the game starts in, on a file system of whole-second times: no file's name
// can tell a change within that second. With the model reader held, the right
// foot's cube exported again (a new file) and the left foot's written over at its
// size within the second (its name as before), then Ctrl+N: the right foot alone
// waits, drawn plain, and the other 20 cubes stay drawn in every frame, at least
// half the green of the frames before (before, every part named unsettled waited
// for the whole folder); let go, each foot wears its new cube, read by its bytes,
// and the 19 others are the very models they were, their files hashed, not parsed.
// Ctrl+N again, nothing changed: nothing waits, and the 21 stay the very models.
TEST_F(PlayerModelsMainLoopTest, ANewGameAfterAPartExportedWithinItsSecondDrawsTheOthersAllAlong) {
  write_green_cubes(dir_);
  for (int k = 0; k < PARTS; k++) stamp_in_the_export_second("custom/kelm/" + std::string(body_enum_name(k)) + ".obj");
  model_file_clock_source = within_the_export_second;
  static std::vector<const ObjShapeList *> first;
  // Every frame while the reader is held: the green at least half of before, and
  // only the parts in waiting pending.
  static std::vector<int> waiting;
  auto while_held = [](const char *name) -> Stage {
    return {name, [](int f) {
              EXPECT_GE(green_pixels(), cubes_green / 2) << "frame " << f;
              for (int b = 0; b < PARTS; b++)
                EXPECT_EQ(render_custom_object_pending(0, b),
                          std::find(waiting.begin(), waiting.end(), b) != waiting.end())
                    << b;
              return f >= 20;
            }};
  };
  auto let_go = [](const char *name) {
    return act_until(name, [] { hold_model_folders(false); },
                     [] { return !folders_pending() && model_folders_held() == 0 && models_on() == PARTS; });
  };
  script.stages = kelms_cubes_drawn();
  script.stages.insert(
      script.stages.end(),
      {
          check("the cubes noted", [] { first = shapes_of(0); }),
          space_plays_a_turn(),
          act_until("the reader held, the feet exported again within the second and Ctrl+N",
                    [this] {
                      hold_model_folders(true);
                      waiting = {BODY_R_FOOT};
                      std::filesystem::remove("custom/kelm/R_FOOT.obj");
                      ASSERT_TRUE(dir_.write_file("custom/kelm/R_FOOT.obj", cube_cornered("-.45")));
                      stamp_in_the_export_second("custom/kelm/R_FOOT.obj");
                      ASSERT_TRUE(dir_.write_file("custom/kelm/L_FOOT.obj", cube_cornered("-.4")));
                      stamp_in_the_export_second("custom/kelm/L_FOOT.obj");
                      push_key(SDLK_n, KMOD_LCTRL);
                    },
                    [] { return get_game_state()->match_frame == 0; }),
          while_held("every frame while the right foot waits"),
          let_go("let go, the feet on"),
          check("each foot its new cube, the others the very models",
                [] {
                  EXPECT_FLOAT_EQ(first_corner_x(BODY_R_FOOT), -0.45f);
                  EXPECT_FLOAT_EQ(first_corner_x(BODY_L_FOOT), -0.4f);
                  const std::vector<const ObjShapeList *> now = shapes_of(0);
                  for (int b = 0; b < PARTS; b++)
                    if (b != BODY_R_FOOT && b != BODY_L_FOOT) EXPECT_EQ(now[b], first[b]) << b;
                  first = now;
                }),
          space_plays_a_turn(),
          act_until("the reader held and Ctrl+N, nothing changed",
                    [] {
                      hold_model_folders(true);
                      waiting.clear();
                      push_key(SDLK_n, KMOD_LCTRL);
                    },
                    [] { return get_game_state()->match_frame == 0; }),
          while_held("every frame while the folder is verified"),
          let_go("let go"),
          check("the very models", [] { EXPECT_EQ(shapes_of(0), first); }),
      });
  run_script();
  hold_model_folders(false);
  EXPECT_TRUE(script.finished);
  EXPECT_GT(cubes_green, 2000) << "the cubes drawn";
}

// ziz's folder holds three models that reach past their parts, divir's one. The
// first game's reads are dropped by a quick new game while the model reader is
// held: nothing is said until the files are read, then each refusal once. Then a
// replay of kelmko and divir and a new game, twice over: divir's refusal is said at
// its first reading, and no refusal again at any switch, on standard error or in
// the chat.
TEST_F(PlayerModelsMainLoopTest, ARefusalIsSaidOnceAcrossDroppedReadsAndSwitchedGames) {
  for (const OwnFolder &folder : {KELM, ZIZ, KELMKO, DIVIR}) write_own_folder(dir_, folder);
  static const int refused[] = {BODY_HEAD, BODY_STOMACH, BODY_GROIN};
  // Written once the start's games have read ziz's folder as it was.
  auto write_refused = [this] {
    std::string item;
    for (int b : refused) {
      ASSERT_TRUE(dir_.write_file("custom/ziz/" + std::string(body_enum_name(b)) + ".obj", obj_sliver(2e6)));
      item += obj_item_line(b);
    }
    ASSERT_TRUE(dir_.write_file("custom/ziz/item.dat", item));
  };
  ASSERT_TRUE(dir_.write_file("custom/divir/BREAST.obj", obj_sliver(2e6)));
  write_others_replay();
  const SaidInChat chat;
  std::vector<std::string> lines;
  for (int b : refused) lines.push_back("Model custom/ziz/" + std::string(body_enum_name(b)) + ".obj reaches ");
  const std::string divir_line = "Model custom/divir/BREAST.obj reaches ";
  auto said_of = [](const std::string &what) { return count_of(said, what); };
  const Stage new_game = act_until("Ctrl+N", [] { push_key(SDLK_n, KMOD_LCTRL); }, [] {
    return get_local_state()->replay_mode == 0 && get_game_state()->match_frame == 0 && !folders_pending();
  });
  script.stages = {
      escape_to_game(),
      {"the start's folders read", [](int) { return !folders_pending(); }},
      act_until("the model reader held, ziz's folder of refused models written",
                [&] {
                  hold_model_folders(true);
                  write_refused();
                },
                [] { return true; }),
      space_ends_demonstration(),
      act_until("a quick new game", [] { push_key(SDLK_n, KMOD_LCTRL); }, [] { return true; }),
      {"and another", [](int f) {
         if (f == 1) push_key(SDLK_n, KMOD_LCTRL);
         return f >= 3;
       }},
      check("nothing said while nothing is read", [&] {
        EXPECT_TRUE(folders_pending());
        for (const std::string &line : lines) EXPECT_EQ(said_of(line), 0u) << line;
      }),
      act_until("the reader let go", [] { hold_model_folders(false); }, [] { return !folders_pending(); }),
      check("each said once", [&] {
        for (const std::string &line : lines) EXPECT_EQ(said_of(line), 1u) << line << said;
      }),
  };
  for (int round = 0; round < 2; round++) {
    script.stages.push_back(type_line("a replay of kelmko and divir", "/lr others.rpl", [] {
      return get_local_state()->replay_mode != 0 && !folders_pending();
    }));
    script.stages.push_back(new_game);
  }
  run_script();
  hold_model_folders(false);
  EXPECT_TRUE(script.finished);
  for (const std::string &line : lines) {
    EXPECT_EQ(count_of(program_stderr_, line), 1u) << line << program_stderr_;
    EXPECT_EQ(said_of(line), 1u) << line << said;
  }
  EXPECT_EQ(count_of(program_stderr_, divir_line), 1u) << program_stderr_;
  EXPECT_EQ(said_of(divir_line), 1u) << said;
  EXPECT_EQ(count_of(said, "Model custom/"), lines.size() + 1) << said;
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
// divir wears its 21 (the script asked for its folder), and kelm the script's chest
// alone: the hook read none of kelm's 20 others, which wait for the reader and come
// on beside the chest once it is let go. A typed /obj unloadall and /obj
// loadfull while both folders are queued: none on, then the loaded file on all 42.
// The quit while the reader is paused in a folder: the game ends, that reading
// stopped at the chunk it was at.
TEST_F(PlayerModelsMainLoopTest, NoRouteThatChangesAFightersModelsWaitsForTheReader) {
  const std::string small = ball_obj(0.05, 8, 8);
  for (const char *name : {"kelm", "ziz", "divir"}) write_model_folder(dir_, name, small);
  ASSERT_TRUE(dir_.write_file("data/script/chest.obj", ball_obj(0.04, 6, 6)));
  ASSERT_TRUE(dir_.write_file("data/script/newgame_models.lua", kNewGameModels));
  script.stages = a_new_game_with_the_reader_held([this, small] {
    for (const char *name : {"kelm", "ziz"}) write_model_folder(dir_, name, small);
  });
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
      check("the hook ran on; divir wears its 21, kelm the script's chest alone: the hook read none of its 20 "
            "others, which wait for the reader",
            [] {
              EXPECT_EQ(all_chat_text().find("script stopped"), std::string::npos) << all_chat_text();
              EXPECT_STREQ(get_player(1)->name, "divir");
              EXPECT_EQ(models_on_fighter(1), PARTS);
              EXPECT_FALSE(fighter_waits(1));
              EXPECT_EQ(models_on_fighter(0), 1);
              EXPECT_EQ(get_player(0)->customs.models[2].shapes->triangles, 2 * 6 * 5);
              for (int b = 0; b < PARTS; b++) EXPECT_EQ(render_custom_object_pending(0, b), b != 2) << b;
            }),
      {"the frames go on while kelm's others wait", [](int f) { return f >= 5; }},
      act_until("the reader let go: kelm's 20 others come on", [] { hold_model_folders(false); },
                [] { return models_on_fighter(0) == PARTS && !fighter_waits(0); }),
      check("beside the script's chest; the script still runs", [] {
        const CustomsRecord &kelm = get_player(0)->customs;
        for (int b = 0; b < PARTS; b++)
          EXPECT_EQ(kelm.models[b].shapes->triangles, b == 2 ? 2 * 6 * 5 : 2 * 8 * 7) << b;
        EXPECT_EQ(all_chat_text().find("script stopped"), std::string::npos) << all_chat_text();
      }),
      act_until("the reader held once more", [] { hold_model_folders(true); }, [] { return true; }),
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

namespace {

// A script whose new_game hook, at its first new game only, loads a model of its
// own on fighter 0's chest (run_cmd's obj load) while the game's folders are queued.
const char *const kNewGameChest =
    "NEW_GAMES = 0\n"
    "add_hook('new_game', 'kelmchest', function()\n"
    "  if NEW_GAMES == 0 then run_cmd('obj load data/script/chest.obj 0 2') end\n"
    "  NEW_GAMES = NEW_GAMES + 1\n"
    "end)\n"
    "LOADED = 1\n";

// The model reader held, and kelm's and ziz's folders exported again with model on
// every part (a new game keeps an unchanged folder's models, reading nothing).
Stage reader_held_and_folders_exported_again(const TempGameDir &dir, const std::string &model) {
  return act_until("the model reader held and the folders exported again",
                   [&dir, model] {
                     hold_model_folders(true);
                     for (const char *name : {"kelm", "ziz"}) write_model_folder(dir, name, model);
                   },
                   [] { return true; });
}

}  // namespace

// The parts of kelm's folder a script's change handed back to the reader were read
// within what kelm held when they were queued, before the script's model came on: a
// script's chest of one triangle covering all but 0.01 m^2 of what a fighter's
// models may cover leaves no room for any of kelm's 20 balls, and each is refused as
// it comes to be put on, said once by its file, the script's chest kept. Put on as
// read, kelm would hold more than a fighter may.
TEST_F(PlayerModelsMainLoopTest, PartsHandedBackByAScriptsChangeAreHeldToWhatTheirFighterHoldsWhenPutOn) {
  const std::string small = ball_obj(0.05, 8, 8);
  for (const char *name : {"kelm", "ziz"}) write_model_folder(dir_, name, small);
  ASSERT_TRUE(dir_.write_file("data/script/chest.obj", obj_layers(1, OBJ_FIGHTER_AREA - 0.01)));
  ASSERT_TRUE(dir_.write_file("data/script/newgame_chest.lua", kNewGameChest));
  script.stages = {
      escape_to_game(),
      space_ends_demonstration(),
      {"every model on", [](int) { return !folders_pending() && models_on() == 2 * PARTS; }},
      type_line("the script typed in", "/ls newgame_chest.lua", [] { return lua_number("LOADED") == 1; }),
      reader_held_and_folders_exported_again(dir_, small),
      space_plays_a_turn(),
      act_until("Ctrl+N: the script's hook runs, the folders held", [] { push_key(SDLK_n, KMOD_LCTRL); },
                [] { return lua_number("NEW_GAMES") >= 1; }),
      check("the script's chest on, kelm's 20 others wait", [] {
        EXPECT_EQ(models_on_fighter(0), 1);
        for (int b = 0; b < PARTS; b++) EXPECT_EQ(render_custom_object_pending(0, b), b != 2) << b;
      }),
      act_until("the reader let go", [] { hold_model_folders(false); }, [] { return !folders_pending(); }),
      {"drawn", [](int f) { return f >= 3; }},
      check("kelm wears the script's chest alone, ziz its 21", [] {
        EXPECT_EQ(models_on_fighter(0), 1);
        EXPECT_EQ(get_player(0)->customs.models[2].shapes->triangles, 1);
        EXPECT_EQ(models_on_fighter(1), PARTS);
        EXPECT_EQ(all_chat_text().find("script stopped"), std::string::npos) << all_chat_text();
      }),
  };
  run_script();
  hold_model_folders(false);
  EXPECT_TRUE(script.finished);
  for (int k = 0; k < PARTS; k++) {
    if (k == 2) continue;
    const std::string file = "Model custom/kelm/" + std::string(body_enum_name(k)) + ".obj ";
    EXPECT_EQ(count_of(program_stderr_, file), 1u) << file << "\n" << program_stderr_;
  }
  EXPECT_EQ(count_of(program_stderr_, "custom/kelm/"), static_cast<size_t>(PARTS - 1)) << program_stderr_;
  EXPECT_EQ(count_of(program_stderr_, "Model custom/ziz/"), 0u) << program_stderr_;
}

namespace {

// A helper whose load puts a ball of 480 triangles on kelm's left hand (run_cmd's
// obj load), untextured, drawn as it is, beside the part, left out of the ghosts:
// counted once a frame, in kelm's own pass.
const char *const kHandBall = "run_cmd('obj load data/script/hand_ball.obj 0 12 26 255 0 0 0 0')\n";
constexpr long long kHandBallTriangles = 480;
constexpr long long kPlayersBallTriangles = 112;

// The asks of the reader's go_on a part's small file makes: one for its one chunk,
// one once the loader has returned (its measures take fewer triangles than a step).
constexpr long long ASKS_A_SMALL_PART = 2;

// The model reader held in the first folder queued (kelm's) with `read` of its
// parts read: paused at the next part's first ask, and let go of its queue.
Stage reader_paused_after(int read) {
  return act_until(
      "the reader paused in kelm's folder",
      [read] {
        paused_at = model_reading_chunks() + ASKS_A_SMALL_PART * read + 1;
        pause_model_reading(paused_at);
        hold_model_folders(false);
      },
      [] { return model_reading_paused(); });
}

// What the scripts were charged in the frame being drawn is what the helper's ball
// adds, figure by figure, in the fixed-function renderer's draws of a model: the
// ball's corners, less those of the player's ball it took the place of when the
// reader had read it (drawn in as many draws: no calls more), and some pixels.
void expect_ball_charged(bool replaced, const char *when) {
  const RenderDrawn charged = get_lua_host()->budget.drawn;
  const long long triangles = kHandBallTriangles - (replaced ? kPlayersBallTriangles : 0);
  EXPECT_EQ(charged.calls, replaced ? 0 : SHAPE_COVER_BASIC_DRAWS) << when;
  EXPECT_EQ(charged.vertices, 3 * triangles * SHAPE_COVER_BASIC_DRAWS) << when;
  EXPECT_GT(charged.pixels, 0) << when;
}

}  // namespace

// A script's change of one part of kelm's while kelm's folder is being read is
// charged that part alone: the parts the reader had read are the player's, put on
// as the game's own work. The shape of a helper putting a small ball on kelm's left
// hand at the K-th frame of the K-th new game, the order forced: at each new game
// the reader is held in kelm's folder with some parts read (the left hand's not
// yet, then the left hand's among them), and the helper's load puts a ball of 480
// triangles on kelm's left hand. The parts read are on and no script's, the others
// wait for the reader; each frame charges the helper what the ball adds, by its
// figures, and nothing of the player's parts, the reader held and let go. Put on as
// the script's writes, the parts read were charged whole: the player's exported set
// stopped such a helper for "more than 250000 vertices".
TEST_F(PlayerModelsMainLoopTest, APlayersPartsReadWhenAScriptTakesTheFolderBackAreNeverChargedToIt) {
  const std::string small = ball_obj(0.05, 8, 8);
  for (const char *name : {"kelm", "ziz"}) write_model_folder(dir_, name, small);
  ASSERT_TRUE(dir_.write_file("data/script/hand_ball.obj", ball_obj(0.04, 16, 16)));
  ASSERT_TRUE(dir_.write_file("data/script/hand_ball.lua", kHandBall));
  script.stages = {
      escape_to_game(),
      space_ends_demonstration(),
      {"every model on", [](int) { return !folders_pending() && models_on() == 2 * PARTS; }},
  };
  for (const int read : {3, BODY_L_HAND + 1}) {
    const bool replaced = read > BODY_L_HAND;
    const std::vector<Stage> round = {
        reader_held_and_folders_exported_again(dir_, small),
        space_plays_a_turn(),
        ctrl_n_starts_a_new_game(),
        reader_paused_after(read),
        type_line("the helper typed", "/ls hand_ball.lua",
                  [] {
                    const ObjShapeList *ball = get_player(0)->customs.models[BODY_L_HAND].shapes;
                    return ball && ball->triangles == kHandBallTriangles;
                  }),
        check("the parts read on and the player's, the rest waiting", [read] {
                const CustomsRecord &kelm = get_player(0)->customs;
                for (int b = 0; b < PARTS; b++) {
                  const bool on = kelm.models[b].shapes != nullptr;
                  EXPECT_EQ(guest_mark_live(kelm.models[b].guest_mark), b == BODY_L_HAND) << b;
                  EXPECT_EQ(on, b < read || b == BODY_L_HAND) << b;
                  EXPECT_EQ(render_custom_object_pending(0, b), !on) << b;
                }
              }),
        {"frames, the reader held",
         [replaced](int f) {
           if (f > 0) expect_ball_charged(replaced, "the reader held");
           return f >= 4;
         }},
        act_until("the reader let go", [] { pause_model_reading(-1); }, [] { return !folders_pending(); }),
        {"frames, every part on",
         [replaced](int f) {
           if (f > 0) expect_ball_charged(replaced, "every part on");
           return f >= 4;
         }},
        check("kelm wears its 20 and the ball, the helper runs on", [] {
          EXPECT_EQ(models_on_fighter(0), PARTS);
          EXPECT_EQ(all_chat_text().find("script stopped"), std::string::npos) << all_chat_text();
        }),
    };
    script.stages.insert(script.stages.end(), round.begin(), round.end());
  }
  run_script();
  pause_model_reading(-1);
  hold_model_folders(false);
  EXPECT_TRUE(script.finished);
}

// Ten new games, each reading both folders: after every game the 42 worn models
// are the only ones alive; the heap after the tenth game holds no more than after
// the third, give or take what the games' own records hold (the chat's lines, the
// replay of the turn). A model left alive by a dropped or replaced read, a mesh or
// a texture freed nowhere grows it by 150 kB or more a game. The game's start asked
// the allocator to give back what is freed as it is freed (app/heap_release.h):
// nothing hands the heap back between frames.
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
      check("the allocator's thresholds asked at the start", [] { EXPECT_TRUE(heap_thresholds_asked()); }),
      escape_to_game(),
      space_ends_demonstration(),
      {"every model on", [](int) { return every_model_on(); }},
  };
  for (int g = 1; g <= GAMES; g++) {
    for (const Stage &stage : a_new_game(dir_)) script.stages.push_back(stage);
    script.stages.push_back({"every model on again", [](int) { return every_model_on(); }});
    script.stages.push_back({"a few frames drawn", [](int f) { return f >= 3; }});
    script.stages.push_back(check("the worn models alone alive", [g] {
      EXPECT_EQ(obj_models_live(), 2 * PARTS) << "game " << g;
      if (g == SETTLED) settled_heap = heap_in_use();
      if (g == GAMES) last_heap = heap_in_use();
    }));
  }
  run_script();
  EXPECT_TRUE(script.finished);
  EXPECT_LE(last_heap, settled_heap + MARGIN) << "after game " << SETTLED << ": " << settled_heap << " bytes, after game "
                                              << GAMES << ": " << last_heap;
}

// The game's end with a model's tree of boxes in its build: the builder is paused at
// the next step it asks about as the offline fighters' folders (each a head of 20
// 000 triangles as exported, and the other parts) come on, then the window is
// closed. The game ends, its end having stopped that build where it was (no step
// asked after it) and joined the builder before the window went: nothing is left
// built or building, and nothing waited for a tree.
TEST_F(PlayerModelsMainLoopTest, TheGamesEndStopsAModelsTreeInItsBuild) {
  write_ordinary_folder(dir_, "kelm");
  write_ordinary_folder(dir_, "ziz");
  static long long paused_at = 0;
  script.stages = {
      act_until("the trees' builder paused at its next step",
                [] {
                  paused_at = ModelFillBuilds::steps() + 1;
                  ModelFillBuilds::pause(paused_at);
                },
                [] { return true; }),
      escape_to_game(),
      {"a tree's build paused in the builder's hands", [](int) { return ModelFillBuilds::paused(0); }},
  };
  run_script();
  EXPECT_TRUE(script.finished);
  EXPECT_EQ(ModelFillBuilds::steps(), paused_at);
  EXPECT_FALSE(ModelFillBuilds::building());
  ModelFillBuilds::pause(-1);
}

}  // namespace test_player_models_main_loop
