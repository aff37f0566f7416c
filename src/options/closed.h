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
// const pointer), and only the class named Writer, the store's setter, assigns it.
//
// What the compiler refuses outside the writer: assigning a field or an element of
// one, binding a writable reference or pointer to either (so std::copy, std::fill
// and the like into a field), data(), and assigning or swapping a whole record that
// holds such a field. What it cannot refuse, because C++ lets a program reach any
// object's bytes: a raw copy or clear (memcpy, memmove, memset, bzero) through a
// cast to void *, a const_cast of a field's value, a reinterpret_cast of a record's
// or a field's address to a writable type, and a placement new or construct_at over
// either; nor a thing's mark, a plain field, assigned by hand. Those routes are the
// check tool's (tools/check_closed.py, a test of make test): it fails on each of
// them onto a closed record or field outside the owner's files (the writer's header
// and its source), naming the file and line. What neither sees: a write through a
// pointer the tool cannot type (a void * or char * handed in from elsewhere,
// arithmetic from an open neighbour field), a mark written through the pointer the
// stores' walks hand out, and code outside src/ and tests/.
//
// The records that hold such fields stay trivially copyable and brace-initialised:
// a table is written in its source as before, and a new record may be copied from
// another (a copy constructed is a thing of its own, no store's). A store's thing
// is copied over or cleared whole only by its writer's copy and clear, which keep
// the mark rules (guest_writes.h: a copy carries its original's mark, a script's
// copy or clear that changes the thing makes it the script's).
//
// Each record lists its closed fields once, in an X-macro beside it,
// KELMORAD_<RECORD>_CLOSED(X), one line X(Record, Type, field) a field, and declares
// them by expanding the list with KELMORAD_CLOSED_FIELD, where the record's own
// Field<T> names Closed<T, Writer>. The compiler's checks, the stops' put-backs and
// the check tool read the same lists: a new closed field is one line.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <type_traits>

// One field of a record's list, declared (see above).
#define KELMORAD_CLOSED_FIELD(Record, T, name) Field<T> name;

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
