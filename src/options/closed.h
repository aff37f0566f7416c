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
// Who sees which write outside the store's writer (the one account of it: the
// READMEs and tools/check_closed.py point here):
// - The compiler refuses, clang and GCC alike: assigning a field or an element of
//   one (std::exchange too); binding a writable reference or pointer to either (so
//   std::copy, std::fill and the like into a field, and a memset given an array
//   field, which converts to a const pointer alone); data(); assigning (= {} too) or
//   swapping a whole record that holds such a field.
// - It lets through whatever reaches an object's bytes, as C++ does for any object:
//   clang, the test tree's compiler, says nothing (-Weverything neither); GCC warns
//   (-Wclass-memaccess) on a plain memcpy, memmove or memset whose destination is
//   typed as the record or the field, and on nothing once it is cast to void *.
// - The check tool (tools/check_closed.py, a test of make test) fails on each of
//   these onto a closed record or field outside its owner's files (the writer's
//   header and its source), in src/ and tests/, naming the file and line: a raw copy
//   or clear (memcpy, memmove, memset, bzero, explicit_bzero, memccpy, their
//   builtins; SDL_memcpy, SDL_memmove, SDL_memset, SDL_memcpy4, SDL_memset4,
//   SDL_zero, SDL_zerop, SDL_zeroa, SDL_copyp); a const_cast; a reinterpret_cast,
//   std::bit_cast or C cast of a record or a field, or to a closed record's type, to
//   a writable pointer or reference (no const before its * or &; for a C cast, other
//   than void *); a static_cast of one to a writable pointer or reference other than
//   void * (a byte view made through void *); a std:: algorithm whose output is such
//   a view (fill, fill_n, generate, generate_n, iota, copy, copy_n, copy_if,
//   copy_backward, move, move_backward, reverse_copy, transform);
//   std::uninitialized_copy, fill and move and their _n forms, std::construct_at and
//   a placement new; and a thing's mark assigned by hand. It types what a route
//   writes through locals, parameters, globals, members, function results, auto,
//   range-for, [], ., ->, &, *, casts and std::addressof, and takes a raw copy of
//   sizeof(<closed record>) bytes into a place it cannot type as one. A pointer,
//   reference or view to const (const int *p = &option.value.get(), const auto &, a
//   const byte view of a record, a std::span<const T> or string view, whose data()
//   is such a pointer) is what it is given: at its declaration (= v, (v), {v}, an
//   if's condition), by an assignment in its scope after it (a branch's too, and
//   either side of a ?:), and, kept in a record's member, wherever in the sources
//   that member is given one (x.m = v, p->m = v, .m = v, a constructor's m(v), the
//   member's place in a braced list of the record or of a table of them); a global
//   one declared in a header, wherever it is assigned. A cast of it that writes is
//   named at the line that writes.
// - Neither sees: a write through a pointer the tool cannot type (a void * or char *
//   handed in from elsewhere or kept in such a variable and cast again, a const
//   int * or the like to a closed field handed in as a parameter or returned by a
//   function, arithmetic from an open neighbour field); a pointer or view member
//   given through a braced list that does not name its record (a return's {...},
//   a container's push_back({...}), an argument's), through a pointer to it (*pp =
//   v), std::exchange or std::tie, or declared in a base record and named through
//   a derived one; a union laying other members over a record; a template's
//   parameter (a record handed to a template that writes its bytes); a macro's
//   argument (a macro of ours that writes what it is given; SDL's are known by
//   name); std::as_writable_bytes of a span of records; a mark written through the
//   pointer the stores' walks hand out; code outside src/ and tests/.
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
