// The OBJ wrapper: triangulation, corners indexing positions, normals and texture
// coordinates separately, refusal of any index outside the loaded arrays (also in
// polygons, which the loader triangulates from positions), and material files
// opened only under safe names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "obj_model/obj_model.h"
#include "support/load_status_check.h"
#include "support/obj_bytes.h"
#include "support/test_env.h"

namespace {

const char *const kSquare =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "vn 0 0 1\nvn 0 0 -1\n";

class ObjModelTest : public SimTest {
 protected:
  ObjShapeList *load(const std::string &text, const char *dir = ".") {
    EXPECT_TRUE(dir_.write_file("model.obj", text));
    return obj_model_load("model.obj", dir);
  }
  size_t triangle_corners(const ObjShapeList *m) {
    size_t n = 0;
    for (const tinyobj::shape_t &s : m->shapes) n += s.mesh.indices.size();
    return n;
  }
};

}  // namespace

TEST_F(ObjModelTest, FacesAreTriangulatedAndCornersKeepTheirOwnIndices) {
  struct Case {
    const char *what;
    std::string faces;
    size_t corners;
  };
  const Case cases[] = {
      {"triangle", "f 1 2 3\n", 3},
      {"quad", "f 1 2 3 4\n", 6},
      {"pentagon", "v 0.5 1.5 0\nf 1 2 3 5 4\n", 9},
      {"relative indices", "f -4 -3 -2\n", 3},
      {"two groups", "g a\nf 1 2 3\ng b\nf 1 3 4\n", 6},
      {"no faces", "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ObjShapeList *m = load(std::string(kSquare) + c.faces);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(triangle_corners(m), c.corners);
    for (const tinyobj::shape_t &s : m->shapes)
      for (unsigned char n : s.mesh.num_face_vertices) EXPECT_EQ(n, 3);
    obj_model_free(m);
  }
  // Position 2 with texture coordinate 4 and normal 2: each by its own index.
  ObjShapeList *m = load(std::string(kSquare) + "f 2/4/2 3/1/1 4//1\n");
  ASSERT_NE(m, nullptr);
  const tinyobj::index_t &first = m->shapes[0].mesh.indices[0];
  EXPECT_EQ(first.vertex_index, 1);
  EXPECT_EQ(first.texcoord_index, 3);
  EXPECT_EQ(first.normal_index, 1);
  EXPECT_EQ(m->shapes[0].mesh.indices[2].texcoord_index, -1);
  EXPECT_EQ(m->attrib.vertices.size(), 12u);
  obj_model_free(m);
}

// A model carries its measure from its load: the farthest vertex, the triangles
// drawn, their area and the most vertices its mesh holds, which the renderer's
// count reads in every frame a script's model is drawn and the bounds of every
// model read at its load.
TEST_F(ObjModelTest, AModelIsMeasuredOnceAtItsLoad) {
  struct Case {
    const char *what;
    std::string text;
    double reach;
    long long triangles;
    double area;
    long long mesh_vertices;
  };
  const Case cases[] = {
      {"the square in two triangles", std::string(kSquare) + "f 1 2 3 4\n", std::sqrt(2.0), 2, 1.0, 6},
      // Corners a 64th of a metre out: each triangle 1/2048 m^2.
      {"one triangle a thousand times", "v -0.015625 -0.015625 0\nv 0.015625 -0.015625 0\nv 0 0.015625 0\n" + [] {
         std::string faces;
         for (int i = 0; i < 1000; i++) faces += "f 1 2 3\n";
         return faces;
       }(), std::sqrt(2.0) / 64, 1000, 1000 / 2048.0, 3000},
      // More corners than a mesh holds: the vertices they weld into, counted.
      {"one triangle 30 000 times", "v 0 0 0\nv 0.015625 0 0\nv 0 0.015625 0\n" + [] {
         std::string faces;
         for (int i = 0; i < 30000; i++) faces += "f 1 2 3\n";
         return faces;
       }(), 0.015625, 30000, 30000 / 8192.0, 3},
      {"no faces", kSquare, std::sqrt(2.0), 0, 0.0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ObjShapeList *m = load(c.text);
    ASSERT_NE(m, nullptr);
    EXPECT_DOUBLE_EQ(m->reach, c.reach);
    EXPECT_EQ(m->triangles, c.triangles);
    EXPECT_NEAR(m->area, c.area, 1e-9 * c.area);
    EXPECT_EQ(m->mesh_vertices, c.mesh_vertices);
    obj_model_free(m);
  }
}

// What players ordinarily make loads, whoever brings it, at its part's own size:
// heads of up to 20 000 triangles, a sword, a cape on both sides, a plain sheet
// (every one was refused by a bound that counted triangles with the area).
TEST_F(ObjModelTest, WhatPlayersOrdinarilyMakeLoads) {
  for (const OrdinaryModel &model : ordinary_models()) {
    SCOPED_TRACE(model.what);
    ASSERT_TRUE(dir_.write_file("m.obj", model.text));
    const double size = model.fitted > 0 ? model.fitted : 1;
    LoadStatus status;
    ObjShapeList *m = obj_model_load("m.obj", ".", &status, FILE_GUEST_READER, ObjScale{{size, size, size}});
    EXPECT_NE(m, nullptr) << status.message;
    obj_model_free(m);
  }
}

namespace {

// Triangles of corners distinct corners, and the first two again to fill the last
// triangle: each corner one of 256 positions (5 mm apart on a line through the
// origin: no area, and within reach) with one of its own normals (a hundredth of a
// radian apart, or with near_normals all within a tenth of the weld distance).
std::string distinct_corners(int corners, bool near_normals = false) {
  std::string text;
  char line[96];
  for (int p = 0; p < 256; p++) {
    snprintf(line, sizeof line, "v %.3f 0 0\n", p * 0.005);
    text += line;
  }
  const int normals = (corners + 255) / 256;
  for (int n = 0; n < normals; n++) {
    // With near_normals, every normal within a tenth of the weld distance of the first.
    const double turn = near_normals ? n * 1e-7 : n * 0.01;
    snprintf(line, sizeof line, "vn %.9f %.9f 0\n", std::cos(turn), std::sin(turn));
    text += line;
  }
  // Corner c: position c % 256 with normal c / 256; the corners past the last are
  // the first again.
  auto corner = [&](int c) {
    const int k = c < corners ? c : c - corners;
    return std::to_string(1 + k % 256) + "//" + std::to_string(1 + k / 256);
  };
  const int triangles = (corners + 2) / 3;
  for (int t = 0; t < triangles; t++) text += "f " + corner(3 * t) + " " + corner(3 * t + 1) + " " + corner(3 * t + 2) + "\n";
  return text;
}

}  // namespace

// Every model, whoever's (a player's folder, a script's, the game's own), is bounded
// as it is drawn at its part's own size: the area its triangles fill at most
// OBJ_PART_AREA, its reach at most OBJ_PART_REACH, and its mesh within the
// MESH_MAX_VERTICES a mesh of 16-bit indices holds, its corners welded as the shader
// renderer welds them (by position and normal); each one below, at and one above.
// The triangles are not counted. A coordinate past the float range makes the area
// infinite.
TEST_F(ObjModelTest, EveryModelIsBoundedByTheAreaItFillsHowFarItReachesAndWhatAMeshHolds) {
  // Triangles of no area: three corners on a line.
  auto flat = [](long long count) {
    std::string text = "v 0 0 0\nv 0.5 0 0\nv 1 0 0\n";
    for (long long i = 0; i < count; i++) text += "f 1 2 3\n";
    return text;
  };
  // 16 triangles of legs 1 m and side / 32 m: at 16 they fill 16 * 16 / 64 = 4 m^2,
  // the bound exactly (every figure exact in binary).
  auto wide = [](int side) {
    char vertices[96];
    snprintf(vertices, sizeof vertices, "v 0 0 0\nv 0 1 0\nv 0 0 %.17g\n", side / 32.0);
    std::string text = vertices;
    for (int i = 0; i < 16; i++) text += "f 1 2 3\n";
    return text;
  };
  // One triangle of 0.5 m^2 whose farthest corner lies x out.
  auto reaching = [](const char *x) { return std::string("v 0 0 0\nv ") + x + " 0 0\nv 0 1 0\nf 1 2 3\n"; };
  static_assert(OBJ_PART_AREA == 4 && OBJ_PART_REACH == 2.0 && MESH_MAX_VERTICES == 65536,
                "the cases are laid out at these bounds");
  const struct {
    const char *what;
    std::string text;
    const char *refusal;  // after "Model m.obj "; null: it loads
  } cases[] = {
      {"a hundred thousand triangles of no area", flat(100000), nullptr},
      {"area below", wide(15), nullptr},
      {"area at the bound", wide(16), nullptr},
      {"area above", wide(17), "covers 4.25 m^2 with its triangles, more than the 4 m^2 a body part's model may"},
      {"area a hair above, said above", "v 0 0 0\nv 0 1 0\nv 0 0 8.0008\nf 1 2 3\n",
       "covers 4.0004 m^2 with its triangles, more than the 4 m^2 a body part's model may"},
      {"reach below", reaching("1.9999"), nullptr},
      {"reach at the bound", reaching("2"), nullptr},
      {"reach above", reaching("2.0001"), "reaches 2.0001 m from its part, farther than the 2 m a body part's model may"},
      {"past the float range", reaching("1e39"),
       "covers inf m^2 with its triangles, more than the 4 m^2 a body part's model may"},
      {"vertices below", distinct_corners(65535), nullptr},
      {"vertices at the bound", distinct_corners(65536), nullptr},
      {"vertices above", distinct_corners(65537), "has 65537 vertices, more than the 65536 a body part's model may"},
      {"corners above, welded within the bound", distinct_corners(65537 + 256, true), nullptr},
  };
  for (const FileGuest who : {FILE_GUEST_READER, FILE_GUEST_SCRIPT, FILE_GAME_ITSELF}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", guest " + std::to_string(who));
      ASSERT_TRUE(dir_.write_file("m.obj", c.text));
      LoadStatus status;
      ObjShapeList *m = obj_model_load("m.obj", ".", &status, who);
      EXPECT_EQ(m != nullptr, c.refusal == nullptr);
      EXPECT_EQ(std::string(status.message), c.refusal ? std::string("Model m.obj ") + c.refusal : "");
      obj_model_free(m);
    }
  }
  // Drawn at its part's size (fitted): along each axis as it is drawn, the vertices
  // as many, and the words give the figures as drawn. The 16 triangles of wide()
  // lie in the y-z plane: stretched along x they keep their area.
  const struct {
    const char *what;
    std::string text;
    ObjScale scale;
    const char *refusal;
  } drawn[] = {
      {"area above, drawn at half", wide(17), {{0.5, 0.5, 0.5}}, nullptr},
      {"reach above, drawn at half", reaching("2.0001"), {{0.5, 0.5, 0.5}}, nullptr},
      {"vertices above, drawn at half", distinct_corners(65537), {{0.5, 0.5, 0.5}},
       "has 65537 vertices, more than the 65536 a body part's model may"},
      {"area at the bound, drawn at twice", wide(4), {{2, 2, 2}}, nullptr},
      {"area above, drawn at twice", wide(5), {{2, 2, 2}},
       "covers 5 m^2 with its triangles, more than the 4 m^2 a body part's model may"},
      {"area above, twice along x alone", wide(17), {{2, 1, 1}},
       "covers 4.25 m^2 with its triangles, more than the 4 m^2 a body part's model may"},
      {"area above, twice along x and half along y", wide(17), {{2, 0.5, 1}}, nullptr},
      {"reach at the bound, drawn at twice", "v 0 0 0\nv 1 0 0\nv 0 0.01 0\nf 1 2 3\n", {{2, 2, 2}}, nullptr},
      {"reach above, drawn at twice", "v 0 0 0\nv 1.0001 0 0\nv 0 0.01 0\nf 1 2 3\n", {{2, 2, 2}},
       "reaches 2.0002 m from its part, farther than the 2 m a body part's model may"},
  };
  for (const auto &c : drawn) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(dir_.write_file("m.obj", c.text));
    LoadStatus status;
    ObjShapeList *m = obj_model_load("m.obj", ".", &status, FILE_GUEST_READER, c.scale);
    EXPECT_EQ(m != nullptr, c.refusal == nullptr);
    EXPECT_EQ(std::string(status.message), c.refusal ? std::string("Model m.obj ") + c.refusal : "");
    obj_model_free(m);
  }
}

TEST_F(ObjModelTest, AnyIndexOutsideTheArraysRefusesTheModel) {
  const char *const faces[] = {
      "f 1 2 5\n",            // position past the end
      "f 1 2 3 9\n",          // in a quad, which is triangulated from positions
      "f 1 2 3 4 99\n",       // in a polygon
      "f -5 1 2\n",           // relative, before the start
      "f 1/5 2/1 3/1\n",      // texture coordinate past the end
      "f 1//3 2//1 3//1\n",   // normal past the end
      "f 1//-4 2//1 3//1\n",  // relative normal before the start
      "f 0 1 2\n",            // zero is no index
  };
  for (const char *f : faces) {
    SCOPED_TRACE(f);
    EXPECT_EQ(load(std::string(kSquare) + f), nullptr);
  }
}

// Nothing is printed for a model that fails; the caller's status says why.
TEST_F(ObjModelTest, TheCallerLearnsWhyAModelFailed) {
  ASSERT_TRUE(dir_.write_file("far.obj", std::string(kSquare) + "f 1 2 9\n"));
  ASSERT_TRUE(dir_.write_file("good.obj", std::string(kSquare) + "f 1 2 3\n"));
  const struct {
    const char *path;
    const char *message;
  } cases[] = {
      {"absent.obj", "Unable to open absent.obj"},
      {".", "Unable to open ."},  // a folder reads as no file
      {"far.obj", "Model far.obj indexes outside its arrays"},
      {"good.obj", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    LoadStatus status;
    testing::internal::CaptureStderr();
    ObjShapeList *m = obj_model_load(c.path, ".", &status);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(m != nullptr, status.ok);
    EXPECT_STREQ(status.message, c.message);
    obj_model_free(m);
  }
}

TEST_F(ObjModelTest, MissingOrMalformedFilesFailOrLoadWithoutCrashing) {
  EXPECT_EQ(obj_model_load("absent.obj", "."), nullptr);
  EXPECT_EQ(obj_model_load(nullptr, "."), nullptr);
  // Junk lines and a face of two corners: nothing to draw, but nothing unsafe.
  ObjShapeList *m = load("v a b c\nvt\nvn 1\nf 1 1\nxyz 1 2 3\nf\n");
  if (m) {
    EXPECT_EQ(triangle_corners(m), 0u);
    obj_model_free(m);
  }
  // A missing material file leaves the default material.
  m = load(std::string("mtllib absent.mtl\nusemtl red\n") + kSquare + "f 1 2 3\n");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->shapes[0].mesh.material_ids[0], -1);
  obj_model_free(m);
}

TEST_F(ObjModelTest, MaterialFilesAreReadOnlyUnderSafeNames) {
  std::filesystem::create_directories("a/b");
  ASSERT_TRUE(dir_.write_file("x.mtl", "newmtl red\nKd 1 0 0\n"));
  ASSERT_TRUE(dir_.write_file("a/b/ok.mtl", "newmtl red\nKd 1 0 0\n"));
  const std::string body = std::string("usemtl red\n") + kSquare + "f 1 2 3\n";

  ObjShapeList *m = load("mtllib ok.mtl\n" + body, "a/b");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->shapes[0].mesh.material_ids[0], 0) << "a plain name in the folder is read";
  obj_model_free(m);

  for (const char *name : {"../../x.mtl", "/etc/hostname", ".hidden.mtl"}) {
    SCOPED_TRACE(name);
    testing::internal::CaptureStderr();
    m = load(std::string("mtllib ") + name + "\n" + body, "a/b");
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(m, nullptr) << "the model itself still loads";
    EXPECT_EQ(m->shapes[0].mesh.material_ids[0], -1) << "the material file was not read";
    EXPECT_NE(err.find(std::string("refusing material file ") + name), std::string::npos) << err;
    obj_model_free(m);
  }
}

// A guest's model is bounded before it is parsed: its file and each material file
// at most OBJ_GUEST_FILE_BYTES (at it, and a byte over), its polygons of five
// corners or more at most OBJ_GUEST_POLYGON_WORK steps of triangulation (the
// squares of their corners: at it, and one small polygon over). The game's own
// models (FILE_GAME_ITSELF) are not bounded.
TEST_F(ObjModelTest, AGuestsModelIsBoundedBeforeItIsParsed) {
  const std::string model = std::string(kSquare) + "f 1 2 3\n";
  // A comment fills the file to the size wanted.
  auto sized = [&](size_t bytes) { return model + "#" + std::string(bytes - model.size() - 2, 'k') + "\n"; };
  // Two faces of 1024 corners: 2 * 1024^2 = 2^21 steps, round a square of a
  // centimetre, so that what they triangulate to stays within a body part's bound.
  std::string wide = "f";
  for (int i = 0; i < 1024; i++) wide += " " + std::to_string(1 + i % 4);
  wide += "\n";
  const std::string polygons = "v 0 0 0\nv 0.01 0 0\nv 0.01 0.01 0\nv 0 0.01 0\n" + wide + "  " + wide;
  ASSERT_TRUE(dir_.write_file("ok.mtl", "newmtl red\nKd 1 0 0\n" + std::string(100, '#') + "\n"));
  ASSERT_TRUE(dir_.write_file("big.mtl", "newmtl red\nKd 1 0 0\n#" + std::string(OBJ_GUEST_FILE_BYTES, 'k') + "\n"));
  const struct {
    const char *what;
    std::string text;
    FileGuest who;
    const char *message;  // "": it loads
  } cases[] = {
      {"at the size", sized(OBJ_GUEST_FILE_BYTES), FILE_GUEST_SCRIPT, ""},
      {"a byte over", sized(OBJ_GUEST_FILE_BYTES + 1), FILE_GUEST_SCRIPT, "Model m.obj is larger than 1024 KiB"},
      {"a byte over, a player's folder", sized(OBJ_GUEST_FILE_BYTES + 1), FILE_GUEST_READER,
       "Model m.obj is larger than 1024 KiB"},
      {"a byte over, the game's own", sized(OBJ_GUEST_FILE_BYTES + 1), FILE_GAME_ITSELF, ""},
      {"polygons at the work", polygons, FILE_GUEST_SCRIPT, ""},
      {"polygons over it", polygons + "f 1 2 3 4 1\n", FILE_GUEST_SCRIPT,
       "Model m.obj has polygons of too many corners"},
      {"polygons over it, the game's own", polygons + "f 1 2 3 4 1\n", FILE_GAME_ITSELF, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(dir_.write_file("m.obj", c.text));
    LoadStatus status;
    ObjShapeList *m = obj_model_load("m.obj", ".", &status, c.who);
    EXPECT_STREQ(status.message, c.message);
    EXPECT_EQ(m != nullptr, c.message[0] == '\0');
    obj_model_free(m);
  }
  // A material file over the size is left out, as one that does not open.
  for (const char *name : {"ok.mtl", "big.mtl"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(dir_.write_file("m.obj", std::string("mtllib ") + name + "\nusemtl red\n" + model));
    ObjShapeList *m = obj_model_load("m.obj", ".", nullptr, FILE_GUEST_SCRIPT);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->shapes[0].mesh.material_ids[0], std::string(name) == "ok.mtl" ? 0 : -1);
    obj_model_free(m);
  }
}

// The corners as the renderers draw them: a triangle with a corner outside the
// positions is left out whole; a normal or texture coordinate outside its array is
// missing and reads as zero.
TEST(ObjModelCorners, BadPositionsDropTheTriangleAndMissingAttributesAreZero) {
  ObjShapeList model;
  model.attrib.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  model.attrib.normals = {0, 0, 1};
  model.attrib.texcoords = {0.25f, 0.75f};
  tinyobj::shape_t shape;
  auto corner = [](int v, int n, int t) {
    tinyobj::index_t i;
    i.vertex_index = v;
    i.normal_index = n;
    i.texcoord_index = t;
    return i;
  };
  shape.mesh.indices = {corner(0, 0, 0), corner(1, -1, 5), corner(2, 1, -1),  // kept
                        corner(0, 0, 0), corner(3, 0, 0), corner(1, 0, 0)};   // position 3: left out
  model.shapes.push_back(shape);
  std::vector<ObjCorner> corners;
  obj_model_corners(&model, &corners);
  ASSERT_EQ(corners.size(), 3u);
  EXPECT_TRUE(corners[0].has_normal);
  EXPECT_EQ(corners[0].normal[2], 1.0f);
  EXPECT_TRUE(corners[0].has_uv);
  EXPECT_EQ(corners[0].uv[1], 0.75f);
  EXPECT_FALSE(corners[1].has_normal);
  EXPECT_FALSE(corners[1].has_uv);
  EXPECT_EQ(corners[1].pos[0], 1.0f);
  EXPECT_EQ(corners[1].normal[2], 0.0f);
  EXPECT_FALSE(corners[2].has_normal);  // normal index 1 is past the one normal
  EXPECT_EQ(corners[2].pos[1], 1.0f);
  obj_model_corners(nullptr, &corners);
  EXPECT_EQ(corners.size(), 3u);
}
