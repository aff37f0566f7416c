// A host name looked up beside the frames. A number ("127.0.0.1") and a name that
// never resolves (host_name_never_resolves) are answered at once; any other name
// goes to the system's resolver on a thread of its own, since a look-up may take
// seconds and a peer can name a host whose name servers never answer. A look-up
// given up while its thread still waits is left to end by itself: nothing ever
// waits for it, and its thread touches only what it shares with nobody else.
#pragma once

#include <memory>

// Look-ups under way at once, in every thread. A player's joins and a room's moves
// need one or two at a time; a peer that keeps naming hosts whose servers never
// answer cannot pile up threads: past the bound a look-up fails at once (EAI_AGAIN).
constexpr int NAME_LOOKUPS_MAX = 8;

// What answers a name that needs the resolver: lookup_ipv4 unless a test puts a
// stand-in of its own here (one that never answers, say). Called on the look-up's
// thread.
using NameResolver = int (*)(const char *host, char *out, int size);
// Null puts lookup_ipv4 back. Set while no look-up is under way.
void set_name_resolver(NameResolver resolver);
// Look-up threads that have not ended yet (any thread may ask).
int name_lookups_running();

struct NameLookupState;

class NameLookup {
 public:
  NameLookup() = default;
  ~NameLookup() { cancel(); }
  NameLookup(const NameLookup &) = delete;
  NameLookup &operator=(const NameLookup &) = delete;

  // Starts looking host up (a look-up under way is given up first). 0 answered at
  // once, the dotted address in address(); 1 under way (poll); else lookup_ipv4's
  // EAI_ code, EAI_AGAIN when NAME_LOOKUPS_MAX look-ups are under way already.
  int begin(const char *host);
  // 1 still under way; 0 done, the dotted address in address(); else the EAI_ code.
  // Waits up to wait_ms for the answer (0: never waits, the main loop's form).
  int poll(int wait_ms);
  // Gives up a look-up under way; nothing when none is.
  void cancel();
  bool under_way() const { return state_ != nullptr; }
  const char *address() const { return address_; }
  // The text of a failed look-up's code, as gai_strerror (or the system's error of
  // EAI_SYSTEM, taken on the thread that met it).
  const char *failure_text(int code) const;

 private:
  std::shared_ptr<NameLookupState> state_;
  char address_[16] = {};
  int system_errno_ = 0;
};
