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
// check after it finds. A guest's model is bounded before it is parsed: its size
// and the work its polygons would take (obj_model.h). Every model, whoever's, is
// bounded once it is measured: the area it fills, how far it reaches and the
// vertices of its mesh.
#include "obj_model/obj_model.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <sstream>
#include <string>

#include "sim/file_policy.h"
#include "sim/mem.h"
#include "sim/util.h"

namespace {

// What read_whole_file found.
enum class WholeFile { READ, NOT_READ, TOO_LARGE };

// The whole file at path, opened as who reads, and at most limit bytes.
WholeFile read_whole_file(FileGuest who, const char *path, size_t limit, std::string *out);
// The same from a file already open.
WholeFile read_opened_file(FILE *f, size_t limit, std::string *out);

// The most a file read for who may hold: a guest's is bounded.
size_t file_limit(FileGuest who) { return who == FILE_GAME_ITSELF ? SIZE_MAX : OBJ_GUEST_FILE_BYTES; }

// Opens only material files whose names pass is_safe_path (no folders, no "..",
// no absolute paths), from the model's material folder, as who reads.
class SafeMaterialReader : public tinyobj::MaterialReader {
 public:
  SafeMaterialReader(const char *dir, FileGuest who) : dir_(dir ? dir : "."), who_(who) {}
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
    std::string text;
    if (read_whole_file(who_, path.c_str(), file_limit(who_), &text) != WholeFile::READ) return false;
    std::istringstream in(text);
    tinyobj::LoadMtl(material_map, materials, &in, warn, err);
    return true;
  }

 private:
  std::string dir_;
  FileGuest who_;
};

WholeFile read_whole_file(FileGuest who, const char *path, size_t limit, std::string *out) {
  FILE *f = file_policy_fopen(who, path, "rb");
  if (!f) return WholeFile::NOT_READ;
  const WholeFile read = read_opened_file(f, limit, out);
  fclose(f);
  return read;
}

WholeFile read_opened_file(FILE *f, size_t limit, std::string *out) {
  // A file larger than the limit is refused before it is read; one that grows
  // meanwhile (or a FIFO) when its reading passes it.
  struct stat opened;
  if (fstat(fileno(f), &opened) == 0 && opened.st_size > 0 && static_cast<unsigned long long>(opened.st_size) > limit) {
    return WholeFile::TOO_LARGE;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0 && out->size() <= limit) out->append(buffer, n);
  if (out->size() > limit) return WholeFile::TOO_LARGE;
  return ferror(f) ? WholeFile::NOT_READ : WholeFile::READ;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The work the loader's triangulation would do on the faces of text: ear clipping a
// face of n corners takes some n * n steps, so each face of five or more counts the
// square of its corners (a triangle or a quad is one step, counted by the size).
// Lines are read as the loader reads them: blanks skipped, a face is "f" and a
// blank, its corners the words to the line's end.
long long polygon_work(const std::string &text) {
  long long work = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    size_t p = at;
    while (p < end && is_blank(text[p])) p++;
    if (p + 1 < end && text[p] == 'f' && is_blank(text[p + 1])) {
      long long corners = 0;
      for (p++; p < end;) {
        while (p < end && is_blank(text[p])) p++;
        if (p == end) break;
        corners++;
        while (p < end && !is_blank(text[p])) p++;
      }
      if (corners >= 5) work += corners * corners;
    }
    at = end + 1;
  }
  return work;
}

bool index_in_range(int index, size_t count, bool optional) {
  if (index == -1) return optional;
  return index >= 0 && static_cast<size_t>(index) < count;
}

// True when every corner of every shape names a position, and any normal or
// texture coordinate it names exists.
bool indices_in_range(const tinyobj::attrib_t &attrib,
                      const std::vector<tinyobj::shape_t> &shapes) {
  const size_t positions = attrib.vertices.size() / 3;
  const size_t normals = attrib.normals.size() / 3;
  const size_t texcoords = attrib.texcoords.size() / 2;
  for (const tinyobj::shape_t &shape : shapes) {
    for (const tinyobj::index_t &corner : shape.mesh.indices) {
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

Measure measure_at(const ObjShapeList *model, const ObjScale &scale) {
  Measure m;
  const auto &v = model->attrib.vertices;
  auto at = [&](size_t index, double p[3]) {
    for (int k = 0; k < 3; k++) p[k] = scale.axes[k] * v[index * 3 + k];
  };
  double most = 0;
  for (size_t i = 0; i + 2 < v.size(); i += 3) {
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

// Each drawn triangle's three corners in turn, shape by shape, to visit: a triangle
// with a corner whose position index is outside the positions is left out; a
// normal or texture coordinate outside its array counts as missing (zero).
template <typename Visit>
void each_corner(const ObjShapeList *model, Visit visit) {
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
        visit(v);
      }
    }
  }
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

// The most vertices the model's mesh holds (ObjShapeList::mesh_vertices): its
// corners when a mesh takes that many, else the vertices they weld into, counted.
long long mesh_vertex_count(const ObjShapeList *model) {
  const long long corners = 3 * model->triangles;
  if (corners <= MESH_MAX_VERTICES) return corners;
  VertexWelder welder(MESH_MAX_VERTICES, OBJ_MESH_WELD);
  each_corner(model, [&welder](const ObjCorner &c) { welder.find_or_add(mesh_vertex_of(c)); });
  return static_cast<long long>(welder.welded().size());
}

// A figure as the words give it, into out: whole as it is, else to three places,
// or as many more as it takes to read above what it passed (4.0004 m^2 is not "4
// m^2, more than the 4 m^2").
const char *shown_figure(double value, double passed, char *out, size_t size) {
  if (std::fabs(value) < 1e15 && value == std::floor(value)) {
    snprintf(out, size, "%.0f", value);
    return out;
  }
  for (int digits = 3; digits <= 17; digits++) {
    snprintf(out, size, "%.*g", digits, value);
    if (!(strtod(out, nullptr) <= passed)) break;
  }
  return out;
}

// Null when a model measured as drawn and of mesh_vertices is within a body part's
// bounds (obj_model.h); otherwise the words of the first it passes, into why.
const char *past_bound(const Measure &drawn, long long mesh_vertices, char *why, size_t size) {
  char figure[32];
  if (!(drawn.area <= OBJ_PART_AREA)) {
    snprintf(why, size, "covers %s m^2 with its triangles, more than the %g m^2 a body part's model may",
             shown_figure(drawn.area, OBJ_PART_AREA, figure, sizeof figure), OBJ_PART_AREA);
  } else if (!(drawn.reach <= OBJ_PART_REACH)) {
    snprintf(why, size, "reaches %s m from its part, farther than the %g m a body part's model may",
             shown_figure(drawn.reach, OBJ_PART_REACH, figure, sizeof figure), OBJ_PART_REACH);
  } else if (mesh_vertices > MESH_MAX_VERTICES) {
    snprintf(why, size, "has %lld vertices, more than the %d a body part's model may", mesh_vertices,
             MESH_MAX_VERTICES);
  } else {
    return nullptr;
  }
  return why;
}

// The model in text (path names it in the messages), measured and bounded as drawn
// at scale.
ObjShapeList *parse_model(const std::string &text, const char *path, const char *material_dir,
                          LoadStatus *status, FileGuest who, const ObjScale &scale) {
  if (who != FILE_GAME_ITSELF && polygon_work(text) > OBJ_GUEST_POLYGON_WORK) {
    load_failed(status, nullptr, "Model %s has polygons of too many corners", path);
    return nullptr;
  }

  void *memory = mem_alloc(sizeof(ObjShapeList), ALLOC_RENDER);
  ObjShapeList *model = new (memory) ObjShapeList();
  std::vector<tinyobj::material_t> materials;
  std::string warn, err;
  std::istringstream in(text);
  SafeMaterialReader reader(material_dir, who);
  if (!tinyobj::LoadObj(&model->attrib, &model->shapes, &materials, &warn, &err, &in, &reader, true)) {
    obj_model_free(model);
    load_failed(status, nullptr, "Unable to read model %s", path);
    return nullptr;
  }
  // The loader's own words for a face it left out, not drawn but refused like the rest.
  if (warn.find("invalid vertex index") != std::string::npos || !indices_in_range(model->attrib, model->shapes)) {
    obj_model_free(model);
    load_failed(status, nullptr, "Model %s indexes outside its arrays", path);
    return nullptr;
  }
  const Measure m = measure_at(model, ObjScale{});
  model->reach = m.reach;
  model->triangles = m.triangles;
  model->area = m.area;
  model->mesh_vertices = mesh_vertex_count(model);
  const Measure drawn = scale == ObjScale{} ? m : measure_at(model, scale);
  model->own_area = drawn.area;
  char why[LOAD_MESSAGE_SIZE];
  if (past_bound(drawn, model->mesh_vertices, why, sizeof why)) {
    obj_model_free(model);
    load_failed(status, nullptr, "Model %s %s", path, why);
    return nullptr;
  }
  load_succeeded(status);
  return model;
}

// What reading a file found, as the loader's result: null after the message, or
// the parsed model.
ObjShapeList *model_of(WholeFile read, const std::string &text, const char *path, const char *material_dir,
                       LoadStatus *status, FileGuest who, const ObjScale &scale) {
  switch (read) {
    case WholeFile::READ:
      return parse_model(text, path, material_dir, status, who, scale);
    case WholeFile::TOO_LARGE:
      load_failed(status, nullptr, "Model %s is larger than %zu KiB", path, OBJ_GUEST_FILE_BYTES >> 10);
      return nullptr;
    case WholeFile::NOT_READ:
      break;
  }
  load_failed(status, nullptr, "Unable to open %s", path);
  return nullptr;
}

}  // namespace

ObjShapeList *obj_model_load(const char *path, const char *material_dir, LoadStatus *status, FileGuest who,
                             const ObjScale &scale) {
  if (!path) {
    load_failed(status, nullptr, "Unable to open ");
    return nullptr;
  }
  std::string text;
  const WholeFile read = read_whole_file(who, path, file_limit(who), &text);
  return model_of(read, text, path, material_dir, status, who, scale);
}

ObjShapeList *obj_model_read(FILE *file, const char *path, const char *material_dir, LoadStatus *status,
                             FileGuest who, const ObjScale &scale) {
  if (!path) path = "";
  std::string text;
  const WholeFile read = file ? read_opened_file(file, file_limit(who), &text) : WholeFile::NOT_READ;
  return model_of(read, text, path, material_dir, status, who, scale);
}

FighterShare obj_model_fighter_share(const ObjShapeList *model) {
  if (!model) return {};
  return {model->triangles, model->own_area};
}

const char *obj_model_past_fighter_budget(const FighterShare &model, const FighterShare &others, const char *fighter,
                                          char *why, size_t size) {
  // Each figure a fighter's models are held to, and how its words name it.
  struct Figure {
    double (*of)(const FighterShare &);
    double bound;
    const char *unit;
    const char *may;  // what a fighter's models may do to as much
  };
  static const Figure figures[] = {
      {[](const FighterShare &s) { return static_cast<double>(s.triangles); },
       static_cast<double>(OBJ_FIGHTER_TRIANGLES), "triangles", "hold"},
      {[](const FighterShare &s) { return s.area; }, OBJ_FIGHTER_AREA, "m^2", "cover"},
  };
  for (const Figure &f : figures) {
    const double own = f.of(model), total = own + f.of(others);
    if (total <= f.bound) continue;
    char shown_own[32], shown_total[32];
    shown_figure(own, -HUGE_VAL, shown_own, sizeof shown_own);
    shown_figure(total, f.bound, shown_total, sizeof shown_total);
    snprintf(why, size, "of %s %s would bring %s's models to %s %s, more than the %g %s a fighter's models may %s",
             shown_own, f.unit, fighter, shown_total, f.unit, f.bound, f.unit, f.may);
    return why;
  }
  return nullptr;
}

void obj_model_free(ObjShapeList *model) {
  if (!model) return;
  model->~ObjShapeList();
  mem_free(model, ALLOC_RENDER);
}

void obj_model_corners(const ObjShapeList *model, std::vector<ObjCorner> *out) {
  out->reserve(out->size() + listed_corners(model));
  each_corner(model, [out](const ObjCorner &c) { out->push_back(c); });
}

void obj_model_mesh_vertices(const ObjShapeList *model, std::vector<MeshVertex> *out) {
  out->reserve(out->size() + listed_corners(model));
  each_corner(model, [out](const ObjCorner &c) { out->push_back(mesh_vertex_of(c)); });
}
