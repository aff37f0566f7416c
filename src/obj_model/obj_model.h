#pragma once

#include <tiny_obj_loader.h>   // Debian libtinyobjloader-dev 2.0
#include <vector>

#include "sim/file_policy.h"
#include "sim/load_status.h"

// One loaded OBJ model, triangulated. Each triangle corner indexes its position,
// normal and texture coordinate separately (tinyobj::index_t), any of them may be -1.
struct ObjShapeList {
  tinyobj::attrib_t attrib;
  std::vector<tinyobj::shape_t> shapes;
};

// Loads an OBJ file, triangulating, materials searched in material_dir; null on failure,
// including any index outside the loaded arrays. Free with obj_model_free. Nothing
// is printed for a failure; status (optional) gets "Unable to open <path>",
// "Unable to read model <path>" (the loader refused it) or "Model <path> indexes
// outside its arrays".
// A name a guest gave is read, with its materials, through the file policy as who's.
ObjShapeList *obj_model_load(const char *path, const char *material_dir,
                             LoadStatus *status = nullptr, FileGuest who = FILE_GAME_ITSELF);
void obj_model_free(ObjShapeList *model);

// One triangle corner as it is drawn: the position, and the normal and texture
// coordinate when the corner has them (zero otherwise).
struct ObjCorner {
  float pos[3];
  float normal[3];
  float uv[2];
  bool has_normal;
  bool has_uv;
};

// Appends every triangle's three corners, shape by shape, to out. A triangle with a
// corner whose position index is outside the positions is left out; a normal or
// texture coordinate outside its array counts as missing.
void obj_model_corners(const ObjShapeList *model, std::vector<ObjCorner> *out);
