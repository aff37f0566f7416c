// Cosmetics and effects, placeholder. The real subsystem (customisation files,
// belts and money, applying customisations, hair simulation and drawing, flames,
// limb trails, body-part models and the drawing strategies) replaces this file.
// Until then fighters wear nothing extra: hair and trails stay still, the drawing
// strategies draw nothing and every fighter has the first belt.
#pragma once

#include <ode/ode.h>

struct Player;

// ---- drawing strategies ----

// The switch between drawing models and hair or not: entry 0 disables, entry 1
// enables, indexed by the value of option "obj" or "hair".
class BoolFunc {
 public:
  virtual ~BoolFunc() = default;
  virtual void draw_objects(int fighter, float alpha) = 0;
  virtual void draw_hair(int fighter, float alpha) = 0;
  virtual void draw_body_part(Player *player, int fighter, int part, float position[3],
                              float rotation[12], const float sizes[3], dGeomID geom) = 0;
};

class BoolFuncDisable : public BoolFunc {
 public:
  void draw_objects(int fighter, float alpha) override;
  void draw_hair(int fighter, float alpha) override;
  void draw_body_part(Player *player, int fighter, int part, float position[3],
                      float rotation[12], const float sizes[3], dGeomID geom) override;
};

class BoolFuncEnable : public BoolFunc {
 public:
  void draw_objects(int fighter, float alpha) override;
  void draw_hair(int fighter, float alpha) override;
  void draw_body_part(Player *player, int fighter, int part, float position[3],
                      float rotation[12], const float sizes[3], dGeomID geom) override;
};

// The two-entry strategy array; both null outside create/destroy.
extern BoolFunc *bool_funcs[2];
// Creates BoolFuncDisable into entry 0 and BoolFuncEnable into entry 1; called
// first thing in main.
void create_bool_funcs();
// Deletes both and nulls the entries; called last thing in main.
void destroy_bool_funcs();

// ---- hair ----

// One fighter's hair; the program keeps an array of two.
class Hair {
 public:
  // Lays out the fighter's hairs; the values are kept for reset.
  void init(int fighter, int segments, int hairs);
  // Re-runs the layout with the stored values.
  void reset();
  // One simulation step of the strands.
  void update(int mode);

  int fighter = 0;
  int segments = 0;
  int hairs = 0;
};

void reset_all_hair();

// ---- customisations ----

void reset_trails();
void update_trails();
void apply_all_customs(int game_mode);
void clear_customs();
void reload_listed_customs(int force);
void load_user_equipment();
void load_user_gui_textures();
void load_user_sounds();
void clear_turn_alert_flag();

// ---- belts ----

// The belt grade name for a progress count, with its colour in rgb_out.
const char *belt_for_qi(int qi, float rgb_out[3]);
const char *belt_name_for_qi(int qi);
// The count still needed for the next grade.
int qi_to_next_belt(int qi);
