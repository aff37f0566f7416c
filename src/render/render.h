// The renderer base class and the fixed-function renderer. Every drawing call of
// the game reaches one object of a class derived from Render through the facade
// (render/facade.h); nothing outside the renderer code names these classes.
//
// The slot table below is the whole interface: its order and signatures stay as
// they are while the bodies fill in. The frame, projection, colour and picking
// operations are real; the shapes, sprites, 2D primitives, meshes and hair are
// empty defaults until the fixed-function drawing is written.
#pragma once

#include <cstddef>

struct Texture;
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

// What the renderer needs of the application. The application fills these before
// it creates a renderer; a null entry means "nothing to do" (tests and tools run
// without fonts or a frame clock). Whether the window is minimised comes from
// sim_hooks.window_is_minimized, which the application fills for the core anyway.
struct RenderHooks {
  // Opens the four font slots; non-zero on failure (the renderer then ends the
  // process with "Failed to load fonts").
  int (*init_fonts)();
  // Closes the font slots.
  void (*free_fonts)();
  // Advances the frame clock once per drawn frame.
  void (*update_frame_timer)();
};

extern RenderHooks render_hooks;

// ---- user-interface textures ----

constexpr int UI_TEXTURE_ROWS = 7;
constexpr int UI_TEXTURE_EMPTY = 6;  // the row without a name: a never-loaded texture

// One row of ui_texture_table. The texture is created by each new renderer and
// deleted with it; the id counts from 1 and is carried for the GUI skin code.
struct UiTextureRow {
  const char *folder;  // folder under data/textures/, "" for the game's own files
  const char *name;    // null for the empty row
  Texture *texture;
  int id;
};

// Rows: "splatt1", "logo", "background", "header", "indicator", "av_shadow",
// and the empty texture that shapes without an image are given.
extern UiTextureRow ui_texture_table[UI_TEXTURE_ROWS];

// ---- the renderer classes ----

class Render {
 public:
  // Builds what every renderer shares: the user-interface textures (rows 0-5
  // loaded from data/textures/, row 6 empty), the GL clear colour, then the
  // fonts. Needs a current GL context. When the fonts fail, writes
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
  virtual void capture_view();
  virtual void draw_sphere_at(float x, float y, float z, float size);
  // Pushes the modelview matrix and multiplies it by the body transform (rotation
  // read as three rows of a 3x4 layout, translation = pos).
  virtual void push_transform(const float pos[3], const float rot[12]);
  virtual void set_material(float r, float g, float b, float a);
  virtual void set_material_alpha(float r, float g, float b, float a);
  virtual void set_material_shiny(float r, float g, float b, float a);
  virtual void draw_triangle_at(const float pos[3], const float rot[12], const float a[3],
                                const float b[3], const float c[3], int filled);
  virtual void draw_triangle(const float a[3], const float b[3], const float c[3]);
  // Light 0 as a directional light from the camera eye's side.
  virtual void update_light();
  // Stores clear_colour and sets the GL clear colour (alpha 0).
  virtual void set_clear_color(float r, float g, float b);
  virtual void set_fixed_lights();
  virtual void set_avatar_view(const float origin[2], const float size[2], const float target[3]);
  virtual void set_avatar_view_look_at(const float origin[2], const float size[2],
                                       const float eye[3], const float target[3]);
  virtual void set_avatar_view_d(const double origin[2], const double size[2],
                                 const double target[3]);
  virtual void begin_avatar_projection();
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

  // ---- shared, not virtual ----

  // Frees what the constructor created (UI textures, fonts). Called by the derived
  // destructors; safe to call twice.
  void release();
  int get_drawn_frame() const { return drawn_frame; }
  void set_drawn_frame(int frame) { drawn_frame = frame; }
  float get_fov() const { return fov; }

 protected:
  float fov = 50.0f;
  int drawn_frame = 0;

 private:
  void load_textures();
  bool released = false;
};

// The fixed-function renderer, the floor of the renderer choice.
class RenderBasic : public Render {
 public:
  RenderBasic() = default;
  ~RenderBasic() override;
  // Always usable.
  bool init() override;
};
