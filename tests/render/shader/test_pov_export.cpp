// The ray-tracer scene export over a real world (two fighters, environment
// objects, a ground-impact marker): the lines and their order, each macro's
// argument count, the marker's values, scenes without fighters, the animation file,
// and files that cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "render/render.h"
#include "render/shader/pov_export.h"
#include "sim/colour.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/ground_impacts.h"
#include "sim/records.h"
#include "sim/world_writes.h"
#include "support/test_env.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_pov_export {

namespace {

// The macro a line calls ("Camera", "Blood", ...) or the line itself.
std::string kind_of(const std::string &line) {
  const size_t paren = line.find('(');
  // Lines such as "blob {" and "}" have no parenthesis, so they come back whole and serve as their
  // own kind.
  if (paren == std::string::npos) return line;
  // Some macros are written with a blank before the parenthesis: "EnvBox (0.25" is cut to "EnvBox
  // " and then trimmed to "EnvBox", the form the count and arity tables use.
  std::string k = line.substr(0, paren);
  while (!k.empty() && k.back() == ' ') k.pop_back();
  return k;
}

// The numbers between the parentheses: every one must parse as a whole number field.
std::vector<double> arguments_of(const std::string &line) {
  const size_t open = line.find('(');
  const size_t close = line.find(')');
  std::vector<double> values;
  std::string field;
  // The text stops at the first ")", because the remark behind some macros has commas of its own,
  // as in "// DQ impact, pos3, radius", which would count as extra arguments. The line must
  // contain a parenthesised list.
  std::istringstream in(line.substr(open + 1, close - open - 1));
  while (std::getline(in, field, ',')) {
    char *end = nullptr;
    // strtod skips the blanks before a number and the loop below skips those after it, so anything
    // still left in the field, such as a letter, fails the check.
    values.push_back(std::strtod(field.c_str(), &end));
    while (*end == ' ') end++;
    EXPECT_EQ(*end, '\0') << "field '" << field << "' of " << line;
  }
  return values;
}

bool ends_with(const std::string &s, const std::string &tail) {
  // The length is compared first because the sizes are unsigned: with a shorter s the subtraction
  // would wrap and compare would throw.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string read_file(const char *path) {
  // A file that cannot be opened yields an empty string, the same as an empty file, so callers
  // compare with the full text they expect.
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test a fixed camera, three environment objects in slots 0 to 2 (box, sphere, capsule)
// and one marker in slot 1. All of this lives in global state, so a test changes the world first
// and then calls frame_text to export it as it stands.
class PovExportTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    saved_view_ = render_view;
    render_view.eye = eye_;
    render_view.target = target_;
    // The scene and animation tests write into this folder. The result is ignored, so a folder
    // that already exists does no harm.
    mkdir("raytrace", 0755);
    WorldDef *def = get_world_def();
    const uint8_t shapes[3] = {SHAPE_BOX, SHAPE_SPHERE, SHAPE_CAPSULE};
    for (int i = 0; i < 3; i++) {
      // The objects stand at x = 0, 3 and 6 with the same three sides, so the lines differ by
      // shape: the box prints all three sides, the capsule two and the sphere one. Alpha 0.75 is
      // exported as 1 - 0.75 = 0.25.
      DefinitionWriter::copy(&def->objects[i], EnvObjectDef{.defined = 1,
                                                           .shape = shapes[i],
                                                           .pos = {3.0 * i, 0, 1.0},
                                                           .sides = {0.5, 2.0, 0.25},
                                                           .mass = 1.0,
                                                           .color = {0.25f, 0, 0, 0.75f},
                                                           .visible = 1});
    }
    create_env_objects();
    reset_env_objects();
    GroundImpact *m = get_ground_impact(1);
    // A fade of 50 is below 100, so the marker is exported whatever its frame number; only a
    // marker still at 100 has to match the current frame.
    m->fade = 50.0f;
    m->frame = 3;
    m->position[0] = 1.5;
    m->position[1] = -2.0;
    m->colour = COLOUR_RED;
  }
  // The view was pointed at this fixture's own arrays, which end with it, so the global must get
  // its earlier value back before then.
  void TearDown() override { render_view = saved_view_; }

  std::string frame_text() {
    FILE *f = std::tmpfile();
    EXPECT_EQ(pov_write_frame(f), 0);
    // C requires a repositioning between writing and reading the same stream; without it the reads
    // below would not start at the first line either.
    std::rewind(f);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
  }

  // The Camera line prints the eye and then the target, so these six numbers are the ones expected
  // there.
  float eye_[3] = {1, -4, 2};
  float target_[3] = {0, 0, 1};
  RenderView saved_view_{};
};

TEST_F(PovExportTest, AFrameListsEveryObjectInOrderWithItsArguments) {
  const std::vector<std::string> lines = split_lines(frame_text());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Camera(1.000000, -4.000000, 2.000000,  0.000000, 0.000000, 1.000000)");
  // The kinds in their order, each run once.
  std::vector<std::string> order;
  std::map<std::string, int> count;
  for (const std::string &l : lines) {
    std::string k = kind_of(l);
    // Parts of different shapes may alternate within one block. Folding the shapes into one kind
    // makes the block a single run, while the count below keeps the unfolded names.
    if (k == "BodyCapsule" || k == "BodySphere") k = "Body";
    if (k == "EnvCapsule" || k == "EnvSphere") k = "EnvBox";
    // Only neighbouring repeats collapse. A Blood line after the closing brace would add a second
    // "Blood" entry and break the comparison.
    if (order.empty() || order.back() != k) order.push_back(k);
    count[kind_of(l)]++;
  }
  const std::vector<std::string> expected = {"Camera", "blob {", "Blood", "}",     "Joint",
                                             "Body",   "EnvBox", "Impact"};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(count["Blood"], 256);
  // Two fighters with 20 joints each, and below 42 bodies, 21 for each fighter.
  EXPECT_EQ(count["Joint"], 40);
  EXPECT_EQ(count["Body"] + count["BodyCapsule"] + count["BodySphere"], 42);
  EXPECT_EQ(count["EnvBox"], 1);
  EXPECT_EQ(count["EnvSphere"], 1);
  EXPECT_EQ(count["EnvCapsule"], 1);
  EXPECT_EQ(count["Impact"], 1);

  // An EnvBox has 4 colour values, 3 sides, 9 rotation values and 3 coordinates, 19 in all; the
  // capsule drops one side and the sphere two. The Body family steps down in the same way, 24, 23
  // and 22.
  const std::map<std::string, size_t> arity = {
      {"Camera", 6},       {"Blood", 13},      {"Joint", 13},     {"Body", 24},
      {"BodyCapsule", 23}, {"BodySphere", 22}, {"EnvBox", 19},    {"EnvCapsule", 18},
      {"EnvSphere", 17},   {"Impact", 9}};
  for (const std::string &l : lines) {
    auto a = arity.find(kind_of(l));
    // The blob's opening and closing lines have no argument list, so they must not reach
    // arguments_of.
    if (a == arity.end()) continue;
    EXPECT_EQ(arguments_of(l).size(), a->second) << l;
  }
}

TEST_F(PovExportTest, ValuesOfTheLines) {
  const std::vector<std::string> lines = split_lines(frame_text());
  std::string box, sphere, capsule, impact, joint, blood;
  for (const std::string &l : lines) {
    const std::string k = kind_of(l);
    if (k == "EnvBox") box = l;
    if (k == "EnvSphere") sphere = l;
    if (k == "EnvCapsule") capsule = l;
    if (k == "Impact") impact = l;
    // Joints and drops come in numbers, so only the first of each is kept; the first joint is the
    // neck checked below.
    if (k == "Joint" && joint.empty()) joint = l;
    if (k == "Blood" && blood.empty()) blood = l;
  }
  // Colour, 1 - alpha, sides, the identity rotation, position, slot; the blanks as
  // the macro file has always read them.
  EXPECT_EQ(box.rfind("EnvBox (0.250000, 0.000000, 0.000000, 0.250000,  0.500000, 2.000000, "
                      "0.250000,    1.000000, ", 0), 0u) << box;
  EXPECT_TRUE(ends_with(box, ",   0.000000,  0.000000,  1.000000) //env 0 sides, pos, rot")) << box;
  const std::vector<double> b = arguments_of(box);
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // The rotation starts at index 7, after four colour values and three sides. Exact comparison
  // works because 0.000000 and 1.000000 parse without rounding.
  for (int i = 0; i < 9; i++) EXPECT_EQ(b[7 + i], identity[i]) << i;
  // Cuts the line just before the rotation's first 1.000000, leaving the colour and the single
  // radius.
  EXPECT_EQ(sphere.substr(0, sphere.find("  1.000000")),
            "EnvSphere (0.250000, 0.000000, 0.000000, 0.250000,  0.500000,");
  EXPECT_NE(sphere.find("//env 1 sides, pos, rot"), std::string::npos) << sphere;
  EXPECT_EQ(arguments_of(capsule)[4], 0.5) << "radius before length";
  EXPECT_EQ(arguments_of(capsule)[5], 2.0);
  // With fade 50 the radius 10 agrees with 0.2 x (100 - 50) and the alpha 0.125 with (50 / 100)
  // cubed.
  EXPECT_EQ(impact,
            "Impact (1.500000, -2.000000, 0.010000, 10.000000, 50.000000, 1.000000, 0.000000, "
            "0.000000, 0.125000) // DQ impact, pos3, radius, time, r, g, b, a");
  EXPECT_NE(joint.find(")// NECK"), std::string::npos) << joint;
  // Joint colours print with one decimal, blood colours with two: no blood colour
  // of its own gives the owner's drops colour 20.
  EXPECT_TRUE(std::regex_search(joint, std::regex(R"(, -?\d+\.\d, -?\d+\.\d, -?\d+\.\d\)// NECK$)")))
      << joint;
  float red[3];
  get_colour_rgb(COLOUR_BLOOD, red);
  char expected[64];
  std::snprintf(expected, sizeof expected, ", %.2f, %.2f, %.2f)", red[0], red[1], red[2]);
  EXPECT_TRUE(blood.size() > std::strlen(expected) &&
              blood.compare(blood.size() - std::strlen(expected), std::string::npos, expected) == 0)
      << blood;
}

TEST_F(PovExportTest, MarkersThatFadedOrBelongToAnotherFrameAreLeftOut) {
  struct Case {
    float fade;
    int frame;
    bool shown;
  };
  const int now = get_game_state()->match_frame;
  // A fade of zero or less hides the marker. At exactly 100 it shows only in its own frame; once
  // below 100 the frame no longer matters, as the last case shows with a frame five ahead.
  for (const Case &c : {Case{0.0f, now, false}, Case{-1.0f, now, false}, Case{100.0f, now + 1, false},
                        Case{100.0f, now, true}, Case{99.0f, now + 5, true}}) {
    GroundImpact *m = get_ground_impact(1);
    m->fade = c.fade;
    m->frame = c.frame;
    const std::string text = frame_text();
    EXPECT_EQ(text.find("Impact (") != std::string::npos, c.shown) << c.fade << " " << c.frame;
    // One step into the fade: radius 0.2 x (100 - 99) = 0.2 and alpha 0.99 cubed = 0.970299.
    if (c.fade == 99.0f) {
      EXPECT_NE(text.find("0.200000, 99.000000"), std::string::npos);
      EXPECT_NE(text.find("0.970299) // DQ impact"), std::string::npos);
    }
  }
}

TEST_F(PovExportTest, NoFightersLeavesCameraBlobAndEnvironment) {
  get_game_state()->num_players = 0;
  const std::vector<std::string> lines = split_lines(frame_text());
  // The camera, then the blob with its 256 drops between two brace lines, then three environment
  // objects. The total leaves no room for the marker from SetUp, so without fighters it is not
  // exported.
  ASSERT_EQ(lines.size(), 1u + 258u + 3u);
  EXPECT_EQ(kind_of(lines[0]), "Camera");
  EXPECT_EQ(lines[1], "blob {");
  EXPECT_EQ(lines[258], "}");
  EXPECT_EQ(kind_of(lines[259]), "EnvBox");
}

TEST_F(PovExportTest, BruisedPartsBlendTowardsRed) {
  Player *p = &players[0];
  p->customs.BODCOL[3] = COLOUR_BLUE;
  p->bruise[3] = 0.5f;
  float rgb[3];
  body_part_colour(get_game_state(), p, 3, rgb);
  float blue[3];
  get_colour_rgb(COLOUR_BLUE, blue);
  // Half bruised means half of the base colour plus half of pure red, so red gains 0.5 while blue
  // is only halved.
  EXPECT_FLOAT_EQ(rgb[0], 0.5f + 0.5f * blue[0]);
  EXPECT_FLOAT_EQ(rgb[2], 0.5f * blue[2]);
  // A chest part without its own colour takes the fighter's; unbruised, the base alone.
  p->customs.BODCOL[2] = 0;
  p->bruise[2] = 0.0f;
  p->colour_index = COLOUR_GREEN;
  body_part_colour(get_game_state(), p, 2, rgb);
  float green[3];
  get_colour_rgb(COLOUR_GREEN, green);
  for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(rgb[i], green[i]);
  // Bruised past 1: red alone.
  p->bruise[2] = 3.0f;
  // Unclamped, a bruise of 3 would weigh the green base by 1 - 3 = -2 and give a negative channel.
  body_part_colour(get_game_state(), p, 2, rgb);
  EXPECT_FLOAT_EQ(rgb[0], 1.0f);
  EXPECT_FLOAT_EQ(rgb[1], 0.0f);
}

TEST_F(PovExportTest, ASceneFileIsWrittenWholeOrNotAtAll) {
  ASSERT_EQ(pov_write_scene(FILE_GUEST_CONSOLE, "raytrace/one.pov"), 0);
  const std::string text = read_file("raytrace/one.pov");
  // The frame is exported a second time for comparison, which works because nothing changes the
  // world between the two calls.
  EXPECT_EQ(text, "#include \"glossy.inc\"\n" + frame_text());
  EXPECT_FALSE(std::ifstream("raytrace/one.pov.tmp").good());

  // A folder that is a file: nothing opens, nothing is left behind.
  std::ofstream("notafolder") << "x";
  testing::internal::CaptureStderr();
  EXPECT_EQ(pov_write_scene(FILE_GUEST_CONSOLE, "notafolder/two.pov"), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  // Only the start of the message is compared; the reason after the last colon is left open.
  EXPECT_EQ(err.rfind("Unable to open notafolder/two.pov\nnotafolder/two.pov: ", 0), 0u) << err;
  // A path longer than the exporter's buffer is refused the same way.
  const std::string longer = "raytrace/" + std::string(300, 'k') + ".pov";
  testing::internal::CaptureStderr();
  EXPECT_EQ(pov_write_scene(FILE_GUEST_CONSOLE, longer.c_str()), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("Unable to open raytrace/kkk", 0), 0u);
}

// A write that stops part way (a full disk, here a file-size limit) is reported, and
// the scene file and the animation keep what they held, with no temporary file.
TEST_F(PovExportTest, AFailedWriteKeepsTheOldFile) {
  // This Linux device opens normally but refuses written data as if the disk were full, so the
  // failure comes from the writing and not from the opening.
  FILE *full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(pov_write_frame(full), 1);
  std::fclose(full);

  ASSERT_TRUE(dir_.write_file("raytrace/one.pov", "old scene\n"));
  ASSERT_TRUE(dir_.write_file("raytrace/animation.pov", "old animation\n"));
  // The limit of 1024 bytes lets the short animation header through, so the capture begins, but
  // one frame with its 256 drops is far larger and fails part way.
  with_file_size_limit(1024, [] {
    testing::internal::CaptureStderr();
    EXPECT_EQ(pov_write_scene(FILE_GUEST_CONSOLE, "raytrace/one.pov"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to write raytrace/one.pov\n");
    // An animation whose frame cannot be written ends there.
    ASSERT_EQ(pov_begin_animation("raytrace/animation.pov"), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pov_add_animation_frame(1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to write raytrace/animation.pov: animation capture ended\n");
  });
  // The failed frame closed the capture by itself, without pov_end_animation, so a further frame
  // is ignored and reports success.
  EXPECT_FALSE(pov_animation_open());
  EXPECT_EQ(pov_add_animation_frame(2), 0) << "nothing open: nothing to do";
  EXPECT_EQ(read_file("raytrace/one.pov"), "old scene\n");
  EXPECT_EQ(read_file("raytrace/animation.pov"), "old animation\n");
  EXPECT_FALSE(std::ifstream("raytrace/one.pov.tmp").good());
  EXPECT_FALSE(std::ifstream("raytrace/animation.pov.tmp").good());
}

TEST_F(PovExportTest, AnimationFileHoldsOneCasePerFrame) {
  ASSERT_EQ(pov_begin_animation("raytrace/animation.pov"), 0);
  // Ending a capture without frames still gives a complete file: the header and the closing #end.
  pov_end_animation();
  EXPECT_EQ(read_file("raytrace/animation.pov"),
            "#include \"glossy.inc\"\n#switch (frame_number)\n#end\n");
  ASSERT_EQ(pov_begin_animation("raytrace/animation.pov"), 0);
  EXPECT_EQ(pov_add_animation_frame(1), 0);
  EXPECT_EQ(pov_add_animation_frame(2), 0);
  // While the capture runs the file of the last capture stays as it was.
  EXPECT_EQ(read_file("raytrace/animation.pov"),
            "#include \"glossy.inc\"\n#switch (frame_number)\n#end\n");
  pov_end_animation();
  const std::vector<std::string> lines = split_lines(read_file("raytrace/animation.pov"));
  std::vector<std::string> markers;
  for (const std::string &l : lines)
    if (l.rfind("#", 0) == 0) markers.push_back(l);
  // Only lines starting with "#" are compared, so this checks that each frame is enclosed by its
  // own #case and #break, not what the frame contains.
  const std::vector<std::string> expected = {"#include \"glossy.inc\"", "#switch (frame_number)",
                                             "#case (1)", "#break", "#case (2)", "#break", "#end"};
  EXPECT_EQ(markers, expected);
  testing::internal::CaptureStderr();
  // Nothing can be opened below "notafolder", whether it is absent or a plain file. The failed
  // start must leave no capture open.
  EXPECT_EQ(pov_begin_animation("notafolder/animation.pov"), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("Unable to open notafolder/animation.pov\nnotafolder/animation.pov: ", 0), 0u) << err;
  EXPECT_FALSE(pov_animation_open());
}

}  // namespace

}  // namespace test_pov_export
