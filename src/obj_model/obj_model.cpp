// The one wrapper over tinyobjloader. Models come from other players' customisation
// folders and from the console, so the file is untrusted: a model is refused
// whole when any corner indexes outside the arrays the loader read, and a
// "mtllib" line may only name a plain file in the material folder.
//
// The file is parsed once, triangulated as it is read. The loader's triangulation
// reads the positions its faces name, but checks each against the positions it has
// (Debian's 2.0.0 rc10; the fuzz harness compiles the same code under the
// sanitizers): a quad outside them is left out with its warning, which refuses the
// model here, and every other corner outside is in what it hands back, which the
// check after it finds. A model is bounded as its file is read, before it is
// parsed: its file by the files its fighter may still read, its faces by the
// triangles its fighter may still hold, and a guest's polygons by the work they
// would take (obj_model.h); the reading stops at the first that passes. Every
// model, whoever's, is bounded once it is measured: how far it reaches, the
// vertices of its mesh, and the area it fills with its fighter's other models.
#include "obj_model/obj_model.h"

#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>  // Debian libxxhash-dev

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <map>
#include <memory>
#include <streambuf>
#include <string>

#include "sim/file_policy.h"
#include "sim/util.h"

namespace {

// Models made and not yet freed, whichever thread made them.
std::atomic<int> models_live{0};

// How reading a file ended.
enum class Read {
  WHOLE,
  NOT_READ,
  PAST_FILES,        // larger than the files left (by its size, or as it was read)
  PAST_TRIANGLES,    // its faces passed the triangles left
  PAST_POLYGON_WORK,  // its polygons passed OBJ_POLYGON_WORK
  STOPPED             // its fighter's go_on said to stop
};

// The fighter's ask between steps (ObjFighter::go_on), kept once it said to stop;
// with none, always on.
class GoOn {
 public:
  explicit GoOn(const ObjFighter *fighter)
      : ask_(fighter ? fighter->go_on : nullptr), with_(fighter ? fighter->go_on_with : nullptr) {}
  bool operator()() {
    if (!stopped_ && ask_ && !ask_(with_)) stopped_ = true;
    return !stopped_;
  }
  // Counts triangles about to be measured, asked every OBJ_MEASURE_STEP of them;
  // false once it said to stop.
  bool measured(size_t triangles) {
    measured_ += triangles;
    if (measured_ < OBJ_MEASURE_STEP) return !stopped_;
    measured_ = 0;
    return (*this)();
  }
  bool stopped() const { return stopped_; }

 private:
  bool (*ask_)(void *);
  void *with_;
  bool stopped_ = false;
  size_t measured_ = 0;
};

// What a byte is to the scan of a model's lines: a word's, a blank, or a line's end.
enum ByteKind : unsigned char { BYTE_WORD, BYTE_BLANK, BYTE_LINE_END };
constexpr std::array<unsigned char, 256> byte_kinds() {
  std::array<unsigned char, 256> kinds{};
  kinds[' '] = kinds['\t'] = BYTE_BLANK;
  kinds['\n'] = kinds['\r'] = BYTE_LINE_END;
  return kinds;
}
constexpr std::array<unsigned char, 256> byte_kind = byte_kinds();
ByteKind kind_of(char c) { return static_cast<ByteKind>(byte_kind[static_cast<unsigned char>(c)]); }

// A file's bytes as they are read: read into in place, no copy of them made as they
// grow, nor for the loader, which parses them where they lie (ViewStream); hashed
// as they come, whatever pieces they come in (ObjShapeList::file_hash).
class FileText {
 public:
  FileText() : hashing_(XXH3_createState(), XXH3_freeState) {
    if (hashing_) XXH3_64bits_reset(hashing_.get());
  }
  const char *data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  // Whether the bytes are hashed (the hash's state made), and their hash so far.
  bool hashed() const { return hashing_ != nullptr; }
  uint64_t hash() const { return hashing_ ? XXH3_64bits_digest(hashing_.get()) : 0; }
  // Bytes free after the text, to read into.
  size_t free_bytes() const { return capacity_ - size_; }
  // At least n bytes free after the text, to read into; where they begin.
  char *room(size_t n) {
    if (capacity_ - size_ < n) {
      const size_t capacity = std::max(size_ + n, capacity_ * 2);
      std::unique_ptr<char[]> grown(new char[capacity]);
      if (size_) memcpy(grown.get(), bytes_.get(), size_);
      bytes_ = std::move(grown);
      capacity_ = capacity;
    }
    return bytes_.get() + size_;
  }
  void grew(size_t n) {
    if (hashing_) XXH3_64bits_update(hashing_.get(), bytes_.get() + size_, n);
    size_ += n;
  }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  std::unique_ptr<XXH3_state_t, XXH_errorcode (*)(XXH3_state_t *)> hashing_;
};

// A stream over bytes that stay where they are: the loader reads a model's text
// through it without a copy. With a go_on, the bytes are handed to the loader a
// chunk at a time and go_on is asked before each after the first: once it says to
// stop, the text ends there (the loader parses one line past it at most).
class ViewStream : private std::streambuf, public std::istream {
 public:
  ViewStream(const char *bytes, size_t size, GoOn *go_on = nullptr)
      : std::istream(this),
        // The get area is only read: the stream buffer's interface is not const.
        next_(const_cast<char *>(bytes)),
        end_(next_ + size),
        go_on_(go_on) {
    if (!go_on_) {
      setg(next_, next_, end_);
      next_ = end_;
    } else {
      hand_chunk();
    }
  }

 private:
  void hand_chunk() {
    char *from = next_;
    next_ += std::min<size_t>(OBJ_READ_CHUNK, static_cast<size_t>(end_ - next_));
    setg(from, from, next_);
  }
  std::streambuf::int_type underflow() override {
    using traits = std::streambuf::traits_type;
    if (next_ == end_ || !go_on_ || !(*go_on_)()) return traits::eof();
    hand_chunk();
    return traits::to_int_type(*gptr());
  }

  char *next_;  // the bytes not yet handed to the loader begin here
  char *end_;
  GoOn *go_on_;
};

// What a model's text holds, scanned line by line as the loader reads them (blanks
// skipped, a face is "f" and a blank, its corners the words to the line's end, a
// line ends at "\n" or "\r"): the triangles its faces make, n - 2 for a face of n
// corners, and the work the loader's triangulation would do, ear clipping a face of
// n corners in some n * n steps, counted for each face of five or more (a
// triangle or a quad is one step, counted by the triangles).
struct TextScan {
  size_t scanned = 0;  // the text before this is scanned
  long long triangles = 0;
  long long polygon_work = 0;

  // Scans the lines of text from where the last scan ended up to end, which is a
  // line's end or the text's. Only a face counts, and a face begins with an "f":
  // the scan goes from one "f" to the next by the C library's search, and looks
  // at the line of each, so that a file of points or comments scans at the speed
  // of memory. A face's corners are counted in the one walk that finds its line's
  // end, a byte's kind by a table.
  void scan(FileText &text, size_t end) {
    // The walk along a face's line looks at nothing but the bytes' kinds: a line's
    // end stops it. Before end lies one (a caller's end is a line's end); at the
    // text's end, a "\n" is put just past it, in the room after the text, which is
    // no part of it (the loader reads the text's size).
    if (end >= text.size()) {
      end = text.size();
      *text.room(1) = '\n';
    }
    assert(end == 0 || end == text.size() || kind_of(text.data()[end - 1]) == BYTE_LINE_END);
    const char *const base = text.data();
    const char *p = base + scanned;
    const char *const stop = base + end;
    while (p < stop) {
      const char *f = static_cast<const char *>(memchr(p, 'f', static_cast<size_t>(stop - p)));
      if (!f) break;
      p = f + 1;
      // A face: "f" and a blank, only blanks before it on its line. Any other "f"'s
      // line is passed to its end (its other "f"s, none first on it, begin no face:
      // a comment of them is walked, not searched "f" by "f").
      bool face = kind_of(*p) == BYTE_BLANK;
      if (face) {
        const char *before = f;
        while (before > base && kind_of(before[-1]) == BYTE_BLANK) before--;
        face = before == base || kind_of(before[-1]) == BYTE_LINE_END;
      }
      if (!face) {
        while (kind_of(*p) != BYTE_LINE_END) p++;
        p++;
        continue;
      }
      // Its corners: the words up to the line's end.
      long long corners = 0;
      for (;;) {
        while (kind_of(*p) == BYTE_BLANK) p++;
        if (kind_of(*p) == BYTE_LINE_END) break;
        corners++;
        while (kind_of(*p) == BYTE_WORD) p++;
      }
      p++;
      if (corners >= 3) triangles += corners - 2;
      if (corners >= 5) polygon_work += corners * corners;
    }
    scanned = std::max(scanned, end);
  }
};

// The objects in a model's text, as far as it was read, as the loader makes shapes
// of them (ObjShapeList::objects): the runs of faces between its "o" and "g" lines
// (a line whose first word, after its blanks, is "o", "g" or "f" and a blank). Only
// for a file refused as it was read, before the loader parsed it: one walk over
// what was read, then.
int objects_in_text(const char *text, size_t size) {
  int objects = 0;
  bool faces = false;  // the run since the last "o" or "g" line holds a face
  const char *p = text;
  const char *const end = text + size;
  while (p < end) {
    while (p < end && kind_of(*p) == BYTE_BLANK) p++;
    if (end - p >= 2 && kind_of(p[1]) == BYTE_BLANK) {
      if (*p == 'f') {
        faces = true;
      } else if ((*p == 'o' || *p == 'g') && faces) {
        objects++;
        faces = false;
      }
    }
    while (p < end && kind_of(*p) != BYTE_LINE_END) p++;
    if (p < end) p++;
  }
  return objects + (faces ? 1 : 0);
}

// What a model's file may still take as it is read.
struct ReadRoom {
  long long bytes;
  long long triangles;
  bool bound_polygons;  // a guest's polygons are held to OBJ_POLYGON_WORK
};

// Reads f whole into out, scanning its lines as they come, and stops as soon as it
// passes what room leaves: a file larger than the bytes by its size before any of
// it is read (one that grows meanwhile, or a FIFO, when its reading passes them),
// its faces the triangles and its polygons the work as soon as a line passes them;
// or when go_on (optional) says to stop, asked after each chunk.
Read read_model_text(FILE *f, const ReadRoom &room, FileText *out, TextScan *scan, GoOn *go_on = nullptr) {
  const size_t limit = room.bytes < 0 ? 0 : static_cast<size_t>(room.bytes);
  constexpr size_t CHUNK = OBJ_READ_CHUNK;
  struct stat opened;
  size_t expected = CHUNK;
  if (fstat(fileno(f), &opened) == 0 && opened.st_size > 0) {
    if (static_cast<unsigned long long>(opened.st_size) > limit) return Read::PAST_FILES;
    // Room for the whole file at once, and a byte to see its end by.
    expected = static_cast<size_t>(opened.st_size) + 1;
  }
  auto passed = [&] {
    if (scan->triangles > room.triangles) return Read::PAST_TRIANGLES;
    if (room.bound_polygons && scan->polygon_work > OBJ_POLYGON_WORK) return Read::PAST_POLYGON_WORK;
    return Read::WHOLE;
  };
  // Read by the descriptor, what has come at a time (a pipe's writer may still be
  // writing), so that a file is judged as soon as a line passes; a stream without
  // one (none the callers open for reading) by the stream.
  const int fd = fileno(f);
  out->room(expected);
  for (;;) {
    // What is read at a time: a chunk at most, into the room there is (more only
    // when it is full: a file that grew, or a pipe), scanned as it comes.
    char *into = out->room(1);
    const size_t ask = std::min(CHUNK, out->free_bytes());
    ssize_t n = fd >= 0 ? read(fd, into, ask) : static_cast<ssize_t>(fread(into, 1, ask, f));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (fd < 0 && n == 0 && ferror(f))) return Read::NOT_READ;
    if (n == 0) break;
    const size_t got = static_cast<size_t>(n);
    if (got > limit - std::min(limit, out->size())) return Read::PAST_FILES;
    out->grew(got);
    // The lines whole so far: a line cut by the chunk's end waits for the rest. Only
    // this chunk is looked at for its last line's end (a file of one long line is
    // not searched back over again at every chunk).
    const size_t chunk_begin = out->size() - got;
    size_t last = out->size();
    while (last > chunk_begin && out->data()[last - 1] != '\n' && out->data()[last - 1] != '\r') last--;
    if (last > chunk_begin && last > scan->scanned) scan->scan(*out, last);
    if (passed() != Read::WHOLE) return passed();
    if (go_on && !(*go_on)()) return Read::STOPPED;
  }
  scan->scan(*out, out->size());
  return passed();
}

// The whole file at path, opened as who reads, at most limit bytes; false when it
// does not open or read, or passes them.
bool read_whole_file(FileGuest who, const char *path, size_t limit, FileText *out) {
  FILE *f = file_policy_fopen(who, path, "rb");
  if (!f) return false;
  TextScan none;
  const ReadRoom room = {static_cast<long long>(std::min<size_t>(limit, LLONG_MAX)), LLONG_MAX, false};
  const Read read = read_model_text(f, room, out, &none);
  fclose(f);
  return read == Read::WHOLE;
}

// Opens only material files whose names pass is_safe_path (no folders, no "..",
// no absolute paths), from the model's material folder, as who reads, each at most
// OBJ_MATERIAL_FILE_BYTES and together at most the bytes left to the model's files;
// counts what it read into *bytes.
class SafeMaterialReader : public tinyobj::MaterialReader {
 public:
  SafeMaterialReader(const char *dir, FileGuest who, long long room, long long *bytes)
      : dir_(dir ? dir : "."), who_(who), room_(room), bytes_(bytes) {}
  bool operator()(const std::string &name, std::vector<tinyobj::material_t> *materials,
                  std::map<std::string, int> *material_map, std::string *warn,
                  std::string *err) override {
    if (!is_safe_path(name.c_str(), 0)) {
      fprintf(stderr, "refusing material file %s\n", name.c_str());
      return false;
    }
    // "." is the game folder: a guest's name is a plain relative one.
    std::string path = dir_ == "." && who_ != FILE_GAME_ITSELF ? "" : dir_;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    const long long left = std::max(0LL, room_ - *bytes_);
    FileText text;
    if (!read_whole_file(who_, path.c_str(), std::min<size_t>(OBJ_MATERIAL_FILE_BYTES, left), &text)) return false;
    *bytes_ += static_cast<long long>(text.size());
    ViewStream in(text.data(), text.size());
    tinyobj::LoadMtl(material_map, materials, &in, warn, err);
    return true;
  }

 private:
  std::string dir_;
  FileGuest who_;
  long long room_;
  long long *bytes_;
};

bool index_in_range(int index, size_t count, bool optional) {
  if (index == -1) return optional;
  return index >= 0 && static_cast<size_t>(index) < count;
}

// True when every corner of every shape names a position, and any normal or
// texture coordinate it names exists; or, once go_on said to stop, false.
bool indices_in_range(const tinyobj::attrib_t &attrib, const std::vector<tinyobj::shape_t> &shapes, GoOn *go_on) {
  const size_t positions = attrib.vertices.size() / 3;
  const size_t normals = attrib.normals.size() / 3;
  const size_t texcoords = attrib.texcoords.size() / 2;
  for (const tinyobj::shape_t &shape : shapes) {
    size_t corners = 0;
    for (const tinyobj::index_t &corner : shape.mesh.indices) {
      if (++corners % 3 == 1 && !go_on->measured(1)) return false;
      if (!index_in_range(corner.vertex_index, positions, false) ||
          !index_in_range(corner.normal_index, normals, true) ||
          !index_in_range(corner.texcoord_index, texcoords, true))
        return false;
    }
  }
  return true;
}

// A model's reach, triangles and area (ObjShapeList), over the triangles drawn,
// drawn at scale.
struct Measure {
  double reach = 0;
  long long triangles = 0;
  double area = 0;
};

// Measured until go_on says to stop (then partly: the caller looks).
Measure measure_at(const ObjShapeList *model, const ObjScale &scale, GoOn *go_on) {
  Measure m;
  const auto &v = model->attrib.vertices;
  auto at = [&](size_t index, double p[3]) {
    for (int k = 0; k < 3; k++) p[k] = scale.axes[k] * v[index * 3 + k];
  };
  double most = 0;
  for (size_t i = 0; i + 2 < v.size(); i += 3) {
    // A vertex is a third of a triangle's corners' work.
    if (i % 9 == 0 && !go_on->measured(1)) return m;
    double p[3];
    at(i / 3, p);
    most = std::max(most, p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  }
  m.reach = std::sqrt(most);
  auto corner = [&](int index, double p[3]) {
    if (index < 0 || static_cast<size_t>(index) * 3 + 2 >= v.size()) return false;
    at(static_cast<size_t>(index), p);
    return true;
  };
  for (const tinyobj::shape_t &shape : model->shapes) {
    const auto &indices = shape.mesh.indices;
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
      if (!go_on->measured(1)) return m;
      double a[3], b[3], c[3];
      if (!corner(indices[t].vertex_index, a) || !corner(indices[t + 1].vertex_index, b) ||
          !corner(indices[t + 2].vertex_index, c))
        continue;
      const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
      m.area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      m.triangles++;
    }
  }
  if (!std::isfinite(m.area)) m.area = HUGE_VAL;
  return m;
}

// Each drawn triangle's three corners in turn, shape by shape, to visit with the
// indices it has in the file: a triangle with a corner whose position index is
// outside the positions is left out; a normal or texture coordinate outside its
// array counts as missing (zero). With a go_on, until it says to stop.
template <typename Visit>
void each_indexed_corner(const ObjShapeList *model, Visit visit, GoOn *go_on = nullptr) {
  if (!model) return;
  const auto &positions = model->attrib.vertices;
  const auto &normals = model->attrib.normals;
  const auto &texcoords = model->attrib.texcoords;
  auto in_range = [](int index, size_t width, size_t size) {
    return index >= 0 && static_cast<size_t>(index) * width + (width - 1) < size;
  };
  for (const tinyobj::shape_t &shape : model->shapes) {
    const auto &indices = shape.mesh.indices;
    const size_t triangles = indices.size() / 3;
    for (size_t t = 0; t < triangles; t++) {
      if (go_on && !go_on->measured(1)) return;
      const tinyobj::index_t *corner = &indices[3 * t];
      if (!in_range(corner[0].vertex_index, 3, positions.size()) ||
          !in_range(corner[1].vertex_index, 3, positions.size()) ||
          !in_range(corner[2].vertex_index, 3, positions.size()))
        continue;
      for (int k = 0; k < 3; k++) {
        const tinyobj::index_t &c = corner[k];
        ObjCorner v{};
        const size_t p = 3 * static_cast<size_t>(c.vertex_index);
        for (int i = 0; i < 3; i++) v.pos[i] = positions[p + i];
        v.has_normal = in_range(c.normal_index, 3, normals.size());
        if (v.has_normal) {
          const size_t q = 3 * static_cast<size_t>(c.normal_index);
          for (int i = 0; i < 3; i++) v.normal[i] = normals[q + i];
        }
        v.has_uv = in_range(c.texcoord_index, 2, texcoords.size());
        if (v.has_uv) {
          const size_t q = 2 * static_cast<size_t>(c.texcoord_index);
          v.uv[0] = texcoords[q];
          v.uv[1] = texcoords[q + 1];
        }
        visit(c, v);
      }
    }
  }
}

// The same corners without their indices.
template <typename Visit>
void each_corner(const ObjShapeList *model, Visit visit, GoOn *go_on = nullptr) {
  each_indexed_corner(model, [&visit](const tinyobj::index_t &, const ObjCorner &v) { visit(v); }, go_on);
}

// The corners the model's shapes list, drawn or not: room for each_corner's.
size_t listed_corners(const ObjShapeList *model) {
  size_t corners = 0;
  if (model) {
    for (const tinyobj::shape_t &shape : model->shapes) corners += shape.mesh.indices.size() / 3 * 3;
  }
  return corners;
}

// A corner as a mesh is built from, a missing normal or texture coordinate zero.
MeshVertex mesh_vertex_of(const ObjCorner &c) {
  MeshVertex v{};
  for (int k = 0; k < 3; k++) v.pos[k] = c.pos[k];
  for (int k = 0; k < 3; k++) v.normal[k] = c.normal[k];
  v.u = c.uv[0];
  v.v = c.uv[1];
  return v;
}

// The corners of distinct values a model's triangles name, counted up to a mesh's
// vertices: a corner's position, normal and texture coordinate by their indices
// (-1 where it has none). Corners of the same indices have the same values and
// weld into one vertex whatever the weld, so no mesh of the model holds more,
// but for a corner whose values match nothing (not finite, or not numbers: each
// such one a vertex of its own, counted as one). Past MESH_MAX_VERTICES it stops,
// counting no more. Open addressing in twice the room: no allocation past one
// table, whatever the model.
class DistinctCorners {
 public:
  DistinctCorners() : slots_(2 * static_cast<size_t>(MESH_MAX_VERTICES), Key{-1, 0, 0}) {}
  // False once more than MESH_MAX_VERTICES were met.
  bool add(const tinyobj::index_t &corner, const ObjCorner &values) {
    if (count_ > MESH_MAX_VERTICES) return false;
    const MeshVertex v = mesh_vertex_of(values);
    if (!weld_match(v, v, OBJ_MESH_WELD_TEXTURED)) return ++count_ <= MESH_MAX_VERTICES;
    const Key key = {corner.vertex_index, values.has_normal ? corner.normal_index : -1,
                     values.has_uv ? corner.texcoord_index : -1};
    const size_t mask = slots_.size() - 1;
    uint64_t h = static_cast<uint32_t>(key.position) * 0x9e3779b97f4a7c15ULL;
    h ^= static_cast<uint32_t>(key.normal) * 0xbf58476d1ce4e5b9ULL;
    h ^= static_cast<uint32_t>(key.uv) * 0x94d049bb133111ebULL;
    for (size_t i = (h ^ (h >> 31)) & mask;; i = (i + 1) & mask) {
      Key &slot = slots_[i];
      if (slot.position == -1) {
        slot = key;
        return ++count_ <= MESH_MAX_VERTICES;
      }
      if (slot == key) return true;
    }
  }
  long long count() const { return count_; }

 private:
  struct Key {
    int position, normal, uv;
    bool operator==(const Key &) const = default;
  };
  std::vector<Key> slots_;
  long long count_ = 0;
};

// The most vertices the model's mesh holds, worn plain or textured
// (ObjShapeList::mesh_vertices): its corners when a mesh takes that many; else the
// corners of distinct values it names when a mesh takes that many (the densest
// files name a few values over and over, and an exported model names each once:
// no weld of their corners is needed to know they fit); else the vertices they
// weld into, by position and normal and by texture coordinate too, the more of the
// two. Welding by more rarely gives fewer, but corners a hair apart weld by the
// first match, and a stricter weld can split a chain differently: the model must
// fit both, counted (until go_on says to stop: the caller looks).
long long mesh_vertex_count(const ObjShapeList *model, GoOn *go_on) {
  const long long corners = 3 * model->triangles;
  if (corners <= MESH_MAX_VERTICES) return corners;
  DistinctCorners distinct;
  bool within = true;
  each_indexed_corner(model, [&](const tinyobj::index_t &index, const ObjCorner &c) {
    if (within) within = distinct.add(index, c);
  }, go_on);
  if (within) return distinct.count();
  VertexWelder plain(MESH_MAX_VERTICES, OBJ_MESH_WELD);
  VertexWelder textured(MESH_MAX_VERTICES, OBJ_MESH_WELD_TEXTURED);
  each_corner(model, [&](const ObjCorner &c) {
    const MeshVertex v = mesh_vertex_of(c);
    plain.find_or_add(v);
    textured.find_or_add(v);
  }, go_on);
  return static_cast<long long>(std::max(plain.welded().size(), textured.welded().size()));
}

// A figure as the words give it, into out: whole as it is, else to three
// significant places, or as many more as it takes to read above what it passed
// (4.0004 m^2 is not "4 m^2, more than the 4 m^2"). Always in plain decimals, never
// in exponent notation (a player reads "4096 MiB", not "4.1e+03 MiB"): as many
// decimals as give those places, to at most 17, the trailing zeros dropped.
// The longest figure shown_figure writes: a double's 309 whole digits in plain
// decimals, a sign and a place past the point (what a file's floats can make stays
// far below: a reach of at most 39 digits, an area of some 84).
constexpr size_t FIGURE_TEXT = 330;

const char *shown_figure(double value, double passed, char *out, size_t size) {
  if (!std::isfinite(value) || (std::fabs(value) < 1e300 && value == std::floor(value))) {
    snprintf(out, size, "%.0f", value);
    return out;
  }
  // The place of the figure's first digit: 0 for 1.5, -3 for 0.0015.
  const int first = static_cast<int>(std::floor(std::log10(std::fabs(value))));
  for (int digits = 3; digits <= 17; digits++) {
    const int decimals = std::clamp(digits - 1 - first, 0, 17);
    snprintf(out, size, "%.*f", decimals, value);
    if (decimals > 0) {
      size_t end = strlen(out);
      while (end > 0 && out[end - 1] == '0') end--;
      if (end > 0 && out[end - 1] == '.') end--;
      out[end] = '\0';
    }
    if (!(strtod(out, nullptr) <= passed)) break;
  }
  return out;
}

// A body part's own bounds as the words give them.
const char *shown_bound(double bound, char *out, size_t size) { return shown_figure(bound, -HUGE_VAL, out, size); }

// Adds format's words after why's, cut at its size as why's are.
__attribute__((format(printf, 3, 4))) void add_words(char *why, size_t size, const char *format, ...) {
  const size_t used = strnlen(why, size);
  if (used + 1 >= size) return;
  va_list args;
  va_start(args, format);
  vsnprintf(why + used, size - used, format, args);
  va_end(args);
}

// After a refusal's words in why, for a file of more than one object (at_least: as
// far as it was read): what most likely made it so large, far or dense. A part
// wears one object, and a modelling tool writes every object of its scene unless
// told otherwise: Blender's start-up scene holds a 2 m cube (24 m^2 and 1.7 m of
// reach of its own), written beside the model made in it unless its exporter's
// Selected Only is ticked (the legacy exporter's Selection Only).
void add_objects_advice(int objects, bool at_least, char *why, size_t size) {
  if (objects < 2) return;
  add_words(why, size,
            "; the file holds %s%d objects (o and g lines): export the part's model alone (Blender's exporter: "
            "Selected Only)",
            at_least ? "at least " : "", objects);
}

// The loader's shapes that hold triangles: the objects of a file it parsed whole.
int objects_of(const ObjShapeList *model) {
  int objects = 0;
  for (const tinyobj::shape_t &shape : model->shapes) objects += shape.mesh.indices.empty() ? 0 : 1;
  return objects;
}

// Null when a model measured as drawn and of mesh_vertices is within a body part's
// own bounds (obj_model.h); otherwise the words of the first it passes, into why,
// and what would make it fit: the file's origin is where it hangs on its part, and
// a corner of the mesh is one vertex for each normal it has, so a flat-shaded
// model has about three times the vertices of the same one smooth-shaded, and one
// for each island of its texture it lies on (Blender's Smart UV Project makes
// fewer islands at a larger angle limit). An exporter writes each object where it
// stands in its scene: moving the object's own origin (Blender's Set Origin)
// changes nothing in the file, placing the object at the scene's origin (Clear
// Location), or its vertices there, does.
const char *past_bound(const Measure &drawn, long long mesh_vertices, char *why, size_t size) {
  char figure[FIGURE_TEXT], bound[FIGURE_TEXT];
  if (!(drawn.reach <= OBJ_PART_REACH)) {
    snprintf(why, size,
             "reaches %s m from its part, farther than the %s m a body part's model may; the file's origin is "
             "the part's centre: export the model placed at the scene's origin (Blender: Clear Location, or its "
             "vertices moved there)",
             shown_figure(drawn.reach, OBJ_PART_REACH, figure, sizeof figure),
             shown_bound(OBJ_PART_REACH, bound, sizeof bound));
  } else if (mesh_vertices > MESH_MAX_VERTICES) {
    snprintf(why, size,
             "has %lld vertices, more than the %d a body part's model may; fewer faces, smooth shading or fewer "
             "UV islands make fewer (a corner counts once for each normal and each UV island it has)",
             mesh_vertices, MESH_MAX_VERTICES);
  } else {
    return nullptr;
  }
  return why;
}

// What the fighter a model is read for holds besides it: none for a model alone.
FighterShare others_of(const ObjFighter *fighter) { return fighter ? fighter->others : FighterShare{}; }

// Refuses the model of share by its fighter's budget (or a fighter's, read alone)
// when it passes it: the words into status, the share into the fighter's record.
// True when refused.
bool refused_by_budget(const FighterShare &share, const char *path, ObjFighter *fighter, LoadStatus *status) {
  char words[LOAD_MESSAGE_SIZE];
  if (!obj_model_past_fighter_budget(share, others_of(fighter), fighter ? fighter->name : nullptr, words,
                                     sizeof words))
    return false;
  if (fighter) {
    fighter->over_budget = true;
    fighter->share = share;
  }
  load_failed(status, nullptr, "Model %s %s", path, words);
  return true;
}

// The model in text (path names it in the messages), measured and bounded as drawn
// at scale, its materials read within the files its fighter has left; parsed a
// chunk at a time and measured a step at a time while go_on says to go on.
ObjShapeList *parse_model(const FileText &text, const char *path, const char *material_dir, LoadStatus *status,
                          FileGuest who, const ObjScale &scale, ObjFighter *fighter, GoOn *go_on) {
  // Plain new, counted in models_live: the model reader's worker makes models
  // beside the frames, and the counted heap's statistics are the main thread's.
  ObjShapeList *model = new ObjShapeList();
  models_live.fetch_add(1, std::memory_order_relaxed);
  model->file_bytes = static_cast<long long>(text.size());
  model->file_hash = text.hash();
  std::vector<tinyobj::material_t> materials;
  std::string warn, err;
  ViewStream in(text.data(), text.size(), go_on);
  SafeMaterialReader reader(material_dir, who, OBJ_FIGHTER_FILE_BYTES - others_of(fighter).bytes, &model->file_bytes);
  const bool parsed = tinyobj::LoadObj(&model->attrib, &model->shapes, &materials, &warn, &err, &in, &reader, true);
  // Stopped while parsed (its last line perhaps cut), or asked once more now: the
  // loader's last step, after the last chunk it read, is one call that asks nothing
  // (the faces since the file's last group, object or material line exported and
  // triangulated; obj_model.h). No model of it is made.
  auto stopped = [&] {
    obj_model_free(model);
    load_failed(status, nullptr, "Reading %s stopped", path);
    return nullptr;
  };
  if (!(*go_on)()) return stopped();
  if (!parsed) {
    obj_model_free(model);
    load_failed(status, nullptr, "Unable to read model %s", path);
    return nullptr;
  }
  // The loader's own words for a face it left out, not drawn but refused like the rest.
  const bool in_range =
      warn.find("invalid vertex index") == std::string::npos && indices_in_range(model->attrib, model->shapes, go_on);
  if (go_on->stopped()) return stopped();
  if (!in_range) {
    obj_model_free(model);
    load_failed(status, nullptr, "Model %s indexes outside its arrays", path);
    return nullptr;
  }
  const Measure m = measure_at(model, ObjScale{}, go_on);
  model->reach = m.reach;
  model->triangles = m.triangles;
  model->area = m.area;
  model->mesh_vertices = mesh_vertex_count(model, go_on);
  model->objects = objects_of(model);
  const Measure drawn = scale == ObjScale{} ? m : measure_at(model, scale, go_on);
  if (go_on->stopped()) return stopped();
  model->own_area = drawn.area;
  char why[LOAD_MESSAGE_SIZE];
  if (past_bound(drawn, model->mesh_vertices, why, sizeof why)) {
    add_objects_advice(model->objects, false, why, sizeof why);
    obj_model_free(model);
    load_failed(status, nullptr, "Model %s %s", path, why);
    return nullptr;
  }
  if (refused_by_budget(obj_model_fighter_share(model), path, fighter, status)) {
    obj_model_free(model);
    return nullptr;
  }
  load_succeeded(status);
  return model;
}

// Reads the model from file (null: none opened) within what its fighter has left,
// then parses it: null after the message, or the model. With unchanged, bytes that
// hash to kept_hash are not parsed: null, *unchanged set.
ObjShapeList *read_and_parse(FILE *file, const char *path, const char *material_dir, LoadStatus *status,
                             FileGuest who, const ObjScale &scale, ObjFighter *fighter, uint64_t kept_hash = 0,
                             bool *unchanged = nullptr) {
  if (unchanged) *unchanged = false;
  if (fighter) fighter->over_budget = false;
  if (!file) {
    load_failed(status, nullptr, "Unable to open %s", path);
    return nullptr;
  }
  const FighterShare others = others_of(fighter);
  const ReadRoom room = {OBJ_FIGHTER_FILE_BYTES - others.bytes, OBJ_FIGHTER_TRIANGLES - others.triangles,
                         who != FILE_GAME_ITSELF};
  FileText text;
  TextScan scan;
  GoOn go_on(fighter);
  switch (read_model_text(file, room, &text, &scan, &go_on)) {
    case Read::WHOLE:
      // The same bytes make the same model: the one read from them before.
      if (unchanged && text.hashed() && text.hash() == kept_hash) {
        *unchanged = true;
        load_succeeded(status);
        return nullptr;
      }
      return parse_model(text, path, material_dir, status, who, scale, fighter, &go_on);
    case Read::STOPPED:
      load_failed(status, nullptr, "Reading %s stopped", path);
      return nullptr;
    case Read::NOT_READ:
      load_failed(status, nullptr, "Unable to open %s", path);
      return nullptr;
    case Read::PAST_FILES: {
      // Its size; or, for one that grew as it was read, at least a byte past the room.
      struct stat st;
      FighterShare share;
      share.bytes = fstat(fileno(file), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
      if (share.bytes <= room.bytes) {
        share.bytes = room.bytes + 1;
        share.at_least = true;
        // Its objects as far as it was read (one judged by its size says none).
        share.objects = objects_in_text(text.data(), text.size());
      }
      refused_by_budget(share, path, fighter, status);
      return nullptr;
    }
    case Read::PAST_TRIANGLES: {
      // Read only until its faces passed the room: it holds at least one triangle more.
      FighterShare share;
      share.triangles = room.triangles + 1;
      share.at_least = true;
      share.objects = objects_in_text(text.data(), text.size());
      refused_by_budget(share, path, fighter, status);
      return nullptr;
    }
    case Read::PAST_POLYGON_WORK:
      break;
  }
  load_failed(status, nullptr, "Model %s has polygons of too many corners", path);
  return nullptr;
}

}  // namespace

ObjShapeList *obj_model_load(const char *path, const char *material_dir, LoadStatus *status, FileGuest who,
                             const ObjScale &scale, ObjFighter *fighter) {
  FILE *file = path ? file_policy_fopen(who, path, "rb") : nullptr;
  ObjShapeList *model = read_and_parse(file, path ? path : "", material_dir, status, who, scale, fighter);
  if (file) fclose(file);
  return model;
}

ObjShapeList *obj_model_read(FILE *file, const char *path, const char *material_dir, LoadStatus *status,
                             FileGuest who, const ObjScale &scale, ObjFighter *fighter) {
  return read_and_parse(file, path ? path : "", material_dir, status, who, scale, fighter);
}

ObjShapeList *obj_model_verify(FILE *file, uint64_t kept_hash, bool *unchanged, const char *path,
                               const char *material_dir, LoadStatus *status, FileGuest who, const ObjScale &scale,
                               ObjFighter *fighter) {
  return read_and_parse(file, path ? path : "", material_dir, status, who, scale, fighter, kept_hash, unchanged);
}

FighterShare obj_model_fighter_share(const ObjShapeList *model) {
  if (!model) return {};
  FighterShare share;
  share.triangles = model->triangles;
  share.area = model->own_area;
  share.bytes = model->file_bytes;
  share.objects = model->objects;
  return share;
}

void fighter_share_add(FighterShare *sum, const FighterShare &one, const char *part) {
  sum->triangles += one.triangles;
  sum->area += one.area;
  sum->bytes += one.bytes;
  const double figures[FIGHTER_FIGURES] = {static_cast<double>(one.bytes), static_cast<double>(one.triangles),
                                           one.area};
  for (int f = 0; f < FIGHTER_FIGURES; f++) {
    if (!(figures[f] > sum->most[f].figure)) continue;
    sum->most[f].figure = figures[f];
    snprintf(sum->most[f].part, sizeof sum->most[f].part, "%s", part ? part : "");
  }
}

namespace {

// Each figure a fighter's models are held to (FighterFigure's order), and how its
// words name it.
struct Figure {
  double (*of)(const FighterShare &);
  double bound;
  const char *unit;
  const char *things;  // a fighter's ... may
  const char *may;     // what they may do to as much
  const char *alone;   // what one model does to its own figure
  const char *tail;    // after the figure, alone
  const char *beyond;  // what a model read only until it passed does
};
const Figure budget_figures[FIGHTER_FIGURES] = {
    {[](const FighterShare &s) { return static_cast<double>(s.bytes) / (1 << 20); },
     static_cast<double>(OBJ_FIGHTER_FILE_BYTES) / (1 << 20), "MiB", "model files", "hold", "is", "",
     "is larger than"},
    {[](const FighterShare &s) { return static_cast<double>(s.triangles); },
     static_cast<double>(OBJ_FIGHTER_TRIANGLES), "triangles", "models", "hold", "holds", "", "holds more than"},
    {[](const FighterShare &s) { return s.area; }, OBJ_FIGHTER_AREA, "m^2", "models", "cover", "covers",
     " with its triangles", "covers more than"},
};

// What would make a model of own (in unit) fit beside others' figure, after the
// budget's words at the end of why: the part whose model holds the most of that
// figure (most, most_figure in unit), named, when another part's holds as much or
// more (the player makes that one smaller, or this one); this one when it holds the
// most; a smaller one when it is alone.
void add_advice(const char *unit, const ShareHolder &most, double most_figure, double own, double others_figure,
                char *why, size_t size) {
  char shown[FIGURE_TEXT];
  if (!(others_figure > 0)) {
    add_words(why, size, "; a smaller model fits");
  } else if (most.part[0] == '\0') {
    add_words(why, size, "; smaller models make room");
  } else if (most_figure >= own) {
    add_words(why, size, "; %s holds the most (%s %s): a smaller model there makes room", most.part,
              shown_figure(most_figure, -HUGE_VAL, shown, sizeof shown), unit);
  } else {
    add_words(why, size, "; this model holds the most: a smaller one makes room");
  }
}

}  // namespace

const char *obj_model_past_fighter_budget(const FighterShare &model, const FighterShare &others, const char *fighter,
                                          char *why, size_t size) {
  const FighterShare none;
  const FighterShare &besides = fighter ? others : none;
  for (int index = 0; index < FIGHTER_FIGURES; index++) {
    const Figure &f = budget_figures[index];
    const double own = f.of(model), total = own + f.of(besides);
    if (total <= f.bound) continue;
    char shown_own[FIGURE_TEXT], shown_total[FIGURE_TEXT], shown_left[FIGURE_TEXT], shown_limit[FIGURE_TEXT];
    shown_figure(own, -HUGE_VAL, shown_own, sizeof shown_own);
    shown_figure(total, f.bound, shown_total, sizeof shown_total);
    shown_bound(f.bound, shown_limit, sizeof shown_limit);
    // Read until it passed: it holds more than was left, whatever more it holds.
    shown_figure(std::max(0.0, f.bound - f.of(besides)), -HUGE_VAL, shown_left, sizeof shown_left);
    if (model.at_least && !fighter) {
      snprintf(why, size, "%s the %s %s a fighter's %s may %s", f.beyond, shown_limit, f.unit, f.things, f.may);
    } else if (model.at_least) {
      snprintf(why, size, "%s the %s %s %s's %s have left of the %s %s a fighter's %s may %s", f.beyond, shown_left,
               f.unit, fighter, f.things, shown_limit, f.unit, f.things, f.may);
    } else if (!fighter) {
      snprintf(why, size, "%s %s %s%s, more than the %s %s a fighter's %s may %s", f.alone, shown_total, f.unit,
               f.tail, shown_limit, f.unit, f.things, f.may);
    } else {
      snprintf(why, size, "of %s %s would bring %s's %s to %s %s, more than the %s %s a fighter's %s may %s",
               shown_own, f.unit, fighter, f.things, shown_total, f.unit, shown_limit, f.unit, f.things, f.may);
    }
    const ShareHolder &most = besides.most[index];
    const double most_figure = index == FIGHTER_FILES ? most.figure / (1 << 20) : most.figure;
    add_advice(f.unit, most, most_figure, own, f.of(besides), why, size);
    add_objects_advice(model.objects, model.at_least, why, size);
    return why;
  }
  return nullptr;
}

void obj_model_free(ObjShapeList *model) {
  if (!model || --model->holders > 0) return;
  models_live.fetch_sub(1, std::memory_order_relaxed);
  delete model;
}

ObjShapeList *obj_model_hold(ObjShapeList *model) {
  if (model) model->holders++;
  return model;
}

int obj_models_live() { return models_live.load(std::memory_order_relaxed); }

void obj_model_corners(const ObjShapeList *model, std::vector<ObjCorner> *out) {
  out->reserve(out->size() + listed_corners(model));
  each_corner(model, [out](const ObjCorner &c) { out->push_back(c); });
}

void obj_model_mesh_vertices(const ObjShapeList *model, std::vector<MeshVertex> *out) {
  out->reserve(out->size() + listed_corners(model));
  each_corner(model, [out](const ObjCorner &c) { out->push_back(mesh_vertex_of(c)); });
}
