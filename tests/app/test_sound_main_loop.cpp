// A player's sounds through the real main loop under Xvfb: a saved account whose
// folder holds a sample at the bound a sample may cost in every row of the table,
// as a server could offer them one after another. The start-up loads the account's
// interface set from it, the account's own files arriving from the loopback
// content host load the sets again, and the local game that Space starts loads the
// own fighter's set from the same folder: the folder is read once, each refused
// sample said once, and the samples taken are converted once and held by both
// sets.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/online_config.h"
#include "audio/sample_loads.h"
#include "audio/sound.h"
#include "chat_lines.h"
#include "main_loop_script.h"
#include "net/online_status.h"
#include "sim/game_state.h"
#include "sim/records.h"
#include "support/fake_game_server.h"
#include "support/test_env.h"
#include "support/wav_bytes.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_sound_main_loop {

namespace {

namespace fs = std::filesystem;

class SoundMainLoopTest : public OnlineMainLoopTest {
 protected:
  void SetUp() override {
    OnlineMainLoopTest::SetUp();
    start_program(PLAIN_START_CONFIG);
  }
};

bool chat_holds(const std::string &text) {
  const std::vector<std::string> lines = chat_tab_lines(0);
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

}  // namespace

TEST_F(SoundMainLoopTest, ASavedAccountsFolderIsReadOnceAndItsRefusalsSaidOnce) {
  FakeGameServer web("fake_http_server.py", {});
  ASSERT_TRUE(web.start_script("for /cp/textures.php?username=orvan reply 200 # no textures\\n\n"
                               "for /cp/items.php?username=orvan reply 200 BELT 0;250\\n\n"))
      << web.errors();
  ASSERT_TRUE(dir_.write_file("km_login.dat", login_file_bytes("user orvan\r\npass p4ss\r\n")));
  ASSERT_TRUE(dir_.write_file("data/online.cfg", "contenthost \"127.0.0.1:" + std::to_string(web.port()) + "\"\n"));
  ASSERT_EQ(load_online_config(ONLINE_CONFIG_PATH), 0);
  // 8-bit mono at 1 kHz, converted to the most a sample may cost: four fill what a
  // set may take, the other 64 are refused.
  const uint32_t frames = static_cast<uint32_t>(WAV_COST_MAX_BYTES / 4 * 1000 / MIXER_RATE);
  const std::string at_the_bound = wav_bytes(pcm(1, 1000, 8, frames));
  for (const SoundRow &row : sound_table) {
    ASSERT_TRUE(dir_.write_file(std::string("custom/orvan/") + row.file, at_the_bound));
  }
  constexpr int TAKEN = 4;
  unsigned taken_length = 0;

  script.stages = {
      escape_to_game(),
      {"the account's own files arrive from the content host",
       [&](int) { return downloads_busy_count() == 0 && chat_holds("Download complete"); }},
      space_ends_demonstration(),
      {"the own fighter's samples are taken into both sets",
       [&](int f) {
         if (f == 0) EXPECT_STREQ(players[0].name, "orvan");
         if (sample_loads_held() != 0) return false;
         taken_length = sound_sample_length(0, 0);
         for (int row = 0; row < SOUND_COUNT; row++) {
           const bool own = row < TAKEN;
           for (const int set : {0, 2}) {
             EXPECT_EQ(sound_sample_length(set, row) == taken_length, own) << set << " " << row;
           }
         }
         return true;
       }},
  };
  run_script();
  web.stop();

  EXPECT_GT(taken_length, WAV_COST_MAX_BYTES - 512);
  EXPECT_LE(taken_length, WAV_COST_MAX_BYTES);
  EXPECT_EQ(count_of(program_stderr_, "load_custom_sound: "), static_cast<size_t>(SOUND_COUNT - TAKEN))
      << program_stderr_;
  for (int row = TAKEN; row < SOUND_COUNT; row++) {
    EXPECT_EQ(count_of(program_stderr_, std::string("load_custom_sound: custom/orvan/") + sound_table[row].file +
                                            " refused: the fighter's own sounds would pass"),
              1u)
        << sound_table[row].file;
  }
}

}  // namespace test_sound_main_loop
