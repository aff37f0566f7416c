// Sound effects over the real mixer on SDL's dummy driver: the player and its
// guards, the cue rules of a simulation frame (read from the log of effects that
// reached the mixer and from the replay sound events), the interface and match
// sounds, loading the sets from the folders, a local game that sounds its blows,
// and the synthesised samples of the game directory.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/sim_events_install.h"
#include "audio/sound.h"
#include "cosmetics/cosmetics.h"
#include "files/mods_replays.h"
#include "net/account.h"
#include "sim/blood.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/events.h"
#include "sim/joints.h"
#include "match/new_game.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "match/step_frame.h"
#include "sim/step.h"
#include "match/turn_cycle.h"
#include "sim/turns.h"
#include "sim/util.h"
#include "sound_test_env.h"

namespace {

namespace fs = std::filesystem;

std::string file_bytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void set_frame(int f) { get_game_state()->match_frame = f; }

// ---- the player ----

TEST_F(SoundTest, SwitchedOffCategoryRecordsNothingAndVolumeZeroRecordsButIsSilent) {
  load_sets();
  set_frame(12);

  sound_category_table[SOUND_CAT_grip].enabled = 0;
  play_grip_sound(0);
  EXPECT_TRUE(played().empty());
  EXPECT_TRUE(recorded().empty());
  sound_category_table[SOUND_CAT_grip].enabled = 1;

  effects_volume = 0;
  EXPECT_EQ(get_effects_volume(), 0);
  play_grip_sound(0);
  EXPECT_TRUE(played().empty());
  EXPECT_EQ(recorded(), (std::vector<Recorded>{{12, 0, 0, SOUND_GRIP, 1, 1.0f}}));

  // Sound off: nothing reaches the player, so nothing is recorded either.
  forget();
  effects_volume = 128;
  sound_off();
  EXPECT_EQ(get_effects_volume(), 0);
  play_grip_sound(1);
  EXPECT_TRUE(recorded().empty());
  sound_on();
  play_grip_sound(1);
  EXPECT_EQ(played(), (std::vector<Played>{{1, 1, SOUND_GRIP, 0, 128}}));
  EXPECT_EQ(recorded(), (std::vector<Recorded>{{12, 1, 1, SOUND_GRIP, 1, 1.0f}}));
}

TEST_F(SoundTest, BusyChannelDropsAnEffectWithoutInterruptAndGivesWayToOneWith) {
  load_sets();
  play_sound_ex(2, 5, 49, 1, 1, 0, 1.0f);  // the slow-down, looping
  ASSERT_EQ(Mix_Playing(5), 1);
  Mix_Chunk *looping = Mix_GetChunk(5);
  ASSERT_NE(looping, nullptr);

  play_sound_ex(2, 5, SOUND_MENU_CLICK, 0, 0, 0, 1.0f);
  EXPECT_EQ(Mix_GetChunk(5), looping);
  play_sound_ex(2, 5, SOUND_MENU_CLICK, 1, 0, 0, 0.5f);
  EXPECT_NE(Mix_GetChunk(5), looping);
  EXPECT_EQ(played(), (std::vector<Played>{{2, 5, 49, -1, 128}, {2, 5, SOUND_MENU_CLICK, 0, 64}}));
  EXPECT_EQ(Mix_Volume(5, -1), 64);
}

TEST_F(SoundTest, AddressesOutsideTheSetsRowsAndChannelsNeitherPlayNorRecord) {
  load_sets();
  struct Case {
    int set, channel, sound;
  };
  for (const Case &c : {Case{3, 0, 0}, Case{-1, 0, 0}, Case{0, 8, 0}, Case{0, -2, 0},
                        Case{0, 0, 68}, Case{0, 0, -1}, Case{2, 7, 1000}}) {
    play_sound(c.set, c.channel, c.sound, 1, 1);
    play_sound_scaled(c.set, c.channel, c.sound, 1, 0, 1, 1.0f);
    play_sound_ex(c.set, c.channel, c.sound, 1, 0, 1, 1.0f);
    EXPECT_TRUE(played().empty()) << c.set << " " << c.channel << " " << c.sound;
    EXPECT_TRUE(recorded().empty()) << c.set << " " << c.channel << " " << c.sound;
  }
  // The edges themselves play.
  play_sound(2, 7, SOUND_COUNT - 1, 1, 0);
  play_sound(0, 0, 0, 1, 0);
  EXPECT_EQ(played().size(), 2u);
}

// "Any free channel" sets the volume of the channel the mixer chose, not of all.
TEST_F(SoundTest, AnyFreeChannelTakesTheVolumeAloneAndTheSwitchesSetChannels) {
  load_sets();
  Mix_Volume(-1, 100);
  play_sound_ex(2, -1, SOUND_MENU_CLICK, 1, 0, 0, 0.25f);
  ASSERT_EQ(sound_play_log_count(), 1);
  const int chosen = sound_play_log_entry(0)->played_on;
  ASSERT_GE(chosen, 0);
  EXPECT_EQ(Mix_Volume(chosen, -1), 32);
  for (int c = 0; c < SOUND_CHANNEL_COUNT; c++) {
    if (c != chosen) {
      EXPECT_EQ(Mix_Volume(c, -1), 100) << c;
    }
  }

  set_effects_volume(77);
  for (int c = 0; c < SOUND_CHANNEL_COUNT; c++) EXPECT_EQ(Mix_Volume(c, -1), 77) << c;
  set_channel_volume_scaled(3, 0.5f);
  EXPECT_EQ(Mix_Volume(3, -1), 38);
  set_channel_volume(4, 11);
  EXPECT_EQ(Mix_Volume(4, -1), 11);
  sound_off();
  set_effects_volume(50);
  set_channel_volume(4, 99);
  EXPECT_EQ(effects_volume, 50);
  EXPECT_EQ(Mix_Volume(0, -1), 77);
  EXPECT_EQ(Mix_Volume(4, -1), 11);
}

// Once the device is closed (the game's end, a window that closed it; a test that
// opened its own), an effect is still recorded for the replay but reaches no
// channel, the volumes are only kept and no music track opens: a closed mixer's
// channels are gone.
TEST_F(SoundTest, AClosedMixerIsNeitherAskedNorPlayedOn) {
  load_sets();
  close_audio_device();
  ASSERT_EQ(audio_device_is_open(), 0);
  play_sound_ex(2, 5, SOUND_MENU_CLICK, 0, 0, 1, 1.0f);
  play_sound_ex(2, -1, SOUND_MENU_CLICK, 1, 0, 0, 1.0f);
  EXPECT_TRUE(played().empty());
  EXPECT_EQ(recorded().size(), 1u);
  set_effects_volume(60);
  set_channel_volume(3, 10);
  EXPECT_EQ(effects_volume, 60);
  EXPECT_EQ(music_play_file("data/music/none.ogg"), 2);  // no track opens either
  testing::internal::CaptureStderr();
  open_audio_device();
  testing::internal::GetCapturedStderr();
}

// The device's closer ends a player's samples still in conversion before the
// device: the worker holds nothing, the game's own keep the slots, and no later
// frame changes them.
TEST_F(SoundTest, ClosingTheDeviceEndsTheConversionsFirst) {
  fs::create_directories("custom/orvan");
  for (const char *file : {"pain1.wav", "pain2.wav", "pain3.wav"}) {
    fs::copy_file("data/sounds/trigger1.wav", fs::path("custom/orvan") / file);
  }
  const unsigned pain1 = decoded_length("data/sounds/pain1.wav");
  ASSERT_EQ(load_custom_sound(0, "orvan", 0), 0);
  close_audio_device();
  EXPECT_EQ(sample_loads_held(), 0);
  poll_sound_loads();
  EXPECT_EQ(sound_sample_length(0, 0), pain1);
  testing::internal::CaptureStderr();
  open_audio_device();
  testing::internal::GetCapturedStderr();
  poll_sound_loads();
  EXPECT_EQ(sound_sample_length(0, 0), pain1);
}

// The world built again while a fighter's samples convert (its records released
// and built anew) keeps the set's work: the player's sample still takes its slot.
TEST_F(SoundTest, AWorldBuiltAgainKeepsTheSetsSamplesInConversion) {
  fs::create_directories("custom/orvan");
  fs::copy_file("data/sounds/trigger1.wav", "custom/orvan/pain1.wav");
  ASSERT_EQ(load_custom_sound(0, "orvan", 0), 0);
  reset_simulation();
  take_sound_loads();
  EXPECT_EQ(sound_sample_length(0, 0), decoded_length("data/sounds/trigger1.wav"));
}

// A downloaded sound is judged alike with the mixer open and closed, by its header
// and SDL's WAV reader, which the mixer reads a RIFF file with: a WAV loads; bytes
// that are no sound, a WAV cut short in its header, or one past what a sound may
// cost, do not. Nothing is converted either way.
TEST_F(SoundTest, DownloadedSoundsAreJudgedAlikeWithTheMixerOpenOrClosed) {
  const WavShape low_rate = pcm(1, 1000, 8, 12000);
  const std::pair<std::string, bool> cases[] = {
      {track_bytes(5, 440), true},
      {track_bytes(5, 440).substr(0, 20), false},
      {std::string(100, 'k'), false},
      {wav_bytes(low_rate), false},
  };
  for (const bool open : {true, false}) {
    if (!open) close_audio_device();
    ASSERT_EQ(mixer_is_open() != 0, open);
    for (const auto &[bytes, readable] : cases) {
      std::filesystem::create_directories("custom/orvan");
      std::ofstream("custom/orvan/hit.wav", std::ios::binary) << bytes;
      EXPECT_EQ(downloaded_sound_refusal("custom/orvan/hit.wav") == nullptr, readable)
          << bytes.size() << " bytes, mixer " << (open ? "open" : "closed");
    }
  }
  testing::internal::CaptureStderr();
  open_audio_device();
  testing::internal::GetCapturedStderr();
}

TEST_F(SoundTest, DeviceMarkedUnavailableStaysSilentForGood) {
  mark_audio_unavailable();
  EXPECT_EQ(sound_enabled, 0);
  sound_on();
  EXPECT_EQ(sound_enabled, 0);
  EXPECT_EQ(load_custom_sound(0, "kelm", 0), 1);
  EXPECT_EQ(sound_sample_length(0, 0), 0u);
  audio_unavailable = 0;
}

TEST_F(SoundTest, LogKeepsTheLatestEffectsUpToItsSize) {
  load_sets();
  struct Case {
    int plays;
    int count;
    int oldest_volume;
  };
  constexpr int N = SOUND_PLAY_LOG_SIZE;
  for (const Case &c : {Case{N - 1, N - 1, 1}, Case{N, N, 1}, Case{N + 1, N, 2}}) {
    forget();
    for (int i = 1; i <= c.plays; i++) {
      play_sound_ex(2, -1, SOUND_MENU_CLICK, 1, 0, 0, static_cast<float>(i) / 128.0f);
    }
    EXPECT_EQ(sound_play_log_count(), c.count) << c.plays;
    EXPECT_EQ(sound_play_log_entry(0)->volume, c.oldest_volume) << c.plays;
    EXPECT_EQ(sound_play_log_entry(c.count - 1)->volume, c.plays) << c.plays;
    EXPECT_EQ(sound_play_log_entry(c.count), nullptr);
    EXPECT_EQ(sound_play_log_entry(-1), nullptr);
  }
}

// Cached playback plays a frame's track again in order, at the recorded share of the
// effects volume, never looped and never recorded a second time.
TEST_F(SoundTest, ReplayPlaybackPlaysAFramesTrackInOrderWithoutRecordingIt) {
  load_sets();
  alloc_sound_events();
  record_sound_event(30, 2, -1, SOUND_MENU_CLICK, 1, 0.5f);
  record_sound_event(30, 1, 1, SOUND_GRIP, 1, 1.0f);
  record_sound_event(30, 0, 2, SOUND_GRIP, 1, 0.0f);  // recorded though silent
  sound_play_log_clear();
  play_sound_events(30);
  EXPECT_EQ(played(), (std::vector<Played>{{2, -1, SOUND_MENU_CLICK, 0, 64}, {1, 1, SOUND_GRIP, 0, 128}}));
  EXPECT_EQ(recorded().size(), 3u);  // only the three of the match
  sound_play_log_clear();
  for (const int n : {31, -1, 4198}) play_sound_events(n);
  free_sound_events();
  play_sound_events(30);
  EXPECT_TRUE(played().empty());
}

TEST(SoundEvents, KeepSixtyFourEventsOfTheLatestFrame) {
  for (int n : {63, 64, 65}) {
    clear_sound_events();
    for (int i = 0; i < n; i++) record_sound_event(9, 0, 1, i % SOUND_COUNT, 1, 0.5f);
    EXPECT_EQ(sound_event_count(), n < 64 ? n : 64) << n;
    EXPECT_EQ(sound_event_at(63) ? sound_event_at(63)->sound : -1, n < 64 ? -1 : 63) << n;
    EXPECT_EQ(sound_event_at(64), nullptr);
  }
  // The next frame starts afresh.
  record_sound_event(10, 1, 2, 3, 0, 1.0f);
  ASSERT_EQ(sound_event_count(), 1);
  EXPECT_EQ(sound_event_at(0)->frame, 10);
  EXPECT_EQ(sound_event_at(0)->set, 1);
  clear_sound_events();
  EXPECT_EQ(sound_event_count(), 0);
}

// ---- cues ----

TEST_F(SoundTest, InjuryRiseOfNineThousandPlaysTheHardestHitWithInterruptOnTheFightersChannel) {
  load_sets();
  set_frame(3);
  players[1].injury = 9000;
  play_impact_sounds();
  EXPECT_EQ(played(), (std::vector<Played>{{1, 1, 15, 0, 128}}));
  EXPECT_EQ(recorded(), (std::vector<Recorded>{{3, 1, 1, 15, 1, 1.0f}}));
  EXPECT_EQ(players[1].hit_prev_injury, 9000);
}

TEST_F(SoundTest, HitRowsCountOnlyWhenTheirThresholdIsExceeded) {
  load_sets();
  struct Case {
    float rise;
    int sound;  // -1: nothing
    int volume;
    int interrupt;
  };
  // clang-format off
  const Case cases[] = {
    {0.5f, -1, 0, 0}, {400, -1, 0, 0}, {500, -1, 0, 0}, {501, 11, 64, 0}, {1000, 11, 64, 0},
    {1001, 12, 128, 0}, {2001, 13, 128, 0}, {4000, 13, 128, 0}, {4001, 14, 128, 1},
    {8001, 15, 128, 1},
  };
  // clang-format on
  for (const Case &c : cases) {
    forget();
    set_frame(6);
    players[0].hit_prev_injury = 100;
    players[0].injury = 100 + c.rise;
    EXPECT_EQ(check_hit_sound(&players[0], 0), c.sound != -1) << c.rise;
    if (c.sound == -1) {
      EXPECT_TRUE(played().empty()) << c.rise;
    } else {
      EXPECT_EQ(played(), (std::vector<Played>{{0, 0, c.sound, 0, c.volume}})) << c.rise;
      ASSERT_EQ(recorded().size(), 1u);
      EXPECT_EQ(recorded()[0].interrupt, c.interrupt) << c.rise;
    }
  }
  // Only every third frame checks.
  forget();
  set_frame(7);
  players[0].hit_prev_injury = 0;
  players[0].injury = 9000;
  EXPECT_EQ(check_hit_sound(&players[0], 0), 0);
  EXPECT_EQ(players[0].hit_prev_injury, 0);
}

TEST_F(SoundTest, PainRowPlaysOnceUntilAnotherRowComesAndFrameOneForgetsIt) {
  load_sets();
  Player *p = &players[0];
  set_frame(1);
  last_pain_row = 5;
  check_pain_sound(p, 2);
  EXPECT_EQ(last_pain_row, -1);

  forget();
  set_frame(20);
  p->injury = 900;
  EXPECT_EQ(check_pain_sound(p, 2), 1);
  set_frame(40);
  p->injury = 1800;
  EXPECT_EQ(check_pain_sound(p, 2), 0);
  set_frame(50);
  p->injury = 5000;
  EXPECT_EQ(check_pain_sound(p, 2), 0);
  EXPECT_EQ(p->pain_prev_injury, 1800);
  Mix_HaltChannel(2);  // pain has no interrupt: let pain1 end
  set_frame(60);       // 3200 does not exceed pain4's 3200: pain3
  EXPECT_EQ(check_pain_sound(p, 2), 1);
  EXPECT_EQ(played(), (std::vector<Played>{{0, 2, 0, 0, 38}, {0, 2, 2, 0, 38}}));
  EXPECT_EQ(last_pain_row, 2);
}

TEST_F(SoundTest, ImpactCueComparesSoundRowsAndClearsTheSumAfterEachCheck) {
  load_sets();
  Player *p = &players[0];
  set_frame(1);
  play_impact_sounds();
  EXPECT_EQ(last_impact_row, 0);
  forget();

  // The first hard impact after the reset plays although the reset value is 0.
  set_frame(6);
  p->impact = 102;  // h = 51
  EXPECT_EQ(check_impact_sound(p, 0), 1);
  EXPECT_EQ(played(), (std::vector<Played>{{0, 0, 17, 0, 128}}));
  EXPECT_EQ(p->impact_prev, 102);
  EXPECT_EQ(p->impact, 0);
  // The same row again is silent; the difference is taken from the last sum.
  set_frame(12);
  p->impact = 250;  // h = 74
  EXPECT_EQ(check_impact_sound(p, 0), 0);
  EXPECT_EQ(p->impact_prev, 250);
  // Only frames divisible by 6 check.
  set_frame(9);
  p->impact = 600;
  EXPECT_EQ(check_impact_sound(p, 0), 0);
  EXPECT_EQ(p->impact, 600);
  // A softer row plays: h = 0.5 * (290 - 250) = 20, not over 20: soft2.
  set_frame(18);
  p->impact_prev = 250;
  p->impact = 290;
  EXPECT_EQ(check_impact_sound(p, 0), 1);
  EXPECT_EQ(last_impact_row, 19);

  // A hit of the same fighter on the same frame keeps its impact for later.
  forget();
  set_frame(24);
  p->hit_prev_injury = 0;
  p->injury = 600;
  p->impact_prev = 0;
  p->impact = 1000;
  play_impact_sounds();
  EXPECT_EQ(played(), (std::vector<Played>{{0, 0, 11, 0, 64}}));
  EXPECT_EQ(p->impact, 1000);
}

TEST_F(SoundTest, HeadHitsCheckFighterOneFirstAndSkipFighterZeroWhenItPlays) {
  load_sets();
  set_frame(3);
  players[0].head_hit_sum = 200;
  players[1].head_hit_sum = 200;
  play_impact_sounds();
  EXPECT_EQ(played(), (std::vector<Played>{{1, 4, SOUND_HIT_HEAD3, 0, 128}}));
  EXPECT_EQ(players[1].head_hit_prev, 200);
  EXPECT_EQ(players[0].head_hit_prev, 0);

  forget();
  set_frame(6);
  play_impact_sounds();
  EXPECT_EQ(played(), (std::vector<Played>{{0, 4, SOUND_HIT_HEAD3, 0, 128}}));
  EXPECT_EQ(players[0].head_hit_prev, 200);

  struct Case {
    float rise;
    int sound;
    int interrupt;
  };
  for (const Case &c : {Case{5, -1, 0}, Case{6, SOUND_HIT_HEAD1, 0}, Case{30, SOUND_HIT_HEAD1, 0},
                        Case{31, SOUND_HIT_HEAD2, 1}, Case{101, SOUND_HIT_HEAD3, 1}}) {
    forget();
    set_frame(9);
    players[1].head_hit_prev = 0;
    players[1].head_hit_sum = c.rise;
    EXPECT_EQ(check_head_hit_sound(&players[1], 4), c.sound != -1) << c.rise;
    if (c.sound != -1) {
      ASSERT_EQ(recorded().size(), 1u);
      EXPECT_EQ(recorded()[0].sound, c.sound) << c.rise;
      EXPECT_EQ(recorded()[0].interrupt, c.interrupt) << c.rise;
    }
  }
}

TEST_F(SoundTest, SplashAddsOneHundredAfterAQuietStartAndResetsTheBloodAmount) {
  load_sets();
  set_frame(1);
  splash_prev_amount = 40;
  set_blood_amount(30);
  check_splash_sound(6);
  EXPECT_EQ(splash_prev_amount, 0);
  EXPECT_EQ(get_blood_amount(), 0);

  set_frame(4);
  set_blood_amount(550);  // 550 + 100 = 650: splash0
  EXPECT_EQ(check_splash_sound(6), 1);
  EXPECT_EQ(played(), (std::vector<Played>{{0, 6, 40, 0, 12}}));
  EXPECT_EQ(get_blood_amount(), 0);
  EXPECT_EQ(splash_prev_amount, 550);

  // Without the quiet start the same amount is too little.
  forget();
  set_frame(8);
  splash_prev_amount = 5;
  set_blood_amount(555);
  EXPECT_EQ(check_splash_sound(6), 0);
  // Not a splash frame: the blood amount keeps growing.
  set_frame(9);
  set_blood_amount(3000);
  EXPECT_EQ(check_splash_sound(6), 0);
  EXPECT_EQ(get_blood_amount(), 3000);
  set_frame(12);
  EXPECT_EQ(check_splash_sound(6), 1);
  EXPECT_EQ(played(), (std::vector<Played>{{0, 6, 47, 0, 64}}));
}

TEST_F(SoundTest, SwooshOfTheHandsWinsOverTheFeetAndSilencesPain) {
  load_sets();
  Player *p = &players[0];
  auto swing = [&](double foot, double hand) {
    for (int k = 0; k < 4; k++) p->swoosh_sum[k] = p->swoosh_prev[k] = 0;
    dBodySetLinearVel(p->body[BODY_L_FOOT], foot, 0, 0);
    dBodySetLinearVel(p->body[BODY_R_HAND], 0, hand, 0);
  };
  struct Case {
    double foot, hand;
    int sound;
  };
  // A rate is the speed over 0.018 s: a foot needs more than 43.2, a hand more than 36.
  for (const Case &c : {Case{50, 40, SOUND_SWOOSH_HAND}, Case{50, 35, SOUND_SWOOSH_FEET},
                        Case{43.1, 40, SOUND_SWOOSH_HAND}, Case{43.1, 35.9, -1},
                        Case{43.3, 35.9, SOUND_SWOOSH_FEET}}) {
    forget();
    set_frame(3);
    swing(c.foot, c.hand);
    EXPECT_EQ(check_swoosh_sound(p, 2), c.sound != -1) << c.foot << " " << c.hand;
    if (c.sound != -1) {
      EXPECT_EQ(played(), (std::vector<Played>{{0, 2, c.sound, 0, 128}}));
    }
  }

  // Between checks the speeds add up.
  swing(0, 0);
  set_frame(4);
  dBodySetLinearVel(p->body[BODY_L_FOOT], 10, 0, 0);
  EXPECT_EQ(check_swoosh_sound(p, 2), 0);
  EXPECT_DOUBLE_EQ(p->swoosh_sum[0], 10);

  // A frame whose swoosh plays skips the pain check.
  forget();
  swing(50, 0);
  set_frame(60);
  p->injury = 900;
  p->pain_prev_injury = 0;
  p->hit_prev_injury = 900;
  play_impact_sounds();
  EXPECT_EQ(played(), (std::vector<Played>{{0, 2, SOUND_SWOOSH_FEET, 0, 128}}));
  EXPECT_EQ(p->pain_prev_injury, 0);
}

TEST_F(SoundTest, EventSoundsVaryOnlyTheDismemberRows) {
  load_sets();
  for (int f = 10; f < 15; f++) {
    forget();
    set_frame(f);
    players[1].event_sound = SOUND_DISMEMBER1;
    players[1].event_count++;
    play_pending_event_sounds();
    EXPECT_EQ(played(), (std::vector<Played>{{1, 6, SOUND_DISMEMBER1 + f % 5, 0, 128}})) << f;
    EXPECT_EQ(players[1].event_played, players[1].event_count);
  }
  forget();
  set_frame(12);
  players[0].event_sound = SOUND_NECK_FRACTURE;
  players[0].event_count = 3;
  play_event_sound(&players[0]);
  EXPECT_EQ(recorded(), (std::vector<Recorded>{{12, 0, 6, SOUND_NECK_FRACTURE, 1, 1.0f}}));
  play_pending_event_sounds();
  EXPECT_EQ(recorded().size(), 1u);
}

TEST_F(SoundTest, GhostPreviewAndGhostRecordsPlayNoCues) {
  load_sets();
  set_frame(3);
  get_game_state()->ghost_mode = 1;
  players[0].injury = 9000;
  play_impact_sounds();
  EXPECT_TRUE(played().empty());
  EXPECT_EQ(players[0].hit_prev_injury, 0);
  get_game_state()->ghost_mode = 0;

  // A ghost copy carries fighter index 2 or 3: its set 3 does not exist.
  players[3].injury = 9000;
  EXPECT_EQ(players[3].fighter_index, 3);
  check_hit_sound(&players[3], 1);
  EXPECT_TRUE(played().empty());
  EXPECT_TRUE(recorded().empty());
}

TEST_F(SoundTest, MatchResultSoundsFollowTheResultType) {
  load_sets();
  // The game state's lists as the match end leaves them: a fighter's own index
  // where it won (or lost), else -1.
  struct Case {
    int type;
    int winners[2];
    int losers[2];
    std::vector<Played> plays;
  };
  const Case cases[] = {
      {0, {-1, 1}, {0, -1}, {{1, 7, SOUND_WIN, 0, 128}}},
      {0, {0, -1}, {-1, 1}, {{0, 7, SOUND_WIN, 0, 128}}},
      {1, {-1, -1}, {-1, -1}, {{1, 0, SOUND_DRAW, 0, 128}, {0, 1, SOUND_DRAW, 0, 128}}},
      {2, {0, -1}, {-1, 1}, {{1, 7, SOUND_DQ, 0, 128}}},
      {2, {-1, 1}, {0, -1}, {{0, 7, SOUND_DQ, 0, 128}}},
      // Both out together: no winner, the first one out says it.
      {2, {-1, -1}, {0, 1}, {{0, 7, SOUND_DQ, 0, 128}}},
      {3, {0, -1}, {-1, -1}, {{0, 7, SOUND_TRIGGER, 0, 128}, {1, 7, SOUND_TRIGGER, 0, 128}}},
      {3, {-1, 1}, {-1, -1}, {{1, 7, SOUND_TRIGGER, 0, 128}, {0, 7, SOUND_TRIGGER, 0, 128}}},
      {0, {-1, -1}, {-1, -1}, {}},
      {2, {-1, -1}, {-1, -1}, {}},
      // A list entry that is not the slot's own index names no fighter.
      {0, {1, -1}, {-1, -1}, {}},
      {7, {0, -1}, {-1, 1}, {}},
  };
  for (const Case &c : cases) {
    forget();
    GameState *gs = get_game_state();
    gs->result_type = c.type;
    for (int i = 0; i < 2; i++) {
      gs->winners[i] = c.winners[i];
      gs->losers[i] = c.losers[i];
    }
    play_match_result_sound();
    EXPECT_EQ(played(), c.plays) << c.type << " " << c.winners[0] << " " << c.winners[1];
    // Every result sound becomes a sound event of the replay.
    EXPECT_EQ(recorded().size(), c.plays.size());
  }
}

TEST_F(SoundTest, InterfaceSoundsUseTheInterfaceSetAndAreNotRecorded) {
  load_sets();
  struct Case {
    const char *name;
    std::function<void()> play;
    Played expected;
  };
  const Case cases[] = {
      {"fight alert", play_fight_alert_sound, {2, 7, SOUND_FIGHT_ALERT, 0, 128}},
      {"ready", play_ready_sound, {2, 7, SOUND_READY, 0, 128}},
      {"shout", play_shout_sound, {2, 7, SOUND_SHOUT, 0, 128}},
      {"freeze enter", play_freeze_enter_sound, {2, 7, SOUND_FREEZE_ENTER, 0, 128}},
      {"freeze exit", play_freeze_exit_sound, {2, 7, SOUND_FREEZE_EXIT, 0, 128}},
      {"joint change", play_joint_change_sound, {2, 6, SOUND_JOINT_CHANGE, 0, 128}},
      {"joint hold", play_joint_hold_sound, {2, 7, SOUND_JOINT_HOLD, 0, 128}},
      {"select player", play_select_player_sound, {2, 6, SOUND_SELECT_PLAYER, 0, 128}},
      {"trigger 1", [] { play_trigger_sound(1); }, {2, 7, 61, 0, 128}},
      {"trigger 7", [] { play_trigger_sound(7); }, {2, 7, 67, 0, 128}},
  };
  for (const Case &c : cases) {
    forget();
    c.play();
    EXPECT_EQ(played(), std::vector<Played>{c.expected}) << c.name;
    EXPECT_TRUE(recorded().empty()) << c.name;
  }

  forget();
  for (int n : {0, 8, -1, 100}) play_trigger_sound(n);
  play_grip_sound(2);
  play_grip_sound(-1);
  play_menu_click_sound(0);  // no menu shown
  EXPECT_TRUE(played().empty());
  play_menu_click_sound(1);
  play_menu_click_sound(1);
  EXPECT_EQ(played(), (std::vector<Played>{{2, 6, SOUND_MENU_CLICK, 0, 128},
                                           {2, 6, SOUND_MENU_CLICK, 0, 128}}));
}

TEST_F(SoundTest, SecondKiaiPlaysOnlyWhenTheSamplesDiffer) {
  load_sets();  // "kelm" and "ziz": the same default sample
  play_kiai_sounds();
  EXPECT_EQ(played(), (std::vector<Played>{{0, 2, SOUND_KIAI, 0, 128}}));

  forget();
  ASSERT_EQ(load_custom_sound(1, "kelmko", 0), 0);
  ASSERT_NE(sound_sample_length(0, SOUND_KIAI), sound_sample_length(1, SOUND_KIAI));
  play_kiai_sounds();
  EXPECT_EQ(played(),
            (std::vector<Played>{{0, 2, SOUND_KIAI, 0, 128}, {1, 3, SOUND_KIAI, 0, 128}}));
}

TEST_F(SoundTest, InstalledHooksPlayThroughTheSoundCode) {
  load_sets();
  const SimEvents saved = sim_events;
  install_sim_events();
  play_sound_scaled(2, -1, SOUND_MENU_CLICK, 1, 0, 0, 0.5f);
  sim_events.play_grip_sound(1);
  sim_events.play_trigger_sound(2);
  EXPECT_EQ(played(),
            (std::vector<Played>{
                {2, -1, SOUND_MENU_CLICK, 0, 64}, {1, 1, SOUND_GRIP, 0, 128}, {2, 7, 62, 0, 128}}));
  sim_events = saved;
}

// ---- loading ----

TEST_F(SoundTest, SamplesComeFromTheOwnFolderThenTheVoiceFolderThenTheDefaults) {
  const unsigned male_kiai = decoded_length("data/sounds/kiai.wav");
  const unsigned female_kiai = decoded_length("data/sounds/female/kiai.wav");
  ASSERT_NE(male_kiai, 0u);
  ASSERT_NE(male_kiai, female_kiai);

  // A customised pain1 in the player's own folder; the rest from the defaults.
  fs::create_directories("custom/me");
  fs::copy_file("data/sounds/trigger1.wav", "custom/me/pain1.wav");
  ASSERT_EQ(load_custom_sound(0, "me", 0), 0);
  take_sound_loads();
  EXPECT_EQ(sound_sample_length(0, 0), decoded_length("data/sounds/trigger1.wav"));
  EXPECT_EQ(sound_sample_length(0, 1), decoded_length("data/sounds/pain2.wav"));
  EXPECT_EQ(sound_sample_length(0, SOUND_KIAI), male_kiai);

  // A sample missing from the female folder comes from data/sounds.
  fs::remove("data/sounds/female/win.wav");
  fs::copy_file("data/sounds/trigger2.wav", "data/sounds/win.wav",
                fs::copy_options::overwrite_existing);

  // "../custom_evil" would reach custom_evil/ beside custom/: it is refused.
  fs::create_directories("custom_evil");
  fs::copy_file("data/sounds/trigger1.wav", "custom_evil/kiai.wav");

  struct Case {
    const char *name;
    int voice;
    unsigned kiai;
  };
  for (const Case &c : {Case{"kelmko", 0, female_kiai}, Case{"divir", 0, female_kiai},
                        Case{"kelmkox", 0, male_kiai}, Case{"kelmkox", 1, female_kiai},
                        Case{"kelm", 0, male_kiai}, Case{"../custom_evil", 0, male_kiai},
                        Case{"", 1, female_kiai}, Case{nullptr, 0, male_kiai}}) {
    ASSERT_EQ(load_custom_sound(1, c.name, c.voice), 0);
    EXPECT_EQ(sound_sample_length(1, SOUND_KIAI), c.kiai) << (c.name ? c.name : "null") << c.voice;
    EXPECT_EQ(sound_sample_length(1, SOUND_WIN), decoded_length("data/sounds/trigger2.wav"));
  }
  EXPECT_EQ(load_custom_sound(3, "kelm", 0), 1);
  EXPECT_EQ(load_custom_sound(-1, "kelm", 0), 1);
}

// Sets loading the same unchanged file share one decoded sample; a set reloading
// lets go of its own without taking it from another, and a file changed since is
// decoded again.
TEST_F(SoundTest, SetsShareTheSamplesOfUnchangedFilesOnly) {
  load_sets();  // "kelm" and "ziz": the same default samples
  const unsigned kiai = sound_sample_length(1, SOUND_KIAI);
  ASSERT_NE(kiai, 0u);
  ASSERT_EQ(load_custom_sound(0, "kelmko", 0), 0);
  EXPECT_EQ(sound_sample_length(1, SOUND_KIAI), kiai);
  play_sound(1, 3, SOUND_KIAI, 1, 0);
  EXPECT_EQ(played(), (std::vector<Played>{{1, 3, SOUND_KIAI, 0, 128}}));

  const unsigned other = decoded_length("data/sounds/trigger1.wav");
  ASSERT_NE(other, kiai);
  fs::copy_file("data/sounds/trigger1.wav", "data/sounds/kiai.wav",
                fs::copy_options::overwrite_existing);
  ASSERT_EQ(load_custom_sound(0, "kelm", 0), 0);
  EXPECT_EQ(sound_sample_length(0, SOUND_KIAI), other);
  EXPECT_EQ(sound_sample_length(1, SOUND_KIAI), kiai);
  free_sounds();
  EXPECT_EQ(sound_sample_length(0, SOUND_KIAI), 0u);
  EXPECT_EQ(sound_sample_length(1, SOUND_KIAI), 0u);
}

TEST_F(SoundTest, SampleFoundNowhereIsNamedAndItsSlotStaysSilent) {
  fs::remove("data/sounds/grip.wav");
  fs::remove("data/sounds/female/grip.wav");
  for (const char *path : {"data/sounds/ready.wav", "data/sounds/female/ready.wav"}) {
    std::ofstream(path, std::ios::binary) << "not a wave file";
  }
  testing::internal::CaptureStderr();
  ASSERT_EQ(load_custom_sound(0, "kelmko", 0), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  std::istringstream lines(err);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  ASSERT_EQ(got.size(), 2u) << err;
  EXPECT_TRUE(got[0].starts_with("load_custom_sound: ready.wav ")) << got[0];
  EXPECT_TRUE(got[1].starts_with("load_custom_sound: grip.wav ")) << got[1];
  EXPECT_GT(got[1].size(), std::string("load_custom_sound: grip.wav ").size());
  EXPECT_EQ(sound_sample_length(0, SOUND_GRIP), 0u);
  EXPECT_EQ(sound_sample_length(0, SOUND_READY), 0u);
  EXPECT_NE(sound_sample_length(0, SOUND_KIAI), 0u);

  // The empty slot is silent; the grip still reaches the replay.
  set_frame(2);
  play_grip_sound(0);
  EXPECT_TRUE(played().empty());
  EXPECT_EQ(recorded().size(), 1u);
}

// A sample or a track of a player's folder that leads out of the game folder (the
// file itself a link, or the folder a link) is a missing one: the sample is the
// default one and the track does not play, exactly as with no file there. The same
// file inside is what the game takes.
TEST_F(SoundTest, ASampleOrTrackBehindALinkOutOfTheGameFolderIsMissing) {
  OutsideDir outside;
  struct Row {
    const char *what;
    const char *file;
    std::string bytes;
    std::function<std::string()> read;
  };
  const Row rows[] = {
      {"sound sample", "pain1.wav", file_bytes("data/sounds/trigger1.wav"),
       [] {
         EXPECT_EQ(load_custom_sound(0, "vesk", 0), 0);
         take_sound_loads();
         return std::to_string(sound_sample_length(0, 0));
       }},
      {"music track", "a_ogg.wav", track_bytes(50, 440),
       [] {
         testing::internal::CaptureStderr();
         const int result = music_play_file("custom/vesk/a_ogg.wav");
         testing::internal::GetCapturedStderr();
         return std::to_string(result) + " " + music_current_path();
       }},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    expect_links_read_as_missing(outside, "custom/vesk", row.file, row.bytes, row.read);
  }
  // The sample the links gave is the default one, which the outside one is not.
  EXPECT_EQ(sound_sample_length(0, 0), decoded_length("data/sounds/pain1.wav"));
  EXPECT_NE(decoded_length("data/sounds/pain1.wav"), decoded_length("data/sounds/trigger1.wav"));

  // The playlist: a folder that leads out lists nothing (no name of a file outside
  // reaches the game) and is a folder without tracks; a track link inside is listed,
  // as a track is that goes before it plays, and does not play.
  const std::string track = track_bytes(50, 440);
  ASSERT_TRUE(plant_player_file(outside, "custom/vesk", "a_ogg.wav", track, PLANTED_FOLDER_LINK));
  EXPECT_EQ(music_scan_folder("vesk"), 0);
  EXPECT_EQ(music_play_folder("vesk"), 1);
  ASSERT_TRUE(plant_player_file(outside, "custom/vesk", "a_ogg.wav", track, PLANTED_FILE_LINK));
  testing::internal::CaptureStderr();
  EXPECT_EQ(music_play_folder("vesk"), 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to load music file custom/vesk/a_ogg.wav\n");
  ASSERT_TRUE(plant_player_file(outside, "custom/vesk", "a_ogg.wav", track, PLANTED_INSIDE));
  EXPECT_EQ(music_play_folder("vesk"), 0);
}

// Cosmetics loads the fighters' sets at each new game and the interface set at the
// log-in, through the hook the application installs.
TEST_F(SoundTest, NewGameAndLogInLoadTheSetsFromThePlayersFolders) {
  const SimEvents saved = sim_events;
  install_sim_events();
  fs::create_directories("custom/marun");
  fs::copy_file("data/sounds/trigger3.wav", "custom/marun/grip.wav");
  n_strncpyz(players[1].custom_name, "marun", NAME_SIZE);
  n_strncpyz(players[0].custom_name, "kelmko", NAME_SIZE);
  apply_all_customs(0);
  take_sound_loads();
  EXPECT_EQ(sound_sample_length(1, SOUND_GRIP), decoded_length("data/sounds/trigger3.wav"));
  EXPECT_EQ(sound_sample_length(0, SOUND_KIAI), decoded_length("data/sounds/female/kiai.wav"));

  set_login_user("Marun");
  load_user_sounds();
  take_sound_loads();
  EXPECT_EQ(sound_sample_length(2, SOUND_GRIP), decoded_length("data/sounds/trigger3.wav"));
  set_login_user("");
  sim_events = saved;
}

// A local game as a player starts it: the blows of the scripted turns reach the
// mixer as hit and impact cues from the fighters' own sets. Every channel is freed
// before each step (the fixture holds the mixer's thread, which would otherwise free
// them at its own pace): a cue without interrupt is turned away by a busy channel.
TEST_F(SoundTest, LocalGameSoundsItsHitsAndImpacts) {
  const SimEvents saved = sim_events;
  install_sim_events();
  testing::internal::CaptureStderr();
  apply_rule_preset(0, get_rules());
  init_new_game(0, 0, nullptr, 0);
  testing::internal::GetCapturedStderr();
  ASSERT_NE(sound_sample_length(0, 11), 0u) << "the new game loads the fighters' sets";

  GameState *gs = get_game_state();
  std::set<int> hits;
  std::set<int> impacts;
  int turns = 0;
  for (int pass = 0; pass < 3000 && !gs->game_over && (hits.empty() || impacts.empty()); pass++) {
    if (gs->turn_frame == 0 && (gs->game_paused == 1 || gs->ghost_mode != 0)) {
      for (int f = 0; f < MAX_FIGHTERS; f++) {
        for (int j = 0; j < NUM_JOINTS; j++) {
          set_joint_state(f, j, 1 + (turns * 7 + j * 3 + f * 5) % 4);
        }
      }
      turns++;
      commit_turn(0);
    }
    sync_online_turn();
    sound_play_log_clear();
    Mix_HaltChannel(-1);
    EXPECT_TRUE(step_live_or_preview());
    for (const Played &p : played()) {
      if (p.sound >= 11 && p.sound <= 15) hits.insert(p.set * 100 + p.channel);
      if (p.sound >= 16 && p.sound <= 21) impacts.insert(p.set * 100 + p.channel);
    }
  }
  EXPECT_FALSE(hits.empty());
  EXPECT_FALSE(impacts.empty());
  for (int key : hits) EXPECT_TRUE(key == 0 || key == 101) << key;     // set i on channel i
  for (int key : impacts) EXPECT_TRUE(key == 0 || key == 100) << key;  // channel 0
  sim_events = saved;
}

// ---- the synthesised samples ----

struct WavInfo {
  std::string bytes;
  bool canonical = false;
  double seconds = 0;
  int peak = 0;
  int first = 0;
  int last = 0;
};

uint32_t le32(const std::string &b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

uint16_t le16(const std::string &b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

WavInfo read_wav(const fs::path &path) {
  WavInfo w;
  w.bytes = file_bytes(path);
  const std::string &b = w.bytes;
  if (b.size() < 46) return w;
  w.canonical = b.compare(0, 4, "RIFF") == 0 && b.compare(8, 8, "WAVEfmt ") == 0 &&
                le32(b, 16) == 16 && le16(b, 20) == 1 && le16(b, 22) == 1 && le32(b, 24) == 44100 &&
                le32(b, 28) == 88200 && le16(b, 32) == 2 && le16(b, 34) == 16 &&
                b.compare(36, 4, "data") == 0 && le32(b, 40) == b.size() - 44 &&
                le32(b, 4) == b.size() - 8;
  const size_t n = (b.size() - 44) / 2;
  w.seconds = static_cast<double>(n) / 44100.0;
  for (size_t i = 0; i < n; i++) {
    const int v = static_cast<int16_t>(le16(b, 44 + 2 * i));
    w.peak = std::max(w.peak, std::abs(v));
  }
  w.first = static_cast<int16_t>(le16(b, 44));
  w.last = static_cast<int16_t>(le16(b, b.size() - 2));
  return w;
}

TEST_F(SoundTest, GameDirectoryHoldsEverySampleOfTheTableInBothFolders) {
  const fs::path game = fs::path(KELMORAD_GAME_DIR) / "data/sounds";
  std::set<std::string> distinct;
  for (const char *folder : {"", "female"}) {
    for (const SoundRow &row : sound_table) {
      const fs::path path = game / folder / row.file;
      const WavInfo w = read_wav(path);
      EXPECT_TRUE(w.canonical) << path;
      EXPECT_GE(w.seconds, 0.05) << path;
      EXPECT_LE(w.seconds, 3.0) << path;
      EXPECT_GT(w.peak, 3000) << path;            // not silent
      EXPECT_LT(w.peak, 32767) << path;           // below full scale
      EXPECT_LT(std::abs(w.first), 500) << path;  // faded in and out
      EXPECT_LT(std::abs(w.last), 500) << path;
      Mix_Chunk *chunk = Mix_LoadWAV(path.c_str());
      EXPECT_NE(chunk, nullptr) << path << ": " << Mix_GetError();
      if (chunk) Mix_FreeChunk(chunk);
      distinct.insert(w.bytes);
    }
  }
  EXPECT_EQ(distinct.size(), 2u * SOUND_COUNT);
  EXPECT_NE(file_bytes(game / "kiai.wav").size(), file_bytes(game / "female/kiai.wav").size());
}

TEST_F(SoundTest, SecondRunOfTheToolWritesTheSameBytes) {
  const fs::path out = fs::path(dir_.path()) / "regenerated";
  const std::string command = std::string("'") + KELMORAD_MAKE_SOUNDS + "' '" + out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const fs::path game = fs::path(KELMORAD_GAME_DIR) / "data/sounds";
  int files = 0;
  for (const char *folder : {"", "female"}) {
    for (const SoundRow &row : sound_table) {
      EXPECT_EQ(file_bytes(out / folder / row.file), file_bytes(game / folder / row.file))
          << folder << "/" << row.file;
      files++;
    }
  }
  EXPECT_EQ(files, 136);
  // Nothing but the table's files (and no temporary files) is left behind.
  int written = 0;
  for (const auto &e : fs::recursive_directory_iterator(out)) written += e.is_regular_file();
  EXPECT_EQ(written, 136);
}

}  // namespace
