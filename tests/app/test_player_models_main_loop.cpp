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
#include "obj_model/obj_model.h"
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

// Each of the folder's 21 models refused once, by its file's name, with the area
// it fills, in printed (standard error) and in_chat; no other line about the
// folder.
void expect_each_refused_once(const std::string &printed, const std::string &in_chat, const std::string &name) {
  for (int k = 0; k < PARTS; k++) {
    const std::string file = "custom/" + name + "/" + body_enum_name(k) + ".obj";
    EXPECT_EQ(count_of(printed, "Model " + file + " covers "), 1u) << file << "\n" << printed;
    EXPECT_EQ(count_of(in_chat, "Model " + file + " covers "), 1u) << file << "\n" << in_chat;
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

// What players ordinarily make, on the 21 parts: the list's models on the first
// parts, fitted where they were made to be, the rest heads of 5000 triangles.
void write_ordinary_folder(const TempGameDir &dir, const std::string &name) {
  const std::vector<OrdinaryModel> models = ordinary_models();
  std::string item;
  for (int k = 0; k < PARTS; k++) {
    const size_t m = static_cast<size_t>(k);
    const std::string text = m < models.size() ? models[m].text : ball_obj(0.125, 50, 51);
    const bool fitted = m < models.size() && models[m].fitted > 0;
    ASSERT_TRUE(dir.write_file("custom/" + name + "/" + body_enum_name(k) + ".obj", text));
    item += "OBJ" + std::to_string(k) + " 0; 1 " + std::to_string(26 + k) + " 255 0 " + (fitted ? "1" : "0") + " 0 1\n";
  }
  ASSERT_TRUE(dir.write_file("custom/" + name + "/item.dat", item));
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
      {"Space plays a turn",
       [](int f) {
         if (f == 0) push_key(SDLK_SPACE);
         return get_game_state()->match_frame > 0;
       }},
      act_until("Ctrl+N starts a new game", [] { push_key(SDLK_n, KMOD_LCTRL); },
                [] { return get_game_state()->match_frame == 0; }),
  };
  add_frames_and_a_screenshot("the frames keep coming");
  script.stages.push_back(type_line("the ordinary folder put on both fighters",
                                    "/ls hostile/world_player_models.lua kelmmade",
                                    [] { return models_on() == 2 * PARTS; }));
  script.stages.push_back({"and drawn", [](int f) { return f >= 5; }});
  run_script();
  EXPECT_TRUE(script.finished);
  expect_each_refused_once(program_stderr_, said, "kelmwide");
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
      "Model custom/kelmdense/CHEST.obj of 1984 triangles would bring kelmdense's models to 264128 triangles, more "
      "than the 262144 triangles a fighter's models may hold\n";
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
      check("the own fighter wears none of them", [] {
        EXPECT_STREQ(get_player(0)->name, "orvan");
        EXPECT_EQ(models_on(), 0);
      }),
  };
  add_frames_and_a_screenshot("the frames keep coming");
  run_script();
  web.stop();
  EXPECT_TRUE(script.finished);
  expect_each_refused_once(program_stderr_, said, "orvan");
}

}  // namespace test_player_models_main_loop
