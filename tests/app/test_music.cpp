// The music player over the real mixer on SDL's dummy driver. The tracks are short
// WAV files whose names contain "ogg" (a_ogg.wav): the music stream decides the
// format by the file, so a WAV plays like the game's Ogg Vorbis tracks, and no
// encoder is needed to make them. The fixture holds the mixer's thread still
// (mixer_) whenever a test reads what a call did: a 10 ms track cannot end under a
// check, on a machine however busy. Every track change lets it go, waits for it to
// report the real end of the track, holds it again and lets music_poll make the
// change.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/client_main.h"
#include "audio/music.h"
#include "net/account.h"
#include "options/options.h"
#include "sound_test_env.h"
#include "support/hang_limit.h"

namespace {

namespace fs = std::filesystem;

// The mixer's thread, watched: the post-mix hook runs at the end of every buffer it
// mixes, after the music's end hook; each one wakes the test that waits.
std::mutex mix_mutex;
std::condition_variable mix_done;
int mixes_done;

void count_mix(void *, Uint8 *, int) {
  {
    std::lock_guard<std::mutex> lock(mix_mutex);
    mixes_done++;
  }
  mix_done.notify_all();
}

// Waits, after each buffer the mixer's thread mixes, until done() holds. The limit
// only catches a mixer that stopped: a buffer takes 11 ms of sound in the tests
// (support/mixer_chunk.h).
bool after_mixes_until(const std::function<bool()> &done) {
  std::unique_lock<std::mutex> lock(mix_mutex);
  return mix_done.wait_for(lock, std::chrono::seconds(TEST_HANG_SECONDS), done);
}

// The end of the track playing, as the mixer's thread reports it.
bool track_ends() { return after_mixes_until([] { return music_finish_pending() != 0; }); }

// Two whole buffers more of a mixer let go: whatever its thread would do with the
// music the game left it, it has done.
bool two_buffers_mixed() {
  int start = 0;
  {
    std::lock_guard<std::mutex> lock(mix_mutex);
    start = mixes_done;
  }
  return after_mixes_until([start] { return mixes_done >= start + 2; });
}

class MusicTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    if (HasFatalFailure()) return;
    Mix_SetPostMix(count_mix, nullptr);
  }
  void TearDown() override {
    Mix_SetPostMix(nullptr, nullptr);
    SoundTest::TearDown();
  }
  // Three tracks of ms milliseconds in custom/<folder>, and the playlist order the
  // directory gives.
  std::vector<std::string> three_tracks(const char *folder, int ms = 10) {
    for (const char *name : {"a_ogg.wav", "b_ogg.wav", "c_ogg.wav"}) {
      write_track(fs::path("custom") / folder / name, ms, 440);
    }
    EXPECT_EQ(music_scan_folder(folder), 3);
    return {music_track_name(0), music_track_name(1), music_track_name(2)};
  }
  std::string path_of(const char *folder, const std::string &track) {
    return std::string("custom/") + folder + "/" + track;
  }
  // The held mixer plays the track to its end and reports it; held again, the
  // change follows, and the next track waits, unplayed, for the test's checks.
  void finish_track() {
    mixer_->release();
    const bool ended = track_ends();
    mixer_->hold();
    ASSERT_TRUE(ended) << "no end of " << music_current_path();
    EXPECT_EQ(music_poll(), 1);
    EXPECT_EQ(music_finish_pending(), 0);
  }
  // The held mixer mixes two whole buffers (two_buffers_mixed) and is held again.
  bool two_more_mixes() {
    mixer_->release();
    const bool mixed = two_buffers_mixed();
    mixer_->hold();
    return mixed;
  }
};

TEST_F(MusicTest, NormalModePlaysTheFolderInDirectoryOrderAndStartsOver) {
  const std::vector<std::string> t = three_tracks("me");
  ASSERT_EQ(music_init("me"), 0);
  EXPECT_STREQ(music_folder(), "me");
  EXPECT_EQ(music_current_index(), 0);
  EXPECT_EQ(music_next_index(), 1);
  EXPECT_EQ(music_current_path(), path_of("me", t[0]));
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  EXPECT_EQ(Mix_VolumeMusic(-1), 40);

  for (int expected : {1, 2, 0, 1}) {
    finish_track();
    EXPECT_EQ(music_current_index(), expected);
    EXPECT_EQ(music_current_path(), path_of("me", t[expected]));
  }
}

TEST_F(MusicTest, TrackEndIsReportedByTheMixerThreadAndOnlyFlagged) {
  write_track("custom/me/only_ogg.wav", 10, 660);
  ASSERT_EQ(music_init("me"), 0);
  EXPECT_EQ(music_finish_pending(), 0);
  mixer_->release();
  ASSERT_TRUE(track_ends());
  mixer_->hold();
  // The change waits for the main loop.
  EXPECT_EQ(music_current_index(), 0);
  EXPECT_EQ(music_next_index(), 1);
  EXPECT_EQ(music_poll(), 1);
  EXPECT_EQ(music_poll(), 0);
  EXPECT_EQ(music_next_index(), 1);  // 1 clamped to 0, played, then 1 again
  EXPECT_EQ(Mix_PlayingMusic(), 1);
}

TEST_F(MusicTest, RepeatModeRepeatsTheTrackAtNext) {
  three_tracks("me");
  ASSERT_EQ(music_init("me"), 0);
  music_set_mode(MUSIC_REPEAT);
  for (int i = 0; i < 3; i++) {
    finish_track();
    EXPECT_EQ(music_current_index(), 1);
    EXPECT_EQ(music_next_index(), 1);
  }
}

TEST_F(MusicTest, RandomModeWithOneTrackPlaysItEachTime) {
  write_track("custom/me/solo_ogg.wav", 10, 550);
  ASSERT_EQ(music_init("me"), 0);
  music_set_mode(MUSIC_RANDOM);
  for (int i = 0; i < 3; i++) {
    finish_track();
    EXPECT_EQ(music_current_index(), 0);
    EXPECT_STREQ(music_current_path(), "custom/me/solo_ogg.wav");
  }
}

TEST_F(MusicTest, RandomModeNeverDrawsTheTrackJustStarted) {
  three_tracks("me");
  music_set_mode(MUSIC_RANDOM);
  music_scan_folder("me");
  for (int i = 0; i < 30; i++) {
    EXPECT_EQ(music_play_random(), 0);
    const int started = music_current_index();
    const int drawn = music_next_index() >= 3 ? 0 : music_next_index();
    EXPECT_NE(drawn, started) << i;
  }
  music_scan_folder("nobody");
  EXPECT_EQ(music_play_random(), 1);
}

TEST_F(MusicTest, StopAndChangesByHandStartNoExtraTrack) {
  // The mixer is held: no track ends by itself until the stop.
  three_tracks("me");
  ASSERT_EQ(music_init("me"), 0);

  // A change by hand halts the track playing: that is no end of a track.
  music_next();
  EXPECT_EQ(music_current_index(), 1);
  EXPECT_EQ(music_finish_pending(), 0);
  EXPECT_EQ(music_poll(), 0);
  EXPECT_EQ(music_current_index(), 1);

  music_stop();
  EXPECT_EQ(Mix_PlayingMusic(), 0);
  EXPECT_EQ(music_finish_pending(), 0);
  // Nor does the mixer's thread, let go, report the stopped track's end later.
  ASSERT_TRUE(two_more_mixes());
  EXPECT_EQ(music_poll(), 0);
  EXPECT_EQ(Mix_PlayingMusic(), 0);
  EXPECT_EQ(music_current_index(), 1);
}

// Stepping back from the first track leaves `next` at -1; the change after that
// plays the last track, so that stepping back goes round.
TEST_F(MusicTest, PreviousFromTheFirstTrackGoesRoundToTheLast) {
  three_tracks("me");
  ASSERT_EQ(music_init("me"), 0);  // plays 0, next 1
  music_previous();                // plays 1, next 0
  EXPECT_EQ(music_current_index(), 1);
  music_previous();  // plays 0, next -1
  EXPECT_EQ(music_current_index(), 0);
  EXPECT_EQ(music_next_index(), -1);
  music_next();  // the last track
  EXPECT_EQ(music_current_index(), 2);
  EXPECT_EQ(music_next_index(), 3);
  music_next();
  EXPECT_EQ(music_current_index(), 0);

  // The finished hook takes the same way.
  music_previous();
  music_previous();
  ASSERT_EQ(music_next_index(), -1);
  finish_track();
  EXPECT_EQ(music_current_index(), 2);
}

TEST_F(MusicTest, VolumeIsClampedAndReachesTheMixerOnlyWithSoundOn) {
  set_music_volume(200);
  EXPECT_EQ(music_volume(), 128);
  EXPECT_EQ(Mix_VolumeMusic(-1), 128);
  set_music_volume(-5);
  EXPECT_EQ(music_volume(), 0);
  EXPECT_EQ(Mix_VolumeMusic(-1), 0);
  sound_off();
  set_music_volume(50);
  EXPECT_EQ(music_volume(), 50);
  EXPECT_EQ(Mix_VolumeMusic(-1), 0);
  EXPECT_EQ(music_max_volume(), 128);
}

TEST_F(MusicTest, EmptyFoldersFallBackToTheBuiltInNames) {
  fs::create_directories("custom/me");
  fs::create_directories("custom/kelm");
  write_track("custom/ziz/z_ogg.wav", 10, 440);
  ASSERT_EQ(music_init("me"), 0);
  EXPECT_STREQ(music_folder(), "ziz");
  EXPECT_STREQ(music_current_path(), "custom/ziz/z_ogg.wav");

  music_reset();
  fs::remove_all("custom/ziz");
  testing::internal::CaptureStderr();
  EXPECT_EQ(music_init("me"), -1);
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(music_folder(), "divir");
  EXPECT_EQ(music_current_index(), -1);
  EXPECT_EQ(Mix_PlayingMusic(), 0);
}

TEST_F(MusicTest, FolderNamesMustBeSafeAndConsolePathsStayInTheGameDirectory) {
  write_track("outside/t_ogg.wav", 10, 440);
  write_track("custom/me/a_ogg.wav", 10, 440);
  for (const char *name : {"../outside", "me/../../outside", "/tmp", "", ".hidden", "a b"}) {
    EXPECT_EQ(music_scan_folder(name), 0) << name;
    EXPECT_EQ(music_play_folder(name), 1) << name;  // a folder without tracks
    EXPECT_EQ(Mix_PlayingMusic(), 0) << name;
  }
  EXPECT_EQ(music_play_file("custom/me/a_ogg.wav"), 0);
  EXPECT_STREQ(music_current_path(), "custom/me/a_ogg.wav");
  EXPECT_EQ(music_current_index(), -1);  // the index fields stay

  struct Case {
    const char *path;
    const char *message;
  };
  for (const Case &c :
       {Case{"../outside/t_ogg.wav", "Unable to load music file ../outside/t_ogg.wav\n"},
        Case{"/etc/passwd", "Unable to load music file /etc/passwd\n"},
        Case{nullptr, "Unable to load music file \n"}}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(music_play_file(c.path), 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_STREQ(music_current_path(), "");
  }
}

TEST_F(MusicTest, UnloadableTrackIsNamedAndLeavesThePlayerSilent) {
  fs::create_directories("custom/me");
  std::ofstream("custom/me/bad_ogg.txt") << "not music";
  ASSERT_EQ(music_scan_folder("me"), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(music_play_next_index(), 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Unable to load music file custom/me/bad_ogg.txt\n");
  EXPECT_EQ(Mix_PlayingMusic(), 0);
  EXPECT_STREQ(music_current_path(), "");
  ASSERT_TRUE(two_more_mixes());
  EXPECT_EQ(music_poll(), 0);
}

TEST_F(MusicTest, SoundOffOnlyEmptiesThePathPlaying) {
  write_track("custom/me/a_ogg.wav", 10, 440);
  ASSERT_EQ(music_init("me"), 0);
  ASSERT_STREQ(music_current_path(), "custom/me/a_ogg.wav");
  sound_off();
  EXPECT_EQ(music_play_next_index(), 2);
  EXPECT_STREQ(music_current_path(), "");
  EXPECT_EQ(music_current_index(), 0);
  // music_stop needs sound on, like every other mixer call.
  music_stop();
  sound_on();
  music_stop();
  EXPECT_EQ(Mix_PlayingMusic(), 0);
}

TEST_F(MusicTest, NamesOfTracksAndModes) {
  three_tracks("me");
  EXPECT_EQ(music_track_count(), 3);
  EXPECT_STREQ(music_track_name(3), "none");
  EXPECT_STREQ(music_track_name(-1), "none");
  EXPECT_STRNE(music_track_name(2), "none");
  const char *names[] = {"normal", "random", "repeat", "unknown", "unknown"};
  const int modes[] = {0, 1, 2, 3, -1};
  for (int i = 0; i < 5; i++) {
    music_set_mode(modes[i]);
    EXPECT_STREQ(music_mode_name(), names[i]);
  }
  // An unknown mode changes nothing at the end of a track.
  music_set_mode(7);
  music_finished();
  EXPECT_EQ(music_current_index(), -1);
}

// The start-up callback: the first replay, sound on, then the music of the user's
// folder when option "music" is on.
TEST_F(MusicTest, StartUpSwitchesSoundOnAndStartsTheUsersMusic) {
  write_track("custom/marun/theme_ogg.wav", 10, 440);
  set_login_user("Marun");
  struct Case {
    int option;
    const char *path;
  };
  for (const Case &c : {Case{0, ""}, Case{1, "custom/marun/theme_ogg.wav"}}) {
    music_reset();
    sound_off();
    set_option(OPTION_MUSIC, c.option);
    testing::internal::CaptureStderr();
    start_replays_and_sound();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(sound_enabled, 1);
    EXPECT_STREQ(music_current_path(), c.path) << c.option;
  }
  set_login_user("");
  reset_options();
}

}  // namespace
