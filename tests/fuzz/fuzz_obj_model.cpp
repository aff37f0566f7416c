// libFuzzer harness of the OBJ model wrapper (any bytes as a model file, loaded
// through obj_model_load from a file as the game does, as the game's own model and
// as a guest's, whose size and polygons are bounded first). Besides the sanitizers'
// checks: a loaded model is triangulated (every face three corners, one material
// id per face), and every corner names a position inside the position array and
// either no normal or texture coordinate or one inside its array. That is the
// wrapper's promise to the draws, which index the arrays without checking.
//
// The loader's implementation is compiled into this harness instead of linking the
// packaged library, so the fuzzer sees its branches and the sanitizers its reads
// (of the arrays it triangulates from above all).
#define TINYOBJLOADER_IMPLEMENTATION
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_check.h"
#include "obj_model/obj_model.h"

namespace {

// The private folder of this process: the model file, rewritten for every input,
// and one material file that "mtllib m.mtl" finds. Models are loaded with this
// folder as their material folder, so "mtllib model.obj" reads the input as a
// material file too.
std::string folder;
std::string model_path;
// A guest's model and material file are named relative to the game folder.
constexpr char kGuestModel[] = "guest.obj";

void remove_folder() {
  if (folder.empty()) return;
  remove(model_path.c_str());
  remove((folder + "/m.mtl").c_str());
  rmdir(folder.c_str());
}

// Once per process. The wrapper reports refused material names on stderr, often
// here: only the stdio stream goes to /dev/null, the sanitizers and libFuzzer write
// to the original descriptor.
void set_up() {
  char name[] = "/tmp/fuzz_obj_model.XXXXXX";
  if (!mkdtemp(name)) {
    perror("mkdtemp");
    abort();
  }
  folder = name;
  model_path = folder + "/model.obj";
  atexit(remove_folder);
  static const char kMaterial[] = "newmtl red\nKd 1 0 0\nmap_Kd red.tga\nnewmtl blue\nKd 0 0 1\n";
  FUZZ_CHECK(fuzz_write_file(folder + "/m.mtl", kMaterial, sizeof kMaterial - 1));
  FUZZ_CHECK(fuzz_write_file("m.mtl", kMaterial, sizeof kMaterial - 1));
  fuzz_quiet_reports();
}

bool in_range(int index, size_t count) { return index >= 0 && static_cast<size_t>(index) < count; }

void check_model(const ObjShapeList &model) {
  const tinyobj::attrib_t &a = model.attrib;
  FUZZ_CHECK(a.vertices.size() % 3 == 0 && a.normals.size() % 3 == 0 &&
             a.texcoords.size() % 2 == 0);
  const size_t positions = a.vertices.size() / 3;
  const size_t normals = a.normals.size() / 3;
  const size_t texcoords = a.texcoords.size() / 2;
  float sum = 0.0f;
  for (const tinyobj::shape_t &shape : model.shapes) {
    const tinyobj::mesh_t &mesh = shape.mesh;
    for (unsigned int n : mesh.num_face_vertices) FUZZ_CHECK(n == 3);
    FUZZ_CHECK(mesh.indices.size() == 3 * mesh.num_face_vertices.size());
    FUZZ_CHECK(mesh.material_ids.size() == mesh.num_face_vertices.size());
    for (const tinyobj::index_t &corner : mesh.indices) {
      FUZZ_CHECK(in_range(corner.vertex_index, positions));
      FUZZ_CHECK(corner.normal_index == -1 || in_range(corner.normal_index, normals));
      FUZZ_CHECK(corner.texcoord_index == -1 || in_range(corner.texcoord_index, texcoords));
      // Reads what a draw reads, so the sanitizers see it.
      sum += a.vertices[3 * static_cast<size_t>(corner.vertex_index)];
      if (corner.normal_index != -1) sum += a.normals[3 * static_cast<size_t>(corner.normal_index)];
      if (corner.texcoord_index != -1)
        sum += a.texcoords[2 * static_cast<size_t>(corner.texcoord_index)];
    }
  }
  volatile float sink = sum;
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool ready = (set_up(), true);
  (void)ready;
  FUZZ_CHECK(fuzz_write_file(model_path, data, size));
  ObjShapeList *model = obj_model_load(model_path.c_str(), folder.c_str());
  if (model) check_model(*model);
  obj_model_free(model);
  // The same bytes as a guest's model, under the game folder (the working
  // directory scripts/fuzz gives each harness), through the guest's bounds.
  FUZZ_CHECK(fuzz_write_file(kGuestModel, data, size));
  model = obj_model_load(kGuestModel, ".", nullptr, FILE_GUEST_SCRIPT);
  if (model) check_model(*model);
  obj_model_free(model);
  return 0;
}
