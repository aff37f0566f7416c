// The one wrapper over tinyobjloader. Models come from other players' customisation
// folders and from the console, so the file is untrusted: a model is refused
// whole when any corner indexes outside the arrays the loader read, and a
// "mtllib" line may only name a plain file in the material folder.
//
// The loader triangulates polygons by reading the positions its faces name, before
// any caller could check them, so the file is parsed twice from one in-memory copy:
// first without triangulation (no position is read) to check every index, then,
// only when all are in range, with triangulation and materials.
#include "obj_model/obj_model.h"

#include <cstdio>
#include <map>
#include <new>
#include <sstream>
#include <string>

#include "sim/file_policy.h"
#include "sim/mem.h"
#include "sim/util.h"

namespace {

// The whole file at path, opened as who reads; false when it does not open or read.
bool read_whole_file(FileGuest who, const char *path, std::string *out);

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
    if (!read_whole_file(who_, path.c_str(), &text)) return false;
    std::istringstream in(text);
    tinyobj::LoadMtl(material_map, materials, &in, warn, err);
    return true;
  }

 private:
  std::string dir_;
  FileGuest who_;
};

bool read_whole_file(FileGuest who, const char *path, std::string *out) {
  FILE *f = file_policy_fopen(who, path, "rb");
  if (!f) return false;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out->append(buffer, n);
  const bool ok = !ferror(f);
  fclose(f);
  return ok;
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

}  // namespace

ObjShapeList *obj_model_load(const char *path, const char *material_dir, LoadStatus *status, FileGuest who) {
  if (!path) {
    load_failed(status, nullptr, "Unable to open ");
    return nullptr;
  }
  std::string text;
  if (!read_whole_file(who, path, &text)) {
    load_failed(status, nullptr, "Unable to open %s", path);
    return nullptr;
  }

  {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    std::istringstream in(text);
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, &in, nullptr, false)) {
      load_failed(status, nullptr, "Unable to read model %s", path);
      return nullptr;
    }
    if (!indices_in_range(attrib, shapes)) {
      load_failed(status, nullptr, "Model %s indexes outside its arrays", path);
      return nullptr;
    }
  }

  void *memory = mem_alloc(sizeof(ObjShapeList), ALLOC_RENDER);
  ObjShapeList *model = new (memory) ObjShapeList();
  std::vector<tinyobj::material_t> materials;
  std::string warn, err;
  std::istringstream in(text);
  SafeMaterialReader reader(material_dir, who);
  if (!tinyobj::LoadObj(&model->attrib, &model->shapes, &materials, &warn, &err, &in, &reader,
                        true) ||
      !indices_in_range(model->attrib, model->shapes)) {
    obj_model_free(model);
    load_failed(status, nullptr, "Unable to read model %s", path);
    return nullptr;
  }
  load_succeeded(status);
  return model;
}

void obj_model_free(ObjShapeList *model) {
  if (!model) return;
  model->~ObjShapeList();
  mem_free(model, ALLOC_RENDER);
}

void obj_model_corners(const ObjShapeList *model, std::vector<ObjCorner> *out) {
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
    out->reserve(out->size() + 3 * triangles);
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
        out->push_back(v);
      }
    }
  }
}
