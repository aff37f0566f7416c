// A value shared between the server-list worker and the main thread. Writers copy a
// whole value in under its mutex; readers on the frame's path only try the mutex and
// keep what they had when it is busy, so a frame never waits for the worker. Each
// publication bumps a version, and a reader remembers the version of its own copy:
// two readers never share (or clear) one another's "changed" state. Only one mutex
// exists per value, so no code path can hold two of them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

template <class T>
class SyncedValue {
 public:
  SyncedValue() : value_{} {}
  explicit SyncedValue(const T &initial) : value_(initial) {}
  SyncedValue(const SyncedValue &) = delete;
  SyncedValue &operator=(const SyncedValue &) = delete;

  // Copies v in and marks the value changed for every reader.
  void publish(const T &v) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = v;
    version_.store(version_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }
  // The value, waiting for a writer's copy to end (a writer holds the mutex for one
  // copy only).
  T read() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }
  // The same into *out, with the version it carries into *seen.
  void read(T *out, uint64_t *seen) const {
    std::lock_guard<std::mutex> lock(mutex_);
    *out = value_;
    if (seen) *seen = version_.load(std::memory_order_relaxed);
  }
  // Never waits: when the value changed since *seen and the mutex is free, copies it
  // into *out, records its version in *seen and returns true; otherwise *out stays
  // as it was (the reader's previous copy) and the result is false.
  bool try_read(T *out, uint64_t *seen) const {
    if (version_.load(std::memory_order_acquire) == *seen) return false;
    if (!mutex_.try_lock()) return false;
    *out = value_;
    *seen = version_.load(std::memory_order_relaxed);
    mutex_.unlock();
    return true;
  }
  // Holds the mutex as a writer's copy does, until the lock is dropped: a reader's
  // try_read meanwhile keeps what it had (tests play a busy worker with it).
  std::unique_lock<std::mutex> hold() const { return std::unique_lock<std::mutex>(mutex_); }
  // How many times the value was published (0 for the initial value).
  uint64_t version() const { return version_.load(std::memory_order_acquire); }

 private:
  mutable std::mutex mutex_;
  std::atomic<uint64_t> version_{0};
  T value_;
};
