// The per-fighter texture tables and loaders: which file each loader reads (shown by
// creating exactly that file), names from outside refused before any path is
// formed, numbers out of range, gradients by body shape, body-part models by
// body and from a console path, and the default customisation folders the build
// generates with their hair and flame pictures.
#include <GL/glew.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "files/file_notices.h"
#include "options/options.h"
#include "render/facade.h"
#include "render/fighter_textures.h"
#include "render/gl_test_env.h"
#include "obj_model/model_loads.h"
#include "obj_model/obj_model.h"
#include "render/folder_asked.h"
#include "render/render.h"
#include "render/texture.h"
#include "script/chat/chat_line.h"
#include "options/guest_writes.h"
#include "sim/message_types.h"
#include "sim/records.h"
#include "sim/util.h"
#include "sim/world_writes.h"
#include "support/hang_limit.h"
#include "support/hook_tables.h"
#include "support/load_status_check.h"
#include "support/model_slots.h"
#include "support/obj_bytes.h"
#include "support/tga_bytes.h"
#include "support/player_folders.h"

namespace {

struct MeshBuild {
  int fighter, part;
  size_t corners;
};
std::vector<MeshBuild> builds;

// A renderer that only records the meshes it is asked to build.
class ModelRecordingRender : public Render {
 public:
  ~ModelRecordingRender() override { release(); }
  bool init() override { return true; }
  void build_custom_mesh(int fighter, int part, ObjModelSlot *model) override {
    size_t corners = 0;
    if (model->shapes)
      for (const tinyobj::shape_t &s : model->shapes->shapes) corners += s.mesh.indices.size();
    builds.push_back({fighter, part, corners});
  }
};

Render *make_recorder() { return new ModelRecordingRender; }

const char *const kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

// A cube 2 m across (24 m^2), which a head's radius of 0.2 m fits into 0.96 m^2.
const char *const kCube =
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
    "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 4 8 7 3\nf 1 5 8 4\nf 2 3 7 6\n";

// A unit cube, which a box part fits to its own sides.
const std::string kUnitCube = obj_unit_cube();

class FighterTexturesTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    builds.clear();
    renderer_factory.make_raytrace = make_recorder;
    renderer_factory.make_shader = make_recorder;
    renderer_factory.make_basic = make_recorder;
    ASSERT_TRUE(create_renderer());
  }
  void TearDown() override {
    // Model shapes belong to the model code: free them before the records are reset.
    for (int f = 0; f < 2; f++)
      for (int b = 0; b < 21; b++)
        if (get_player(f)->customs.models[b].shapes) render_unload_custom_object(f, b);
    GlTest::TearDown();
  }
  // A small valid TGA file at path (folders made as needed).
  void tga(const std::string &path, int side = 2) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    ASSERT_TRUE(dir_.write_file(path, make_tga(2, side, side, 32, tga_pixels(side * side, 4, 3))));
  }
  void obj(const std::string &path, const std::string &text = kTriangle) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    ASSERT_TRUE(dir_.write_file(path, text));
  }
  ObjModelSlot &slot(int fighter, int body) { return get_player(fighter)->customs.models[body]; }
};

}  // namespace

TEST_F(FighterTexturesTest, PublishingFillsEveryTableFromTheRenderer) {
  const Render *r = active_renderer;
  for (int f = 0; f < 2; f++) {
    for (int k = 0; k < HEAD_FRAMES; k++)
      EXPECT_EQ(head_frame_textures[f][k], r->head_frames[f][k]);
    for (int b = 0; b < 21; b++) {
      ASSERT_NE(body_textures[f][b], nullptr);
      EXPECT_EQ(body_textures[f][b], r->body_textures[f][b]);
      EXPECT_EQ(body_bump_textures[f][b], r->body_bump_textures[f][b]);
      EXPECT_EQ(object_textures[f][b], r->object_textures[f][b]);
      EXPECT_FALSE(body_textures[f][b]->is_loaded()) << "publishing loads nothing";
    }
    for (int j = 0; j < 20; j++) {
      EXPECT_EQ(joint_textures[f][j], r->joint_textures[f][j]);
      EXPECT_EQ(joint_bump_textures[f][j], r->joint_bump_textures[f][j]);
    }
    EXPECT_EQ(two_tone_textures[f], r->two_tone_textures[f]);
    EXPECT_EQ(icon_textures[f], r->icon_textures[f]);
    EXPECT_EQ(clan_icon_textures[f], r->clan_icon_textures[f]);
    EXPECT_EQ(ground_textures[f], r->ground_textures[f]);
    EXPECT_EQ(dq_textures[f], r->dq_textures[f]);
    EXPECT_EQ(hair_textures[f], r->hair_textures[f]);
  }
}

TEST_F(FighterTexturesTest, EachLoaderReadsExactlyItsFile) {
  struct Case {
    const char *what;
    std::function<int()> load;
    const char *file;  // the one file that makes it succeed
    Texture *const *texture;
  };
  const Case cases[] = {
      {"body 4", [] { return render_load_body_texture(0, 4, "custom/kelm", FILE_GUEST_READER); },
       "custom/kelm/groin.tga", &body_textures[0][4]},
      {"body bump 4", [] { return render_load_body_bump(1, 4, "custom/kelm", FILE_GUEST_READER); },
       "custom/kelm/groin_bump.tga", &body_bump_textures[1][4]},
      {"joint 0", [] { return render_load_joint_texture(0, 0, "custom/kelm", FILE_GUEST_READER); },
       "custom/kelm/j_neck.tga", &joint_textures[0][0]},
      {"joint bump 19", [] { return render_load_joint_bump(0, 19, "custom/kelm", FILE_GUEST_READER); },
       "custom/kelm/j_l_ankle_bump.tga", &joint_bump_textures[0][19]},
      {"icon", [] { return render_load_icon(0, "Kelm", "custom"); }, "custom/kelm/icon.tga",
       &icon_textures[0]},
      {"clan icon", [] { return render_load_clan_icon(1, "Abc", "custom"); },
       "custom/clanicon_/abc.tga", &clan_icon_textures[1]},
      {"ground", [] { return render_load_ground_texture(0, "custom/kelm", "Floor", FILE_GUEST_READER); },
       "custom/kelm/floor.tga", &ground_textures[0]},
      {"dq ring", [] { return render_load_dq_texture(1, "custom/kelm", "dq", FILE_GUEST_READER); },
       "custom/kelm/dq.tga", &dq_textures[1]},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.load(), 1) << "no file yet";
    testing::internal::GetCapturedStderr();
    tga(c.file);
    EXPECT_EQ(c.load(), 0);
    EXPECT_TRUE((*c.texture)->is_loaded());
  }
  // The exact loaders keep the case of their folder; the others lower-case it.
  testing::internal::CaptureStderr();
  EXPECT_EQ(render_load_body_texture(0, 4, "custom/Kelm", FILE_GUEST_READER), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(render_load_ground_texture(1, "custom/KELM", "floor", FILE_GUEST_READER), 0);
  // The icon is not read again under the same name: gone from disk, still 0.
  std::filesystem::remove("custom/kelm/icon.tga");
  EXPECT_EQ(render_load_icon(0, "Kelm", "custom"), 0);
}

TEST_F(FighterTexturesTest, GroundIsFlattenedOverWhiteAndTheDqRingKeepsItsAlpha) {
  std::string bgra;
  for (int k = 0; k < 4; k++) bgra += {0, 0, static_cast<char>(200), static_cast<char>(128)};
  std::filesystem::create_directories("custom/kelm");
  ASSERT_TRUE(dir_.write_file("custom/kelm/halo.tga", make_tga(2, 2, 2, 32, bgra)));
  ASSERT_EQ(render_load_ground_texture(0, "custom/kelm", "halo", FILE_GUEST_READER), 0);
  ASSERT_EQ(render_load_dq_texture(0, "custom/kelm", "halo", FILE_GUEST_READER), 0);
  const std::string ground = texels(ground_textures[0]->id);
  const std::string dq = texels(dq_textures[0]->id);
  ASSERT_EQ(ground.size(), 16u);
  ASSERT_EQ(dq.size(), 16u);
  for (int p = 0; p < 4; p++) {
    SCOPED_TRACE(p);
    // Red at half cover over white: its green rises halfway and it turns opaque.
    EXPECT_EQ(static_cast<unsigned char>(ground[4 * p + 1]), 126);
    EXPECT_EQ(static_cast<unsigned char>(ground[4 * p + 3]), 255);
    EXPECT_EQ(static_cast<unsigned char>(dq[4 * p + 1]), 0);
    EXPECT_EQ(static_cast<unsigned char>(dq[4 * p + 3]), 128);
  }
}

TEST_F(FighterTexturesTest, NamesFromOutsideAreRefusedBeforeAnyPath) {
  // Files where the unsafe names would lead, so only the refusal can fail them.
  tga("x/icon.tga");
  tga("custom/a/b/icon.tga");
  tga("custom/clanicon_/a/b.tga");
  tga("floor.tga");
  tga("custom/kelm/groin.tga");
  struct Case {
    const char *what;
    std::function<int()> load;
  };
  const Case cases[] = {
      {"icon ../x", [] { return render_load_icon(0, "../x", "custom"); }},
      {"icon a/b", [] { return render_load_icon(0, "a/b", "custom"); }},
      {"clan a/b", [] { return render_load_clan_icon(0, "a/b", "custom"); }},
      {"ground from ..", [] { return render_load_ground_texture(0, "custom/..", "floor", FILE_GUEST_READER); }},
      {"absolute folder", [] { return render_load_ground_texture(0, "/tmp", "floor", FILE_GUEST_READER); }},
      {"body from ../", [] { return render_load_body_texture(0, 4, "x/../custom/kelm", FILE_GUEST_READER); }},
      {"null name", [] { return render_load_icon(0, nullptr, "custom"); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.load(), 1);
  }
  // The caller is told which name was refused; nothing is printed.
  LoadStatus status;
  testing::internal::CaptureStderr();
  EXPECT_EQ(render_load_icon(0, "../x", "custom", &status), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(status.ok);
  EXPECT_STREQ(status.message, "refusing texture custom/../x");
  EXPECT_EQ(render_load_body_texture(0, 4, "custom/kelm", FILE_GUEST_READER, &status), 0);
  EXPECT_TRUE(status.ok);
  EXPECT_EQ(render_load_body_texture(0, 21, "custom/kelm", FILE_GUEST_READER, &status), 1);
  EXPECT_STREQ(status.message, "no body part 21 of fighter 0");
  EXPECT_FALSE(icon_textures[0]->is_loaded());
  EXPECT_FALSE(ground_textures[0]->is_loaded());
}

TEST_F(FighterTexturesTest, NumbersOutOfRangeChangeNothing) {
  const float a[3] = {1, 0, 0}, b[3] = {0, 0, 1};
  const std::function<int()> calls[] = {
      [] { return render_load_body_texture(2, 0, "custom/kelm", FILE_GUEST_READER); },
      [] { return render_load_body_texture(-1, 0, "custom/kelm", FILE_GUEST_READER); },
      [] { return render_load_body_texture(0, 21, "custom/kelm", FILE_GUEST_READER); },
      [] { return render_load_body_bump(0, -1, "custom/kelm", FILE_GUEST_READER); },
      [] { return render_unload_body_texture(0, 21); },
      [] { return render_unload_body_bump(2, 0); },
      [] { return render_load_joint_texture(0, 20, "custom/kelm", FILE_GUEST_READER); },
      [] { return render_load_joint_bump(0, 20, "custom/kelm", FILE_GUEST_READER); },
      [] { return render_unload_joint_texture(0, -1); },
      [] { return render_unload_joint_bump(0, 20); },
      [&] { return render_set_body_gradient(0, 21, a, b); },
      [] { return render_load_icon(2, "kelm", "custom"); },
      [] { return render_load_clan_icon(-1, "abc", "custom"); },
      [] { return render_load_ground_texture(2, "custom", "floor", FILE_GUEST_READER); },
      [] { return render_load_dq_texture(2, "custom", "dq", FILE_GUEST_READER); },
      [] { return render_load_custom_object(2, 0); },
      [] { return render_load_custom_object(0, 21); },
      [] { return render_load_custom_object_file(FILE_GUEST_CONSOLE, 0, -1, "hat.obj", 1, 1, 1, 1, 1, 1); },
      [] { return render_unload_custom_object(0, 21); },
  };
  int k = 0;
  for (const auto &call : calls) EXPECT_EQ(call(), 1) << "call " << k++;
  render_set_two_tone_texture(2, a, b);  // nothing to do, nothing to crash
}

TEST_F(FighterTexturesTest, UnloadingMakesTheNextLoadReadAgain) {
  tga("custom/kelm/head.tga");
  ASSERT_EQ(render_load_body_texture(0, 0, "custom/kelm", FILE_GUEST_READER), 0);
  EXPECT_EQ(render_unload_body_texture(0, 0), 0);
  EXPECT_FALSE(body_textures[0][0]->is_loaded());
  std::filesystem::remove("custom/kelm/head.tga");
  testing::internal::CaptureStderr();
  EXPECT_EQ(render_load_body_texture(0, 0, "custom/kelm", FILE_GUEST_READER), 1) << "read again, and gone";
  testing::internal::GetCapturedStderr();
  tga("custom/kelm/j_neck_bump.tga");
  ASSERT_EQ(render_load_joint_bump(1, 0, "custom/kelm", FILE_GUEST_READER), 0);
  EXPECT_EQ(render_unload_joint_bump(1, 0), 0);
  EXPECT_FALSE(joint_bump_textures[1][0]->is_loaded());
}

TEST_F(FighterTexturesTest, GradientsFollowTheLiveShapeExceptOnTheFeet) {
  const float a[3] = {1, 0, 0}, b[3] = {0, 0, 1};
  struct Case {
    int body;
    int live_shape;  // written into the fighter's live definitions first
    int layout;
    bool foot;
  };
  const Case cases[] = {
      {0, 0, 0, false},  {1, 1, 1, false},
      {15, 2, 2, false}, {2, 2, 2, false},  // a box made a capsule in the live definitions
      {19, 0, 1, true},  {20, 2, 1, true},
  };
  Texture *reference = new Texture;
  reference->init();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    get_world_def()->bodies[1][c.body].shape = c.live_shape;
    ASSERT_EQ(render_set_body_gradient(1, c.body, a, b), 0);
    reference->make_gradient(a, b, c.layout, c.foot);
    EXPECT_EQ(texels(body_textures[1][c.body]->id), texels(reference->id));
  }
  reference->destroy();
  delete reference;
}

TEST_F(FighterTexturesTest, ModelByBodyReadsTheUpperCaseFileAndItsTexture) {
  n_strncpyz(get_player(0)->custom_name, "kelm", NAME_SIZE);
  obj("custom/kelm/THORAX.obj", std::string(kTriangle) + "v 1 1 0\nf 2 4 3\n");
  tga("custom/kelm/thorax_obj.tga");
  CustomsRecord *customs = &get_player(0)->customs;
  change_model_look(customs, 4, [](ModelLook &l) { l.textured = true; });
  ModelSlotWriter::set_object(customs, 4, 5);
  EXPECT_EQ(render_load_custom_object(0, 4), 0);
  ASSERT_EQ(builds.size(), 1u);
  EXPECT_EQ(builds[0].fighter, 0);
  EXPECT_EQ(builds[0].part, 4);
  EXPECT_EQ(builds[0].corners, 6u);
  EXPECT_NE(slot(0, 4).shapes, nullptr);
  EXPECT_TRUE(object_textures[0][4]->is_loaded());
  // From the model's own folder, a plain relative name the file policy takes.
  EXPECT_STREQ(object_textures[0][4]->name, "custom/kelm/THORAX_obj");
  EXPECT_EQ(get_player(0)->customs.object_loaded[4], 5) << "left to the caller";

  // Textured, but no texture: a message, and still a success, which the caller
  // gets with the message.
  obj("custom/kelm/HEAD.obj");
  change_model_look(customs, 0, [](ModelLook &l) { l.textured = true; });
  LoadStatus status;
  testing::internal::CaptureStderr();
  EXPECT_EQ(render_load_custom_object(0, 0, &status), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "failed to load custom/kelm/head_obj.tga\n")
      << "the file the game reads, in lower case";
  EXPECT_TRUE(status.ok);
  EXPECT_EQ(as_printed(status), "failed to load custom/kelm/head_obj.tga\n");

  // Not textured: the object texture is dropped.
  change_model_look(customs, 4, [](ModelLook &l) { l.textured = false; });
  EXPECT_EQ(render_load_custom_object(0, 4), 0);
  EXPECT_FALSE(object_textures[0][4]->is_loaded());
}

TEST_F(FighterTexturesTest, FailedModelByBodyResetsTheSlot) {
  struct Case {
    const char *custom_name;
    const char *message;
  };
  obj("x/L_FOOT.obj");                         // where "../x" would reach
  obj("custom/a/b/L_FOOT.obj");                // where "a/b" would reach
  obj("custom/kelm/L_FOOT.obj", "f 1 2 3\n");  // no positions: bad indices
  const Case cases[] = {
      {"nobody", "failed to load custom/nobody/L_FOOT.obj\n"},
      {"../x", "failed to load custom/../x/L_FOOT.obj\n"},
      {"a/b", "failed to load custom/a/b/L_FOOT.obj\n"},
      {"kelm", "Model custom/kelm/L_FOOT.obj indexes outside its arrays\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.custom_name);
    n_strncpyz(get_player(1)->custom_name, c.custom_name, NAME_SIZE);
    ObjModelSlot &s = slot(1, 20);
    ModelSlotWriter::set_look(&get_player(1)->customs, 20, {9, 0.5f, true, true, true, true});
    ModelSlotWriter::set_object(&get_player(1)->customs, 20, 1);
    LoadStatus status;
    testing::internal::CaptureStderr();
    EXPECT_EQ(render_load_custom_object(1, 20, &status), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(as_printed(status), c.message);
    EXPECT_EQ(s.shapes, nullptr);
    EXPECT_EQ(s.colorid, 0);
    EXPECT_EQ(s.alpha, 0.0f);
    EXPECT_FALSE(s.textured || s.dynamic || s.partless || s.ghosted);
    EXPECT_EQ(get_player(1)->customs.object_loaded[20], 0);
  }
  EXPECT_TRUE(builds.empty());
}

// The notices the files' hook would put in the chat.
std::vector<std::string> notices;
void record_notice(const char *text, int type) { notices.push_back(std::to_string(type) + " " + text); }

// A textured model whose texture is there but is no texture the game draws: the
// model is drawn without it, the loader's lines on standard error each time, and
// the refusal said in the chat once, naming the file the game looked for and why,
// by whichever slot or route meets the unchanged file; a file that loads makes the
// slot forget the refusal. A texture that is not there for a model worn from the
// folder is said in the chat and on standard error once while it stays missing,
// naming the file to make as the game reads it (lower case), by whichever slot
// looks for it (the console's says it on standard error alone, each time); found,
// or every slot that kept it emptied, it is said again should it be missing again.
TEST_F(FighterTexturesTest, AModelsRefusedTextureIsSaidInTheChatOnce) {
  HookTables saved;
  saved.keep(file_notice_hook);
  notices.clear();
  file_notice_hook = record_notice;
  for (int f = 0; f < 2; f++) {
    n_strncpyz(get_player(f)->custom_name, "kelm", NAME_SIZE);
    change_model_look(&get_player(f)->customs, 0, [](ModelLook &l) { l.textured = true; });
  }
  obj("custom/kelm/HEAD.obj");
  // The console's load of fighter 0's head model on its thorax, textured.
  const std::function<int()> console_load = [] {
    return render_load_custom_object_file(FILE_GUEST_CONSOLE, 0, 3, "custom/kelm/HEAD.obj", -1, -1, 1, -1, -1, -1);
  };
  const std::string wide = "Texture custom/kelm/head_obj.tga is 256 x 128 pixels: a texture is square, its sides a "
                           "power of two";
  const std::string cut = tga_bytes(4, 4).substr(0, 30);
  const std::string missing = "Texture custom/kelm/head_obj.tga is not there: a model worn textured is drawn with the "
                              "TGA of that name beside it";
  const std::string printed = "failed to load custom/kelm/head_obj.tga\n";
  const std::string wide_printed = "texture is not power of two 256 128\n" + printed;
  const struct {
    const char *what;
    std::string texture;  // "": none there
    std::function<int()> load;
    std::string printed;
    std::vector<std::string> said;  // the notices after it
  } steps[] = {
      {"a texture of 256 x 128", tga_bytes(256, 128), [] { return render_load_custom_object(0, 0); }, wide_printed,
       {wide}},
      {"the other fighter's", "", [] { return render_load_custom_object(1, 0); }, wide_printed, {}},
      {"the console's load of the same model", "", console_load, wide_printed, {}},
      {"no texture there", "none", [] { return render_load_custom_object(0, 0); }, printed, {missing}},
      {"still none, the next game", "", [] { return render_load_custom_object(0, 0); }, "", {}},
      {"still none, the other fighter's", "", [] { return render_load_custom_object(1, 0); }, "", {}},
      {"still none, the console's", "", console_load, printed, {}},
      {"cut short", cut, [] { return render_load_custom_object(0, 0); }, printed,
       {"Texture custom/kelm/head_obj.tga does not load: Unable to read custom/kelm/head_obj.tga: it ends early"}},
      {"a texture that loads", tga_bytes(4, 4), [] { return render_load_custom_object(0, 0); }, "", {}},
      {"the wide one again", tga_bytes(256, 128), [] { return render_load_custom_object(0, 0); }, wide_printed,
       {wide}},
      {"gone again: said again", "none", [] { return render_load_custom_object(1, 0); }, printed, {missing}},
      {"and no more", "", [] { return render_load_custom_object(0, 0); }, "", {}},
      {"every slot that kept it emptied: said again", "",
       [] {
         for (int f = 0; f < 2; f++) render_unload_custom_object(f, 0);
         return render_load_custom_object(0, 0);
       },
       printed, {missing}},
  };
  std::vector<std::string> expected;
  for (const auto &s : steps) {
    SCOPED_TRACE(s.what);
    if (s.texture == "none") {
      std::filesystem::remove("custom/kelm/head_obj.tga");
    } else if (!s.texture.empty()) {
      ASSERT_TRUE(dir_.write_file("custom/kelm/head_obj.tga", s.texture));
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(s.load(), 0) << "the model is drawn without its texture";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), s.printed);
    for (const std::string &n : s.said) expected.push_back(std::to_string(MSGTYPE_INGAME) + " " + n);
    EXPECT_EQ(notices, expected);
    notices.clear();
    expected.clear();
  }
}

// A model past a body part's bound is refused with the loader's line, which names
// it and says why, once, on standard error and in the chat: a slot keeps the
// refusal, and the same unchanged file is refused unread by any slot, the folder's
// or the console's, with its status (not printed) but without a line. The file
// changed, it is read and said again; every slot that kept it emptied, it is read
// again but not said again (the same words of the same file); a slot that takes
// another file forgets it. A player's ball of 1984 triangles loads.
TEST_F(FighterTexturesTest, ARefusedModelIsSaidOnceForItsFileAndWords) {
  HookTables saved;
  saved.keep(file_notice_hook);
  notices.clear();
  file_notice_hook = record_notice;
  const std::string why = "Model custom/kelmwide/HEAD.obj reaches 2000000 m from its part, farther than the 1000000 m "
                          "a body part's model may; the file's origin is the part's centre: export the model placed at the scene's origin (Blender: Clear Location, or its vertices moved there)";
  const std::string line = why + "\n";
  obj("custom/kelmwide/HEAD.obj", obj_sliver(2e6));
  for (int f = 0; f < 2; f++) n_strncpyz(get_player(f)->custom_name, "kelmwide", NAME_SIZE);
  const struct {
    const char *what;
    std::function<int(LoadStatus *)> load;
    std::string printed;
  } loads[] = {
      {"the first fighter's", [](LoadStatus *s) { return render_load_custom_object(0, 0, s); }, line},
      {"the second fighter's", [](LoadStatus *s) { return render_load_custom_object(1, 0, s); }, ""},
      {"the first's again", [](LoadStatus *s) { return render_load_custom_object(0, 0, s); }, ""},
      {"the console's on another part",
       [](LoadStatus *s) {
         return render_load_custom_object_file(FILE_GUEST_CONSOLE, 0, 5, "custom/kelmwide/HEAD.obj", -1, -1, -1, -1,
                                               -1, -1, s);
       },
       ""},
  };
  for (const auto &l : loads) {
    SCOPED_TRACE(l.what);
    LoadStatus status;
    testing::internal::CaptureStderr();
    EXPECT_EQ(l.load(&status), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), l.printed);
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.printed, !l.printed.empty()) << "a caller that asked may say it again";
    EXPECT_EQ(as_printed(status), line);
  }
  EXPECT_EQ(notices, std::vector<std::string>{std::to_string(MSGTYPE_INGAME) + " " + why});
  auto printed_by = [](int fighter) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(render_load_custom_object(fighter, 0), 1);
    return testing::internal::GetCapturedStderr();
  };
  // Changed: read and said again, once.
  obj("custom/kelmwide/HEAD.obj", obj_sliver(3e6));
  const std::string changed = "Model custom/kelmwide/HEAD.obj reaches 3000000 m from its part, farther than the "
                              "1000000 m a body part's model may; the file's origin is the part's centre: export the model placed at the scene's origin (Blender: Clear Location, or its vertices moved there)\n";
  EXPECT_EQ(printed_by(1), changed);
  EXPECT_EQ(printed_by(0), "");
  // Every slot that kept it emptied: read again, said already.
  for (int f = 0; f < 2; f++) render_unload_custom_object(f, 0);
  render_unload_custom_object(0, 5);
  EXPECT_EQ(printed_by(0), "");
  // A ball the slot takes, then the refused file once more: the slot forgot it.
  for (int f = 0; f < 2; f++) render_unload_custom_object(f, 0);
  obj("custom/kelmwide/HEAD.obj", ball_obj(0.06));
  EXPECT_EQ(render_load_custom_object(0, 0), 0);
  EXPECT_EQ(slot(0, 0).shapes->triangles, 1984);
  obj("custom/kelmwide/HEAD.obj", obj_sliver(3e6));
  EXPECT_EQ(printed_by(0), changed);
  // Each time it was said, the chat was told with standard error; a file not there
  // is said on standard error alone.
  EXPECT_EQ(notices.size(), 3u);
  n_strncpyz(get_player(0)->custom_name, "kelmnone", NAME_SIZE);
  EXPECT_EQ(printed_by(0), "failed to load custom/kelmnone/HEAD.obj\n");
  EXPECT_EQ(notices.size(), 3u);
}

// The record of the refusals said holds the last RENDER_SAID_REFUSALS: one file
// past as many others, each refused and said once, is forgotten and said again
// when met again; one within them is read again but not said.
TEST_F(FighterTexturesTest, TheRecordOfRefusalsSaidKeepsTheLastOnesOnly) {
  auto refused_file = [](int i) { return "custom/kelmwide/" + std::to_string(i) + ".obj"; };
  auto printed_by = [&](int i) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(render_load_custom_object_file(FILE_GUEST_CONSOLE, 0, 5, refused_file(i).c_str(), -1, -1, -1, -1, -1,
                                             -1, nullptr),
              1);
    return testing::internal::GetCapturedStderr();
  };
  for (int i = 0; i <= RENDER_SAID_REFUSALS; i++) obj(refused_file(i), obj_sliver(2e6));
  for (int i = 0; i <= RENDER_SAID_REFUSALS; i++) {
    const std::string line = printed_by(i);
    ASSERT_EQ(line, "Model " + refused_file(i) +
                        " reaches 2000000 m from its part, farther than the 1000000 m a body part's model may; "
                        "the file's origin is the part's centre: export the model placed at the scene's origin (Blender: Clear Location, or its vertices moved there)\n");
  }
  EXPECT_EQ(printed_by(RENDER_SAID_REFUSALS / 2), "") << "said within the record";
  EXPECT_NE(printed_by(0), "") << "forgotten: said again";
}

// A model fitted to its part (dynamic) is bounded at the size it takes there: a
// cube 2 m across, 24 m^2, is fitted to the head's radius of 0.2 m (0.96 m^2) and
// loads; drawn as it is, it is refused, and that refusal does not stand for the
// same file fitted.
TEST_F(FighterTexturesTest, AFittedModelIsBoundedAtItsPartsSize) {
  obj("custom/kelmcube/HEAD.obj", kCube);
  for (int f = 0; f < 2; f++) n_strncpyz(get_player(f)->custom_name, "kelmcube", NAME_SIZE);
  change_model_look(&get_player(0)->customs, 0, [](ModelLook &look) { look.dynamic = false; });
  testing::internal::CaptureStderr();
  EXPECT_EQ(render_load_custom_object(0, 0), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Model custom/kelmcube/HEAD.obj of 24 m^2 would bring kelm's models to 24 m^2, more than the 16 m^2 a "
            "fighter's models may cover; a smaller model fits\n");
  change_model_look(&get_player(1)->customs, 0, [](ModelLook &look) { look.dynamic = true; });
  testing::internal::CaptureStderr();
  EXPECT_EQ(render_load_custom_object(1, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_NE(slot(1, 0).shapes, nullptr);
  EXPECT_DOUBLE_EQ(slot(1, 0).shapes->area, 24.0);
}

// A helmet exported with Blender's start-up cube is refused by its fighter's
// budget in words that say the file holds two objects, on standard error and in
// the chat once, and whole there (the chat shows a line's first 299 characters).
// Met again at the same total it is judged again unread, from the share kept with
// the refusal, in the same words, and not said again; the other fighter, another
// name in the words, is told anew, the objects still said.
TEST_F(FighterTexturesTest, ARefusalOfAFileOfSeveralObjectsIsSaidOnceInTheSameWords) {
  HookTables saved;
  saved.keep(file_notice_hook);
  notices.clear();
  file_notice_hook = record_notice;
  obj("custom/kelmscene/HEAD.obj", std::string(kObjHelmet) + kObjStartupCube);
  for (int f = 0; f < 2; f++) {
    n_strncpyz(get_player(f)->custom_name, "kelmscene", NAME_SIZE);
    change_model_look(&get_player(f)->customs, 0, [](ModelLook &look) { look.dynamic = false; });
  }
  n_strncpyz(get_player(0)->name, "kelm", NAME_SIZE);
  n_strncpyz(get_player(1)->name, "ziz", NAME_SIZE);
  auto refusal = [](const char *fighter) {
    return "Model custom/kelmscene/HEAD.obj of 24.9 m^2 would bring " + std::string(fighter) +
           "'s models to 24.9 m^2, more than the 16 m^2 a fighter's models may cover; a smaller model fits; the "
           "file holds 2 objects (o and g lines): export the part's model alone (Blender's exporter: Selected Only)";
  };
  const struct {
    int fighter;
    std::string words;
    bool said;
  } loads[] = {{0, refusal("kelm"), true}, {0, refusal("kelm"), false}, {1, refusal("ziz"), true}};
  std::vector<std::string> in_chat;
  for (const auto &l : loads) {
    LoadStatus status;
    testing::internal::CaptureStderr();
    EXPECT_EQ(render_load_custom_object(l.fighter, 0, &status), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), l.said ? l.words + "\n" : "");
    EXPECT_EQ(as_printed(status), l.words + "\n");
    if (l.said) in_chat.push_back(std::to_string(MSGTYPE_INGAME) + " " + l.words);
    EXPECT_LT(l.words.size(), static_cast<size_t>(CHAT_LINE_UNITS));
  }
  EXPECT_EQ(notices, in_chat);
}

// The part's own size is the body as the game, the mod or the player made it: a
// script that scales the chest 1.1 times (its definition marked as the script's)
// draws a fitted chest model larger, which the script pays for, and the player's
// model, 14.8 m^2 at the chest's own sides and 17.9 at the scaled ones, still
// loads. A body the game sets to that size is the part's own, and the same file is
// refused at it.
TEST_F(FighterTexturesTest, AFittedModelIsBoundedAtItsPartsOwnSizeNotAScriptsScale) {
  // 36 unit cubes, laid over each other: 36 * 0.41 m^2 fitted to the chest.
  std::string cubes = kUnitCube;
  const std::string faces = cubes.substr(cubes.find('f'));
  for (int i = 1; i < 36; i++) cubes += faces;
  obj("custom/kelmchest/CHEST.obj", cubes);
  n_strncpyz(get_player(0)->custom_name, "kelmchest", NAME_SIZE);
  constexpr int CHEST = 2;
  BodyDef bodies[BODY_TABLE_ROWS]{};
  DefinitionWriter::copy_rows(bodies, body_definition_table, BODY_TABLE_ROWS);
  BodyDef *const table_before = get_world_def()->bodies[0];
  get_world_def()->bodies[0] = bodies;
  const float scaled[3] = {0.55f, 0.165f, 0.22f};
  guest_call_begin();
  DefinitionWriter::set(&bodies[CHEST], bodies[CHEST].sides, scaled);
  guest_call_end();
  ASSERT_TRUE(guest_mark_live(bodies[CHEST].guest_mark));
  auto load_chest = [] {
    change_model_look(&get_player(0)->customs, CHEST, [](ModelLook &look) { look.dynamic = true; });
    testing::internal::CaptureStderr();
    const int result = render_load_custom_object(0, CHEST);
    return std::make_pair(result, testing::internal::GetCapturedStderr());
  };
  EXPECT_EQ(load_chest(), std::make_pair(0, std::string()));
  ASSERT_NE(slot(0, CHEST).shapes, nullptr);
  EXPECT_DOUBLE_EQ(slot(0, CHEST).shapes->area, 216.0) << "36 unit cubes, measured as the file holds them";
  // The same sides the game's own: the chest's size, past the bound.
  guest_mark_clear(&bodies[CHEST].guest_mark, &bodies[CHEST]);
  render_unload_custom_object(0, CHEST);
  EXPECT_EQ(load_chest(),
            std::make_pair(1, std::string("Model custom/kelmchest/CHEST.obj of 17.9 m^2 would bring kelm's models to "
                                          "17.9 m^2, more than the 16 m^2 a fighter's models may cover; a "
                                          "smaller model fits\n")));
  guest_writes_reset();
  get_world_def()->bodies[0] = table_before;
}

// What fighter's slots hold together, each model at the size it was bounded at.
FighterShare fighter_share(int fighter) {
  FighterShare sum;
  for (const ObjModelSlot &s : get_player(fighter)->customs.models) {
    sum.triangles += obj_model_fighter_share(s.shapes).triangles;
    sum.area += obj_model_fighter_share(s.shapes).area;
  }
  return sum;
}
long long fighter_triangles(int fighter) { return fighter_share(fighter).triangles; }

// A fighter's models together are held to OBJ_FIGHTER_TRIANGLES and
// OBJ_FIGHTER_AREA, each load against what the fighter's other slots hold then (the
// slot's own model it replaces counting no more), in the loaders' words, said on
// standard error and in the chat: a file whose faces pass the triangles left is
// read only until they do, and said as holding more than was left. A refusal by the budget is the other slots' as
// much as the file's: the other fighter takes the same file, and once the fighter
// holds less the file refused before loads. Met again at the same total it is not
// said again (its status says it, for the console's obj load); at another total it
// is. A fitted model counts the area it covers at its part's size.
TEST_F(FighterTexturesTest, AFightersModelsTogetherAreHeldToItsBudget) {
  static_assert(OBJ_FIGHTER_TRIANGLES == 262144 && OBJ_FIGHTER_AREA == 16, "the words below");
  HookTables saved;
  saved.keep(file_notice_hook);
  notices.clear();
  file_notice_hook = record_notice;
  const std::string half = obj_dense_quads(OBJ_FIGHTER_TRIANGLES / 4);  // 131 072 triangles
  obj("custom/kelmdense/HEAD.obj", half);
  obj("custom/kelmdense/BREAST.obj", half);
  obj("custom/kelmdense/CHEST.obj", ball_obj(0.06));  // 1984
  // Sheets of 4 m^2 (the most one model may cover), of two triangles each.
  for (const char *part : {"STOMACH", "THORAX", "R_PECS", "R_BICEPS"})
    obj(std::string("custom/kelmdense/") + part + ".obj", obj_sheet(1, 1, 2, 2));
  obj("custom/kelmdense/patch.obj", obj_sheet(1, 1, 0.1, 0.1));  // 0.01 m^2
  obj("custom/kelmdense/cube.obj", kCube);
  for (int f = 0; f < 2; f++) n_strncpyz(get_player(f)->custom_name, "kelmdense", NAME_SIZE);
  n_strncpyz(get_player(0)->name, "kelm", NAME_SIZE);
  n_strncpyz(get_player(1)->name, "ziz", NAME_SIZE);
  // What would make it fit: the part holding the most of the figure passed (the first
  // of those holding as much).
  const std::string stomach = "; STOMACH holds the most (4 m^2): a smaller model there makes room";
  auto past = [](const char *file, const std::string &own, const std::string &total, bool area,
                 const std::string &advice) {
    return "Model custom/kelmdense/" + std::string(file) + " of " + own + (area ? " m^2" : " triangles") +
           " would bring kelm's models to " + total +
           (area ? " m^2, more than the 16 m^2 a fighter's models may cover"
                 : " triangles, more than the 262144 triangles a fighter's models may hold") +
           advice;
  };
  auto past_area = [&past](const char *file, const char *own, const char *total, const std::string &advice) {
    return past(file, own, total, true, advice);
  };
  // A model of faces read only until they passed what the fighter had left.
  auto past_left = [](const char *file, const char *left) {
    return "Model custom/kelmdense/" + std::string(file) + " holds more than the " + left +
           " triangles kelm's models have left of the 262144 triangles a fighter's models may hold; HEAD holds the "
           "most (131072 triangles): a smaller model there makes room";
  };
  auto load = [](int fighter, int body) {
    return [fighter, body](LoadStatus *s) { return render_load_custom_object(fighter, body, s); };
  };
  // The console's load of a file of the folder on fighter 0's body, fitted or not.
  auto console = [](const char *file, int body, int dynamic) {
    return [file, body, dynamic](LoadStatus *s) {
      return render_load_custom_object_file(FILE_GUEST_CONSOLE, 0, body, (std::string("custom/kelmdense/") + file).c_str(),
                                            -1, -1, -1, dynamic, -1, -1, s);
    };
  };
  const struct {
    const char *what;
    std::function<int(LoadStatus *)> step;
    std::string refusal;  // the status's words ("": loaded)
    bool said;            // on standard error and in the chat
    long long held;       // triangles by the first fighter after it
    double area = -1;     // m^2 by the first fighter after it (-1: not looked at)
  } steps[] = {
      {"the head", load(0, 0), "", false, 131072},
      {"the breast: the fighter at its budget", load(0, 1), "", false, 262144},
      {"the chest past it", load(0, 2), past_left("CHEST.obj", "0"), true, 262144},
      {"the chest again, at the same total", load(0, 2), past_left("CHEST.obj", "0"), false, 262144},
      {"the chest on the other fighter, who holds none", load(1, 2), "", false, 262144},
      {"the head again, in place of itself", load(0, 0), "", false, 262144},
      {"the breast taken off", [](LoadStatus *) { return render_unload_custom_object(0, 1); }, "", false, 131072},
      {"the chest refused before, with room now", load(0, 2), "", false, 133056},
      {"the breast past it now", load(0, 1), past_left("BREAST.obj", "129088"), true, 133056},
      {"the chest's file on a hand by the console", console("CHEST.obj", 12, -1), "", false, 135040},
      {"the breast at another total", load(0, 1), past_left("BREAST.obj", "127104"), true, 135040},
      {"every model taken off",
       [](LoadStatus *) {
         for (int b = 0; b < 21; b++) render_unload_custom_object(0, b);
         return 0;
       },
       "", false, 0, 0},
      {"a sheet of 4 m^2", load(0, 3), "", false, 2, 4},
      {"a second", load(0, 4), "", false, 4, 8},
      {"a third", load(0, 5), "", false, 6, 12},
      {"a fourth: the fighter at its area", load(0, 6), "", false, 8, 16},
      {"a patch of 0.01 m^2 past it", console("patch.obj", 7, -1), past_area("patch.obj", "0.01", "16.01", stomach), true, 8,
       16},
      {"the cube fitted to the head, at its 0.96 m^2 there", console("cube.obj", 0, 1),
       past_area("cube.obj", "0.96", "17", stomach), true, 8, 16},
      {"a sheet taken off", [](LoadStatus *) { return render_unload_custom_object(0, 5); }, "", false, 6, 12},
      {"the fitted cube refused before, with room now", console("cube.obj", 0, 1), "", false, 18, 12.96},
      {"the sheet past it now", load(0, 5), past_area("R_PECS.obj", "4", "17", stomach), true, 18, 12.96},
  };
  std::vector<std::string> in_chat;
  for (const auto &s : steps) {
    SCOPED_TRACE(s.what);
    LoadStatus status;
    testing::internal::CaptureStderr();
    EXPECT_EQ(s.step(&status), s.refusal.empty() ? 0 : 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), s.said ? s.refusal + "\n" : "");
    if (!s.refusal.empty()) {
      EXPECT_EQ(as_printed(status), s.refusal + "\n");
      EXPECT_EQ(status.printed, s.said);
    }
    if (s.said) in_chat.push_back(std::to_string(MSGTYPE_INGAME) + " " + s.refusal);
    EXPECT_EQ(fighter_triangles(0), s.held);
    if (s.area >= 0) EXPECT_NEAR(fighter_share(0).area, s.area, 1e-5);
  }
  EXPECT_EQ(notices, in_chat);
  EXPECT_EQ(fighter_triangles(1), 1984);
}

// A refusal by the fighter's budget names the part whose model holds the most of
// what was passed, and its figures read as a player reads them, never in exponent
// notation: a file of 4 GiB (sparse) on the breast after a head is refused unread,
// "4096 MiB" where the figure once read "4.1e+03 MiB".
TEST_F(FighterTexturesTest, ABudgetsRefusalNamesWhatHoldsTheMostInPlainFigures) {
  static_assert(OBJ_FIGHTER_FILE_BYTES == 32 << 20 && OBJ_FIGHTER_TRIANGLES == 262144, "the words below");
  obj("custom/kelmhuge/HEAD.obj", obj_dense_quads(OBJ_FIGHTER_TRIANGLES / 2 - 900));  // 260 344 triangles
  obj("custom/kelmhuge/BREAST.obj", "");  // 4 GiB, after the head's 1.2 MiB
  std::filesystem::resize_file("custom/kelmhuge/BREAST.obj", 4ULL << 30);
  obj("custom/kelmhuge/CHEST.obj", ball_obj(0.06));  // 1984 triangles
  n_strncpyz(get_player(0)->custom_name, "kelmhuge", NAME_SIZE);
  n_strncpyz(get_player(0)->name, "kelm", NAME_SIZE);
  const struct {
    int body;
    const char *line;  // "": it loads
  } loads[] = {
      {0, ""},
      {1,
       "Model custom/kelmhuge/BREAST.obj of 4096 MiB would bring kelm's model files to 4097 MiB, more than the 32 "
       "MiB a fighter's model files may hold; this model holds the most: a smaller one makes room\n"},
      {2,
       "Model custom/kelmhuge/CHEST.obj holds more than the 1800 triangles kelm's models have left of the 262144 "
       "triangles a fighter's models may hold; HEAD holds the most (260344 triangles): a smaller model there makes "
       "room\n"},
  };
  for (const auto &l : loads) {
    SCOPED_TRACE(l.body);
    testing::internal::CaptureStderr();
    EXPECT_EQ(render_load_custom_object(0, l.body), l.line[0] ? 1 : 0);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, l.line);
    EXPECT_EQ(printed.find("e+"), std::string::npos);
  }
}

// What players ordinarily make fits a fighter's budget whole, no refusal said: 21
// models of 5000 triangles (105 000, 4.1 m^2), a head of 20 000 beside 20 of 10 000
// (220 000), models the size of the fighter's own parts (a ball fitted to the head,
// a cube to each box, a ball to each capsule: 6.2 m^2, a hand at the larger of
// its sizes), and the same with a cape of 1.4 m x 1 m on both sides on the breast
// (8.8 m^2).
TEST_F(FighterTexturesTest, TheOrdinarySetsFitAFightersBudgetWhole) {
  auto part_sized = [](int b, const char *breast) -> std::pair<std::string, bool> {
    const int shape = body_definition_table[b].shape;
    if (b == BODY_BREAST && breast) return {breast, false};
    return {shape == SHAPE_BOX ? kUnitCube : ball_obj(1, 16, 16), true};
  };
  const std::string cape = obj_sheet(15, 10, 1.4, 1.0, -0.2, true);
  const struct {
    const char *name;
    std::function<std::pair<std::string, bool>(int)> model;  // the part's model and whether fitted
    long long triangles;
    double area;
  } sets[] = {
      {"kelmfive", [](int) { return std::make_pair(ball_obj(0.125, 50, 51), false); }, 105000, 4.12},
      {"kelmheavy",
       [](int b) { return std::make_pair(b == 0 ? ball_obj(0.125, 100, 101, false) : ball_obj(0.125, 100, 51), false); },
       220000, 4.12},
      {"kelmparts", [&](int b) { return part_sized(b, nullptr); }, 2592, 6.21},
      {"kelmcape", [&](int b) { return part_sized(b, cape.c_str()); }, 3180, 8.79},
  };
  for (const auto &set : sets) {
    SCOPED_TRACE(set.name);
    n_strncpyz(get_player(0)->custom_name, set.name, NAME_SIZE);
    for (int b = 0; b < 21; b++) {
      const std::pair<std::string, bool> model = set.model(b);
      obj(std::string("custom/") + set.name + "/" + body_enum_name(b) + ".obj", model.first);
      const bool fitted = model.second;
      change_model_look(&get_player(0)->customs, b, [fitted](ModelLook &l) { l.dynamic = fitted; });
    }
    testing::internal::CaptureStderr();
    for (int b = 0; b < 21; b++) EXPECT_EQ(render_load_custom_object(0, b), 0) << body_enum_name(b);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(fighter_triangles(0), set.triangles);
    EXPECT_NEAR(fighter_share(0).area, set.area, 0.005);
  }
}

// A stop puts a fighter's own models back whole, whatever a script left on its other
// parts. Put back one at a time, a part would meet a script's model still on
// another and be refused: the head, say, meeting the script's model of half the
// triangles on the chest. With two figures no order is safe: the fighter's own head
// of many triangles and breast of 4 m^2 beside 9 m^2 more, swapped by the script,
// pass the triangles with the head back first and the area with the breast back
// first. Every part a stop puts back is emptied before any is loaded.
TEST_F(FighterTexturesTest, AStopPutsAFightersOwnModelsBackWithinItsBudget) {
  HookTables kept;
  kept.keep_and_clear(guest_write_hooks);
  guest_writes_reset();
  guest_write_hooks.body_models = body_models_guest_marks;
  const std::string half = obj_dense_quads(OBJ_FIGHTER_TRIANGLES / 4);
  const std::string dense = obj_dense_quads(70000);
  const std::string sheet = obj_sheet(1, 1, 2, 2), smaller = obj_sheet(1, 1, 1.5, 2);
  // The script's steps, inside its call: a part emptied (-1) or a file of the
  // folder loaded on it.
  struct Step {
    int body;
    const char *file;
  };
  const struct {
    const char *name;
    std::vector<std::pair<int, const std::string *>> own;  // the player's parts and their models
    std::vector<Step> script;
    int restored;  // the slots the stop puts back
  } cases[] = {
      {"kelmhalves", {{0, &half}, {1, &half}}, {{0, nullptr}, {2, "BREAST"}}, 2},
      {"kelmswapped",
       {{0, &dense}, {1, &sheet}, {5, &smaller}, {6, &smaller}, {7, &smaller}},
       {{0, nullptr}, {1, nullptr}, {0, "BREAST"}, {1, "HEAD"}},
       2},
  };
  CustomsRecord *customs = &get_player(0)->customs;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    n_strncpyz(get_player(0)->custom_name, c.name, NAME_SIZE);
    for (const auto &[b, text] : c.own) {
      obj(std::string("custom/") + c.name + "/" + body_enum_name(b) + ".obj", *text);
      ModelSlotWriter::set_object(customs, b, 1);
      ASSERT_EQ(render_load_custom_object(0, b), 0);
    }
    const FighterShare own = fighter_share(0);
    guest_call_begin();
    for (const Step &s : c.script) {
      if (!s.file) {
        render_unload_custom_object(0, s.body);
        ModelSlotWriter::set_object(customs, s.body, 0);
        continue;
      }
      const std::string path = std::string("custom/") + c.name + "/" + s.file + ".obj";
      EXPECT_EQ(render_load_custom_object_file(FILE_GUEST_SCRIPT, 0, s.body, path.c_str(), -1, -1, 0, 0, 0, 0), 0)
          << s.file;
    }
    guest_call_end();
    testing::internal::CaptureStderr();
    EXPECT_EQ(guest_writes_restore(), c.restored);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (int b = 0; b < 21; b++) {
      bool owned = false;
      for (const auto &o : c.own) owned = owned || o.first == b;
      EXPECT_EQ(slot(0, b).shapes != nullptr, owned) << body_enum_name(b);
      EXPECT_EQ(customs->object_loaded[b], owned ? 1 : 0) << body_enum_name(b);
    }
    EXPECT_EQ(fighter_share(0).triangles, own.triangles);
    EXPECT_DOUBLE_EQ(fighter_share(0).area, own.area);
    for (int b = 0; b < 21; b++) render_unload_custom_object(0, b);
    guest_writes_reset();
  }
}

namespace {

// A renderer that records the meshes it builds and holds them as the game's do, by
// their model's serial (Render::built_serials): a model put back on a part whose
// mesh is its own builds none.
class SerialRecordingRender : public ModelRecordingRender {
 public:
  void build_custom_mesh(int fighter, int part, ObjModelSlot *model) override {
    ModelRecordingRender::build_custom_mesh(fighter, part, model);
    built_serials[fighter][part] = model->shapes ? model->measure.get().serial : 0;
  }
};
Render *make_serial_recorder() { return new SerialRecordingRender; }

timespec folder_clock{};
timespec folder_clock_now() { return folder_clock; }

// A fighter's folder loaded as new games load it beside the frames, the reader let
// go or held: each new game frees what the slots wear and takes the item.dat lines
// (a look for each part with a model) before the load, as the game's customisation
// reading does; fighter 0 is named kelm, fighter 1 ziz. The clock files are named by stands an hour past their writing
// (their names settled) unless a test sets it.
class FolderLoadsTest : public FighterTexturesTest {
 protected:
  void SetUp() override {
    FighterTexturesTest::SetUp();
    if (HasFatalFailure()) return;
    destroy_renderer();
    renderer_factory.make_raytrace = renderer_factory.make_shader = renderer_factory.make_basic = make_serial_recorder;
    ASSERT_TRUE(create_renderer());
    saved_.keep(file_notice_hook);
    clock_gettime(CLOCK_REALTIME, &folder_clock);
    folder_clock.tv_sec += 3600;
    model_file_clock_source = folder_clock_now;
    notices.clear();
    file_notice_hook = record_notice;
    render_read_folders_beside_frames(true);
  }
  void TearDown() override {
    hold_model_folders(false);
    render_read_folders_beside_frames(false);
    render_end_folder_reads();
    model_file_clock_source = nullptr;
    FighterTexturesTest::TearDown();
  }
  // A new game of fighter named name wearing lines (part, look; object id 1).
  void new_game(int fighter, const char *name, const std::vector<std::pair<int, ModelLook>> &lines) {
    CustomsRecord *customs = &get_player(fighter)->customs;
    n_strncpyz(get_player(fighter)->custom_name, name, NAME_SIZE);
    n_strncpyz(get_player(fighter)->name, fighter == 0 ? "kelm" : "ziz", NAME_SIZE);
    for (int b = 0; b < 21; b++) {
      ObjShapeList *worn = slot(fighter, b).shapes;
      ModelSlotWriter::set_shapes(customs, b, nullptr, ModelMeasure{});
      obj_model_free(worn);
      ModelSlotWriter::set_object(customs, b, 0);
      ModelSlotWriter::reset_look(customs, b);
    }
    for (const auto &[b, look] : lines) {
      ModelSlotWriter::set_object(customs, b, 1);
      ModelSlotWriter::set_look(customs, b, look);
    }
    builds.clear();
    render_load_custom_objects(fighter);
  }
  // Every folder queued read and put on.
  void read_all() {
    hold_model_folders(false);
    ASSERT_TRUE(wait_model_folders(TEST_HANG_SECONDS * 1000));
    while (render_poll_custom_objects()) {
    }
  }
  std::vector<int> pending(int fighter) {
    std::vector<int> parts;
    for (int b = 0; b < 21; b++)
      if (render_custom_object_pending(fighter, b)) parts.push_back(b);
    return parts;
  }
  std::vector<const ObjShapeList *> worn(int fighter) {
    std::vector<const ObjShapeList *> shapes;
    for (int b = 0; b < 21; b++) shapes.push_back(slot(fighter, b).shapes);
    return shapes;
  }
  std::vector<int> built_parts() {
    std::vector<int> parts;
    for (const MeshBuild &b : builds) parts.push_back(b.part);
    return parts;
  }

  HookTables saved_;
};

constexpr ModelLook kPlain = {26, 1.0f, false, false, false, true};
constexpr ModelLook kTextured = {26, 1.0f, true, false, false, true};

}  // namespace

// A new game reads again only the parts whose files or lines changed, with the
// model reader held to show what waits: nothing changed, every model stays on and
// nothing is read, nor any mesh built; the head's texture replaced alone is loaded
// again, the model kept; the chest's model exported again is read again, alone,
// the head and the stomach drawn all along; the stomach's item.dat line changed
// reads the stomach alone.
TEST_F(FolderLoadsTest, ANewGameReadsAgainOnlyThePartsThatChanged) {
  obj("custom/kelmparts/HEAD.obj", ball_obj(0.1, 8, 8));
  obj("custom/kelmparts/CHEST.obj", ball_obj(0.1, 10, 10));
  obj("custom/kelmparts/STOMACH.obj", ball_obj(0.1, 12, 12));
  tga("custom/kelmparts/head_obj.tga", 16);
  const std::vector<std::pair<int, ModelLook>> lines = {{0, kTextured}, {2, kPlain}, {3, kPlain}};
  new_game(0, "kelmparts", lines);
  EXPECT_EQ(pending(0), (std::vector<int>{0, 2, 3}));
  read_all();
  const Texture *head_texture = object_textures[0][0];
  ASSERT_TRUE(head_texture->is_loaded());
  EXPECT_EQ(head_texture->width, 16);
  const std::vector<const ObjShapeList *> first = worn(0);

  hold_model_folders(true);
  new_game(0, "kelmparts", lines);
  EXPECT_EQ(pending(0), std::vector<int>{});
  EXPECT_EQ(model_folders_held(), 0);
  EXPECT_EQ(worn(0), first);
  EXPECT_EQ(built_parts(), std::vector<int>{}) << "each mesh the renderer holds is its model's";
  EXPECT_TRUE(head_texture->is_loaded());

  tga("custom/kelmparts/head_obj.tga", 32);
  new_game(0, "kelmparts", lines);
  EXPECT_EQ(model_folders_held(), 0) << "no model read";
  EXPECT_EQ(worn(0), first);
  EXPECT_TRUE(head_texture->is_loaded());
  EXPECT_EQ(head_texture->width, 32);

  obj("custom/kelmparts/CHEST.obj", ball_obj(0.1, 14, 14));
  new_game(0, "kelmparts", lines);
  EXPECT_EQ(pending(0), std::vector<int>{2});
  EXPECT_EQ(slot(0, 2).shapes, nullptr);
  EXPECT_EQ(slot(0, 0).shapes, first[0]);
  EXPECT_EQ(slot(0, 3).shapes, first[3]);
  read_all();
  ASSERT_NE(slot(0, 2).shapes, nullptr);
  EXPECT_EQ(slot(0, 2).shapes->triangles, 2 * 14 * 13);
  EXPECT_EQ(built_parts(), (std::vector<int>{2, 2})) << "the chest's mesh dropped as it was emptied, then built";
  const std::vector<const ObjShapeList *> second = worn(0);

  ModelLook translucent = kPlain;
  translucent.alpha = 0.5f;
  hold_model_folders(true);
  new_game(0, "kelmparts", {{0, kTextured}, {2, kPlain}, {3, translucent}});
  EXPECT_EQ(pending(0), std::vector<int>{3});
  read_all();
  EXPECT_EQ(slot(0, 0).shapes, second[0]);
  EXPECT_EQ(slot(0, 2).shapes, second[2]);
  ASSERT_NE(slot(0, 3).shapes, nullptr);
  EXPECT_FLOAT_EQ(slot(0, 3).alpha, 0.5f);
  EXPECT_TRUE(notices.empty());
}

namespace {

constexpr time_t kCoarseSecond = 1700000000;  // a whole second, as a coarse file system stamps

// The file's times set to the whole second at, as a file system of whole-second
// times stamps it.
void stamp(const std::string &path, time_t at) {
  const timespec times[2] = {{at, 0}, {at, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A foot's triangle reaching reach: the files of two reaches are the same size.
std::string foot_obj(const char *reach) {
  return std::string("v 0 0 0\nv ") + reach + " 0 0\nv 0 " + reach + " 0\nf 1 2 3\n";
}

}  // namespace

// On a file system of whole-second times (the files' times set to whole seconds, as
// it stamps them, and the clock within the second): the foot's model is exported
// again at the same size within the second the game read it, and the file system
// names it as before. The name cannot tell, so the foot stays on, drawn, while the
// reader reads and hashes its file: other bytes, they are parsed and come on. Named
// unsettled again, the next game has the reader verify the foot once more: the same
// bytes keep the very model, its mesh as built. Once its time has settled, the game
// after hands the reader nothing.
TEST_F(FolderLoadsTest, AModelExportedAgainWithinItsSecondAtItsSizeIsCaughtByItsBytes) {
  obj("custom/kelmcoarse/HEAD.obj", ball_obj(0.1, 8, 8));
  obj("custom/kelmcoarse/R_FOOT.obj", foot_obj("0.1"));
  stamp("custom/kelmcoarse/HEAD.obj", kCoarseSecond - 3600);
  stamp("custom/kelmcoarse/R_FOOT.obj", kCoarseSecond);
  folder_clock = {kCoarseSecond, 200000000};
  const std::vector<std::pair<int, ModelLook>> lines = {{0, kPlain}, {BODY_R_FOOT, kPlain}};
  new_game(0, "kelmcoarse", lines);
  read_all();
  const ObjShapeList *head = slot(0, 0).shapes;
  const ObjShapeList *first = slot(0, BODY_R_FOOT).shapes;
  ASSERT_NE(first, nullptr);
  EXPECT_NEAR(first->reach, 0.1, 1e-6);

  // The same bytes but one, written over the file, its time the same second.
  obj("custom/kelmcoarse/R_FOOT.obj", foot_obj("0.2"));
  stamp("custom/kelmcoarse/R_FOOT.obj", kCoarseSecond);
  folder_clock = {kCoarseSecond, 700000000};
  hold_model_folders(true);
  new_game(0, "kelmcoarse", lines);
  EXPECT_EQ(pending(0), std::vector<int>{}) << "the foot drawn while its file is verified";
  EXPECT_EQ(slot(0, BODY_R_FOOT).shapes, first);
  EXPECT_EQ(slot(0, 0).shapes, head);
  EXPECT_EQ(model_folders_held(), 1);
  read_all();
  const ObjShapeList *foot = slot(0, BODY_R_FOOT).shapes;
  ASSERT_NE(foot, nullptr);
  EXPECT_NEAR(foot->reach, 0.2, 1e-6) << "the model as exported again";
  EXPECT_EQ(built_parts(), (std::vector<int>{BODY_R_FOOT, BODY_R_FOOT}));

  // Named within three seconds of its time again: verified once more, unchanged.
  folder_clock = {kCoarseSecond + 10, 0};
  hold_model_folders(true);
  new_game(0, "kelmcoarse", lines);
  EXPECT_EQ(pending(0), std::vector<int>{});
  EXPECT_EQ(model_folders_held(), 1);
  read_all();
  EXPECT_EQ(slot(0, BODY_R_FOOT).shapes, foot) << "the very model: its bytes were not parsed";
  EXPECT_EQ(built_parts(), std::vector<int>{});

  hold_model_folders(true);
  new_game(0, "kelmcoarse", lines);
  EXPECT_EQ(model_folders_held(), 0) << "settled: nothing to verify";
  EXPECT_EQ(pending(0), std::vector<int>{});
  EXPECT_EQ(slot(0, BODY_R_FOOT).shapes, foot);
  EXPECT_EQ(slot(0, 0).shapes, head);
  EXPECT_TRUE(notices.empty());
}

// A foot kept on to be verified while the reader is held, its folder taken back
// before the reader came to it: by a route outside a script's call (the reading
// beside the frames turned off), the foot is verified at once; inside a script's
// call that changes the head, it is handed back to the reader still on and
// verified there. Either way the same bytes keep the very model, and bytes
// exported again at the same size within the same second put the new one on.
TEST_F(FolderLoadsTest, AKeptModelNotYetVerifiedIsVerifiedWhenItsFolderIsTakenBack) {
  obj("custom/kelmtaken/HEAD.obj", ball_obj(0.1, 8, 8));
  const struct {
    const char *name;
    bool in_a_script;
    const char *reach;  // the foot's file at the new game
  } cases[] = {
      {"outside a script, unchanged", false, "0.1"},
      {"outside a script, exported again", false, "0.2"},
      {"inside a script, unchanged", true, "0.1"},
      {"inside a script, exported again", true, "0.2"},
  };
  const std::vector<std::pair<int, ModelLook>> lines = {{0, kPlain}, {BODY_R_FOOT, kPlain}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    obj("custom/kelmtaken/R_FOOT.obj", foot_obj("0.1"));
    stamp("custom/kelmtaken/R_FOOT.obj", kCoarseSecond);
    folder_clock = {kCoarseSecond, 200000000};
    new_game(0, "kelmtaken", lines);
    read_all();
    const ObjShapeList *first = slot(0, BODY_R_FOOT).shapes;
    ASSERT_NE(first, nullptr);

    obj("custom/kelmtaken/R_FOOT.obj", foot_obj(c.reach));
    stamp("custom/kelmtaken/R_FOOT.obj", kCoarseSecond);
    hold_model_folders(true);
    new_game(0, "kelmtaken", lines);
    ASSERT_EQ(model_folders_held(), 1);
    if (c.in_a_script) {
      guest_call_begin();
      EXPECT_EQ(render_load_custom_object_file(FILE_GUEST_SCRIPT, 0, 0, "custom/kelmtaken/HEAD.obj", -1, -1, 0, 0, 0,
                                               0),
                0);
      guest_call_end();
      EXPECT_EQ(slot(0, BODY_R_FOOT).shapes, first) << "handed back, still on";
      EXPECT_EQ(pending(0), std::vector<int>{});
      read_all();
      guest_writes_reset();
    } else {
      render_read_folders_beside_frames(false);
      render_read_folders_beside_frames(true);
    }
    EXPECT_EQ(model_folders_held(), 0);
    ASSERT_NE(slot(0, BODY_R_FOOT).shapes, nullptr);
    if (strcmp(c.reach, "0.1") == 0)
      EXPECT_EQ(slot(0, BODY_R_FOOT).shapes, first);
    else
      EXPECT_NEAR(slot(0, BODY_R_FOOT).shapes->reach, 0.2, 1e-6);
  }
  EXPECT_TRUE(notices.empty());
}

// The fighter's budget holds the parts kept and the parts read again together, in
// the folder's order as a whole reading holds them: the head exported again larger
// loads, the breast after it is kept, and the chest after that no longer fits and
// comes off, refused unread by its share, said once; the other fighter reading the
// same folder whole wears the same parts. The next game keeps the head and the
// breast and says nothing again; the chest made smaller loads.
TEST_F(FolderLoadsTest, KeptPartsAndPartsReadAgainAreHeldToTheBudgetInTheFoldersOrder) {
  static_assert(OBJ_FIGHTER_TRIANGLES == 262144, "the figures below");
  obj("custom/kelmorder/HEAD.obj", ball_obj(0.06));                // 1 984
  obj("custom/kelmorder/BREAST.obj", obj_dense_quads(65536));     // 131 072
  obj("custom/kelmorder/CHEST.obj", obj_dense_quads(63488));      // 126 976
  const std::vector<std::pair<int, ModelLook>> lines = {{0, kPlain}, {1, kPlain}, {2, kPlain}};
  new_game(0, "kelmorder", lines);
  read_all();
  EXPECT_EQ(fighter_triangles(0), 1984 + 131072 + 126976);
  const ObjShapeList *breast = slot(0, 1).shapes;
  const ObjShapeList *chest = slot(0, 2).shapes;

  obj("custom/kelmorder/HEAD.obj", obj_dense_quads(4096));  // 8 192
  hold_model_folders(true);
  testing::internal::CaptureStderr();
  new_game(0, "kelmorder", lines);
  EXPECT_EQ(pending(0), std::vector<int>{0});
  EXPECT_EQ(slot(0, 2).shapes, chest) << "drawn until the head is read";
  read_all();
  const std::string refusal =
      "Model custom/kelmorder/CHEST.obj of 126976 triangles would bring kelm's models to 266240 triangles, more than "
      "the 262144 triangles a fighter's models may hold; BREAST holds the most (131072 triangles): a smaller model "
      "there makes room";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), refusal + "\n");
  EXPECT_EQ(notices, std::vector<std::string>{std::to_string(MSGTYPE_INGAME) + " " + refusal});
  ASSERT_NE(slot(0, 0).shapes, nullptr);
  EXPECT_EQ(slot(0, 0).shapes->triangles, 8192);
  EXPECT_EQ(slot(0, 1).shapes, breast);
  EXPECT_EQ(slot(0, 2).shapes, nullptr);
  EXPECT_EQ(get_player(0)->customs.object_loaded[2], 0);

  // Read whole: the chest, refused before by its share, is judged unread by it.
  testing::internal::CaptureStderr();
  new_game(1, "kelmorder", lines);
  read_all();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::regex_replace(refusal, std::regex("kelm's"), "ziz's") + "\n");
  for (int b = 0; b < 3; b++) EXPECT_EQ(slot(1, b).shapes != nullptr, b < 2) << body_enum_name(b);

  const ObjShapeList *head = slot(0, 0).shapes;
  testing::internal::CaptureStderr();
  new_game(0, "kelmorder", lines);
  EXPECT_EQ(pending(0), std::vector<int>{2}) << "the chest judged by the reader again, unread";
  read_all();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(slot(0, 0).shapes, head);
  EXPECT_EQ(slot(0, 1).shapes, breast);
  EXPECT_EQ(slot(0, 2).shapes, nullptr);

  obj("custom/kelmorder/CHEST.obj", ball_obj(0.06));
  testing::internal::CaptureStderr();
  new_game(0, "kelmorder", lines);
  read_all();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(fighter_triangles(0), 8192 + 131072 + 1984);
  EXPECT_EQ(slot(0, 0).shapes, head);
  EXPECT_EQ(slot(0, 1).shapes, breast);
}

TEST_F(FighterTexturesTest, ModelFromAPathTakesOnlyTheGivenValues) {
  obj("a/b/hat.obj");
  ObjModelSlot &s = slot(0, 0);
  change_model_look(&get_player(0)->customs, 0, [](ModelLook &l) { l.colorid = 7; });
  struct Case {
    int colorid, alpha, flags;
    int expect_colorid;
    float expect_alpha;
    bool expect_flags;
  };
  const Case cases[] = {
      {130, 128, 1, 7, 128.0f / 255.0f, true},  // colour 130 is no row: kept
      {-1, -1, -1, 7, 128.0f / 255.0f, true},   // -1 keeps everything
      {-5, 0, 0, 7, 0.0f, false},               // a negative row is kept out
      {129, 255, -1, 129, 1.0f, false},
      {0, 300, 1, 0, 1.0f, true},  // alpha clamped into 0..255
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.colorid << " " << c.alpha << " " << c.flags);
    testing::internal::CaptureStderr();
    EXPECT_EQ(render_load_custom_object_file(FILE_GUEST_CONSOLE, 0, 0, "a/b/hat.obj", c.colorid, c.alpha, c.flags,
                                             c.flags, c.flags, c.flags),
              0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.colorid, c.expect_colorid);
    EXPECT_FLOAT_EQ(s.alpha, c.expect_alpha);
    EXPECT_EQ(s.textured, c.expect_flags);
    EXPECT_EQ(s.dynamic, c.expect_flags);
    EXPECT_EQ(s.partless, c.expect_flags);
    EXPECT_EQ(s.ghosted, c.expect_flags);
    EXPECT_EQ(get_player(0)->customs.object_loaded[0], 1);
  }
}

TEST_F(FighterTexturesTest, ModelFromAPathFindsItsTextureByTheFirstObj) {
  obj("a/b/hat.obj");
  obj("a/b/hat.model");
  // Missing texture: a message, yet loaded.
  testing::internal::CaptureStderr();
  EXPECT_EQ(render_load_custom_object_file(FILE_GUEST_CONSOLE, 1, 2, "a/b/hat.obj", -1, -1, 1, -1, -1, -1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "failed to load a/b/hat_obj.tga\n");
  EXPECT_EQ(get_player(1)->customs.object_loaded[2], 1);
  ASSERT_EQ(builds.size(), 1u);
  EXPECT_EQ(builds[0].part, 2);

  tga("a/b/hat_obj.tga");
  EXPECT_EQ(render_load_custom_object_file(FILE_GUEST_CONSOLE, 1, 2, "a/b/hat.obj", -1, -1, 1, -1, -1, -1), 0);
  EXPECT_TRUE(object_textures[1][2]->is_loaded());
  EXPECT_STREQ(object_textures[1][2]->name, "./a/b/hat_obj");

  // No ".obj" in the path: no texture is tried.
  testing::internal::CaptureStderr();
  EXPECT_EQ(render_load_custom_object_file(FILE_GUEST_CONSOLE, 1, 2, "a/b/hat.model", -1, -1, 1, -1, -1, -1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(object_textures[1][2]->is_loaded());

  // Unloading drops shapes and texture, keeps the rest.
  EXPECT_EQ(render_unload_custom_object(1, 2), 0);
  EXPECT_EQ(slot(1, 2).shapes, nullptr);
  EXPECT_TRUE(slot(1, 2).textured);
  EXPECT_EQ(get_player(1)->customs.object_loaded[2], 1);
}

// A script's model takes a texture of at most SCRIPT_TEXTURE_SIDE a side: one
// twice as wide (a run-length file of 160 KiB) is refused by its header, the model
// still loaded; the player's console takes the same picture.
TEST_F(FighterTexturesTest, AScriptsModelTextureIsHeldToItsSide) {
  obj("a/b/hat.obj");
  const int side = 2 * SCRIPT_TEXTURE_SIDE;
  std::string runs;
  for (int k = 0; k < side * side / 128; k++) runs += std::string("\xFF\x01\x02\x03\x04", 5);
  ASSERT_TRUE(dir_.write_file("a/b/hat_obj.tga", make_tga(10, side, side, 32, runs)));
  testing::internal::CaptureStderr();
  EXPECT_EQ(render_load_custom_object_file(FILE_GUEST_SCRIPT, 1, 2, "a/b/hat.obj", -1, -1, 1, -1, -1, -1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "failed to load a/b/hat_obj.tga\n");
  EXPECT_EQ(get_player(1)->customs.object_loaded[2], 1);
  EXPECT_FALSE(object_textures[1][2]->is_loaded());

  EXPECT_EQ(render_load_custom_object_file(FILE_GUEST_CONSOLE, 1, 2, "a/b/hat.obj", -1, -1, 1, -1, -1, -1), 0);
  EXPECT_TRUE(object_textures[1][2]->is_loaded());
}

TEST_F(FighterTexturesTest, FailedModelFromAPathResetsTheSlot) {
  obj("hat.obj");
  obj("bad.obj", "v 0 0 0\nf 1 2 3\n");
  const struct {
    const char *path;
    std::string line;
  } cases[] = {
      {"missing.obj", "failed to load missing.obj\n"},
      {"../hat.obj", "failed to load ../hat.obj\n"},
      {"/tmp/hat.obj", "failed to load /tmp/hat.obj\n"},
      {"bad.obj", "Model bad.obj indexes outside its arrays\n"},
  };
  for (const auto &[path, line] : cases) {
    SCOPED_TRACE(path);
    ModelSlotWriter::set_object(&get_player(0)->customs, 3, 1);
    LoadStatus status;
    testing::internal::CaptureStderr();
    EXPECT_EQ(render_load_custom_object_file(FILE_GUEST_CONSOLE, 0, 3, path, 5, 100, 1, 1, 1, 1, &status), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(as_printed(status), line);
    EXPECT_EQ(slot(0, 3).colorid, 0);
    EXPECT_FALSE(slot(0, 3).textured);
    EXPECT_EQ(get_player(0)->customs.object_loaded[3], 0);
  }
  EXPECT_TRUE(builds.empty());
}

// The console's model, its materials and its texture are read through the file
// policy: a folder link out of the game folder leads to none of them, though a good
// model, material and texture lie there; the same files inside load.
TEST_F(FighterTexturesTest, AModelBehindALinkOutOfTheGameFolderDoesNotLoad) {
  char outside[] = "/tmp/kelmorad-outside-XXXXXX";
  ASSERT_NE(mkdtemp(outside), nullptr);
  obj("in/hat.obj", std::string("mtllib hat.mtl\n") + kTriangle);
  obj("hat.mtl", "newmtl red\nKd 1 0 0\n");
  tga("in/hat_obj.tga");
  for (const char *name : {"in/hat.obj", "hat.mtl", "in/hat_obj.tga"}) {
    std::filesystem::copy_file(name, std::string(outside) + "/" + std::filesystem::path(name).filename().string());
  }
  std::filesystem::create_directory_symlink(outside, "away");
  testing::internal::CaptureStderr();
  EXPECT_EQ(render_load_custom_object_file(FILE_GUEST_CONSOLE, 0, 3, "away/hat.obj", 5, 100, 1, 1, 1, 1), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "failed to load away/hat.obj\n");
  EXPECT_EQ(get_player(0)->customs.object_loaded[3], 0);
  EXPECT_EQ(render_load_custom_object_file(FILE_GUEST_CONSOLE, 0, 3, "in/hat.obj", 5, 100, 1, 1, 1, 1), 0);
  EXPECT_TRUE(object_textures[0][3]->is_loaded());
  std::filesystem::remove_all(outside);
}

TEST(PlayerBaseName, DropsTheClanTagAndLowerCases) {
  struct Case {
    const char *name, *base;
  };
  const Case cases[] = {{"[Clan]KeLm", "kelm"}, {"Plain", "plain"}, {"(x)Ziz", "ziz"}, {"", ""}};
  for (const Case &c : cases) {
    char out[PLAYER_BASE_NAME_SIZE];
    player_base_name(c.name, out);
    EXPECT_STREQ(out, c.base) << c.name;
  }
}

TEST_F(FighterTexturesTest, DefaultFoldersHoldEveryPromisedFile) {
  const std::string root = std::string(KELMORAD_GAME_DIR) + "/custom/";
  std::vector<std::string> names = {"head", "icon"};
  for (int b = 0; b < 21; b++)
    names.push_back(std::string(body_definition_table[b].name) + "_bump");
  Texture *t = new Texture;
  t->init();
  int differing = 0;
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    std::string first;
    for (const char *folder : {"kelm", "ziz", "kelmko"}) {
      ASSERT_TRUE(t->load_exact((root + folder).c_str(), name.c_str(), 0)) << folder;
      EXPECT_EQ(t->bpp, 32);
      EXPECT_EQ(t->width, name == "head" ? 128 : 64);
      EXPECT_EQ(t->height, t->width);
      const std::string image = texels(t->id);
      if (first.empty()) {
        first = image;
      } else if (image != first) {
        differing++;
      }
      if (name.find("_bump") == std::string::npos) continue;
      // A tangent-space map close to flat (128, 128, 255), with a visible pattern.
      double sum[3] = {0, 0, 0};
      bool varied = false;
      for (size_t p = 0; p < image.size(); p += 4) {
        for (int c = 0; c < 3; c++) sum[c] += static_cast<unsigned char>(image[p + c]);
        varied = varied || image.compare(p, 4, image, 0, 4) != 0;
      }
      const double pixels = static_cast<double>(image.size() / 4);
      EXPECT_NEAR(sum[0] / pixels, 128.0, 6.0);
      EXPECT_NEAR(sum[1] / pixels, 128.0, 6.0);
      EXPECT_GT(sum[2] / pixels, 240.0);
      EXPECT_TRUE(varied);
    }
  }
  EXPECT_EQ(differing, 2 * static_cast<int>(names.size()))
      << "ziz's and kelmko's differ from kelm's file by file";
  // The two hair pictures, each its own.
  std::string kelm_hair;
  for (const char *folder : {"kelm", "kelmko"}) {
    SCOPED_TRACE(folder);
    ASSERT_TRUE(t->load_exact((root + folder).c_str(), "hair", 0));
    EXPECT_EQ(t->width, 128);
    const std::string image = texels(t->id);
    if (kelm_hair.empty())
      kelm_hair = image;
    else
      EXPECT_NE(image, kelm_hair);
  }
  t->destroy();
  delete t;
}

// The flame sprite every fighter without its own falls back to: a round spot, the
// same in colour and alpha, full in the middle, fading outward, nothing at the
// square's edges, so neither blend mode ever shows the square.
TEST_F(FighterTexturesTest, DefaultFlameSpriteIsASoftRoundSpot) {
  const std::string root = std::string(KELMORAD_GAME_DIR) + "/custom/ziz";
  Texture *t = new Texture;
  t->init();
  ASSERT_TRUE(t->load_exact(root.c_str(), "flame", 0));
  EXPECT_EQ(t->bpp, 32);
  const int side = t->width;
  ASSERT_EQ(t->height, side);
  const std::string image = texels(t->id);
  auto at = [&](int x, int y, int c) {
    return static_cast<unsigned char>(image[4 * (static_cast<size_t>(y) * side + x) + c]);
  };
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++)
      for (int c = 0; c < 3; c++) ASSERT_EQ(at(x, y, c), at(x, y, 3)) << x << " " << y;
  const int mid = side / 2;
  EXPECT_GT(at(mid, mid, 3), 240);
  for (int i = 0; i < side; i++) {
    EXPECT_EQ(at(i, 0, 3), 0) << i;
    EXPECT_EQ(at(0, i, 3), 0) << i;
    EXPECT_EQ(at(i, side - 1, 3), 0) << i;
    EXPECT_EQ(at(side - 1, i, 3), 0) << i;
  }
  // Fading from the middle out along a row, and round: a quarter turn looks the same.
  for (int x = mid; x + 1 < side; x++) EXPECT_GE(at(x, mid, 3), at(x + 1, mid, 3)) << x;
  EXPECT_GT(at(mid + side / 4, mid, 3), 0);
  for (int d = 0; d < mid; d++) EXPECT_EQ(at(mid + d, mid, 3), at(mid, mid + d, 3)) << d;
  t->destroy();
  delete t;
}
