// Who wrote what the game draws (options/guest_writes.h) in the world's stores
// (sim/world_writes.h): a script's call marks a definition with its place where
// the write lands, the game's own write clears the mark, a copy of a marked row
// carries it, and a stop puts every marked definition back as it was, in the
// tables and in the running match.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "options/guest_writes.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/grips.h"
#include "sim/records.h"
#include "sim/rpg.h"
#include "sim/world.h"
#include "sim/world_writes.h"
#include "support/box_object.h"
#include "support/guest_marks.h"
#include "support/hook_tables.h"
#include "support/test_env.h"

namespace {

// The script's place as the script library would give it.
void kelm_place(char *where, size_t size, unsigned *script) {
  snprintf(where, size, "data/script/kelm.lua:7:");
  *script = 3;
}

// A script's call around f.
template <typename F>
void in_script(F f) {
  guest_call_begin();
  f();
  guest_call_end();
}

float box_side(int r, int body) {
  dVector3 lengths;
  dGeomBoxGetLengths(get_player(r)->geom[body], lengths);
  return static_cast<float>(lengths[0]);
}

float sphere_radius(int r, int joint) {
  dGeomID inner = dGeomTransformGetGeom(get_player(r)->joint_geom[joint]);
  return static_cast<float>(dGeomSphereGetRadius(inner));
}

class WorldWritesTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    kept_.keep_and_clear(guest_write_hooks);
    guest_writes_reset();
    guest_write_hooks.place = kelm_place;
    install_world_guest_marks();
  }
  void TearDown() override {
    guest_writes_restore();
    guest_writes_reset();
    kept_.restore();
  }
  HookTables kept_;
};

TEST_F(WorldWritesTest, AWriteIsTheScriptsInItsCallAndTheGamesElsewhere) {
  struct Case {
    const char *writer;
    bool script_call;
    bool game_work;
    bool marked;
  } cases[] = {
      {"a script's call", true, false, true},
      {"the game's work inside a script's call", true, true, false},
      {"the game, the player, a mod", false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.writer);
    BodyDef *chest = &get_world_def()->bodies[0][BODY_CHEST];
    if (c.script_call) guest_call_begin();
    {
      std::optional<GuestGameWork> game;
      if (c.game_work) game.emplace();
      DefinitionWriter::set(chest, chest->sides, 0, 0.6f);
    }
    if (c.script_call) guest_call_end();
    EXPECT_EQ(guest_mark_live(chest->guest_mark), c.marked);
    if (c.marked) EXPECT_EQ(guest_place_text(chest->guest_mark), "data/script/kelm.lua:7:#3");
    guest_writes_restore();
  }
  // The game's own write after a script's takes the thing back: nothing to put back.
  JointDef *neck = world_joint_def(0, JOINT_NECK);
  in_script([neck] { DefinitionWriter::set(neck, neck->radius, 2.0f); });
  ASSERT_TRUE(guest_mark_live(neck->guest_mark));
  DefinitionWriter::set(neck, neck->radius, 0.3f);
  EXPECT_EQ(neck->guest_mark, GUEST_MARK_NONE);
  EXPECT_EQ(guest_writes_restore(), 0);
  EXPECT_EQ(neck->radius, 0.3f);
  DefinitionWriter::copy(neck, joint_definition_table[JOINT_NECK]);
}

// A write that leaves a definition as it is changes nothing, whoever writes: a
// script that puts a body where it stands takes no mark, and a player's rewrite of
// a script's value to the same value leaves it the script's.
TEST_F(WorldWritesTest, AWriteThatLeavesTheDefinitionAsItIsChangesNothing) {
  BodyDef *head = world_body_def(0, BODY_HEAD);
  const float at[3] = {head->pos[0], head->pos[1], head->pos[2]};
  in_script([&] {
    DefinitionWriter::set(head, head->pos, at);
    DefinitionWriter::set(head, head->sides, 1, head->sides[1]);
  });
  EXPECT_FALSE(guest_mark_live(head->guest_mark));
  in_script([&] { DefinitionWriter::set(head, head->sides, 0, 0.4f); });
  const GuestMark mark = head->guest_mark;
  ASSERT_TRUE(guest_mark_live(mark));
  DefinitionWriter::set(head, head->sides, 0, 0.4f);
  EXPECT_EQ(head->guest_mark, mark);
  EXPECT_EQ(guest_writes_restore(), 1);
  EXPECT_EQ(head->sides[0], body_definition_table[BODY_HEAD].sides[0]);
}

// A stop puts back what a script can write (the closed fields) and nothing else:
// the player's change of another field since (the Mod Maker's shape, thrust,
// friction) stays.
TEST_F(WorldWritesTest, AStopPutsBackTheScriptsFieldsAndLeavesThePlayersOthers) {
  WorldDef def = *get_default_world_def();
  DefinitionWriter::copy(&def.objects[0], box_object(1, 2, 0.5, 0.4, 0.4, 0.4));
  destroy_world();
  init_world(&def);
  EnvObjectDef *o = world_object_def(0);
  in_script([] {
    const double big[3] = {3, 3, 3};
    world_object_set_sides(0, big);
  });
  o->shape = SHAPE_SPHERE;
  o->friction = 0.9;
  o->thrust_frames = 4;
  EXPECT_EQ(guest_writes_restore(), 1);
  EXPECT_EQ(o->sides[0], 0.4);
  EXPECT_EQ(o->shape, SHAPE_SPHERE);
  EXPECT_EQ(o->friction, 0.9);
  EXPECT_EQ(o->thrust_frames, 4);
}

// The built-in fighters share their tables with every game on the built-in world:
// a stop puts a script's change of them back in the tables, which the next world is
// built from, and in the running match, for both fighters, through the appliers the
// setters use.
TEST_F(WorldWritesTest, AStopPutsTheBuiltInFightersBackInTheTablesAndTheMatch) {
  in_script([] {
    BodyDef *chest = world_body_def(0, BODY_CHEST), *head = world_body_def(0, BODY_HEAD);
    JointDef *neck = world_joint_def(1, JOINT_NECK);
    const float sides[3] = {100, 100, 100};
    DefinitionWriter::set(chest, chest->sides, sides);
    set_body_shape_size(0, BODY_CHEST, 0);
    DefinitionWriter::set(neck, neck->radius, 5.0f);
    apply_joint_sphere_radius(1, JOINT_NECK);
    DefinitionWriter::set(head, head->pos, 2, 40.0f);
  });
  const BodyDef *chest = &get_world_def()->bodies[0][BODY_CHEST];
  EXPECT_TRUE(guest_mark_live(chest->guest_mark));
  EXPECT_EQ(&get_world_def()->bodies[1][BODY_CHEST], chest) << "fighter 1 shares the table";
  EXPECT_EQ(box_side(0, BODY_CHEST), 100.0f);
  EXPECT_EQ(sphere_radius(1, JOINT_NECK), 5.0f);

  EXPECT_EQ(guest_writes_restore(), 3);
  for (int k = 0; k < 3; k++) EXPECT_EQ(chest->sides[k], body_definition_table[BODY_CHEST].sides[k]);
  EXPECT_EQ(get_world_def()->joints[0][JOINT_NECK].radius, joint_definition_table[JOINT_NECK].radius);
  EXPECT_EQ(get_world_def()->bodies[0][BODY_HEAD].pos[2], body_definition_table[BODY_HEAD].pos[2]);
  EXPECT_EQ(chest->guest_mark, GUEST_MARK_NONE);
  for (int r = 0; r < 2; r++) {
    EXPECT_FLOAT_EQ(box_side(r, BODY_CHEST), body_definition_table[BODY_CHEST].sides[0]) << r;
    EXPECT_FLOAT_EQ(sphere_radius(r, JOINT_NECK), joint_definition_table[JOINT_NECK].radius) << r;
  }
  EXPECT_EQ(guest_writes_restore(), 0) << "nothing is left to put back";
}

// An object a script moved, scaled, recoloured, hid and weighed: the stop puts its
// definition back and applies it to the object and its ghost copy.
TEST_F(WorldWritesTest, AStopPutsAnObjectBackInItsDefinitionItsObjectAndItsGhost) {
  WorldDef def = *get_default_world_def();
  DefinitionWriter::copy(&def.objects[0], box_object(1, 2, 0.5, 0.4, 0.4, 0.4));
  const float grey[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  DefinitionWriter::set(&def.objects[0], def.objects[0].color, grey);
  destroy_world();
  init_world(&def);
  const EnvObjectDef before = get_world_def()->objects[0];

  // Every field a script's setter writes.
  in_script([] {
    const double far[3] = {30, 0, 1}, big[3] = {100, 100, 100}, turned[3] = {0, 0, 1.5};
    const float green[4] = {0, 1, 0, 1}, push[3] = {5, 0, 0};
    world_object_set_pos(0, far);
    world_object_set_sides(0, big);
    world_object_set_colour(0, green);
    world_object_set_visible(0, 0);
    world_object_set_mass(0, 50);
    world_object_set_rot(0, turned);
    world_object_set_force(0, push);
    world_object_set_bounce(0, 0.9);
    world_object_set_flag(0, 4);
  });
  EXPECT_TRUE(guest_mark_live(get_world_def()->objects[0].guest_mark));
  EXPECT_EQ(get_env_object(0)->sides[0], 100);
  EXPECT_EQ(get_ghost_env_object(0)->sides[0], 100);
  EXPECT_EQ(get_env_object(0)->flag, 4);

  EXPECT_EQ(guest_writes_restore(), 1);
  EXPECT_EQ(memcmp(&get_world_def()->objects[0], &before, sizeof before), 0);
  for (EnvObject *copy : {get_env_object(0), get_ghost_env_object(0)}) {
    dVector3 lengths;
    dGeomBoxGetLengths(copy->geom, lengths);
    EXPECT_FLOAT_EQ(static_cast<float>(lengths[0]), 0.4f);
    EXPECT_FLOAT_EQ(static_cast<float>(dGeomGetPosition(copy->geom)[0]), 1.0f);
    EXPECT_EQ(copy->visible, 1);
    EXPECT_EQ(copy->colour[1], 0.5f);
    EXPECT_EQ(copy->rot[2], 0);
    EXPECT_NEAR(dGeomGetRotation(copy->geom)[0], 1, 1e-12);
    EXPECT_EQ(copy->force[0], 0);
    EXPECT_EQ(dBodyGetForce(copy->body)[0], 0);
    EXPECT_EQ(copy->bounce, before.bounce);
    EXPECT_EQ(static_cast<GeomInfo *>(dGeomGetData(copy->geom))->bounce, before.bounce);
  }
  EXPECT_EQ(get_env_object(0)->flag, before.flag);
  dMass m;
  dBodyGetMass(get_env_object(0)->body, &m);
  EXPECT_NEAR(m.mass, 1.0, 1e-9);
}

// A row copied whole (an RPG fighter's table made from the one a script changed)
// carries the script's mark: drawn at the scripts' expense as the script's value,
// and put back by the stop to what its original was before the script.
TEST_F(WorldWritesTest, ACopyOfAChangedRowCarriesTheMarkAndIsPutBackToo) {
  in_script([] {
    BodyDef *chest = world_body_def(0, BODY_CHEST);
    DefinitionWriter::set(chest, chest->sides, 0, 3.0f);
  });
  // A strength factor: the RPG table is made from the fighter's own (sizes would
  // make it from the compiled-in one).
  const int strength[RPG_VALUE_COUNT] = {0, 0, 150, 0, 0, 0};
  set_rpg_record(0, strength);
  WorldDef rpg = *get_world_def();
  apply_rpg_to_world_def(&rpg);
  BodyDef *copy = &rpg.bodies[0][BODY_CHEST];
  ASSERT_NE(copy, &get_world_def()->bodies[0][BODY_CHEST]);
  EXPECT_TRUE(guest_mark_live(copy->guest_mark));
  EXPECT_EQ(guest_place_text(copy->guest_mark), "data/script/kelm.lua:7:#3");

  EXPECT_EQ(guest_writes_restore(), 2);
  EXPECT_EQ(copy->sides[0], body_definition_table[BODY_CHEST].sides[0]);
  EXPECT_EQ(copy->guest_mark, GUEST_MARK_NONE);
}

// The live world's use of the objects' own surfaces is a thing of its own: a
// script's call that turns it on marks it, one that finds it on already marks
// nothing (a mod turned it on: the stop leaves it), a world built afresh from the
// mod's definition makes it the game's (one built from a copy of the script's
// carries its mark), and a stop turns off what a script turned on.
TEST_F(WorldWritesTest, TheObjectsOwnSurfacesAScriptTurnedOnAreTurnedOffByAStop) {
  WorldDef *live = get_world_def();
  ASSERT_EQ(live->surface_set, 0);
  in_script(world_use_object_surfaces);
  EXPECT_EQ(live->surface_set, 1);
  EXPECT_EQ(guest_place_text(live->surface_mark), "data/script/kelm.lua:7:#3");
  EXPECT_EQ(guest_writes_restore(), 1);
  EXPECT_EQ(live->surface_set, 0);
  EXPECT_FALSE(guest_mark_live(live->surface_mark));

  // A world whose mod turned them on.
  WorldDef def = *get_default_world_def();
  def.surface_set = 1;
  destroy_world();
  init_world(&def);
  in_script(world_use_object_surfaces);
  EXPECT_FALSE(guest_mark_live(live->surface_mark));
  EXPECT_EQ(guest_writes_restore(), 0);
  EXPECT_EQ(live->surface_set, 1);

  // Turned on by a script, then the world built again from the mod's definition:
  // the game's, off, and nothing to put back.
  def.surface_set = 0;
  destroy_world();
  init_world(&def);
  in_script(world_use_object_surfaces);
  destroy_world();
  init_world(&def);
  EXPECT_EQ(live->surface_set, 0);
  EXPECT_FALSE(guest_mark_live(live->surface_mark));
  // Built again from a copy of what the script left: the copy carries its mark, and
  // a stop still turns it off.
  in_script(world_use_object_surfaces);
  const WorldDef left = *live;
  destroy_world();
  init_world(&left);
  EXPECT_TRUE(guest_mark_live(live->surface_mark));
  EXPECT_EQ(guest_writes_restore(), 1);
  EXPECT_EQ(live->surface_set, 0);
}

}  // namespace
