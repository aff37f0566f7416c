// The content and music commands typed as lines, read back from the chat store: the
// flame cache (copies, ranges, the one read per run, a full cache, stale, missing
// and unreadable files, the download from the loopback web service and the request
// applied after it), dir's listing, and the music player over the real mixer on
// SDL's dummy driver (tracks are short WAV files named "*.ogg.wav": the playlist
// keeps names holding "ogg" and `play` takes a path holding ".ogg" as a file).
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/client_main.h"
#include "audio/music.h"
#include "app/sound_test_env.h"
#include "console_commands_env.h"
#include "customs/flame_params.h"
#include "net/connection.h"
#include "net/downloader.h"
#include "net/downloads.h"
#include "net/online_status.h"
#include "net/web.h"
#include "script/console/content_commands.h"
#include "sim/line_ring.h"
#include "sim/records.h"
#include "support/fake_game_server.h"
#include "support/hang_limit.h"

namespace {

using Lines = std::vector<std::string>;

// One cache record whose first parameter is first (the next ones count up).
std::string flame_line(int first) {
  std::string line = "FLAME0 0;";
  for (int i = 0; i < FLAME_PARAMS; i++) line += " " + std::to_string(first + i);
  return line + "\n";
}

std::string flame_file(int records) {
  std::string text;
  for (int r = 1; r <= records; r++) text += flame_line(r * 10);
  return text;
}

const FlameRecord &slot(int fighter, int k) { return get_player(fighter)->customs.flames[k]; }

bool slot_is_zero(int fighter, int k) {
  const FlameRecord &r = slot(fighter, k);
  return std::all_of(std::begin(r.ints), std::end(r.ints), [](int v) { return v == 0; });
}

// Every flame slot of both fighters filled with a pattern, so that a clear shows.
void scribble_slots() {
  for (int f = 0; f < 2; f++)
    for (int k = 0; k < CUSTOMS_FLAME_LINES; k++)
      std::memset(static_cast<void *>(&get_player(f)->customs.flames[k]), 0x55, sizeof(FlameRecord));
}

void age_file(const char *path, int seconds) {
  struct utimbuf times;
  times.actime = times.modtime = time(nullptr) - seconds;
  ASSERT_EQ(utime(path, &times), 0);
}

// The download jobs waiting, oldest first.
std::vector<std::string> queued_jobs() {
  std::vector<std::string> jobs;
  const LineRing *ring = download_queue_lines();
  char line[LINE_RING_LINE_SIZE];
  for (int n = 0; n < ring->count; n++) {
    line_ring_nth_oldest(ring, line, sizeof line, n);
    jobs.emplace_back(line);
  }
  return jobs;
}

class ContentCommandsTest : public ConsoleCommandsTest {
 protected:
  void SetUp() override {
    ConsoleCommandsTest::SetUp();
    flame_cache_reset();
    create_downloader();
    saved_config_ = *net_online_config();
    scribble_slots();
  }
  void TearDown() override {
    destroy_downloader();
    downloads_finished_hook = nullptr;
    net_set_online_config(&saved_config_);
    flame_cache_reset();
    ConsoleCommandsTest::TearDown();
  }
  OnlineConfig saved_config_{};
};

}  // namespace

TEST_F(ContentCommandsTest, LoadflameCopiesFromAFreshCache) {
  ASSERT_TRUE(dir_.write_file("data/flames.dat", flame_file(3)));
  EXPECT_EQ(run("loadflame 1 3 0 2 0 1"), Lines{});
  EXPECT_EQ(flame_cache_count(), 3);
  EXPECT_EQ(flame_param_raw(&slot(1, 0), 0), 30);
  EXPECT_TRUE(slot_is_zero(1, 1));
  EXPECT_EQ(flame_param_raw(&slot(1, 2), 0), 20);
  EXPECT_TRUE(slot_is_zero(1, 3));
  EXPECT_EQ(flame_param_raw(&slot(1, 4), 51), 61);
  EXPECT_EQ(get_player(0)->customs.flames[0].ints[0], 0x55555555);  // the other fighter keeps its own

  const std::string usage = "Usage: /loadflame 0|1 <flameid> <flameid> <flameid> <flameid> <flameid>";
  struct Case {
    const char *line;
    Lines printed;
  };
  const Case cases[] = {
      {"loadflame 0 4", {usage, "Flameid ranges from 1 to 3"}},
      {"loadflame 0 1 2 3 -1", {usage, "Flameid ranges from 1 to 3"}},
      {"loadflame 2 1", {usage}},
      {"loadflame -1", {usage}},
      // Numbers as "%i" reads them, saturated: past the int range is never a
      // wrapped fighter 0 or flame 1.
      {"loadflame 4294967296 1", {usage}},
      {"loadflame 0 4294967297", {usage, "Flameid ranges from 1 to 3"}},
      {"loadflame 0 -4294967295", {usage, "Flameid ranges from 1 to 3"}},
      {"loadflame 0x1 0x2", {}},
      {"loadflame - 1", {}},  // a sign alone is no number: fighter 0, every id 0
      {"lf 0 2 2 2 2 2 9 extra words", {}},  // words past the sixth number are ignored
  };
  for (const Case &c : cases) EXPECT_EQ(run(c.line), c.printed) << c.line;
  EXPECT_EQ(pending_flame_request()->fighter, 0);
  EXPECT_EQ(flame_param_raw(&slot(0, 4), 0), 20);

  // A word where a number is read is 0, and so is every number after it: slots cleared.
  EXPECT_EQ(run("loadflame 0 x 3"), Lines{});
  for (int k = 0; k < CUSTOMS_FLAME_LINES; k++) EXPECT_TRUE(slot_is_zero(0, k)) << k;

  // The file is read once per run: a changed file is not read again.
  ASSERT_TRUE(dir_.write_file("data/flames.dat", flame_file(5)));
  EXPECT_EQ(run("loadflame 1 5"), (Lines{usage, "Flameid ranges from 1 to 3"}));
}

TEST_F(ContentCommandsTest, FullCacheCopiesItsLastRecord) {
  ASSERT_TRUE(dir_.write_file("data/flames.dat", flame_file(FLAME_CACHE_RECORDS)));  // one more than it keeps
  EXPECT_EQ(run("loadflame 0 4095 1"), Lines{});
  EXPECT_EQ(flame_cache_count(), 4095);
  EXPECT_EQ(flame_param_raw(&slot(0, 0), 0), 40950);
  EXPECT_EQ(flame_param_raw(&slot(0, 1), 0), 10);
  EXPECT_EQ(run("loadflame 0 4096"),
            (Lines{"Usage: /loadflame 0|1 <flameid> <flameid> <flameid> <flameid> <flameid>",
                   "Flameid ranges from 1 to 4095"}));
}

TEST_F(ContentCommandsTest, UnreadableCacheIsReported) {
  for (const char *text : {"", "NOSUCH 0;1 2\n"}) {
    flame_cache_reset();
    ASSERT_TRUE(dir_.write_file("data/flames.dat", text));
    testing::internal::CaptureStderr();
    EXPECT_EQ(run("loadflame 0 1"), Lines{"Unable to load data/flames.dat. Please try again later."}) << text;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(flame_cache_count(), 0);
  }
  // A comment-only file is one all-zero record; a short line has its missing numbers 0.
  flame_cache_reset();
  ASSERT_TRUE(dir_.write_file("data/flames.dat", "# nothing yet\nFLAME0 0; 7 8"));
  EXPECT_EQ(run("loadflame 1 1 2"), Lines{});
  EXPECT_TRUE(slot_is_zero(1, 0));
  EXPECT_EQ(flame_param_raw(&slot(1, 1), 1), 8);
  EXPECT_EQ(flame_param_raw(&slot(1, 1), 2), 0);
}

TEST_F(ContentCommandsTest, StaleCacheIsFetchedAgainAndTheRequestKept) {
  OnlineConfig config = *net_online_config();
  snprintf(config.content_host, sizeof config.content_host, "content.kelmorad.invalid");
  net_set_online_config(&config);
  const std::string job = "http://content.kelmorad.invalid/cp/flames.php data/flames.dat 0";

  ASSERT_TRUE(dir_.write_file("data/flames.dat", flame_file(3)));
  run("loadflame 1 2");
  age_file("data/flames.dat", 2 * 86400);
  EXPECT_EQ(run("loadflame 0 3 3"), Lines{"Downloading flames cache."});
  EXPECT_NE(access("data/flames.dat", F_OK), 0);
  EXPECT_EQ(pending_flame_request()->fighter, 1);  // the stale branch leaves the request
  EXPECT_EQ(pending_flame_request()->ids[0], 2);
  EXPECT_EQ(queued_jobs(), std::vector<std::string>{job});

  EXPECT_EQ(run("cacheflames"), Lines{"Downloading flames cache."});
  EXPECT_EQ(queued_jobs(), (std::vector<std::string>{job, job}));
}

// The flames page's reply: the file's text, escaped for the fake's script.
std::string flames_reply(const std::string &body) {
  std::string escaped;
  for (char c : body) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
  return "reply 200 " + escaped + "\n";
}

TEST_F(ContentCommandsTest, DownloadedCacheGetsThePendingIdsFromTheCacheAsItStands) {
  ASSERT_EQ(web_services_start(), 0);
  for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
  FakeGameServer web;
  web.fake = "fake_http_server.py";
  const std::string first_body = flame_file(2);
  const std::string second_body = flame_file(4);
  ASSERT_TRUE(web.start_script(flames_reply(first_body) + flames_reply(second_body))) << web.errors();
  OnlineConfig config = *net_online_config();
  snprintf(config.content_host, sizeof config.content_host, "127.0.0.1:%d", web.port());
  net_set_online_config(&config);
  downloads_finished_hook = on_downloads_finished;
  // Pumps the queue empty (a bound, not a measure); what the chat gained.
  auto download = [&] {
    const size_t before = chat_tab_lines(0).size();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TEST_HANG_SECONDS);
    while (downloads_busy_count() > 0 && std::chrono::steady_clock::now() < deadline) {
      pumpDownloads();
      wait_for_downloads(100);
    }
    pumpDownloads();
    EXPECT_EQ(downloads_busy_count(), 0);
    const Lines after = chat_tab_lines(0);
    return Lines(after.begin() + static_cast<long>(before), after.end());
  };

  // Missing: the request is kept, and applied from a cache never read: cleared.
  EXPECT_EQ(run("loadflame 1 2 1 0 0 0"), Lines{"Downloading flames cache."});
  EXPECT_EQ(download(), Lines{"Download of flames cache complete"});
  EXPECT_EQ(dir_.read_file("data/flames.dat"), first_body);
  for (int k = 0; k < CUSTOMS_FLAME_LINES; k++) EXPECT_TRUE(slot_is_zero(1, k)) << k;
  EXPECT_EQ(run("loadflame 1 2 1"), Lines{});
  EXPECT_EQ(flame_param_raw(&slot(1, 0), 0), 20);

  // Stale: fetched again, and the earlier request applied from the cache read before.
  scribble_slots();
  age_file("data/flames.dat", 2 * 86400);
  EXPECT_EQ(run("loadflame 0 3"), Lines{"Downloading flames cache."});
  EXPECT_NE(access("data/flames.dat", F_OK), 0);
  EXPECT_EQ(download(), Lines{"Download of flames cache complete"});
  EXPECT_EQ(dir_.read_file("data/flames.dat"), second_body);
  EXPECT_EQ(flame_param_raw(&slot(1, 0), 0), 20);
  EXPECT_EQ(flame_param_raw(&slot(1, 1), 0), 10);
  EXPECT_TRUE(slot_is_zero(1, 2));
  EXPECT_EQ(get_player(0)->customs.flames[0].ints[0], 0x55555555);
  EXPECT_EQ(flame_cache_count(), 2);

  const std::string requests = web.requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), '\n'), 2) << requests;
  EXPECT_EQ(requests.rfind("GET /cp/flames.php", 0), 0u) << requests;
  web.stop();
}

TEST_F(ContentCommandsTest, DownloadQueuesThePlayersFilesByItsBaseName) {
  OnlineConfig config = *net_online_config();
  snprintf(config.content_host, sizeof config.content_host, "content.kelmorad.invalid");
  net_set_online_config(&config);
  EXPECT_EQ(run("download [tag]Orvan"), Lines{"Downloading customs for [tag]Orvan"});
  EXPECT_EQ(queued_jobs(), (std::vector<std::string>{
                               "http://content.kelmorad.invalid/cp/textures.php?username=orvan custom.tmp 0",
                               "http://content.kelmorad.invalid/cp/items.php?username=orvan custom/orvan/item.dat 0"}));
  testing::internal::CaptureStderr();
  EXPECT_EQ(run("dl ../ziz"), Lines{"Downloading customs for ../ziz"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "download refused: not a player name\n");
  EXPECT_EQ(queued_jobs().size(), 2u);
}

TEST_F(ContentCommandsTest, DirListsTheNamesThatHoldTheFilter) {
  for (const char *name : {"head.tga", "tgaless.dat", "track1.ogg", "notes.txt"})
    ASSERT_TRUE(dir_.write_file(std::string("custom/kelm/") + name, "x"));
  Lines shown = run("dir kelm tga");
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown.back(), "Found 2 files");
  shown.pop_back();
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (Lines{"head.tga", "tgaless.dat"}));
  EXPECT_EQ(chat_visible_lines(), CHAT_DEFAULT_VISIBLE_LINES);

  run("chatlines 4");
  EXPECT_EQ(run("di kelm").back(), "Found 4 files");
  EXPECT_EQ(chat_visible_lines(), 5);  // four names: the chat shows them and the count

  struct Case {
    const char *line;
    Lines printed;
  };
  testing::internal::CaptureStderr();
  const Case cases[] = {
      {"dir", {"Usage: /dir <username> [*|ogg|tga|wav|dat|obj]"}},
      {"dir kelm *", {"Found 0 files"}},  // "*" is text
      {"dir ziz", {"Found 0 files"}},
      {"dir ../kelm", {"Found 0 files"}},
      {"dir /etc", {"Found 0 files"}},
      {"dir kelm/.. tga", {"Found 0 files"}},
  };
  for (const Case &c : cases) EXPECT_EQ(run(c.line), c.printed) << c.line;
  // A name too long for the read is refused, never cut into the folder its first
  // 255 bytes name (console_dir is reached with longer words than a typed line holds).
  const std::string folder(255, 'k');
  ASSERT_TRUE(dir_.write_file("custom/" + folder + "/head.tga", "x"));
  EXPECT_EQ(console_dir((folder + " tga").c_str()), 0);
  EXPECT_EQ(chat_tab_lines(0).back(), "Found 1 files");
  EXPECT_EQ(console_dir((folder + "kk tga").c_str()), 0);
  EXPECT_EQ(chat_tab_lines(0).back(), "Found 0 files");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cant open the directory custom/" + folder + "\n"), std::string::npos);
}

namespace {

class MusicCommandsTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    if (HasFatalFailure()) return;
    binding_.install();
  }
  void TearDown() override {
    binding_.restore();
    SoundTest::TearDown();
  }
  ConsoleBinding binding_;
};

}  // namespace

TEST_F(MusicCommandsTest, PlayQueueStatusAndVolume) {
  write_track("custom/two/track1.ogg.wav", 2000, 440);
  write_track("custom/two/track2.ogg.wav", 2000, 550);
  std::filesystem::create_directories("custom/empty");

  EXPECT_EQ(run("music play empty"),
            (Lines{"empty doesn't have any custom tracks", "/download empty - to download his music files"}));
  EXPECT_EQ(run("ms pl ../two"),
            (Lines{"../two doesn't have any custom tracks", "/download ../two - to download his music files"}));

  const Lines playing = run("music play two");
  ASSERT_EQ(playing.size(), 1u);
  const std::string first = music_track_name(0);
  EXPECT_EQ(playing[0], "Playing: custom/two/" + first);
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  EXPECT_EQ(run("music q"), (Lines{"=== Music queued ===", "Playing from two", "^10*^080 " + first,
                                   "^10#^081 " + std::string(music_track_name(1))}));

  EXPECT_EQ(run("music volume 300"), Lines{"Volume: 128"});
  EXPECT_EQ(run("music v -4"), Lines{"Volume: 0"});
  EXPECT_EQ(run("music v kelm"), Lines{"Volume: 0"});
  EXPECT_EQ(run("music v 99999999999999999999"), Lines{"Volume: 128"});
  EXPECT_EQ(run("music v"), Lines{"Volume: 128"});
  EXPECT_EQ(run("music repeat"), Lines{"Playlist: repeat"});
  EXPECT_EQ(run("music status"), Lines{"Playing: custom/two/" + first + " [128/128] [0/2] repeat"});

  testing::internal::CaptureStderr();
  EXPECT_EQ(run("music play custom/two/missing.ogg"), Lines{"Error loading music"});
  EXPECT_EQ(run("music play ../two/track1.ogg.wav"), Lines{"Error loading music"});
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(run("music play custom/two/track2.ogg.wav"), Lines{"Playing: custom/two/track2.ogg.wav"});

  // A folder name too long for the player is no folder, never the one its first
  // 255 bytes name.
  const std::string folder(255, 'k');
  write_track("custom/" + folder + "/t.ogg.wav", 2000, 440);
  console_music(("play " + folder + "k").c_str());
  EXPECT_EQ(chat_tab_lines(0).back(), "/download  - to download his music files");
  EXPECT_EQ(music_play_folder(folder.c_str()), 0);

  EXPECT_EQ(run("music stop"), Lines{"Music stopped"});
  EXPECT_EQ(Mix_PlayingMusic(), 0);
  sound_off();
  EXPECT_EQ(run("music play two"), Lines{"Unable to play music, sounds are disabled"});
  sound_on();
}

TEST_F(MusicCommandsTest, WordsAndTheirAliases) {
  write_track("custom/two/track1.ogg.wav", 2000, 440);
  write_track("custom/two/track2.ogg.wav", 2000, 550);
  struct Case {
    const char *line;
    Lines printed;
  };
  const Case cases[] = {
      {"music", {"Usage: /music help - show music options"}},
      {"music bogus", {"Usage: /music help - show music commands"}},
      {"music PAUSE", {"Usage: /music help - show music commands"}},  // words compare exactly
      {"music pa", {"Music paused"}},
      {"music re", {"Music resumed"}},
      {"music normal", {"Playlist: normal"}},
      {"music random", {"Playlist: random"}},
      {"music l", {"Usage: /music list username"}},
      {"music playuser two", {}},
      {"music playtrack custom/two/track1.ogg.wav", {}},
      {"music st", {"Music stopped"}},
  };
  for (const Case &c : cases) EXPECT_EQ(run(c.line), c.printed) << c.line;
  EXPECT_EQ(run("music h").size(), 8u);
  const Lines listed = run("music list two");
  EXPECT_EQ(listed.back(), "Found 2 files");
  EXPECT_EQ(run("music next")[0].rfind("Playing: custom/two/track", 0), 0u);
  EXPECT_EQ(run("music pr")[0].rfind("Playing: custom/two/track", 0), 0u);
}
