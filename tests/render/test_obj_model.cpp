// The OBJ wrapper: triangulation, corners indexing positions, normals and texture
// coordinates separately, refusal of any index outside the loaded arrays (also in
// polygons, which the loader triangulates from positions), and material files
// opened only under safe names.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "obj_model/obj_model.h"
#include "support/load_status_check.h"
#include "support/hang_limit.h"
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
  // Writes text as m.obj and reads it as who, for kelm (a fighter holding others)
  // or alone.
  ObjShapeList *read_for_kelm(const std::string &text, bool alone, const FighterShare &others, FileGuest who,
                              LoadStatus *status, ObjFighter *kelm) {
    EXPECT_TRUE(dir_.write_file("m.obj", text));
    kelm->name = "kelm";
    kelm->others = others;
    return obj_model_load("m.obj", ".", status, who, ObjScale{}, alone ? nullptr : kelm);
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
      // More corners than a mesh holds, of three values named over and over: no more
      // vertices than those, worn plain or textured.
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

const char *const kVerticesAbove =
    "has 65537 vertices, more than the 65536 a body part's model may; fewer faces, smooth shading or fewer UV "
    "islands make fewer (a corner counts once for each normal and each UV island it has)";

// What sets the corners of distinct_corners apart: their normals (a hundredth of a
// radian apart), normals all within a tenth of the weld distance (which weld),
// their texture coordinates (as a model's corners are on the seams of its texture's
// islands, one normal for all), or nothing but one normal past the float range
// (the 256 positions named over and over with it: a corner of a value that is no
// number welds with none, however often the file names it).
enum class Apart { NORMALS, NEAR_NORMALS, TEXTURE_COORDINATES, INFINITE_NORMAL };

// Triangles of corners distinct corners, and the first two again to fill the last
// triangle: each corner one of 256 positions (5 mm apart on a line through the
// origin: no area, and within reach) with one of its own normals or texture
// coordinates (apart).
std::string distinct_corners(int corners, Apart apart = Apart::NORMALS) {
  std::string text;
  char line[96];
  for (int p = 0; p < 256; p++) {
    snprintf(line, sizeof line, "v %.3f 0 0\n", p * 0.005);
    text += line;
  }
  const int others = apart == Apart::INFINITE_NORMAL ? 1 : (corners + 255) / 256;
  for (int n = 0; n < others; n++) {
    // Near: every normal within a tenth of the weld distance of the first.
    const double turn = apart == Apart::NEAR_NORMALS ? n * 1e-7 : n * 0.01;
    if (apart == Apart::TEXTURE_COORDINATES)
      snprintf(line, sizeof line, "vt %.6f 0.5\n", n / 1024.0);
    else if (apart == Apart::INFINITE_NORMAL)
      snprintf(line, sizeof line, "vn 1e39 0 0\n");
    else
      snprintf(line, sizeof line, "vn %.9f %.9f 0\n", std::cos(turn), std::sin(turn));
    text += line;
  }
  if (apart == Apart::TEXTURE_COORDINATES) text += "vn 0 0 1\n";
  // Corner c: position c % 256 with normal (or texture coordinate) c / 256; the
  // corners past the last are the first again.
  auto corner = [&](int c) {
    const int k = c < corners ? c : c - corners;
    const std::string other = std::to_string(apart == Apart::INFINITE_NORMAL ? 1 : 1 + k / 256);
    const std::string indices = apart == Apart::TEXTURE_COORDINATES ? "/" + other + "/1" : "//" + other;
    return std::to_string(1 + k % 256) + indices;
  };
  const int triangles = (corners + 2) / 3;
  for (int t = 0; t < triangles; t++) text += "f " + corner(3 * t) + " " + corner(3 * t + 1) + " " + corner(3 * t + 2) + "\n";
  return text;
}

}  // namespace

// Every model, whoever's (a player's folder, a script's, the game's own), is bounded
// as it is drawn at its part's own size: its reach at most OBJ_PART_REACH, its mesh
// within the MESH_MAX_VERTICES a mesh of 16-bit indices holds, its corners welded
// as the shader renderer welds them worn plain (by position and normal) and worn
// textured (by texture coordinate too: a corner on a seam of the texture's islands
// is a vertex for each island), and, read alone, the
// area its triangles fill at most what a whole fighter's models may cover
// (OBJ_FIGHTER_AREA): no bound of one model is tighter than its fighter's. Each one
// below, at and one above. A coordinate past the float range reaches infinitely far.
TEST_F(ObjModelTest, EveryModelIsBoundedByHowFarItReachesWhatAMeshHoldsAndItsFightersArea) {
  // Triangles of no area: three corners on a line.
  auto flat = [](long long count) {
    std::string text = "v 0 0 0\nv 0.5 0 0\nv 1 0 0\n";
    for (long long i = 0; i < count; i++) text += "f 1 2 3\n";
    return text;
  };
  // count right triangles of legs a along y and b along z, stacked (every figure
  // exact in binary): a * b / 2 m^2 each, reaching max(a, b).
  auto stacked = [](int count, double a, double b) {
    char vertices[96];
    snprintf(vertices, sizeof vertices, "v 0 0 0\nv 0 %.17g 0\nv 0 0 %.17g\n", a, b);
    std::string text = vertices;
    for (int i = 0; i < count; i++) text += "f 1 2 3\n";
    return text;
  };
  // One sliver of x * 5e-6 m^2 whose farthest corner lies x out (every figure a
  // float holds exactly).
  auto reaching = [](const char *x) { return std::string("v 0 0 0\nv ") + x + " 0 0\nv 0 0.00001 0\nf 1 2 3\n"; };
  static_assert(OBJ_FIGHTER_AREA == 16 && OBJ_PART_REACH == 1e6 && MESH_MAX_VERTICES == 65536,
                "the cases are laid out at these bounds");
  const struct {
    const char *what;
    std::string text;
    const char *refusal;  // after "Model m.obj "; null: it loads
  } cases[] = {
      {"a hundred thousand triangles of no area", flat(100000), nullptr},
      {"area below", stacked(15, 1, 2), nullptr},
      {"area at the bound, within reach", stacked(16, 1, 2), nullptr},
      {"area above", stacked(17, 1, 2),
       "covers 17 m^2 with its triangles, more than the 16 m^2 a fighter's models may cover; a smaller model fits"},
      {"area a hair above, said above", stacked(16, 1, 2) + "v 0 0 0.0032\nf 1 2 4\n",
       "covers 16.002 m^2 with its triangles, more than the 16 m^2 a fighter's models may cover; a smaller model fits"},
      {"a 2.5 m pike held at its end, on both faces", obj_blade(40, 2.4, 0.04, 0.04), nullptr},
      {"wings of 2 m span on both faces", obj_wings(2.0, 0.8), nullptr},
      {"reach below", reaching("999999.9375"), nullptr},
      {"reach at the bound", reaching("1000000"), nullptr},
      {"reach above", reaching("1000000.125"),
       "reaches 1000000.1 m from its part, farther than the 1000000 m a body part's model may; the file's origin is the part's centre: export the model placed at the scene's origin (Blender: Clear Location, or its vertices moved there)"},
      {"far past it, in plain decimals", reaching("1e20"),
       "reaches 100000002004087734272 m from its part, farther than the 1000000 m a body part's model may; "
       "the file's origin is the part's centre: export the model placed at the scene's origin (Blender: Clear Location, or its vertices moved there)"},
      {"past the float range", reaching("1e39"),
       "reaches inf m from its part, farther than the 1000000 m a body part's model may; the file's origin is the part's centre: export the model placed at the scene's origin (Blender: Clear Location, or its vertices moved there)"},
      {"vertices below", distinct_corners(65535), nullptr},
      {"vertices at the bound", distinct_corners(65536), nullptr},
      {"vertices above", distinct_corners(65537), kVerticesAbove},
      {"corners above, welded within the bound", distinct_corners(65537 + 256, Apart::NEAR_NORMALS), nullptr},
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
  // as many, and the words give the figures as drawn. The stacked triangles lie in
  // the y-z plane: stretched along x they keep their area.
  const struct {
    const char *what;
    std::string text;
    ObjScale scale;
    const char *refusal;
  } drawn[] = {
      {"area above, drawn at half", stacked(17, 1, 2), {{0.5, 0.5, 0.5}}, nullptr},
      {"reach above, drawn at half", reaching("1000000.125"), {{0.5, 0.5, 0.5}}, nullptr},
      {"vertices above, drawn at half", distinct_corners(65537), {{0.5, 0.5, 0.5}}, kVerticesAbove},
      {"area at the bound, drawn at twice", stacked(8, 1, 1), {{2, 2, 2}}, nullptr},
      {"area above, drawn at twice", stacked(9, 1, 1), {{2, 2, 2}},
       "covers 18 m^2 with its triangles, more than the 16 m^2 a fighter's models may cover; a smaller model fits"},
      {"area above, twice along x alone", stacked(17, 1, 2), {{2, 1, 1}},
       "covers 17 m^2 with its triangles, more than the 16 m^2 a fighter's models may cover; a smaller model fits"},
      {"area above, twice along x and half along y", stacked(17, 1, 2), {{2, 0.5, 1}}, nullptr},
      {"reach at the bound, drawn at twice", reaching("500000"), {{2, 2, 2}}, nullptr},
      {"reach above, drawn at twice", reaching("500000.0625"), {{2, 2, 2}},
       "reaches 1000000.1 m from its part, farther than the 1000000 m a body part's model may; the file's origin is the part's centre: export the model placed at the scene's origin (Blender: Clear Location, or its vertices moved there)"},
      // Drawn as it is, the vertices of its mesh worn textured too (whoever's, as
      // above): a corner on a seam of its texture counts once for each island.
      {"vertices at the bound, apart at the texture's seams", distinct_corners(65536, Apart::TEXTURE_COORDINATES),
       {}, nullptr},
      {"vertices above, apart at the texture's seams alone", distinct_corners(65537, Apart::TEXTURE_COORDINATES),
       {}, kVerticesAbove},
      // Each corner a vertex of its own, the last triangle's third one too (the
      // first corner again).
      {"corners above of a normal past the float range", distinct_corners(65537, Apart::INFINITE_NORMAL), {},
       "has 65538 vertices, more than the 65536 a body part's model may; fewer faces, smooth shading or fewer UV "
       "islands make fewer (a corner counts once for each normal and each UV island it has)"},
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

// A model is read within what its fighter may still hold (OBJ_FIGHTER_*: the
// fighter's budget less what its other models hold), or alone within the whole of
// it: its files (the model's and the materials it reads), its triangles and the
// area they cover, each at it and one past, in the words of the fighter named or
// of a model alone. A guest's polygons of five corners or more are held to
// OBJ_POLYGON_WORK steps of triangulation (the squares of their corners: at it,
// and one small polygon over); the game's own are not.
TEST_F(ObjModelTest, AModelIsReadWithinWhatItsFighterLeaves) {
  static_assert(OBJ_FIGHTER_FILE_BYTES == 32 << 20 && OBJ_FIGHTER_TRIANGLES == 262144 && OBJ_FIGHTER_AREA == 16,
                "the words below");
  const std::string model = std::string(kSquare) + "f 1 2 3\n";
  // A comment fills the file to the size wanted.
  auto sized = [&](long long bytes) { return model + "#" + std::string(bytes - model.size() - 2, 'k') + "\n"; };
  // Two faces of 1024 corners: 2 * 1024^2 = 2^21 steps, round a square of a
  // centimetre, so that what they triangulate to stays within a body part's bound.
  std::string wide = "f";
  for (int i = 0; i < 1024; i++) wide += " " + std::to_string(1 + i % 4);
  wide += "\n";
  const std::string polygons = "v 0 0 0\nv 0.01 0 0\nv 0.01 0.01 0\nv 0 0.01 0\n" + wide + "  " + wide;
  // A fighter who holds models besides, on its head: figure by figure, the rest none.
  auto holding = [](long long bytes, long long triangles, double area) {
    FighterShare head, held;
    head.bytes = bytes;
    head.triangles = triangles;
    head.area = area;
    fighter_share_add(&held, head, "HEAD");
    return held;
  };
  // As many parts' models, each covering area.
  auto spread = [](int parts, double area) {
    FighterShare one, held;
    one.area = area;
    for (int k = 0; k < parts; k++) fighter_share_add(&held, one, ("PART" + std::to_string(k)).c_str());
    return held;
  };
  constexpr long long MiB = 1 << 20;
  const struct {
    const char *what;
    std::string text;
    bool alone;  // read alone; else for kelm, holding others
    FighterShare others;
    FileGuest who;
    const char *message;  // "": it loads
  } cases[] = {
      {"files at the budget", sized(32 * MiB), true, {}, FILE_GUEST_READER, ""},
      {"files a byte past it", sized(32 * MiB + 1), true, {}, FILE_GUEST_READER,
       "Model m.obj is 32.000001 MiB, more than the 32 MiB a fighter's model files may hold; a smaller model fits"},
      {"files a byte past it, the game's own", sized(32 * MiB + 1), true, {}, FILE_GAME_ITSELF,
       "Model m.obj is 32.000001 MiB, more than the 32 MiB a fighter's model files may hold; a smaller model fits"},
      {"files at what the fighter has left", sized(MiB), false, holding(31 * MiB, 0, 0), FILE_GUEST_READER, ""},
      {"files a byte past what it has left", sized(MiB + 1), false, holding(31 * MiB, 0, 0), FILE_GUEST_READER,
       "Model m.obj of 1 MiB would bring kelm's model files to 32.000001 MiB, more than the 32 MiB a fighter's model "
       "files may hold; HEAD holds the most (31 MiB): a smaller model there makes room"},
      {"triangles at the budget", obj_dense_quads(OBJ_FIGHTER_TRIANGLES / 2), true, {}, FILE_GUEST_READER, ""},
      {"triangles past it, read until they pass", obj_dense_quads(OBJ_FIGHTER_TRIANGLES / 2 + 1), true, {},
       FILE_GUEST_READER,
       "Model m.obj holds more than the 262144 triangles a fighter's models may hold; a smaller model fits"},
      {"triangles at what the fighter has left", obj_dense_quads(72), false, holding(0, 262000, 0), FILE_GUEST_READER,
       ""},
      {"triangles past what it has left", obj_dense_quads(73), false, holding(0, 262000, 0), FILE_GUEST_READER,
       "Model m.obj holds more than the 144 triangles kelm's models have left of the 262144 triangles a fighter's "
       "models may hold; HEAD holds the most (262000 triangles): a smaller model there makes room"},
      {"triangles past what it has left, holding the most", obj_dense_quads(OBJ_FIGHTER_TRIANGLES / 2 - 9), false,
       holding(0, 20, 0), FILE_GUEST_READER,
       "Model m.obj holds more than the 262124 triangles kelm's models have left of the 262144 triangles a "
       "fighter's models may hold; this model holds the most: a smaller one makes room"},
      {"area at what the fighter has left", obj_sheet(1, 1, 2, 2), false, holding(0, 0, 12), FILE_GUEST_READER, ""},
      {"area past what it has left", obj_sheet(1, 1, 2, 2), false, holding(0, 0, 12.5), FILE_GUEST_READER,
       "Model m.obj of 4 m^2 would bring kelm's models to 16.5 m^2, more than the 16 m^2 a fighter's models may "
       "cover; HEAD holds the most (12.5 m^2): a smaller model there makes room"},
      {"area past what it has left, covering the most", obj_sheet(1, 1, 2, 2), false, spread(4, 3.25),
       FILE_GUEST_READER,
       "Model m.obj of 4 m^2 would bring kelm's models to 17 m^2, more than the 16 m^2 a fighter's models may "
       "cover; this model holds the most: a smaller one makes room"},
      {"area past what it has left, besides models that name no part", obj_sheet(1, 1, 2, 2), false,
       FighterShare{0, 12.5, 0, false, {}}, FILE_GUEST_READER,
       "Model m.obj of 4 m^2 would bring kelm's models to 16.5 m^2, more than the 16 m^2 a fighter's models may "
       "cover; smaller models make room"},
      {"polygons at the work", polygons, true, {}, FILE_GUEST_SCRIPT, ""},
      {"polygons over it", polygons + "f 1 2 3 4 1\n", true, {}, FILE_GUEST_SCRIPT,
       "Model m.obj has polygons of too many corners"},
      {"polygons over it, the game's own", polygons + "f 1 2 3 4 1\n", true, {}, FILE_GAME_ITSELF, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    LoadStatus status;
    ObjFighter kelm;
    ObjShapeList *m = read_for_kelm(c.text, c.alone, c.others, c.who, &status, &kelm);
    EXPECT_STREQ(status.message, c.message);
    EXPECT_EQ(m != nullptr, c.message[0] == '\0');
    EXPECT_EQ(kelm.over_budget, !c.alone && c.message[0] != '\0');
    if (m) EXPECT_EQ(obj_model_fighter_share(m).bytes, static_cast<long long>(c.text.size()));
    obj_model_free(m);
  }
  // A material file is read within OBJ_MATERIAL_FILE_BYTES and what the model's
  // files leave of the fighter's: past either it is left out, as one that does not
  // open, and the model's files count what was read.
  ASSERT_TRUE(dir_.write_file("ok.mtl", "newmtl red\nKd 1 0 0\n" + std::string(100, '#') + "\n"));
  ASSERT_TRUE(dir_.write_file("big.mtl", "newmtl red\nKd 1 0 0\n#" + std::string(OBJ_MATERIAL_FILE_BYTES, 'k') + "\n"));
  const std::string with_ok = "mtllib ok.mtl\nusemtl red\n" + model;
  const struct {
    const char *name;
    long long others;  // bytes the fighter holds besides
    int material;      // the face's material: 0 read, -1 left out
    long long bytes;   // the model's files
  } materials[] = {
      {"ok.mtl", 0, 0, static_cast<long long>(with_ok.size()) + 121},
      {"big.mtl", 0, -1, 0},
      {"ok.mtl", 32 * MiB - static_cast<long long>(with_ok.size()) - 121, 0, static_cast<long long>(with_ok.size()) + 121},
      {"ok.mtl", 32 * MiB - static_cast<long long>(with_ok.size()) - 120, -1, static_cast<long long>(with_ok.size())},
  };
  for (const auto &c : materials) {
    SCOPED_TRACE(std::string(c.name) + " beside " + std::to_string(c.others));
    const std::string text = std::string("mtllib ") + c.name + "\nusemtl red\n" + model;
    ASSERT_TRUE(dir_.write_file("m.obj", text));
    ObjFighter kelm;
    kelm.name = "kelm";
    kelm.others.bytes = c.others;
    ObjShapeList *m = obj_model_load("m.obj", ".", nullptr, FILE_GUEST_SCRIPT, ObjScale{}, &kelm);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->shapes[0].mesh.material_ids[0], c.material);
    if (c.bytes) EXPECT_EQ(m->file_bytes, c.bytes);
    obj_model_free(m);
  }
}

// A refusal of a file that holds more than one object (the runs of faces its "o"
// and "g" lines divide it into) says so, after its own words, for every bound a
// second object can pass: a helmet made in Blender's start-up scene and exported
// with it whole brings the scene's cube (24 m^2) and is refused as 24.9 m^2, where
// the helmet alone loads. A file read only until it passed says what was read
// ("at least"); one refused unread, by its size, says nothing of its objects. The
// same faces as one object are refused in the same words without it.
TEST_F(ObjModelTest, ARefusalOfAFileOfSeveralObjectsSaysSo) {
  static_assert(OBJ_FIGHTER_FILE_BYTES == 32 << 20 && OBJ_FIGHTER_TRIANGLES == 262144 && OBJ_FIGHTER_AREA == 16,
                "the words below");
  auto objects = [](const char *count) {
    return std::string("; the file holds ") + count +
           " objects (o and g lines): export the part's model alone (Blender's exporter: Selected Only)";
  };
  const std::string scene = std::string(kObjHelmet) + kObjStartupCube;
  std::string grouped = scene;
  for (size_t at = 0; (at = grouped.find("o ", at)) != std::string::npos; at++) grouped[at] = 'g';
  // The scene, a comment filling its file to 1 KiB.
  const std::string kibibyte = scene + "#" + std::string(1024 - scene.size() - 2, 'k') + "\n";
  // Faces past the triangles by some 200 KB: read only until they passed, the rest unread.
  const std::string dense = obj_dense_quads(OBJ_FIGHTER_TRIANGLES / 2 + 20000);
  const std::string area = "would bring kelm's models to 24.9 m^2, more than the 16 m^2 a fighter's models may cover; ";
  const std::string far = "reaches 2000000 m from its part, farther than the 1000000 m a body part's model may; the file's "
                          "origin is the part's centre: export the model placed at the scene's origin (Blender: Clear "
                          "Location, or its vertices moved there)";
  const std::string triangles = "holds more than the 262144 triangles a fighter's models may hold; a smaller model fits";
  FighterShare head;  // kelm's head holding 2 m^2, or every byte kelm's files may
  head.area = 2;
  FighterShare files_full;
  files_full.bytes = OBJ_FIGHTER_FILE_BYTES;
  FighterShare head_area, head_files;
  fighter_share_add(&head_area, head, "HEAD");
  fighter_share_add(&head_files, files_full, "HEAD");
  const struct {
    const char *what;
    std::string text;
    bool alone;  // read alone; else for kelm, holding others
    FighterShare others;
    std::string words;  // after "Model m.obj " ("": it loads)
  } cases[] = {
      {"the helmet alone", kObjHelmet, false, {}, ""},
      {"the start-up cube alone", kObjStartupCube, false, {},
       "of 24 m^2 would bring kelm's models to 24 m^2, more than the 16 m^2 a fighter's models may cover; a "
       "smaller model fits"},
      {"the helmet exported with the start-up cube", scene, false, {},
       "of 24.9 m^2 " + area + "a smaller model fits" + objects("2")},
      {"the same as groups", grouped, false, {}, "of 24.9 m^2 " + area + "a smaller model fits" + objects("2")},
      {"the same, read alone (a download's check)", scene, true, {},
       "covers 24.9 m^2 with its triangles, more than the 16 m^2 a fighter's models may cover; a smaller model "
       "fits" + objects("2")},
      {"the same beside the head's model", scene, false, head_area,
       "of 24.9 m^2 would bring kelm's models to 26.9 m^2, more than the 16 m^2 a fighter's models may cover; this "
       "model holds the most: a smaller one makes room" + objects("2")},
      {"a second cube", scene + kObjStartupCube, false, {},
       "of 48.9 m^2 would bring kelm's models to 48.9 m^2, more than the 16 m^2 a fighter's models may cover; a "
       "smaller model fits" + objects("3")},
      {"one object named twice before its faces", std::string(kObjStartupCube).insert(7, "g Cube_Mesh\n"), false, {},
       "of 24 m^2 would bring kelm's models to 24 m^2, more than the 16 m^2 a fighter's models may cover; a "
       "smaller model fits"},
      {"far, one object", obj_sliver(2e6), true, {}, far},
      {"far, faces before an object line and after it", obj_second_object(obj_sliver(2e6), "o Far"), true, {},
       far + objects("2")},
      {"triangles, read until they passed, two objects before", obj_second_object(dense, "o Second"), true, {},
       triangles + objects("at least 2")},
      {"triangles, read until they passed, the second object past them", dense + "g Second\nf 1 2 3\n", true, {},
       triangles},
      {"files, refused unread by their size", kibibyte, false, head_files,
       "of 0.000977 MiB would bring kelm's model files to 32.001 MiB, more than the 32 MiB a fighter's model files "
       "may hold; HEAD holds the most (32 MiB): a smaller model there makes room"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    LoadStatus status;
    ObjFighter kelm;
    ObjShapeList *m = read_for_kelm(c.text, c.alone, c.others, FILE_GUEST_READER, &status, &kelm);
    EXPECT_EQ(std::string(status.message), c.words.empty() ? "" : "Model m.obj " + c.words);
    EXPECT_EQ(m != nullptr, c.words.empty());
    obj_model_free(m);
  }
  // Past a mesh's vertices: the same faces as two objects are refused in the words
  // of one, and then the objects'.
  auto refusal = [this](const std::string &text) {
    EXPECT_TRUE(dir_.write_file("m.obj", text));
    LoadStatus status;
    EXPECT_EQ(obj_model_load("m.obj", ".", &status, FILE_GUEST_READER), nullptr);
    return std::string(status.message);
  };
  const std::string vertices = distinct_corners(65537);
  const std::string one = refusal(vertices);
  EXPECT_EQ(one.find("objects"), std::string::npos) << one;
  EXPECT_EQ(refusal(obj_second_object(vertices, "o Second")), one + objects("2"));
  // A model of two objects that loads carries them to its share, which a later
  // refusal by the budget is judged from again, unread.
  ASSERT_TRUE(dir_.write_file("m.obj", std::string(kObjHelmet) + kObjHelmet));
  ObjShapeList *m = obj_model_load("m.obj", ".");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->objects, 2);
  EXPECT_EQ(obj_model_fighter_share(m).objects, 2);
  FighterShare held;
  held.area = 15.5;
  char why[LOAD_MESSAGE_SIZE];
  EXPECT_STREQ(obj_model_past_fighter_budget(obj_model_fighter_share(m), held, "kelm", why, sizeof why),
               ("of 1.82 m^2 would bring kelm's models to 17.3 m^2, more than the 16 m^2 a fighter's models may "
                "cover; smaller models make room" + objects("2")).c_str());
  obj_model_free(m);
}

// What the reading counts of a file's faces, to judge it before it is parsed, is
// what the loader makes of them, whatever the lines look like: a fighter left
// exactly the model's triangles takes it, one left a triangle fewer refuses it as
// read only until its faces passed (not as parsed and then measured).
TEST_F(ObjModelTest, TheFacesCountedAsReadAreTheLoadersTriangles) {
  const std::string square = std::string(kSquare);
  // A comment that brings the file to the first chunk's end (64 KiB) less n bytes.
  auto padded = [&](size_t n) { return square + "#" + std::string((64 << 10) - square.size() - 2 - n, 'k') + "\n"; };
  const struct {
    const char *what;
    std::string text;
    long long triangles;
  } cases[] = {
      {"a line end of \"\\r\\n\"", square + "f 1 2 3\r\nf 1 2 3 4\r\n", 3},
      {"a line end of \"\\r\"", square + "f 1 2 3\rf 1 2 3 4\r", 3},
      {"blanks and tabs around the corners", square + "  \tf\t1  2\t 3 \n f 1/1 2/2 3/3 4/4\t\n", 3},
      {"the last face without a line end", square + "f 1 2 3\nf 1 2 3 4", 3},
      {"an \"f\" that begins no face", square + "# f 1 2 3\nusemtl fur f 1 2 3\ng f\nfo 1 2 3\nf\nf 1 2 3\n", 1},
      {"a face across the first chunk's end", padded(3) + "f 1 2 3 4\nf 1 2 3\n", 3},
      {"a face's last corner at the first chunk's end", padded(9) + "f 1 2 3\n f 1 2 3 4\n", 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(dir_.write_file("m.obj", c.text));
    ObjShapeList *alone = obj_model_load("m.obj", ".", nullptr, FILE_GUEST_READER);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(obj_model_fighter_share(alone).triangles, c.triangles);
    obj_model_free(alone);
    for (const long long left : {c.triangles, c.triangles - 1}) {
      LoadStatus status;
      ObjFighter kelm;
      kelm.name = "kelm";
      kelm.others.triangles = OBJ_FIGHTER_TRIANGLES - left;
      ObjShapeList *m = obj_model_load("m.obj", ".", &status, FILE_GUEST_READER, ObjScale{}, &kelm);
      if (left == c.triangles) {
        EXPECT_NE(m, nullptr) << status.message;
      } else {
        EXPECT_EQ(m, nullptr);
        // Read until they passed: "more than" what was left, not a sum of the parsed.
        const std::string read_until = "holds more than the " + std::to_string(left) + " triangles kelm's models have left";
        EXPECT_NE(std::string(status.message).find(read_until), std::string::npos) << status.message;
      }
      obj_model_free(m);
    }
  }
}

// A file is refused as soon as its faces pass what its fighter may still hold,
// before it is read whole: a pipe whose writer has sent faces past it and holds
// the rest back is judged without waiting for the rest.
TEST_F(ObjModelTest, AFileIsRefusedAsSoonAsItsFacesPassWhatItsFighterLeaves) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string past = obj_dense_quads(OBJ_FIGHTER_TRIANGLES / 2 + 1);
  std::promise<void> judged;
  std::future<void> judged_future = judged.get_future();
  std::atomic<bool> closed_early{false};
  std::thread writer([&] {
    for (size_t sent = 0; sent < past.size();) {
      const ssize_t n = write(ends[1], past.data() + sent, past.size() - sent);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    // The rest held back until the reader has judged (or, for a reader that waits
    // for the whole file, a hang's time, which fails the test).
    if (judged_future.wait_for(std::chrono::seconds(TEST_HANG_SECONDS)) != std::future_status::ready)
      closed_early = true;
    close(ends[1]);
  });
  FILE *file = fdopen(ends[0], "rb");
  ASSERT_NE(file, nullptr);
  LoadStatus status;
  ObjShapeList *m = obj_model_read(file, "m.obj", ".", &status, FILE_GUEST_READER);
  judged.set_value();
  writer.join();
  fclose(file);
  EXPECT_EQ(m, nullptr);
  EXPECT_FALSE(closed_early) << "the reader waited for the file's end";
  EXPECT_STREQ(status.message,
               "Model m.obj holds more than the 262144 triangles a fighter's models may hold; a smaller model fits");
  obj_model_free(m);
}

namespace {

// A fighter's go_on that counts its asks and says to stop at the ask numbered
// stop_at (0: never).
struct CountedGoOn {
  int asks = 0;
  int stop_at = 0;
  static bool ask(void *with) {
    CountedGoOn &me = *static_cast<CountedGoOn *>(with);
    return ++me.asks != me.stop_at;
  }
};

}  // namespace

// A model read for a fighter whose go_on is asked between chunks: asked and never
// told to stop, the model is the one read without it, its lines cut across the
// chunks' ends whole (a head as exported of 20 000 triangles, some 27 chunks); told
// to stop at any ask, while the file is read, while it is parsed, once the loader
// has returned or in the measures after it (its last ask), no model is made,
// "Reading <path> stopped", and it is not asked again.
TEST_F(ObjModelTest, AReadAskedBetweenChunksStopsWhereItsFighterSays) {
  const std::string head = obj_exported_ball(0.125, 100, 100);
  ASSERT_GT(head.size(), 20 * OBJ_READ_CHUNK);
  ASSERT_TRUE(dir_.write_file("head.obj", head));
  ObjShapeList *plain = obj_model_load("head.obj", ".", nullptr, FILE_GUEST_READER);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->triangles, 20000);

  CountedGoOn counted;
  ObjFighter kelm;
  kelm.name = "kelm";
  kelm.go_on = CountedGoOn::ask;
  kelm.go_on_with = &counted;
  ObjShapeList *asked = obj_model_load("head.obj", ".", nullptr, FILE_GUEST_READER, ObjScale{}, &kelm);
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(asked->triangles, plain->triangles);
  EXPECT_EQ(asked->attrib.vertices, plain->attrib.vertices);
  EXPECT_EQ(asked->attrib.normals, plain->attrib.normals);
  EXPECT_EQ(asked->attrib.texcoords, plain->attrib.texcoords);
  ASSERT_EQ(asked->shapes.size(), plain->shapes.size());
  for (size_t i = 0; i < plain->shapes.size(); i++) {
    const auto &a = asked->shapes[i].mesh.indices, &b = plain->shapes[i].mesh.indices;
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); k++) {
      ASSERT_EQ(a[k].vertex_index, b[k].vertex_index) << k;
      ASSERT_EQ(a[k].normal_index, b[k].normal_index) << k;
      ASSERT_EQ(a[k].texcoord_index, b[k].texcoord_index) << k;
    }
  }
  obj_model_free(asked);
  obj_model_free(plain);
  // Asked once after each chunk read and before each chunk parsed after the first,
  // once the loader has returned, then every OBJ_MEASURE_STEP triangles of the
  // measures (its indices checked, its reach and area: 20 000 triangles and a
  // third of its 10 201 vertices each).
  const int chunks = static_cast<int>((head.size() + OBJ_READ_CHUNK - 1) / OBJ_READ_CHUNK);
  EXPECT_GE(counted.asks, 2 * chunks + static_cast<int>(2 * 20000 / OBJ_MEASURE_STEP));

  const int live = obj_models_live();
  for (const int stop_at : {1, chunks / 2, chunks, chunks + 1, 2 * chunks - 1, 2 * chunks, 2 * chunks + 1,
                            counted.asks}) {
    SCOPED_TRACE(stop_at);
    CountedGoOn stopping;
    stopping.stop_at = stop_at;
    kelm.go_on_with = &stopping;
    LoadStatus status;
    EXPECT_EQ(obj_model_load("head.obj", ".", &status, FILE_GUEST_READER, ObjScale{}, &kelm), nullptr);
    EXPECT_STREQ(status.message, "Reading head.obj stopped");
    EXPECT_EQ(stopping.asks, stop_at);
    EXPECT_FALSE(kelm.over_budget);
    EXPECT_EQ(obj_models_live(), live);
  }
}

// A model whose mesh's vertices must be welded to be counted (more corners, and
// more pairs of a position and a normal, than a mesh holds: 22 000 triangles whose
// 66 000 corners are each another pair) is asked through the weld as well: asked
// and never told to stop, it is refused for its vertices as it is read without a
// go_on; told to stop at its last ask, which the weld makes, no model and
// "Reading <path> stopped".
TEST_F(ObjModelTest, TheWeldOfAModelsCornersIsAskedBetweenItsSteps) {
  constexpr int kSide = 300;
  constexpr int kTriangles = 22000;
  std::string text;
  for (int i = 0; i < kSide; i++) text += "v " + std::to_string(0.01 * i) + " 0 0\n";
  for (int i = 0; i < kSide; i++)
    text += "vn 0 " + std::to_string(std::sin(0.005 * i)) + " " + std::to_string(std::cos(0.005 * i)) + "\n";
  for (int t = 0; t < kTriangles; t++) {
    text += "f";
    for (int c = 3 * t; c < 3 * t + 3; c++)
      text += " " + std::to_string(1 + c % kSide) + "//" + std::to_string(1 + c / kSide % kSide);
    text += "\n";
  }
  ASSERT_TRUE(dir_.write_file("weld.obj", text));
  LoadStatus plain;
  EXPECT_EQ(obj_model_load("weld.obj", ".", &plain, FILE_GUEST_READER), nullptr);
  EXPECT_NE(std::string(plain.message).find("has 66000 vertices"), std::string::npos) << plain.message;

  CountedGoOn counted;
  ObjFighter kelm;
  kelm.name = "kelm";
  kelm.go_on = CountedGoOn::ask;
  kelm.go_on_with = &counted;
  LoadStatus asked;
  EXPECT_EQ(obj_model_load("weld.obj", ".", &asked, FILE_GUEST_READER, ObjScale{}, &kelm), nullptr);
  EXPECT_STREQ(asked.message, plain.message);
  // The weld's walk of 22 000 triangles asks at least twice after the other measures.
  const int chunks = static_cast<int>((text.size() + OBJ_READ_CHUNK - 1) / OBJ_READ_CHUNK);
  EXPECT_GE(counted.asks, 2 * chunks + static_cast<int>(3 * kTriangles / OBJ_MEASURE_STEP));

  CountedGoOn stopping;
  stopping.stop_at = counted.asks;
  kelm.go_on_with = &stopping;
  LoadStatus stopped;
  EXPECT_EQ(obj_model_load("weld.obj", ".", &stopped, FILE_GUEST_READER, ObjScale{}, &kelm), nullptr);
  EXPECT_STREQ(stopped.message, "Reading weld.obj stopped");
  EXPECT_EQ(stopping.asks, counted.asks);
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
