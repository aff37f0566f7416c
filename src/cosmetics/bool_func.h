// The object switch: two drawing strategies, indexed by the value of option "obj"
// (custom body-part models) or "hair", so that a pass draws models or hair only
// when its option is on. Entry 0 disables, entry 1 enables.
#pragma once

#include <ode/ode.h>

struct Player;

// How a body part is drawn, which the scene hands to draw_body_part: the plain part
// (its geometry at the pose) and the part's custom model at the pose.
struct BodyPartDrawers {
  void (*part)(dGeomID geom, const float position[3], const float rotation[12],
               const float sizes[3]);
  void (*model)(Player *player, int fighter, int part, const float position[3],
                const float rotation[12], const float sizes[3]);
};

// Asked before a body part's model is drawn in the fighter's pass, with where and
// how large it is drawn: false leaves that model out. Null draws every one.
using ModelGate = bool (*)(int fighter, int part, const float position[3], const float rotation[12],
                           const float scale[3]);

class BoolFunc {
 public:
  virtual ~BoolFunc() = default;
  // The fighter's custom models, each part's through gate; the disabling entry
  // draws nothing.
  virtual void draw_objects(int fighter, float alpha, ModelGate gate) = 0;
  // The fighter's hair; the disabling entry draws nothing.
  virtual void draw_hair(int fighter, float alpha) = 0;
  // One body part at a given pose (a ghost frame's) with the scene's drawers: the
  // plain part, and with the enabling entry the part's model too (the plain part
  // only when the model does not replace it). A null drawer draws nothing.
  virtual void draw_body_part(const BodyPartDrawers &draw, Player *player, int fighter, int part, float position[3],
                              float rotation[12], const float sizes[3], dGeomID geom) = 0;
};

class BoolFuncDisable : public BoolFunc {
 public:
  void draw_objects(int fighter, float alpha, ModelGate gate) override;
  void draw_hair(int fighter, float alpha) override;
  void draw_body_part(const BodyPartDrawers &draw, Player *player, int fighter, int part, float position[3],
                      float rotation[12], const float sizes[3], dGeomID geom) override;
};

// draw_objects draws every body part whose object id is set with its model at the
// body's pose, in the slot's colour (bruised with option "bruise", or blended 0.7
// toward a body colour a mod shows) and alpha times the pass's; draw_hair draws the
// fighter's hair object (fighters 0 and 1) at the head's frame with the fighter's 16
// hair slots and hair colour.
class BoolFuncEnable : public BoolFunc {
 public:
  void draw_objects(int fighter, float alpha, ModelGate gate) override;
  void draw_hair(int fighter, float alpha) override;
  void draw_body_part(const BodyPartDrawers &draw, Player *player, int fighter, int part, float position[3],
                      float rotation[12], const float sizes[3], dGeomID geom) override;
};

// A body-part model's scale when it is fitted to its part: a capped cylinder gives
// (radius, radius, length), a sphere its radius on all three axes, a box its side
// lengths (box_sides when given, such as a ghost frame's, else the geom's own);
// anything else, or no geom, (1, 1, 1).
void model_fitted_scale(dGeomID geom, const float box_sides[3], float scale[3]);
// The same scale for the geom's class at a body definition's sides (a capped
// cylinder's radius and length, a sphere's radius, a box's sides), as the body
// would have them: for charging a script what its scaling of a body adds.
void model_scale_at_sides(dGeomID geom, const float sides[3], float scale[3]);

// The two-entry strategy array; both null outside create/destroy.
extern BoolFunc *bool_funcs[2];
// Creates BoolFuncDisable into entry 0 and BoolFuncEnable into entry 1; called
// first thing in main.
void create_bool_funcs();
// Deletes both and nulls the entries; called last thing in main.
void destroy_bool_funcs();
