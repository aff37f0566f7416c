// The shader renderers. RenderShader turns every solid shape of the scene into a
// draw record (draw_records.h) while the scene is drawn and replays the queues with
// the GLSL programs (programs.h) and its GPU meshes (meshes.h) at the end of the
// scene, pass by pass: mirror image and shadows, ground, the main lit pass, the
// scene's markers and trails, the transparent records (and their mirror image), the
// blood fluid, the dojo and depth of field. It collects the frame's blood drops
// into fluid clusters and paints floor stains into its stain atlas (render target
// 1). RenderShaderRaytrace adds the sphere store of its ray-traced objects.
//
// Start-up (init) checks the driver, stores the graphics stat line once in
// data/stats.dat, builds meshes, programs and render targets; a driver that cannot
// serve it or a program that does not link makes init false with "shaders" off,
// and the renderer chain falls back to RenderBasic.
#pragma once

#include <cstdint>
#include <vector>

#include "render/render.h"
#include "render/shader/draw_records.h"
#include "render/shader/floor_stains.h"
#include "render/shader/meshes.h"
#include "render/shader/pov_export.h"
#include "render/shader/raytrace_objects.h"
#include "render/shader/ranmar.h"
#include "render/shader/stat_line.h"
#include "sim/hair_slot.h"
#include "world_shader/world_shader.h"
#include "render/tubes.h"

constexpr int MESH_LEVELS = 4;  // levels 1..4 at indices 0..3
constexpr int HALF_SPHERE_VARIANTS = 4;
constexpr int HAIR_STRANDS_PER_FIGHTER = 16;
constexpr int HAIR_NODES_PER_STRAND = HAIR_DRAWN_NODES_MAX;  // 512 nodes of a hair object over 16 strands
constexpr int HAIR_MESHES = 2 * HAIR_STRANDS_PER_FIGHTER;
// Off-screen targets: 0 the ground's quarter-size occlusion image, 1 the stain
// atlas (STAIN_ATLAS_TEXELS square), 2 and 3 depth of field, then the anaglyph
// target.
constexpr int MAX_RENDER_TARGETS = 16;
constexpr int GROUND_TARGET = 0;
constexpr int STAIN_ATLAS_TARGET = 1;
constexpr int DOF_FILTER_TARGET = 2;
constexpr int DOF_BLUR_TARGET = 3;
// bind_render_target's indices besides the targets'.
constexpr int64_t TARGET_WINDOW = -1;
constexpr int64_t TARGET_NONE_YET = -9999;
// The stain patch mesh init starts with (zero vertices).
constexpr int FLOOR_PATCH_START_VERTICES = 128;
// The renderer string is read up to this many characters.
constexpr int RENDERER_NAME_CHARS = 511;
// Depth of field: the depth in focus, the blur per unit of depth off it.
constexpr float DOF_FOCUS_DEPTH = 0.97f;
constexpr float DOF_FSTOP = 150.0f;
// The texture matrix colour modes of replay_queues.
constexpr int REPLAY_SUNSHINE = 2;
constexpr int REPLAY_SUNSHINE_MIRRORED = 3;

// A texture with the framebuffer that draws into it (RGBA8, linear, clamped).
struct RenderTarget {
  unsigned framebuffer;
  unsigned texture;
  int width;
  int height;
};

class RenderShader : public Render {
 public:
  // Seeds the random generator, initialises every mesh pair (nothing uploaded) and
  // makes the 2 x 2 white texture; needs a current GL context (Render's resources).
  RenderShader();
  // Deletes the targets left, the white texture and every mesh, then releases what
  // Render built.
  ~RenderShader() override;

  // The start-up, in this order: the renderer string (power-of-two screen textures
  // for "ati" and "radeon"), the stat line's head, the stain patch mesh, the
  // driver's capabilities (false with ",NOSHADER"), the meshes, the programs (false
  // with ",FAIL"), the render targets, the sky and sun, the patch origins, the
  // stains, the "default" shader set, ",SUCCESS", the half-sphere meshes; every
  // outcome stores the line once. false leaves "shaders" 0.
  bool init() override;
  // Deletes the render targets, the sky, sun and depth-of-field textures and the
  // programs this renderer compiled (names of 0 are skipped).
  void deinit() override;
  // Reads the eye from the model-view matrix, draws the sky (its mirror image only
  // where it can show: with the mirror on or the eye below the floor), sets the
  // frame's light uniforms, empties the queues, casters, fluid pool and cluster
  // heads, draws the reflected backdrop (mirror on, sky off) and runs the scene's
  // fighter, object, hair and model passes, which fill the queues.
  void begin_scene() override;
  // Replays the queues, one call a pass in the order below; leaves depth test and
  // writes on, blending (source alpha, one minus source alpha), no texturing.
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
  // A queued shape's passes: over its box, its mirror image below the floor
  // (reflection on), its shadow volume and the volume's mirror image (sharp
  // shadows), each with the number of passes that draw it: mirror_pass.cpp.
  void shape_cover(const double lo[3], const double hi[3], ShapeCover *cover) const override;
  void shadow_cover(const double lo[3], const double hi[3], ShapeCover *cover) const override;
  // Fighters 0 and 1 with "reflection" on and quality not 0 (shader_hair_on).
  bool draws_finer_hair(int fighter, int quality) const override;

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
  // The model's triangles as fighter's part mesh (welded by position and normal,
  // and for a slot worn textured by texture coordinate too: obj_mesh_weld), and its
  // shadow mesh, with what their passes can fill (model_fills); fighters other
  // than 0 and 1, or a null model, leave no mesh.
  void build_custom_mesh(int fighter, int part, ObjModelSlot *model) override;
  // Built from the slot's model, and welded for the slot's textured flag as it is.
  bool custom_mesh_built_for(int fighter, int part, const ObjModelSlot &slot) const override;
  // The passes a model's record is drawn in (those of shape_cover), the sun's light.
  ModelPasses model_passes() const override;

  // ---- the passes ----
  // Binds the program and textures of one record; the program, also in *out.
  virtual unsigned use_record_program(const DrawRecord &record, int *out);
  // The main lit pass over the body queue, then the environment queue.
  virtual void draw_queues();
  // The mirror image and the stencil shadows before the ground. mirror_pass.cpp.
  virtual void draw_mirror_and_shadows();
  // Both opaque queues with one program (the textured one for textured records
  // whose texture is loaded, when not 0), coloured by colour_mode
  // (REPLAY_SUNSHINE, REPLAY_SUNSHINE_MIRRORED); stencil_ids tests each record's
  // reference. Changes no blend, depth or stencil state.
  void replay_queues(unsigned program, unsigned textured_program, int colour_mode,
                     bool stencil_ids);
  // "occa" .. "occl" of the program: the record's twelve nearest casters
  // (choose_occluders).
  void set_occluder_uniforms(const DrawRecord &record, unsigned program);
  // The fluid array and its mirror image, the casters' soft occlusion in target 0,
  // the floor lit and fogged, the stains, the floor shadows. ground_pass.cpp.
  void draw_ground();
  // The fluid vertex array with the blood program, moved by `move`.
  void draw_blood_fluid(float move);

  // ---- sky, background and screen effects ----
  // passes bit 0: the dome above the floor, bit 1 its mirror image; only with sky_on.
  void draw_sky(bool with_sun, int passes);
  // A flat backdrop at the centre's height out to 20000 units, in the current
  // colour and program.
  void draw_background(const float centre[3]);
  // The window's depth (copy_screen) and colour into the depth-of-field textures,
  // then the blur over the window where it is out of focus; with "depthoffield"
  // 1 and its targets only.
  void copy_screen();
  void apply_depth_of_field();
  // 16 strips over the window at depth 0.1 with texture coordinates up to the
  // window's share of a tex_w x tex_h texture, under identity matrices (the
  // caller's are kept).
  void draw_fullscreen_strips(int tex_w, int tex_h);

  // ---- small GL state operations of the passes ----
  void disable_texture_unit(int unit);
  void bind_texture_unit(int unit, unsigned texture);
  void bind_target_texture(int unit, int index);
  static void load_object_transform(const float basis[9], const float position[3]);
  // The same, mirrored in the floor plane z = 0.
  static void load_mirrored_object_transform(const float basis[9], const float position[3]);
  // No array or element buffer; vertex, normal, texture-coordinate and colour
  // arrays off.
  static void unbind_vertex_arrays();
  // What every pass leaves behind: no program, no buffers or client arrays, unit 0
  // active with an identity texture matrix, no texturing on units 0 and 1.
  static void leave_pass_state();
  // Depth test on, depth writes off, blending off, or (one, source alpha) with
  // "reflection": how the floor and what lies on it blend over the mirror image.
  static void set_floor_blending();
  void draw_sun_when_sharp();
  void set_default_gl_state();
  void draw_fluid_if_any();

  // ---- render targets ----
  // Appends a target of that size; GL errors are read by the caller.
  void add_render_target(int width, int height);
  // Targets 0 and 1, then the depth-of-field pair and the anaglyph target as the
  // options ask. 0 when all exist; 1 when something was switched off: a failing
  // depth-of-field pair or anaglyph target switches its option off, a failing
  // target 0 or 1 switches "shaders" off and asks for a new video mode. An
  // incomplete framebuffer counts as a failure.
  int create_targets();
  // Deletes the targets from keep on with "Insufficient Video Memory. Abort.\n".
  void drop_render_targets(int keep);
  void delete_render_targets();
  // index >= 0 a target, TARGET_WINDOW (or another negative) the window, with the
  // viewport of its size. A target that does not exist binds nothing.
  void bind_render_target(int64_t index);
  // The target, or null when it was not made or was dropped.
  const RenderTarget *target(int index) const;
  // The stain atlas target, or null without it.
  const RenderTarget *stain_atlas() const { return target(STAIN_ATLAS_TARGET); }
  // Test seam: add_render_target makes this target fail with a GL error.
  int failing_target = -1;

  // ---- stains ----
  // The atlas origins of the 16384 stain patches; "init_floor_patches bug\n" when
  // the last row does not end at 1.
  void build_floor_patch_uvs();
  // Linear filtering and repeat wrapping for the bound 2D texture.
  static void set_texture_linear_repeat();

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
  // Appends the outcome (",SUCCESS", ",FAIL" or ",NOSHADER") and a line end (also
  // after ",NOSHADER": the next start's line must not run into it), then
  // append_stats_file.
  void finish_stat_line(const char *outcome);
  // Adds stat_line to data/stats.dat unless the file holds it already (through a
  // temporary file and a rename; a failure is one stderr line, the start goes on).
  void append_stats_file();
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
  void draw_sun();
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
  // Whether each custom mesh was last built for its model worn textured.
  bool built_textured[RENDER_FIGHTERS][RENDER_BODY_PARTS] = {};
  MeshPair hair_meshes[HAIR_MESHES];

  // ---- what a scene collects ----
  SceneQueues queues{};
  FluidPool fluid{};
  // The floor stains: their cells and patch origins, the pending stamps, the patch
  // mesh.
  FloorStains stains;
  // The fluid surface built from the pool; fluid_vertex_end vertices are drawn.
  std::vector<FluidVertex> fluid_vertices;
  int fluid_vertex_end = 0;
  // The camera in world space, read by begin_scene.
  float eye_position[3] = {};

  // ---- render targets and textures ----
  RenderTarget render_targets[MAX_RENDER_TARGETS] = {};
  int render_target_count = 0;
  int64_t bound_target = TARGET_NONE_YET;
  unsigned white_texture = 0;  // 2 x 2 white, on unit 1 when a bump record has no texture
  unsigned dof_color_texture = 0;
  unsigned dof_depth_texture = 0;
  // The sizes their storage was made for (0 x 0: none yet).
  int dof_color_size[2] = {};
  int dof_depth_size[2] = {};
  // What the renderer string asked for: power-of-two screen-copy textures.
  bool power_of_two_textures = false;
  // The renderer string of the driver, lower-cased.
  char renderer_name[RENDERER_NAME_CHARS + 1] = {};
  // ---- the passes in their own files ----
  // The mirror image and the shadow volumes (mirror_pass.cpp).
  void draw_mirror_image();
  // Whether the mirror image writes its references into the stencil buffer.
  virtual bool mirror_writes_ids() const { return false; }
  void draw_mirror_image_record(const DrawRecord &r, int n);
  void draw_shadow_volumes();
  // Test seam: called with each mirrored record and its stencil reference.
  void (*mirror_seam)(const DrawRecord &record, int reference) = nullptr;
  int mirrored_records = 0;
  void draw_occlusion_batches();
  void draw_floor_shadows(float sun_height);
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
  // Node floats 0..5 of each strand as its mesh was last built from (the
  // simulation's nodes stay untouched), and whether a mesh was built at all.
  float hair_built[RENDER_FIGHTERS][HAIR_STRANDS_PER_FIGHTER][HAIR_NODES_PER_STRAND][6] = {};
  bool hair_built_valid[RENDER_FIGHTERS][HAIR_STRANDS_PER_FIGHTER] = {};
  int hair_extrusions = 0;  // strands extruded since start-up
  // The extrusion's output, grown to the largest strand and reused: a moving strand
  // is extruded every frame.
  std::vector<TubeVertex> hair_tube_vertices;
  // The nodes per strand of the draw_hair call in progress (strands drawn alone
  // take at most HAIR_NODES_PER_STRAND).
  int hair_node_limit = HAIR_NODES_PER_STRAND;

 protected:
  void draw_record_queue(const DrawQueue &queue, bool skip_reflective_occluders, int *n);
  // Bound and drawn when the record's mesh has triangles.
  static void draw_record_mesh(const DrawRecord &r);
  // The hair as tube meshes in the queues ("reflection" on and "hairquality" not 0).
  bool shader_hair_on() const;

 private:
  void delete_sky_textures();
  void release_gl_objects();
  void draw_now(const VertexBuffer *mesh, const float pos[3], const float basis[9],
                float stretch, int type, Texture *texture, Texture *bump);
  unsigned choose_program(int type, Texture *texture, Texture *bump);
  void build_half_sphere_variant(int variant);
  void set_frame_light_uniforms();
  void draw_reflected_backdrop();
  void draw_scene_markers();
  void draw_trails_hair_and_models();
  void draw_transparent_queue(bool mirrored);
  void draw_dojo_pass();
  void draw_blood_spheres();
  void draw_selected_object_pose();
  void leave_scene_state();
  bool programs_compiled = false;
};

// The GLSL renderer with ray-traced reflective primitives: RenderShader's set-up
// and passes; every opaque primitive also enters a per-frame store of analytic
// objects (with their bounding spheres), and opaque fighter shapes are drawn as mirrors of the sky, the fogged
// floor, the scene and the objects near them, under a shiny lit layer
// (raytrace_pass.cpp). The option "raytracing" is read only when the renderer is
// chosen: a ray-trace program that fails to link switches it off, but this
// renderer stays until the next mode change, skipping what it cannot draw.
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
  bool mirror_writes_ids() const override { return true; }
  // The main pass writes every body record's index into the stencil buffer; then
  // the scene mesh reflected in the reflective spheres and capsules, the traced
  // objects near each reflective record, the shiny overlay and the environment
  // queue.
  void draw_queues() override;
  void gather_scene_meshes();
  void draw_reflectors();
  void draw_traced_objects();
  void draw_shiny_overlay();
  RaytraceStore objects;
  SceneMeshBuffer scene_mesh;
  int reflector_draws = 0;  // in the last frame
  int mesh_upload_failed = 0;  // the scene mesh did not reach the GL this frame
  int traced_batches = 0;    // drawn in the last frame
  int overlay_records = 0;   // drawn in the last frame
  // What the reflected scene (its pixels and the triangles given) and the traced
  // batches filled of their allowances in the last frame, and the draws they left
  // out (raytrace_objects.h).
  RaytraceAllowance reflected;
  RaytraceAllowance reflected_triangles;
  RaytraceAllowance traced;
  // Candidates left untraced in the last frame past a record's RAYTRACE_RECORD_BATCHES.
  int objects_left_out = 0;

 private:
  // Marks the body record a shape call just queued reflective; false when the call
  // queued none (the body queue still holds body_before records).
  bool queued_reflective(int body_before);
  // The layers of images the scene mesh lays over a mirror (at its place across the
  // body and then the environment queue) reflected in it: each gathered record's
  // share of it (raytrace_reflected_share), its own left out.
  double reflected_layers(const DrawRecord &mirror, int place) const;
};

// Registers the two classes with the renderer chain (register_renderer_makers) and
// points world_shader_apply_hook at render_apply_world_shader; the application
// calls it at start-up, before the first renderer is chosen.
void register_shader_renderers();

// Removes the blood stains from the floor: the active renderer's clear_stains
// (nothing without a renderer).
void render_clear_stains();
