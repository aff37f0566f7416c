// The loopback fake game server (tests/fakes/fake_game_server.py) from a test: starts
// it with a scenario, gives its port, ends it by its process id and hands back the
// transcript of every byte the client sent. The scenario language is described at
// the top of the script; scenarios live in tests/fakes/scenarios/. The same helper
// starts the fake list server (tests/fakes/fake_list_server.py) on a loopback
// address of the test's own: FakeGameServer("fake_list_server.py", {"--host", ...});
// and the loopback web service (tests/fakes/fake_http_server.py, a script of
// replies) when fake names it; its request lines come back through requests().
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "support/hang_limit.h"

class FakeGameServer {
 public:
  FakeGameServer() = default;
  // Another fake of tests/fakes with the same interface: script (its file name
  // there) started with options before the scenario and the transcript.
  FakeGameServer(std::string script, std::vector<std::string> options)
      : fake(std::move(script)), options_(std::move(options)) {}
  ~FakeGameServer();
  FakeGameServer(const FakeGameServer &) = delete;
  FakeGameServer &operator=(const FakeGameServer &) = delete;

  // Starts the fake with the scenario tests/fakes/scenarios/<name>.txt and waits
  // for its port. False (with the reason in errors()) when it did not come up
  // within the hang limit.
  bool start(const std::string &name);
  // The same with the scenario's text given here.
  bool start_script(const std::string &text);

  int port() const { return port_; }
  // "127.0.0.1:<port>".
  std::string address() const;

  // Waits for the fake to end by itself (its scenario ran out or an expect failed),
  // at most seconds; true when it did.
  bool wait_finished(int seconds = TEST_HANG_SECONDS);
  // Ends the fake (SIGTERM unless it has ended), reaps it and returns the
  // transcript. Later calls return the same transcript.
  std::string stop();
  // After wait_finished or stop: 0 the scenario ran to its end, 3 an expect
  // failed, 143 ended by stop, 2 a bad scenario; -1 while it runs.
  int exit_status() const { return exit_status_; }
  // What the fake printed on its standard error (its reason for a failed expect).
  std::string errors() const;

  // How long each expect of the scenario waits for the client (the fake's
  // --expect-timeout), set before start: the hang limit, which only a client that
  // will never send comes near, so that a slow machine never ends a scenario under
  // a test that is still on its way to the line.
  int expect_seconds = TEST_HANG_SECONDS;
  // The fake to run, a script of tests/fakes, set before start.
  std::string fake = "fake_game_server.py";
  // "127.x.y.z:port" for a service whose port is fixed (the fake game server's
  // --listen), set before start; empty: 127.0.0.1 on a free port.
  std::string listen_address;

  // After stop: the request lines the fake web service logged, one a line.
  std::string requests() const;
  // The connections the fake web service accepted, "connection" a line, asked or not.
  std::string connections() const;
  // Lets the fake game server's "await NAME" go on (NAME: letters, digits, _ and -).
  void open_gate(const std::string &name);
  // The same, the gate holding text, which the scenario's "@GATE:NAME@" stands for.
  void open_gate(const std::string &name, const std::string &text);

 private:
  bool make_dir();
  bool launch(const std::string &scenario_argument);
  void reap(int options);
  void close_output();

  pid_t pid_ = -1;
  int output_fd_ = -1;  // the fake's standard output: end-of-file when it ends
  int port_ = 0;
  int exit_status_ = -1;
  std::vector<std::string> options_;
  std::vector<std::string> gates_;
  std::string dir_;
  std::string transcript_;
  bool stopped_ = false;
};
