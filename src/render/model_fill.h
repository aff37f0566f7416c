// What a body-part model can fill of the window in the passes its renderer draws
// it in, counted over the very triangles the renderer built it from: each
// triangle's place in each pass (where it stands, its mirror image, flattened
// onto the floor, its shadow volume), cut at the near plane and to the window the
// pass draws in. A model near the eye fills the window about once a layer of it,
// not once a triangle, and this holds to that: the bound from its reach and area
// (draw_count.h, render_model_ask) counts every triangle over the window there.
//
// The triangles lie in a tree of boxes built once from the mesh, beside the
// frames as the model is put on (model_fill_builds.h). A box counts at
// most its triangles times what its hull covers in the pass, and where the pass
// shows the model as it is or mirrored (a projection of its triangles) at most its
// triangles' area as the nearest of it is magnified, their edges likewise and a
// few pixels a triangle; the boxes that count the most are opened, down to the
// triangles themselves, at most MODEL_FILL_OPENED boxes an ask, so that a model
// of any size costs a bounded time a frame. Every figure on the way is an upper
// bound of what the passes fill (window_cover.h). No GL: the view is handed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/window_cover.h"

// How a renderer draws a body-part model, pass by pass (Render::model_passes): how
// many times in each, and the light its shadows slide along.
struct ModelPasses {
  int own = 0;     // where it stands
  int mirror = 0;  // its image in the floor mirror (z to -z)
  // Its shadow mesh flattened onto the floor along the light: every vertex slid
  // to z = 0 along light (a vertex below the floor along light with its height
  // turned round).
  int floor = 0;
  // Its shadow volume: the shadow mesh, each vertex whose normal (as the model's
  // rotation and scale take it) has a positive part along light (its height turned
  // round below the floor) slid so, the others where they stand; and the volume's
  // image in the floor mirror.
  int volume = 0;
  int volume_mirror = 0;
  double light[3] = {0, 0, 0};
};

// A light whose height is at most this slides nothing (the shaders' own test).
constexpr double MODEL_FILL_FLAT_LIGHT = 0.0001;
// The most boxes an ask opens, and the most a frame's asks open together
// (render_model_fill_pixels): past them a box counts as it stands, which is still
// a bound. An ask at its most took 0.8 ms of a core in the fixed-function
// renderer's pass and 2.3 ms in the shader renderer's nine draws, for models up to
// a fighter's 262 144 triangles (bench/model_fill_bench.cpp).
constexpr int MODEL_FILL_OPENED = 512;
constexpr int MODEL_FILL_FRAME_OPENED = 4096;
// The least boxes an ask of a change (change_pixels) opens, whatever the frame's
// left: two poses figured over whole boxes differ by their overcounts, which near
// the eye passed the frame's figure for the fitted cape a tenth larger (48 M pixels
// in the shader renderer's nine draws at the root, against 0.1 M its triangles
// add); at 128 boxes its charge was at most 1.3 M, so that a dozen such changes
// asked after the frame's boxes are spent stay well within it. Each took at most
// 0.9 ms of a core in the shader renderer's draws, half an ask at its most
// (bench/model_fill_bench.cpp).
constexpr int MODEL_FILL_CHANGE_OPENED = 128;

// The work a build does between two asks of its go_on (ModelFill::build), in
// triangles placed or measured, the centres a box's split looks at and boxes
// measured. Where a tree of a fighter's 262 144 triangles took 0.5 s of a core (a
// busy machine; 60 to 90 ms a quiet one, bench/model_fill_bench.cpp), two asks
// came at most 25 ms apart, at the first box's split (one pass over every
// triangle), some 3 to 10 ms elsewhere: a build no longer wanted stops within
// that, whatever the model.
constexpr size_t MODEL_FILL_BUILD_STEP = size_t{1} << 12;

// A mesh as a renderer built it: three floats a vertex for its positions and, in a
// shadow mesh, its normals; three vertex indices a triangle.
struct FillMesh {
  std::vector<float> positions;
  std::vector<float> normals;
  std::vector<uint32_t> corners;
};

class ModelFill {
 public:
  // The model as its renderer built it: the mesh its own place and mirror image are
  // drawn from, and the mesh its shadows are drawn from (the same triangles in the
  // same order; empty where it draws none), from the model of the measure's serial
  // (sim/customs.h). A triangle with an index past its mesh's vertices is left out
  // of that mesh (the renderer uploads no such mesh). go_on (optional) is asked
  // every MODEL_FILL_BUILD_STEP of the work with go_on_with: once it says to stop,
  // the build ends there, leaves no tree (as cleared) and returns false.
  bool build(FillMesh drawn, FillMesh shadow, long long serial, bool (*go_on)(void *with) = nullptr,
             void *go_on_with = nullptr);
  void clear();
  // The serial of the model it was built from; 0 for none.
  long long serial() const { return serial_; }
  long long triangles() const { return static_cast<long long>(order_.size()); }

  // The window pixels the passes can fill with the model drawn at pos, turned by
  // rot (the physics library's 3 x 4 rows) and scaled along its own axes by scale,
  // the world seen through view: an upper bound, each pass's count times as many
  // times as it draws. 0 for an empty model. open_left (optional) holds how many
  // boxes may still be opened, and loses those this ask opens.
  double pixels(const WindowView &view, const ModelPasses &passes, const float pos[3], const float rot[12],
                const float scale[3], int *open_left = nullptr) const;
  // What drawing the model at scale can fill beyond drawing it at was_scale, the
  // same place, turn, view and passes: both poses counted over the very same
  // boxes, opened in one walk, so that the difference is of like figures however
  // few boxes open_left lets it open (as pixels; past them still
  // MODEL_FILL_CHANGE_OPENED). Never below 0, nor above what the boxes it opened
  // count at scale alone.
  double change_pixels(const WindowView &view, const ModelPasses &passes, const float pos[3], const float rot[12],
                       const float scale[3], const float was_scale[3], int *open_left = nullptr) const;
  // The same count taken over every triangle alone, no box opened or not: what
  // pixels is never below, at a cost that grows with the model (tests, benches).
  double triangle_pixels(const WindowView &view, const ModelPasses &passes, const float pos[3], const float rot[12],
                         const float scale[3]) const;

 private:
  struct Node {
    float lo[3], hi[3];  // every corner of its triangles, in both meshes
    uint32_t first;      // a leaf's first place in order_, an inner box's first child
    uint32_t count;      // its triangles
    bool leaf;
    double area;   // its triangles' areas, each the larger of its two meshes'
    double edges;  // their perimeters, likewise
    // The cone its shadow normals lie in: a unit axis and the half angle in
    // radians (past a right angle: no side of a light is certain).
    float axis[3];
    float half;
    bool zero_normal;  // a normal of no length, which never slides
    bool normal;       // a normal of some length
    // Every triangle's three shadow normals are one: the volume draws each
    // triangle where it stands or slid whole, never stretched between the two.
    bool flat;
    // The lines its triangles' faces stand across lie within this cone (either
    // way along the axis): how far they can face the eye.
    float face_axis[3];
    float face_half;
  };
  struct Ask;
  struct Figure;
  struct Gather;
  struct Walked;
  struct Steps;

  // The build's steps: the triangles a mesh holds put in order_ with their
  // centres (by triangle), the boxes split over them, then measured bottom up;
  // each false once steps was told to stop.
  bool place_triangles(uint32_t triangles, std::vector<float> *centre_of, Steps *steps);
  bool split_boxes(const std::vector<float> &centre_of, Steps *steps);
  bool measure_boxes(Steps *steps);
  void measure_triangle(uint32_t triangle, Node *node, Gather *gather) const;
  // One walk down the tree for the asks of one pose or two, opening at most most
  // boxes, each in every pose alike.
  Walked walk(const Ask *asks, int poses, int most) const;

  // The ask's placing, view and light; false when no pass draws.
  static bool prepare(const WindowView &view, const ModelPasses &passes, const float pos[3], const float rot[12],
                      const float scale[3], Ask *ask);
  Figure node_figure(const Ask &ask, const Node &node) const;
  Figure leaf_triangle(const Ask &ask, uint32_t triangle) const;
  void shadow_corner(const Ask &ask, uint32_t vertex, double world[3], int *state) const;
  bool drawn_corners(uint32_t triangle, const float *corners[3]) const;
  bool shadow_corners(uint32_t triangle, uint32_t vertices[3]) const;

  FillMesh drawn_, shadow_;
  std::vector<uint32_t> order_;  // the triangles in the tree's order
  std::vector<Node> nodes_;
  long long serial_ = 0;
};
