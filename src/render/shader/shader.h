// The shader renderers. RenderShader turns every solid shape of the scene into a
// draw record (draw_records.h) during begin_scene and replays the queues with the
// GLSL programs (programs.h) and its GPU meshes (meshes.h) at end_scene; it collects
// the frame's blood drops into fluid clusters and paints floor stains into its stain
// atlas. RenderShaderRaytrace adds the sphere store of its ray-traced objects.
//
// The passes here are the least that draws the fight: one lit main pass over the
// body, environment and transparent queues, the fixed-function extras of the scene,
// the stains and the blood fluid. Mirror images, shadow volumes, ambient occlusion
// from the casters and the screen effects come as later passes over the same
// queues and meshes.
#pragma once

#include <vector>

#include "render/render.h"
#include "render/shader/draw_records.h"
#include "render/shader/floor_stains.h"
#include "render/shader/meshes.h"
#include "render/shader/pov_export.h"
#include "render/shader/raytrace_objects.h"
#include "render/shader/ranmar.h"
#include "render/shader/sphere_store.h"
#include "render/shader/stat_line.h"
#include "render/shader/world_shader.h"

constexpr int MESH_LEVELS = 4;  // levels 1..4 at indices 0..3
constexpr int HALF_SPHERE_VARIANTS = 4;
constexpr int HAIR_STRANDS_PER_FIGHTER = 16;
constexpr int HAIR_NODES_PER_STRAND = 32;  // 512 nodes of a hair object over 16 strands
constexpr int HAIR_MESHES = 2 * HAIR_STRANDS_PER_FIGHTER;
// The stain atlas: one texture the floor stains are painted into.
constexpr int STAIN_ATLAS_SIZE = STAIN_ATLAS_TEXELS;
// The floor patches divide the atlas into this many cells a side.
constexpr int FLOOR_PATCH_GRID = 16;

// A texture with the framebuffer that draws into it.
struct RenderTarget {
  unsigned texture;
  unsigned framebuffer;
  int width;
  int height;
};

class RenderShader : public Render {
 public:
  // Seeds the random generator and initialises every mesh pair (nothing uploaded);
  // needs a current GL context (Render's resources).
  RenderShader();
  // Frees the meshes and every GL object init made, then releases what Render built.
  ~RenderShader() override;

  // Checks the driver, builds the meshes, compiles the programs, makes the stain
  // atlas and default texture, applies the world shader, the floor table, clears the
  // stains, selects the "default" shader set, makes the anaglyph textures when
  // "anaglyphic" is 1 and stores the capability line once. false (with "shaders"
  // off and the line ending ",NOSHADER" or ",FAIL") when the driver or the programs
  // refuse.
  bool init() override;
  // Deletes the render targets, sky and sun, anaglyph and default textures and the
  // programs this renderer compiled.
  void deinit() override;
  // Empties the queues, casters, fluid pool and clusters, then runs the scene's
  // fighter, object, hair, model and blood passes, which fill them.
  void begin_scene() override;
  // Stains, the main pass over the queues, the scene's fixed-function extras, the
  // blood fluid.
  void end_scene() override;

  // clang-format off
  // ---- shapes that queue (draw_records.h) ----
  void draw_capsule(const float pos[3], const float linvel[3], const float angvel[3],
                    const float rot[12], int type, float length, float radius, Texture *texture,
                    Texture *bump, int shine) override;
  void draw_box(const float pos[3], const float linvel[3], const float angvel[3],
                const float rot[12], const float sides[3], int type, Texture *texture,
                Texture *bump, int shine) override;
  void draw_sphere(const float pos[3], const float linvel[3], const float angvel[3],
                   const float rot[12], int type, float radius, Texture *texture, Texture *bump,
                   int shine) override;
  void draw_half_sphere(const float pos[3], const float rot[12], int type, int cap,
                        Texture *texture, float radius, Texture *bump) override;
  void draw_custom_mesh(int fighter, int part, const float pos[3], const float rot[12],
                        const float scale[3], Texture *texture, bool transparent) override;
  void draw_env_capsule(const float pos[3], const float linvel[3], const float angvel[3],
                        const float rot[12], int type, float length, float radius,
                        Texture *texture, Texture *bump, bool transparent, int shine) override;
  void draw_env_box(const float pos[3], const float linvel[3], const float angvel[3],
                    const float rot[12], const float sides[3], int type, Texture *texture,
                    Texture *bump, bool transparent, int shine) override;
  void draw_env_sphere(const float pos[3], const float linvel[3], const float angvel[3],
                       const float rot[12], int type, float radius, Texture *texture,
                       Texture *bump, bool transparent, int shine) override;
  void draw_env_half_sphere(const float pos[3], const float rot[12], int type, int cap,
                            Texture *texture, float radius, Texture *bump,
                            bool transparent) override;

  // ---- shapes drawn at once ----
  // Sphere mesh level 3, box mesh, capsule level 2, with the record's program
  // choice, the light from (0, -1, 0.8); type 1 draws nothing.
  void draw_capsule_now(const float pos[3], const float linvel[3], const float angvel[3],
                        const float rot[12], int type, float length, float radius,
                        Texture *texture, Texture *bump, int shine) override;
  void draw_box_now(const float pos[3], const float linvel[3], const float angvel[3],
                    const float rot[12], const float sides[3], int type, Texture *texture,
                    Texture *bump, int shine) override;
  void draw_sphere_now(const float pos[3], const float linvel[3], const float angvel[3],
                       const float rot[12], int type, float radius, Texture *texture,
                       Texture *bump, int shine) override;
  void draw_line_3d(const float a[3], const float b[3], float width) override;
  // A square frame of side `side` around (x, y) at height z, its border 0.05 x
  // line_width wide.
  void draw_ground_square(float x, float y, float z, float angle, float line_width,
                          float side) override;
  // A ring strip of `slices` segments (at most 255; fewer than 1 draws nothing)
  // between radii inner and outer.
  void draw_disk_3d(const float pos[3], int slices, int loops, int additive, Texture *texture,
                    float inner, float outer, float start, float sweep) override;
  // A small sphere at once, turned to the view captured last.
  void draw_drop_sphere(const double pos[3], const double vel[3], int drop, float radius) override;
  // With "fluid" on the drop joins the frame's fluid pool, else draw_drop_sphere.
  void draw_blood_drop(const double pos[3], const double vel[3], int drop, float radius) override;
  // clang-format on

  // ---- stains ----
  // With "shaders" on: no floor patches, the atlas transparent black, no stamps.
  void clear_stains() override;
  // Paints the pending stamps into the atlas (with "bloodstains" on) and draws the
  // floor patches from it.
  void flush_stains() override;
  // Drops the pending stamps unpainted.
  void reset_hair_list() override;

  // ---- custom meshes ----
  // The model's triangles as fighter's part mesh (welded by position and normal);
  // fighters other than 0 and 1, or a null model, leave no mesh.
  void build_custom_mesh(int fighter, int part, ObjModelSlot *model) override;

  // ---- the passes ----
  // Binds the program and textures of one record; the program handle, also in *out.
  virtual unsigned use_record_program(const DrawRecord &record, int *out);
  // The main pass over one queue.
  void draw_queues(const DrawQueue &queue);
  // Around the main pass over the body queue: nothing here; the ray-trace renderer
  // numbers the records in the stencil buffer and traces after it.
  virtual void begin_body_pass() {}
  virtual void end_body_pass() {}
  // The fluid vertex array with the blood program, moved by `move`.
  void draw_blood_fluid(float move);

  // ---- the mesh generators, in the order init runs them ----
  void build_sphere_meshes();
  void build_box_meshes();
  void build_capsule_meshes();
  void build_half_sphere_meshes_0();
  void build_half_sphere_meshes_1();
  void build_half_sphere_meshes_2();
  void build_half_sphere_meshes_3();
  void build_sky_dome_mesh();

  // ---- the capability line ----
  // Empties stat_line and writes "STAT_GRF 0;KM4.7,<renderer>", ",LINUX" and the
  // ",REF", ",FLD" and ",SFT" flags of the options "reflection", "fluid" and
  // "softshadow".
  void begin_stat_line();
  // Appends what the driver lacks; 0 when shaders can be used, else 1 with the
  // option "shaders" set to 0: no GLSL (",NOGLSL", silently), neither GL 2.0 nor
  // an ARB shader extension ("No shader extension found. Abort" on stderr), no
  // framebuffer objects ("GL_EXT_framebuffer_object not supported. Abort.\n").
  int check_gl_support();
  // Appends the outcome (",SUCCESS", ",FAIL" or ",NOSHADER") and a line end, then
  // adds the line to data/stats.dat unless the file holds it already.
  void finish_stat_line(const char *outcome);
  char stat_line[STAT_LINE_SIZE] = {};
  // Where the GL strings come from; tests point it at fake drivers.
  const GlDriverStrings *driver = &current_gl_driver();

  // ---- random values for the blood stains ----
  // 16 successive values into places 0, 2, ..., 14, then 1, 3, ..., 15.
  void get_random_values(float out[16]) override;
  RanmarState random{};

  // ---- sky and sun ----
  // Remakes the sky and sun textures from the world-shader settings (deleting the
  // previous pair) and picks the screen's text colours.
  void apply_world_shader() override;
  // The sun billboard at the sun direction, with the caller's program, texture and
  // blending.
  void draw_sun_quad();
  unsigned sky_texture = 0;
  unsigned sun_texture = 0;

  // ---- the meshes ----
  MeshPair sphere_meshes[MESH_LEVELS];
  MeshPair box_mesh;
  MeshPair box_mesh_fine;
  MeshPair capsule_meshes[MESH_LEVELS];
  MeshPair half_sphere_meshes[HALF_SPHERE_VARIANTS][MESH_LEVELS];
  MeshPair sky_dome_mesh;
  MeshPair custom_meshes[RENDER_FIGHTERS][RENDER_BODY_PARTS];
  MeshPair hair_meshes[HAIR_MESHES];
  // Beside each row of half_sphere_table: its variant's level-4 and level-3 meshes,
  // filled by a successful init.
  struct HalfSphereMeshes {
    MeshPair *main;
    MeshPair *low;
  } half_sphere_rows[HALF_SPHERE_CAPS] = {};

  // ---- what a scene collects ----
  SceneQueues queues{};
  FluidPool fluid{};
  // The floor stains: their cells and patches, the pending stamps, the patch mesh.
  FloorStains stains;
  // The fluid surface built from the pool; fluid_vertex_end vertices are drawn.
  std::vector<FluidVertex> fluid_vertices;
  int fluid_vertex_end = 0;

  // ---- render targets and textures ----
  RenderTarget stain_atlas{};
  unsigned default_texture = 0;  // 1 x 1 white, on unit 1 when a bump record has no texture
  unsigned anaglyph_textures[2] = {};
  // Screen-sized textures rounded up to powers of two (drivers that need them).
  bool power_of_two_textures = false;
  // The floor patches' texture coordinates across the atlas, 0 to 1.
  float floor_patch_coords[FLOOR_PATCH_GRID + 1] = {};
  // The lower-cased renderer string of the driver.
  char renderer_name[256] = {};

  // ---- the passes in their own files ----
  // The mirror image of the opaque records (with "reflection"), the shadow volumes
  // and the sunlight outside them (with sharp_shadow). mirror_pass.cpp.
  virtual void draw_mirror_and_shadows();
  void draw_mirror_image();
  void draw_mirror_image_record(const DrawRecord &r, int n);
  void draw_shadow_volumes();
  void replay_sunlight(int colour_mode, bool ids);
  // Test seam: called with each mirrored record and its stencil reference.
  void (*mirror_seam)(const DrawRecord &record, int reference) = nullptr;
  int mirrored_records = 0;
  // The fluid array and its mirror image, the soft occlusion, the floor with its
  // fog, the stains and the floor shadows. ground_pass.cpp.
  void draw_ground();
  void draw_ground_plane(const float centre[3]);
  void draw_occlusion_batches();
  void draw_floor_shadows(float sun_height);
  bool ensure_occlusion_target();
  void release_occlusion_target();
  RenderTarget occlusion_target{};  // a quarter of the window, no depth
  int occlusion_batches = 0;        // drawn in the last frame
  // Builds the frame's fluid array and draws its mirror image. fluid_pass.cpp.
  void build_fluid_mesh();
  // A new stain into the pending stamps (with "bloodstains"). stain_pass.cpp.
  void add_floor_stain(const float pos[3], const float vel[3], const float colour[3],
                       const float random[16], float size) override;
  // ---- hair (hair_draw.cpp) ----
  // With "reflection" and "hairquality" on, fighters 0 and 1 queue one record per
  // enabled strand, whose tube mesh is rebuilt only when the strand moved; else
  // Render's tubes.
  void draw_hair(const HairNode *nodes, const HairSlot *strands, int colour, int fighter,
                 int nodes_per_strand, float alpha, HairHeadPosition head_pos,
                 HairHeadRotation head_rot, int strand_count) override;
  void draw_hair_strand(const HairNode *nodes, const HairSlot *strand, int colour, int fighter,
                        int strand_index, float alpha, HairHeadPosition head_pos,
                        HairHeadRotation head_rot) override;
  // The queue a shader strand goes to; the ray-trace renderer's is always the
  // environment queue.
  virtual DrawQueue *hair_queue(float alpha, int *object_class);
  virtual int hair_mesh_flags() const { return 0x81; }
  bool shader_hair_on() const;
  // Node floats 0..5 of each strand as its mesh was last built from (the
  // simulation's nodes stay untouched), and whether a mesh was built at all.
  float hair_built[RENDER_FIGHTERS][HAIR_STRANDS_PER_FIGHTER][HAIR_NODES_PER_STRAND][6] = {};
  bool hair_built_valid[RENDER_FIGHTERS][HAIR_STRANDS_PER_FIGHTER] = {};
  int hair_extrusions = 0;  // strands extruded since start-up
  // The nodes per strand of the draw_hair call in progress (strands drawn alone
  // take at most HAIR_NODES_PER_STRAND).
  int hair_node_limit = HAIR_NODES_PER_STRAND;

 private:
  void delete_sky_textures();
  void release_gl_objects();
  void draw_now(const VertexBuffer *mesh, const float pos[3], const float basis[9],
                float stretch, int type, Texture *texture, Texture *bump);
  unsigned choose_program(int type, Texture *texture, Texture *bump);
  void build_half_sphere_variant(int variant);
  bool make_render_targets();
  bool build_floor_table();
  bool programs_compiled = false;
  int record_counter = 0;
};

// The GLSL renderer with ray-traced reflective primitives: RenderShader's set-up
// and passes; every opaque primitive also enters a per-frame store of analytic
// objects, and opaque fighter shapes are drawn as mirrors of the sky, the fogged
// floor and the objects near them, under a shiny lit layer (raytrace_pass.cpp).
// The option "raytracing" is read only when the renderer is chosen: a ray-trace
// program that fails to link switches it off, but this renderer stays until the
// next mode change, skipping what it cannot draw.
class RenderShaderRaytrace : public RenderShader {
 public:
  RenderShaderRaytrace();
  ~RenderShaderRaytrace() override;
  bool init() override;
  // RenderShader's, with the object store emptied and the shiny programs' light set.
  void begin_scene() override;
  // clang-format off
  void draw_capsule(const float pos[3], const float linvel[3], const float angvel[3],
                    const float rot[12], int type, float length, float radius, Texture *texture,
                    Texture *bump, int shine) override;
  void draw_box(const float pos[3], const float linvel[3], const float angvel[3],
                const float rot[12], const float sides[3], int type, Texture *texture,
                Texture *bump, int shine) override;
  void draw_sphere(const float pos[3], const float linvel[3], const float angvel[3],
                   const float rot[12], int type, float radius, Texture *texture, Texture *bump,
                   int shine) override;
  void draw_half_sphere(const float pos[3], const float rot[12], int type, int cap,
                        Texture *texture, float radius, Texture *bump) override;
  void draw_env_capsule(const float pos[3], const float linvel[3], const float angvel[3],
                        const float rot[12], int type, float length, float radius,
                        Texture *texture, Texture *bump, bool transparent, int shine) override;
  void draw_env_box(const float pos[3], const float linvel[3], const float angvel[3],
                    const float rot[12], const float sides[3], int type, Texture *texture,
                    Texture *bump, bool transparent, int shine) override;
  void draw_env_sphere(const float pos[3], const float linvel[3], const float angvel[3],
                       const float rot[12], int type, float radius, Texture *texture,
                       Texture *bump, bool transparent, int shine) override;
  void draw_env_half_sphere(const float pos[3], const float rot[12], int type, int cap,
                            Texture *texture, float radius, Texture *bump,
                            bool transparent) override;
  // clang-format on
  // A reflective record (class 1) binds sh_refbackground over the sky texture and
  // returns it; *out keeps the ordinary program. Without sh_refbackground the
  // record is drawn with its ordinary program.
  unsigned use_record_program(const DrawRecord &record, int *out) override;
  DrawQueue *hair_queue(float alpha, int *object_class) override;
  int hair_mesh_flags() const override { return 0x82; }
  // The main pass writes every body record's index into the stencil buffer.
  void begin_body_pass() override;
  // The scene mesh reflected in the reflective spheres and capsules, the traced
  // objects near each reflective record, then the shiny overlay.
  void end_body_pass() override;
  void gather_scene_meshes();
  void draw_reflectors();
  void draw_traced_objects();
  void draw_shiny_overlay();
  RaytraceStore objects;
  SceneMeshBuffer scene_mesh;
  int reflector_draws = 0;  // in the last frame
  int mesh_upload_failed = 0;  // the scene mesh did not reach the GL this frame
  SphereStore spheres;
  int traced_batches = 0;    // drawn in the last frame
  int overlay_records = 0;   // drawn in the last frame

 private:
  // Marks the newest body record reflective and stores its objects, when the call
  // queued one opaque record.
  void after_body_shape(int body_before, int env_before);
};

// Registers the two classes with the renderer chain (register_renderer_makers) and
// points world_shader_apply_hook at render_apply_world_shader; the application
// calls it at start-up, before the first renderer is chosen.
void register_shader_renderers();

// Removes the blood stains from the floor: the active renderer's clear_stains
// (nothing without a renderer).
void render_clear_stains();
