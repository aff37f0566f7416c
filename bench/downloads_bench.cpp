// The download queue's cost per call. BM_PumpDownloadsIdle: pumpDownloads with
// nothing queued or running, what the main loop pays on every fifth frame nearly
// always (target: under 1 µs a call). BM_PumpDownloadsDuringTransfer: the same
// while one transfer runs against an in-process loopback peer that sent its
// headers and one byte and then stays silent, so each call polls and performs
// once. BM_QueueDownloadLineCurrent: queueDownloadLine of a job whose 1 MB file
// already has the job's MD5, the digest of the whole file taken per call.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "net/downloader.h"
#include "net/downloads.h"
#include "net/md5.h"
#include "net/online_status.h"
#include "net/web.h"

namespace {

// A temporary game directory, entered for the whole run.
void enter_temp_dir() {
  static bool entered = false;
  if (entered) return;
  char templ[] = "/tmp/kelmorad-dl-bench-XXXXXX";
  if (!mkdtemp(templ) || chdir(templ) != 0) abort();
  entered = true;
}

// Accepts one client, reads its request, answers with headers for a body much
// larger than it sends, one byte of it, and then holds the connection until stop.
class SilentPeer {
 public:
  SilentPeer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listener_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
      abort();
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      char request[4096];
      if (read(client, request, sizeof request) <= 0) abort();
      const char reply[] = "HTTP/1.0 200 OK\r\nContent-Length: 1000000\r\n\r\nk";
      if (write(client, reply, sizeof reply - 1) < 0) abort();
      {
        std::unique_lock<std::mutex> lock(mutex_);
        stopped_.wait(lock, [this] { return stop_; });
      }
      close(client);
    });
  }
  ~SilentPeer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    stopped_.notify_one();
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::thread thread_;
};

void BM_PumpDownloadsIdle(benchmark::State &state) {
  enter_temp_dir();
  create_downloader();
  for (auto _ : state) pumpDownloads();
  destroy_downloader();
}
BENCHMARK(BM_PumpDownloadsIdle);

void BM_PumpDownloadsDuringTransfer(benchmark::State &state) {
  enter_temp_dir();
  web_services_start();
  create_downloader();
  SilentPeer peer;
  const std::string job = "http://127.0.0.1:" + std::to_string(peer.port()) + "/held.tga custom/held.tga 0";
  queueDownloadLine(job.c_str());
  pumpDownloads();
  for (auto _ : state) pumpDownloads();
  if (downloads_busy_count() != 1) state.SkipWithError("the transfer did not stay running");
  destroy_downloader();
}
BENCHMARK(BM_PumpDownloadsDuringTransfer);

void BM_QueueDownloadLineCurrent(benchmark::State &state) {
  enter_temp_dir();
  create_downloader();
  std::string data(size_t(1) << 20, '\0');
  uint32_t noise = 26;
  for (char &c : data) {
    noise = noise * 1103515245u + 12345u;
    c = static_cast<char>(noise >> 24);
  }
  if (system("mkdir -p custom") != 0) abort();
  FILE *f = fopen("custom/big.tga", "wb");
  if (!f || fwrite(data.data(), 1, data.size(), f) != data.size() || fclose(f) != 0) abort();
  f = fopen("custom/big.tga", "rb");
  unsigned char digest[MD5_DIGEST_BYTES];
  if (!f || md5_file(f, digest) != 0) abort();
  fclose(f);
  char hex[MD5_HEX_SIZE];
  md5_to_hex(digest, hex);
  const std::string job = std::string("http://127.0.0.1/big.tga custom/big.tga ") + hex;
  for (auto _ : state) queueDownloadLine(job.c_str());
  if (download_jobs_waiting() != 0) state.SkipWithError("a current file was queued");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
  destroy_downloader();
}
BENCHMARK(BM_QueueDownloadLineCurrent);

}  // namespace

BENCHMARK_MAIN();
