// Applying customisation records with a real fixed-function renderer: which file
// each texture comes from (shown by creating exactly those files in a temporary
// game directory, item.dat included), the defaults, the head's failure message, the
// gradient rule, the name rule of the second default set, the ghost copies, the
// records received online, the hair, the reloads and the interface skin.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "net/account.h"
#include "options/options.h"
#include "support/game_server_link.h"
#include "cosmetics/apply_customs.h"
#include "cosmetics/cosmetics.h"
#include "customs/customs_files.h"
#include "customs/customs_lines.h"
#include "cosmetics/effects.h"
#include "cosmetics/hair.h"
#include "customs/hair_params.h"
#include "cosmetics/trails.h"
#include "files/replay_cache.h"
#include "obj_model/obj_model.h"
#include "render/facade.h"
#include "render/fighter_textures.h"
#include "render/gl_test_env.h"
#include "render/texture.h"
#include "sim/colour.h"
#include "sim/game_state.h"
#include "sim/global_objects.h"
#include "sim/events.h"
#include "sim/records.h"
#include "sim/world.h"
#include "sim/server_lines.h"
#include "sim/util.h"
#include "support/hook_tables.h"

namespace {

struct SoundSetLoad {
  int set;
  std::string name;
  int voice;
};
std::vector<SoundSetLoad> sound_loads;

void record_sound_set(const AudioCallRecord &call) {
  // A fighter whose name is refused loads its set with no folder: named "".
  if (call.call == AudioCall::LoadSoundSet)
    sound_loads.push_back({call.set, call.name ? call.name : "", call.value});
}

class ApplyCustomsTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (HasFatalFailure()) return;
    set_option(OPTION_SHADERS, 0);
    set_option(OPTION_RAYTRACING, 0);
    ASSERT_TRUE(create_renderer());
    ASSERT_NE(dynamic_cast<RenderBasic *>(active_renderer), nullptr);
    sound_loads.clear();
    kept_.keep(sim_events);
    audio_call_observer = record_sound_set;
    set_login_user("");
    ASSERT_EQ(get_game_state()->num_players, 2);
    set_player_name(0, "kelm");
    set_player_name(1, "ziz");
  }
  void TearDown() override {
    for (int f = 0; f < 2; f++)
      for (int b = 0; b < NUM_BODIES; b++)
        if (get_player(f)->customs.models[b].shapes) render_unload_custom_object(f, b);
    audio_call_observer = nullptr;
    set_login_user("");
    kept_.restore();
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
  // rec as "custom/<folder>/item.dat".
  static void item_dat(const std::string &folder, const CustomsRecord &rec) {
    ASSERT_EQ(save_customs(("custom/" + folder + "/item.dat").c_str(), &rec), 0);
  }

  HookTables kept_;
  CustomsRecord rec_{};  // what a test writes as some item.dat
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
  rec_.BMAPBODY[BODY_STOMACH] = 1;
  rec_.BMAPJOINT[JOINT_NECK] = 1;
  rec_.TEXJOINT[JOINT_NECK] = 1;
  item_dat("kelm", rec_);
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
    rec_.GENDER = c.gender;
    item_dat("marun", rec_);
    stderr_of([] { apply_player_customs(0); });
    const std::string head = std::string(c.folder) + "/head";
    const std::string hand = std::string(c.folder) + "/r_hand";
    EXPECT_EQ(name_of(body_textures[0][BODY_HEAD]), head);
    EXPECT_EQ(name_of(body_textures[0][BODY_R_HAND]), hand);
    EXPECT_EQ(name_of(body_textures[0][BODY_L_HAND]), "custom/marun/l_hand");
    EXPECT_EQ(players[0].num_textures, 2) << "the head and the own l_hand; fallbacks under it";
  }
  // A name that may not become a folder reads nothing of its own, item.dat included.
  tga("custom/kelm/l_hand.tga");
  n_strncpyz(players[0].custom_name, "../marun", NAME_SIZE);
  stderr_of([] { apply_player_customs(0); });
  EXPECT_EQ(players[0].customs.GENDER, 0);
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

// Fighter 0's GENDER as it stands when each fighter's turn comes: fighter 0 is
// renamed before its file is read, fighter 1 after, by the GENDER just read.
TEST_F(ApplyCustomsTest, GenderOneGivesOfflineGamesTheSecondDefaultNames) {
  tga("custom/kelmko/chest_bump.tga");
  tga("custom/divir/chest_bump.tga");
  rec_.GENDER = 1;
  item_dat("kelm", rec_);
  item_dat("kelmko", rec_);
  stderr_of([] { apply_all_customs(1); });
  EXPECT_STREQ(players[0].name, "kelm") << "online games keep their names";
  EXPECT_STREQ(players[1].name, "ziz");
  ASSERT_EQ(players[0].customs.GENDER, 1) << "read from kelm's item.dat";
  stderr_of([] { apply_all_customs(0); });
  EXPECT_STREQ(players[0].name, "kelmko");
  EXPECT_STREQ(players[1].name, "divir");
  EXPECT_EQ(name_of(body_bump_textures[0][BODY_CHEST]), "custom/kelmko/chest_bump");
  EXPECT_EQ(name_of(body_bump_textures[1][BODY_CHEST]), "custom/divir/chest_bump");
  EXPECT_EQ(sound_loads.back().name, "divir");
  EXPECT_EQ(sound_loads[sound_loads.size() - 2].voice, 1) << "fighter 0's GENDER picks its voice";

  // kelmko's file says GENDER 0: fighter 0 still starts as kelmko (kelm's GENDER 1
  // stood when its turn came), fighter 1 keeps its name.
  rec_.GENDER = 0;
  item_dat("kelmko", rec_);
  set_player_name(0, "kelm");
  set_player_name(1, "ziz");
  stderr_of([] { apply_all_customs(0); });
  EXPECT_STREQ(players[0].name, "kelmko");
  EXPECT_STREQ(players[1].name, "ziz");
}

TEST_F(ApplyCustomsTest, GhostCopiesTakeGhostAndTimeColours) {
  rec_.ghost_colour = 12;
  rec_.time_colour = 13;
  item_dat("kelm", rec_);
  rec_.ghost_colour = 22;
  rec_.time_colour = 23;
  item_dat("ziz", rec_);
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
  ModelSlotWriter::set_object(&rec_, BODY_HEAD, 1);
  rec_.two_tone[0] = 4;
  rec_.two_tone[1] = 9;
  item_dat("kelm", rec_);
  const CustomsRecord &c = players[0].customs;
  set_login_user("[Dojo]Kelm");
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
  rec_.TEXGROUND = 1;
  ModelSlotWriter::set_object(&rec_, BODY_HEAD, 0);
  item_dat("kelm", rec_);
  ground_textures[0]->invalidate();
  set_login_user("");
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
  rec_.ghost_colour = 7;
  item_dat("kelm", rec_);
  players[0].num_textures = 9;
  EXPECT_EQ(stderr_of([] { apply_all_customs(0); }), "");
  EXPECT_EQ(players[0].num_textures, 9);
  EXPECT_EQ(get_ghosts()[0].customs.ghost_colour, 7);
  ASSERT_EQ(sound_loads.size(), 2u);
  EXPECT_EQ(sound_loads[0].name, "kelm");
  EXPECT_EQ(sound_loads[1].set, 1);
  EXPECT_EQ(sound_loads[1].name, "ziz");
}

// Online, the record the server sent for a fighter is stored as its item.dat and
// read back. A fighter the server sent nothing for, or only texture choices (which
// do not mark a record as sent), keeps its file and shows it as stored.
TEST_F(ApplyCustomsTest, OnlineNewGameStoresReceivedRecordsThatCarryMoreThanTextureChoices) {
  struct Case {
    const char *line;  // received for fighter 0, if anything
    int head_colour;   // fighter 0's BODCOL of the head afterwards
  };
  const Case cases[] = {
      {nullptr, 12},
      {"TEXBODY 0;1 1 1", 12},
      {"BMAPJOINT 0;1 1", 12},
      {"BODCOL 0;0 7 4 9", 7},
  };
  CustomsRecord ziz{};
  ziz.BODCOL[BODY_HEAD] = 30;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line ? c.line : "(nothing)");
    rec_.BODCOL[BODY_HEAD] = 12;
    item_dat("kelm", rec_);
    item_dat("ziz", ziz);
    const std::string kelm_file = dir_.read_file("custom/kelm/item.dat");
    if (c.line) {
      std::string line = c.line;
      ASSERT_EQ(parse_custom(line.data(), incoming_customs(0)), 0);
    }
    // Fighter 1 is sent a gradient on its stomach and a belt name.
    std::string gradient = "GRADCOL1 1;3 4";
    std::string belt = "BELTNAME 1;Ziz of the dojo";
    ASSERT_EQ(parse_custom(gradient.data(), incoming_customs(1)), 0);
    ASSERT_EQ(parse_custom(belt.data(), incoming_customs(1)), 0);

    stderr_of([] { apply_all_customs(1); });

    EXPECT_EQ(players[0].customs.BODCOL[BODY_HEAD], c.head_colour);
    if (c.head_colour == 12) {
      EXPECT_EQ(dir_.read_file("custom/kelm/item.dat"), kelm_file);
    } else {
      EXPECT_EQ(players[0].customs.BODCOL[BODY_GROIN], 9);
    }
    // Fighter 1's file is the received record, whole: its old head colour is gone.
    CustomsRecord stored{};
    EXPECT_EQ(load_customs("custom/ziz/item.dat", &stored), 0);
    EXPECT_EQ(stored.GRADCOL1[BODY_STOMACH], 4);
    EXPECT_EQ(stored.BODCOL[BODY_HEAD], 0);
    EXPECT_STREQ(stored.BELTNAME, "Ziz of the dojo");
    EXPECT_EQ(players[1].customs.GRADCOL1[BODY_STOMACH], 4);
    EXPECT_EQ(players[1].customs.BODCOL[BODY_HEAD], 0);
    int w = 0;
    texels(body_textures[1][BODY_STOMACH]->id, &w);
    EXPECT_EQ(w, 128) << "the received gradient is shown";
    // Both received records are spent.
    for (int i = 0; i < 2; i++) {
      EXPECT_EQ(incoming_customs(i)->flags, 0);
      EXPECT_EQ(incoming_customs(i)->GRADCOL1[BODY_STOMACH], 0);
      EXPECT_EQ(incoming_customs(i)->TEXBODY[0], 0);
    }
  }

  // Offline, a received record (from a replay read before) is neither stored nor
  // worn, and the next game does not find it either.
  const std::string ziz_file = dir_.read_file("custom/ziz/item.dat");
  std::string line = "BODCOL 1;0 44";
  ASSERT_EQ(parse_custom(line.data(), incoming_customs(1)), 0);
  stderr_of([] { apply_all_customs(0); });
  EXPECT_EQ(dir_.read_file("custom/ziz/item.dat"), ziz_file);
  EXPECT_EQ(players[1].customs.BODCOL[BODY_HEAD], 0);
  EXPECT_EQ(incoming_customs(1)->flags, 0);
  EXPECT_EQ(incoming_customs(1)->BODCOL[BODY_HEAD], 0);
}

// The server chooses the fighters' names, so a name that may not be a folder name
// stores and reads nothing: the game directory keeps exactly its files and the
// fighter shows the defaults.
TEST_F(ApplyCustomsTest, ReceivedRecordForARefusedNameWritesNothingAndShowsDefaults) {
  tga("ziz/head.tga");
  tga("custom/a/head.tga");
  auto files = [] {
    std::vector<std::string> out;
    for (const auto &e : std::filesystem::recursive_directory_iterator("."))
      out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  for (const char *name : {"../ziz", "a/b", "..", "/tmp"}) {
    SCOPED_TRACE(name);
    n_strncpyz(players[1].custom_name, name, NAME_SIZE);
    std::string line = "BODCOL 1;0 7";
    ASSERT_EQ(parse_custom(line.data(), incoming_customs(1)), 0);
    const std::vector<std::string> before = files();
    sound_loads.clear();
    stderr_of([] { apply_all_customs(1); });
    EXPECT_EQ(files(), before);
    // Its sound set still loads, from the game's samples alone.
    ASSERT_EQ(sound_loads.size(), 2u);
    EXPECT_EQ(sound_loads[1].set, 1);
    EXPECT_EQ(sound_loads[1].name, "");
    EXPECT_EQ(players[1].customs.BODCOL[BODY_HEAD], 0);
    EXPECT_EQ(players[1].customs.flags, 0);
    EXPECT_EQ(name_of(body_textures[1][BODY_HEAD]), "(none)") << "nothing of its own, no default";
  }
}

// A fighter that wore a model and is sent a record without one gives the model's
// memory back.
TEST_F(ApplyCustomsTest, ReceivedRecordFreesTheModelsTheFighterWore) {
  ASSERT_TRUE(dir_.write_file("custom/kelm/HEAD.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
  ModelSlotWriter::set_object(&rec_, BODY_HEAD, 1);
  item_dat("kelm", rec_);
  auto live = [] { return obj_models_live(); };
  const int before = live();
  stderr_of([] { apply_all_customs(0); });
  ASSERT_NE(players[0].customs.models[BODY_HEAD].shapes, nullptr);
  ASSERT_GT(live(), before);

  std::string line = "BODCOL 0;0 7";
  ASSERT_EQ(parse_custom(line.data(), incoming_customs(0)), 0);
  stderr_of([] { apply_all_customs(1); });
  EXPECT_EQ(players[0].customs.models[BODY_HEAD].shapes, nullptr);
  EXPECT_EQ(players[0].customs.object_loaded[BODY_HEAD], 0);
  EXPECT_EQ(live(), before);
}

// Building the world again, or destroying it, wipes the fighter records: the
// models they wore are freed first.
TEST_F(ApplyCustomsTest, RebuildingTheWorldFreesTheModelsTheFightersWore) {
  ASSERT_TRUE(dir_.write_file("custom/kelm/HEAD.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
  ASSERT_TRUE(dir_.write_file("custom/ziz/L_HAND.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
  ModelSlotWriter::set_object(&rec_, BODY_HEAD, 1);
  item_dat("kelm", rec_);
  ModelSlotWriter::clear_record(&rec_);
  ModelSlotWriter::set_object(&rec_, BODY_L_HAND, 1);
  item_dat("ziz", rec_);
  sim_events.release_customs = clear_customs_record;
  auto live = [] { return obj_models_live(); };
  for (void (*wipe)() : {+[] { destroy_world(); }, +[] { reset_simulation(); }}) {
    const int before = live();
    stderr_of([] { apply_all_customs(0); });
    ASSERT_NE(players[0].customs.models[BODY_HEAD].shapes, nullptr);
    ASSERT_NE(players[1].customs.models[BODY_L_HAND].shapes, nullptr);
    ASSERT_GT(live(), before);
    wipe();
    EXPECT_EQ(live(), before);
    if (!get_world()) reset_simulation();
    set_player_name(0, "kelm");
    set_player_name(1, "ziz");
  }
}

// Hair is active when one strand is both enabled and drawn in some style.
TEST(CustomsHairMode, OneStrandEnabledWithARenderStyleMakesTheHairActive) {
  struct Strand {
    int slot, enabled, style;
  };
  struct Case {
    std::vector<Strand> strands;
    int mode;
  };
  const Case cases[] = {
      {{}, 0},
      {{{0, 1, 0}}, 0},
      {{{0, 0, 3}}, 0},
      {{{0, 1, 0}, {1, 0, 3}}, 0},
      {{{0, 1, 1}}, HAIR_MODE_ACTIVE},
      {{{15, 1, 2}}, HAIR_MODE_ACTIVE},
      {{{3, 1, 0}, {9, 0, 2}, {12, 2, 5}}, HAIR_MODE_ACTIVE},
  };
  for (const Case &c : cases) {
    HairSlot slots[HAIR_STRANDS] = {};
    for (const Strand &s : c.strands) {
      hair_set_param(&slots[s.slot], HAIR_ENABLED, s.enabled);
      hair_set_param(&slots[s.slot], HAIR_RENDER_STYLE, s.style);
    }
    EXPECT_EQ(customs_hair_mode(slots), c.mode) << "case " << (&c - cases);
  }
}

// Connected to a game server, a forced reload rebuilds textures, icons, trails,
// hair and models from item.dat; the sound set, the names and colours stay. An
// unforced one does nothing.
TEST_F(ApplyCustomsTest, ConnectedReloadRebuildsAllButTheSoundSetOnlyWhenForced) {
  create_trails();
  Hair *hair = new Hair[HAIR_OBJECTS];
  void *saved_hair = global_objects[SLOT_HAIR];
  global_objects[SLOT_HAIR] = hair;
  tga("custom/kelm/chest_bump.tga");
  tga("custom/kelm/icon.tga");
  ASSERT_TRUE(dir_.write_file("custom/kelm/HEAD.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
  rec_.TRAILCOL[0] = 4;
  for (int &t : rec_.TEXTRAIL) t = 1;
  hair_set_param(&rec_.hair[0], HAIR_ENABLED, 1);
  hair_set_param(&rec_.hair[0], HAIR_RENDER_STYLE, 2);
  ModelSlotWriter::set_object(&rec_, BODY_HEAD, 1);
  item_dat("kelm", rec_);
  players[0].colour_index = 40;

  {
    GameServerLink server;
    stderr_of([] { reload_listed_customs(0); });
    EXPECT_EQ(players[0].customs.TRAILCOL[0], 0);
    EXPECT_EQ(name_of(body_bump_textures[0][BODY_CHEST]), "(none)");
    EXPECT_FALSE(limb_trails[0][0]->enabled);
    EXPECT_EQ(hair_object(0)->mode(), 0);
    EXPECT_EQ(players[0].customs.models[BODY_HEAD].shapes, nullptr);

    stderr_of([] { reload_listed_customs(1); });
    EXPECT_EQ(players[0].customs.TRAILCOL[0], 4);
    EXPECT_EQ(name_of(body_bump_textures[0][BODY_CHEST]), "custom/kelm/chest_bump");
    EXPECT_EQ(players[0].customs.icon_loaded, 1);
    EXPECT_TRUE(limb_trails[0][0]->enabled);
    EXPECT_FALSE(limb_trails[0][1]->enabled);
    EXPECT_EQ(hair_object(0)->mode(), HAIR_MODE_ACTIVE);
    EXPECT_EQ(hair_object(1)->mode(), 0);
    EXPECT_NE(players[0].customs.models[BODY_HEAD].shapes, nullptr);
    EXPECT_EQ(players[0].colour_index, 40);
    EXPECT_STREQ(players[0].name, "kelm");
    EXPECT_TRUE(sound_loads.empty());
  }
  global_objects[SLOT_HAIR] = saved_hair;
  delete[] hair;
  destroy_trails();
}

// Loading a player whose first strand is on while a replay plays drops the cached
// frames, which hold the hair as it was.
TEST_F(ApplyCustomsTest, LoadingAPlayerWithHairDuringAReplayClearsTheCachedFrames) {
  Hair *hair = new Hair[HAIR_OBJECTS];
  void *saved_hair = global_objects[SLOT_HAIR];
  global_objects[SLOT_HAIR] = hair;
  alloc_replay_cache();
  ASSERT_NE(replay_cache_frame(100), nullptr);
  struct Case {
    int enabled, replay_mode;
    bool cleared;
  };
  const Case cases[] = {{1, 1, true}, {1, 2, true}, {1, 0, false}, {0, 1, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(&c - cases);
    hair_set_param(&rec_.hair[0], HAIR_ENABLED, c.enabled);
    hair_set_param(&rec_.hair[0], HAIR_RENDER_STYLE, 2);
    item_dat("kelm", rec_);
    replay_cache_frame(100)->used = 1;
    get_local_state()->replay_mode = c.replay_mode;
    stderr_of([] { load_player_customs(0, "kelm"); });
    EXPECT_EQ(replay_cache_frame(100)->used == 0, c.cleared);
  }
  get_local_state()->replay_mode = 0;
  free_replay_cache();
  global_objects[SLOT_HAIR] = saved_hair;
  delete[] hair;
}

// Each named picture of the interface comes from the player's folder when it has
// that file, else from data/textures; a folder name that may not be one reads
// nothing of its own.
TEST_F(ApplyCustomsTest, InterfaceSkinFromThePlayersFolderWhereItHasThePicture) {
  const char *const names[] = {"splatt1", "logo", "background", "header", "indicator", "av_shadow"};
  for (const char *n : names) tga(std::string("data/textures/") + n + ".tga");
  tga("custom/kelm/logo.tga");
  tga("custom/kelm/header.tga");
  tga("custom/ziz/background.tga");
  tga("custom/a/b/logo.tga");
  tga("custom/logo.tga");
  struct Case {
    const char *folder;
    std::vector<std::string> own;
  };
  const Case cases[] = {
      {"kelm", {"logo", "header"}}, {"ziz", {"background"}}, {"a/b", {}}, {"..", {}}, {"", {}}, {nullptr, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.folder ? c.folder : "(null)");
    load_player_gui_textures(c.folder);
    for (const UiTextureRow &row : ui_texture_table) {
      if (!row.name) {
        EXPECT_FALSE(row.texture->is_loaded()) << "the empty row stays empty";
        continue;
      }
      const bool own = std::find(c.own.begin(), c.own.end(), row.name) != c.own.end();
      const std::string dir = own ? std::string("custom/") + c.folder : "data/textures";
      EXPECT_EQ(name_of(row.texture), dir + "/" + row.name);
    }
  }
  set_login_user("Ziz");
  load_user_gui_textures();
  set_login_user("");
  EXPECT_EQ(name_of(ui_texture_table[2].texture), "custom/ziz/background");
  EXPECT_EQ(name_of(ui_texture_table[1].texture), "data/textures/logo");
}

// Only fighters 0 and 1 own received records, texture sets, trails, flames and
// hair: a game claiming four fighters, and numbers from scripts beyond them,
// apply nothing past the first two and read nothing out of their tables.
TEST_F(ApplyCustomsTest, OnlyFightersZeroAndOneTakeCustomisations) {
  const std::string third = players[2].name;
  rec_.GENDER = 1;
  item_dat("kelm", rec_);
  get_game_state()->num_players = 4;
  stderr_of([] {
    apply_all_customs(1);
    apply_all_customs(0);
  });
  get_game_state()->num_players = 2;
  ASSERT_EQ(sound_loads.size(), 4u);
  for (const SoundSetLoad &l : sound_loads) EXPECT_LT(l.set, 2);
  EXPECT_EQ(players[2].name, third);
  sound_loads.clear();
  EXPECT_EQ(stderr_of([] {
              for (int f : {-1, 2, 3, 4}) {
                apply_player_customs(f);
                load_player_customs(f, "divir");
                load_player_textures(f);
                load_player_icons(f);
                load_player_dq_texture(f);
              }
            }),
            "");
  EXPECT_TRUE(sound_loads.empty());
  EXPECT_EQ(players[2].name, third);
}
