// The few behaviours of the neighbouring subsystems' placeholders that the rest of
// the game relies on: bounded centred messages, mod names refused before they
// become paths, the chat tab buttons' capacity, the model slot reset, the ITEM
// order of the customisation record, and a browser launch that never runs a shell.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cosmetics/cosmetics.h"
#include "sim/customs.h"
#include "files/mod_reader.h"
#include "files/mods_replays.h"
#include "gui/gui.h"
#include "app/sim_events_install.h"
#include "net/services.h"
#include "scene/scene.h"
#include "script/script.h"
#include "sim/game_state.h"
#include "sim/util.h"
#include "support/test_env.h"
#include "support/hook_probe.h"

namespace {

using PlaceholderTest = SimTest;

TEST_F(PlaceholderTest, CenterMessageKeeps255CharactersPerLineAndTheDeadline) {
  get_local_state()->frame_tick = 10000;
  get_game_state()->game_paused = 0;
  const std::string l255(255, 'a'), l256(256, 'b'), l257(257, 'c');
  set_center_message(2, TEXT_COLOUR_ROW_DEFAULT, 5, l255.c_str(), l256.c_str(), l257.c_str(), 0);
  const CenterMessage *m = get_center_message();
  EXPECT_EQ(std::string(m->lines[0]), l255);
  EXPECT_EQ(std::string(m->lines[1]), l256.substr(0, 255));
  EXPECT_EQ(std::string(m->lines[2]), l257.substr(0, 255));
  EXPECT_EQ(m->deadline, 15000);
  EXPECT_EQ(get_game_state()->game_paused, 0);  // a message never freezes the game

  set_center_message(2, TEXT_COLOUR_ROW_DEFAULT, 1, "fight", nullptr, nullptr, 0);
  EXPECT_STREQ(m->lines[0], "fight");
  EXPECT_STREQ(m->lines[1], "");

  clear_center_message();
  for (const auto &line : m->lines) EXPECT_STREQ(line, "");
  EXPECT_EQ(m->deadline, 0);
}

TEST_F(PlaceholderTest, ModNamesFailWithTheGamesMessagesAndUnsafeNamesAreRefused) {
  const struct {
    const char *name;
    const char *message;
  } mods[] = {
      {"aikido.kmm", "Unable to open mod data/mod/aikido.kmm\n"},
      {"sub/judo.kmm", "Unable to open mod data/mod/sub/judo.kmm\n"},
      {"../../etc/passwd", "Unable to open mod data/mod/../../etc/passwd\n"},
      {"/etc/passwd", "Unable to open mod data/mod//etc/passwd\n"},
  };
  for (const auto &m : mods) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(open_mod(m.name), 1) << m.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), m.message);
  }
  // The RPG reader reports on standard output.
  testing::internal::CaptureStdout();
  EXPECT_EQ(open_rpg_mod(0, "../x"), 1);
  EXPECT_EQ(open_rpg_mod(1, "ziz"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Unable to open mod custom/../x/rpg.kmm\nUnable to open mod custom/ziz/rpg.kmm\n");
  EXPECT_EQ(finish_world_definition(), get_mod_world_def());
}

TEST(Placeholders, EightChatTabButtonsThenNone) {
  for (int i = 0; i < CHAT_TAB_BUTTONS; i++) close_chat_tab(i);
  for (int i = 0; i < CHAT_TAB_BUTTONS; i++) EXPECT_EQ(open_chat_tab("tab"), i);
  EXPECT_EQ(open_chat_tab("one too many"), -1);
  close_chat_tab(3);
  close_chat_tab(-1);  // ignored
  close_chat_tab(CHAT_TAB_BUTTONS);
  EXPECT_EQ(open_chat_tab("again"), 3);
  EXPECT_EQ(open_chat_tab("full"), -1);
  for (int i = 0; i < CHAT_TAB_BUTTONS; i++) close_chat_tab(i);
}

// The chat strip is a shell without an input field: never focused, so the game's
// "," and "." keep working and a click in the scene has nothing to take away. The
// text-focus flag is only what a test gives.
TEST(Placeholders, TheChatLineIsNeverFocusedAndTextFocusIsOnlyWhatATestGives) {
  EXPECT_FALSE(has_text_focus());
  gui_set_text_focus(true);
  EXPECT_TRUE(has_text_focus());
  EXPECT_FALSE(isChatInputFocused(nullptr));
  unfocusChatInput(nullptr, 0);
  EXPECT_TRUE(has_text_focus());
  gui_set_text_focus(false);
  EXPECT_FALSE(has_text_focus());
}

TEST(Placeholders, ScriptHooksReachTheScriptWithTheirArgumentsAndResult) {
  TempGameDir dir;
  hook_probe_start();
  LuaHost *host = hook_probe_host();
  EXPECT_EQ(lua_hook_key(host, 'a', 1), 0);  // not consumed by default
  hook_set_result("mouse_button_down", 1);
  EXPECT_EQ(lua_hook_mouse_button(host, 4, 1, 7, 8), 1);
  lua_hook_joint_select(host, 1, 9);
  lua_hook_joint_select(host, 0, 3);
  EXPECT_EQ(hook_calls("key_down"), 1);
  EXPECT_EQ(hook_arg("key_down", 0), 'a');
  EXPECT_EQ(hook_arg("mouse_button_down", 0) * 100 + hook_arg("mouse_button_down", 1) * 10 +
                hook_arg("mouse_button_down", 2),
            478);
  EXPECT_EQ(hook_calls("joint_select"), 2);
  EXPECT_EQ(hook_arg("joint_select", 1), 3);
  EXPECT_EQ(hook_calls("end_game"), 0);
  hook_probe_start();
  EXPECT_EQ(hook_calls("key_down"), 0);
  EXPECT_EQ(lua_hook_mouse_button(hook_probe_host(), 4, 1, 0, 0), 0);
  // Without a host no hook runs.
  EXPECT_EQ(lua_hook_mouse_button(nullptr, 4, 1, 0, 0), 0);
  hook_probe_stop();
}

TEST(Placeholders, BrowserLaunchNeverRunsAShell) {
  EXPECT_EQ(launch_browser(nullptr, 0), 3);
  // A URL that a shell would act on: nothing may happen. It holds a blank, so the
  // opener refuses it, and without an opener installed nothing is opened at all:
  // either way the result is not a success.
  EXPECT_NE(launch_browser("http://x/;touch kelmorad-shell-ran", 0), 0);
  EXPECT_FALSE(file_exists("kelmorad-shell-ran"));
}

TEST(Placeholders, ConnectionQuitAcceptsNull) {
  server_connection_quit(nullptr);
  ServerConnection connection;
  EXPECT_EQ(connection.is_connected(), 0);
  server_connection_quit(&connection);
  char buffer[SERVER_LINE_SIZE];
  int second = 7;
  EXPECT_NE(connection.read_line(buffer, &second), 0);
  EXPECT_EQ(second, 0);
}

TEST(Customs, ModelSlotResetKeepsTheShapes) {
  static CustomsRecord rec;
  ModelSlotWriter::clear_record(&rec);
  static char marker;
  auto *shapes = reinterpret_cast<ObjShapeList *>(&marker);  // any non-null marker
  ModelSlotWriter::set_shapes(&rec, 3, shapes, ModelMeasure{0.5, 1, 12, 0});
  ModelSlotWriter::set_look(&rec, 3, {12, 0.5f, true, true, true, true});
  ModelSlotWriter::reset_look(&rec, 3);
  const ObjModelSlot &slot = rec.models[3];
  EXPECT_EQ(slot.shapes, shapes);
  EXPECT_EQ(slot.measure.get().triangles, 12) << "the shapes' measure with them";
  EXPECT_EQ(slot.colorid, 0);
  EXPECT_EQ(slot.alpha, 0.0f);
  EXPECT_FALSE(slot.textured || slot.dynamic || slot.partless || slot.ghosted);
}

TEST(Customs, BloodColourIsTheSecondIntAndItemValuesFollowItemOrder) {
  CustomsRecord c{};
  EXPECT_EQ(reinterpret_cast<const int *>(&c) + 1, &c.blood_colour);
  c.blood_colour = 1;
  c.FORCOL[0] = 2;
  c.RELCOL[0] = 3;
  c.REPCOL[0] = 4;
  c.impact_colour = 5;
  c.ghost_colour = 6;
  c.icon_offset = 7;
  c.time_colour = 8;
  c.two_tone[0] = 9;
  c.two_tone[1] = 10;
  c.match_reward = 11;
  for (int i = 0; i < CUSTOMS_HUD_COLOURS; i++) c.hud_colour[i] = 12 + i;
  c.bruise_colour = 16;
  c.carried_a = 17;
  c.carried_b = 18;
  c.style = 19;
  c.hair_colour = 20;
  c.GENDER = 21;
  int values[CUSTOMS_ITEM_VALUES];
  customs_item_values(c, values);
  for (int i = 0; i < CUSTOMS_ITEM_VALUES; i++) EXPECT_EQ(values[i], i + 1) << i;
}

TEST(Cosmetics, BoolFuncsExistBetweenCreateAndDestroy) {
  create_bool_funcs();
  EXPECT_NE(dynamic_cast<BoolFuncDisable *>(bool_funcs[0]), nullptr);
  EXPECT_NE(dynamic_cast<BoolFuncEnable *>(bool_funcs[1]), nullptr);
  destroy_bool_funcs();
  EXPECT_EQ(bool_funcs[0], nullptr);
  EXPECT_EQ(bool_funcs[1], nullptr);
}

}  // namespace
