// The mod reader: line syntax, the 44 statements with their checks and reports,
// the reading state that carries over between files, the defaults and the version
// fix, the binding of definition sets to fighters, and the error reporter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "files/mod_reader.h"
#include "files/mod_test_env.h"
#include "sim/game_state.h"
#include "sim/rules.h"
#include "sim/util.h"
#include "sim/world.h"
#include "sim/world_bound.h"
#include "support/load_status_check.h"

namespace {

using ModReader = ModTest;

// Loads short mod texts and checks what they leave in the definition sets, the world definition,
// the rules, the reading state, the chat lines and the error log. Tests pass text to load, which
// writes it below data/mod and opens it, and then look at the results through the small accessors
// here. The module keeps state between loads, such as the context, the selected object and the
// last report, so table tests reset it where cases must not affect each other. take_chat empties
// what it returns, so a call before a case drops older reports.
BodyDef &body(int set, int index) { return get_mod_body_set(set)[index]; }
JointDef &joint(int set, int index) { return get_mod_joint_set(set)[index]; }
// Takes the number as a mod file writes it, counted from 1, while the array counts from 0:
// object(7) is objects[6].
EnvObjectDef &object(int n) { return get_mod_world_def()->objects[n - 1]; }
EnvJointDef &env_joint(int n) { return get_mod_world_def()->env_joints[n - 1]; }
int mod_version() { return get_local_state()->mod_version; }

// ---- reports ----

struct ReportCase {
  // The whole text of the mod file, with its statements separated by line feeds.
  const char *lines;
  // The expected chat lines in the order they are printed, without the type prefix that take_chat
  // cuts off. An empty list means that nothing may be said.
  std::vector<std::string> reports;
};

// Some rows depend on what a failed selection leaves behind. After "joint r_knee" the unknown
// joint foo keeps the joint context but selects nothing, so the range after it is silent. With
// "body nose" as the first line there is no context yet, so the sides after it is reported as out
// of context.
TEST_F(ModReader, EveryReportHasItsExactText) {
  // clang-format off
  const ReportCase cases[] = {
    {"pos\t1 2 3",                                 {"parse_mod_cmd no op found pos\t1 2 3"}},
    {"Body head",                                  {"parse_mod_cmd no op found Body head"}},
    {"pos",                                        {"pos needs a parameter"}},
    {"joint foo",                                  {"no such joint foo"}},
    {"body foo",                                   {"no such body foo"}},
    {"joint r_knee\njoint foo\nrange 1 0",         {"no such joint foo"}},
    {"env_obj 129\npos 1 1 1",                     {"Environment object out of range (129)",
                                                    "pos statement out of context"}},
    {"env_obj 0",                                  {"Environment object out of range (0)"}},
    {"world\nbounce 1",                            {"bounce statement out of context"}},
    {"message hello there",                        {"hello there"}},
    {"body head\nsides x",                         {"not enough arguments to sides"}},
    {"body head\nsides 0.1 -1 0",                  {"arguments negative"}},
    {"world\nsides 1 1 1",                         {"sides statement out of context"}},
    {"body r_thigh\nsides 0.4",                    {"invalid cylinder body size"}},
    {"body head\nshape cylinder\nsides 0.4",       {"invalid cylinder body size"}},
    {"body head\nsides 0 1 1",                     {"invalid sphere body size"}},
    {"env_obj 1\nshape sphere\nsides 0 1 1",       {"invalid sphere body size"}},
    {"body r_hand\nalt_sides 1",                   {"not enough arguments to alt_sides"}},
    {"body r_hand\nalt_sides -1 1",                {"arguments negative"}},
    {"env_obj 1\nalt_sides 1 1",                   {"alt_sides statement out of context"}},
    {"body r_leg\nalt_sides 0 1",                  {"invalid cylinder body size"}},
    {"joint neck\nrange 1",                        {"not enough arguments to range"}},
    {"joint neck\nrange -0.5 0.5",                 {"high stop < low stop (\"-0.5 0.5\")"}},
    {"world\nrange 1 0",                           {"range statement out of context"}},
    {"world\nstrength 1",                          {"strength statement out of context"}},
    {"world\nvelocity 1",                          {"velocity statement out of context"}},
    {"body head\npos 1 2",                         {"not enough arguments to pos"}},
    {"world\npos 1 2 3",                           {"pos statement out of context"}},
    {"world\nradius 1",                            {"Unexpected radius command"}},
    {"body head\nshape cone",                      {"No such shape (cone)"}},
    {"world\nshape box",                           {"shape statement out of context"}},
    {"body head\nmaterial wood",                   {"Unknown material (wood)"}},
    {"world\nmaterial steel",                      {"material statement out of context"}},
    {"world\nflag 1",                              {"flag statement out of context"}},
    {"world\ncolor 1 1",                           {"not enough arguments to color"}},
    {"gamerule\ncolor 1 0 0",                      {"color statement out of context"}},
    {"env_obj 1\nvisible x",                       {"not enough arguments to visible"}},
    {"env_obj 1\nvisible 2",                       {"visible can only be set to 1 or 0"}},
    {"world\nvisible 1",                           {"visible statement out of context"}},
    {"body head\nforce 1 2",                       {"not enough arguments to force"}},
    {"world\nforce 1 2 3",                         {"force statement out of context"}},
    {"body head\nthrust 10 1 1",                   {"not enough arguments to thrust"}},
    {"body head\nthrust 0 1 1 1",                  {"invalid frames input to thrust"}},
    {"world\nthrust 10 1 1 1",                     {"thrust statement out of context"}},
    {"body head\nrot 1",                           {"not enough arguments to rot"}},
    {"world\nrot 1 2 3",                           {"rotate statement out of context"}},
    {"joint neck\naxis 1",                         {"not enough arguments to axis"}},
    {"body head\naxis 1 0 0",                      {"axis statement out of context"}},
    {"player 2",                                   {"Invalid player index: 2"}},
    {"player -1",                                  {"Invalid player index: -1"}},
    {"world\nmass 1",                              {"mass statement out of context"}},
    {"world\ndensity 1",                           {"density statement out of context"}},
    {"world\ndm_threshold 5",                      {"dm_threshold statement out of context"}},
    {"env_obj_joint 17 1 2",                       {"Environment object joint parameter(s) invalid "
                                                    "(env_obj_joint 17 1 2)"}},
    {"env_obj_joint 1 1 2",                        {"Environment object joint refers to a non "
                                                    "defined obj (env_obj_joint 1 1 2)"}},
    {"world\ntrig_id 1",                           {"target 3 doesn't support triggers"}},
    {"gamerule\ntrig_id 1",                        {"target 11 doesn't support triggers"}},
    {"world\ntrig_mask 1",                         {"target doesn't support triggers 3"}},
    {"world\ntrig_action 1",                       {"target 3 doesn't support triggers"}},
    {"hold\ntrig_sound 1",                         {"target 5 doesn't support sounds"}},
    {"body head\ntrig_color 1 1 1",                {"not enough arguments to color"}},
    {"world\npoint_hit 5",                         {"point_hit statement out of context"}},
    {"body head\npoint_dm 5",                      {"point_dm statement out of context"}},
    // Accepted silently: no argument needed, colours of the player's own contexts,
    // a trigger colour where there is no trigger, a statement without selection.
    {"world extra words\ndismember now",           {}},
    {"hold\ncolor 1 0 0\nrelax_active\ncolor 1 0 0", {}},
    {"world\ntrig_color 1 1 1 1",                  {}},
    {"body head\nbody nose\nsides 1 1 1\npoint_hit 4", {"no such body nose"}},
    {"body nose\nsides 1 1 1",                     {"no such body nose", "sides statement out of context"}},
    {"   # a comment\n\n\t\n#!/usr/bin/kelmorad",  {}},
  };
  // clang-format on
  for (const ReportCase &c : cases) {
    // Without the reset a report equal to the last one would be taken for a repeat and not
    // printed, and neighbouring rows do expect the same text, such as the two for "invalid sphere
    // body size". It also clears the context left by the row before.
    reset_mod_module();
    take_chat();
    // Opening succeeds whatever the lines contain: a bad statement is reported and the reading
    // goes on, so the result is 0 for each row.
    EXPECT_EQ(load(c.lines), 0);
    EXPECT_EQ(take_chat(), c.reports) << c.lines;
  }
}

// For "world" and "sides -1" the negative number is reported although the world context takes no
// sides either. In the last row the zero sides would not suit a sphere, but with no body selected
// that test is never reached, and only the unknown body is reported.
TEST_F(ModReader, ChecksRunArgumentThenContextThenSelection) {
  // Each line has two faults; the earlier check decides the report.
  // clang-format off
  const ReportCase cases[] = {
    {"world\nsides -1",              {"arguments negative"}},
    {"world\nrange 0 1",             {"high stop < low stop (\"0 1\")"}},
    {"world\nvisible 3",             {"visible can only be set to 1 or 0"}},
    {"world\nthrust -2 0 0 1",       {"invalid frames input to thrust"}},
    {"world\nshape cube",            {"No such shape (cube)"}},
    {"body head\nbody nose\nshape sphere\nsides 0 0 0", {"no such body nose"}},  // no selection: silent
  };
  // clang-format on
  for (const ReportCase &c : cases) {
    reset_mod_module();
    take_chat();
    load(c.lines);
    EXPECT_EQ(take_chat(), c.reports) << c.lines;
  }
}

// ---- contexts and arguments, as the command table has them ----

// The lines that put the reader into each context, from the program-start state.
// clang-format off
const char *const context_lines[] = {
  "",                                        // none
  "body head",                               // body
  "joint neck",                              // joint
  "world",
  "blood",
  "hold",
  "hold_active",
  "relax",
  "relax_active",
  "env_obj 1",                               // env_obj
  "env_obj 1\nenv_obj 2\nenv_obj_joint 1 1 2",  // env_obj_joint
  "gamerule",
};
// clang-format on
static_assert(sizeof context_lines / sizeof context_lines[0] == MOD_CONTEXT_GAMERULE + 1);

// Walks the table to the row with a null keyword, which ends it.
const ModCommand &command_row(const std::string &keyword) {
  for (const ModCommand *row = mod_command_table; row->keyword; ++row) {
    if (keyword == row->keyword) return *row;
  }
  ADD_FAILURE() << "no row " << keyword;
  // A reference has to be returned even when nothing was found, so the caller gets the closing
  // row. The failure is already recorded by then.
  return mod_command_table[MOD_COMMAND_COUNT];
}

// Everything a statement could write, to see that a refused one wrote nothing.
std::string reader_snapshot() {
  // Raw bytes are enough because the same objects are compared before and after one statement:
  // untouched memory stays identical, padding included. Two objects built separately could not be
  // compared this way.
  std::string bytes;
  auto add = [&bytes](const void *p, size_t n) { bytes.append(static_cast<const char *>(p), n); };
  add(get_mod_world_def(), sizeof(WorldDef));
  for (int set = 0; set < 2; ++set) {
    add(get_mod_body_set(set), sizeof(BodyDef) * BODY_TABLE_ROWS);
    add(get_mod_joint_set(set), sizeof(JointDef) * JOINT_TABLE_ROWS);
  }
  add(get_mod_rules(), sizeof(RuleSet));
  // Adding the reading state means that a refused statement may not change the context or the
  // selection either. The error log stays out, since a refusal writes to it.
  add(get_mod_reader_state(), sizeof(ModReaderState));
  return bytes;
}

TEST_F(ModReader, StatementsActOnlyInTheirContextsAndAreRefusedElsewhere) {
  // One bit for each context, so a row can list several with "|" and the loop below tests a single
  // one with a shift.
  constexpr int BODY = 1 << MOD_CONTEXT_BODY, JOINT = 1 << MOD_CONTEXT_JOINT, WORLD = 1 << MOD_CONTEXT_WORLD,
                OBJ = 1 << MOD_CONTEXT_ENV_OBJ, OBJ_JOINT = 1 << MOD_CONTEXT_ENV_OBJ_JOINT,
                OWN_COLOURS = 1 << MOD_CONTEXT_BLOOD | 1 << MOD_CONTEXT_HOLD | 1 << MOD_CONTEXT_HOLD_ACTIVE |
                              1 << MOD_CONTEXT_RELAX | 1 << MOD_CONTEXT_RELAX_ACTIVE;
  struct Case {
    const char *keyword;
    const char *argument;
    int contexts;         // where it acts
    const char *refusal;  // elsewhere, "%i" the context; empty: silently ignored
  };
  // clang-format off
  const Case cases[] = {
    {"bounce",       "0.5",         OBJ,                        "bounce statement out of context"},
    {"sides",        "0.3 0.3 0.3", BODY | OBJ,                 "sides statement out of context"},
    {"alt_sides",    "0.3 0.3",     BODY,                       "alt_sides statement out of context"},
    {"range",        "0.5 -0.5",    JOINT | OBJ_JOINT,          "range statement out of context"},
    {"strength",     "3",           JOINT | OBJ_JOINT,          "strength statement out of context"},
    {"velocity",     "4",           JOINT | OBJ_JOINT,          "velocity statement out of context"},
    {"pos",          "1 2 3",       BODY | JOINT | OBJ | OBJ_JOINT, "pos statement out of context"},
    {"radius",       "0.2",         BODY | JOINT,               "Unexpected radius command"},
    {"shape",        "box",         BODY | OBJ,                 "shape statement out of context"},
    {"material",     "steel",       BODY | JOINT | OBJ,         "material statement out of context"},
    {"flag",         "1",           BODY | JOINT | OBJ,         "flag statement out of context"},
    {"color",        "1 0 0",       BODY | JOINT | WORLD | OWN_COLOURS | OBJ,
                                                                "color statement out of context"},
    {"visible",      "1",           OBJ | OBJ_JOINT,            "visible statement out of context"},
    {"force",        "1 2 3",       BODY | OBJ,                 "force statement out of context"},
    {"thrust",       "5 1 1 1",     BODY | OBJ,                 "thrust statement out of context"},
    {"rot",          "10 20 30",    BODY | OBJ,                 "rotate statement out of context"},
    {"axis",         "0 1 0",       JOINT | OBJ_JOINT,          "axis statement out of context"},
    {"mass",         "2",           OBJ,                        "mass statement out of context"},
    {"density",      "0.5",         BODY,                       "density statement out of context"},
    {"dm_threshold", "50",          JOINT,                      "dm_threshold statement out of context"},
    {"trig_id",      "1",           BODY | JOINT | OBJ,         "target %i doesn't support triggers"},
    {"trig_mask",    "2",           BODY | JOINT | OBJ,         "target doesn't support triggers %i"},
    {"trig_action",  "3",           BODY | JOINT | OBJ,         "target %i doesn't support triggers"},
    {"trig_color",   "1 0 0 1",     BODY | JOINT | OBJ,         ""},
    {"trig_sound",   "4",           BODY | JOINT | OBJ,         "target %i doesn't support sounds"},
    {"point_hit",    "5",           BODY | JOINT,               "point_hit statement out of context"},
    {"point_dm",     "6",           JOINT,                      "point_dm statement out of context"},
  };
  // clang-format on
  for (const Case &c : cases) {
    const ModCommand &row = command_row(c.keyword);
    // Tries 27 statements in 12 contexts, 324 pairs, so that a context wrongly added to or dropped
    // from a statement shows up by name in the trace.
    for (int context = MOD_CONTEXT_NONE; context <= MOD_CONTEXT_GAMERULE; ++context) {
      SCOPED_TRACE(testing::Message() << c.keyword << " in context " << context);
      reset_mod_module();
      ASSERT_EQ(load(context_lines[context]), 0);
      // Also proves that the rows of context_lines stand in the order of the context numbers. The
      // static_assert after them can only check how many there are.
      ASSERT_EQ(get_mod_reader_state()->context, context);
      take_chat();
      if (c.contexts & (1 << context)) {
        // Served: the handler applies the checked argument to the selection.
        ModArgument argument{};
        argument.text = c.argument;
        // The check has to run before the handler, because it prepares the argument that the
        // handler then works on.
        ASSERT_TRUE(row.check(row, &argument));
        EXPECT_EQ(row.handler(argument), 0);
        // The same statement once more as a line of text, which takes it through the lookup and
        // the context test as well. Both ways have to stay silent.
        parse_mod_cmd((std::string(c.keyword) + " " + c.argument).c_str());
        EXPECT_TRUE(take_chat().empty());
      } else {
        // Taken after the context lines have run, so only the refused statement can make a
        // difference.
        const std::string before = reader_snapshot();
        parse_mod_cmd((std::string(c.keyword) + " " + c.argument).c_str());
        std::vector<std::string> expected;
        if (c.refusal[0]) {
          char text[128];
          // Only some texts hold a "%i"; for the others the extra argument is ignored. In the
          // world context, number 3, the text for trig_id becomes "target 3 doesn't support
          // triggers".
          snprintf(text, sizeof text, c.refusal, context);
          expected.push_back(text);
        }
        EXPECT_EQ(take_chat(), expected);
        EXPECT_EQ(reader_snapshot(), before);
      }
    }
  }
}

TEST_F(ModReader, StatementsWithoutTheirArgumentAreRefused) {
  // clang-format off
  const char *const needing[] = {
    "joint", "body", "gravity", "friction", "bounce", "version", "message", "sides", "alt_sides",
    "range", "strength", "velocity", "pos", "radius", "shape", "material", "flag", "color",
    "visible", "force", "thrust", "rot", "axis", "player", "env_obj", "mass", "density",
    "dm_threshold", "env_obj_joint", "trig_id", "trig_mask", "trig_action", "trig_color",
    "trig_sound", "point_hit", "point_dm",
  };
  // These select a context or act by their name alone. With the 36 above, these 8 make up the 44
  // rows of the table, so a new statement must be added to one of the two lists before the test
  // compiles.
  const char *const without[] = {"world", "blood", "hold", "relax", "hold_active", "relax_active",
                                 "gamerule", "dismember"};
  // clang-format on
  static_assert(sizeof needing / sizeof needing[0] + sizeof without / sizeof without[0] == MOD_COMMAND_COUNT);
  for (const char *keyword : needing) {
    // The second form puts blanks, a tab and a line end around the keyword. Blanks alone must not
    // pass for an argument.
    for (const char *line : {"%s", "  %s\t \r\n"}) {
      SCOPED_TRACE(testing::Message() << '"' << line << "\" " << keyword);
      reset_mod_module();
      ASSERT_EQ(load("env_obj 1"), 0);  // a context many of them serve
      take_chat();
      // The snapshot shows that a missing argument stops the statement before it stores anything,
      // even in a context that it serves.
      const std::string before = reader_snapshot();
      char text[64];
      snprintf(text, sizeof text, line, keyword);
      parse_mod_cmd(text);
      EXPECT_EQ(take_chat(), std::vector<std::string>{std::string(keyword) + " needs a parameter"});
      EXPECT_EQ(reader_snapshot(), before);
    }
  }
  for (const char *keyword : without) {
    SCOPED_TRACE(keyword);
    // Words after such a keyword are ignored without a report.
    for (const char *line : {"%s", "%s and words after it"}) {
      reset_mod_module();
      take_chat();
      char text[64];
      snprintf(text, sizeof text, line, keyword);
      parse_mod_cmd(text);
      EXPECT_TRUE(take_chat().empty());
    }
  }
}

// ---- statements ----

TEST_F(ModReader, BodyStatementsSetTheSelectedPartOfTheCurrentSet) {
  ASSERT_EQ(load("body r_hand\n"
                 "sides 0.3\n"
                 "alt_sides 0.4 0.2\n"
                 "rot 90 0 -45\n"
                 "color 0.1 0.2 0.3 0.4\n"
                 "force 1 2 3\n"
                 "thrust 10 0 0 5\n"
                 "density 0.5\n"
                 "flag 17\n"
                 "material steel\n"
                 "point_hit 77\n"
                 "body head\n"
                 "radius -0.3\n"
                 "shape box\n"),
            0);
  const BodyDef &hand = body(0, BODY_R_HAND);
  EXPECT_FLOAT_EQ(hand.sides[0], 0.3f);  // one number on a box: (v, 0, 0)
  EXPECT_EQ(hand.sides[1], 0.0f);
  EXPECT_EQ(hand.sides[2], 0.0f);
  EXPECT_FLOAT_EQ(hand.alt_sides[0], 0.4f);
  EXPECT_FLOAT_EQ(hand.alt_sides[1], 0.2f);
  EXPECT_EQ(hand.alt_sides[2], 0.0f);
  // The file gives degrees and the definition holds radians: 90 becomes 1.5707964 and -45 becomes
  // -0.7853982.
  EXPECT_FLOAT_EQ(hand.rot[0], 1.5707964f);
  EXPECT_FLOAT_EQ(hand.rot[2], -0.7853982f);
  EXPECT_FLOAT_EQ(hand.colour[2], 0.3f);
  EXPECT_FLOAT_EQ(hand.force[2], 3.0f);
  EXPECT_EQ(hand.thrust_frames, 10);
  EXPECT_FLOAT_EQ(hand.thrust[2], 5.0f);
  EXPECT_FLOAT_EQ(hand.density, 0.5f);
  EXPECT_EQ(hand.flag, 17);
  EXPECT_EQ(hand.material, MATERIAL_STEEL);
  EXPECT_EQ(hand.point_hit, 77);
  // On a body, radius writes the first side, and the sign is dropped: -0.3 is stored as 0.3.
  EXPECT_FLOAT_EQ(body(0, BODY_HEAD).sides[0], 0.3f);
  EXPECT_EQ(body(0, BODY_HEAD).shape, SHAPE_BOX);
  EXPECT_TRUE(take_chat().empty());
}

TEST_F(ModReader, JointStatementsAndTheAxillaName) {
  ASSERT_EQ(load("version 12\n"
                 "joint l_axilla\n"
                 "range 0.5 -0.5\n"
                 "strength 3\n"
                 "velocity 40\n"
                 "axis 0 1 0\n"
                 "radius -0.2\n"
                 "pos 1 2 3\n"
                 "dm_threshold 70\n"
                 "point_hit 5\n"
                 "point_dm 900\n"
                 "joint r_knee\n"
                 "range 0.3 0.3\n"),
            0);
  // The file's name l_axilla leads to the joint that the code calls JOINT_L_PECS.
  const JointDef &pecs = joint(0, JOINT_L_PECS);
  EXPECT_FLOAT_EQ(pecs.range_high, 0.5f);
  EXPECT_FLOAT_EQ(pecs.range_low, -0.5f);
  EXPECT_FLOAT_EQ(pecs.strength, 3.0f);
  EXPECT_FLOAT_EQ(pecs.velocity, 40.0f);
  EXPECT_FLOAT_EQ(pecs.axis[1], 1.0f);
  // A joint's radius loses its sign as a body's does: -0.2 is stored as 0.2.
  EXPECT_FLOAT_EQ(pecs.radius, 0.2f);
  EXPECT_FLOAT_EQ(pecs.pos[2], 3.0f);
  EXPECT_EQ(pecs.dm_threshold, 70);
  EXPECT_EQ(pecs.point_hit, 5);
  EXPECT_EQ(pecs.point_dm, 900);
  EXPECT_FLOAT_EQ(joint(0, JOINT_R_KNEE).range_low, 0.3f);  // equal stops are accepted
  EXPECT_EQ(find_joint_index("l_axilla"), JOINT_L_PECS);
  // The lookup knows only the spelling of the mod files, so a name formed from the constant finds
  // nothing. Body and joint names are also looked up apart from each other, as the last line
  // shows.
  EXPECT_EQ(find_joint_index("L_pecs"), -1);
  EXPECT_EQ(find_body_index("l_foot"), BODY_L_FOOT);
  EXPECT_EQ(find_body_index("l_axilla"), -1);
}

TEST_F(ModReader, SidesAreTestedAgainstTheShapeAtThatMoment) {
  load(
      "body head\n"
      "sides 0.3 0 0\n"   // sphere: fine
      "shape cylinder\n"  // changes the shape without a test
      "sides 0.2\n"       // now rejected
      "sides 0.2 0.4\n");
  const BodyDef &head = body(0, BODY_HEAD);
  // The word "cylinder" selects the capsule shape. It needs a second side above zero, so "sides
  // 0.2" alone, which leaves that side at 0, is refused, while "sides 0.2 0.4" is taken.
  EXPECT_EQ(head.shape, SHAPE_CAPSULE);
  EXPECT_FLOAT_EQ(head.sides[0], 0.2f);
  EXPECT_FLOAT_EQ(head.sides[1], 0.4f);
  EXPECT_EQ(take_chat(), std::vector<std::string>{"invalid cylinder body size"});
}

TEST_F(ModReader, ObjectStatements) {
  ASSERT_EQ(load("env_obj 7\n"
                 "shape sphere\n"
                 "pos 1 2 3\n"
                 "sides 0.4\n"
                 "rot 0 90 0\n"
                 "mass 2.5\n"
                 "color 0.1 0.2 0.3 0.5\n"
                 "color 1 0 0\n"  // three numbers keep the alpha
                 "visible 0x0\n"
                 "force 0 0 9\n"
                 "thrust 3 1 0 0\n"
                 "material flesh\n"
                 "flag 8\n"
                 "bounce 0.7\n"
                 "friction 55\n"),
            0);
  const EnvObjectDef &o = object(7);
  // Naming an object is what defines it; the statements that follow only fill in its values.
  EXPECT_EQ(o.defined, 1);
  EXPECT_EQ(o.shape, SHAPE_SPHERE);
  EXPECT_DOUBLE_EQ(o.pos[2], 3.0);
  EXPECT_DOUBLE_EQ(o.sides[0], 0.4);
  EXPECT_DOUBLE_EQ(o.rot[1], 90 * 0.017453292519943295);
  EXPECT_DOUBLE_EQ(o.mass, 2.5);
  EXPECT_EQ(o.color[0], 1.0f);
  // The first color line set the alpha to 0.5, and the second, with three numbers, replaced only
  // the colour.
  EXPECT_EQ(o.color[3], 0.5f);
  EXPECT_EQ(o.visible, 0);
  EXPECT_FLOAT_EQ(o.force[2], 9.0f);
  EXPECT_EQ(o.thrust_frames, 3);
  EXPECT_EQ(o.material, MATERIAL_FLESH);
  EXPECT_EQ(o.flag, 8);
  EXPECT_DOUBLE_EQ(o.bounce, 0.7);
  EXPECT_DOUBLE_EQ(o.friction, 55.0);
  // Friction or bounce given to an object marks the surface values as set. The load below starts
  // from fresh definitions and gives friction only to the world, so the mark is 0 again there.
  EXPECT_EQ(get_mod_world_def()->surface_set, 1);
  // friction outside an object is the world's, in any context.
  load("body head\nfriction 0.5\n");
  EXPECT_FLOAT_EQ(get_mod_world_def()->ground_friction, 0.5f);
  EXPECT_EQ(get_mod_world_def()->surface_set, 0);
}

TEST_F(ModReader, VisibleTakesZeroOrOneInAnyIntegerForm) {
  // The default is visible, so each text first sets 0. Otherwise an unread "0x1" or "01" would
  // still leave the expected 1.
  load("env_obj 1\nvisible 0\nvisible 0x1\n");
  EXPECT_EQ(object(1).visible, 1);
  load("env_obj 1\nvisible 0\nvisible 01\n");
  EXPECT_EQ(object(1).visible, 1);
  // The number is 2^32 + 1, and its low 32 bits are 1. A reader that wrapped would show the object
  // instead of refusing the value and keeping the 0 from the line before.
  load("env_obj 1\nvisible 0\nvisible 4294967297\n");  // saturates; never wraps to 1
  EXPECT_EQ(object(1).visible, 0);
  EXPECT_EQ(take_chat(), std::vector<std::string>{"visible can only be set to 1 or 0"});
}

TEST_F(ModReader, EnvironmentObjectNumbersAtTheirLimits) {
  // clang-format off
  const struct { const char *line; int context; int selected; } cases[] = {
    {"env_obj 127", MOD_CONTEXT_ENV_OBJ, 126},
    {"env_obj 128", MOD_CONTEXT_ENV_OBJ, 127},
    {"env_obj 129", MOD_CONTEXT_NONE,    127},  // refused; the selection stays
  };
  // clang-format on
  for (const auto &c : cases) {
    // No reset between the cases: the refused 129 must find the selection that 128 left.
    // Selections count from 0, so 128 is stored as 127, and that value has to survive the refusal
    // while the context falls back to none.
    load(c.line);
    EXPECT_EQ(get_mod_reader_state()->context, c.context) << c.line;
    EXPECT_EQ(get_mod_reader_state()->env_object, c.selected) << c.line;
    if (c.context == MOD_CONTEXT_ENV_OBJ) {
      EXPECT_EQ(object(c.selected + 1).defined, 1) << c.line;
    }
  }
}

TEST_F(ModReader, ObjectJointNumbersAndJoinedObjectsAtTheirLimits) {
  std::string objects;
  // All 18 objects are defined, so a refused row fails because of its numbers and not because an
  // object is unknown. Joint numbers end at 16, and joined objects at 17 although object 18
  // exists.
  for (int n = 1; n <= 18; n++) objects += "env_obj " + std::to_string(n) + "\n";
  // clang-format off
  const struct { const char *line; bool accepted; } cases[] = {
    {"env_obj_joint 15 1 2",  true},
    {"env_obj_joint 16 1 2",  true},
    {"env_obj_joint 17 1 2",  false},
    {"env_obj_joint 0 1 2",   false},
    {"env_obj_joint 1 16 1",  true},
    {"env_obj_joint 1 17 1",  true},
    {"env_obj_joint 1 18 1",  false},
    {"env_obj_joint 1 1 18",  false},
    {"env_obj_joint 1 3 3",   false},
    {"env_obj_joint 1 3",     false},
    {"env_obj_joint 0x2 2 0x3", true},
  };
  // clang-format on
  for (const auto &c : cases) {
    // The object lines go in front of each case because every load starts with all objects
    // undefined.
    load(objects + c.line + "\n");
    // The last object line leaves the object context, so a refusal has to change the context to
    // none. It may not simply leave it, or later statements would go to object 18.
    EXPECT_EQ(get_mod_reader_state()->context, c.accepted ? MOD_CONTEXT_ENV_OBJ_JOINT : MOD_CONTEXT_NONE)
        << c.line;
  }
  // The last one joined 2 and 3 as joint 2 and selected object 2.
  EXPECT_EQ(env_joint(2).active, 1);
  // Joined objects are stored counted from 0, so 2 and 3 of the file are 1 and 2 here. The numbers
  // were written in part as 0x2 and 0x3, which are read as hexadecimal.
  EXPECT_EQ(env_joint(2).obj_a, 1);
  EXPECT_EQ(env_joint(2).obj_b, 2);
  EXPECT_EQ(get_mod_reader_state()->env_object, 1);

  load(
      "env_obj 2\n"
      "env_obj_joint 3 2 3\n"  // object 3 was not defined in this read
      "pos 1 1 1\n");
  // Object 3 was defined by the earlier loads, but that does not count: the object has to be
  // defined in the same read as the joint.
  EXPECT_EQ(env_joint(3).active, 0);
  // Only the last line is compared, because the refused cases above left their reports in the chat
  // list too.
  EXPECT_EQ(take_chat().back(), "pos statement out of context");
}

TEST_F(ModReader, ObjectJointStatements) {
  load(
      "env_obj 1\nenv_obj 2\n"
      "env_obj_joint 4 1 2\n"
      "pos 1 2 3\naxis 0 0 1\nrange 1 -1\nstrength 5\nvelocity 6\nvisible 1\n"
      "color 1 1 1\n");
  const EnvJointDef &j = env_joint(4);
  EXPECT_EQ(j.active, 1);
  EXPECT_FLOAT_EQ(j.pos[1], 2.0f);
  EXPECT_FLOAT_EQ(j.axis[2], 1.0f);
  EXPECT_FLOAT_EQ(j.range_high, 1.0f);
  EXPECT_FLOAT_EQ(j.range_low, -1.0f);
  EXPECT_FLOAT_EQ(j.strength, 5.0f);
  EXPECT_FLOAT_EQ(j.velocity, 6.0f);
  EXPECT_EQ(j.visible, 1);
  // An object joint takes all the statements above except color. The refused line does not disturb
  // the values stored before it.
  EXPECT_EQ(take_chat(), std::vector<std::string>{"color statement out of context"});
}

TEST_F(ModReader, TriggerStatements) {
  load(
      "env_obj 2\n"
      "trig_color 1 1 1 1\n"  // cleared by the trig_id that follows
      "trig_mask 6\n"
      "trig_action 2\n"
      "trig_sound 5\n"
      "trig_id 9\n"
      "trig_sound 300\n"  // low 8 bits
      "body head\n"
      "trig_id 1\n"
      "trig_color 0.5 0.25 0 1\n"
      "trig_sound 200\n"  // stored signed
      "joint neck\n"
      "trig_id 3\n");
  const TriggerDef &t = object(2).trigger;
  EXPECT_EQ(t.trig_id, 9);
  // The mask and the action given before trig_id stay, while the colour given before it is
  // cleared. A mod therefore has to write trig_color after trig_id.
  EXPECT_EQ(t.trig_mask, 6);
  EXPECT_EQ(t.trig_action, 2);
  EXPECT_EQ(t.colour_set, 0);
  EXPECT_EQ(t.trig_color[0], 0.0f);
  // The sound is kept in 8 bits: 300 - 256 = 44.
  EXPECT_EQ(t.trig_sound, 44);
  const TriggerDef &h = body(0, BODY_HEAD).trigger;
  EXPECT_EQ(h.trig_id, 1);
  EXPECT_EQ(h.colour_set, 1);
  EXPECT_EQ(h.colour_shown, 0);
  EXPECT_FLOAT_EQ(h.trig_color[1], 0.25f);
  // 200 is past the signed limit of 127, so it reads back as 200 - 256 = -56.
  EXPECT_EQ(h.trig_sound, -56);
  EXPECT_EQ(joint(0, JOINT_NECK).trigger.trig_id, 3);
  EXPECT_TRUE(take_chat().empty());
}

TEST_F(ModReader, WorldColourSetsAllTwentyWorldColours) {
  load("world\ncolor 0.2 0.3 0.4\n");
  const float *c = get_mod_world_def()->colour_scheme;
  // The world colours are 20 groups of three floats that start at SCHEME_JOINT, so group i begins
  // 3 * i floats further on. The blood colour lies outside these groups and keeps its default.
  for (int i = 0; i < 20; i++) {
    EXPECT_FLOAT_EQ(c[SCHEME_JOINT + 3 * i], 0.2f);
    EXPECT_FLOAT_EQ(c[SCHEME_JOINT + 3 * i + 2], 0.4f);
  }
  EXPECT_FLOAT_EQ(c[SCHEME_BLOOD], default_colour_scheme[SCHEME_BLOOD]);
}

TEST_F(ModReader, MessageIsStoredCutAndShown) {
  // Longer than any message can be, so the cut has to come from the reader. What is printed must
  // equal what was stored.
  const std::string long_text(300, 'm');
  load("message " + long_text + "\n");
  // The line itself is cut at 255 characters, so 247 remain after "message ".
  EXPECT_EQ(std::string(get_mod_reader_state()->message), long_text.substr(0, 247));
  EXPECT_EQ(take_chat(), std::vector<std::string>{long_text.substr(0, 247)});
}

TEST_F(ModReader, GravityAndRulesGoToTheModRules) {
  // Gravity has the same target inside and outside a gamerule block: the mod's rules and not the
  // world definition.
  load("gravity 0 0 -1.5\n");
  EXPECT_FLOAT_EQ(get_mod_rules()->gravity[2], -1.5f);
  load(
      "gamerule\n"
      "matchframes 900\n"
      "gravity 0 0 -3\n"
      "env_obj 3\n"  // no rule: ends the block by selecting the object
      "pos 1 1 1\n");
  // Matchframes is no statement of its own. It is understood here only because the gamerule line
  // before it opened a block of rules.
  EXPECT_EQ(get_mod_rules()->matchframes, 900);
  EXPECT_FLOAT_EQ(get_mod_rules()->gravity[2], -3.0f);
  EXPECT_DOUBLE_EQ(object(3).pos[0], 1.0);
  load("gamerule\npos 1 1 1\n");
  // A statement that neither is a rule nor selects something does not end the block, so pos is
  // refused. The single report also shows that the two loads before this one said nothing.
  EXPECT_EQ(take_chat(), std::vector<std::string>{"pos statement out of context"});
}

TEST_F(ModReader, LockedRulesChangeOnlyInTheEditor) {
  // The flag outlives this test, but SetUp clears all the flags before the next one.
  rule_keep_flags[RULE_MATCHFRAMES] = 1;
  // An odd value that is neither the preset's 500 nor the file's 900, so it shows that opening the
  // mod left a kept rule alone from start to end.
  get_mod_rules()->matchframes = 333;
  load("gamerule\nmatchframes 900\n");
  EXPECT_EQ(get_mod_rules()->matchframes, 333);
  EXPECT_TRUE(take_chat().empty());  // a kept rule still counts as applied
  write_mod("e.kmm", "gamerule\nmatchframes 900\n");
  // The editor opens the file with the same flag still set, yet the rule takes the file's value.
  EXPECT_EQ(open_mod_editor("e.kmm"), 0);
  EXPECT_EQ(get_mod_rules()->matchframes, 900);
}

// ---- numbers from outside ----

TEST_F(ModReader, NonFiniteAndHugeNumbersCountAsNoNumber) {
  load(
      "body head\n"
      "pos 1 nan 3\n"     // two numbers only
      "force 1e39 0 0\n"  // beyond float: no number
      "density inf\n"     // a single real reads 0
      "env_obj 1\n"
      "sides 0.25 -nan\n"  // keeps the finite value before it
      "mass NAN\n"
      "rot 1 2 infinity\n");
  EXPECT_EQ(take_chat(),
            (std::vector<std::string>{"not enough arguments to pos", "not enough arguments to force",
                                      "not enough arguments to rot"}));
  // A refused statement stores none of its numbers: the valid 1 before the nan does not reach the
  // position.
  EXPECT_FLOAT_EQ(body(0, BODY_HEAD).pos[0], body_definition_table[BODY_HEAD].pos[0]);
  // Statements with a single real have no count to fail, so the unreadable value is stored as 0
  // without a report. The mass below behaves the same way.
  EXPECT_EQ(body(0, BODY_HEAD).density, 0.0f);
  // The list of numbers ends at the first unusable one. "0.25 -nan" therefore counts as one number
  // and gives the sides (0.25, 0, 0).
  EXPECT_DOUBLE_EQ(object(1).sides[0], 0.25);
  EXPECT_DOUBLE_EQ(object(1).sides[1], 0.0);
  EXPECT_DOUBLE_EQ(object(1).mass, 0.0);
  for (double r : object(1).rot) EXPECT_EQ(r, 0.0);
}

// What a statement gives past the world bound (sim/world_bound.h) is cut to it
// without a word, as the gravity rule's text is; within the bound nothing changes.
TEST_F(ModReader, NumbersPastTheWorldBoundAreCutToIt) {
  load(
      "gravity 0 0 -3e38\n"
      "body chest\n"
      "pos 1e10 -1e30 2\n"
      "sides 1e30 0.5 1e20\n"
      "alt_sides 1e30 1e30 1\n"
      "force 1e30 -1e30 5\n"
      "thrust 1 0 0 -3e38\n"
      "body head\n"
      "radius 1e30\n"
      "joint neck\n"
      "radius -1e30\n"
      "pos 0 0 1e38\n"
      "strength 3e38\n"
      "velocity -3e38\n"
      "env_obj 1\n"
      "shape box\n"
      "pos -1e30 0 0\n"
      "sides 1e30 1 1\n"
      "mass 1e30\n"
      "env_obj 2\n"
      "mass 1e-30\n"
      "env_obj_joint 1 1 2\n"
      "pos 0 1e30 0\n"
      "strength 1e30\n"
      "velocity 1e30\n");
  EXPECT_TRUE(take_chat().empty());
  // The bound is a double and the rule a float, so the bound is narrowed first to make an exact
  // comparison possible.
  EXPECT_EQ(get_mod_rules()->gravity[2], static_cast<float>(-MAX_GRAVITY));
  const float coord = static_cast<float>(MAX_ENV_COORD), size = static_cast<float>(MAX_ENV_SIZE);
  const float force = static_cast<float>(MAX_ENV_FORCE), spin = static_cast<float>(MAX_ANGULAR_SPEED);
  const BodyDef &chest = body(0, BODY_CHEST);
  // Each number is cut by itself and keeps its sign: 1e10 and -1e30 end at plus and minus the
  // bound, while the 2 beside them passes unchanged.
  EXPECT_EQ(std::vector<float>(chest.pos.begin(), chest.pos.end()), (std::vector<float>{coord, -coord, 2}));
  EXPECT_EQ(std::vector<float>(chest.sides.begin(), chest.sides.end()), (std::vector<float>{size, 0.5f, size}));
  EXPECT_EQ(std::vector<float>(chest.alt_sides, chest.alt_sides + 3), (std::vector<float>{size, size, 1}));
  EXPECT_EQ(std::vector<float>(chest.force, chest.force + 3), (std::vector<float>{force, -force, 5}));
  EXPECT_EQ(chest.thrust[2], -force);
  EXPECT_EQ(body(0, BODY_HEAD).sides[0], size);
  const JointDef &neck = joint(0, JOINT_NECK);
  // The sign is dropped before the cut, so -1e30 ends at the upper bound for a radius.
  EXPECT_EQ(neck.radius, static_cast<float>(MAX_JOINT_RADIUS));
  EXPECT_EQ(neck.pos[2], coord);
  EXPECT_EQ(neck.strength, force);
  // A velocity is held to the angular speed bound, while the strength beside it is held to the
  // force bound. The two must not be exchanged.
  EXPECT_EQ(neck.velocity, -spin);
  EXPECT_DOUBLE_EQ(object(1).pos[0], -MAX_ENV_COORD);
  EXPECT_DOUBLE_EQ(object(1).sides[0], MAX_ENV_SIZE);
  EXPECT_DOUBLE_EQ(object(1).mass, MAX_ENV_MASS);
  // Mass is bounded from below as well: 1e-30 is raised to the smallest mass.
  EXPECT_DOUBLE_EQ(object(2).mass, MIN_ENV_MASS);
  const EnvJointDef &hinge = env_joint(1);
  EXPECT_EQ(hinge.pos[1], coord);
  EXPECT_EQ(hinge.strength, force);
  EXPECT_EQ(hinge.velocity, spin);
}

TEST_F(ModReader, IntegersSaturateAndTrailingTextIsIgnored) {
  load(
      "body head\n"
      "flag 99999999999\n"
      "point_hit -99999999999\n"
      "joint neck\n"
      "point_dm 12abc\n"
      "env_obj 2 and more\n"
      "thrust 99999999999 0 0 1\n");
  // Integers stop at the ends of the 32-bit range: 99999999999 becomes 2147483647.
  EXPECT_EQ(body(0, BODY_HEAD).flag, 2147483647);
  // Written as a difference because 2147483648 alone does not fit an int.
  EXPECT_EQ(body(0, BODY_HEAD).point_hit, -2147483647 - 1);
  // Reading stops at the first character that is no digit, so "12abc" gives 12. In the same way
  // "env_obj 2 and more" selects object 2.
  EXPECT_EQ(joint(0, JOINT_NECK).point_dm, 12);
  EXPECT_EQ(object(2).thrust_frames, 2147483647);
  EXPECT_TRUE(take_chat().empty());
}

// ---- lines ----

TEST_F(ModReader, OnlyTheFirst255CharactersOfALineCount) {
  // "message " is 8 characters; the rest is the message, cut with the line.
  for (int length : {254, 255, 256}) {
    reset_mod_module();
    const std::string line = "message " + std::string(static_cast<size_t>(length - 8), 'a');
    load(line + "\n");
    // Lines of 254 and 255 characters keep all of their 246 and 247 letters. The one of 256 loses
    // its last letter and also ends at 247.
    EXPECT_EQ(strlen(get_mod_reader_state()->message), static_cast<size_t>(std::min(length, 255) - 8))
        << length;
  }
}

TEST_F(ModReader, LinesLongerThanTheReadBufferArriveInPieces) {
  // A line of 2047 characters is one piece; from 2048 on the rest is a line of its own.
  const struct {
    int length;
    std::vector<std::string> reports;
  } cases[] = {
      {2046, {}},
      {2047, {}},
      {2048, {"parse_mod_cmd no op found b"}},
      {2049, {"parse_mod_cmd no op found bb"}},
  };
  for (const auto &c : cases) {
    reset_mod_module();
    take_chat();
    // "world" and 2042 blanks make 2047 characters, one full piece. At 2048 the single "b" left
    // over starts the next piece and is reported there as an unknown statement.
    std::string line = "world" + std::string(2042, ' ');  // 2047 characters
    line = line.substr(0, static_cast<size_t>(std::min(c.length, 2047)));
    line += std::string(static_cast<size_t>(std::max(c.length - 2047, 0)), 'b');
    load(line + "\n");
    EXPECT_EQ(take_chat(), c.reports) << c.length;
  }
  // The second piece of a long line is parsed like any line.
  std::string line = "body head" + std::string(2038, ' ') + "sides 0.4";
  // "body head" and 2038 blanks fill the first piece exactly, so "sides 0.4" begins the second one
  // and applies to the body that the first selected.
  load(line + "\n");
  EXPECT_FLOAT_EQ(body(0, BODY_HEAD).sides[0], 0.4f);
}

TEST_F(ModReader, LeadingBlanksAndLineEndsAreHarmless) {
  load("  \tbody head  \r\n\t\tsides 0.35\t \r\n");
  EXPECT_FLOAT_EQ(body(0, BODY_HEAD).sides[0], 0.35f);
  EXPECT_TRUE(take_chat().empty());
}

// ---- resetting, versions, carry-over ----

TEST_F(ModReader, AnEmptyFileGivesTheDefaults) {
  // A version left by an earlier mod, which opening the file has to replace with 12.
  get_local_state()->mod_version = 3;
  ASSERT_EQ(load("", "empty.kmm"), 0);
  WorldDef *def = finish_world_definition();
  for (const EnvObjectDef &o : def->objects) {
    EXPECT_EQ(o.defined, 0);
    EXPECT_EQ(o.shape, SHAPE_BOX);
    EXPECT_DOUBLE_EQ(o.pos[2], 0.25);
    EXPECT_DOUBLE_EQ(o.sides[1], 0.5);
    EXPECT_DOUBLE_EQ(o.mass, 0.1);
    EXPECT_EQ(o.color[1], 1.0f);
    EXPECT_EQ(o.color[3], 1.0f);
    EXPECT_EQ(o.visible, 1);
    EXPECT_EQ(o.material, MATERIAL_STEEL);
    // This is 0.1 as a float widened to double, so the default passes through a float. The mass
    // above is 0.1 as a double.
    EXPECT_EQ(o.bounce, 0.10000000149011612);
    EXPECT_EQ(o.friction, 10000.0);
    EXPECT_EQ(o.trigger.trig_id, 0);
  }
  for (const EnvJointDef &j : def->env_joints) EXPECT_EQ(j.active, 0);
  for (int s = 0; s < 2; s++) {
    for (int j = 0; j < NUM_JOINTS; j++) {
      // A joint starts without a threshold of its own, held as -1. The other joint values come
      // from the built-in table.
      EXPECT_EQ(joint(s, j).dm_threshold, -1);
      EXPECT_EQ(joint(s, j).strength, joint_definition_table[j].strength);
    }
    for (int b = 0; b < NUM_BODIES; b++) EXPECT_EQ(body(s, b).sides[0], body_definition_table[b].sides[0]);
  }
  EXPECT_EQ(def->ground_friction, 10000.0f);
  EXPECT_EQ(def->surface_set, 0);
  // Opening a mod writes its file name into the mod rule.
  EXPECT_STREQ(get_mod_rules()->mod, "empty.kmm");
  EXPECT_EQ(get_mod_rules()->matchframes, 500);  // the offline preset
  EXPECT_EQ(mod_version(), 12);
  // The two versions differ on purpose: 12 is in force, but the definition records only what a
  // version statement gave, and 0 when there was none.
  EXPECT_EQ(def->version, 0);
}

TEST_F(ModReader, ResetWorldDefinitionLeavesObjectFrictionZero) {
  load("env_obj 1\nbody head\nsides 0.5\n");
  reset_world_definition();
  EXPECT_EQ(object(1).defined, 0);
  // The plain reset leaves 0, while a file that was opened and finished ends with 10000. Whoever
  // calls the reset alone must not expect the usual friction.
  EXPECT_EQ(object(1).friction, 0.0);
  EXPECT_FLOAT_EQ(body(0, BODY_HEAD).sides[0], body_definition_table[BODY_HEAD].sides[0]);
}

// A pos applied to a body or a joint puts version 10 in force if no version statement came before
// it. An object's pos does not, nor does one without a selection. A version statement sets the
// value itself, and the last one wins.
TEST_F(ModReader, TheVersionInForceFollowsPositionsAndVersionStatements) {
  // clang-format off
  const struct { const char *text; int in_force; int def_version; } cases[] = {
    {"body head\npos 1 1 1\n",                  10, 0},
    {"joint neck\npos 1 1 1\n",                 10, 0},
    {"body head\npos 1 1 1\nversion 12\n",      12, 12},
    {"version 11\nbody head\npos 1 1 1\n",      11, 11},
    {"env_obj 1\npos 1 1 1\n",                  12, 0},
    {"body nose\npos 1 1 1\n",                  12, 0},  // not applied: no selection
    {"",                                        12, 0},
    {"version 7\nversion 13\n",                 13, 13},
  };
  // clang-format on
  for (const auto &c : cases) {
    reset_mod_module();
    load(c.text);
    EXPECT_EQ(mod_version(), c.in_force) << c.text;
    EXPECT_EQ(finish_world_definition()->version, c.def_version) << c.text;
  }
}

// A negative threshold becomes -1 only after a "version 12" line earlier in the same file, and 0
// otherwise. The version in force by default does not count, although it is 12 too, and a
// statement that comes later changes nothing already stored.
TEST_F(ModReader, NegativeDismemberThresholdsDependOnAnEarlierVersion12) {
  // clang-format off
  const struct { const char *text; int expected; } cases[] = {
    {"version 12\njoint l_hip\ndm_threshold -7\n", -1},
    {"version 11\njoint l_hip\ndm_threshold -7\n", 0},
    {"joint l_hip\ndm_threshold -7\n",             0},
    {"joint l_hip\ndm_threshold -7\nversion 12\n", 0},
    {"version 12\njoint l_hip\ndm_threshold 40\n", 40},
  };
  // clang-format on
  for (const auto &c : cases) {
    load(c.text);
    EXPECT_EQ(joint(0, JOINT_L_HIP).dm_threshold, c.expected) << c.text;
  }
}

TEST_F(ModReader, ContextAndObjectSelectionCarryOverToTheNextFile) {
  load("env_obj 5\n");
  load("pos 1 1 1\n", "b.kmm");  // B's reset left object 5 undefined; its pos still moves
  EXPECT_EQ(object(5).defined, 0);
  EXPECT_DOUBLE_EQ(object(5).pos[0], 1.0);

  load("gamerule\n");
  // The second file starts inside the rule block that the first one left open, so its first line
  // is read as a rule.
  load("matchframes 900\n", "b.kmm");
  EXPECT_EQ(get_mod_rules()->matchframes, 900);
  EXPECT_TRUE(take_chat().empty());
}

TEST_F(ModReader, BodyAndJointSelectionsDoNotCarryOver) {
  load("body head\n");
  load("sides 0.5\n", "b.kmm");  // body context, nothing selected: silent
  // Had the selection lasted, the head would have the side 0.5. It has the built-in one, which the
  // second load put back.
  EXPECT_FLOAT_EQ(body(0, BODY_HEAD).sides[0], body_definition_table[BODY_HEAD].sides[0]);
  EXPECT_TRUE(take_chat().empty());
}

// ---- definition sets and fighters ----

TEST_F(ModReader, PlayerStatementsGiveEachFighterItsOwnSet) {
  // Two fighters are needed for the second set to be used; with one, every record is bound to set
  // 0.
  get_game_state()->num_players = 2;
  // Players count from 0 here, so this selects the second fighter's set.
  load("player 1\nbody head\nsides 0.3\n");
  EXPECT_FLOAT_EQ(body(1, BODY_HEAD).sides[0], 0.3f);
  EXPECT_FLOAT_EQ(body(0, BODY_HEAD).sides[0], body_definition_table[BODY_HEAD].sides[0]);
  WorldDef *def = finish_world_definition();
  EXPECT_EQ(def->bodies[0], get_mod_body_set(0));
  EXPECT_EQ(def->bodies[1], get_mod_body_set(1));
  // Records 2 and 3 take the sets of 0 and 1 in turn, so each pair of records uses the same two
  // sets.
  EXPECT_EQ(def->bodies[2], get_mod_body_set(0));
  EXPECT_EQ(def->bodies[3], get_mod_body_set(1));
  EXPECT_EQ(def->joints[3], get_mod_joint_set(1));

  // A new read forgets the player statement of the file before and goes back to the shared set.
  load("body head\nsides 0.3\n");  // no player statement: one set for everyone
  def = finish_world_definition();
  for (int r = 0; r < MAX_PLAYERS; r++) EXPECT_EQ(def->bodies[r], get_mod_body_set(0));
}

TEST_F(ModReader, FighterCountsOutsideOneOrTwoAreClamped) {
  load("player 1\n");
  // Zero and negative counts are treated as one fighter, although the mod has filled a second set.
  for (int n : {0, 1, -3}) {
    get_game_state()->num_players = n;
    WorldDef *def = finish_world_definition();
    for (int r = 0; r < MAX_PLAYERS; r++) EXPECT_EQ(def->bodies[r], get_mod_body_set(0)) << n;
  }
  get_game_state()->num_players = 3;  // never a third set
  WorldDef *def = finish_world_definition();
  EXPECT_EQ(def->bodies[1], get_mod_body_set(1));
  EXPECT_EQ(def->bodies[2], get_mod_body_set(0));
  EXPECT_EQ(def->bodies[3], get_mod_body_set(1));
}

TEST_F(ModReader, FinishCopiesVersionAndMessage) {
  load("version 12\nmessage hi\n");
  WorldDef *def = finish_world_definition();
  // The result is the module's own world definition and not a copy, so a later load changes it
  // under a caller that kept the pointer.
  EXPECT_EQ(def, get_mod_world_def());
  EXPECT_EQ(def->version, 12);
  EXPECT_STREQ(def->message, "hi");
}

TEST_F(ModReader, RpgModsAddToTheirFightersSetInPlace) {
  // Ends on env_obj to leave the rule block. Otherwise the matchframes line of the fighter's file
  // would be read as a rule and not refused.
  load("gamerule\nmatchframes 777\nenv_obj 3\n");
  ASSERT_TRUE(dir_.write_file("custom/ziz/rpg.kmm", "body head\nsides 0.4\nmatchframes 1\n"));
  EXPECT_EQ(open_rpg_mod(1, "ziz"), 0);
  EXPECT_FLOAT_EQ(body(1, BODY_HEAD).sides[0], 0.4f);
  EXPECT_FLOAT_EQ(body(0, BODY_HEAD).sides[0], body_definition_table[BODY_HEAD].sides[0]);
  EXPECT_EQ(object(3).defined, 1);  // nothing was reset
  EXPECT_EQ(get_mod_rules()->matchframes, 777);
  // With a set changed for one fighter alone, the sets may no longer be shared, or the change
  // would be lost when records are bound to set 0.
  EXPECT_FALSE(get_mod_reader_state()->shared_definitions);
  EXPECT_EQ(take_chat(), std::vector<std::string>{"parse_mod_cmd no op found matchframes 1"});
}

// ---- names from outside ----

TEST_F(ModReader, UnsafeOrMissingModNamesFailLikeAMissingFile) {
  ASSERT_TRUE(dir_.write_file("x.kmm", "env_obj 1\n"));
  ASSERT_TRUE(dir_.write_file("data/mod/sub/ok.kmm", "env_obj 2\n"));
  // Writing a file below folder.kmm turns that name into a directory.
  ASSERT_TRUE(dir_.write_file("data/mod/folder.kmm/inside", ""));
  const std::string longest(246, 'n');  // "data/mod/" + 246 = 255 characters
  write_mod(longest, "env_obj 3\n");
  const std::string too_long(247, 'n');
  write_mod(too_long, "env_obj 4\n");
  // clang-format off
  const struct { std::string name; int result; } cases[] = {
    {"../x.kmm",   1},
    {"/abs.kmm",   1},
    {"",           1},
    {".hidden",    1},
    {"missing.kmm", 1},
    {"folder.kmm", 1},  // a directory is no mod
    {"sub",        1},
    {too_long,     1},
    {"sub/ok.kmm", 0},
    {longest,      0},
  };
  // clang-format on
  for (const auto &c : cases) {
    reset_mod_module();
    LoadStatus status;
    // Failures of open_mod are printed on standard error, and the status has to carry the same
    // line.
    testing::internal::CaptureStderr();
    EXPECT_EQ(open_mod(c.name.c_str(), &status), c.result) << c.name;
    std::string err = testing::internal::GetCapturedStderr();
    // The caller gets the line that was printed.
    EXPECT_EQ(as_printed(status), err) << c.name;
    EXPECT_EQ(status.ok, c.result == 0) << c.name;
    if (c.result) {
      EXPECT_EQ(err, "Unable to open mod data/mod/" + c.name + "\n");
      // A failed open leaves a world without objects, not a partly filled one.
      for (const EnvObjectDef &o : get_mod_world_def()->objects) EXPECT_EQ(o.defined, 0);
      // The mod rule only ever holds a usable name.
      if (c.name != "missing.kmm" && c.name != "folder.kmm" && c.name != "sub") {
        // A name that is refused never reaches the rule, which stays at "classic". The three names
        // left out are well formed, so the rule may hold them even though nothing could be opened.
        EXPECT_STREQ(get_mod_rules()->mod, "classic") << c.name;
      }
    } else {
      EXPECT_EQ(err, "");
      EXPECT_STREQ(get_mod_rules()->mod, c.name.c_str());
    }
  }
  EXPECT_EQ(open_mod(nullptr), 1);
}

// A NEWGAME line can name any mod: bodies whose values give no usable mass must
// not make ODE abort the game when the world is built from it.
TEST_F(ModReader, BodiesWithoutAUsableMassBuildWithTheBuiltInValues) {
  // The masses come from the world that SetUp built, so they have to be read before that world is
  // destroyed below.
  double builtin_mass[NUM_BODIES];
  for (int b = 0; b < NUM_BODIES; b++) {
    dMass m;
    dBodyGetMass(players[0].body[b], &m);
    builtin_mass[b] = m.mass;
  }
  // Each body has its own fault: no radius, no sides, no density, a negative density, and one that
  // is too small for a float and so turns into 0. The others keep their built-in values.
  ASSERT_EQ(load("body head\nradius 0\n"
                 "body breast\nsides 0 0 0\n"
                 "body chest\ndensity 0\n"
                 "body stomach\ndensity -2\n"
                 "body groin\ndensity 1e-50\n"),  // 0 as a float
            0);
  // The reader accepts all of these values without a word. The complaint comes only when the world
  // is built.
  EXPECT_TRUE(take_chat().empty());
  destroy_world();
  testing::internal::CaptureStderr();
  init_world(finish_world_definition());
  const std::string err = testing::internal::GetCapturedStderr();
  const std::vector<std::string> expected = {
      "body head: sides 0 0 0 are not usable for its shape; built-in value kept",
      "body breast: sides 0 0 0 are not usable for its shape; built-in value kept",
      "body chest: density 0 is not usable; built-in value kept",
      "body stomach: density -2 is not usable; built-in value kept",
      "body groin: density 0 is not usable; built-in value kept",
  };
  // Only the lines about bodies are compared, in the order the bodies are built, so other output
  // of the build does not matter.
  EXPECT_EQ(lines_starting_with(err, "body "), expected) << err;
  // Four records are checked because the definition binds a body table to each of them, beyond the
  // two fighters.
  for (int r = 0; r < 4; r++) {
    for (int b = 0; b < NUM_BODIES; b++) {
      dMass m;
      dBodyGetMass(players[r].body[b], &m);
      EXPECT_DOUBLE_EQ(m.mass, builtin_mass[b]) << r << " " << b;
    }
  }
}

TEST_F(ModReader, UnsafeFighterNamesFailOnStandardOutput) {
  // The file exists, so "a/b" fails because a fighter's name may not contain a folder.
  ASSERT_TRUE(dir_.write_file("custom/a/b/rpg.kmm", "body head\nsides 0.4\n"));
  ASSERT_TRUE(dir_.write_file("custom/dir/rpg.kmm/inside", ""));
  for (const char *name : {"a/b", "..", "", "missing", "dir"}) {
    LoadStatus status;
    // These failures go to standard output, unlike those of open_mod, which go to standard error.
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_rpg_mod(0, name, &status), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, std::string("Unable to open mod custom/") + name + "/rpg.kmm\n");
    EXPECT_EQ(as_printed(status), out);
    EXPECT_FALSE(status.ok);
  }
  testing::internal::CaptureStdout();
  EXPECT_EQ(open_rpg_mod(2, "kelm"), 1);  // there are two sets only
  testing::internal::GetCapturedStdout();
  EXPECT_FLOAT_EQ(body(0, BODY_HEAD).sides[0], body_definition_table[BODY_HEAD].sides[0]);
  // A fighter's missing file is not shown in the chat either.
  EXPECT_TRUE(take_chat().empty());
}

// The caller's status holds the report even where mod_error prints nothing
// (online, or the same report again), and lines the reader complained about do
// not fail the read.
TEST_F(ModReader, TheCallerGetsTheReasonAlsoWhenNothingIsPrinted) {
  // Its only line is unknown to the reader, which gives a report while the file itself opens well.
  write_mod("odd.kmm", "frobnicate 1\n");
  struct Case {
    const char *name;
    bool online;
    bool editor;
    int result;
    const char *printed;
    const char *message;
  } cases[] = {
      {"gone.kmm", false, false, 1, "Unable to open mod data/mod/gone.kmm\n", "Unable to open mod data/mod/gone.kmm"},
      {"gone.kmm", false, false, 1, "", "Unable to open mod data/mod/gone.kmm"},  // a repeat
      {"../gone.kmm", false, true, 1, "Unable to open mod data/mod/../gone.kmm\n",
       "Unable to open mod data/mod/../gone.kmm"},
      {"gone2.kmm", true, false, 1, "", "Unable to open mod data/mod/gone2.kmm"},
      {"odd.kmm", false, false, 0, "parse_mod_cmd no op found frobnicate 1\n", ""},
  };
  // The order of the rows matters, and there is no reset between them: the second row is silent
  // only because the first has just reported the same text.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    get_local_state()->game_type = c.online ? 1 : 0;
    // A fresh status for every row, so a message left by the row before cannot pass for this
    // one's.
    LoadStatus status;
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.editor ? open_mod_editor(c.name, &status) : open_mod(c.name, &status), c.result);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
    EXPECT_EQ(status.ok, c.result == 0);
    // The status holds the text without the line feed that the printed line ends with.
    EXPECT_STREQ(status.message, c.message);
    // The chat got the printed line as well.
    const std::string printed = c.printed;
    EXPECT_EQ(take_chat(), printed.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{printed.substr(0, printed.size() - 1)});
  }
  get_local_state()->game_type = 0;
}

TEST_F(ModReader, StoredDefinitionsBecomeTheNewDefaults) {
  load("body head\nsides 0.45\n");
  // Takes over the definitions as they are now, so it has to follow the load and come before the
  // empty one.
  store_definitions_as_builtin();
  load("");
  // The empty file resets both sets from the stored values, so the second set has the new side
  // too.
  EXPECT_FLOAT_EQ(body(1, BODY_HEAD).sides[0], 0.45f);
  EXPECT_FLOAT_EQ(get_base_body_definitions()[BODY_HEAD].sides[0], 0.45f);
}

// ---- mod_error ----

TEST_F(ModReader, ARepeatedReportIsShownOnceAndCountedInTheLog) {
  testing::internal::CaptureStderr();
  load("body nose\nbody nose\nbody nose\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "no such body nose\n");
  EXPECT_EQ(take_chat(), std::vector<std::string>{"no such body nose"});
  const ModErrorLog *log = get_mod_error_log();
  // The count is written into the entry itself, before its line feed, so three equal reports take
  // a single line in the log.
  EXPECT_STREQ(log->log, "no such body nose x3\n");
  EXPECT_EQ(log->log_pos, static_cast<int>(strlen(log->log)));
  EXPECT_EQ(log->log_changed, 1);

  mod_error("other\n");
  // Only the report directly before is compared. After "other" the same text starts a new entry
  // without a count.
  mod_error("no such body nose\n");  // distinct again after another message
  EXPECT_STREQ(log->log, "no such body nose x3\nother\nno such body nose\n");
}

TEST_F(ModReader, TheLastMessageSurvivesBetweenFiles) {
  write_mod("m.kmm", "message welcome\n");
  open_mod("m.kmm");
  open_mod("m.kmm");
  EXPECT_EQ(take_chat(), std::vector<std::string>{"welcome"});
  // Opening a file does not forget the last report, so the second welcome is only counted and not
  // shown again.
  EXPECT_STREQ(get_mod_error_log()->log, "welcome x2\n");
}

TEST_F(ModReader, TheLogWrapsWithoutWritingPastItsEnd) {
  // 3000 bytes of distinct lines: the log starts afresh, whole entries only.
  const ModErrorLog *log = get_mod_error_log();
  int wraps = 0;
  int previous = 0;
  for (int i = 0; i < 100; i++) {
    // 14 characters up to the number, 4 digits, 11 more and the line feed make 30 bytes, so 100
    // reports give 3000.
    mod_error("report number %04d of a burst\n", i);  // 30 bytes each
    // Entries only push the position forward, so a smaller value means that the log started
    // afresh.
    if (log->log_pos < previous) wraps++;
    previous = log->log_pos;
    ASSERT_LT(log->log_pos, MOD_LOG_SIZE);
    // The text has to end exactly at the position, so a start afresh may not leave older text
    // behind it.
    ASSERT_EQ(strlen(log->log), static_cast<size_t>(log->log_pos));
  }
  EXPECT_EQ(wraps, 1);
  EXPECT_EQ(std::string(log->log).substr(0, 14), "report number ");
  // A repeat marker at the very end still fits.
  for (int i = 0; i < 5; i++) mod_error("report number 0099 of a burst\n");
  // The last report of the burst was number 99, so the five sent here are repeats of it and the
  // count ends at 1 + 5 = 6.
  EXPECT_NE(std::string(log->log).find("report number 0099 of a burst x6\n"), std::string::npos);
  EXPECT_LT(strlen(log->log), static_cast<size_t>(MOD_LOG_SIZE));
}

TEST_F(ModReader, AnEntryLongerThanTheLogIsCut) {
  const std::string huge(3000, 'h');
  mod_error("%s\n", huge.c_str());
  const ModErrorLog *log = get_mod_error_log();
  // One byte goes to the closing zero, and 16 more stay free so that a repeat count can still be
  // added to a full log.
  EXPECT_EQ(strlen(log->log), static_cast<size_t>(MOD_LOG_SIZE - 1 - 16));
  mod_error("%s\n", huge.c_str());
  EXPECT_LT(strlen(log->log), static_cast<size_t>(MOD_LOG_SIZE));
  // The cut entry lost its line feed, so the count stands at the very end of the text.
  EXPECT_EQ(std::string(log->log).substr(strlen(log->log) - 3), " x2");
}

TEST_F(ModReader, OnlineNothingIsReportedAnywhere) {
  get_local_state()->game_type = 1;
  testing::internal::CaptureStderr();
  load("body nose\nmessage hello\npos\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(take_chat().empty());
  EXPECT_STREQ(get_mod_error_log()->log, "");
  EXPECT_EQ(get_mod_error_log()->log_changed, 0);
  // Online the reset uses another preset, with 120 frames, where offline play gets 500.
  EXPECT_EQ(get_mod_rules()->matchframes, 120);  // the online preset
  // The statement itself still works online; only showing its text is left out.
  EXPECT_STREQ(get_mod_reader_state()->message, "hello");
}

TEST_F(ModReader, TheCommandTableHoldsTheFortyFourStatementsInOrder) {
  const char *order[] = {
      "joint",         "body",    "world",     "gravity",     "friction",   "bounce",     "version",
      "message",       "sides",   "alt_sides", "range",       "strength",   "velocity",   "pos",
      "radius",        "shape",   "material",  "flag",        "color",      "visible",    "force",
      "thrust",        "blood",   "rot",       "axis",        "hold",       "relax",      "hold_active",
      "relax_active",  "player",  "gamerule",  "env_obj",     "mass",       "density",    "dm_threshold",
      "env_obj_joint", "trig_id", "trig_mask", "trig_action", "trig_color", "trig_sound", "dismember",
      "point_hit",     "point_dm"};
  static_assert(sizeof order / sizeof order[0] == MOD_COMMAND_COUNT);
  for (int i = 0; i < MOD_COMMAND_COUNT; i++) {
    EXPECT_STREQ(mod_command_table[i].keyword, order[i]);
    EXPECT_NE(mod_command_table[i].handler, nullptr);
  }
  // The row after the last statement has a null keyword, which is where a walk through the table
  // such as the one in command_row stops.
  EXPECT_EQ(mod_command_table[MOD_COMMAND_COUNT].keyword, nullptr);
}

}  // namespace
