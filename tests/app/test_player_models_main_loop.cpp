// A player's folder of body-part models through the real main loop under Xvfb: 21
// models of 9000 triangles wider than the view, one on every body part, as a
// folder of custom/ holds them (the player's own, or one a game server's content
// lines downloaded). Put on both fighters by a script's load_player, or loaded at
// the start as the saved account's own folder, each is refused at its load past
// what a body part's model may cost, said once with its file's name however often
// the folder is loaded, and the frames keep coming: they are drawn and a typed
// /screenshot is written. Before the bound, the 42 models held every frame for 100
// to 140 s. A player's ordinary models, balls of 1984 triangles, load on every part.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/online_config.h"
#include "chat_lines.h"
#include "cosmetics/bool_func.h"
#include "main_loop_script.h"
#include "net/online_status.h"
#include "sim/game_state.h"
#include "sim/records.h"
#include "sim/server_lines.h"
#include "support/fake_game_server.h"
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

// Each of the folder's 21 models refused once, by its file's name, with what it
// costs; no other line about the folder.
void expect_each_refused_once(const std::string &printed, const std::string &name) {
  for (int k = 0; k < PARTS; k++) {
    const std::string file = "custom/" + name + "/" + body_enum_name(k) + ".obj";
    EXPECT_EQ(count_of(printed, "Model " + file + " costs "), 1u) << file << "\n" << printed;
  }
  EXPECT_EQ(count_of(printed, "custom/" + name + "/"), static_cast<size_t>(PARTS)) << printed;
}

}  // namespace

// A script puts the folder on both fighters with load_player; Ctrl+N starts a new
// game of the two, which loads it again. Then the script puts a folder of balls of
// 1984 triangles on both: all 42 load.
TEST_F(PlayerModelsMainLoopTest, AScriptsLoadPlayerOfWindowWideModelsLeavesTheFramesComing) {
  write_model_folder(dir_, "kelmwide", obj_window_layers(9000));
  write_model_folder(dir_, "kelmballs", ball_obj(0.06));
  fs::create_directories("data/script/hostile");
  fs::copy_file(std::string(KELMORAD_HOSTILE_SCRIPTS) + "/world_player_models.lua",
                "data/script/hostile/world_player_models.lua");
  script.stages = {
      escape_to_game(),
      type_line("the folder put on both fighters", "/ls hostile/world_player_models.lua kelmwide", [] {
        return std::string(get_player(0)->name) == "kelmwide" && std::string(get_player(1)->name) == "kelmwide";
      }),
      check("no model on any part", [] { EXPECT_EQ(models_on(), 0); }),
      {"Space plays a turn",
       [](int f) {
         if (f == 0) push_key(SDLK_SPACE);
         return get_game_state()->match_frame > 0;
       }},
      act_until("Ctrl+N loads the folder again", [] { push_key(SDLK_n, KMOD_LCTRL); },
                [] { return get_game_state()->match_frame == 0; }),
  };
  add_frames_and_a_screenshot("the frames keep coming");
  script.stages.push_back(type_line("the balls put on both fighters", "/ls hostile/world_player_models.lua kelmballs",
                                    [] { return models_on() == 2 * PARTS; }));
  script.stages.push_back({"and drawn", [](int f) { return f >= 5; }});
  run_script();
  EXPECT_TRUE(script.finished);
  expect_each_refused_once(program_stderr_, "kelmwide");
  EXPECT_EQ(count_of(program_stderr_, "custom/kelmballs/"), 0u) << program_stderr_;
}

// The same folder as the saved account's own: read at the start, again when the
// account's own files have arrived from the content host, and at the game Space
// starts.
TEST_F(PlayerModelsMainLoopTest, ASavedAccountsFolderOfWindowWideModelsLeavesTheFramesComing) {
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
      check("the own fighter wears none of them", [] {
        EXPECT_STREQ(get_player(0)->name, "orvan");
        EXPECT_EQ(models_on(), 0);
      }),
  };
  add_frames_and_a_screenshot("the frames keep coming");
  run_script();
  web.stop();
  EXPECT_TRUE(script.finished);
  expect_each_refused_once(program_stderr_, "orvan");
}

}  // namespace test_player_models_main_loop
