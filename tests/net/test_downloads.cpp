// The content downloads against the loopback web service (tests/fakes/
// fake_http_server.py): which targets and URLs may be written from the network, the
// queue's digest test and its bound, each kind of reply a transfer can meet (errors,
// empty, compressed, corrupt, bombs, bodies over the cap, trickling, redirects,
// digests that do not match), a player's texture list with hostile lines, the
// report once the queue has run empty, and a transfer abandoned at exit.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "net/connection.h"
#include "net/downloader.h"
#include "net/downloads.h"
#include "net/md5.h"
#include "net/online_status.h"
#include "net/web.h"
#include "sim/line_ring.h"
#include "sim/util.h"
#include "support/connects.h"
#include "support/download_env.h"
#include "support/fake_game_server.h"
#include "support/hang_limit.h"
#include "support/test_env.h"
#include "support/entries_made.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_downloads {

namespace {

std::string digest_of(const std::string &text) {
  char hex[MD5_HEX_SIZE];
  md5_hex(text.c_str(), hex, sizeof hex);
  return hex;
}

// Every file and folder under dir, relative, sorted.
void list_tree(const std::string &dir, const std::string &prefix, std::vector<std::string> *out) {
  DIR *d = opendir(dir.c_str());
  if (!d) return;
  while (dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string rel = prefix + name;
    out->push_back(rel);
    struct stat st;
    if (stat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) list_tree(dir + "/" + name, rel + "/", out);
  }
  closedir(d);
}

std::vector<std::string> game_dir_files() {
  std::vector<std::string> files;
  list_tree(".", "", &files);
  std::sort(files.begin(), files.end());
  return files;
}

// The number the temporary files of a downloader's last transfer took: the next
// transfer of the process takes the one after it (the downloader keeps the
// inflated body's name, "<path>.<n>.new").
unsigned last_temp_number(const HttpDownloader *d) {
  const std::string name = d->new_path;
  const size_t end = name.rfind('.');
  const size_t start = name.rfind('.', end - 1);
  return static_cast<unsigned>(std::stoul(name.substr(start + 1, end - start - 1)));
}

// Each of the DOWNLOADS_AT_ONCE drips into custom/orvan/d<i>.tga ended with one line
// on stderr, "download of <its file> from 127.0.0.1 <what>", in any order.
void expect_a_line_per_drip(const std::string &printed, const std::string &what) {
  std::vector<std::string> lines = split_lines(printed);
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> expected;
  for (int i = 0; i < DOWNLOADS_AT_ONCE; i++) {
    expected.push_back("download of custom/orvan/d" + std::to_string(i) + ".tga from 127.0.0.1 " + what);
  }
  EXPECT_EQ(lines, expected);
}

// The line of a failed transfer of custom/orvan/head.tga from the loopback host.
std::string head_failed(const std::string &what) {
  return "download of custom/orvan/head.tga from 127.0.0.1 " + what + "\n";
}
std::string head_curl_error(int code, const std::string &text) {
  return head_failed("failed: curl error " + std::to_string(code) + " (" + text + ")");
}

struct HookCall {
  int customs, finished, flames;
  bool operator==(const HookCall &o) const {
    return customs == o.customs && finished == o.finished && flames == o.flames;
  }
};
std::vector<HookCall> hook_calls;
void record_hook(int customs, int finished, int flames) { hook_calls.push_back({customs, finished, flames}); }

class DownloadTest : public DownloadQueueTest {
 protected:
  void SetUp() override {
    DownloadQueueTest::SetUp();
    download_size_cap = 1 << 20;
    download_low_speed_limit = DOWNLOAD_DEFAULT_LOW_SPEED_LIMIT;
    download_low_speed_seconds = DOWNLOAD_DEFAULT_LOW_SPEED_SECONDS;
    hook_calls.clear();
    downloads_finished_hook = record_hook;
  }
  void TearDown() override {
    DownloadQueueTest::TearDown();
    download_size_cap = DOWNLOAD_DEFAULT_SIZE_CAP;
    download_low_speed_limit = DOWNLOAD_DEFAULT_LOW_SPEED_LIMIT;
    download_low_speed_seconds = DOWNLOAD_DEFAULT_LOW_SPEED_SECONDS;
  }
};

}  // namespace

TEST(DownloadRules, TargetsOnlyUnderCustomWithContentExtensions) {
  const std::string long_name(DOWNLOAD_PATH_MAX - strlen("custom/") - strlen(".tga"), 'k');
  const std::pair<std::string, int> cases[] = {
      {"custom.tmp", 1},
      {"data/flames.dat", 1},
      {"custom/orvan/item.dat", 1},
      {"custom/orvan/head.tga", 1},
      {"custom/ziz.wav", 1},
      {"custom/orvan/hair.obj", 1},
      {"custom/orvan/hair.mtl", 1},
      {"custom/" + long_name + ".tga", 1},  // 240 characters
      {"custom/" + long_name + "k.tga", 0},  // 241: its longest temporary name would not fit
      {"../../x.lua", 0},
      {"/etc/x", 0},
      {"data/script/startup.lua", 0},
      {"custom/../default.cfg", 0},
      {"custom/orvan/../../default.cfg", 0},
      {"default.cfg", 0},
      {"km_login.dat", 0},
      {"data/flames.dat.tmp", 0},
      {"custom/orvan/startup.lua", 0},
      {"custom/a/b/c.tga", 0},
      {"custom/.hidden.tga", 0},
      {"custom//x.tga", 0},
      {"custom/orvan/", 0},
      {"custom/", 0},
      {"custom/orvan ko/x.tga", 0},
      {"custom/orvan/x.tga.tmp", 0},
      {"custom.tmp/x.tga", 0},
      {"", 0},
      // The default fighters' folders ship with the game.
      {"custom/kelm/head.tga", 0},
      {"custom/ziz/hit.wav", 0},
      {"custom/kelmko/hair.mtl", 0},
      {"custom/kelmko/item.dat", 1},
      {"custom/DIVIR/x.obj", 0},
      {"custom/kelm.tga", 1},
  };
  for (const auto &[path, allowed] : cases) EXPECT_EQ(download_target_allowed(path.c_str()), allowed) << path;
  EXPECT_EQ(download_target_allowed(nullptr), 0);
}

TEST(DownloadRules, UrlsOnlyHttpOrHttps) {
  const std::pair<std::string, int> cases[] = {
      {"http://127.0.0.1:8/x.tga", 1},
      {"https://127.0.0.1/x.tga", 1},
      {"HTTP://127.0.0.1/x", 1},
      {"ftp://127.0.0.1/x", 0},
      {"file:///etc/passwd", 0},
      {"gopher://127.0.0.1/", 0},
      {"//127.0.0.1/x", 0},
      {"http://127.0.0.1/a\tb", 0},
      {"http://127.0.0.1/" + std::string(300, 'k'), 0},
      {"", 0},
  };
  for (const auto &[url, allowed] : cases) EXPECT_EQ(download_url_allowed(url.c_str()), allowed) << url;
}

// A digest in lower case that the file has skips the job; the same in any other
// case, "0", "1", none, or a file that is missing queues it; blank lines queue nothing.
TEST_F(DownloadTest, QueueSkipsCurrentFilesByTheirLowerCaseDigest) {
  ASSERT_TRUE(dir_.write_file("custom/orvan/head.tga", "kelm head"));
  const std::string lower = digest_of("kelm head");
  std::string mixed = lower;
  for (size_t i = 0; i < mixed.size(); i += 2) mixed[i] = static_cast<char>(toupper(mixed[i]));
  ASSERT_NE(mixed, lower);
  const std::pair<std::string, int> cases[] = {
      {"http://127.0.0.1/h.tga custom/orvan/head.tga " + lower, 0},
      {"http://127.0.0.1/h.tga custom/orvan/head.tga " + lower + "   \r\n", 0},
      {"http://127.0.0.1/h.tga custom/orvan/head.tga " + mixed, 1},
      {"http://127.0.0.1/h.tga custom/orvan/head.tga 0", 1},
      {"http://127.0.0.1/h.tga custom/orvan/head.tga 1", 1},
      {"http://127.0.0.1/h.tga custom/orvan/head.tga", 1},
      {"http://127.0.0.1/h.tga custom/orvan/other.tga " + lower, 1},
      {"   http://127.0.0.1/h.tga\tcustom/orvan/head.tga 0", 1},
      {"", 0},
      {" \t \r\n", 0},
  };
  for (const auto &[line, queued] : cases) {
    const int before = download_jobs_waiting();
    queue(line);
    EXPECT_EQ(download_jobs_waiting() - before, queued) << line;
  }
  // Leading blanks stay on the queued line.
  char newest[LINE_RING_LINE_SIZE];
  line_ring_nth_newest(download_queue_lines(), newest, sizeof newest, 0);
  EXPECT_STREQ(newest, "   http://127.0.0.1/h.tga\tcustom/orvan/head.tga 0");
}

// While one transfer runs, 1024 jobs wait and the 1025th is dropped silently.
TEST_F(DownloadTest, QueueHoldsAThousandAndTwentyFourJobs) {
  start_service("silent\n");
  queue(url("/held.tga") + " custom/held.tga 0");
  pumpDownloads();
  ASSERT_EQ(downloads_busy_count(), 1);
  for (int i = 0; i < LINE_RING_LINES; i++) queue(url("/" + numbered("t", i) + ".tga") + " custom/t.tga 0");
  EXPECT_EQ(downloads_busy_count(), 1 + LINE_RING_LINES);
  testing::internal::CaptureStderr();
  queue(url("/dropped.tga") + " custom/dropped.tga 0");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(downloads_busy_count(), 1 + LINE_RING_LINES);
  char newest[LINE_RING_LINE_SIZE];
  line_ring_nth_newest(download_queue_lines(), newest, sizeof newest, 0);
  EXPECT_EQ(std::string(newest), url("/t1023.tga") + " custom/t.tga 0");
}

// Each kind of reply, one job each into custom/orvan/head.tga, which holds "old".
TEST_F(DownloadTest, EachReplyReplacesTheTargetOnlyWhenItIsSound) {
  const std::string body = "kelm texture";
  struct Case {
    const char *name;
    std::string script;
    std::string path;  // the URL's path on the fake
    std::string md5;
    std::string target;  // what custom/orvan/head.tga holds afterwards
    std::string printed;
    int hooks;
  };
  const std::string ok = "old";
  const Case cases[] = {
      {"plain body", "reply 200 kelm texture\n", "/h.tga", "0", body, "", 1},
      {"410", "reply 410 gone\n", "/h.tga", "0", ok, head_curl_error(22, "HTTP response code said error"), 0},
      {"404", "reply 404 <html>missing</html>\n", "/h.tga", "0", ok,
       head_curl_error(22, "HTTP response code said error"), 0},
      {"empty body", "reply 200\n", "/h.tga", "0", ok, "", 0},
      {"zlib body", "zlib 200 kelm texture\n", "/h.tga.zlib", "0", body, "", 1},
      {"zlib before a query", "zlib 200 kelm texture\n", "/h.zlib?v=2", "0", body, "", 1},
      {"corrupt zlib", "corrupt 200\n", "/h.tga.zlib", "0", ok,
       "zpipe: invalid or incomplete deflate data\n" + head_failed("failed: its body could not be inflated"), 1},
      {"zlib bomb", "bomb 200 8388608\n", "/h.tga.zlib", "0", ok,
       "zpipe: output over the size limit\n" + head_failed("failed: its body could not be inflated"), 1},
      {"announced over the cap", "huge 200 4194304\n", "/h.tga", "0", ok,
       head_failed("refused: it announces more than the 1048576 bytes of the largest file the game takes"), 0},
      {"growing over the cap", "huge 200 4194304 nolength\n", "/h.tga", "0", ok,
       head_failed("refused: its body passed the 1048576 bytes of the largest file the game takes"), 0},
      {"matching digest", "reply 200 kelm texture\n", "/h.tga", digest_of(body), body, "", 1},
      {"digest in upper case", "reply 200 kelm texture\n", "/h.tga", "0", body, "", 1},
      {"html where a digest is given", "reply 200 <html>offline</html>\n", "/h.tga", digest_of(body), ok,
       head_failed("refused: its MD5 does not match"), 0},
      {"zlib with a digest of its content", "zlib 200 kelm texture\n", "/h.zlib", digest_of(body), body, "", 1},
      {"redirect", "redirect 302 /real.tga\nreply 200 kelm texture\n", "/h.tga", "0", body, "", 1},
      {"redirect to ftp", "redirect 302 ftp://127.0.0.1:@PORT@/x\n", "/h.tga", "0", ok,
       head_curl_error(1, "Unsupported protocol"), 0},
      {"redirect to a file", "redirect 301 file:///etc/hostname\n", "/h.tga", "0", ok,
       head_curl_error(1, "Unsupported protocol"), 0},
      {"five redirects", "redirect 302 /1\nredirect 302 /2\nredirect 302 /3\nredirect 302 /4\nredirect 302 /5\n"
       "reply 200 kelm texture\n", "/h.tga", "0", body, "", 1},
      {"six redirects", "redirect 302 /1\nredirect 302 /2\nredirect 302 /3\nredirect 302 /4\nredirect 302 /5\n"
       "redirect 302 /6\nreply 200 kelm texture\n", "/h.tga", "0", ok,
       head_curl_error(47, "Number of redirects hit maximum amount"), 0},
      {"redirect to an address no job could name", "redirect 302 /" + std::string(300, 'k') + "\n", "/h.tga", "0", ok,
       head_failed("refused: sent on to an address no job could name"), 0},
      // The body of an answer that sends the client elsewhere is never the file,
      // not even when it names no place to go.
      {"a choice without a place to go", "reply 300 kelm or ziz\n", "/h.tga", "0", ok,
       head_failed("failed: answered 300 without a place to go"), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(dir_.write_file("custom/orvan/head.tga", "old"));
    hook_calls.clear();
    FakeGameServer web;
    web.fake = "fake_http_server.py";
    ASSERT_TRUE(web.start_script(c.script)) << web.errors();
    std::string md5 = c.md5;
    if (std::string(c.name) == "digest in upper case") {
      md5 = digest_of(body);
      for (char &ch : md5) ch = static_cast<char>(toupper(ch));
    }
    queue(url_on(web, c.path) + " custom/orvan/head.tga " + md5);
    run_queue();
    EXPECT_EQ(dir_.read_file("custom/orvan/head.tga"), c.target);
    EXPECT_EQ(printed, c.printed);
    EXPECT_EQ(static_cast<int>(hook_calls.size()), c.hooks);
    const std::vector<std::string> expected_files = {"custom", "custom/orvan", "custom/orvan/head.tga"};
    EXPECT_EQ(game_dir_files(), expected_files) << "a temporary file stayed";
  }
}

// A job's target is named by a game server: with a link out of the game folder
// planted on its way (the player's folder, custom/ itself, the inflated file's
// temporary name) nothing outside is written, and the transfer fails as on a file
// that cannot be written. A link at the name the transfer's own temporary file
// would take is passed over: that file is made only where nothing stands. A link
// at the target itself is replaced by the finished file, as any entry there is.
TEST_F(DownloadTest, LinksOnTheWayOfADownloadLeadNowhere) {
  OutsideDir outside;
  struct Row {
    const char *script;
    const char *path;  // the URL's path on the fake
    const char *folder;
    const char *name;  // below folder; "@N@" the number the transfer's files take
    PlantedAs as;
    bool saved;
    std::string printed;  // "@N@" as in name
  };
  const std::string unwritable = head_failed("failed: its file could not be made");
  const Row rows[] = {
      {"reply 200 kelm texture\n", "/h.tga", "custom/orvan", "head.tga.@N@.tmp", PLANTED_FILE_LINK, true, ""},
      {"reply 200 kelm texture\n", "/h.tga", "custom/orvan", "head.tga", PLANTED_FILE_LINK, true, ""},
      {"reply 200 kelm texture\n", "/h.tga", "custom/orvan", "head.tga", PLANTED_FOLDER_LINK, false, unwritable},
      {"reply 200 kelm texture\n", "/h.tga", "custom", "orvan/head.tga", PLANTED_FOLDER_LINK, false, unwritable},
      {"zlib 200 kelm texture\n", "/h.tga.zlib", "custom/orvan", "head.tga.@N@.new.tmp", PLANTED_FILE_LINK, false,
       "unable to open out custom/orvan/head.tga.@N@.new\n" + head_failed("failed: its body could not be inflated")},
      {"zlib 200 kelm texture\n", "/h.tga.zlib", "custom", "orvan/head.tga", PLANTED_FOLDER_LINK, false, unwritable},
  };
  const auto numbered_as = [](std::string text, unsigned n) {
    for (size_t at; (at = text.find("@N@")) != std::string::npos;) text.replace(at, 3, std::to_string(n));
    return text;
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string(row.folder) + "/" + row.name);
    // Each row plants its own link: none planted for another row may stand there.
    std::filesystem::remove_all("custom");
    FakeGameServer web;
    web.fake = "fake_http_server.py";
    ASSERT_TRUE(web.start_script("for /probe reply 200 probe\n" + std::string(row.script))) << web.errors();
    // A transfer first, to learn the number the next one's files take.
    queue(url_on(web, "/probe") + " custom/probe.tga 0");
    run_queue();
    const unsigned next = last_temp_number(download_http_downloader(0)) + 1;
    expect_outside_untouched(outside, row.folder, numbered_as(row.name, next), row.as, [&] {
      queue(url_on(web, row.path) + " custom/orvan/head.tga 0");
      run_queue();
      EXPECT_EQ(printed, numbered_as(row.printed, next));
    });
    const auto target = std::filesystem::symlink_status("custom/orvan/head.tga");
    if (row.saved) {
      EXPECT_TRUE(std::filesystem::is_regular_file(target));
      EXPECT_EQ(dir_.read_file("custom/orvan/head.tga"), "kelm texture");
    }
    // Only the planted link may remain of the names the transfer passed.
    std::vector<std::string> left = temporary_files();
    std::erase(left, std::string(row.folder) + "/" + numbered_as(row.name, next));
    EXPECT_EQ(left, std::vector<std::string>{});
  }
}

namespace {

std::string file_text(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The game's own folders as a download could reach them, each entry (links not
// followed) with its bytes, "/" for a folder, "-> <text>" for a link.
std::vector<std::string> game_folders_as_they_are() {
  std::vector<std::string> seen;
  for (const char *root : {"data", "replay", "custom/kelm"}) {
    std::error_code none;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(root))) continue;
    for (const auto &e : std::filesystem::recursive_directory_iterator(root, none)) {
      const std::string name = e.path().string();
      if (e.is_symlink()) {
        seen.push_back(name + " -> " + std::filesystem::read_symlink(e.path()).string());
      } else if (e.is_directory()) {
        seen.push_back(name + "/");
      } else {
        seen.push_back(name + " " + file_text(name));
      }
    }
  }
  std::sort(seen.begin(), seen.end());
  return seen;
}

// The game folder of the link layouts: the game's sounds, data and scripts, a
// replay of the player's, a default fighter's head and a player's folder.
void lay_out_game_folders(const TempGameDir &dir) {
  for (const char *folder : {"custom", "data", "replay"}) std::filesystem::remove_all(folder);
  for (const auto &[name, text] : std::vector<std::pair<std::string, std::string>>{
           {"data/sounds/win.wav", "the game's win"},
           {"data/stats.dat", "the player's statistics"},
           {"data/script/startup.lua", "-- the game's start"},
           {"replay/mine.rpl", "a replay of the player's"},
           {"custom/kelm/head.tga", "kelm's head"},
           {"custom/orvan/head.tga", "orvan's head"},
       }) {
    ASSERT_TRUE(dir.write_file(name, text));
  }
}

}  // namespace

// A job offered into custom/ through a link goes where the link resolves: into
// the game's sounds, data, scripts or the player's replays, by a link, a chain,
// an absolute path, custom/ itself a link, or a link that leads nowhere yet, it
// is refused when it is queued with its line, the host is not asked, and nothing
// of those folders changes (no folder made where a link points either). A link
// from one of the player's folders to another inside custom/ is the player's own
// arrangement, kept: the file goes where it leads, whichever way the link reads.
TEST_F(DownloadTest, LinksFromCustomLeadNoDownloadOutOfIt) {
  const std::string outside = " lies outside the content folders";
  const std::string shipped = " lies in a folder the game ships";
  struct Row {
    const char *name;
    std::vector<std::pair<std::string, std::string>> links;  // at, its text
    std::string target;
    std::string refused;  // after "download refused: <target>"; "" when it goes
    std::string lands;    // where an allowed file lands
  };
  const Row rows[] = {
      {"to the game's sounds", {{"custom/snd", "../data/sounds"}}, "custom/snd/win.wav", outside, ""},
      {"to data", {{"custom/d", "../data"}}, "custom/d/stats.dat", outside, ""},
      {"to the scripts, an item file", {{"custom/s", "../data/script"}}, "custom/s/item.dat", outside, ""},
      {"to the replays", {{"custom/r", "../replay"}}, "custom/r/mine.tga", outside, ""},
      {"to a default fighter", {{"custom/k", "kelm"}}, "custom/k/hit.wav", shipped, ""},
      {"leading nowhere, into the scripts", {{"custom/n", "../data/script/newdir"}}, "custom/n/a.wav", outside, ""},
      {"leading nowhere, in a default fighter", {{"custom/ks", "kelm/sub"}}, "custom/ks/a.wav", shipped, ""},
      {"a link deeper in the path",
       {{"custom/orvan/snd", "../../data/sounds"}, {"custom/deep", "orvan/snd"}},
       "custom/deep/win.wav",
       outside,
       ""},
      {"by absolute path", {{"custom/abs", "@GAME@/data/sounds"}}, "custom/abs/win.wav", outside, ""},
      {"custom/ itself a link", {{"custom", "data/sounds"}}, "custom/win.wav", outside, ""},
      {"to a player's folder", {{"custom/mine", "orvan"}}, "custom/mine/new.tga", "", "custom/orvan/new.tga"},
      {"out and back in", {{"custom/round", "../custom/orvan"}}, "custom/round/new.tga", "", "custom/orvan/new.tga"},
  };
  const std::string game = std::filesystem::current_path().string();
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    lay_out_game_folders(dir_);
    for (const auto &[at, text] : row.links) {
      std::string to = text;
      if (to.starts_with("@GAME@")) to = game + to.substr(6);
      if (at == "custom") std::filesystem::remove_all(at);
      std::filesystem::create_directory_symlink(to, at);
    }
    const std::vector<std::string> before = game_folders_as_they_are();
    FakeGameServer web;
    web.fake = "fake_http_server.py";
    ASSERT_TRUE(web.start_script("reply 200 offered\n")) << web.errors();
    testing::internal::CaptureStderr();
    queue(url_on(web, "/f") + " " + row.target + " 0");
    const std::string at_queue = testing::internal::GetCapturedStderr();
    run_queue();
    EXPECT_EQ(at_queue + printed, row.refused.empty() ? "" : "download refused: " + row.target + row.refused + "\n");
    EXPECT_EQ(game_folders_as_they_are(), before);
    EXPECT_EQ(temporary_files(), std::vector<std::string>{});
    web.stop();
    if (row.refused.empty()) {
      EXPECT_EQ(dir_.read_file(row.lands), "offered");
      EXPECT_EQ(dir_.read_file("custom/orvan/head.tga"), "orvan's head");
    } else {
      EXPECT_EQ(web.requests(), "") << "the host was asked";
    }
  }
  // The links that lead nowhere still do: nothing was made where they point.
  EXPECT_FALSE(std::filesystem::exists("data/script/newdir"));
  EXPECT_FALSE(std::filesystem::exists("custom/kelm/sub"));
}

// A player's link inside custom/ that leads nowhere yet makes no folder either:
// the job is taken (where it leads is inside custom/), and the transfer fails as
// on a file that cannot be made.
TEST_F(DownloadTest, ALinkLeadingNowhereInsideCustomMakesNoFolder) {
  lay_out_game_folders(dir_);
  std::filesystem::create_directory_symlink("notyet", "custom/later");
  start_service("reply 200 offered\n");
  queue(url("/f") + " custom/later/a.tga 0");
  run_queue();
  EXPECT_EQ(printed, "download of custom/later/a.tga from 127.0.0.1 failed: its file could not be made\n");
  EXPECT_FALSE(std::filesystem::exists("custom/notyet"));
  EXPECT_TRUE(std::filesystem::is_symlink("custom/later"));
  EXPECT_EQ(temporary_files(), std::vector<std::string>{});
}

// A player's folder swapped for a link out of custom/ after the job was judged
// leads no write there: the transfer's folder is judged as it is opened (before
// the body, when its file is made; a link that leads nowhere then makes no
// folder), as a compressed body's inflated file is made beside the target, and
// as the rename opens it (after its first byte, the temporary file moved along
// with the swap so that both names lead out, or left behind a link that leads
// nowhere). Nothing is made in the folders the link leads to, not even for a
// moment. The body waits at the fake's gate while the test swaps.
TEST_F(DownloadTest, AFolderSwappedForALinkOutOfCustomLeadsNowhere) {
  struct Case {
    const char *to;   // the link's text
    int first_bytes;  // of the body before the gate
    bool zlib;        // the body compressed, from a .zlib URL
  };
  const Case cases[] = {
      {"../data/sounds", 0, false},
      {"../data/sounds", 1, false},
      {"../data/sounds", 1, true},
      {"../replay", 0, false},
      {"../replay", 1, false},
      {"../replay", 0, true},
      {"../replay", 1, true},
      {"../data/script/newdir", 0, false},
      {"../data/script/newdir", 1, false},
      {"../data/script/newdir", 1, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.to) + (c.first_bytes ? ", after its first byte" : ", before the body") +
                 (c.zlib ? ", compressed" : ""));
    lay_out_game_folders(dir_);
    ASSERT_TRUE(dir_.write_file("custom/swap/keep.txt", "a player's folder"));
    const std::vector<std::string> before = game_folders_as_they_are();
    FakeGameServer web;
    const std::string staged = swap_at_the_gate(&web, "custom/swap/win.wav", c.first_bytes, c.to, c.zlib);
    // Behind a link that leads nowhere the temporary file cannot follow: it stays
    // in the folder moved away, where no name of the transfer's leads any more.
    const bool nowhere = !std::filesystem::exists("custom/swap");
    std::vector<std::string> left;
    if (!staged.empty()) {
      const std::string file = std::filesystem::path(staged).filename().string();
      if (nowhere) {
        left.push_back("custom/swap_was/" + file);
      } else {
        std::filesystem::rename("custom/swap_was/" + file, "custom/swap/" + file);
      }
    }
    EntriesMade made({"data", "data/sounds", "data/script", "replay"});
    web.open_gate("go");
    run_queue();
    EXPECT_EQ(printed, "download of custom/swap/win.wav from 127.0.0.1 refused: it lies outside the content folders\n");
    EXPECT_EQ(made.names(), std::vector<std::string>{});
    EXPECT_EQ(game_folders_as_they_are(), before);
    EXPECT_EQ(temporary_files(), left);
    EXPECT_EQ(dir_.read_file("custom/swap_was/keep.txt"), "a player's folder");
  }
  EXPECT_FALSE(std::filesystem::exists("data/script/newdir"));
}

// A peer that sends one byte and then nothing is cut off by the low-speed limit,
// its partial file removed.
TEST_F(DownloadTest, TricklingBodyIsEnded) {
  download_low_speed_seconds = 1;
  ASSERT_TRUE(dir_.write_file("custom/orvan/head.tga", "old"));
  start_service("trickle 200 1000\n");
  queue(url("/h.tga") + " custom/orvan/head.tga 0");
  run_queue();
  EXPECT_EQ(printed, head_curl_error(28, "Timeout was reached"));
  EXPECT_EQ(dir_.read_file("custom/orvan/head.tga"), "old");
  const std::vector<std::string> expected_files = {"custom", "custom/orvan", "custom/orvan/head.tga"};
  EXPECT_EQ(game_dir_files(), expected_files);
  EXPECT_TRUE(hook_calls.empty());
}

// The overall limit: the connection's 20 s and, while no length is announced, the
// 2 MiB a body without one is given time for (or the size cap when smaller) at
// the least useful rate; once one is, that length at the same rate.
TEST(DownloadRules, TimeLimitComesFromTheAnnouncedLengthOrTheSizeCap) {
  EXPECT_EQ(DOWNLOAD_DEFAULT_SIZE_CAP / DOWNLOAD_LEAST_RATE, 256);
  EXPECT_EQ(download_time_limit_seconds(), 20 + 64);
  const std::pair<long long, long long> lengths[] = {
      {0, 20}, {1, 21}, {32768, 21}, {32769, 22}, {100000, 24}, {-1, 20}, {DOWNLOAD_DEFAULT_SIZE_CAP + 1, 20 + 256},
  };
  for (const auto &[length, limit] : lengths) EXPECT_EQ(download_limit_for_length(length), limit) << length;
  download_size_cap = 1 << 20;
  EXPECT_EQ(download_time_limit_seconds(), 20 + 32);
  download_size_cap = (1 << 20) + 1;  // a started second counts whole
  EXPECT_EQ(download_time_limit_seconds(), 20 + 33);
  download_size_cap = DOWNLOAD_UNANNOUNCED_BYTES + 1;
  EXPECT_EQ(download_time_limit_seconds(), 20 + 64);
  download_size_cap = DOWNLOAD_DEFAULT_SIZE_CAP;
}

// A peer that drips a byte every 20 ms (above a low-speed rule of 1 byte a second,
// which stands here for any rate a peer stays just over) holds its own downloader
// only: the ordinary jobs queued behind it, more than the other downloaders, all
// arrive while it drips. It is dropped at its limit on the network clock with one
// line naming the file and the host, its partial file removed: the limit of the
// length it announced (100000 bytes: 24 s; the empty body of a redirect on the way
// is not the file's), or without one, the size cap's (1 MiB here: 52 s).
TEST_F(DownloadTest, ADripHoldsNoOtherJobAndIsDroppedAtItsLimit) {
  download_low_speed_limit = 1;
  struct Case {
    const char *replies;  // what /drip.tga gets
    long long limit_seconds;
  };
  const Case cases[] = {
      {"for /drip.tga drip 200 100000 20\n", 24},
      {"for /drip.tga drip 200 100000 20 nolength\n", 52},
      {"for /drip.tga redirect 302 /real.tga\nfor /real.tga drip 200 100000 20\n", 24},
  };
  constexpr int ORDINARY = DOWNLOADS_AT_ONCE + 2;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.replies);
    destroy_downloader();
    create_downloader();
    hook_calls.clear();
    std::filesystem::remove_all("custom");
    TestNetClock clock(5000);
    ASSERT_TRUE(dir_.write_file("custom/orvan/head.tga", "old"));
    std::string script = c.replies;
    for (int i = 0; i < ORDINARY; i++) {
      script += "for /t" + std::to_string(i) + ".tga reply 200 texture " + std::to_string(i) + "\n";
    }
    FakeGameServer web;
    web.fake = "fake_http_server.py";
    ASSERT_TRUE(web.start_script(script)) << web.errors();
    queue(url_on(web, "/drip.tga") + " custom/orvan/head.tga 0");
    for (int i = 0; i < ORDINARY; i++) {
      queue(url_on(web, "/t" + std::to_string(i) + ".tga") + " custom/orvan/t" + std::to_string(i) + ".tga 0");
    }

    testing::internal::CaptureStderr();
    pumpDownloads();
    HttpDownloader *drip = download_http_downloader(0);
    ASSERT_STREQ(drip->path, "custom/orvan/head.tga");
    auto ordinary_arrived = [&] {
      for (int i = 0; i < ORDINARY; i++) {
        if (!file_exists(("custom/orvan/t" + std::to_string(i) + ".tga").c_str())) return false;
      }
      return true;
    };
    // A bound, not a measure: the jobs arrive in a moment.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TEST_HANG_SECONDS);
    while ((!ordinary_arrived() || drip->received < 3) && std::chrono::steady_clock::now() < deadline) {
      wait_for_downloads(100);
      pumpDownloads();
    }
    EXPECT_TRUE(ordinary_arrived()) << "the ordinary jobs waited behind the drip";
    EXPECT_GE(drip->received, 3) << "the drip never reached the game";
    EXPECT_TRUE(isDownloading(drip));
    EXPECT_EQ(downloads_running(), 1);
    EXPECT_EQ(drip->limit_seconds, c.limit_seconds);
    EXPECT_TRUE(hook_calls.empty()) << "the queue has not run empty";

    TestNetClock::now_ms = 5000 + c.limit_seconds * 1000 - 1;  // one millisecond short: it goes on
    pumpDownloads();
    EXPECT_TRUE(isDownloading(drip));
    const std::string staging = drip->tmp_path;
    EXPECT_TRUE(staging.starts_with("custom/orvan/head.tga.") && staging.ends_with(".tmp")) << staging;
    EXPECT_TRUE(file_exists(staging.c_str()));
    TestNetClock::now_ms = 5000 + c.limit_seconds * 1000;
    pumpDownloads();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              head_failed("dropped: not finished within " + std::to_string(c.limit_seconds) + " s"));
    EXPECT_FALSE(isDownloading(drip));
    EXPECT_EQ(drip->result, 28);
    EXPECT_FALSE(file_exists(staging.c_str()));
    EXPECT_EQ(temporary_files(), std::vector<std::string>{});
    EXPECT_EQ(dir_.read_file("custom/orvan/head.tga"), "old");
    for (int i = 0; i < ORDINARY; i++) {
      EXPECT_EQ(dir_.read_file("custom/orvan/t" + std::to_string(i) + ".tga"), "texture " + std::to_string(i));
    }
    // The queue has run empty: one report of what arrived.
    EXPECT_EQ(hook_calls, (std::vector<HookCall>{{1, 0, 0}}));
  }
}

// Drips without a length in every downloader, each far under the low-speed rule
// (here 1 KiB/s for 1 s instead of 30 s): each is ended by the rule with one line
// naming its file and the host, its partial file removed, and the ordinary jobs
// queued behind them arrive. The network clock stands still: no overall limit
// ends them. The rule is libcurl's, on the wall, and a transfer takes it as it
// starts: the ordinary jobs start with the game's 30 s, which no loopback reply
// comes near however busy the machine, where 1 s could end one.
TEST_F(DownloadTest, DripsUnderTheLowSpeedRuleLetTheQueueMoveOn) {
  download_low_speed_seconds = 1;
  constexpr int ORDINARY = 3;
  std::string script;
  for (int i = 0; i < DOWNLOADS_AT_ONCE; i++) {
    script += "for /drip" + std::to_string(i) + ".tga drip 200 100000 20 nolength\n";
  }
  for (int i = 0; i < ORDINARY; i++) {
    script += "for /t" + std::to_string(i) + ".tga reply 200 texture " + std::to_string(i) + "\n";
  }
  start_service(script);
  for (int i = 0; i < DOWNLOADS_AT_ONCE; i++) {
    ASSERT_TRUE(dir_.write_file("custom/orvan/d" + std::to_string(i) + ".tga", "old"));
    queue(url("/drip" + std::to_string(i) + ".tga") + " custom/orvan/d" + std::to_string(i) + ".tga 0");
  }
  for (int i = 0; i < ORDINARY; i++) {
    queue(url("/t" + std::to_string(i) + ".tga") + " custom/orvan/t" + std::to_string(i) + ".tga 0");
  }
  pumpDownloads();
  ASSERT_EQ(downloads_running(), DOWNLOADS_AT_ONCE);
  download_low_speed_seconds = DOWNLOAD_DEFAULT_LOW_SPEED_SECONDS;
  run_queue();
  expect_a_line_per_drip(printed, "failed: curl error 28 (Timeout was reached)");
  for (int i = 0; i < DOWNLOADS_AT_ONCE; i++) {
    EXPECT_EQ(dir_.read_file("custom/orvan/d" + std::to_string(i) + ".tga"), "old");
  }
  EXPECT_EQ(temporary_files(), std::vector<std::string>{});
  for (int i = 0; i < ORDINARY; i++) {
    EXPECT_EQ(dir_.read_file("custom/orvan/t" + std::to_string(i) + ".tga"), "texture " + std::to_string(i));
  }
  EXPECT_EQ(hook_calls, (std::vector<HookCall>{{1, 0, 0}}));
  // The drips held every downloader: the ordinary jobs were asked for after them.
  const std::string requests = web_.requests();
  EXPECT_LT(requests.rfind("/drip"), requests.find("/t0.tga")) << requests;
}

// Pumps the queue until done() holds (a bound, not a measure: every case gets
// there in a moment); stderr is the caller's to capture.
template <typename Done>
bool pump_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TEST_HANG_SECONDS);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    pumpDownloads();
    wait_for_downloads(100);
  }
  return done();
}

// Offers that announce far more than the largest file the game takes (32 MiB
// each, as a peer that would hold every place for 17 minutes at the least rate)
// and then drip: each is refused at its headers with the queue's line, in every
// downloader at once, and the ordinary file offered after them arrives. The
// network clock stands still and the low-speed rule is off: only the refusal
// can end them.
TEST_F(DownloadTest, OffersThatAnnounceMoreThanTheLargestFileAreRefusedAtOnce) {
  download_size_cap = DOWNLOAD_DEFAULT_SIZE_CAP;
  download_low_speed_limit = 1;
  TestNetClock clock(5000);
  std::string script;
  for (int i = 0; i < DOWNLOADS_AT_ONCE; i++) {
    script += "for /drip" + std::to_string(i) + ".tga drip 200 " + std::to_string(32 << 20) + " 20\n";
  }
  script += "for /t.tga reply 200 texture\n";
  start_service(script);
  for (int i = 0; i < DOWNLOADS_AT_ONCE; i++) {
    queue(url("/drip" + std::to_string(i) + ".tga") + " custom/orvan/d" + std::to_string(i) + ".tga 0");
  }
  queue(url("/t.tga") + " custom/orvan/t.tga 0");
  run_queue();
  expect_a_line_per_drip(printed, "refused: it announces more than the 8388608 bytes of the largest file the game "
                                  "takes");
  EXPECT_EQ(dir_.read_file("custom/orvan/t.tga"), "texture");
  EXPECT_EQ(temporary_files(), std::vector<std::string>{});
  for (int i = 0; i < DOWNLOADS_AT_ONCE; i++) {
    EXPECT_FALSE(file_exists(("custom/orvan/d" + std::to_string(i) + ".tga").c_str()));
  }
  EXPECT_EQ(TestNetClock::now_ms, 5000);
}

// Slow transfers never hold every place: a drip in each downloader (a byte every
// 20 ms, a length of 100000 announced, over a low-speed rule of 1 byte a second)
// and an ordinary file behind them. Once a window of the network clock has shown
// every transfer slow, the one that began last is put back behind the waiting jobs
// with one line, and the ordinary file is asked for and arrives; the three others
// keep their places. When the put-back drip holds the last place slow again with
// a job waiting, it is dropped rather than put back a second time.
TEST_F(DownloadTest, SlowTransfersLeaveAPlaceForOnesThatMove) {
  download_low_speed_limit = 1;
  TestNetClock clock(5000);
  std::string script;
  for (int i = 0; i < DOWNLOADS_AT_ONCE; i++) {
    script += "for /drip" + std::to_string(i) + ".tga drip 200 100000 20\n";
  }
  // The drip put back is asked for again, and drips again.
  script += "for /drip" + std::to_string(DOWNLOADS_AT_ONCE - 1) + ".tga drip 200 100000 20\n";
  script += "for /t0.tga reply 200 texture 0\nfor /t1.tga reply 200 texture 1\n";
  start_service(script);
  for (int i = 0; i < DOWNLOADS_AT_ONCE; i++) {
    queue(url("/drip" + std::to_string(i) + ".tga") + " custom/orvan/d" + std::to_string(i) + ".tga 0");
  }
  queue(url("/t0.tga") + " custom/orvan/t0.tga 0");
  testing::internal::CaptureStderr();
  auto dripping = [] {
    for (int i = 0; i < DOWNLOADS_AT_ONCE; i++) {
      if (!isDownloading(download_http_downloader(i)) || download_http_downloader(i)->received < 1) return false;
    }
    return true;
  };
  ASSERT_TRUE(pump_until(dripping));
  EXPECT_EQ(web_.requests().find("/t0.tga"), std::string::npos) << "every place is held";
  // A window of the network clock: every transfer is slow.
  TestNetClock::now_ms += DOWNLOAD_SLOW_WINDOW_SECONDS * 1000;
  const std::string last = "custom/orvan/d" + std::to_string(DOWNLOADS_AT_ONCE - 1) + ".tga";
  ASSERT_TRUE(pump_until([] { return file_exists("custom/orvan/t0.tga"); }));
  EXPECT_EQ(dir_.read_file("custom/orvan/t0.tga"), "texture 0");
  for (int i = 0; i < DOWNLOADS_AT_ONCE - 1; i++) {
    EXPECT_STREQ(download_http_downloader(i)->path, ("custom/orvan/d" + std::to_string(i) + ".tga").c_str());
    EXPECT_TRUE(isDownloading(download_http_downloader(i)));
  }
  // The free place took the drip put back, which drips again.
  ASSERT_TRUE(pump_until([&] {
    const HttpDownloader *d = download_http_downloader(DOWNLOADS_AT_ONCE - 1);
    return isDownloading(d) && d->path == last && d->received >= 1;
  }));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "download of " + last +
                " from 127.0.0.1 put back behind the others: every place was held by a transfer under 8192 bytes a "
                "second\n");
  // Another ordinary file and another window: the drip that came back is dropped.
  queue(url("/t1.tga") + " custom/orvan/t1.tga 0");
  testing::internal::CaptureStderr();
  TestNetClock::now_ms += DOWNLOAD_SLOW_WINDOW_SECONDS * 1000;
  ASSERT_TRUE(pump_until([] { return file_exists("custom/orvan/t1.tga"); }));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "download of " + last +
                " from 127.0.0.1 dropped: every place was held by a transfer under 8192 bytes a second\n");
  EXPECT_EQ(downloads_running(), DOWNLOADS_AT_ONCE - 1);
  EXPECT_EQ(downloads_busy_count(), DOWNLOADS_AT_ONCE - 1);
  EXPECT_FALSE(file_exists(last.c_str()));
  // Only the running drips' own temporary files are left.
  EXPECT_EQ(temporary_files().size(), static_cast<size_t>(DOWNLOADS_AT_ONCE - 1));
}

// Two transfers of one target side by side, as two offers from two URLs would
// make them without the queue's waiting: a drip and an ordinary one each write a
// temporary file of their own. The ordinary one's file is put in place; the drip,
// dropped at its limit afterwards with bytes it has not written out yet, closes
// and removes only its own file, and the finished target keeps every byte it had.
TEST_F(DownloadTest, TwoTransfersOfOneTargetEachWriteAFileOfTheirOwn) {
  download_low_speed_limit = 1;
  TestNetClock clock(5000);
  start_service("for /drip.tga drip 200 100000 20\nfor /good.tga fill 200 64 g\n");
  HttpDownloader drip, good;
  initDownloader(&drip);
  initDownloader(&good);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(startDownload(&drip, url("/drip.tga").c_str(), "custom/x.tga"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TEST_HANG_SECONDS);
  while (drip.received < 3 && std::chrono::steady_clock::now() < deadline) {
    waitDownloads(&drip, 100);
    pollDownloads(&drip);
  }
  ASSERT_GE(drip.received, 3);
  const std::string drip_file = drip.tmp_path;
  ASSERT_TRUE(startDownload(&good, url("/good.tga").c_str(), "custom/x.tga"));
  while (isDownloading(&good) && std::chrono::steady_clock::now() < deadline) {
    waitDownloads(&good, 100);
    pollDownloads(&good);
    pollDownloads(&drip);
  }
  ASSERT_FALSE(isDownloading(&good));
  EXPECT_EQ(good.result, 0);
  const std::string good_bytes(64, 'g');
  EXPECT_EQ(dir_.read_file("custom/x.tga"), good_bytes);
  struct stat placed;
  ASSERT_EQ(stat("custom/x.tga", &placed), 0);
  ASSERT_TRUE(isDownloading(&drip));
  EXPECT_EQ(drip.tmp_path, drip_file);
  EXPECT_TRUE(file_exists(drip_file.c_str()));

  TestNetClock::now_ms = 5000 + drip.limit_seconds * 1000;
  pollDownloads(&drip);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "download of custom/x.tga from 127.0.0.1 dropped: not finished within 24 s\n");
  EXPECT_FALSE(isDownloading(&drip));
  EXPECT_EQ(dir_.read_file("custom/x.tga"), good_bytes);
  struct stat after;
  ASSERT_EQ(stat("custom/x.tga", &after), 0);
  EXPECT_EQ(after.st_ino, placed.st_ino);
  EXPECT_EQ(after.st_size, 64);
  EXPECT_EQ(temporary_files(), std::vector<std::string>{});
  cleanupDownloader(&drip);
  cleanupDownloader(&good);
}

// Two offers of one target from two URLs: the second job waits while the first
// runs, the jobs behind it going on beside, and is asked for only once the first
// has ended (a drip, dropped at its limit); then it fetches the file whole.
TEST_F(DownloadTest, ASecondJobForATargetBeingFetchedWaitsForIt) {
  download_low_speed_limit = 1;
  TestNetClock clock(5000);
  start_service("for /drip.tga drip 200 100000 20\nfor /good.tga fill 200 64 g\nfor /t.tga reply 200 texture\n");
  queue(url("/drip.tga") + " custom/x.tga 0");
  queue(url("/good.tga") + " custom/x.tga 0");
  queue(url("/t.tga") + " custom/t.tga 0");
  const HttpDownloader *drip = download_http_downloader(0);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(pump_until([&] { return file_exists("custom/t.tga") && drip->received >= 3; }));
  EXPECT_STREQ(drip->path, "custom/x.tga");
  EXPECT_EQ(downloads_running(), 1);
  EXPECT_EQ(download_jobs_waiting(), 1);
  EXPECT_FALSE(file_exists("custom/x.tga"));
  EXPECT_EQ(web_.requests().find("/good.tga"), std::string::npos) << web_.requests();

  TestNetClock::now_ms = 5000 + drip->limit_seconds * 1000;
  ASSERT_TRUE(pump_until([] { return downloads_busy_count() == 0; }));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "download of custom/x.tga from 127.0.0.1 dropped: not finished within 24 s\n");
  EXPECT_EQ(dir_.read_file("custom/x.tga"), std::string(64, 'g'));
  EXPECT_EQ(dir_.read_file("custom/t.tga"), "texture");
  EXPECT_EQ(temporary_files(), std::vector<std::string>{});
  EXPECT_EQ(hook_calls, (std::vector<HookCall>{{1, 0, 0}}));
}

// A redirect passes the rule the job's own URL passed before anything connects
// where it leads: to a loopback host that is neither configured nor the offering
// server's, nothing connects there (the fake there records every connection),
// nothing is stored, and one line says why. To a configured download host, or to
// the host of the server that offered the job, it is followed.
TEST_F(DownloadTest, RedirectsPassTheHostRuleBeforeAnythingConnects) {
  const std::string refused =
      head_failed("refused: sent on to 127.0.0.9, not a host content may come from") ;
  const struct {
    const char *name;
    const char *download_host;  // a further download host configured ("" none)
    const char *offering_host;  // the server that offered the job (null: the game's own)
    bool followed;
  } cases[] = {
      {"a host content may not come from", "", nullptr, false},
      {"another server's host", "", "127.0.0.8", false},
      {"a further download host", "127.0.0.9", nullptr, true},
      {"the offering server's host", "", "127.0.0.9", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(dir_.write_file("custom/orvan/head.tga", "old"));
    FakeGameServer elsewhere("fake_http_server.py", {"--host", "127.0.0.9"});
    ASSERT_TRUE(elsewhere.start_script("reply 200 kelm texture\n")) << elsewhere.errors();
    FakeGameServer origin;
    origin.fake = "fake_http_server.py";
    ASSERT_TRUE(origin.start_script("redirect 302 http://127.0.0.9:" + std::to_string(elsewhere.port()) +
                                    "/head.tga\n"))
        << origin.errors();
    OnlineConfig config = *net_online_config();
    snprintf(config.download_hosts[0], sizeof config.download_hosts[0], "%s", c.download_host);
    net_set_online_config(&config);
    const std::string job = url_on(origin, "/h.tga") + " custom/orvan/head.tga 0";
    if (c.offering_host) {
      queue_offered_download(job.c_str(), c.offering_host);
    } else {
      queue(job);
    }
    run_queue();
    EXPECT_EQ(printed, c.followed ? "" : refused);
    EXPECT_EQ(dir_.read_file("custom/orvan/head.tga"), c.followed ? "kelm texture" : "old");
    EXPECT_EQ(hook_calls.size(), c.followed ? 1u : 0u);
    hook_calls.clear();
    origin.stop();
    elsewhere.stop();
    EXPECT_EQ(elsewhere.connections(), c.followed ? "connection\n" : "");
    EXPECT_EQ(elsewhere.requests(), c.followed ? "GET /head.tga HTTP/1.1\n" : "");
    EXPECT_EQ(temporary_files(), std::vector<std::string>{});
  }
}

// Four drips that announce no length fill every downloader, each just fast enough
// for the low-speed rule: with no other job waiting (one would take a place of a
// slow transfer: SlowTransfersLeaveAPlaceForOnesThatMove) they hold their places
// until the limit of a body without a length (84 s of the network clock), not the
// size cap's 4 minutes.
TEST_F(DownloadTest, DripsWithoutALengthHoldTheQueueNoLongerThanTheirLimit) {
  download_low_speed_limit = 1;
  download_size_cap = DOWNLOAD_DEFAULT_SIZE_CAP;
  TestNetClock clock(5000);
  std::string script;
  for (int i = 0; i < DOWNLOADS_AT_ONCE; i++) {
    script += "for /drip" + std::to_string(i) + ".tga drip 200 100000 20 nolength\n";
  }
  start_service(script);
  for (int i = 0; i < DOWNLOADS_AT_ONCE; i++) {
    queue(url("/drip" + std::to_string(i) + ".tga") + " custom/orvan/d" + std::to_string(i) + ".tga 0");
  }
  testing::internal::CaptureStderr();
  ASSERT_TRUE(pump_until([] {
    for (int i = 0; i < DOWNLOADS_AT_ONCE; i++) {
      if (download_http_downloader(i)->received < 1) return false;
    }
    return true;
  }));
  EXPECT_EQ(downloads_running(), DOWNLOADS_AT_ONCE);
  for (int i = 0; i < DOWNLOADS_AT_ONCE; i++) EXPECT_EQ(download_http_downloader(i)->limit_seconds, 84);

  TestNetClock::now_ms = 5000 + 84 * 1000 - 1;
  pumpDownloads();
  EXPECT_EQ(downloads_running(), DOWNLOADS_AT_ONCE);
  TestNetClock::now_ms = 5000 + 84 * 1000;
  ASSERT_TRUE(pump_until([] { return downloads_busy_count() == 0; }));
  expect_a_line_per_drip(testing::internal::GetCapturedStderr(), "dropped: not finished within 84 s");
  EXPECT_EQ(temporary_files(), std::vector<std::string>{});
}

// The player's own files: the texture list comes first and its two textures are
// queued behind the item file; the hook hears once, when the queue is empty.
TEST_F(DownloadTest, UserCustomsReportOnceWhenTheQueueIsEmpty) {
  // The transfers run side by side: each reply is kept for its own request.
  start_service(
      "for /cp/textures.php?username=orvan reply 200 # orvan's textures\\n"
      "http://127.0.0.1:@PORT@/t/head.tga custom/orvan/head.tga 0\\n"
      "  http://127.0.0.1:@PORT@/t/hand.tga.zlib custom/orvan/hand.tga\\n\n"
      "for /cp/items.php?username=orvan reply 200 item data\n"
      "for /t/head.tga reply 200 head texture\n"
      "for /t/hand.tga.zlib zlib 200 hand texture\n");
  queueUserCustoms("orvan");
  EXPECT_EQ(downloads_busy_count(), 2);
  run_queue();
  EXPECT_EQ(printed, "");
  const std::vector<HookCall> expected_hooks = {{1, 1, 0}};
  EXPECT_EQ(hook_calls, expected_hooks);
  EXPECT_EQ(dir_.read_file("custom/orvan/item.dat"), "item data");
  EXPECT_EQ(dir_.read_file("custom/orvan/head.tga"), "head texture");
  EXPECT_EQ(dir_.read_file("custom/orvan/hand.tga"), "hand texture");
  web_.stop();
  // Side by side, in any order.
  std::vector<std::string> requests = {
      "GET /cp/items.php?username=orvan HTTP/1.1",
      "GET /cp/textures.php?username=orvan HTTP/1.1",
      "GET /t/hand.tga.zlib HTTP/1.1",
      "GET /t/head.tga HTTP/1.1",
  };
  std::vector<std::string> asked = split_lines(web_.requests());
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, requests);
  // Every request asks past any cache. The fake records the side-by-side
  // connections' header lines as they come, one connection's between another's:
  // each header line is counted on its own.
  const std::string sent = web_.stop();
  for (const std::string header : {"Pragma: no-cache\r\n", "Cache-Control: no-cache\r\n"}) {
    size_t count = 0;
    for (size_t at = 0; (at = sent.find(header, at)) != std::string::npos; at += header.size()) {
      if (at == 0 || sent[at - 1] == '\n') count++;  // a whole line
    }
    EXPECT_EQ(count, requests.size()) << header;
  }
}

// A name that is not a safe file name never reaches a URL or a path.
TEST_F(DownloadTest, UserCustomsRefuseUnsafeNames) {
  for (const char *name : {"kelm ko", "../ziz", "kelm/ziz", ".kelm", ""}) {
    testing::internal::CaptureStderr();
    queueUserCustoms(name);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "download refused: not a player name\n") << name;
    EXPECT_EQ(downloads_busy_count(), 0) << name;
  }
}

// A texture list naming places outside the content folders, or other schemes,
// queues nothing: one line on stderr each, and the game directory holds the same
// files before and after (the list itself aside).
TEST_F(DownloadTest, HostileTextureListChangesNothing) {
  ASSERT_TRUE(dir_.write_file("default.cfg", "kelm"));
  ASSERT_TRUE(dir_.write_file("data/script/startup.lua", "-- kelm"));
  const std::vector<std::string> before = game_dir_files();
  const std::string u = "http://127.0.0.1:@PORT@/x ";
  start_service("reply 200 " + u + "../../x.lua 0\\n" + u + "/etc/x 0\\n" + u + "data/script/startup.lua 0\\n" + u +
                "custom/../default.cfg 0\\n" + u + "custom/orvan/" + std::string(280, 'k') + ".tga 0\\n" +
                "ftp://127.0.0.1:@PORT@/x custom/orvan/x.tga 0\\nfile:///etc/hostname custom/orvan/x.tga 0\\n" + u +
                "km_login.dat 0\n");
  queue(url("/cp/textures.php?username=kelm") + " custom.tmp 0");
  run_queue();
  const std::vector<std::string> expected_printed = {
      "download refused: a target outside the content folders",
      "download refused: a target outside the content folders",
      "download refused: a target outside the content folders",
      "download refused: a target outside the content folders",
      "download refused: a line over 255 characters",
      "download refused: not an http or https URL",
      "download refused: not an http or https URL",
      "download refused: a target outside the content folders",
  };
  EXPECT_EQ(split_lines(printed), expected_printed);
  std::vector<std::string> after = game_dir_files();
  after.erase(std::remove(after.begin(), after.end(), "custom.tmp"), after.end());
  EXPECT_EQ(after, before);
  EXPECT_EQ(dir_.read_file("default.cfg"), "kelm");
  EXPECT_EQ(dir_.read_file("data/script/startup.lua"), "-- kelm");
  web_.stop();
  EXPECT_EQ(split_lines(web_.requests()).size(), 1u);
}

// A texture list brings textures, never another list (itself included), and at
// most DOWNLOAD_LIST_JOBS_MAX of its lines are taken: no server keeps the queue
// fetching for ever. Each refusal is one line on stderr.
TEST_F(DownloadTest, ATextureListBringsNoListAndAtMostItsShare) {
  std::string list = "reply 200 http://127.0.0.1:@PORT@/list custom.tmp 0\\n"
                     "http://192.0.2.9/x.tga custom/orvan/x.tga 0\\n";
  for (int i = 0; i < DOWNLOAD_LIST_JOBS_MAX + 40; i++) {
    list += "# texture " + std::to_string(i) + "\\nhttp://127.0.0.1:@PORT@/" + numbered("t", i) +
            ".tga custom/orvan/t.tga 0\\n";
  }
  start_service(list + "\n");
  queue(url("/list") + " custom.tmp 0");
  testing::internal::CaptureStderr();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TEST_HANG_SECONDS);
  while (!file_exists("custom.tmp") && std::chrono::steady_clock::now() < deadline) {
    pumpDownloads();
    wait_for_downloads(100);
  }
  printed = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(file_exists("custom.tmp"));
  // The list's first 256 lines that are not comments: two refused, the rest
  // queued (one of them already running).
  EXPECT_EQ(downloads_busy_count(), DOWNLOAD_LIST_JOBS_MAX - 2);
  const std::vector<std::string> expected_printed = {
      "download refused: a texture list names another texture list",
      "download refused: 192.0.2.9 is not a host content may come from",
      "download refused: a texture list of more than 256 jobs, the rest left out",
  };
  EXPECT_EQ(split_lines(printed), expected_printed);
  char newest[LINE_RING_LINE_SIZE];
  line_ring_nth_newest(download_queue_lines(), newest, sizeof newest, 0);
  EXPECT_EQ(std::string(newest),
            url("/" + numbered("t", DOWNLOAD_LIST_JOBS_MAX - 3) + ".tga") + " custom/orvan/t.tga 0");
  destroy_downloader();
}

// Content comes from the configured content, web and update hosts, the further
// download hosts, and the host of the server that offered it; nothing else, however
// the URL dresses another host up.
TEST_F(DownloadTest, HostsContentMayComeFrom) {
  OnlineConfig config = *net_online_config();
  snprintf(config.content_host, sizeof config.content_host, "content.kelm.invalid:8080");
  snprintf(config.web_host, sizeof config.web_host, "www.kelm.invalid");
  snprintf(config.update_site, sizeof config.update_site, "update.kelm.invalid/download");
  snprintf(config.download_hosts[3], sizeof config.download_hosts[3], "mirror.kelm.invalid");
  net_set_online_config(&config);
  struct Case {
    const char *url;
    const char *offering_host;
    int allowed;
  };
  const Case cases[] = {
      {"http://content.kelm.invalid:8080/a.tga", nullptr, 1},
      {"http://CONTENT.Kelm.invalid/a.tga", "", 1},
      {"https://www.kelm.invalid/a.tga", nullptr, 1},
      {"http://update.kelm.invalid:81/a.tga", nullptr, 1},
      {"http://mirror.kelm.invalid/a.tga", nullptr, 1},
      {"http://ziz.invalid/a.tga", nullptr, 0},
      {"http://ziz.invalid:20184/a.tga", "ziz.invalid", 1},
      {"http://ziz.invalid/a.tga", "divir.invalid", 0},
      {"http://content.kelm.invalid.ziz.invalid/a.tga", nullptr, 0},
      {"http://content.kelm.invalid@ziz.invalid/a.tga", nullptr, 0},
      {"http://ziz.invalid?content.kelm.invalid", nullptr, 0},
      {"http://ziz.invalid#@content.kelm.invalid", nullptr, 0},
      {"http:///a.tga", nullptr, 0},
      {"http://:80/a.tga", nullptr, 0},
      {"content.kelm.invalid/a.tga", nullptr, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(download_host_allowed(c.url, c.offering_host), c.allowed) << c.url << " offered by "
                                                                        << (c.offering_host ? c.offering_host : "");
  }
  // A refused host is one line on stderr, and queues nothing.
  testing::internal::CaptureStderr();
  queue("http://ziz.invalid/a.tga custom/orvan/a.tga 0");
  queue_offered_download("http://ziz.invalid/a.tga custom/orvan/a.tga 0", "ziz.invalid");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "download refused: ziz.invalid is not a host content may come from\n");
  EXPECT_EQ(download_jobs_waiting(), 1);
}

// The flames cache alone reports (0, 0, 1); a failed job reports nothing until a
// later one arrives with the queue empty.
TEST_F(DownloadTest, ReportsCarryWhatArrived) {
  start_service("reply 200 flames\nreply 404\nreply 200 tex\n");
  queue(url("/cp/flames.php") + " data/flames.dat 0");
  run_queue();
  EXPECT_EQ(hook_calls, (std::vector<HookCall>{{0, 0, 1}}));
  EXPECT_EQ(dir_.read_file("data/flames.dat"), "flames");
  hook_calls.clear();
  queue(url("/a.tga") + " custom/a.tga 0");
  run_queue();
  EXPECT_TRUE(hook_calls.empty());
  queue(url("/b.tga") + " custom/b.tga 0");
  run_queue();
  EXPECT_EQ(hook_calls, (std::vector<HookCall>{{1, 0, 0}}));
}

// A transfer still running when the downloads end frees its handles (the
// sanitizer's leak check) and removes its partial file.
TEST_F(DownloadTest, TransferOpenAtExitLeavesNothing) {
  start_service("trickle 200 1000\n");
  queue(url("/h.tga") + " custom/orvan/head.tga 0");
  const HttpDownloader *d = download_http_downloader(0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TEST_HANG_SECONDS);
  while (!d->tmp_path[0] && std::chrono::steady_clock::now() < deadline) {
    pumpDownloads();
    wait_for_downloads(100);
  }
  const std::string staging = d->tmp_path;
  ASSERT_TRUE(file_exists(staging.c_str())) << staging;
  EXPECT_EQ(downloads_busy_count(), 1);
  destroy_downloader();
  EXPECT_EQ(downloads_busy_count(), 0);
  EXPECT_FALSE(file_exists(staging.c_str()));
  EXPECT_FALSE(file_exists("custom/orvan/head.tga"));
  EXPECT_TRUE(hook_calls.empty());
}

}  // namespace test_downloads
