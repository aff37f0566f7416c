// Limb trails: each of fighters 0 and 1 drags four ribbons behind its limbs (left
// arm, right arm, left leg, right leg). A ribbon is a strip of independent quads
// spanned between the limb's tip body (hand or foot) and root body (triceps or lower
// leg); every simulated frame in which the limb moved adds one quad between the
// previous and the current positions, and older quads fade and expire after the
// trail's life. A trail is plain, in the fighter's TRAILCOL colour, or textured with
// custom/<name>/trail_<limb>.tga, chosen by TEXTRAIL.
//
// The trails live as long as the renderer object: its constructor creates them and
// its release deletes them (renderer_events.create_effects / destroy_effects), so a
// video-mode change rebuilds them empty. Fighters 2 and 3 have none. Main thread only.
#pragma once

#include <cstddef>

#include "sim/records.h"

struct Texture;

constexpr int TRAIL_FIGHTERS = 2;
constexpr int TRAIL_LIMBS = 4;
constexpr int TRAIL_CAPACITY = 256;  // quads per trail
constexpr int TRAIL_LIFE = 50;       // frames a new quad lives
constexpr int SHOP_TRAIL_LIFE = 300;

// One corner as GL reads it: colour at byte 0, texture coordinate at 16, position at 24.
struct TrailVertex {
  float r, g, b, a;
  float u, v;
  float x, y, z;
};
static_assert(sizeof(TrailVertex) == 36 && offsetof(TrailVertex, u) == 16 &&
                  offsetof(TrailVertex, x) == 24,
              "the trail's vertex array is drawn with these offsets");

// One quad: corners 0 and 1 at the new tip and root, 2 and 3 at the old root and tip.
struct TrailSegment {
  TrailVertex corner[4];
  int life_left;  // frames the quad still lives; 0 = free
  bool guest;     // a script's (add_trail_particle), drawn at the scripts' expense
};

// One limb trail. The segments, the free stack and the vertex array are allocated
// once (on the counted heap, ALLOC_RENDER); adding and aging allocate nothing.
class TrailBuffer {
 public:
  // Nothing allocated; capacity, live count and life 0.
  TrailBuffer() = default;
  // Disabled, white, untextured, empty.
  TrailBuffer(int capacity, int life);
  ~TrailBuffer();
  TrailBuffer(const TrailBuffer &) = delete;
  TrailBuffer &operator=(const TrailBuffer &) = delete;

  // Stores both values, (re)allocates the arrays with every vertex white, opaque,
  // at (0, 0, 0) with uv (0, 0), then clears.
  void allocate(int capacity, int life);
  // Every quad freed (segment 0 handed out first, then 1, 2 ...), nothing drawn,
  // the last positions forgotten, shown again, no script's quad left (the mark
  // cleared). The running u, enabled, colours, life and texture stay.
  void clear();
  // A quad from the last (tip, root) to these, unless the trail is full or off, this
  // is the first call since a clear, or both ends moved less than 0.01. Added in a
  // script's call (options/guest_writes.h), by whatever route, it is the script's:
  // the trail takes the script's mark, and the quad is drawn at the scripts'
  // expense. The game's own quads (update_trails) leave the mark as it is.
  void add_segment(const float tip[3], const float root[3]);
  // frames off every live quad; expired quads are freed, the others fade (textured:
  // the distance to 1.00001 grows by half; plain: frames / life) and are copied in
  // segment order into the vertex array that draw uses.
  void age(int frames);
  // The vertex array as GL quads, when at least two are live and the trail is
  // enabled and shown. Sets and restores its own GL state (see trails.cpp).
  void draw() const;
  // A script's quads drawn at the scripts' expense (script/lua/lua_guest_shapes.h):
  // with the renderer's count on, each counts its corners' box before the trail is
  // drawn, and the one refused, with every quad of a script's after it, is freed.
  void count_guest_segments();
  // Every quad of a script's freed.
  void drop_guest_segments();
  void free_segment(int index);
  void forget_last() { has_last_ = false; }
  void set_texture(Texture *t) { texture = t; }
  void set_colours(const float tip[4], const float root[4]);
  void get_colours(float tip[4], float root[4]) const;
  // r, g, b into every vertex of the vertex array, alpha kept; the segments keep
  // their colours, so the next aging pass brings them back.
  void recolour(float r, float g, float b);

  // What draws the quads (read-only outside: add_segment, age and the clears are
  // their only writers, so a script's quad is always marked as the script's).
  const TrailSegment *segments() const { return segments_; }
  const TrailVertex *vertices() const { return vertices_; }
  int live_count() const { return live_count_; }  // quads in the vertex array
  bool has_last() const { return has_last_; }
  const float *last_tip() const { return last_tip_; }
  float tex_u() const { return tex_u_; }
  // The free segments' stack, top at free_count() - 1.
  const int *free_list() const { return free_list_; }
  int free_count() const { return free_count_; }

  int capacity = 0;
  int life = 0;
  bool enabled = false;
  float colour_tip[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float colour_root[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  Texture *texture = nullptr;  // not owned; null = plain colour
  bool shown = true;           // scripts hide a trail; clear shows it again
  // A script's mark once a script's call added a quad (options/guest_writes.h),
  // until the trail is cleared or a stop drops the script's quads.
  GuestMark guest_mark = GUEST_MARK_NONE;

 private:
  int live_count_ = 0;
  TrailSegment *segments_ = nullptr;
  TrailVertex *vertices_ = nullptr;  // capacity x 4
  float tex_u_ = 0.0f;               // only grows, across clears
  float last_tip_[3] = {};
  float last_root_[3] = {};
  int free_count_ = 0;
  int *free_list_ = nullptr;  // stack of free segment indices, top at free_count_ - 1
  bool has_last_ = false;

  void release_arrays();
  // The live quads copied in segment order into the vertex array.
  void pack();
};

// The trails by fighter and limb, and their texture objects; null while no renderer
// exists.
extern TrailBuffer *limb_trails[TRAIL_FIGHTERS][TRAIL_LIMBS];
extern Texture *limb_trail_textures[TRAIL_FIGHTERS][TRAIL_LIMBS];
// "l_arm", "r_arm", "l_leg", "r_leg".
extern const char *const trail_limb_names[TRAIL_LIMBS];
// The (tip body, root body) of each limb.
extern const int trail_limb_bodies[TRAIL_LIMBS][2];

// The eight trails (capacity 256, life 50) with a texture object each (needs the GL
// context); deleted again, textures released, by destroy_trails.
void create_trails();
void destroy_trails();
// Every trail cleared (new game, restart).
void reset_trails();
// One simulated frame: for fighters 0 and 1 while they are in the game, each limb
// adds its quad from the tip and root bodies' positions, then ages by one frame.
// The game's own quads, also in a frame a script steps.
void update_trails();
// visit on every trail's mark, with the applier that drops a script's quads
// (guest_write_hooks.trails, install_cosmetics_listeners).
void trails_guest_marks(GuestVisit visit);
// The trails of fighters 0 and 1 while they are in the game, limbs in order.
void draw_trails();

// Colour or picture for the fighter's four trails from its TRAILCOL and TEXTRAIL:
// TEXTRAIL 1 or a picture that does not load gives the TRAILCOL colour (tip alpha
// 0.6, root 0.15), colour 0 switches the trail off; a loaded picture gives white
// opaque corners and the texture, whatever TRAILCOL holds. Nothing for a fighter
// without trails or before the trails exist.
void apply_trail_customs(int fighter);
// Loads "<folder>/<name>/trail_<limb>.tga" into the trail's texture object. 1 when
// there is no texture object, the name may not be a folder name (is_safe_path) or
// the load fails (the picture is read through the file policy: one that leads out
// of the game folder does not load); 0 when loaded.
int load_trail_texture(int fighter, int limb, const char *name, const char *folder);

// The shop scene: each of fighter 0's trails that is off is switched on in white
// fading to 0.55 alpha; the four lives are saved and set to 300 frames.
void light_shop_trails();
// Puts back the four lives light_shop_trails saved; nothing before it has saved any.
void restore_trail_settings();

// A fighter's trail choices of its customisation record: TRAILCOL (colour_table rows,
// 0 = no trail) and TEXTRAIL (1 = plain colour, 0 = the fighter's picture), four
// entries each in limb order. Null for an index outside 0..3.
int *trail_colours(int fighter);
int *trail_texture_flags(int fighter);
