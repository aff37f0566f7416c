// The content download queue against the loopback web service
// (tests/fakes/fake_http_server.py) in a temporary game folder: the queue made and
// ended around each test, content from the loopback host, the fake's address, and
// the queue run until it is empty with what it printed kept.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "net/connection.h"
#include "net/downloads.h"
#include "net/online_status.h"
#include "net/web.h"
#include "support/connects.h"
#include "support/fake_game_server.h"
#include "support/hang_limit.h"
#include "support/test_env.h"

// The temporary files of transfers in the game folder (the working directory),
// sorted: "<path>.<n>.tmp", "<path>.<n>.new" and what inflate writes under them;
// the texture list custom.tmp is a target, not one of them.
inline std::vector<std::string> temporary_files() {
  std::vector<std::string> found;
  for (const auto &e : std::filesystem::recursive_directory_iterator(".")) {
    const std::string name = e.path().lexically_relative(".").string();
    if (name != "custom.tmp" && (name.ends_with(".tmp") || name.ends_with(".new"))) found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

class DownloadQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(web_services_start(), 0);
    // The loopback service is asked directly, whatever proxy the machine names.
    for (const char *name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
    saved_config_ = *net_online_config();
    // Content comes from the loopback host (start_service adds the fake's port).
    OnlineConfig config = saved_config_;
    snprintf(config.content_host, sizeof config.content_host, "127.0.0.1");
    net_set_online_config(&config);
    create_downloader();
  }
  void TearDown() override {
    destroy_downloader();
    downloads_finished_hook = nullptr;
    net_set_online_config(&saved_config_);
  }
  void start_service(const std::string &script) {
    web_.fake = "fake_http_server.py";
    ASSERT_TRUE(web_.start_script(script)) << web_.errors();
    OnlineConfig config = *net_online_config();
    snprintf(config.content_host, sizeof config.content_host, "127.0.0.1:%d", web_.port());
    net_set_online_config(&config);
  }
  // The address of path on a fake web server listening on loopback; a test that runs
  // a second server beside the fixture's passes that one.
  static std::string url_on(const FakeGameServer &web, const std::string &path) {
    return "http://127.0.0.1:" + std::to_string(web.port()) + path;
  }
  std::string url(const std::string &path) const { return url_on(web_, path); }
  // Pumps until nothing is queued or running (a bound, not a measure: every case
  // ends long before it), stderr kept in printed.
  void run_queue() {
    testing::internal::CaptureStderr();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TEST_HANG_SECONDS);
    while (downloads_busy_count() > 0 && std::chrono::steady_clock::now() < deadline) {
      pumpDownloads();
      wait_for_downloads(100);
    }
    printed = testing::internal::GetCapturedStderr();
    ASSERT_EQ(downloads_busy_count(), 0) << "the queue did not run empty";
  }
  void queue(const std::string &line) { queueDownloadLine(line.c_str()); }
  // A job into target, below the player's folder custom/swap, from web (started
  // here), whose body ("offered", or with zlib the same compressed, from a .zlib
  // URL) waits at the gate "go" after its first_bytes, run to the gate
  // (run_to_the_gate); then custom/swap moved to custom/swap_was and a link to `to`
  // put in its place. The transfer's temporary file, "" when none.
  std::string swap_at_the_gate(FakeGameServer *web, const std::string &target, int first_bytes,
                               const std::string &to, bool zlib = false) {
    web->fake = "fake_http_server.py";
    EXPECT_TRUE(web->start_script(std::string(zlib ? "gatedzlib" : "gated") + " 200 go " +
                                  std::to_string(first_bytes) + " offered\n"))
        << web->errors();
    queue(url_on(*web, zlib ? "/f.zlib" : "/f") + " " + target + " 0");
    const std::string staged = run_to_the_gate(first_bytes);
    std::filesystem::rename("custom/swap", "custom/swap_was");
    std::filesystem::create_directory_symlink(to, "custom/swap");
    return staged;
  }
  // Starts the one queued job, whose peer holds its body at a gate after
  // first_bytes, and pumps until those bytes have made the transfer's temporary
  // file (at once for none), so that the test can change the folders meanwhile:
  // that file's name, "" when none was made.
  std::string run_to_the_gate(int first_bytes) {
    testing::internal::CaptureStderr();
    pumpDownloads();
    const bool running = downloads_running() == 1;
    std::string staged;
    const auto hung = std::chrono::steady_clock::now() + std::chrono::seconds(TEST_HANG_SECONDS);
    while (running && first_bytes > 0 && staged.empty() && std::chrono::steady_clock::now() < hung) {
      wait_for_downloads(100);
      pumpDownloads();
      for (const std::string &name : temporary_files()) staged = name;
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(running) << said;
    EXPECT_EQ(staged.empty(), first_bytes == 0) << "the first byte made the temporary file";
    return staged;
  }

  // The transfers' overall limits wait for the test; a test that reaches one steps
  // a clock of its own.
  TestNetClock clock_;
  TempGameDir dir_;
  FakeGameServer web_;
  OnlineConfig saved_config_{};
  std::string printed;
};
