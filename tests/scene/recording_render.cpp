/*
 * Turns the scene's draw calls into entries of one global list, in the order they are made. A
 * helper fills in the slot, position and current colour; each override then adds some of its
 * arguments and leaves the other fields at their defaults. Starting a scene runs the scene passes
 * from here, so the shapes they draw land after the opening mark. Nothing here empties the list,
 * so a reader clears it before the calls it wants to check.
 */
#include "scene/recording_render.h"

#include "options/options.h"
#include "scene/screens.h"
#include "scene/scene.h"
#include "sim/game_state.h"
#include "sim/rules.h"

std::vector<Call> recorded_calls;

namespace {

// The colour is copied now because later draws may change current_colour. A null pos, as the scene
// marks pass, leaves the position at zero.
Call make(Slot slot, const float pos[3]) {
  Call c;
  c.slot = slot;
  if (pos)
    for (int i = 0; i < 3; i++) c.pos[i] = pos[i];
  for (int i = 0; i < 4; i++) c.colour[i] = current_colour[i];
  return c;
}

}  // namespace

// Runs release() while the object is still a RecordingRender, before the base destructor.
RecordingRender::~RecordingRender() { release(); }

Render *make_recording_render() { return new RecordingRender(); }

// The fixed-function renderer's pass order.
void RecordingRender::begin_scene() {
  // Must stay the first entry: the fixture's scene_pass() drops it by copying from begin() + 1.
  recorded_calls.push_back(make(Slot::BeginScene, nullptr));
  GameState *gs = get_game_state();
  draw_fighters_and_objects(gs);
  selected_object_pose(gs);
  draw_trails_and_particles();
  draw_players_hair_and_models(1, 1);
  const ScreenRow *game = screen_row(SCREEN_GAME);
  // The row pointer is tested before runs_game is read, so a missing game screen just means no
  // ground texture.
  if (option_value(OPTION_FLOORTEXTURE) && game && game->runs_game) draw_ground_texture();
  draw_dojo(get_rules());
  draw_dq_markers(gs);
}

void RecordingRender::end_scene() {
  // Drawn before the mark, so the drops fall inside the scene. scene_pass() calls only
  // begin_scene, so its result lacks them.
  if (option_value(OPTION_BLOOD)) draw_blood_drops();
  recorded_calls.push_back(make(Slot::EndScene, nullptr));
}

// Velocities, rotation, bump texture and shine are not kept. The texture is stored as a bare
// pointer, good for identity checks but not keeping the texture alive.
void RecordingRender::draw_capsule(const float pos[3], const float *, const float *,
                                   const float *, int type, float length, float radius,
                                   Texture *texture, Texture *, int) {
  Call c = make(Slot::Capsule, pos);
  c.type = type;
  c.length = length;
  c.radius = radius;
  c.texture = texture;
  recorded_calls.push_back(c);
}

void RecordingRender::draw_box(const float pos[3], const float *, const float *, const float *,
                               const float sides[3], int type, Texture *texture, Texture *, int) {
  Call c = make(Slot::Box, pos);
  c.type = type;
  for (int i = 0; i < 3; i++) c.sides[i] = sides[i];
  c.texture = texture;
  recorded_calls.push_back(c);
}

void RecordingRender::draw_sphere(const float pos[3], const float *, const float *,
                                  const float *, int type, float radius, Texture *texture,
                                  Texture *, int) {
  Call c = make(Slot::Sphere, pos);
  c.type = type;
  c.radius = radius;
  c.texture = texture;
  recorded_calls.push_back(c);
}

// Shapes that have no cap keep the default -1, which tells them from cap 0.
void RecordingRender::draw_half_sphere(const float pos[3], const float *, int type, int cap,
                                       Texture *texture, float radius, Texture *) {
  Call c = make(Slot::HalfSphere, pos);
  c.type = type;
  c.cap = cap;
  c.radius = radius;
  c.texture = texture;
  recorded_calls.push_back(c);
}

void RecordingRender::draw_ground_square(float x, float y, float z, float, float, float side) {
  // Packed into an array because make() takes a pointer; angle and line width are dropped.
  const float p[3] = {x, y, z};
  Call c = make(Slot::GroundSquare, p);
  c.side = side;
  recorded_calls.push_back(c);
}

void RecordingRender::draw_disk_3d(const float pos[3], int slices, int, int, Texture *texture,
                                   float inner, float outer, float, float) {
  Call c = make(Slot::Disk3d, pos);
  c.slices = slices;
  c.texture = texture;
  c.inner = inner;
  c.outer = outer;
  recorded_calls.push_back(c);
}

void RecordingRender::draw_blood_drop(const double pos[3], const double *, int, float radius) {
  // Narrowed to float, so compare with a tolerance, as near_point does, rather than exactly.
  const float p[3] = {static_cast<float>(pos[0]), static_cast<float>(pos[1]),
                      static_cast<float>(pos[2])};
  Call c = make(Slot::BloodDrop, p);
  c.radius = radius;
  recorded_calls.push_back(c);
}

void RecordingRender::draw_line_3d(const float a[3], const float b[3], float) {
  Call c = make(Slot::Line3d, a);
  // sides holds the far end itself, not an extent: a line from (1,0,0) to (1,0,2) stores {1,0,2},
  // not {0,0,2}.
  for (int i = 0; i < 3; i++) c.sides[i] = b[i];
  recorded_calls.push_back(c);
}

// Reuses cap for the part and sides for the scale. The fighter index is not kept, so equal parts
// of two fighters differ only by such things as position, colour or texture.
void RecordingRender::draw_custom_mesh(int, int part, const float pos[3], const float *,
                                       const float scale[3], Texture *texture, bool transparent) {
  Call c = make(Slot::CustomMesh, pos);
  c.cap = part;
  c.transparent = transparent;
  for (int i = 0; i < 3; i++) c.sides[i] = scale[i];
  c.texture = texture;
  recorded_calls.push_back(c);
}

// Has its own slot, so is_env_shape() accepts it and is_shape() does not. The transparent argument
// is not recorded: the field stays false even when true is passed.
void RecordingRender::draw_env_capsule(const float pos[3], const float *, const float *,
                                       const float *, int type, float length, float radius,
                                       Texture *texture, Texture *, bool, int) {
  Call c = make(Slot::EnvCapsule, pos);
  c.type = type;
  c.length = length;
  c.radius = radius;
  c.texture = texture;
  recorded_calls.push_back(c);
}

// As with the capsule, the pass flag is dropped; the three side lengths are copied by value.
void RecordingRender::draw_env_box(const float pos[3], const float *, const float *,
                                   const float *, const float sides[3], int type,
                                   Texture *texture, Texture *, bool, int) {
  Call c = make(Slot::EnvBox, pos);
  c.type = type;
  for (int i = 0; i < 3; i++) c.sides[i] = sides[i];
  c.texture = texture;
  recorded_calls.push_back(c);
}

// Only the radius gives the size here; length and sides stay zero.
void RecordingRender::draw_env_sphere(const float pos[3], const float *, const float *,
                                      const float *, int type, float radius, Texture *texture,
                                      Texture *, bool, int) {
  Call c = make(Slot::EnvSphere, pos);
  c.type = type;
  c.radius = radius;
  c.texture = texture;
  recorded_calls.push_back(c);
}
