// The four lobby links' polls as the main loop makes them every fifth frame (one
// pass of poll_lobby_links): links that are down, links connected to a quiet peer
// (the idle case: one poll() over the four sockets and the ping checks), and a link
// that gets one SAY line per pass. Target: idle under 1 µs a link. For comparison,
// the idle links polled one by one, each with a read that finds nothing.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "net/lobby_links.h"
#include "net/net_events.h"

namespace {

void ignore_chat(int, const char *, int) {}

void poll_all() { poll_lobby_links(); }

void poll_each() {
  for (int i = 0; i < LOBBY_LINKS; i++) lobby_link(i)->poll();
}

// Each link on a socket pair; the peers' ends into peers.
void attach_peers(int peers[LOBBY_LINKS]) {
  for (int i = 0; i < LOBBY_LINKS; i++) {
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    lobby_link(i)->server_connection()->attach(fds[0]);
    peers[i] = fds[1];
  }
}

void BM_LobbyPollsDown(benchmark::State &state) {
  create_lobby_links();
  for (auto _ : state) poll_all();
  destroy_lobby_links();
}
BENCHMARK(BM_LobbyPollsDown);

// Each link on a socket pair whose peer sends nothing.
void BM_LobbyPollsIdle(benchmark::State &state) {
  create_lobby_links();
  int peers[LOBBY_LINKS];
  attach_peers(peers);
  for (auto _ : state) poll_all();
  destroy_lobby_links();
  for (int fd : peers) close(fd);
}
BENCHMARK(BM_LobbyPollsIdle);

void BM_LobbyPollsIdleOneByOne(benchmark::State &state) {
  create_lobby_links();
  int peers[LOBBY_LINKS];
  attach_peers(peers);
  for (auto _ : state) poll_each();
  destroy_lobby_links();
  for (int fd : peers) close(fd);
}
BENCHMARK(BM_LobbyPollsIdleOneByOne);

// Link 0 reads one SAY line per poll (written by the peer beforehand, in batches
// outside the timing), the other three are idle.
void BM_LobbyPollsWithChat(benchmark::State &state) {
  net_events.lobby_message = ignore_chat;
  create_lobby_links();
  int peers[LOBBY_LINKS];
  attach_peers(peers);
  static const char line[] = "SAY 0;kelm: a fair fight, ziz\n";
  int queued = 0;
  for (auto _ : state) {
    if (queued == 0) {
      state.PauseTiming();
      for (int n = 0; n < 64; n++) (void)!write(peers[0], line, sizeof line - 1);
      queued = 64;
      state.ResumeTiming();
    }
    poll_all();
    queued--;
  }
  destroy_lobby_links();
  for (int fd : peers) close(fd);
  net_events.lobby_message = nullptr;
}
BENCHMARK(BM_LobbyPollsWithChat);

}  // namespace

BENCHMARK_MAIN();
