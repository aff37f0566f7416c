// What a download must be before it replaces a file, with the game's own readers
// in the downloads' checks as the game installs them (the TGA reader and the model
// loader of render, the mixer's loader of audio), against the loopback web service
// (tests/fakes/fake_http_server.py): a file the game ships is never replaced nor a
// file added beside it, and a texture or a sound that its reader refuses never
// takes the place of the old file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "net/downloader.h"
#include "net/downloads.h"
#include "obj_model/obj_model.h"
#include "render/fighter_textures.h"
#include "render/texture.h"
#include "sim/util.h"
#include "sim/world.h"
#include "support/download_env.h"
#include "support/obj_bytes.h"
#include "support/player_folders.h"
#include "support/tga_bytes.h"
#include "support/wav_bytes.h"

namespace test_download_checks {

namespace {

int hook_calls;
void count_hook(int, int, int) { hook_calls++; }

class DownloadChecksTest : public DownloadQueueTest {
 protected:
  void SetUp() override {
    DownloadQueueTest::SetUp();
    saved_checks_ = download_checks;
    // The game's own readers, as their libraries install them.
    download_checks.texture_readable = downloaded_texture_readable;
    download_checks.sound_refusal = downloaded_sound_refusal;
    download_checks.model_refusal = downloaded_model_refusal;
    hook_calls = 0;
    downloads_finished_hook = count_hook;
  }
  void TearDown() override {
    DownloadQueueTest::TearDown();
    download_checks = saved_checks_;
  }

  DownloadChecks saved_checks_{};
};

}  // namespace

// Each offer of a player's file: what the target holds afterwards, the line on
// stderr and whether the queue reported a file. The old file stays whole whenever
// the new one is refused.
TEST_F(DownloadChecksTest, TexturesAndSoundsReplaceAFileOnlyWhenTheirReaderTakesThem) {
  const std::string good_tga = tga_bytes(4, 4);
  const std::string good_wav = track_bytes(5, 440);
  const WavShape low_rate = pcm(1, 8000, 8, 100000);
  WavShape lying;
  lying.data_bytes = 100;
  lying.claimed = 8000000;
  const std::string old = "old file";
  struct Case {
    const char *name;
    std::string target;
    std::string body;
    bool replaced;
    std::string printed;  // after "download of <target> from 127.0.0.1 "
  };
  const Case cases[] = {
      {"a texture", "custom/orvan/head.tga", good_tga, true, ""},
      {"no TGA", "custom/orvan/head.tga", std::string(100, 'k'), false, "refused: it is no texture the game reads"},
      {"an HTML page", "custom/orvan/head.tga", "<html>offline</html>", false,
       "refused: it is no texture the game reads"},
      // Its header alone: the sides are refused before anything is decoded.
      {"past its sides", "custom/orvan/head.tga", tga_bytes(2 * DOWNLOADED_TEXTURE_SIDE, 2 * DOWNLOADED_TEXTURE_SIDE).substr(0, 64),
       false, "refused: it is no texture the game reads"},
      {"cut short", "custom/orvan/head.tga", good_tga.substr(0, good_tga.size() - 1), false,
       "refused: it is no texture the game reads"},
      {"a sound", "custom/orvan/hit.wav", good_wav, true, ""},
      {"no WAV", "custom/orvan/hit.wav", std::string(100, 'k'), false, "refused: it is no sound the game plays"},
      {"a texture named as a sound", "custom/orvan/hit.wav", good_tga, false, "refused: it is no sound the game plays"},
      // 100 kB at 8 kHz, 8-bit mono: 2.2 MB at the device's 44100 Hz stereo.
      {"a sound too large to play", "custom/orvan/hit.wav", wav_bytes(low_rate), false,
       "refused: it is a sound too large to play (2205000 bytes once loaded for the mixer, past the 2097152 a sound "
       "may take)"},
      {"a sound whose data passes its end", "custom/orvan/hit.wav", wav_bytes(lying), false,
       "refused: it is no sound the game plays"},
      {"an Ogg stream named as a sound", "custom/orvan/hit.wav", "OggS" + std::string(200, 'k'), false,
       "refused: it is no sound the game plays"},
      {"a model", "custom/orvan/head.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", true, ""},
      {"a model that indexes outside its arrays", "custom/orvan/head.obj", "v 0 0 0\nf 1 2 9\n", false,
       "refused: it indexes outside its arrays"},
      // Past the bounds fitted to the smallest part too; the words of the file as it is.
      {"a model reaching farther than a body part's may", "custom/orvan/head.obj", obj_sliver(2e7), false,
       "refused: it reaches 20000000 m from its part, farther than the 1000000 m a body part's model may; the file's origin is the part's centre: export the model placed at the scene's origin (Blender: Clear Location, or its vertices moved there)"},
      {"a model of more triangles than a fighter's models may hold", "custom/orvan/head.obj",
       obj_dense_quads(OBJ_FIGHTER_TRIANGLES / 2 + 1), false,
       "refused: it holds more than the 262144 triangles a fighter's models may hold; a smaller model fits"},
      // Other kinds have no reader that refuses a file: an item file is taken as it comes.
      {"an item file", "custom/orvan/item.dat", "TEXT 0; orvan\n", true, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(dir_.write_file(c.target, old));
    hook_calls = 0;
    FakeGameServer web;
    web.fake = "fake_http_server.py";
    ASSERT_TRUE(web.start_script("reply 200 " + fake_text_of(c.body) + "\n")) << web.errors();
    queue(url_on(web, "/f") + " " + c.target + " 0");
    run_queue();
    EXPECT_EQ(dir_.read_file(c.target), c.replaced ? c.body : old);
    // The reader may say why first; the queue's line ends it.
    const std::string line = c.printed.empty() ? "" : "download of " + c.target + " from 127.0.0.1 " + c.printed + "\n";
    EXPECT_TRUE(printed.ends_with(line)) << printed;
    if (line.empty()) EXPECT_EQ(printed, "");
    EXPECT_EQ(hook_calls, c.replaced ? 1 : 0);
    EXPECT_EQ(temporary_files(), std::vector<std::string>{});
  }
}

// The default fighters' folders ship with the game: an offer of one of their files
// (the default fighter's head, a sound added beside it, a model), from a game
// server or a texture list, is refused when it is queued, with one line each, and
// nothing is asked of the host; the shipped file stays as it was.
TEST_F(DownloadChecksTest, NoDownloadWritesInAFolderTheGameShips) {
  const std::string shipped = tga_bytes(4, 4);
  ASSERT_TRUE(dir_.write_file("custom/kelm/head.tga", shipped));
  const std::string u = "http://127.0.0.1:@PORT@/x ";
  start_service("for /list reply 200 " + u + "custom/ziz/head.tga 0\\n" + u + "custom/Kelmko/flame.tga 0\\n" + u +
                "custom/divir/hand.obj 0\n");
  testing::internal::CaptureStderr();
  queue_offered_download((url("/x") + " custom/kelm/head.tga 0").c_str(), "127.0.0.1");
  queue_offered_download((url("/x") + " custom/kelm/hit.wav 0").c_str(), "127.0.0.1");
  const std::string queued = testing::internal::GetCapturedStderr();
  EXPECT_EQ(queued,
            "download refused: custom/kelm/head.tga lies in a folder the game ships\n"
            "download refused: custom/kelm/hit.wav lies in a folder the game ships\n");
  EXPECT_EQ(downloads_busy_count(), 0);
  queueDownloadLine((url("/list") + " custom.tmp 0").c_str());
  run_queue();
  EXPECT_EQ(printed,
            "download refused: custom/ziz/head.tga lies in a folder the game ships\n"
            "download refused: custom/Kelmko/flame.tga lies in a folder the game ships\n"
            "download refused: custom/divir/hand.obj lies in a folder the game ships\n");
  EXPECT_EQ(dir_.read_file("custom/kelm/head.tga"), shipped);
  EXPECT_FALSE(std::filesystem::exists("custom/kelm/hit.wav"));
  EXPECT_FALSE(std::filesystem::exists("custom/ziz"));
  web_.stop();
  EXPECT_EQ(split_lines(web_.requests()), std::vector<std::string>{"GET /list HTTP/1.1"});
}

// A folder of another name that leads to a shipped one, by a link inside the game
// folder or a chain of them, relative or by absolute path, is the shipped folder:
// the offer is refused when it is queued, with its line, and the host is not
// asked. The item file goes through as it does into the folder itself.
TEST_F(DownloadChecksTest, AFolderLinkedToAShippedOneIsShipped) {
  const std::string shipped = tga_bytes(4, 4);
  ASSERT_TRUE(dir_.write_file("custom/kelm/head.tga", shipped));
  ASSERT_TRUE(dir_.write_file("custom/ziz/head.tga", shipped));
  std::filesystem::create_directory_symlink("kelm", "custom/lnk");
  std::filesystem::create_directory_symlink("lnk", "custom/chain");
  std::filesystem::create_directory_symlink("../custom/./chain", "custom/round");
  std::filesystem::create_directory_symlink(std::filesystem::absolute("custom/ziz"), "custom/abs");
  start_service("reply 200 TEXT 0; kelm\\n\n");
  testing::internal::CaptureStderr();
  for (const char *target : {"custom/lnk/head.tga", "custom/chain/hit.wav", "custom/round/hand.obj", "custom/abs/icon.tga"}) {
    queue_offered_download((url("/x") + " " + target + " 0").c_str(), "127.0.0.1");
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "download refused: custom/lnk/head.tga lies in a folder the game ships\n"
            "download refused: custom/chain/hit.wav lies in a folder the game ships\n"
            "download refused: custom/round/hand.obj lies in a folder the game ships\n"
            "download refused: custom/abs/icon.tga lies in a folder the game ships\n");
  EXPECT_EQ(downloads_busy_count(), 0);
  queue_offered_download((url("/item") + " custom/chain/item.dat 0").c_str(), "127.0.0.1");
  run_queue();
  EXPECT_EQ(printed, "");
  EXPECT_EQ(dir_.read_file("custom/kelm/item.dat"), "TEXT 0; kelm\n");
  EXPECT_EQ(dir_.read_file("custom/kelm/head.tga"), shipped);
  web_.stop();
  EXPECT_EQ(split_lines(web_.requests()), std::vector<std::string>{"GET /item HTTP/1.1"});
}

// A link swapped in after the target was judged leads no write into a shipped
// folder: the transfer's file is made in the folder as it is opened then, and put
// in place in the folder as the rename opens it. The body waits at the fake's gate
// while the test swaps the link; the first case before any of it came (the
// temporary file not made yet), the second after its first byte, the temporary file
// moved along with the swap so that both names lead into the shipped folder.
TEST_F(DownloadChecksTest, ALinkSwappedInAfterTheCheckLeadsNowhereShipped) {
  const std::string shipped = tga_bytes(4, 4);
  ASSERT_TRUE(dir_.write_file("custom/kelm/head.tga", shipped));
  struct Case {
    const char *name;
    int first_bytes;  // of the body before the gate
  };
  for (const Case &c : {Case{"before the body", 0}, Case{"after its first byte", 1}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("custom/swap");
    std::filesystem::remove_all("custom/swap_was");
    ASSERT_TRUE(dir_.write_file("custom/swap/keep.txt", "a player's folder"));
    FakeGameServer web;
    const std::string staged = swap_at_the_gate(&web, "custom/swap/flame.dat", c.first_bytes, "kelm");
    if (!staged.empty()) {
      const std::string file = std::filesystem::path(staged).filename().string();
      std::filesystem::rename("custom/swap_was/" + file, "custom/kelm/" + file);
    }
    web.open_gate("go");
    run_queue();
    EXPECT_EQ(printed, "download of custom/swap/flame.dat from 127.0.0.1 refused: it lies in a folder the game ships\n");
    EXPECT_EQ(dir_.read_file("custom/kelm/head.tga"), shipped);
    std::vector<std::string> in_kelm;
    for (const auto &e : std::filesystem::directory_iterator("custom/kelm")) in_kelm.push_back(e.path().filename());
    EXPECT_EQ(in_kelm, std::vector<std::string>{"head.tga"});
    EXPECT_EQ(temporary_files(), std::vector<std::string>{});
    std::filesystem::remove("custom/swap");
  }
}

// The checks themselves, on files in the game folder: a texture decodes within
// the largest side a downloaded one may have (and with the reader's own rules:
// square, a power of two), a sound loads (the mixer closed here: SDL's WAV reader
// judges, as it does with the mixer open), a model loads as a fighter's.
TEST_F(DownloadChecksTest, ReadersJudgeTheFileAsTheGameWouldReadIt) {
  const int side = DOWNLOADED_TEXTURE_SIDE;
  const std::pair<std::string, bool> textures[] = {
      {tga_bytes(4, 4), true},
      {tga_bytes(side, side), true},
      {tga_bytes(2 * side, 2 * side).substr(0, 64), false},
      {tga_bytes(4, 8), false},
      {tga_bytes(3, 3), false},
      {"", false},
      {std::string(100, 'k'), false},
  };
  testing::internal::CaptureStderr();
  for (const auto &[bytes, readable] : textures) {
    ASSERT_TRUE(dir_.write_file("custom/orvan/t.tga", bytes));
    EXPECT_EQ(downloaded_texture_readable("custom/orvan/t.tga"), readable) << bytes.size() << " bytes";
  }
  EXPECT_FALSE(downloaded_texture_readable("custom/orvan/none.tga"));
  const std::pair<std::string, bool> sounds[] = {
      {track_bytes(5, 440), true},
      {track_bytes(5, 440).substr(0, 20), false},
      {std::string(100, 'k'), false},
      {tga_bytes(4, 4), false},
  };
  for (const auto &[bytes, readable] : sounds) {
    ASSERT_TRUE(dir_.write_file("custom/orvan/s.wav", bytes));
    EXPECT_EQ(downloaded_sound_refusal("custom/orvan/s.wav") == nullptr, readable) << bytes.size() << " bytes";
  }
  EXPECT_STREQ(downloaded_sound_refusal("custom/orvan/none.wav"), "it is no sound the game plays");
  // A model as a fighter's is loaded: within what a fighter's models may hold,
  // every index inside its arrays, within a body part's bounds; the loader's words
  // on the model say why not.
  static_assert(OBJ_FIGHTER_TRIANGLES == 262144, "the words below");
  const std::pair<std::string, const char *> models[] = {
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", nullptr},
      {ball_obj(0.06), nullptr},
      {ball_obj(0.125, 100, 101, false), nullptr},
      // A head of 20 000 triangles as a modelling tool exports it (1.7 MiB).
      {obj_exported_ball(0.125, 100, 100), nullptr},
      {"v 0 0 0\nf 1 2 9\n", "it indexes outside its arrays"},
      {obj_dense_quads(OBJ_FIGHTER_TRIANGLES / 2 + 1),
       "it holds more than the 262144 triangles a fighter's models may hold; a smaller model fits"},
      // 24 m^2 drawn as it is, but within the bound fitted to a part.
      {"v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
       "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 4 8 7 3\nf 1 5 8 4\nf 2 3 7 6\n",
       nullptr},
      // Past the bound even fitted to the smallest part (0.1 m): said as it is.
      {obj_sliver(3e7), "it reaches 30000000 m from its part, farther than the 1000000 m a body part's model may; the file's origin is the part's centre: export the model placed at the scene's origin (Blender: Clear Location, or its vertices moved there)"},
  };
  for (const auto &[bytes, refusal] : models) {
    ASSERT_TRUE(dir_.write_file("custom/orvan/m.obj", bytes));
    const char *why = downloaded_model_refusal("custom/orvan/m.obj");
    EXPECT_STREQ(why, refusal) << bytes.size() << " bytes";
  }
  EXPECT_STREQ(downloaded_model_refusal("custom/orvan/none.obj"), "it is no model the game reads");
  testing::internal::GetCapturedStderr();
}

// The rule is the default fighters' names (fighter_slots), in any case, as the
// folder right below custom/, for every file there but the item file; a player's
// folder that only starts with one is a player's.
TEST(DownloadShippedFolders, TheDefaultFightersFoldersOnly) {
  for (const FighterSlot &slot : fighter_slots) {
    const std::string path = std::string("custom/") + slot.name + "/head.tga";
    EXPECT_EQ(download_target_shipped(path.c_str()), 1) << path;
    EXPECT_EQ(download_target_allowed(path.c_str()), 0) << path;
  }
  const std::pair<const char *, int> cases[] = {
      {"custom/KELM/head.tga", 1}, {"custom/kelm/new.obj", 1}, {"custom/kelmx/head.tga", 0},
      {"custom/kelm.tga", 0},      {"custom/orvan/kelm.tga", 0}, {"custom.tmp", 0},
      {"data/flames.dat", 0},      {"kelm/head.tga", 0},
      // The item file is a player's record, which the game writes there itself.
      {"custom/kelm/item.dat", 0},
  };
  for (const auto &[path, shipped] : cases) EXPECT_EQ(download_target_shipped(path), shipped) << path;
}

}  // namespace test_download_checks
