// A field of a store the game's passes draw from, closed to every writer but the
// store's own setter.
//
// Each such store (the options' live values, the world's definitions, the body-part
// model slots, the hair strands) has one setter, which marks what a script's call
// changes and makes the thing the player's or the game's again when they change it
// (guest_writes.h). A write around the setter (a window, a fall-back, a reader, a
// test) would leave a script's mark on the player's own value: the player's drawing
// charged to the script, and a stop putting the script's "before" back over the
// player's choice. So the store's fields are Closed: every library reads one as a
// const value (it converts to const T &; an array field indexes and decays to a
// const pointer), and only the class named Writer, the store's setter, assigns it,
// so the compiler finds every route around the setter. The records that hold such
// fields stay trivially copyable and brace-initialised: a table is written in its
// source as before, a copy of a whole record is made and cleared byte for byte by
// the store's own copy (its mark goes with it), and a record can no longer be
// assigned as a whole by anyone else.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <type_traits>

template <typename T, typename Writer>
class Closed {
 public:
  Closed() = default;
  constexpr Closed(const T &value) : value_(value) {}
  Closed(const Closed &) = default;

  constexpr operator const T &() const { return value_; }
  constexpr const T &get() const { return value_; }
  // A pointer field reads through.
  constexpr const T &operator->() const
    requires std::is_pointer_v<T>
  {
    return value_;
  }

 private:
  friend Writer;
  Closed &operator=(const Closed &) = default;
  // Whether value would leave the field as it is, to the byte.
  bool same(const T &value) const { return std::memcmp(&value_, &value, sizeof value_) == 0; }
  void set(const T &value) { value_ = value; }

  T value_;
};

template <typename T, size_t N, typename Writer>
class Closed<T[N], Writer> {
 public:
  Closed() = default;
  // The list's values from the first element, the rest zero, as an array's.
  constexpr Closed(std::initializer_list<T> values) : value_{} {
    size_t i = 0;
    for (const T &v : values) {
      if (i < N) value_[i++] = v;
    }
  }
  Closed(const Closed &) = default;

  constexpr operator const T *() const { return value_; }
  constexpr const T (&get() const)[N] { return value_; }
  constexpr const T *begin() const { return value_; }
  constexpr const T *end() const { return value_ + N; }
  static constexpr size_t size() { return N; }

 private:
  friend Writer;
  Closed &operator=(const Closed &) = default;
  bool same(const T (&values)[N]) const { return std::memcmp(value_, values, sizeof value_) == 0; }
  bool same(size_t i, const T &v) const { return std::memcmp(&value_[i], &v, sizeof v) == 0; }
  void set(const T (&values)[N]) {
    for (size_t i = 0; i < N; i++) value_[i] = values[i];
  }
  void set(size_t i, const T &v) { value_[i] = v; }
  T *data() { return value_; }

  T value_[N];
};
