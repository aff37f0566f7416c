// The scripts' environment-object and blood functions on the shipped mod with a
// static post, a hinged hammer, a ball and a barrel: a change reaches the
// definition, the object and its ghost copy; refused values change nothing; a
// static object has no velocity and no mass; the world steps on afterwards, also
// after values at the limits the physics library takes.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <filesystem>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "options/guest_writes.h"
#include "script/lua/lua_guest_shapes.h"
#include "script/lua/lua_host.h"
#include "script/lua_game_env.h"
#include "sim/world_writes.h"
#include "support/hook_tables.h"
#include "sim/blood.h"
#include "sim/env_objects.h"
#include "match/new_game.h"
#include "sim/records.h"
#include "sim/game_state.h"
#include "match/step_frame.h"

namespace {

constexpr int kPost = 0;    // static box
constexpr int kHammer = 1;  // box on a hinge
constexpr int kBall = 2;    // sphere
constexpr int kBarrel = 3;  // capsule

class LuaWorldTest : public LuaGameTest {
 protected:
  void SetUp() override {
    LuaGameTest::SetUp();
    std::filesystem::create_directories("data/mod");
    std::filesystem::copy_file(KELMORAD_SOURCE_DIR "/data/mod/dynamic_objects.kmm",
                               "data/mod/dynamic_objects.kmm");
    ASSERT_EQ(reload_world_with_mod("dynamic_objects.kmm"), 0);
    start_local_match();
    ASSERT_NE(get_env_object(kBarrel), nullptr);
    ASSERT_EQ(get_env_object(kBarrel + 1), nullptr);
    chat_clear_all();
  }
  void step(int frames) {
    get_game_state()->game_paused = 0;
    for (int i = 0; i < frames; i++) EXPECT_TRUE(step_frame());
  }
};

TEST_F(LuaWorldTest, AnIndexPastTheModsObjectsDoesNotExist) {
  EXPECT_NE(run("get_obj_pos(4)").find("Environment object does not exist"), std::string::npos);
  EXPECT_NE(run("set_obj_mass(127, 1)").find("Environment object does not exist"),
            std::string::npos);
  EXPECT_EQ(run("x, y, z = get_obj_pos(3)"), "");
  const dReal *p = dGeomGetPosition(get_env_object(kBarrel)->geom);
  EXPECT_EQ(number("x"), p[0]);
  EXPECT_EQ(number("z"), p[2]);
}

TEST_F(LuaWorldTest, SetObjPosMovesTheDefinitionTheObjectAndItsGhost) {
  EXPECT_EQ(run("set_obj_pos(2, 1.5, -2.25, 3)"), "");
  for (EnvObject *o : {get_env_object(kBall), get_ghost_env_object(kBall)}) {
    ASSERT_NE(o, nullptr);
    const dReal *p = dGeomGetPosition(o->geom);
    EXPECT_EQ(p[0], 1.5);
    EXPECT_EQ(p[1], -2.25);
    EXPECT_EQ(p[2], 3.0);
  }
  EXPECT_EQ(get_world_def()->objects[kBall].pos[1], -2.25);
  EXPECT_EQ(number("select(2, get_obj_pos(2))"), -2.25);
}

TEST_F(LuaWorldTest, SizesMustBePositiveAndFiniteElseNothingChanges) {
  EXPECT_EQ(run("a, b, c = get_obj_sides(1)"), "");
  const double a = number("a"), b = number("b"), c = number("c");
  const struct {
    const char *call;
    const char *text;
  } refused[] = {
      {"set_obj_sides(1, 1, 0, 1)", "This function cannot take in 0 values"},
      {"set_obj_sides(1, 1, -2, 1)", "This function cannot take in 0 values"},
      {"set_obj_sides(1, 0/0, 1, 1)", "Usage: set_obj_sides(object_index, side1, side2, side3)"},
      {"set_obj_sides(1, 1, 1/0, 1)", "Usage: set_obj_sides(object_index, side1, side2, side3)"},
  };
  for (const auto &row : refused) {
    SCOPED_TRACE(row.call);
    const std::string message = run(row.call);
    ASSERT_GE(message.size(), strlen(row.text));
    EXPECT_EQ(message.substr(message.size() - strlen(row.text)), row.text);
    EXPECT_EQ(number("select(1, get_obj_sides(1))"), a);
    EXPECT_EQ(number("select(2, get_obj_sides(1))"), b);
    EXPECT_EQ(number("select(3, get_obj_sides(1))"), c);
  }
  EXPECT_EQ(run("set_obj_sides(1, 0.5, 0.25, 2)"), "");
  dVector3 s;
  dGeomBoxGetLengths(get_ghost_env_object(kHammer)->geom, s);
  EXPECT_EQ(s[1], 0.25) << "the ghost copy too";
  EXPECT_EQ(get_world_def()->objects[kHammer].sides[2], 2.0);
  // By shape: a sphere gives its radius and zeros, a capsule radius and length.
  EXPECT_EQ(run("set_obj_sides(2, 0.4, 9, 9) set_obj_sides(3, 0.3, 0.7, 9)"), "");
  EXPECT_EQ(number("select(2, get_obj_sides(2))"), 0);
  EXPECT_NEAR(number("get_obj_sides(2)"), 0.4, 1e-12);
  EXPECT_NEAR(number("select(2, get_obj_sides(3))"), 0.7, 1e-12);
  step(20);
}

TEST_F(LuaWorldTest, AStaticObjectHasNoVelocityNoMassAndIgnoresSetObjMass) {
  EXPECT_EQ(get_env_object(kPost)->body, nullptr);
  const double defined_mass = get_world_def()->objects[kPost].mass;
  EXPECT_EQ(run("set_obj_force(0, 100, 0, 0) set_obj_mass(0, 5)"), "");
  step(5);
  run("lx, ly, lz = get_obj_linear_vel(0) ax, ay, az = get_obj_angular_vel(0)");
  for (const char *v : {"lx", "ly", "lz", "ax", "ay", "az"}) EXPECT_EQ(number(v), 0) << v;
  EXPECT_EQ(number("get_obj_mass(0)"), 0);
  EXPECT_EQ(get_world_def()->objects[kPost].mass, defined_mass);
}

TEST_F(LuaWorldTest, MassAndForceReachTheBodies) {
  EXPECT_EQ(run("set_obj_mass(2, 3.5)"), "");
  EXPECT_DOUBLE_EQ(number("get_obj_mass(2)"), 3.5);
  dMass m;
  dBodyGetMass(get_ghost_env_object(kBall)->body, &m);
  EXPECT_DOUBLE_EQ(m.mass, 3.5);
  EXPECT_NE(run("set_obj_mass(2, 0)"), "");
  EXPECT_NE(run("set_obj_mass(2, -1)"), "");
  EXPECT_NE(run("set_obj_mass(2, 1/0)"), "");
  EXPECT_DOUBLE_EQ(number("get_obj_mass(2)"), 3.5);

  EXPECT_EQ(run("set_obj_force(3, 0, 0, 300)"), "");
  EXPECT_EQ(get_ghost_env_object(kBarrel)->force[2], 300.0f);
  EXPECT_EQ(get_world_def()->objects[kBarrel].force[2], 300.0f);
  EXPECT_NE(run("set_obj_force(3, 0, 1e300, 0)"), "") << "beyond a float";
  EXPECT_EQ(get_env_object(kBarrel)->force[1], 0.0f);
  step(3);
  EXPECT_GT(number("select(3, get_obj_linear_vel(3))"), 0);
}

TEST_F(LuaWorldTest, FlagVisibilityBounceColourAndRotation) {
  EXPECT_EQ(run("set_obj_flag(2, 4)"), "");
  EXPECT_EQ(number("get_obj_flag(2)"), 4);
  EXPECT_EQ(get_world_def()->objects[kBall].flag, 4);
  EXPECT_NE(get_ghost_env_object(kBall)->flag, 4) << "the ghost copy keeps its flag";

  EXPECT_EQ(run("set_obj_vis(2, 0.9)"), "");
  EXPECT_EQ(number("get_obj_vis(2)"), 0);
  EXPECT_EQ(get_ghost_env_object(kBall)->visible, 0);

  get_world_def()->surface_set = 0;
  EXPECT_EQ(run("set_obj_bounce(2, 0.25)"), "");
  EXPECT_EQ(number("get_obj_bounce(2)"), 0.25);
  EXPECT_EQ(get_world_def()->surface_set, 1);
  const GeomInfo *info = static_cast<GeomInfo *>(dGeomGetData(get_env_object(kBall)->geom));
  EXPECT_EQ(info->bounce, 0.25);
  EXPECT_NE(run("set_obj_bounce(2, 0/0)"), "");
  EXPECT_EQ(info->bounce, 0.25);

  EXPECT_EQ(run("set_obj_color(2, 1, 0.5, 0, 1)"), "");
  EXPECT_EQ(get_ghost_env_object(kBall)->colour[1], 0.5f);

  EXPECT_EQ(run("set_obj_rot(1, 0.25, 0, math.pi / 2) r = get_obj_rot(1)"), "");
  dMatrix3 expected;
  dRFromEulerAngles(expected, 0.25f, 0, static_cast<float>(M_PI / 2));
  const dReal *main_rot = dGeomGetRotation(get_env_object(kHammer)->geom);
  const dReal *ghost_rot = dGeomGetRotation(get_ghost_env_object(kHammer)->geom);
  for (int k = 0; k < 12; k++) {
    EXPECT_NEAR(number("r[" + std::to_string(k + 1) + "]"), expected[k], 1e-12) << k;
    EXPECT_NEAR(main_rot[k], expected[k], 1e-12) << k;
    EXPECT_NEAR(ghost_rot[k], expected[k], 1e-12) << k;
  }
  EXPECT_EQ(number("r[13] + r[14] + r[15]"), 0);
  EXPECT_EQ(number("r[16]"), 1);
  EXPECT_EQ(number("#r"), 16);
  EXPECT_EQ(get_world_def()->objects[kHammer].rot[0], 0.25);
  step(10);
}

// An object's colour is its definition's, which an exported mod writes out: a NaN
// or an infinity is refused with the usage text and changes nothing.
TEST_F(LuaWorldTest, AColourThatIsNotFiniteIsRefused) {
  EXPECT_EQ(run("set_obj_color(2, 1, 0.5, 0, 1)"), "");
  for (const char *call : {"set_obj_color(2, 0/0, 0, 0, 1)", "set_obj_color(2, 0, 1/0, 0, 1)",
                           "set_obj_color(2, 0, 0, -1/0, 1)", "set_obj_color(2, 0, 0, 0, 1e300)"}) {
    SCOPED_TRACE(call);
    const std::string message = run(call);
    const std::string usage = "Usage: set_obj_color(object_index, r, g, b, a)";
    ASSERT_GE(message.size(), usage.size());
    EXPECT_EQ(message.substr(message.size() - usage.size()), usage);
    EXPECT_EQ(get_world_def()->objects[kBall].color[0], 1.0f);
    EXPECT_EQ(get_ghost_env_object(kBall)->colour[1], 0.5f);
    EXPECT_EQ(get_env_object(kBall)->colour[3], 1.0f);
  }
}

TEST_F(LuaWorldTest, ActiveBloodsAreListedFromKeyZero) {
  EXPECT_EQ(number("get_num_blood_particles()"), 256);
  EXPECT_EQ(number("(function() local n = 0 for _ in pairs(get_active_bloods()) do n = n + 1 end "
                   "return n end)()"),
            0);
  blood_drops[0].life = 1;
  blood_drops[200].life = BLOOD_DROP_LIFE;
  run("b = get_active_bloods()");
  EXPECT_EQ(number("b[0]"), 0);
  EXPECT_EQ(number("b[1]"), 200);
  EXPECT_EQ(text("tostring(b[2])"), "nil");
  EXPECT_EQ(number("get_blood_age(200)"), BLOOD_DROP_LIFE);

  BloodDrop &d = blood_drops[200];
  d.radius = 0.04f;
  dGeomSetPosition(d.geom, 1, 2, 3);
  run("x, y, z = get_blood_pos(200)");
  EXPECT_EQ(number("x"), 1);
  EXPECT_NEAR(number("z"), 3 - (0.1 - 0.04f), 1e-9);
  EXPECT_NEAR(number("get_blood_radius(200)"), 0.04, 1e-7);
}


// Hostile values: past what the physics library takes, a call is refused with the
// range; at the limits it is taken. Either way the world steps on with finite
// poses (ODE would otherwise end the whole game with an assertion).
TEST_F(LuaWorldTest, ExtremeValuesAreRefusedOrTakenAndTheWorldStepsOn) {
  struct Case {
    const char *call;
    const char *refusal;  // null: taken
  };
  const Case cases[] = {
      {"set_obj_mass(2, 1e-300)", "Mass must lie between 0.001 and 1e+06"},
      {"set_obj_mass(2, 1e300)", "Mass must lie between"},
      {"set_obj_sides(2, 1e300, 1, 1)", "Sides must lie between 0.001 and 100"},
      {"set_obj_sides(1, 1e-200, 1e-200, 1e-200)", "Sides must lie between"},
      {"set_obj_pos(2, 1e20, 0, 0)", "Coordinates must lie between -1e+06 and 1e+06"},
      {"set_obj_force(3, 3e38, 3e38, 3e38)", "Forces must lie between -1e+06 and 1e+06"},
      {"set_body_pos(0, 0, 1e20, 0, 0)", "Coordinates must lie between"},
      {"set_body_pos(0, 0, 0/0, 0, 0)", "Usage: set_body_pos"},
      {"set_body_sides(0, 0, 3e38, 3e38, 3e38)", "Sides must lie between 0 and 100"},
      {"set_body_force(0, 0, 3e38, 3e38, 3e38)", "Forces must lie between"},
      {"set_body_torque(0, 0, 3e38, -3e38, 3e38)", "Forces must lie between"},
      {"set_joint_pos(0, 0, 3e38, 3e38, 3e38)", "Coordinates must lie between"},
      {"set_joint_radius(0, 0, 3e38)", "Radius must lie between 0 and 10"},
      {"set_obj_bounce(2, 1e300)", "Bounce must lie between 0 and 100"},
      {"set_obj_bounce(3, -1)", "Bounce must lie between 0 and 100"},
      {"set_obj_bounce(2, 100) set_obj_bounce(3, 100) set_obj_force(2, 1e6, 0, -1e6)", nullptr},
      {"set_joint_pos(0, 5, 1e6, -1e6, 1e6) set_joint_pos(1, 17, -1e6, 0, 0)", nullptr},
      {"set_obj_sides(2, 1e-3, 1e-3, 1e-3) set_obj_mass(2, 1e-3) set_obj_force(2, 1e6, -1e6, 1e6)",
       nullptr},
      {"set_obj_sides(1, 1e-3, 1e-3, 1e-3) set_obj_mass(1, 1e-3) set_obj_force(1, 1e6, -1e6, 1e6)",
       nullptr},
      {"set_obj_mass(2, 1e6) set_obj_sides(3, 100, 100, 100) set_obj_sides(1, 100, 100, 100)", nullptr},
      {"set_obj_pos(2, 1e6, 1e6, 1e6) set_obj_force(2, 1e6, 1e6, 1e6)", nullptr},
      {"set_body_pos(0, 0, 1e6, 1e6, 1e6) set_joint_pos(0, 1, -1e6, 1e6, 1e6)", nullptr},
      {"set_body_sides(0, 9, 100, 100, 100) set_body_sides(1, 9, 100, 100, 100)", nullptr},
      {"for b = 0, 20 do set_body_force(0, b, 1e6, 1e6, 1e6) set_body_torque(0, b, 1e6, -1e6, 1e6) end",
       nullptr},
      {"set_joint_radius(0, 0, 10) set_joint_radius(1, 3, 10)", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.call);
    // A taken call changes the definitions: the next case starts from the mod as
    // shipped.
    if (!c.refusal) {
      ASSERT_EQ(reload_world_with_mod("dynamic_objects.kmm"), 0);
    }
    start_local_match();
    const std::string message = run(c.call);
    if (c.refusal) {
      EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
    } else {
      EXPECT_EQ(message, "");
    }
    step(30);  // an abort came within 30 frames of every such call
    for (int i = 0; i <= kBarrel; i++) {
      const dReal *p = dGeomGetPosition(get_env_object(i)->geom);
      EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << "object " << i;
    }
    for (int f = 0; f < 2; f++) {
      for (dBodyID body : players[f].body) {
        if (!body) continue;
        const dReal *p = dBodyGetPosition(body);
        EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << "fighter " << f;
      }
    }
  }
}

// ---- a stop puts back what a bounce turned on ----

// Two mods of a ball dropped beside a box: one without a bounce or friction line
// (the ground's surface for every object), one whose ball has a bounce line (each
// object's own). A script's bounce turns the objects' own surfaces on.
constexpr char kPlainDrop[] =
    "version 12\n"
    "env_obj 1\n   shape sphere\n   pos 0.5 1.5 2.0\n   sides 0.25 0 0\n   mass 1.0\n"
    "env_obj 2\n   shape box\n   pos -0.5 1.5 1.0\n   sides 0.4 0.4 0.4\n   mass 2.0\n   rot 10 20 0\n";
constexpr char kBouncyDrop[] =
    "version 12\n"
    "env_obj 1\n   shape sphere\n   pos 0.5 1.5 2.0\n   sides 0.25 0 0\n   mass 1.0\n   bounce 0.4\n"
    "env_obj 2\n   shape box\n   pos -0.5 1.5 1.0\n   sides 0.4 0.4 0.4\n   mass 2.0\n   rot 10 20 0\n";
// Past the ball's first contacts with the ground and a few bounces after.
constexpr int kFrames = 110;

class ObjectSurfaceTest : public LuaGameTest {
 protected:
  void SetUp() override {
    LuaGameTest::SetUp();
    // The stop walks the live world's marks, the script's place beside them.
    marks_.keep(guest_write_hooks);
    guest_writes_reset();
    install_guest_write_place();
    install_world_guest_marks();
    std::filesystem::create_directories("data/mod");
    std::ofstream("data/script/kelm_bounce.lua") << "set_obj_bounce(0, 0.9)\n";
  }
  void TearDown() override {
    guest_writes_restore();
    guest_writes_reset();
    marks_.restore();
    LuaGameTest::TearDown();
  }

  // A game on the mod as read: its world built anew from the file, the match
  // started from its first frame (start_local_match leaves the frame count where
  // the last game left it, and a match ends at its length).
  static void new_game(const char *mod) {
    ASSERT_EQ(reload_world_with_mod(mod), 0);
    next_game();
  }
  // The next game on the world the last one left.
  static void next_game() {
    start_local_match();
    get_game_state()->match_frame = 0;
  }

  // Every body of the match after kFrames frames, to the bit: the objects' and the
  // fighters' places, turns and speeds.
  static std::string played() {
    get_game_state()->game_paused = 0;
    for (int i = 0; i < kFrames; i++) EXPECT_TRUE(step_frame());
    std::string bits;
    auto add = [&bits](dBodyID body) {
      for (const dReal *v : {dBodyGetPosition(body), dBodyGetQuaternion(body), dBodyGetLinearVel(body),
                             dBodyGetAngularVel(body)}) {
        bits.append(reinterpret_cast<const char *>(v), 4 * sizeof(dReal));
      }
    };
    for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
      if (const EnvObject *o = get_env_object(i); o && o->body) add(o->body);
    }
    for (int f = 0; f < 2; f++) {
      for (dBodyID body : players[f].body) {
        if (body) add(body);
      }
    }
    return bits;
  }

  HookTables marks_;
};

// A script that sets a bounce and is stopped leaves the match to play as without
// it, to the bit, and the next game on that mod too: the stop turns the objects'
// own surfaces off again where the script turned them on, and leaves them on where
// the mod turned them on.
TEST_F(ObjectSurfaceTest, AStopPutsBackTheSurfacesABounceTurnedOn) {
  const struct {
    const char *mod;
    const char *text;
    int surface_set;
  } mods[] = {
      {"kelm_drop.kmm", kPlainDrop, 0},
      {"ziz_drop.kmm", kBouncyDrop, 1},
  };
  LuaHost *host = hook_probe_host();
  for (const auto &m : mods) {
    SCOPED_TRACE(m.mod);
    std::ofstream("data/mod/" + std::string(m.mod)) << m.text;
    new_game(m.mod);
    ASSERT_EQ(get_world_def()->surface_set, m.surface_set);
    const std::string without = played();
    next_game();
    const std::string without_next = played();

    new_game(m.mod);
    ASSERT_EQ(lua_load_script(host, "kelm_bounce.lua"), 0);
    EXPECT_EQ(get_world_def()->surface_set, 1);
    EXPECT_EQ(get_world_def()->objects[0].bounce, 0.9);
    lua_unload_script(host);
    EXPECT_EQ(get_world_def()->surface_set, m.surface_set);
    EXPECT_FALSE(guest_mark_live(get_world_def()->surface_mark));
    EXPECT_TRUE(played() == without) << "the match after the stop";
    next_game();
    EXPECT_TRUE(played() == without_next) << "the next game";
  }
}

}  // namespace
