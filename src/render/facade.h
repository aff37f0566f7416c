// The renderer facade: the one renderer object, its choice at start-up and after a
// video-mode change, the frame driver, and one forwarding function per operation of
// Render, named after it with the prefix render_. Everything that draws calls these
// instead of naming a renderer class. Forwarders ending in _ode (or _d) take the
// physics engine's doubles and round each to the nearest float first.
//
// Main thread only. No facade function may be called while active_renderer is null
// (checked by an assert in debug builds).
#pragma once

#include "render/app_callbacks.h"
#include "render/draw_count.h"
#include "render/render.h"
#include "sim/customs.h"

// The renderer object, owned here: made by create_renderer, deleted by destroy_renderer.
extern Render *active_renderer;

// How create_renderer makes each candidate and hands its textures to the game: an
// upward table, since the renderer core does not link the classes derived from it.
// The shader library fills its two makers (register_renderer_makers); RenderBasic
// and publish_renderer_textures are the core's own. A kind without a maker (before
// the registration) is skipped as if its init had failed. Tests put recording
// classes here.
struct RendererFactory {
  Render *(*make_raytrace)();
  Render *(*make_shader)();
  Render *(*make_basic)();
  void (*publish)(Render *renderer);
};
extern RendererFactory renderer_factory;
// The factory as the renderer core starts: no shader makers, RenderBasic and
// publish_renderer_textures.
void reset_renderer_factory();
// The shader library hands its two renderer classes to the chain here
// (register_shader_renderers, render/shader/shader.h), the core's own makers
// beside them.
void register_renderer_makers(Render *(*make_raytrace)(), Render *(*make_shader)());

// Copies the new renderer's per-fighter texture objects into the tables through
// which the customisation code fills them (render/fighter_textures.h).
void publish_renderer_textures(Render *renderer);

// Chooses and builds active_renderer from the options "shaders" and "raytracing":
// ray-trace renderer, else shader renderer, else RenderBasic, each candidate
// constructed, stored, published and then initialised; one whose init fails is
// deleted and the chain goes on ("shaders" read again after each failure). The
// final RenderBasic stays even when its init fails. Returns the last init's result.
bool create_renderer();
// deinit, delete, active_renderer = null. Nothing when there is no renderer.
void destroy_renderer();
// One frame: begin_frame (unless minimised), the frame timer, the display callback
// (twice at "framerate" 30, the second time with drawing suppressed), end_frame
// and the drawn frame number (unless minimised). width and height are not read.
void render_frame(int width, int height, const AppCallbacks *callbacks, int no_draw);
// True only during the second, non-drawing display call of a frame at 30 fps.
bool render_is_suppressed();
void render_init_gl();

// ---- forwarders, in the order of the renderer's operations ----

void render_set_fov(float degrees);
void render_draw_capsule(const float pos[3], const float linvel[3], const float angvel[3],
                         const float rot[12], int type, float length, float radius,
                         Texture *texture, Texture *bump, int shine);
void render_draw_box(const float pos[3], const float linvel[3], const float angvel[3],
                     const float rot[12], const float sides[3], int type, Texture *texture,
                     Texture *bump, int shine);
void render_draw_sphere(const float pos[3], const float linvel[3], const float angvel[3],
                        const float rot[12], int type, float radius, Texture *texture,
                        Texture *bump, int shine);
void render_draw_capsule_now(const float pos[3], const float linvel[3], const float angvel[3],
                             const float rot[12], int type, float length, float radius,
                             Texture *texture, Texture *bump, int shine);
void render_draw_box_now(const float pos[3], const float linvel[3], const float angvel[3],
                         const float rot[12], const float sides[3], int type, Texture *texture,
                         Texture *bump, int shine);
void render_draw_sphere_now(const float pos[3], const float linvel[3], const float angvel[3],
                            const float rot[12], int type, float radius, Texture *texture,
                            Texture *bump, int shine);
// The width the driver is told for a line asked width pixels wide, the same for
// its count: within the range both the driver's aliased and smoothed lines take
// (its widest for a wider one); a width the driver refuses (zero, negative, NaN)
// draws its thinnest line, 1 pixel, as GL's own default width does, rather than
// whatever width GL last took.
float render_line_width(float width);
// A line of render_line_width(width), counted before it is drawn.
void render_draw_line_3d(const float a[3], const float b[3], float width);
void render_draw_half_sphere(const float pos[3], const float rot[12], int type, int cap,
                             Texture *texture, float radius, Texture *bump);
void render_draw_ground_square(float x, float y, float z, float angle, float line_width,
                               float side);
// Untextured: the operation gets a null texture.
// Where a 3D shape within the box lo..hi is drawn, pass by pass, by the renderer
// (Render::shape_cover; without a renderer the base renderer's cover).
void render_shape_cover(const double lo[3], const double hi[3], ShapeCover *cover);
// The same for a shape drawn as a shadow (Render::shadow_cover).
void render_shadow_cover(const double lo[3], const double hi[3], ShapeCover *cover);
void render_draw_disk_3d(const float pos[3], int slices, int loops, int additive, float inner,
                         float outer, float start, float sweep);
void render_draw_disk_3d_textured(const float pos[3], int slices, int loops, int additive,
                                  Texture *texture, float inner, float outer, float start,
                                  float sweep);
// Nothing while the window is minimised (render/window_state).
void render_add_floor_stain(const float pos[3], const float vel[3], const float colour[3],
                            const float random[16], float size);
void render_get_random_values(float out[16]);
// The simulation step's blood stains (sim_events: a stain's shape and the stain
// drawn), installed at start-up; without a renderer (a headless run) nothing is
// drawn and the shape is left as it was. Also the downloads' texture check
// and model checks (download_checks: downloaded_texture_readable,
// downloaded_model_refusal), and the walk over the model slots' marks
// (guest_write_hooks.body_models).
void install_render_listeners();
void render_draw_drop_sphere(const double pos[3], const double vel[3], int drop, float radius);
void render_draw_blood_drop(const double pos[3], const double vel[3], int drop, float radius);
void render_begin_sprites();
void render_end_sprites();
void render_draw_disk(int slices, int loops, int additive, float x, float y, float inner,
                      float outer, float start, float sweep);
void render_draw_cylinder_shadowed(const float pos[3], const float rot[12], float length,
                                   float radius);
void render_flush_stains();
void render_capture_view();
void render_draw_sphere_at(float x, float y, float z, float size);
void render_push_transform(const float pos[3], const float rot[12]);
void render_set_material(float r, float g, float b, float a);
void render_set_material_alpha(float r, float g, float b, float a);
void render_set_material_shiny(float r, float g, float b, float a);
void render_draw_triangle_at(const float pos[3], const float rot[12], const float a[3],
                             const float b[3], const float c[3], int filled);
void render_draw_triangle(const float a[3], const float b[3], const float c[3]);
void render_set_clear_color(float r, float g, float b);
void render_set_clear_color_v(const float rgb[3]);
// Hands changed world-shader settings to the renderer (the shader renderer remakes
// its sky and sun, every renderer picks the screen's text colours). Unlike the other
// forwarders it may be called without a renderer, and then does nothing.
void render_apply_world_shader();
void render_set_avatar_view(const float origin[2], const float size[2], const float target[3]);
void render_set_avatar_view_look_at(const float origin[2], const float size[2], const float eye[3],
                                    const float target[3]);
void render_set_avatar_view_d(const double origin[2], const double size[2],
                              const double target[3]);
void render_begin_avatar_projection();
void render_end_avatar_projection();
void render_draw_rect_outline(float x1, float y1, float x2, float y2);
void render_draw_framed_box(float x1, float y1, float x2, float y2);
// Two opposite corners, not a corner and a size.
void render_draw_quad(float x1, float y1, float x2, float y2);
// A smoothed line of render_line_width(width), counted before it is drawn.
void render_draw_line(float x1, float y1, float x2, float y2, float width);
void render_draw_joint_indicator(const double pos[3], const double rot[12], const float axis[3],
                                 float angle, float radius);
void render_set_color_rgb(float r, float g, float b);
void render_set_color(float r, float g, float b, float a);
void render_set_color_keep_alpha(float r, float g, float b);
int render_project_to_screen(double out[3], float x, float y, float z);
void render_unproject_ray(double near_point[3], double far_point[3], float x, float y);
void render_draw_hair_strand(const HairNode *nodes, const HairSlot *strand, int colour,
                             int fighter, int strand_index, float alpha,
                             HairHeadPosition head_pos, HairHeadRotation head_rot);
// The hair count comes sixth here, after the three ints; the operation takes it last.
void render_draw_hair(const HairNode *nodes, const HairSlot *strands, int colour, int fighter,
                      int nodes_per_strand, int strand_count, float alpha,
                      HairHeadPosition head_pos, HairHeadRotation head_rot);
void render_reset_hair_list();
// Whether the renderer draws fighter's hair as its finer meshes, in each of its
// passes (the mirror image, the shadows), with "hairquality" at quality; else its
// plain tubes are drawn once by the fixed-function calls.
bool render_hair_finer(int fighter, int quality);
// What drawing one strand from the head through its own nodes (at most
// nodes_per_strand) asks of the driver, as render_draw_hair counts it with counting
// on: a surface swept from the head through its nodes, within the box around them
// grown by its largest radius (a strand hanging from the head is a tall thin box,
// not the ball around it), its area the sides' (2 pi r a segment's length) and the
// two caps at that radius; in the renderer's every pass when finer, else in the
// fixed-function calls'. Zero for a strand of no sides. Counting on or off.
RenderDrawn render_hair_strand_ask(const HairNode *nodes, int nodes_per_strand, const HairSlot *strand,
                                   const float head[3], bool finer);
void render_build_custom_mesh(int fighter, int part, ObjModelSlot *model);
void render_draw_custom_mesh(int fighter, int part, const float pos[3], const float rot[12],
                             const float scale[3], Texture *texture, bool transparent);
// The measure of a model as loaded (sim/customs.h), with a serial of its own:
// all 0 for none.
ModelMeasure render_model_measure(const ObjShapeList *shapes);
// What drawing a model of that measure as fighter's part at the pose and scale
// asks of the driver, as render_draw_custom_mesh counts it with counting on: the
// bound from its reach and area (render_model_ask), and where that passes the
// window and the renderer holds the part's mesh built from that very model (its
// measure's serial), no more than the renderer's every triangle can fill in each
// of its passes (Render::model_fill). Counting on or off.
RenderDrawn render_custom_mesh_ask(int fighter, int part, const ModelMeasure &m, const float pos[3],
                                   const float rot[12], const float scale[3]);
// What drawing a model of that measure at the pose and scale asked of the driver
// that is certainly no longer drawn once the part holds another model in its place:
// its draw calls and vertices, as render_custom_mesh_ask counts them (its triangles
// in each pass, whatever the pose), and none of its pixels. Its reach and area
// bound what it filled from above only, and the renderer keeps no tree of a model
// it no longer holds (Render::model_fill); subtracted as what the part drew, a
// bound from above let a replacement near the eye (within the old model's reach,
// where the bound takes every triangle over the window) pay nothing whatever it
// drew. Counted so, a replacement pays at least what it adds.
RenderDrawn render_custom_mesh_gone(const ModelMeasure &m, const float pos[3], const float rot[12],
                                    const float scale[3]);
// What drawing that model at scale asks beyond drawing the same model at
// was_scale, the same pose, figure by figure (none below 0): where the model at
// scale is counted over the renderer's triangles, both are counted over the same
// boxes in one walk (ModelFill::change_pixels), so that the difference is of like
// figures whatever the frame's boxes left; while their tree is built beside the
// frames, the model at scale whole by its reach and area (an upper bound of what
// the change adds); else each by render_custom_mesh_ask.
RenderDrawn render_custom_mesh_change(int fighter, int part, const ModelMeasure &m, const float pos[3],
                                      const float rot[12], const float scale[3], const float was_scale[3]);
void render_draw_env_capsule(const float pos[3], const float linvel[3], const float angvel[3],
                             const float rot[12], int type, float length, float radius,
                             Texture *texture, Texture *bump, bool transparent, int shine);
void render_draw_env_box(const float pos[3], const float linvel[3], const float angvel[3],
                         const float rot[12], const float sides[3], int type, Texture *texture,
                         Texture *bump, bool transparent, int shine);
void render_draw_env_sphere(const float pos[3], const float linvel[3], const float angvel[3],
                            const float rot[12], int type, float radius, Texture *texture,
                            Texture *bump, bool transparent, int shine);
void render_draw_env_half_sphere(const float pos[3], const float rot[12], int type, int cap,
                                 Texture *texture, float radius, Texture *bump, bool transparent);

// ---- forwarders of physics data (doubles rounded to the nearest float) ----

void render_draw_box_ode(const double pos[3], const double linvel[3], const double angvel[3],
                         const double rot[12], const double sides[3], int type, Texture *texture,
                         Texture *bump, int shine);
void render_draw_capsule_ode(const double pos[3], const double linvel[3], const double angvel[3],
                             const double rot[12], int type, float length, float radius,
                             Texture *texture, Texture *bump, int shine);
void render_draw_sphere_ode(const double pos[3], const double linvel[3], const double angvel[3],
                            const double rot[12], int type, float radius, Texture *texture,
                            Texture *bump, int shine);
void render_draw_box_now_ode(const double pos[3], const double linvel[3], const double angvel[3],
                             const double rot[12], const double sides[3], int type,
                             Texture *texture, Texture *bump, int shine);
void render_draw_capsule_now_ode(const double pos[3], const double linvel[3],
                                 const double angvel[3], const double rot[12], int type,
                                 float length, float radius, Texture *texture, Texture *bump,
                                 int shine);
void render_draw_sphere_now_ode(const double pos[3], const double linvel[3],
                                const double angvel[3], const double rot[12], int type,
                                float radius, Texture *texture, Texture *bump, int shine);
void render_draw_env_box_ode(const double pos[3], const double linvel[3], const double angvel[3],
                             const double rot[12], const double sides[3], int type,
                             Texture *texture, Texture *bump, bool transparent, int shine);
void render_draw_env_capsule_ode(const double pos[3], const double linvel[3],
                                 const double angvel[3], const double rot[12], int type,
                                 float length, float radius, Texture *texture, Texture *bump,
                                 bool transparent, int shine);
void render_draw_env_sphere_ode(const double pos[3], const double linvel[3],
                                const double angvel[3], const double rot[12], int type,
                                float radius, Texture *texture, Texture *bump, bool transparent,
                                int shine);
void render_draw_half_sphere_ode(const double pos[3], const double rot[12], int type, int cap,
                                 Texture *texture, float radius, Texture *bump);
void render_draw_env_half_sphere_ode(const double pos[3], const double rot[12], int type, int cap,
                                     Texture *texture, float radius, Texture *bump,
                                     bool transparent);
void render_draw_triangle_at_ode(const double pos[3], const double rot[12], const float a[3],
                                 const float b[3], const float c[3], int filled);
void render_draw_cylinder_shadowed_ode(const double pos[3], const double rot[12], float length,
                                       float radius);
// Always one pixel wide.
void render_draw_line_3d_d(const double a[3], const double b[3]);
// Nothing while the window is minimised, as render_add_floor_stain.
void render_add_floor_stain_d(const double pos[3], const double vel[3], const float colour[3],
                              const float random[16], float size);

// ---- user-interface textures (row 0..6 of ui_texture_table) ----
// A row outside 0..6, or one whose texture does not exist, draws nothing.

// Texture::draw_2d at (x, y), scale 1.
void draw_ui_texture(int row, float x, float y);
// Texture::draw_2d_plain at (x, y).
void draw_ui_texture_at(int row, float x, float y);
// Texture::draw_2d with the same scale on both axes.
void draw_ui_texture_scaled(int row, float x, float y, float scale);
// Texture::draw_decal at (x, y, z), scale 1.
void draw_ui_texture_3d(int row, bool multiply, float x, float y, float z);
// False for a row outside 0..6 too.
bool ui_texture_loaded(int row);
