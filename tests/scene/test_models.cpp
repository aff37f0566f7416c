// Body-part models and hair through the object switch, with the recording renderer:
// the object pass's pose, fitted scale, colour, bruise and alpha; which of the
// object pass and the ghost pass draws a model and the plain part; and what the
// hair pass hands the renderer.
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <string>
#include <vector>

#include "cosmetics/bool_func.h"
#include "cosmetics/effects.h"
#include "cosmetics/hair.h"
#include "customs/hair_params.h"
#include "scene/fighter_draw.h"
#include "scene/scene.h"
#include "scene/scene_test_env.h"
#include "sim/colour.h"
#include "sim/ghost_cache.h"
#include "sim/global_objects.h"
#include "support/model_slots.h"

namespace {

constexpr int kWhite = 1, kBlue = 4;  // colour_table rows

struct HairCall {
  const HairNode *nodes;
  const HairSlot *strands;
  int colour, fighter, nodes_per_strand, count;
  float alpha;
  HairHeadPosition head;
  HairHeadRotation rotation;
};
std::vector<HairCall> hair_calls;

// The recording renderer, also keeping what each hair draw is handed.
class HairRecordingRender : public RecordingRender {
 public:
  void draw_hair(const HairNode *nodes, const HairSlot *strands, int colour, int fighter,
                 int nodes_per_strand, float alpha, HairHeadPosition head_pos,
                 HairHeadRotation head_rot, int strand_count) override {
    hair_calls.push_back(
        {nodes, strands, colour, fighter, nodes_per_strand, strand_count, alpha, head_pos, head_rot});
  }
};

Render *make_hair_recorder() { return new HairRecordingRender; }

class ModelsTest : public SceneDrawTest {
 protected:
  void SetUp() override {
    SceneDrawTest::SetUp();
    if (HasFatalFailure()) return;
    destroy_renderer();
    renderer_factory.make_raytrace = make_hair_recorder;
    renderer_factory.make_shader = make_hair_recorder;
    renderer_factory.make_basic = make_hair_recorder;
    ASSERT_TRUE(create_renderer());
    create_bool_funcs();
    hair_calls.clear();
    recorded_calls.clear();
  }
  void TearDown() override {
    destroy_bool_funcs();
    hair_calls.clear();
    SceneDrawTest::TearDown();
  }

  // Body part k of fighter f wears a model of colour row `colour` and alpha `alpha`.
  static void wear(int f, int k, int colour = kWhite, float alpha = 1.0f) {
    ModelSlotWriter::set_object(&players[f].customs, k, 1);
    change_model_look(&players[f].customs, k, [&](ModelLook &l) {
      l.colorid = colour;
      l.alpha = alpha;
    });
  }
  static std::vector<Call> meshes(const std::vector<Call> &calls) {
    std::vector<Call> out;
    for (const Call &c : calls)
      if (c.slot == Slot::CustomMesh) out.push_back(c);
    return out;
  }
  static std::vector<Call> objects_of(int f, float alpha) {
    recorded_calls.clear();
    bool_funcs[1]->draw_objects(f, alpha, nullptr);
    return meshes(recorded_calls);
  }
  // The first body part of fighter 0 whose geom is of that class.
  static int part_of_class(int cls) {
    for (int k = 0; k < NUM_BODIES; k++)
      if (dGeomGetClass(players[0].geom[k]) == cls) return k;
    ADD_FAILURE() << "no body part of class " << cls;
    return 0;
  }
  // The ghost of fighter 0 from a stored frame, in its ghost colour at half alpha.
  static std::vector<Call> ghost_pass() {
    store_ghost_frame(0);
    recorded_calls.clear();
    draw_fighter_ghost(0, fighter_ghost_colour(0), 0.0f, 0.5f);
    return recorded_calls;
  }
};

}  // namespace

// The object pass draws each worn model once at its body's position, with the
// geom's rotation; fitted by the geom's class, else unscaled.
TEST_F(ModelsTest, ObjectPassPoseAndFittedScale) {
  dGeomSphereSetRadius(players[0].geom[BODY_HEAD], 0.3);
  const int box = part_of_class(dBoxClass);
  const int capsule = part_of_class(dCapsuleClass);
  dVector3 sides;
  dGeomBoxGetLengths(players[0].geom[box], sides);
  dReal radius = 0, length = 0;
  dGeomCapsuleGetParams(players[0].geom[capsule], &radius, &length);
  struct Case {
    int part;
    bool fitted;
    float scale[3];
  };
  const Case cases[] = {
      {BODY_HEAD, true, {0.3f, 0.3f, 0.3f}},
      {BODY_HEAD, false, {1, 1, 1}},
      {box, true, {float(sides[0]), float(sides[1]), float(sides[2])}},
      {capsule, true, {float(radius), float(radius), float(length)}},
      {capsule, false, {1, 1, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("part " + std::to_string(c.part) + (c.fitted ? " fitted" : " unfitted"));
    for (int k = 0; k < NUM_BODIES; k++) ModelSlotWriter::set_object(&players[0].customs, k, 0);
    wear(0, c.part);
    change_model_look(&players[0].customs, c.part, [&](ModelLook &l) { l.dynamic = c.fitted; });
    const std::vector<Call> drawn = objects_of(0, 1.0f);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].cap, c.part);
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(drawn[0].sides[i], c.scale[i]) << i;
    double at[3];
    body_pos(0, c.part, at);
    EXPECT_TRUE(near_point(drawn[0].pos, at, 1e-6));
    EXPECT_FALSE(drawn[0].transparent) << "the object pass draws with pass flag 0";
    EXPECT_EQ(drawn[0].texture, active_renderer->object_textures[0][c.part]);
  }
  // Fighter 1's models are its own; nobody else's are drawn.
  wear(1, BODY_CHEST);
  const std::vector<Call> ziz = objects_of(1, 1.0f);
  ASSERT_EQ(ziz.size(), 1u);
  EXPECT_EQ(ziz[0].cap, BODY_CHEST);
}

// The slot's colour, bruised toward the record's bruise colour (red for 0) by the
// part's impact value when "bruise" is on and the impact is above 0.001; alpha is
// the slot's times the pass's.
TEST_F(ModelsTest, ObjectColourBruiseAndAlpha) {
  float blue[3];
  get_colour_rgb(kBlue, blue);
  struct Case {
    int bruise_option;
    float impact;
    int bruise_colour;
    float rgb[3];
  };
  const Case cases[] = {
      {1, 0.25f, kBlue, {0.25f * blue[0] + 0.75f, 0.25f * blue[1] + 0.75f, 0.25f * blue[2] + 0.75f}},
      {1, 0.5f, 0, {1.0f, 0.5f, 0.5f}},
      {0, 0.5f, 0, {1.0f, 1.0f, 1.0f}},
      {1, 0.001f, 0, {1.0f, 1.0f, 1.0f}},
      {1, 3.0f, kBlue, {blue[0], blue[1], blue[2]}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("impact " + std::to_string(c.impact) + ", bruise option " +
                 std::to_string(c.bruise_option) + ", colour " + std::to_string(c.bruise_colour));
    set_option(OPTION_BRUISE, c.bruise_option);
    players[0].customs.bruise_colour = c.bruise_colour;
    players[0].bruise[BODY_STOMACH] = c.impact;
    wear(0, BODY_STOMACH, kWhite, 0.8f);
    const std::vector<Call> drawn = objects_of(0, 0.5f);
    ASSERT_EQ(drawn.size(), 1u);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(drawn[0].colour[i], c.rgb[i], 1e-6) << i;
    EXPECT_FLOAT_EQ(drawn[0].colour[3], 0.4f);
  }
}

// A body colour a mod shows wins: 0.7 of it over the unbruised slot colour, alpha
// the slot's times the definition's, whatever the pass's alpha.
TEST_F(ModelsTest, ModColourBlendsOverTheUnbruisedColour) {
  BodyDef *bd = &get_world_def()->bodies[0][BODY_STOMACH];
  bd->trigger.colour_shown = 1;
  const float trig[4] = {0.0f, 1.0f, 0.0f, 0.5f};
  for (int i = 0; i < 4; i++) bd->trigger.trig_color[i] = trig[i];
  players[0].customs.bruise_colour = kBlue;
  players[0].bruise[BODY_STOMACH] = 0.9f;
  wear(0, BODY_STOMACH, kWhite, 0.8f);
  const std::vector<Call> drawn = objects_of(0, 0.25f);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_NEAR(drawn[0].colour[0], 0.3f, 1e-6);
  EXPECT_NEAR(drawn[0].colour[1], 1.0f, 1e-6);
  EXPECT_NEAR(drawn[0].colour[2], 0.3f, 1e-6);
  EXPECT_FLOAT_EQ(drawn[0].colour[3], 0.4f);
}

// Option "obj" picks the strategy: off, no model anywhere and a plain ghost; on, a
// replacing model is drawn in the object pass only, with neither the plain part in
// the live frame nor anything of that part in the ghost; a model worn with the body
// part is drawn in the ghost too, with pass flag 1, the plain part beside it.
TEST_F(ModelsTest, TheSwitchAndReplacingModels) {
  wear(0, BODY_STOMACH);
  change_model_look(&players[0].customs, BODY_STOMACH, [](ModelLook &l) { l.partless = true; });
  double stomach[3];
  body_pos(0, BODY_STOMACH, stomach);
  auto at_stomach = [&](const std::vector<Call> &calls, bool model) {
    int n = 0;
    for (const Call &c : calls)
      if ((model ? c.slot == Slot::CustomMesh : c.is_shape()) && c.type != 1 &&
          near_point(c.pos, stomach, 1e-4))
        n++;
    return n;
  };

  set_option(OPTION_OBJ, 0);
  std::vector<Call> frame = scene_pass();
  EXPECT_TRUE(meshes(frame).empty());
  EXPECT_EQ(at_stomach(frame, false), 1) << "plain stomach in the live frame";
  std::vector<Call> ghost = ghost_pass();
  EXPECT_TRUE(meshes(ghost).empty());
  EXPECT_EQ(ghost.size(), static_cast<size_t>(NUM_BODIES + NUM_JOINTS)) << "a plain ghost";

  set_option(OPTION_OBJ, 1);
  frame = scene_pass();
  EXPECT_EQ(meshes(frame).size(), 1u);
  EXPECT_EQ(at_stomach(frame, true), 1);
  EXPECT_EQ(at_stomach(frame, false), 0) << "the model replaces the live stomach";
  ghost = ghost_pass();
  EXPECT_TRUE(meshes(ghost).empty());
  EXPECT_EQ(ghost.size(), static_cast<size_t>(NUM_BODIES + NUM_JOINTS - 1)) << "no ghost stomach";

  // Worn with the body part: the ghost draws the model and the plain part.
  change_model_look(&players[0].customs, BODY_STOMACH, [](ModelLook &l) {
    l.partless = false;
    l.ghosted = true;
  });
  ghost = ghost_pass();
  const std::vector<Call> ghost_models = meshes(ghost);
  ASSERT_EQ(ghost_models.size(), 1u);
  EXPECT_EQ(ghost_models[0].cap, BODY_STOMACH);
  EXPECT_TRUE(ghost_models[0].transparent) << "the ghost pass draws with pass flag 1";
  EXPECT_EQ(ghost.size(), static_cast<size_t>(NUM_BODIES + NUM_JOINTS + 1));
}

// The hair pass hands the renderer the fighter's hair object (10 nodes per strand,
// 16 strands), its 16 hair slots, the record's hair colour and the head's frame:
// the head body's position and the head geom's rotation column by column. A hair
// never laid out (fighter 0's here: no strand with a render style at its new
// game) has no nodes of its own and is not drawn, whatever its strands say.
TEST_F(ModelsTest, HairPassHandsTheHairObjectAndTheHeadFrame) {
  void *saved = global_objects[SLOT_HAIR];
  Hair *objects = new Hair[2];
  global_objects[SLOT_HAIR] = objects;
  objects[1].init(1, HAIR_MODE_ACTIVE);
  const HairSlot kept = players[0].customs.hair[0];
  hair_set_param(&players[0].customs.hair[0], 0, 1);  // enabled, render style 0
  hair_set_param(&players[0].customs.hair[0], 1, 0);
  bool_funcs[1]->draw_hair(0, 1.0f);
  EXPECT_TRUE(hair_calls.empty()) << "a hair never laid out is not drawn";
  dMatrix3 r;
  dRFromAxisAndAngle(r, 0.0, 0.0, 1.0, 0.5);  // a quarter-ish turn about z
  dGeomSetRotation(players[1].geom[BODY_HEAD], r);
  dBodySetPosition(players[1].body[BODY_HEAD], 0.25, -1.5, 2.0);
  players[1].customs.hair_colour = 7;

  bool_funcs[1]->draw_hair(1, 0.75f);
  bool_funcs[1]->draw_hair(2, 1.0f);  // no hair beyond fighter 1
  bool_funcs[0]->draw_hair(1, 1.0f);  // the disabling entry draws nothing
  ASSERT_EQ(hair_calls.size(), 1u);
  const HairCall &h = hair_calls[0];
  EXPECT_EQ(h.nodes, objects[1].nodes());
  EXPECT_EQ(h.strands, players[1].customs.hair);
  EXPECT_EQ(h.colour, 7);
  EXPECT_EQ(h.fighter, 1);
  EXPECT_EQ(h.nodes_per_strand, 10);
  EXPECT_EQ(h.count, 16);
  EXPECT_FLOAT_EQ(h.alpha, 0.75f);
  const dReal *at = dBodyGetPosition(players[1].body[BODY_HEAD]);
  const dReal *rot = dGeomGetRotation(players[1].geom[BODY_HEAD]);
  for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(h.head.v[i], static_cast<float>(at[i]));
  for (int c = 0; c < 3; c++)
    for (int row = 0; row < 3; row++)
      EXPECT_FLOAT_EQ(h.rotation.m[3 * c + row], static_cast<float>(rot[4 * row + c]))
          << "column " << c << " row " << row;
  EXPECT_NE(h.rotation.m[1], h.rotation.m[3]) << "a turned head tells columns from rows";

  // Without hair objects nothing is drawn.
  global_objects[SLOT_HAIR] = nullptr;
  hair_calls.clear();
  bool_funcs[1]->draw_hair(0, 1.0f);
  EXPECT_TRUE(hair_calls.empty());
  global_objects[SLOT_HAIR] = saved;
  delete[] objects;
  HairWriter::copy(&players[0].customs.hair[0], kept);
}
