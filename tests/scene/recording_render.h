// A renderer that draws nothing and logs every shape the scene hands it, with the
// colour current at that moment, so the scene tests can check who is drawn, in
// which pass, in which order, with which shape and colour. Its begin_scene and
// end_scene call the scene passes in the fixed-function renderer's order. Needs
// the GL window of GlTest (the Render constructor builds its textures).
#pragma once

#include <string>
#include <vector>

#include "render/render.h"

enum class Slot {
  Sphere,
  Box,
  Capsule,
  HalfSphere,
  EnvSphere,
  EnvBox,
  EnvCapsule,
  EnvHalfSphere,
  GroundSquare,
  Disk3d,
  BloodDrop,
  Line3d,
  CustomMesh,
  BeginScene,
  EndScene,
};

struct Call {
  Slot slot;
  int type = 0;
  int cap = -1;
  float radius = 0.0f;
  float length = 0.0f;
  float pos[3] = {};
  float sides[3] = {};
  float colour[4] = {};
  Texture *texture = nullptr;
  int slices = 0;
  float inner = 0.0f;
  float outer = 0.0f;
  float side = 0.0f;
  bool transparent = false;  // custom meshes: the pass flag

  bool is_shape() const {
    return slot == Slot::Sphere || slot == Slot::Box || slot == Slot::Capsule ||
           slot == Slot::HalfSphere;
  }
  bool is_env_shape() const {
    return slot == Slot::EnvSphere || slot == Slot::EnvBox || slot == Slot::EnvCapsule;
  }
};

// Every call of the renderer since the last clear.
extern std::vector<Call> recorded_calls;

class RecordingRender : public Render {
 public:
  ~RecordingRender() override;
  bool init() override { return true; }
  void begin_scene() override;
  void end_scene() override;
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
  void draw_ground_square(float x, float y, float z, float angle, float line_width,
                          float side) override;
  void draw_disk_3d(const float pos[3], int slices, int loops, int additive, Texture *texture,
                    float inner, float outer, float start, float sweep) override;
  void draw_blood_drop(const double pos[3], const double vel[3], int drop, float radius) override;
  void draw_line_3d(const float a[3], const float b[3], float width) override;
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
};

Render *make_recording_render();
