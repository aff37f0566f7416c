#include "support/fake_game_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// The lifetime every fake started here is given (--lifetime): past the longest time
// limit ctest gives a test (1500 s, the long games), so that a fake never ends
// under a test still running; the fake ends with its test before that.
constexpr int FAKE_LIFETIME_SECONDS = 3600;

std::string read_whole(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The python3 the fake runs on, found before fork: the child only calls what is
// safe between fork and exec. Debian's own interpreter first: a version manager's
// wrapper earlier on PATH costs a second or more per start.
std::string find_python() {
  if (access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
  const char *path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/python3";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "/usr/bin/python3";
}

}  // namespace

FakeGameServer::~FakeGameServer() {
  stop();
  if (!dir_.empty()) {
    for (const char *name : {"/transcript", "/transcript.requests", "/transcript.connections", "/errors", "/scenario.txt"}) {
      unlink((dir_ + name).c_str());
    }
    for (const std::string &gate : gates_) unlink((dir_ + "/gate-" + gate).c_str());
    rmdir(dir_.c_str());
  }
}

bool FakeGameServer::start(const std::string &name) { return launch(name); }

bool FakeGameServer::start_script(const std::string &text) {
  if (!make_dir()) return false;
  const std::string path = dir_ + "/scenario.txt";
  std::ofstream(path, std::ios::binary) << text;
  return launch(path);
}

std::string FakeGameServer::address() const { return "127.0.0.1:" + std::to_string(port_); }

std::string FakeGameServer::errors() const { return dir_.empty() ? "" : read_whole(dir_ + "/errors"); }

void FakeGameServer::open_gate(const std::string &name) { open_gate(name, "open\n"); }

void FakeGameServer::open_gate(const std::string &name, const std::string &text) {
  if (!make_dir()) return;
  // Written whole under another name first: the fake may look at any moment.
  const std::string gate = dir_ + "/gate-" + name;
  std::ofstream(gate + ".part", std::ios::binary) << text;
  std::rename((gate + ".part").c_str(), gate.c_str());
  gates_.push_back(name);
}

std::string FakeGameServer::requests() const {
  return dir_.empty() ? "" : read_whole(dir_ + "/transcript.requests");
}

std::string FakeGameServer::connections() const {
  return dir_.empty() ? "" : read_whole(dir_ + "/transcript.connections");
}

bool FakeGameServer::make_dir() {
  if (!dir_.empty()) return true;
  char templ[] = "/tmp/kelmorad-fake-XXXXXX";
  if (!mkdtemp(templ)) return false;
  dir_ = templ;
  return true;
}

bool FakeGameServer::launch(const std::string &scenario_argument) {
  if (!make_dir() || pid_ > 0) return false;

  const std::string python = find_python();
  const std::string script = std::string(KELMORAD_FAKES_DIR) + "/" + fake;
  const std::string transcript = dir_ + "/transcript";
  const std::string errors_path = dir_ + "/errors";
  std::vector<std::string> args = {python, script};
  args.insert(args.end(), options_.begin(), options_.end());
  // The fake ends with its test (the parent's death signal below, or stop()); its own
  // lifetime limit is only for a fake started by hand. Left at its default of 120 s,
  // a test that ran longer on a loaded machine lost the fake under it and with it the
  // last lines the game sent (a QUIT at the end), so the limit here is past any
  // test's own time-out.
  for (const std::string &a : {scenario_argument, transcript, std::string("--expect-timeout"),
                               std::to_string(expect_seconds), std::string("--lifetime"),
                               std::to_string(FAKE_LIFETIME_SECONDS)}) {
    args.push_back(a);
  }
  if (!listen_address.empty()) {
    args.push_back("--listen");
    args.push_back(listen_address);
  }
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  const int err = open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // The fake ends with the test program, whatever ends it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    dup2(null_in, 0);
    dup2(out[1], 1);
    dup2(err, 2);
    // No descriptor of the test program lives on in the fake: a client socket the
    // test closes must really close.
    if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
      for (int fd = 3; fd < 4096; fd++) ::close(fd);  // a kernel without close_range
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  ::close(out[1]);
  ::close(err);
  ::close(null_in);
  if (pid < 0) {
    ::close(out[0]);
    return false;
  }
  pid_ = pid;
  stopped_ = false;
  exit_status_ = -1;

  // "PORT n" and its line feed, waited for as it comes; only a fake that hung has
  // not sent it by the hang limit.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TEST_HANG_SECONDS);
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[64];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<size_t>(n));
  }
  // Kept open: it reads end-of-file the moment the fake ends, which is what
  // wait_finished waits for.
  output_fd_ = out[0];
  if (sscanf(line.c_str(), "PORT %d", &port_) != 1 || port_ <= 0) {
    stop();
    return false;
  }
  return true;
}

void FakeGameServer::reap(int options) {
  if (pid_ <= 0) return;
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid_, &status, options);
  } while (got < 0 && errno == EINTR);
  if (got != pid_) return;
  exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  pid_ = -1;
}

bool FakeGameServer::wait_finished(int seconds) {
  // The fake's standard output closes when it exits: wait on that, no polling.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (pid_ > 0 && output_fd_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{output_fd_, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[64];
    const ssize_t n = read(output_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close_output();
      reap(0);
    }
  }
  if (pid_ > 0) reap(WNOHANG);
  return pid_ <= 0;
}

void FakeGameServer::close_output() {
  if (output_fd_ >= 0) ::close(output_fd_);
  output_fd_ = -1;
}

std::string FakeGameServer::stop() {
  if (stopped_) return transcript_;
  if (pid_ > 0) {
    reap(WNOHANG);
    if (pid_ > 0) kill(pid_, SIGTERM);
    // A fake ends within a twentieth of a second of the signal; one still there at
    // the hang limit (a fake that hung) is killed, so the wait for it ends too.
    if (!wait_finished(TEST_HANG_SECONDS) && pid_ > 0) kill(pid_, SIGKILL);
    reap(0);
  }
  close_output();
  stopped_ = true;
  if (!dir_.empty()) transcript_ = read_whole(dir_ + "/transcript");
  return transcript_;
}
