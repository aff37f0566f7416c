#pragma once

#include <tiny_obj_loader.h>   // Debian libtinyobjloader-dev 2.0

#include <cstddef>
#include <cstdint>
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
  // mesh holds, worn plain or textured: the corners when a mesh takes that many
  // (MESH_MAX_VERTICES), else the corners of distinct values the file names (a
  // position, normal and texture coordinate by their indices) when a mesh takes
  // that many, else the most of the vertices they weld into either way
  // (obj_model_mesh_vertices by obj_mesh_weld).
  double reach = 0;
  long long triangles = 0;
  double area = 0;
  long long mesh_vertices = 0;
  // The objects its file holds: the runs of faces its "o" and "g" lines divide it
  // into (the loader's shapes that hold triangles), which a refusal names when more
  // than one (obj_model_load).
  int objects = 0;
  // The area at the size it was bounded at (obj_model_read's scale: its part's own
  // size at its load), and the bytes of its files (the model's and the materials
  // it read), which its fighter's models together are held to.
  double own_area = 0;
  long long file_bytes = 0;
  // The 64-bit hash of its file's bytes as they were read (xxHash's XXH3; the
  // model's file alone, not its materials'): what a later reading of the file is
  // compared with to tell whether the model still stands for it (obj_model_verify).
  uint64_t file_hash = 0;
  // Who holds the model: the loader's caller, and one more for each
  // obj_model_hold; obj_model_free frees it with its last holder.
  int holders = 1;
};

// What any body-part model may be, whoever brings it (a player's folder at the
// start or a new game, a download into one, a script's load_player, the console's
// obj), at its part's own size: fitted to its part at the size the game or the mod
// made the part, never as a script has scaled it since (obj_model_load's scale).
// A mod that makes a fighter larger makes its fitted models larger, and they are
// judged at that size. Both fighters' 21 parts and their ghosts draw what their
// models hold in every frame and in every pass of the renderer (the shader
// renderer's mirror, shadows and lit pass, the ray tracer's batches), and no
// script's budget stands between a player's folder and the frames. One model may
// use what its whole fighter may (OBJ_FIGHTER_* below): how the player splits the
// fighter's triangles, area and files across its parts changes no frame. Beyond
// that a model is bounded only where one model alone makes the fault:
// - OBJ_PART_REACH, the farthest vertex from the part, at the world's own bound
//   (MAX_ENV_COORD, sim/world_bound.h: no body or object lies farther from the
//   origin). What a model draws is held by the fighter's triangles and area
//   below, wherever it reaches: a model at any reach may stand before a head
//   camera's eye, and the frame's counts take it at its triangles (render_model_ask,
//   ModelFill). Its reach alone faults nothing within the float range: a sliver of
//   1 m^2 on both fighters' left hands, beside a pike and wings, reaching 1e9, 1e15,
//   1e19, 1e20, 1e30, 1e37 and 2.9e38 m (the bound raised past it), loads and is
//   drawn in the three renderers under the sanitizers, no report, the frames
//   coming and a screenshot served (the main-loop test of the farthest reach at
//   999 999 m; MEASURED). Past the float range a file's coordinate reads as
//   infinite and is refused here. So the bound is no fault's but the world's: a
//   model reaching past it draws past where anything of the world may be, which
//   nothing of the game needs, and its words tell a player whose export went wrong
//   (a model far from the scene's origin, which is the file's) what to change. What
//   players wear reaches 1.9 to 2.5 m: a 2.5 m pike held at its end 2.5 m, two-sided
//   wings of 2 m span 2.14 m.
// - MESH_MAX_VERTICES, where a mesh of 16-bit indices ends: the shader renderer
//   draws a model as one, its corners welded as it is worn (obj_mesh_weld: a corner
//   on a seam of its texture's islands is one vertex for each island when worn
//   textured), and could draw none past it. A model is held to both welds: the
//   loader is not told how it is worn (a download is checked alone, a folder's
//   model kept is put on again at the next game, item.dat, /obj and a script set
//   the slot's flags), and it must fit whichever way it is. A head of 20 000 triangles as
//   exported makes at most 60 000 corners, so fits either way; smooth-shaded and
//   unwrapped by Blender 3.4's Smart UV Project it holds 10 474 to 12 299 vertices
//   textured against 10 002 to 10 156 plain (5 to 24 % more; MEASURED on a UV
//   sphere, an ico sphere and a decimated monkey, bench_meshes BM_HeadWeld), and
//   flat-shaded as many either way. What the textured weld refuses that the plain
//   one took is a smooth model of some 105 000 to 130 000 triangles, five times
//   the ordinary head, that no mesh of the renderer could draw textured.
// - OBJ_POLYGON_WORK, a file's polygons of five corners or more triangulated in at
//   most 2^21 steps (a guest's: every model but the game's own): ear clipping a
//   face of n corners takes some n * n steps, so a single face of a hundred
//   thousand corners would take seconds. 2^21 is eight thousand faces of sixteen
//   corners, or two of 1024, in under 10 ms.
// - A material file (mtllib) at most OBJ_MATERIAL_FILE_BYTES: a modelling tool's
//   is a few hundred bytes a material. What the materials read counts in the
//   model's files (OBJ_FIGHTER_FILE_BYTES).
constexpr double OBJ_PART_REACH = 1e6;
constexpr long long OBJ_POLYGON_WORK = 1LL << 21;
constexpr size_t OBJ_MATERIAL_FILE_BYTES = size_t{1} << 20;
// The corners that weld into one vertex of a model's mesh: position and normal;
// for a model worn textured, its texture coordinates too, so that a corner on the
// seam between two islands of its texture keeps each island's coordinates (welded
// into one, the triangles of one island would stretch across the texture to the
// other's). A plain model draws the same either way and keeps the fewer vertices.
constexpr int OBJ_MESH_WELD = MESH_WELD_NORMAL;
constexpr int OBJ_MESH_WELD_TEXTURED = MESH_WELD_NORMAL | MESH_WELD_UV;
constexpr int obj_mesh_weld(bool textured) { return textured ? OBJ_MESH_WELD_TEXTURED : OBJ_MESH_WELD; }

// What one fighter's body-part models together (its 21 slots) may hold, which
// every model's reading is held to (obj_model_read's fighter; a model alone, as a
// download is checked, to the whole of it): the triangles of each model as
// loaded, the area each covers at its part's own size (own_area), and the bytes of
// its files (the model's and the materials it read).
// No bound on one model keeps the frames from being held:
// - Triangles: the densest model of 1 MiB (some 250 000 triangles) on all 42 parts
//   took 4.1 / 15.5 / 11.5 s a frame (fixed-function / shader / ray tracer), and a
//   count on one model low enough to stop it would refuse a head of 20 000. 2^18
//   is two and a half times the ordinary set (21 of 5000) and takes a head of
//   20 000 beside 20 models of 10 000.
// - Area: models of 4 m^2 in small triangles toward the camera, on all 42 parts,
//   took 0.79 / 3.4 / 3.7 s a frame within the triangles. 16 m^2 is four of them;
//   the ordinary set covers 4.1, models the size of the fighter's 21 parts 6.2,
//   and with a two-sided cape of 1.4 m x 1 m on the breast 8.8.
// At both, small triangles toward the camera on every part take 0.41 / 1.36 / 1.8 s
// a frame (4.1 / 7.4 / 2.7 times the game alone), the ordinary set 1.7 / 2.4 / 1.2
// times. MEASURED (src/script/README.md has the rows, bench_script_draw)
// - Files: reading is the one thing a model costs before it is drawn, and a file of
//   points and comments without faces costs it all the same (some 7 ms a MiB to
//   parse). 32 MiB is 128 bytes a triangle of the fighter's triangles, a third more
//   than a modelling tool writes with positions, texture coordinates and normals
//   at six decimals (96): a fighter at its triangles as exported fits, and its
//   files read in about a quarter of a second (bench_obj_read).
// Reading a model stops as soon as it cannot fit what its fighter may still hold:
// a file larger than the files left is refused unread, and one whose faces pass
// the triangles left as soon as they do (obj_model_read), so that a folder of
// dense files reads one of them whole, not all 21.
constexpr long long OBJ_FIGHTER_TRIANGLES = 1LL << 18;
constexpr double OBJ_FIGHTER_AREA = 16.0;
constexpr long long OBJ_FIGHTER_FILE_BYTES = 32LL << 20;

// How a model is drawn: scaled along its own axes, 1 as it is; a model fitted to its
// part takes the part's size (a sphere's radius, a capsule's radius and length, a
// box's sides).
struct ObjScale {
  double axes[3] = {1, 1, 1};
  bool operator==(const ObjScale &) const = default;
};

// The figures a fighter's models are held to, in the order the reading meets them.
enum FighterFigure { FIGHTER_FILES, FIGHTER_TRIANGLES, FIGHTER_AREA, FIGHTER_FIGURES };

// Among models summed, the part whose model holds the most of one figure: its name
// as its file names it ("HEAD"; "" while none holds any) and that figure. What a
// refusal by the budget names, so that the player knows which model to make smaller.
struct ShareHolder {
  char part[16] = "";
  double figure = 0;
};

// What a model brings to its fighter's models together (OBJ_FIGHTER_*), or what
// they hold: its triangles, its own_area and the bytes of its files. at_least: the
// model's reading stopped as soon as it passed what was left, and these are the
// least it holds (a triangle, or a byte, past what was left). most: for a sum of
// parts' models (fighter_share_add), the part holding the most of each figure.
// objects: the objects the model's file holds (ObjShapeList::objects), or at least
// holds when at_least (as far as it was read), which a refusal names when more than
// one; none when it was judged by its size, and for a sum, which names no file.
struct FighterShare {
  long long triangles = 0;
  double area = 0;
  long long bytes = 0;
  bool at_least = false;
  ShareHolder most[FIGHTER_FIGURES];
  int objects = 0;
};

// Adds one part's model's share to sum, part naming it (the most of each figure kept).
void fighter_share_add(FighterShare *sum, const FighterShare &one, const char *part);

// The fighter a model is read for: its name in the words, and what its other
// slots' models hold. When the model is refused by the fighter's budget,
// over_budget is set and share holds what it brings (at_least when its reading
// stopped early).
struct ObjFighter {
  const char *name = "";
  FighterShare others;
  bool over_budget = false;
  FighterShare share;
  // Asked between the steps of the model's load (null: never asked): after each
  // chunk of its text read and before each chunk the loader parses after the first
  // (OBJ_READ_CHUNK bytes each), once the loader has returned, and every
  // OBJ_MEASURE_STEP triangles of the measures after it. False stops it there, and
  // no model is made ("Reading <path> stopped"). What it does not cover: the
  // loader's last step, after the last chunk it read, is one call of the library's
  // that asks nothing and that its interface gives no way into (the faces since
  // the file's last group, object or material line exported into a shape and
  // triangulated), held to a fighter's triangles and a guest's polygon work
  // (OBJ_POLYGON_WORK): on a busy machine 15 ms of a core for a head of 20 000
  // triangles as exported, up to 0.09 s for a ball of 128 000, 0.12 s for 262 144
  // in one group and 0.14 s for the densest file (bench_obj_read's
  // BM_LoadSteps); every other step a few milliseconds. The reader
  // beside the frames stops a folder no longer wanted so, whatever the size of the
  // model in reading.
  bool (*go_on)(void *with) = nullptr;
  void *go_on_with = nullptr;
};

// The bytes of a model's text read, or parsed, between two asks of its go_on.
constexpr size_t OBJ_READ_CHUNK = size_t{1} << 16;
// The triangles a measure of a loaded model walks (its indices checked, its reach
// and area, its mesh's vertices welded) between two asks of its go_on: about the
// work of parsing a chunk of a dense file.
constexpr size_t OBJ_MEASURE_STEP = size_t{1} << 13;

// Loads an OBJ file, triangulating, materials searched in material_dir; null on
// failure, including any index outside the loaded arrays and a model past the
// bounds above drawn at scale (its area and reach measured so): the caller gives
// its part's own size. A model is read for fighter (its budget less what the
// fighter's other slots hold), or alone (null: the whole of a fighter's budget).
// Free with obj_model_free. Nothing is printed for a failure; status (optional)
// gets "Unable to open <path>", "Model <path> has polygons of too many corners" (a
// guest's, above), "Unable to read model <path>" (the loader refused it), "Model
// <path> indexes outside its arrays", "Reading <path> stopped" (the fighter's go_on
// said so), or "Model <path> " and the words of the first bound it passes, its
// figures as drawn, and what would make it fit: "reaches 1000002.5 m from its part,
// farther than the 1000000 m a body part's model may; the file's origin is the
// part's centre: export the model placed at the scene's origin (Blender: Clear
// Location, or its vertices moved there)", "has 70000 vertices, more than the 65536
// a body part's model may; fewer faces, smooth shading or fewer UV islands make
// fewer (a corner counts once for each normal and each UV island it has)", or the
// fighter's budget's (obj_model_past_fighter_budget), files before triangles before
// area. Any of these of a file that holds more than one object
// (ObjShapeList::objects) ends with the objects' words
// (obj_model_past_fighter_budget). A material file that does not open, or passes
// its size or the files left, leaves its materials out.
// A name a guest gave is read, with its materials, through the file policy as who's.
ObjShapeList *obj_model_load(const char *path, const char *material_dir, LoadStatus *status = nullptr,
                             FileGuest who = FILE_GAME_ITSELF, const ObjScale &scale = ObjScale{},
                             ObjFighter *fighter = nullptr);
// The same from a file the caller opened through the file policy as who (it keeps
// the file and closes it); path names it in the messages and leads to nothing.
ObjShapeList *obj_model_read(FILE *file, const char *path, const char *material_dir, LoadStatus *status,
                             FileGuest who, const ObjScale &scale = ObjScale{}, ObjFighter *fighter = nullptr);
// The same, for a file a model was read from before (kept_hash: that model's
// file_hash): the file is read and hashed as obj_model_read reads it (within what
// fighter has left, stopped as fighter's go_on says), and when its bytes are those
// the model was read from, none is made: null, *unchanged set and status ok (the
// model read before stands for the file, and brings what it brought). Otherwise
// the bytes read are parsed as obj_model_read parses them, *unchanged false. What
// a verification saves is the parse and its measures (bench_obj_read:
// BM_VerifyPart). Two files of one hash by chance: one in 2^64 a pair. A file made
// to hash as another keeps the model read before, which passed every bound when it
// was read: nothing unbounded is taken unread, so no stronger hash is needed.
ObjShapeList *obj_model_verify(FILE *file, uint64_t kept_hash, bool *unchanged, const char *path,
                               const char *material_dir, LoadStatus *status, FileGuest who,
                               const ObjScale &scale = ObjScale{}, ObjFighter *fighter = nullptr);
// What a loaded model brings to its fighter's models together (at_least false).
FighterShare obj_model_fighter_share(const ObjShapeList *model);
// Null when a model's share may join what its fighter's other slots hold (others);
// otherwise the words of the first figure the two together pass, files, then
// triangles, then area, into why, and what would make it fit. For a fighter named
// as given: "of 1.5 MiB would bring kelm's model files to 32.5 MiB, more than the
// 32 MiB a fighter's model files may hold", "of 1984 triangles would bring kelm's
// models to 264128 triangles, more than the 262144 triangles a fighter's models
// may hold", "of 3.2 m^2 would bring kelm's models to 17.1 m^2, more than the 16
// m^2 a fighter's models may cover"; a share at_least, whose reading stopped as
// soon as it passed: "holds more than the 10856 triangles kelm's models have left
// of the 262144 triangles a fighter's models may hold", "is larger than the 1.5
// MiB kelm's model files have left of ...". For a model alone (fighter null, others
// taken as none): "is 40 MiB, more than the 32 MiB a fighter's model files may
// hold", "holds 300000 triangles, more than ...", "covers 20 m^2 with its
// triangles, more than the 16 m^2 a fighter's models may cover", at_least "holds
// more than the 262144 triangles a fighter's models may hold". Then, by what
// others' most holds of the figure passed (ShareHolder): "; HEAD holds the most
// (251658 triangles): a smaller model there makes room" when another part's model
// holds as much of it as this one or more, "; this model holds the most: a smaller one
// makes room" when none does, "; a smaller model fits" beside no other model, and
// "; smaller models make room" when others name no part. Last, for a model whose
// file holds more than one object (FighterShare::objects), what most likely made it
// large: a modelling tool's scene exported whole (Blender's start-up scene holds a
// 2 m cube, and its exporter writes every object unless told Selected Only): "; the
// file holds 2 objects (o and g lines): export the part's model alone (Blender's
// exporter: Selected Only)", "holds at least 2 objects" when at_least.
const char *obj_model_past_fighter_budget(const FighterShare &model, const FighterShare &others, const char *fighter,
                                          char *why, size_t size);
// One holder's release of model: freed when no other holds it (obj_model_hold).
void obj_model_free(ObjShapeList *model);
// model held once more, by a holder that releases it with its own obj_model_free
// (a slot's models kept for a folder's next load beside the slot that wears them);
// model. Main thread: a model the worker reads is held by no one else.
ObjShapeList *obj_model_hold(ObjShapeList *model);
// Models loaded and not yet freed, on every thread: what the game holds of them.
int obj_models_live();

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
// zero: what the shader renderer welds (by obj_mesh_weld) and draws.
void obj_model_mesh_vertices(const ObjShapeList *model, std::vector<MeshVertex> *out);
