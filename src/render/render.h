// The renderer base class and the fixed-function renderer. Every drawing call of
// the game reaches one object of a class derived from Render through the facade
// (render/facade.h); nothing outside the renderer code names these classes.
//
// The slot table below is the whole interface: 66 virtual operations after the
// destructor, in this order and with these signatures. Render implements the
// frame, projection, colour, material, light, transform, avatar-view and picking
// operations the same way for every renderer, and owns what every renderer
// shares: the per-fighter Texture objects, the built-in meshes as display lists
// with their hemisphere tables, and the band and disc textures. Operations a
// renderer does not need are empty defaults: they draw nothing and change no GL
// or module state, so callers never ask which renderer is active.
//
// Choices in this interface:
// - The three operations RenderShader appends (draw_queues,
//   draw_mirror_and_shadows, use_record_program) are declared only there: nothing
//   outside RenderShader calls them, and the base class should not carry shader
//   passes it has no meaning for.
// - The hair operations take the head position and rotation by value as small
//   structs of three and nine floats (below): an array parameter would decay to a
//   pointer, and the contract is a copy of the values.
#pragma once

#include <cstddef>

#include "render/model_fill.h"
#include "render/model_fill_builds.h"

struct Texture;
struct GameState;
struct RuleSet;
struct HairNode;      // a hair segment node of the hair simulation (cosmetics)
struct HairSlot;      // one hair strand's settings in the customisation record
struct ObjModelSlot;  // a body part's 3D model (cosmetics/customs.h)

// The head pose handed by value to the hair operations: three floats of
// position, and a 3x3 rotation of nine floats stored column by column.
struct HairHeadPosition {
  float v[3];
};
struct HairHeadRotation {
  float m[9];
};

// ---- colour state shared by every renderer ----

// The drawing colour, written by the colour setters and read back by every
// primitive that builds its own material. Starts at (0, 0, 0, 0).
extern float current_colour[4];
// Colour of highlighted bodies; (1, 1, 1) at start. Only shader renderers read it.
extern float highlight_colour[3];
// The background colour, also the base of shadows; (1, 1, 1) at start. The main
// loop writes it directly before the first renderer exists.
extern float clear_colour[3];

// ---- upward calls ----

// What the renderer's life tells the libraries above it: the scripts' texture
// slots (install_texture_slot_renderer_listeners) and the cosmetics' trails and
// flames (install_effects_renderer_listeners), installed by the application's
// window before it creates a renderer; a null entry means "nothing to do". The
// fonts, the frame clock (render/frame_clock), the window's state and requests
// (render/window_state) are the renderer library's own.
struct RendererEvents {
  // The scripts' texture slots: their GL textures created again
  // when a renderer is built, deleted when it is released.
  void (*reload_texture_slots)();
  void (*release_texture_slots)();
  // The limb trails and the flame particle systems with their textures: created
  // last by each renderer's constructor, deleted last by Render::release.
  void (*create_effects)();
  void (*destroy_effects)();
};

extern RendererEvents renderer_events;

// Whether each renderer's construction opens the four font slots (render/fonts)
// and its release closes them: on while the application's main loop runs, off
// otherwise (the renderer's own tests build renderers without fonts). When they
// cannot be opened the construction ends the process with "Failed to load fonts".
void renderer_opens_fonts(bool on);

// ---- what the renderers draw from ----

// The view of the frame, kept as data by the scene: where the eye is and the point
// it looks at (the camera record's own three floats each, so the renderer reads
// the camera as it stands when the frame begins; null: the view is not moved and
// the light comes from the origin's direction, the fixed one), the open screen with whether it
// keeps the world running behind it, and the mod editor's wireframe check box.
struct RenderView {
  const float *eye;
  const float *target;
  int screen;         // 0: the game itself
  bool world_active;  // the screen table's runs_game for `screen`
  bool wireframe;     // the scene passes' fighters, objects, trails, hair and models as lines
};
extern RenderView render_view;
// render_view.eye, or the origin without a view (the light, the sheen and the bump
// light vectors).
const float *render_view_eye_or_origin();

// The scene's passes, which the renderers call back from their own begin_scene /
// end_scene (the fixed-function renderer in the order of RenderBasic::begin_scene,
// the shader renderers from their own passes), and the two text colour sets of the
// world shader. The scene registers the table when it is loaded (scene/scene.h); a
// null entry draws nothing.
struct ScenePasses {
  void (*fighters_and_objects)(GameState *gs);
  void (*selected_object_pose)(GameState *gs);
  void (*trails_and_particles)();
  // Hair and custom models of the visible fighters; a 0 argument switches that pass off.
  void (*players_hair_and_models)(int models, int hair);
  void (*ground_texture)();
  void (*dojo)(const RuleSet *rules);
  void (*dq_markers)(GameState *gs);
  void (*blood_drops)();
  // The text colours of the frame's screen (render_view.screen): the game's or the
  // menu's, as the scene picks them.
  void (*screen_text_colours)();
};
extern ScenePasses scene_passes;

// ---- user-interface textures ----

constexpr int UI_TEXTURE_ROWS = 7;
constexpr int UI_TEXTURE_EMPTY = 6;  // the row without a name: a never-loaded texture

// One row of ui_texture_table. The texture is created by each new renderer and
// deleted with it; the id is the row's own index.
struct UiTextureRow {
  const char *folder;  // folder under data/textures/: "" for every row, so the
                       // files read as "data/textures//logo.tga" (a doubled
                       // slash the file system ignores)
  const char *name;    // null for the empty row
  Texture *texture;
  int id;
};

// Rows: "splatt1", "logo", "background", "header", "indicator", "av_shadow",
// and the empty texture (never loaded) that shapes without an image are given.
extern UiTextureRow ui_texture_table[UI_TEXTURE_ROWS];

constexpr int FLAG_TEXTURES = 3;
// "flag0", "flag1", "flag2" from the directory of the UI textures; created by
// each new renderer and deleted with it.
extern Texture *flag_textures[FLAG_TEXTURES];

// ---- sizes of the shared resources ----

constexpr int RENDER_FIGHTERS = 2;      // only fighters 0 and 1 have texture sets
constexpr int HEAD_FRAMES = 8;          // frames of the animated head
constexpr int RENDER_BODY_PARTS = 21;   // body parts 0..20
constexpr int RENDER_JOINTS = 20;       // joints 0..19
constexpr int CAP_RINGS = 3;            // rings of a capsule cap below its pole
constexpr int CAP_RING_POINTS = 13;     // 12 segments and the closing point
constexpr int CAP_TABLE_SIZE = CAP_RINGS * CAP_RING_POINTS;  // entry 13 r + k
constexpr int RENDER_DISPLAY_LISTS = 12;
// The most slices a disc (draw_disk, draw_disk_3d) is drawn with, whatever a script
// asks for: more look no rounder, two billion would hang the frame.
constexpr int DISK_MAX_SLICES = 255;
// The most rings of a 2D disc: the radii are linear in the ring number, so more
// look the same.
constexpr int DISK_MAX_LOOPS = 255;
// Where a renderer's passes draw a 3D shape (Render::shape_cover): points, and for
// each pass the points whose hull holds what it draws (a bit each) and how many
// times it draws that. At most SHAPE_COVER_POINTS points (a box's eight corners,
// their mirror images and their shadows on the floor) and SHAPE_COVER_PASSES passes.
constexpr int SHAPE_COVER_POINTS = 32;
constexpr int SHAPE_COVER_PASSES = 8;
struct ShapeCoverPass {
  unsigned points;  // bit i: point i
  int draws;
};
struct ShapeCover {
  double points[SHAPE_COVER_POINTS][3];
  int point_count = 0;
  ShapeCoverPass passes[SHAPE_COVER_PASSES];
  int pass_count = 0;
  // Appends a point (none past SHAPE_COVER_POINTS); returns its bit, or 0.
  unsigned add_point(double x, double y, double z);
  // Appends a pass over the points of the mask, drawn draws times.
  void add_pass(unsigned mask, int draws);
};
// How many times the fixed-function renderer draws a shape over its own place: the
// shape, and the sheen pass over a shiny one.
constexpr int SHAPE_COVER_BASIC_DRAWS = 2;

// The text colour set of the open screen (render_view.screen), through the scene's
// hooks: the game's on screens 0, 16 and 18, the menu's elsewhere. Every renderer's
// apply_world_shader ends with it.
void apply_screen_text_colours();

// ---- the renderer classes ----

class Render {
 public:
  // Builds what every renderer shares, in this order: the band and disc
  // textures, every per-fighter Texture object, the UI and flag textures, the GL
  // clear colour and the script texture slots (load_textures); the display lists
  // (build_display_lists); the fonts; the text overlay, chat cache, screen
  // copies, limb trails and flame systems. Needs a current GL context; runs again
  // for every renderer a video-mode change makes. When the fonts fail, writes
  // "Failed to load fonts" and a newline to stderr and exits with status 1.
  Render();
  // Releases nothing: the derived destructors call release() first, so that a
  // renderer is torn down while its own members still exist.
  virtual ~Render();

  Render(const Render &) = delete;
  Render &operator=(const Render &) = delete;

  // Renderer objects live on the counted heap (ALLOC_RENDER).
  static void *operator new(size_t size);
  static void operator delete(void *ptr);

  // clang-format off
  // ---- the slot table, in order ----
  // Stores fov and loads the perspective of that angle for the window's aspect
  // (options "width" / "height"), near 0.1, far 1000.
  virtual void set_fov(float degrees);
  // GL defaults once after the renderer is created: viewport, depth, culling,
  // field of view 50, blend function, the two lights.
  virtual void init_gl();
  // Completes the set-up; true when the renderer is usable. The base reports false.
  virtual bool init();
  virtual void deinit();
  virtual void begin_scene();
  virtual void end_scene();
  // Clears colour, depth and stencil, sets the base 3D state and the camera view.
  virtual void begin_frame();
  // Leaves the 3D frame: blending on, texturing off, lighting on.
  virtual void end_frame();
  // The wire cube, unlit in current_colour, at a body transform scaled per axis.
  virtual void draw_list_scaled(const float pos[3], const float scale[3], const float rot[12]);
  virtual void draw_capsule(const float pos[3], const float linvel[3], const float angvel[3],
                            const float rot[12], int type, float length, float radius,
                            Texture *texture, Texture *bump, int shine);
  virtual void draw_box(const float pos[3], const float linvel[3], const float angvel[3],
                        const float rot[12], const float sides[3], int type, Texture *texture,
                        Texture *bump, int shine);
  virtual void draw_sphere(const float pos[3], const float linvel[3], const float angvel[3],
                           const float rot[12], int type, float radius, Texture *texture,
                           Texture *bump, int shine);
  virtual void draw_capsule_now(const float pos[3], const float linvel[3], const float angvel[3],
                                const float rot[12], int type, float length, float radius,
                                Texture *texture, Texture *bump, int shine);
  virtual void draw_box_now(const float pos[3], const float linvel[3], const float angvel[3],
                            const float rot[12], const float sides[3], int type, Texture *texture,
                            Texture *bump, int shine);
  virtual void draw_sphere_now(const float pos[3], const float linvel[3], const float angvel[3],
                               const float rot[12], int type, float radius, Texture *texture,
                               Texture *bump, int shine);
  virtual void draw_line_3d(const float a[3], const float b[3], float width);
  virtual void draw_half_sphere(const float pos[3], const float rot[12], int type, int cap,
                                Texture *texture, float radius, Texture *bump);
  virtual void draw_ground_square(float x, float y, float z, float angle, float line_width,
                                  float side);
  virtual void draw_disk_3d(const float pos[3], int slices, int loops, int additive,
                            Texture *texture, float inner, float outer, float start, float sweep);
  virtual void add_floor_stain(const float pos[3], const float vel[3], const float colour[3],
                               const float random[16], float size);
  virtual void get_random_values(float out[16]);
  virtual void draw_drop_sphere(const double pos[3], const double vel[3], int drop, float radius);
  virtual void draw_blood_drop(const double pos[3], const double vel[3], int drop, float radius);
  virtual void begin_sprites();
  virtual void end_sprites();
  virtual void draw_disk(int slices, int loops, int additive, float x, float y, float inner,
                         float outer, float start, float sweep);
  virtual void draw_cylinder_shadowed(const float pos[3], const float rot[12], float length,
                                      float radius);
  virtual void apply_world_shader();
  virtual void clear_stains();
  virtual void flush_stains();
  // Sprite state (blending on, lighting off, material from current_colour) and
  // the current modelview into captured_modelview.
  virtual void capture_view();
  virtual void draw_sphere_at(float x, float y, float z, float size);
  // Pushes the modelview matrix and multiplies it by the body transform (rotation
  // read as three rows of a 3x4 layout, translation = pos).
  virtual void push_transform(const float pos[3], const float rot[12]);
  // A camera-facing square of the given radius at pos in current_colour, turned by
  // the view capture_view kept; lighting and texturing are the caller's sprite state.
  void draw_sprite_square(const double pos[3], float radius);
  // Front material from a colour: ambient min(1, 2.5 c), diffuse 0.425 c with
  // alpha a, grey specular 0.34, shininess 12.8.
  virtual void set_material(float r, float g, float b, float a);
  // As set_material with the ambient 2.5 c not clamped.
  virtual void set_material_alpha(float r, float g, float b, float a);
  // Ambient 0.5 c, diffuse 0.765 c, shininess 25.6: a tighter, brighter highlight.
  virtual void set_material_shiny(float r, float g, float b, float a);
  virtual void draw_triangle_at(const float pos[3], const float rot[12], const float a[3],
                                const float b[3], const float c[3], int filled);
  virtual void draw_triangle(const float a[3], const float b[3], const float c[3]);
  // Light 0 as a directional light from the camera eye's side.
  virtual void update_light();
  // Stores clear_colour and sets the GL clear colour (alpha 0).
  virtual void set_clear_color(float r, float g, float b);
  // Lights 0 and 1 at the fixed directions (1, 0.4, 1) and (-1, -0.4, -1).
  virtual void set_fixed_lights();
  // A small view into the window (origin: window pixels, y from the top, the
  // view's lower-left corner) looking at target from 3 units along -y; clears
  // depth and stencil there.
  virtual void set_avatar_view(const float origin[2], const float size[2], const float target[3]);
  // The same from an explicit eye.
  virtual void set_avatar_view_look_at(const float origin[2], const float size[2],
                                       const float eye[3], const float target[3]);
  // set_avatar_view in double precision.
  virtual void set_avatar_view_d(const double origin[2], const double size[2],
                                 const double target[3]);
  // Pushes the modelview and loads the square avatar perspective (50 degrees).
  virtual void begin_avatar_projection();
  // The main perspective again, the modelview popped, the full-window viewport.
  virtual void end_avatar_projection();
  virtual void draw_rect_outline(float x1, float y1, float x2, float y2);
  virtual void draw_framed_box(float x1, float y1, float x2, float y2);
  virtual void draw_quad(float x1, float y1, float x2, float y2);
  virtual void draw_line(float x1, float y1, float x2, float y2, float width);
  virtual void draw_joint_indicator(const double pos[3], const double rot[12], const float axis[3],
                                    float angle, float radius);
  // Stores highlight_colour only.
  virtual void set_highlight_color(float r, float g, float b);
  // current_colour = (r, g, b, 1) and the GL colour.
  virtual void set_color_rgb(float r, float g, float b);
  // current_colour = (r, g, b, a) and the GL colour.
  virtual void set_color(float r, float g, float b, float a);
  // current_colour = (r, g, b, kept alpha) and the GL colour.
  virtual void set_color_keep_alpha(float r, float g, float b);
  // Window position of a world point into out, y counted from the top of the
  // window; returns gluProject's result (GL_TRUE when the matrices were usable).
  // Inside a 2D pass it projects through the scene's view kept at its start
  // (render_keep_scene_view), so scripts' draw2d hooks find the world's points.
  virtual int project_to_screen(double out[3], float x, float y, float z);
  // The pick ray through window point (x, y), y from the top: the world points at
  // depth 0 and depth 1.
  virtual void unproject_ray(double near_point[3], double far_point[3], float x, float y);
  virtual void draw_hair_strand(const HairNode *nodes, const HairSlot *strand, int colour,
                                int fighter, int strand_index, float alpha,
                                HairHeadPosition head_pos, HairHeadRotation head_rot);
  virtual void draw_hair(const HairNode *nodes, const HairSlot *strands, int colour, int fighter,
                         int nodes_per_strand, float alpha, HairHeadPosition head_pos,
                         HairHeadRotation head_rot, int strand_count);
  virtual void reset_hair_list();
  virtual void build_custom_mesh(int fighter, int part, ObjModelSlot *model);
  // Whether fighter's part's mesh is what build_custom_mesh builds of slot now:
  // built from its model (the measure's serial; here all it depends on), and in a
  // renderer whose mesh follows how the model is worn, for that.
  virtual bool custom_mesh_built_for(int fighter, int part, const ObjModelSlot &slot) const;
  virtual void draw_custom_mesh(int fighter, int part, const float pos[3], const float rot[12],
                                const float scale[3], Texture *texture, bool transparent);
  virtual void draw_env_capsule(const float pos[3], const float linvel[3], const float angvel[3],
                                const float rot[12], int type, float length, float radius,
                                Texture *texture, Texture *bump, bool transparent, int shine);
  virtual void draw_env_box(const float pos[3], const float linvel[3], const float angvel[3],
                            const float rot[12], const float sides[3], int type, Texture *texture,
                            Texture *bump, bool transparent, int shine);
  virtual void draw_env_sphere(const float pos[3], const float linvel[3], const float angvel[3],
                               const float rot[12], int type, float radius, Texture *texture,
                               Texture *bump, bool transparent, int shine);
  virtual void draw_env_half_sphere(const float pos[3], const float rot[12], int type, int cap,
                                    Texture *texture, float radius, Texture *bump,
                                    bool transparent);
  // clang-format on
  // Where a 3D shape whose every point lies in the box lo..hi is drawn, pass by
  // pass (what a script's drawing is counted over), into *cover, emptied first.
  // Here the box's eight corners, drawn SHAPE_COVER_BASIC_DRAWS times; the shader
  // renderer adds the mirror image, the shadow volumes down to the floor and their
  // mirror images.
  virtual void shape_cover(const double lo[3], const double hi[3], ShapeCover *cover) const;
  // The same for a shape drawn as a shadow (type 1): here its planar shadow, the
  // box's corners flattened onto the floor along the fixed light
  // (push_shadow_matrix), drawn once; the shader renderer's casters are drawn
  // within its shape_cover.
  virtual void shadow_cover(const double lo[3], const double hi[3], ShapeCover *cover) const;
  // The base shape_cover.
  static void box_cover(const double lo[3], const double hi[3], ShapeCover *cover);
  // Whether fighter's hair is drawn as this renderer's finer meshes, in its every
  // pass, with "hairquality" at quality; here never: the plain tubes, drawn once.
  virtual bool draws_finer_hair(int fighter, int quality) const;
  // How this renderer draws a body-part model, pass by pass (what a script's change
  // to one is counted over, model_fill.h): here once, where it stands.
  virtual ModelPasses model_passes() const;
  // The triangles of fighter's part's model as this renderer last built its mesh
  // (build_custom_mesh), in their tree of boxes, when that mesh was built from the
  // model of serial (its measure's); null for any other model (the tree answers for
  // its own model alone: one the part no longer holds has none here), for a fighter
  // or part outside those it builds, for a renderer that counts none, or while the
  // tree is built beside the frames (building then true).
  const ModelFill *model_fill(int fighter, int part, long long serial, bool *building);
  // The box's eight corners into points, numbered by bits (bit 0: x hi, bit 1: y
  // hi, bit 2: z hi). Returns 8.
  static int box_corners(const double lo[3], const double hi[3], double (*points)[3]);

  // ---- shared, not virtual ----

  // Frees everything the constructor created, in this order: band and disc
  // textures, fonts, the twelve lists, every per-fighter Texture (pointers set to
  // null), the UI and flag textures, the script slots' GL textures, then the text
  // overlay, chat cache, screen copies, trails and flame systems. Called by the
  // derived destructors; a second call does nothing.
  void release();
  int get_drawn_frame() const { return drawn_frame; }
  void set_drawn_frame(int frame) { drawn_frame = frame; }
  float get_fov() const { return fov; }

  // Creates the band and disc textures, every per-fighter Texture object (none
  // loaded), the UI and flag textures (loaded from data/textures/), sets the GL
  // clear colour from clear_colour and re-creates the script slots' textures.
  void load_textures();
  // Computes the hemisphere tables and compiles the twelve lists, each with its
  // own glGenLists(1).
  void build_display_lists();
  // Deletes the twelve lists and builds them again.
  void rebuild_display_lists();
  // Uploads w x h 32-bit pixels as a mipmapped, repeating RGBA texture and returns
  // its new GL name. Byte 0 and byte 2 of every pixel are exchanged in the
  // caller's array first (B, G, R, A in, R, G, B, A uploaded).
  static unsigned upload_texture(unsigned char *pixels, int w, int h);

  // Lighting on, texturing off, render_set_material of current_colour, blending
  // on (with SRC_ALPHA, ONE_MINUS_SRC_ALPHA when the alpha is below 1).
  static void apply_color_material();
  // Flat shadow colour: lighting, texturing and blending off, GL colour 0.8 x
  // clear_colour with alpha 0.9, depth range 0..1.5 (GL clamps the far end to 1).
  static void begin_shadow();
  // Pushes the modelview and multiplies by the planar projection onto z = 0 along
  // (1, 0.4, 1), the direction of light 0: (x, y, z) -> (x - z, y - 0.4 z, 0).
  static void push_shadow_matrix();
  // The flat ring of draw_disk_3d, one body for both renderers: a quad strip of
  // slices pairs between the two radii, the texture repeating 16 times around.
  // unlit: lighting off and the GL colour (the fixed-function renderer), else the
  // material of the current colour (the shader renderer).
  void draw_ring_strip(const float pos[3], int slices, int additive, Texture *texture, float inner,
                       float outer, bool unlit);
  // One triangle (filled) or its outline, with the unit normal of (b - a) x (c - a).
  static void draw_triangle_immediate(const float a[3], const float b[3], const float c[3],
                                      int filled);

  // ---- what every renderer shares (published to the cosmetics code) ----

  Texture *head_frames[RENDER_FIGHTERS][HEAD_FRAMES] = {};
  Texture *body_textures[RENDER_FIGHTERS][RENDER_BODY_PARTS] = {};
  Texture *body_bump_textures[RENDER_FIGHTERS][RENDER_BODY_PARTS] = {};
  Texture *joint_textures[RENDER_FIGHTERS][RENDER_JOINTS] = {};
  Texture *joint_bump_textures[RENDER_FIGHTERS][RENDER_JOINTS] = {};
  Texture *two_tone_textures[RENDER_FIGHTERS] = {};
  Texture *icon_textures[RENDER_FIGHTERS] = {};
  Texture *clan_icon_textures[RENDER_FIGHTERS] = {};
  Texture *ground_textures[RENDER_FIGHTERS] = {};
  Texture *dq_textures[RENDER_FIGHTERS] = {};
  Texture *hair_textures[RENDER_FIGHTERS] = {};  // loaded by the hair objects
  Texture *object_textures[RENDER_FIGHTERS][RENDER_BODY_PARTS] = {};
  // Each model's triangles as build_custom_mesh built its mesh, what drawing it can
  // fill is counted over (model_fill.h), their tree built beside the frames from
  // the meshes a renderer hands over as it builds (put_on_fill); and the serial of
  // the model each mesh was last built from (0: none), which a renderer's
  // build_custom_mesh sets.
  ModelFillBuilds model_fills{RENDER_FIGHTERS * RENDER_BODY_PARTS};
  long long built_serials[RENDER_FIGHTERS][RENDER_BODY_PARTS] = {};
  // The slot of fighter's part in model_fills.
  static int fill_slot(int fighter, int part) { return fighter * RENDER_BODY_PARTS + part; }
  // Fighter's part's mesh just built from the model of serial: its tree started.
  void put_on_fill(int fighter, int part, FillMesh drawn, FillMesh shadow, long long serial);

  // 2 pi / cap_segments in radians, its cosine and sine (single precision).
  float segment_angle = 0.0f;
  float segment_cos = 0.0f;
  float segment_sin = 0.0f;
  // The unit hemisphere: ring r (0..2) at elevation 30 r degrees, point k (0..12)
  // at azimuth 30 k degrees from +x towards +y, entry 13 r + k; the cap_next_
  // tables hold the same point on ring r + 1 (ring 3 is the pole). Note the
  // order z, x, y of the second three.
  float cap_x[CAP_TABLE_SIZE] = {};
  float cap_y[CAP_TABLE_SIZE] = {};
  float cap_z[CAP_TABLE_SIZE] = {};
  float cap_next_z[CAP_TABLE_SIZE] = {};
  float cap_next_x[CAP_TABLE_SIZE] = {};
  float cap_next_y[CAP_TABLE_SIZE] = {};
  int sphere_subdivisions = 2;  // icosphere depth
  int cap_bands = 3;            // stored only: the mesh builder always builds three
  int cap_segments = 12;
  float captured_modelview[16] = {};
  unsigned band_texture = 0;  // 16 x 64, alpha rising across the middle rows
  unsigned disc_texture = 0;  // 128 x 128 opaque disc on clear
  // The built-in meshes, in this order.
  unsigned icosphere_list = 0;
  unsigned uv_sphere_list = 0;
  unsigned textured_sphere_list = 0;
  unsigned disc_list = 0;
  unsigned cap_disc_list = 0;
  unsigned ring_list = 0;
  unsigned flat_ring_list = 0;
  unsigned sprite_quad_list = 0;
  unsigned wire_cube_list = 0;
  unsigned capsule_body_list = 0;
  unsigned capsule_top_list = 0;
  unsigned capsule_bottom_list = 0;
  float fov = 50.0f;  // vertical field of view, degrees
  int drawn_frame = 0;

 private:
  bool released = false;
};

// The generated textures of a renderer. The band is 16 x 64 white, its alpha 127
// on rows 0-30, 131, 191, 251 on rows 31-33 and 255 above; the disc is 128 x 128
// white, opaque where (x - 63)(x - 64) + (y - 63)(y - 64) <= 4031, clear elsewhere.
void make_band_texture(Render *renderer);
void make_disc_texture(Render *renderer);
// Deletes one of them and sets its name to 0.
void delete_band_texture(Render *renderer);
void delete_disc_texture(Render *renderer);
// The icosphere triangles of (a, b, c) at depth: the triangle itself at depth 0,
// else four sub-triangles through the normalised midpoints (normal = position).
void subdivide_triangle(const float a[3], const float b[3], const float c[3], int depth);
// A closed cylinder of length along z centred at offset, in current_colour's material;
// two darker wedges on each cap show its turn.
void draw_cylinder_mesh(float length, float radius, float offset);
struct Vec3f;
// (x, y, z) over its single-precision length; (0, 0, 0) for the zero vector.
Vec3f vec3_normalized(float x, float y, float z);

struct BumpMesh;

// One cut of a half sphere, indexed by the cap argument of draw_half_sphere.
struct HalfSphereRow {
  int id;
  float shader_angles[2];  // radians; read only by the shader renderers
  double clip_plane[4];    // the kept half, in the unit sphere's own frame
  int cap_rotation[4];     // degrees, then the axis x, y, z of the flat cap
};
constexpr int HALF_SPHERE_CAPS = 4;
extern const HalfSphereRow half_sphere_table[HALF_SPHERE_CAPS];

// The fixed-function renderer, the floor of the renderer choice. Draws every
// shape at once through the display lists of Render, optionally with the DOT3
// bump meshes, and calls the scene passes back from begin_scene / end_scene.
// Every shape operation ends with lighting on; nothing here allocates while a
// frame is drawn.
class RenderBasic : public Render {
 public:
  // The shared resources of Render, the shadow texture values, no custom meshes.
  RenderBasic();
  // Deletes the custom OBJ lists, then releases what Render built.
  ~RenderBasic() override;
  // bump_mapping = the four DOT3 extensions exist and "bumpmapping" is on; then the
  // cube map and the three bump meshes. Without it and with "bodytextures" on,
  // "Extensions for bump mapping unsupported\n" on stderr. Always true.
  bool init() override;
  // Frees the cube map and the bump meshes (those that exist).
  void deinit() override;
  // The scene passes: fighters and objects, trails, hair and models, the floor
  // texture, the dojo and the disqualification rings.
  void begin_scene() override;
  // The blood drops when "blood" is on.
  void end_scene() override;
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
  // A null texture counts as not loaded; cap outside 0..3 draws nothing.
  void draw_half_sphere(const float pos[3], const float rot[12], int type, int cap,
                        Texture *texture, float radius, Texture *bump) override;
  void draw_ground_square(float x, float y, float z, float angle, float line_width,
                          float side) override;
  // A flat ring of slices quads (at most 255); slices below 1 draws nothing.
  void draw_disk_3d(const float pos[3], int slices, int loops, int additive, Texture *texture,
                    float inner, float outer, float start, float sweep) override;
  void draw_drop_sphere(const double pos[3], const double vel[3], int drop, float radius) override;
  void draw_blood_drop(const double pos[3], const double vel[3], int drop, float radius) override;
  void apply_world_shader() override;
  // Compiles the model's shapes into the list of (fighter, part), deleting the old
  // one. Corners with bad indices lose their normal or texture coordinate; a
  // triangle with a bad position index is skipped. A null model leaves no list.
  void build_custom_mesh(int fighter, int part, ObjModelSlot *model) override;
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
  // clang-format on

  // The floor shadow of a sphere at (x, y, z) of radius r: a 24-point ellipse
  // centred at (x - z, y - 0.4 z, 0).
  void draw_shadow_ellipse(float x, float y, float z, float r);
  // The capsule geometry alone (no other state changes).
  void draw_capsule_lists(float length, float radius);
  // Its two caps alone, at +-length/2 along z.
  void draw_capsule_caps(float length, float radius);
  void draw_icosphere_list();
  void draw_uv_sphere_list();
  void draw_textured_sphere_list();
  // What deinit does.
  void release_bump_meshes();

  bool bump_mapping = false;
  BumpMesh *bump_sphere = nullptr;  // owned, counted heap; null when not built
  BumpMesh *bump_box = nullptr;
  BumpMesh *bump_capsule = nullptr;
  int custom_mesh_lists[RENDER_FIGHTERS][RENDER_BODY_PARTS] = {};  // GL list names; 0 = none
  float shadow_tex_scale = 1.0f;
  float shadow_tex_offset_s = 0.5f;
  float shadow_tex_offset_t = 0.5f;

 private:
  void sheen_pass(const float pos[3], const float rot[12], int shape, float length, float radius,
                  const float sides[3], int type);
  void shadow_pass(const float pos[3], const float rot[12], int shape, float length, float radius,
                   const float sides[3]);
};

// The 2D passes keep the scene's viewport and matrices while their own projection
// is loaded (calls nest; the outermost keeps), and release them when they end.
void render_keep_scene_view();
void render_release_scene_view();
