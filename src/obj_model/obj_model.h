#pragma once

#include <tiny_obj_loader.h>   // Debian libtinyobjloader-dev 2.0

#include <cstddef>
#include <vector>

#include "sim/file_policy.h"
#include "sim/load_status.h"

// One loaded OBJ model, triangulated. Each triangle corner indexes its position,
// normal and texture coordinate separately (tinyobj::index_t), any of them may be -1.
struct ObjShapeList {
  tinyobj::attrib_t attrib;
  std::vector<tinyobj::shape_t> shapes;
  // Measured once at load, for what drawing the model may ask of the renderer: the
  // farthest vertex from the model's origin, the triangles drawn (every corner's
  // position in range) and their area in all (infinite past the float range).
  double reach = 0;
  long long triangles = 0;
  double area = 0;
};

// What a guest's model may be (any who but FILE_GAME_ITSELF: a script's, the
// console's, a player's folder a server names), so that one load stays a small part
// of a frame's share of the scripts' budget, and the game's work a script asks for
// is looked at between loads (the console's obj loadfull loads 42):
// - the model file and each of its material files at most 1 MiB, a body part of
//   some twenty thousand triangles (far more than any fighter's part needs), which
//   the loader parses in about a tenth of a second;
// - its polygons of five corners or more triangulated in at most 2^21 steps: ear
//   clipping a face of n corners takes some n * n, so that is eight thousand faces
//   of sixteen corners, or five hundred of sixty-four, in about as long again.
constexpr size_t OBJ_GUEST_FILE_BYTES = size_t{1} << 20;
constexpr long long OBJ_GUEST_POLYGON_WORK = 1LL << 21;

// Loads an OBJ file, triangulating, materials searched in material_dir; null on failure,
// including any index outside the loaded arrays. Free with obj_model_free. Nothing
// is printed for a failure; status (optional) gets "Unable to open <path>",
// "Model <path> is larger than 1024 KiB", "Model <path> has polygons of too many
// corners" (a guest's, above), "Unable to read model <path>" (the loader refused it)
// or "Model <path> indexes outside its arrays". A material file that does not open,
// or passes the guest's size, leaves its materials out.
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
