// Every reader of a player's customisation folder against links planted there that
// lead out of the game folder: the file itself a link to a file outside, and the
// player's folder a link to a folder outside. The outside files carry a mark (a
// picture of a colour no file inside has, a record line, a model) that must never
// reach the game, and the game must do exactly what it does when the file is
// missing. The same bytes as a plain file inside show that each row's reader does
// read that file, so a reader that followed the link would be seen.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "cosmetics/apply_customs.h"
#include "cosmetics/cosmetics.h"
#include "cosmetics/flames.h"
#include "cosmetics/hair.h"
#include "cosmetics/trails.h"
#include "customs/customs_files.h"
#include "net/account.h"
#include "render/facade.h"
#include "render/fighter_textures.h"
#include "render/gl_test_env.h"
#include "render/render.h"
#include "render/texture.h"
#include "sim/records.h"
#include "support/model_slots.h"
#include "support/test_env.h"

namespace test_custom_links {

namespace {

namespace fs = std::filesystem;

constexpr char kPlayer[] = "vesk";
constexpr char kFolder[] = "custom/vesk";

// A 2 x 2 picture of one colour (TGA stores blue, green, red, alpha).
std::string picture(unsigned char r, unsigned char g, unsigned char b) {
  std::string pixels;
  for (int i = 0; i < 4; i++) pixels += {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r), '\xff'};
  return make_tga(2, 2, 2, 32, pixels);
}
// The mark of the pictures that lie outside (and of their inside copies): a colour
// no other picture of these tests has.
constexpr unsigned char kMark[4] = {13, 231, 77, 255};
std::string marked_picture() { return picture(kMark[0], kMark[1], kMark[2]); }
std::string plain_picture() { return picture(200, 200, 200); }


class CustomLinksTest : public GlTest {
 public:
  // What a texture shows the game: "(none)", or the name it was read under, with
  // " marked" when its texels are the outside colour.
  static std::string seen(const Texture *t) {
    if (!t || !t->is_loaded()) return "(none)";
    const std::string pixels = texels(t->id);
    const bool marked = pixels.size() >= 4 && std::memcmp(pixels.data(), kMark, 4) == 0;
    return std::string(t->name) + (marked ? " marked" : "");
  }

 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(create_renderer());
    create_trails();
    create_flame_systems();
    // Logged in with a clan tag: the user's folder is the name without it, lower case.
    set_login_user("[Dojo]Vesk");
    set_player_name(0, kPlayer);
    // The defaults a missing file of the player's falls back to.
    for (const char *name : {"custom/kelm/head.tga", "custom/kelm/hair.tga", "custom/ziz/flame.tga"}) {
      ASSERT_TRUE(dir_.write_file(name, plain_picture()));
    }
  }
  void TearDown() override {
    for (int b = 0; b < NUM_BODIES; b++) {
      if (get_player(0)->customs.models[b].shapes) render_unload_custom_object(0, b);
    }
    destroy_flame_systems();
    destroy_trails();
    set_login_user("");
    GlTest::TearDown();
  }
};

// One reader: the file it reads (in the player's folder unless folder says
// otherwise), what lies there, and the reader run as the game runs it, giving
// what reached the game.
struct ReaderRow {
  const char *what;
  const char *file;
  std::string (*bytes)();
  std::function<std::string()> read;
  const char *folder = kFolder;
};

std::string belt_line() { return "BELT 0;777\n"; }
std::string ghost_line() { return "GHOST 0;41 42 43\n"; }
std::string triangle() { return "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"; }

// Runs f with standard error kept out of the test's output.
template <typename F>
void quietly(F f) {
  testing::internal::CaptureStderr();
  f();
  testing::internal::GetCapturedStderr();
}

CustomsRecord &customs() { return get_player(0)->customs; }

}  // namespace

TEST_F(CustomLinksTest, AFileBehindALinkOutOfTheGameFolderReadsAsMissing) {
  OutsideDir outside;
  const ReaderRow rows[] = {
      {"item.dat", "item.dat", belt_line,
       [] {
         quietly([] { load_player_customs(0, kPlayer); });
         return "belt " + std::to_string(customs().BELT);
       }},
      {"equipment.dat", "equipment.dat", ghost_line,
       [] {
         *get_equipment_record() = EquipmentRecord{{1, 2, 3}};
         load_user_equipment();
         const int *v = get_equipment_record()->values;
         return std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]);
       }},
      {"body texture", "head.tga", marked_picture,
       [] {
         body_textures[0][BODY_HEAD]->invalidate();
         quietly([] { set_player_body(0, BODY_HEAD); });
         return seen(body_textures[0][BODY_HEAD]);
       }},
      {"body bump map", "stomach_bump.tga", marked_picture,
       [] {
         body_bump_textures[0][BODY_STOMACH]->invalidate();
         quietly([] { set_player_body(0, BODY_STOMACH); });
         return seen(body_bump_textures[0][BODY_STOMACH]);
       }},
      {"joint texture", "j_neck.tga", marked_picture,
       [] {
         joint_textures[0][JOINT_NECK]->invalidate();
         quietly([] { load_player_textures(0); });
         return seen(joint_textures[0][JOINT_NECK]);
       }},
      {"joint bump map", "j_neck_bump.tga", marked_picture,
       [] {
         joint_bump_textures[0][JOINT_NECK]->invalidate();
         quietly([] { load_player_textures(0); });
         return seen(joint_bump_textures[0][JOINT_NECK]);
       }},
      {"icon", "icon.tga", marked_picture,
       [] {
         icon_textures[0]->invalidate();
         load_player_icons(0);
         return seen(icon_textures[0]) + " flag " + std::to_string(customs().icon_loaded);
       }},
      {"clan icon", "dojo.tga", marked_picture,
       [] {
         clan_icon_textures[0]->invalidate();
         load_player_icons(0);
         return seen(clan_icon_textures[0]) + " flag " + std::to_string(customs().clan_icon_loaded);
       },
       "custom/clanicon_"},
      {"ground", "ground.tga", marked_picture,
       [] {
         ground_textures[0]->invalidate();
         quietly([] { apply_player_customs(0); });
         return seen(ground_textures[0]);
       }},
      {"dq ring", "dq.tga", marked_picture,
       [] {
         dq_textures[0]->invalidate();
         load_player_dq_texture(0);
         return seen(dq_textures[0]);
       }},
      {"hair", "hair.tga", marked_picture,
       [] {
         hair_textures[0]->invalidate();
         Hair hair;
         hair.init(0, HAIR_MODE_ACTIVE);
         return seen(hair_textures[0]);
       }},
      {"flame", "flame.tga", marked_picture,
       [] {
         flame_texture(0)->invalidate();
         load_flame_texture(0);
         return seen(flame_texture(0));
       }},
      {"trail", "trail_l_arm.tga", marked_picture,
       [] {
         limb_trail_textures[0][0]->invalidate();
         customs().TRAILCOL[0] = 5;
         apply_trail_customs(0);
         return seen(limb_trail_textures[0][0]) + (limb_trails[0][0]->texture ? " drawn" : " plain colour");
       }},
      {"model", "HEAD.obj", triangle,
       [] {
         change_model_look(&customs(), BODY_HEAD, [](ModelLook &l) { l.textured = false; });
         quietly([] { render_load_custom_object(0, BODY_HEAD); });
         return std::string(customs().models[BODY_HEAD].shapes ? "model" : "no model");
       }},
      {"interface skin", "logo.tga", marked_picture,
       [] {
         load_player_gui_textures(kPlayer);
         return seen(ui_texture_table[1].texture);
       }},
  };
  for (const ReaderRow &row : rows) {
    SCOPED_TRACE(row.what);
    expect_links_read_as_missing(outside, row.folder, row.file, row.bytes(), row.read);
  }
  // What a missing file gives, and what the file inside gave, for the record.
  ASSERT_TRUE(plant_player_file(outside, kFolder, "head.tga", marked_picture(), PLANTED_FILE_LINK));
  quietly([] { set_player_body(0, BODY_HEAD); });
  EXPECT_EQ(seen(body_textures[0][BODY_HEAD]), "custom/kelm/head");
  ASSERT_TRUE(plant_player_file(outside, kFolder, "head.tga", marked_picture(), PLANTED_INSIDE));
  quietly([] { set_player_body(0, BODY_HEAD); });
  EXPECT_EQ(seen(body_textures[0][BODY_HEAD]), "custom/vesk/head marked");
}

// A model inside the player's folder whose texture lies outside: the model loads,
// its texture is the missing one.
TEST_F(CustomLinksTest, AModelsTextureBehindALinkIsMissing) {
  OutsideDir outside;
  std::string missing;
  for (PlantedAs as : PLANTED_EVERY_WAY) {
    if (as == PLANTED_FOLDER_LINK) continue;  // the model itself would go with the folder
    SCOPED_TRACE(planted_name(as));
    ASSERT_TRUE(plant_player_file(outside, kFolder, "head_obj.tga", marked_picture(), as));
    ASSERT_TRUE(dir_.write_file("custom/vesk/HEAD.obj", triangle()));
    change_model_look(&customs(), BODY_HEAD, [](ModelLook &l) { l.textured = true; });
    quietly([] { EXPECT_EQ(render_load_custom_object(0, BODY_HEAD), 0); });
    const std::string got = seen(object_textures[0][BODY_HEAD]);
    if (as == PLANTED_NOWHERE) {
      missing = got;
      EXPECT_EQ(got, "(none)");
    } else if (as == PLANTED_INSIDE) {
      EXPECT_EQ(got, "custom/vesk/HEAD_obj marked");
    } else {
      EXPECT_EQ(got, missing);
    }
  }
}

}  // namespace test_custom_links
