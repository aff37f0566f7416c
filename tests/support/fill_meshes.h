// A loaded model's meshes as the shader renderer builds them, for a ModelFill
// (render/model_fill.h) without GL: its corners as drawn, and its shadow mesh
// welded by position alone, each vertex with the first normal met there (a cape's
// two sides share their vertices and one side's normal).
#pragma once

#include <vector>

#include "obj_model/obj_model.h"
#include "render/model_fill.h"
#include "render_math/weld.h"

inline void fill_meshes_of(const ObjShapeList *model, FillMesh *drawn, FillMesh *shadow) {
  std::vector<MeshVertex> corners;
  obj_model_mesh_vertices(model, &corners);
  VertexWelder welder(static_cast<int>(corners.size()), 0);
  for (const MeshVertex &c : corners) {
    drawn->corners.push_back(static_cast<uint32_t>(drawn->corners.size()));
    drawn->positions.insert(drawn->positions.end(), c.pos, c.pos + 3);
    shadow->corners.push_back(static_cast<uint32_t>(welder.find_or_add(c)));
  }
  for (const MeshVertex &v : welder.welded()) {
    shadow->positions.insert(shadow->positions.end(), v.pos, v.pos + 3);
    shadow->normals.insert(shadow->normals.end(), v.normal, v.normal + 3);
  }
}
