// Applying customisation records with a real fixed-function renderer: which file
// each texture comes from (shown by creating exactly those files in a temporary
// game directory), the defaults, the head's failure message, the gradient rule, the
// name rule of the second default set, the ghost copies and the reloads.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "options/options.h"
#include "support/game_server_link.h"
#include "cosmetics/apply_customs.h"
#include "cosmetics/cosmetics.h"
#include "render/facade.h"
#include "render/fighter_textures.h"
#include "render/gl_test_env.h"
#include "render/texture.h"
#include "sim/colour.h"
#include "sim/game_state.h"
#include "sim/hooks.h"
#include "sim/records.h"
#include "sim/server_lines.h"
#include "sim/util.h"

namespace {

struct SoundSetLoad {
  int set;
  std::string name;
  int voice;
};
std::vector<SoundSetLoad> sound_loads;

int record_sound_set(int set, const char *name, int voice) {
  sound_loads.push_back({set, name, voice});
  return 0;
}

const char *clan_login() { return "[Dojo]Kelm"; }

class ApplyCustomsTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    option_table[OPTION_SHADERS].value = 0;
    option_table[OPTION_RAYTRACING].value = 0;
    ASSERT_TRUE(create_renderer());
    ASSERT_NE(dynamic_cast<RenderBasic *>(active_renderer), nullptr);
    sound_loads.clear();
    saved_hooks_ = sim_hooks;
    load_sound_set_hook = record_sound_set;
    login_user_name_hook = nullptr;
    ASSERT_EQ(get_game_state()->num_players, 2);
    set_player_name(0, "kelm");
    set_player_name(1, "ziz");
  }
  void TearDown() override {
    for (int f = 0; f < 2; f++)
      for (int b = 0; b < NUM_BODIES; b++)
        if (get_player(f)->customs.models[b].shapes) render_unload_custom_object(f, b);
    load_sound_set_hook = nullptr;
    login_user_name_hook = nullptr;
    sim_hooks = saved_hooks_;
    GlTest::TearDown();
  }
  // A small valid picture at path (folders made as needed).
  void tga(const std::string &path, int side = 2) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(dir_.write_file(path, make_tga(2, side, side, 32, tga_pixels(side * side, 4, 5))));
  }
  // Runs f with standard error captured; returns what it printed.
  template <typename F>
  static std::string stderr_of(F f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
  }
  static std::string name_of(const Texture *t) { return t->is_loaded() ? t->name : "(none)"; }

  SimHooks saved_hooks_{};
};

}  // namespace

TEST_F(ApplyCustomsTest, NewGameLoadsBodyBumpMapsAndTexturesFromThePlayersFolder) {
  tga("custom/kelm/stomach_bump.tga");
  tga("custom/kelm/chest_bump.tga");
  tga("custom/kelm/head.tga");
  tga("custom/kelm/stomach.tga");
  tga("custom/kelm/j_neck.tga");
  tga("custom/kelm/j_neck_bump.tga");
  tga("custom/ziz/chest_bump.tga");
  stderr_of([] { apply_all_customs(0); });

  EXPECT_EQ(name_of(body_bump_textures[0][BODY_STOMACH]), "custom/kelm/stomach_bump");
  EXPECT_EQ(name_of(body_bump_textures[0][BODY_CHEST]), "custom/kelm/chest_bump");
  EXPECT_EQ(name_of(body_bump_textures[0][BODY_GROIN]), "(none)");
  EXPECT_EQ(name_of(body_bump_textures[1][BODY_CHEST]), "custom/ziz/chest_bump");
  EXPECT_EQ(name_of(body_bump_textures[1][BODY_STOMACH]), "(none)");
  EXPECT_EQ(name_of(body_textures[0][BODY_STOMACH]), "custom/kelm/stomach");
  EXPECT_EQ(name_of(body_textures[0][BODY_HEAD]), "custom/kelm/head");
  EXPECT_EQ(name_of(joint_textures[0][JOINT_NECK]), "custom/kelm/j_neck");
  EXPECT_EQ(name_of(joint_bump_textures[0][JOINT_NECK]), "custom/kelm/j_neck_bump");
  // Counted: kelm's head, stomach and neck; for ziz only the head of the default
  // folder, custom/kelm for GENDER 0.
  EXPECT_EQ(players[0].num_textures, 3);
  EXPECT_EQ(players[1].num_textures, 1);
  EXPECT_EQ(name_of(body_textures[1][BODY_HEAD]), "custom/kelm/head");

  // The record's flags choose the defaults: bump maps and joint files unloaded.
  CustomsRecord &c = players[0].customs;
  c.BMAPBODY[BODY_STOMACH] = 1;
  c.BMAPJOINT[JOINT_NECK] = 1;
  c.TEXJOINT[JOINT_NECK] = 1;
  stderr_of([] { apply_all_customs(0); });
  EXPECT_EQ(name_of(body_bump_textures[0][BODY_STOMACH]), "(none)");
  EXPECT_EQ(name_of(body_bump_textures[0][BODY_CHEST]), "custom/kelm/chest_bump");
  EXPECT_EQ(name_of(joint_textures[0][JOINT_NECK]), "(none)");
  EXPECT_EQ(name_of(joint_bump_textures[0][JOINT_NECK]), "(none)");
  EXPECT_EQ(players[0].num_textures, 2);
  // The sound sets come from the same folders.
  ASSERT_EQ(sound_loads.size(), 4u);
  EXPECT_EQ(sound_loads[2].set, 0);
  EXPECT_EQ(sound_loads[2].name, "kelm");
  EXPECT_EQ(sound_loads[3].name, "ziz");
}

TEST_F(ApplyCustomsTest, MissingCustomBodyTextureFallsBackToTheDefaultFolderOfTheGender) {
  struct Case {
    int gender;
    const char *folder;
  };
  const Case cases[] = {{0, "custom/kelm"}, {1, "custom/kelmko"}, {7, "custom/kelm"}};
  for (const char *folder : {"custom/kelm", "custom/kelmko"}) {
    tga(std::string(folder) + "/head.tga");
    tga(std::string(folder) + "/r_hand.tga");
  }
  tga("custom/marun/l_hand.tga");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.gender);
    set_player_name(0, "Marun");
    players[0].customs.GENDER = c.gender;
    stderr_of([] { apply_player_customs(0); });
    const std::string head = std::string(c.folder) + "/head";
    const std::string hand = std::string(c.folder) + "/r_hand";
    EXPECT_EQ(name_of(body_textures[0][BODY_HEAD]), head);
    EXPECT_EQ(name_of(body_textures[0][BODY_R_HAND]), hand);
    EXPECT_EQ(name_of(body_textures[0][BODY_L_HAND]), "custom/marun/l_hand");
    EXPECT_EQ(players[0].num_textures, 2) << "the head and the own l_hand; fallbacks under it";
  }
  // A name that may not become a folder reads nothing of its own.
  tga("custom/kelm/l_hand.tga");
  n_strncpyz(players[0].custom_name, "../marun", NAME_SIZE);
  players[0].customs.GENDER = 0;
  stderr_of([] { apply_player_customs(0); });
  EXPECT_EQ(name_of(body_textures[0][BODY_L_HAND]), "custom/kelm/l_hand");
}

TEST_F(ApplyCustomsTest, HeadWithoutAnyTextureNamesTheBuiltInFighter) {
  set_player_name(1, "Somebody");
  EXPECT_EQ(stderr_of([] { set_player_body(1, BODY_HEAD); }),
            "set_player_body - corrupt default ziz texture\n");
  EXPECT_EQ(players[1].num_textures, 0);
  EXPECT_EQ(stderr_of([] { set_player_body(0, BODY_STOMACH); }), "") << "only the head reports";
  tga("custom/kelm/head.tga");
  EXPECT_EQ(stderr_of([] { set_player_body(1, BODY_HEAD); }), "");
  EXPECT_EQ(players[1].num_textures, 1);
  // Numbers from scripts out of range change nothing.
  EXPECT_EQ(stderr_of([] {
              set_player_body(2, BODY_HEAD);
              set_player_body(0, -1);
              set_player_body(0, 21);
            }),
            "");
}

// Gradient colours 4 and 9 paint a body part's texture unless it is one of the
// chest pieces, which the drawing colours in the fighter's colour, or unless the
// player's own texture loaded.
TEST_F(ApplyCustomsTest, GradientColoursPaintEveryPartButTheChestPieces) {
  tga("custom/kelm/r_triceps.tga");
  struct Case {
    int body;
    int texbody;
    int expected_width;  // 0: nothing uploaded, 128: a gradient, 2: the file
  };
  const Case cases[] = {
      {BODY_BREAST, 1, 0},    {BODY_CHEST, 1, 0},  {BODY_R_PECS, 1, 0},  {BODY_L_PECS, 1, 0},
      {BODY_STOMACH, 1, 128}, {BODY_GROIN, 0, 128}, {BODY_R_FOOT, 1, 128}, {BODY_R_TRICEPS, 0, 2},
  };
  CustomsRecord &rec = players[0].customs;
  for (const Case &c : cases) {
    rec.TEXBODY[c.body] = c.texbody;
    rec.GRADCOL1[c.body] = 4;
    rec.GRADCOL2[c.body] = 9;
  }
  stderr_of([] { load_player_textures(0); });
  float a[3], b[3];
  get_colour_rgb_clamped(4, a);
  get_colour_rgb_clamped(9, b);
  auto near = [](const unsigned char *px, const float c[3]) {
    for (int i = 0; i < 3; i++)
      if (std::abs(px[i] - c[i] * 255.0f) > 4.0f) return false;
    return true;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    int w = 0, h = 0;
    const std::string px = texels(body_textures[0][c.body]->id, &w, &h);
    EXPECT_EQ(w, c.expected_width);
    if (w != 128) continue;
    bool has_a = false, has_b = false;
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
      const auto *p = reinterpret_cast<const unsigned char *>(px.data() + i);
      has_a = has_a || near(p, a);
      has_b = has_b || near(p, b);
    }
    EXPECT_TRUE(has_a && has_b) << "both ends of the ramp";
  }
  // A single colour is enough.
  rec.GRADCOL1[BODY_L_THIGH] = 0;
  rec.GRADCOL2[BODY_L_THIGH] = 9;
  set_player_body(0, BODY_L_THIGH);
  int w = 0;
  texels(body_textures[0][BODY_L_THIGH]->id, &w);
  EXPECT_EQ(w, 128);
}

TEST_F(ApplyCustomsTest, GenderOneGivesOfflineGamesTheSecondDefaultNames) {
  tga("custom/kelmko/chest_bump.tga");
  tga("custom/divir/chest_bump.tga");
  players[0].customs.GENDER = 1;
  stderr_of([] { apply_all_customs(1); });
  EXPECT_STREQ(players[0].name, "kelm") << "online games keep their names";
  EXPECT_STREQ(players[1].name, "ziz");
  stderr_of([] { apply_all_customs(0); });
  EXPECT_STREQ(players[0].name, "kelmko");
  EXPECT_STREQ(players[1].name, "divir");
  EXPECT_EQ(name_of(body_bump_textures[0][BODY_CHEST]), "custom/kelmko/chest_bump");
  EXPECT_EQ(name_of(body_bump_textures[1][BODY_CHEST]), "custom/divir/chest_bump");
  EXPECT_EQ(sound_loads.back().name, "divir");
  EXPECT_EQ(sound_loads[sound_loads.size() - 2].voice, 1) << "fighter 0's GENDER picks its voice";
}

TEST_F(ApplyCustomsTest, GhostCopiesTakeGhostAndTimeColours) {
  players[0].customs.ghost_colour = 12;
  players[0].customs.time_colour = 13;
  players[1].customs.ghost_colour = 22;
  players[1].customs.time_colour = 23;
  stderr_of([] { apply_all_customs(0); });
  EXPECT_EQ(get_ghosts()[0].customs.ghost_colour, 12);
  EXPECT_EQ(get_ghosts()[0].customs.time_colour, 13);
  EXPECT_EQ(get_ghosts()[1].customs.ghost_colour, 22);
  EXPECT_EQ(get_ghosts()[1].customs.time_colour, 23);
}

TEST_F(ApplyCustomsTest, IconsGroundDqAndModels) {
  tga("custom/kelm/icon.tga");
  tga("custom/clanicon_/dojo.tga");
  tga("custom/kelm/ground.tga");
  tga("custom/kelm/dq.tga");
  ASSERT_TRUE(dir_.write_file("custom/kelm/HEAD.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
  CustomsRecord &c = players[0].customs;
  c.object_loaded[BODY_HEAD] = 1;
  c.two_tone[0] = 4;
  c.two_tone[1] = 9;
  login_user_name_hook = clan_login;
  stderr_of([] { apply_all_customs(0); });
  EXPECT_EQ(c.icon_loaded, 1);
  EXPECT_EQ(c.clan_icon_loaded, 1);
  EXPECT_EQ(players[1].customs.icon_loaded, 0);
  EXPECT_TRUE(ground_textures[0]->is_loaded());
  EXPECT_FALSE(ground_textures[1]->is_loaded());
  EXPECT_TRUE(dq_textures[0]->is_loaded());
  EXPECT_NE(c.models[BODY_HEAD].shapes, nullptr);
  int w = 0;
  texels(two_tone_textures[0]->id, &w);
  EXPECT_EQ(w, 128);
  texels(two_tone_textures[1]->id, &w);
  EXPECT_EQ(w, 0) << "no two-tone colours";

  // Default ground and no object id: the floor stays, the model goes.
  c.TEXGROUND = 1;
  ground_textures[0]->invalidate();
  c.object_loaded[BODY_HEAD] = 0;
  login_user_name_hook = nullptr;
  stderr_of([] { apply_all_customs(0); });
  EXPECT_FALSE(ground_textures[0]->is_loaded());
  EXPECT_EQ(c.models[BODY_HEAD].shapes, nullptr);
  EXPECT_EQ(c.clan_icon_loaded, 0);
}

TEST_F(ApplyCustomsTest, ReloadOfflineRestoresColoursAndConnectedOnlyWhenForced) {
  players[0].colour_index = players[0].hud_colour_index = 40;
  players[1].colour_index = 41;
  tga("custom/kelm/chest_bump.tga");
  stderr_of([] { reload_listed_customs(0); });
  EXPECT_EQ(players[0].colour_index, 3);
  EXPECT_EQ(players[0].hud_colour_index, 3);
  EXPECT_EQ(players[1].colour_index, 5);
  EXPECT_EQ(name_of(body_bump_textures[0][BODY_CHEST]), "custom/kelm/chest_bump");
  EXPECT_EQ(sound_loads.size(), 2u);

  // Connected to a game server.
  GameServerLink server;
  body_bump_textures[0][BODY_CHEST]->invalidate();
  players[0].colour_index = 40;
  stderr_of([] { reload_listed_customs(0); });
  EXPECT_EQ(name_of(body_bump_textures[0][BODY_CHEST]), "(none)") << "not forced: nothing";
  stderr_of([] { reload_listed_customs(1); });
  EXPECT_EQ(name_of(body_bump_textures[0][BODY_CHEST]), "custom/kelm/chest_bump");
  EXPECT_EQ(players[0].colour_index, 40) << "colours stay";
  EXPECT_EQ(sound_loads.size(), 2u) << "sound sets stay";
}

// Without a renderer there are no texture objects to fill; the sound sets and the
// ghost colours still follow the records.
TEST_F(ApplyCustomsTest, WithoutRendererOnlySoundsAndColoursApply) {
  destroy_renderer();
  players[0].customs.ghost_colour = 7;
  players[0].num_textures = 9;
  EXPECT_EQ(stderr_of([] { apply_all_customs(0); }), "");
  EXPECT_EQ(players[0].num_textures, 9);
  EXPECT_EQ(get_ghosts()[0].customs.ghost_colour, 7);
  ASSERT_EQ(sound_loads.size(), 2u);
  EXPECT_EQ(sound_loads[0].name, "kelm");
  EXPECT_EQ(sound_loads[1].set, 1);
  EXPECT_EQ(sound_loads[1].name, "ziz");
}
