#pragma once

#include <tiny_obj_loader.h>   // Debian libtinyobjloader-dev 2.0

#include <cstddef>
#include <cstdio>
#include <vector>

#include "render_math/weld.h"
#include "sim/file_policy.h"
#include "sim/load_status.h"

// One loaded OBJ model, triangulated. Each triangle corner indexes its position,
// normal and texture coordinate separately (tinyobj::index_t), any of them may be -1.
struct ObjShapeList {
  tinyobj::attrib_t attrib;
  std::vector<tinyobj::shape_t> shapes;
  // Measured once at load, as the file holds it (scale 1): the farthest vertex from
  // the model's origin, the triangles drawn (every corner's position in range) and
  // their area in all (infinite past the float range), and the most vertices its
  // mesh holds: the corners when a mesh takes that many (MESH_MAX_VERTICES), else
  // the vertices they weld into (obj_model_mesh_vertices by OBJ_MESH_WELD).
  double reach = 0;
  long long triangles = 0;
  double area = 0;
  long long mesh_vertices = 0;
  // The area at the size it was bounded at (obj_model_read's scale: its part's own
  // size at its load), which its fighter's models together are held to.
  double own_area = 0;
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

// What any body-part model may be, whoever brought it (a player's folder at the
// start or a new game, a download, a script's load_player, the console's obj), as
// the player made it: at its part's own size (obj_model_load's scale). Both
// fighters' 21 parts and their ghosts draw what their models hold in every frame
// and in every pass of the renderer (the shader renderer's mirror, shadows and lit
// pass, the ray tracer's batches), and no script's budget stands between a
// player's folder and the frames. What held them is fill: one window-wide model on
// each head gave no frame in a minute, in every renderer. A model's triangles are
// bounded by its file alone (a guest's 1 MiB), a fighter's by OBJ_FIGHTER_TRIANGLES
// below: the ordinary models, 5000 triangles on all 42 parts, cost the frames less
// than three times the game's processor time (src/script/README.md has the
// measured rows, bench_script_draw).
// - OBJ_PART_AREA, the area of its triangles in m^2: each is filled in every pass
//   (stacked triangles each again). A cape of 1.4 m x 1 m modelled on both sides
//   covers 2.8; 42 models at the bound (a fighter's area takes four, below), 1.9 m
//   out toward the camera, each triangle in front of the one before, take 2.5, 4.5
//   and 1.6 times the game's processor time a frame (fixed-function, shader, ray
//   tracer), frames coming all the same.
// - OBJ_PART_REACH, the farthest vertex from the part: a square metre out toward
//   the camera fills more of the window, and without a bound the area could be
//   brought up to the camera and fill it many times over.
// - MESH_MAX_VERTICES, where a mesh of 16-bit indices ends: the shader renderer
//   draws a model as one, its corners welded by OBJ_MESH_WELD, and could draw none
//   past it. Twenty thousand triangles make at most 60 000.
constexpr double OBJ_PART_AREA = 4.0;
constexpr double OBJ_PART_REACH = 2.0;
// The corners that weld into one vertex of a model's mesh: position and normal.
constexpr int OBJ_MESH_WELD = MESH_WELD_NORMAL;

// What one fighter's body-part models together (its 21 slots) may hold, which the
// model slots hold each load to (render/fighter_textures.h): the triangles of each
// model as loaded, and the area each covers at its part's own size (own_area).
// No bound on one model keeps the frames from being held:
// - Triangles: the densest model a guest's 1 MiB holds (209 704 triangles) on all
//   42 parts took 4.1 / 15.5 / 11.5 s a frame (fixed-function / shader / ray
//   tracer), and a count on one model low enough to stop it would refuse a head of
//   20 000. 2^18 is two and a half times the ordinary set (21 of 5000) and takes a
//   head of 20 000 beside 20 models of 10 000.
// - Area: models at the area bound in small triangles toward the camera, on all 42
//   parts, took 0.79 / 3.4 / 3.7 s a frame within the triangles. 16 m^2 is four
//   models at the area bound; the ordinary set covers 4.1, models the size of the
//   fighter's 21 parts 6.2, and with a two-sided cape of 1.4 m x 1 m on the breast
//   8.8.
// At both, small triangles toward the camera on every part take 0.41 / 1.36 / 1.8 s
// a frame (4.1 / 7.4 / 2.7 times the game alone), the ordinary set 1.7 / 2.4 / 1.2
// times. MEASURED (src/script/README.md has the rows, bench_script_draw)
constexpr long long OBJ_FIGHTER_TRIANGLES = 1LL << 18;
constexpr double OBJ_FIGHTER_AREA = 16.0;

// How a model is drawn: scaled along its own axes, 1 as it is; a model fitted to its
// part takes the part's size (a sphere's radius, a capsule's radius and length, a
// box's sides).
struct ObjScale {
  double axes[3] = {1, 1, 1};
  bool operator==(const ObjScale &) const = default;
};

// Loads an OBJ file, triangulating, materials searched in material_dir; null on failure,
// including any index outside the loaded arrays and a model past the bounds above
// drawn at scale (its area and reach measured so): the caller gives its part's own
// size.
// Free with obj_model_free. Nothing is printed for a failure; status (optional)
// gets "Unable to open <path>", "Model <path> is larger than 1024 KiB", "Model
// <path> has polygons of too many corners" (a guest's, above), "Unable to read
// model <path>" (the loader refused it), "Model <path> indexes outside its arrays",
// or "Model <path> " and the words of the first bound it passes, its figures as
// drawn: "covers 9.12 m^2 with its triangles, more than the 4 m^2 a body part's
// model may", "reaches 2.5 m from its part, farther than the 2 m a body part's model
// may", "has 70000 vertices, more than the 65536 a body part's model may". A
// material file that does not open, or passes the guest's size, leaves its
// materials out.
// A name a guest gave is read, with its materials, through the file policy as who's.
ObjShapeList *obj_model_load(const char *path, const char *material_dir,
                             LoadStatus *status = nullptr, FileGuest who = FILE_GAME_ITSELF,
                             const ObjScale &scale = ObjScale{});
// The same from a file the caller opened through the file policy as who (it keeps
// the file and closes it); path names it in the messages and leads to nothing.
ObjShapeList *obj_model_read(FILE *file, const char *path, const char *material_dir, LoadStatus *status,
                             FileGuest who, const ObjScale &scale = ObjScale{});
// What a model brings to its fighter's models together (OBJ_FIGHTER_TRIANGLES,
// OBJ_FIGHTER_AREA): its triangles and its own_area.
struct FighterShare {
  long long triangles = 0;
  double area = 0;
};
FighterShare obj_model_fighter_share(const ObjShapeList *model);
// Null when a model's share may join what its fighter's other slots hold (others);
// otherwise the words of the first figure the two together pass, triangles before
// area, the fighter named as given, into why: "of 1984 triangles would bring kelm's
// models to 264128 triangles, more than the 262144 triangles a fighter's models may
// hold", "of 3.2 m^2 would bring kelm's models to 17.1 m^2, more than the 16 m^2 a
// fighter's models may cover".
const char *obj_model_past_fighter_budget(const FighterShare &model, const FighterShare &others, const char *fighter,
                                          char *why, size_t size);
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
// The same corners as a mesh is built from, a missing normal or texture coordinate
// zero: what the shader renderer welds (by OBJ_MESH_WELD) and draws.
void obj_model_mesh_vertices(const ObjShapeList *model, std::vector<MeshVertex> *out);
