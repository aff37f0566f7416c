/*
 * Resolves a host name to a dotted IPv4 address beside the caller. begin answers numeric addresses
 * and refused names itself and hands other names to a detached thread. That thread stores its
 * answer under a mutex in a state both sides share, and poll copies it out and drops the state.
 * Giving up only releases the caller's reference, so the thread can still finish, and a counter
 * bounds how many such threads exist at once.
 */
#include "net/name_lookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "net/connection.h"

// What the main thread and a look-up's thread share; each holds it as long as it
// needs it, so a look-up given up never leaves its thread writing into freed memory.
struct NameLookupState {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  int code = 0;
  int system_errno = 0;
  char host[SERVER_HOST_SIZE] = {};
  char address[INET_ADDRSTRLEN] = {};
};

namespace {

std::atomic<NameResolver> resolver{lookup_ipv4};
std::atomic<int> running;

// A numeric IPv4 address (as the resolver reads one: "127.1" too) into out,
// without the resolver: true when host is one.
bool numeric_address(const char *host, char *out, int size) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo *found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
  const auto *address = reinterpret_cast<const sockaddr_in *>(found->ai_addr);
  const bool written = inet_ntop(AF_INET, &address->sin_addr, out, static_cast<socklen_t>(size)) != nullptr;
  freeaddrinfo(found);
  return written;
}

// Taking the pointer by value gives the thread its own reference, which keeps the state alive
// after a cancel.
void look_up(std::shared_ptr<NameLookupState> state) {
  char address[INET_ADDRSTRLEN] = "";
  errno = 0;
  const int code = resolver.load()(state->host, address, sizeof address);
  // errno belongs to each thread, so it is saved here, before the locking below could change it,
  // and carried over for EAI_SYSTEM.
  const int saved_errno = errno;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->code = code;
    state->system_errno = saved_errno;
    memcpy(state->address, address, sizeof address);
    state->done = true;
  }
  state->answered.notify_all();
  running--;
}

}  // namespace

void set_name_resolver(NameResolver given) { resolver = given ? given : lookup_ipv4; }

int name_lookups_running() { return running.load(); }

int NameLookup::begin(const char *host) {
  cancel();
  address_[0] = '\0';
  system_errno_ = 0;
  if (!host || !host[0] || host_name_never_resolves(host)) return EAI_NONAME;
  if (strlen(host) >= SERVER_HOST_SIZE) return EAI_NONAME;
  if (numeric_address(host, address_, sizeof address_)) return 0;
  // fetch_add returns the count before the addition: at 7 this look-up becomes the eighth, at 8 it
  // is undone. Adding first claims the place in one step, so two callers cannot both take the last
  // one.
  if (running.fetch_add(1) >= NAME_LOOKUPS_MAX) {
    running--;
    return EAI_AGAIN;
  }
  auto state = std::make_shared<NameLookupState>();
  snprintf(state->host, sizeof state->host, "%s", host);
  try {
    std::thread(look_up, state).detach();
  } catch (const std::system_error &) {
    // No thread started, so look_up will not give the place back.
    running--;
    system_errno_ = EAGAIN;
    return EAI_SYSTEM;
  }
  state_ = std::move(state);
  return 1;
}

int NameLookup::poll(int wait_ms) {
  if (!state_) return EAI_NONAME;
  std::unique_lock<std::mutex> lock(state_->mutex);
  if (!state_->done && wait_ms > 0) {
    state_->answered.wait_for(lock, std::chrono::milliseconds(wait_ms), [this] { return state_->done; });
  }
  if (!state_->done) return 1;
  const int code = state_->code;
  system_errno_ = state_->system_errno;
  memcpy(address_, state_->address, sizeof address_);
  // The mutex lives inside the state, so it must be unlocked before the reset, which may free
  // both.
  lock.unlock();
  state_.reset();
  return code;
}

void NameLookup::cancel() { state_.reset(); }

const char *NameLookup::failure_text(int code) const {
  return code == EAI_SYSTEM ? strerror(system_errno_) : gai_strerror(code);
}
