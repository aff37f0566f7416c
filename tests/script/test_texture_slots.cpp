// The scripts' texture slots without a renderer (each load keeps an empty record
// that a renderer's load of textures would fill), and the two script functions that
// load and unload them: slot choice, the full store, long and unsafe names, indices
// outside the slots.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "script/lua/texture_slots.h"
#include "script/lua_draw_env.h"
#include "support/test_env.h"

namespace {

using lua_draw_test::LuaDrawState;

std::string name(int i) { return numbered("data/script/t", i) + ".tga"; }

class TextureSlotsTest : public ::testing::Test {
 protected:
  void TearDown() override { texture_slots_free(&slots_); }
  TextureSlots slots_;
};

TEST_F(TextureSlotsTest, TheSameNameTwiceIsOneSlotLoadedOnce) {
  ASSERT_EQ(texture_slots_load(&slots_, "data/script/kelm.tga"), 0);
  Texture *first = texture_slots_get(&slots_, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(texture_slots_load(&slots_, "data/script/kelm.tga"), 0);
  EXPECT_EQ(texture_slots_get(&slots_, 0), first) << "the second load made no new texture";
  EXPECT_EQ(texture_slots_get(&slots_, 1), nullptr);
  EXPECT_EQ(texture_slots_load(&slots_, "data/script/Kelm.tga"), 1) << "case counts";
}

TEST_F(TextureSlotsTest, AFreedSlotIsTakenBeforeHigherFreeOnes) {
  for (int i = 0; i < 3; i++) ASSERT_EQ(texture_slots_load(&slots_, name(i).c_str()), i);
  texture_slots_unload(&slots_, 0);
  EXPECT_EQ(texture_slots_get(&slots_, 0), nullptr);
  EXPECT_STREQ(slots_.names[0], "");
  EXPECT_EQ(texture_slots_load(&slots_, "data/script/ziz.tga"), 0);
}

TEST_F(TextureSlotsTest, ANameInALaterSlotIsFoundPastAFreedOne) {
  for (int i = 0; i < 6; i++) ASSERT_EQ(texture_slots_load(&slots_, name(i).c_str()), i);
  texture_slots_unload(&slots_, 2);
  EXPECT_EQ(texture_slots_load(&slots_, name(5).c_str()), 5);
  EXPECT_EQ(texture_slots_get(&slots_, 2), nullptr);
}

// The 128th name gets slot 127; the 129th finds no slot: -1, which names no slot
// (0 would hand over the first name's image).
TEST_F(TextureSlotsTest, TheStoreHoldsOneHundredAndTwentyEightNames) {
  for (int i = 0; i < 127; i++) ASSERT_EQ(texture_slots_load(&slots_, name(i).c_str()), i);
  EXPECT_EQ(texture_slots_load(&slots_, name(127).c_str()), 127);
  testing::internal::CaptureStderr();
  EXPECT_EQ(texture_slots_load(&slots_, name(128).c_str()), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Texture slots full\n");
  EXPECT_EQ(texture_slots_load(&slots_, name(40).c_str()), 40) << "a loaded name is still found";
  for (int i = 0; i < TEXTURE_SLOTS; i++) EXPECT_EQ(slots_.names[i], name(i));
}

// A name field holds 255 characters: a longer path could not be matched again, so
// it gets no slot.
TEST_F(TextureSlotsTest, PathsOfTwoHundredAndFiftySixBytesOrMoreAreRefused) {
  const std::string longest = "data/script/" + std::string(255 - 12, 'k');
  EXPECT_EQ(texture_slots_load(&slots_, longest.c_str()), 0);
  EXPECT_EQ(slots_.names[0], longest);
  for (size_t length : {256u, 257u, 1000u}) {
    EXPECT_EQ(texture_slots_load(&slots_, std::string(length, 'z').c_str()), -1) << length;
  }
  EXPECT_EQ(texture_slots_load(&slots_, ""), -1);
  EXPECT_EQ(texture_slots_load(&slots_, nullptr), -1);
  EXPECT_EQ(texture_slots_get(&slots_, 1), nullptr);
}

TEST_F(TextureSlotsTest, IndicesOutsideTheSlotsAreNoSlot) {
  ASSERT_EQ(texture_slots_load(&slots_, name(0).c_str()), 0);
  for (int index : {-1, 128, 129, INT_MIN, INT_MAX, -128}) {
    EXPECT_EQ(texture_slots_get(&slots_, index), nullptr) << index;
    texture_slots_unload(&slots_, index);
  }
  EXPECT_NE(texture_slots_get(&slots_, 0), nullptr);
  EXPECT_EQ(texture_slots_get(nullptr, 0), nullptr);
}

TEST_F(TextureSlotsTest, ReleaseKeepsTheNamesAndReloadRefillsTheSameSlots) {
  for (int i = 0; i < 3; i++) ASSERT_EQ(texture_slots_load(&slots_, name(i).c_str()), i);
  texture_slots_unload(&slots_, 1);
  texture_slots_release(&slots_);
  for (int i = 0; i < 3; i++) EXPECT_EQ(texture_slots_get(&slots_, i), nullptr);
  EXPECT_EQ(slots_.names[0], name(0));
  EXPECT_EQ(slots_.names[2], name(2));
  texture_slots_reload(&slots_);
  EXPECT_NE(texture_slots_get(&slots_, 0), nullptr);
  EXPECT_EQ(texture_slots_get(&slots_, 1), nullptr) << "an unloaded slot stays free";
  EXPECT_NE(texture_slots_get(&slots_, 2), nullptr);
  EXPECT_EQ(texture_slots_load(&slots_, name(2).c_str()), 2);
  texture_slots_free(&slots_);
  EXPECT_EQ(texture_slots_get(&slots_, 0), nullptr);
  EXPECT_STREQ(slots_.names[0], "");
}

// ---- load_texture and unload_texture ----

class TextureFunctionsTest : public ::testing::Test {
 protected:
  LuaDrawState lua_;
};

// Names are under data/script; a leading "/" means the same folder. A name that
// could leave the folder, or one too long for a slot, gets -1 and takes no slot.
TEST_F(TextureFunctionsTest, LoadTextureTakesSafeNamesUnderTheScriptFolder) {
  struct Case {
    const char *name;
    int id;
    const char *path;
  };
  const Case cases[] = {
      {"kelm.tga", 0, "data/script/kelm.tga"},
      {"/kelm.tga", 0, nullptr},
      {"/tutorial/ziz.tga", 1, "data/script/tutorial/ziz.tga"},
      {"../escape.tga", -1, nullptr},
      {"tutorial/../../x.tga", -1, nullptr},
      {"//kelm.tga", -1, nullptr},
      {"/etc/../kelm.tga", -1, nullptr},
      {".hidden.tga", -1, nullptr},
      {"", -1, nullptr},
      {"/", -1, nullptr},
      {"a b.tga", -1, nullptr},
      {"100%s.tga", -1, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lua_.number("load_texture('" + std::string(c.name) + "')"), c.id);
    if (c.path) {
      EXPECT_STREQ(lua_.slots()->names[c.id], c.path);
    }
  }
  EXPECT_EQ(texture_slots_get(lua_.slots(), 2), nullptr);
  // "data/script/" and 243 more characters fill a name field; one more does not fit.
  EXPECT_EQ(lua_.number("load_texture(string.rep('k', 243))"), 2);
  EXPECT_EQ(lua_.number("load_texture(string.rep('k', 244))"), -1);
  EXPECT_EQ(lua_.number("load_texture(string.rep('k', 1000))"), -1);
  EXPECT_EQ(texture_slots_get(lua_.slots(), 3), nullptr);
}

// An id is converted toward zero; one outside the 32-bit range, or NaN, is the
// lowest 32-bit integer and never a slot: 2^32 must not unload slot 0.
TEST_F(TextureFunctionsTest, UnloadTextureIgnoresIdsOutsideTheSlots) {
  ASSERT_EQ(lua_.number("load_texture('kelm.tga')"), 0);
  ASSERT_EQ(lua_.number("load_texture('ziz.tga')"), 1);
  for (const char *id : {"2^32", "2^32 + 1", "-2^32", "0/0", "math.huge", "-math.huge", "-1", "128",
                         "-0.5 - 2^31", "1e300"}) {
    EXPECT_EQ(lua_.run(std::string("unload_texture(") + id + ")"), "") << id;
    EXPECT_NE(texture_slots_get(lua_.slots(), 0), nullptr) << id;
  }
  EXPECT_EQ(lua_.run("unload_texture(1.9)"), "");
  EXPECT_EQ(texture_slots_get(lua_.slots(), 1), nullptr) << "1.9 is slot 1";
  EXPECT_EQ(lua_.run("unload_texture(-0.9)"), "");
  EXPECT_EQ(texture_slots_get(lua_.slots(), 0), nullptr) << "-0.9 is slot 0";
}

TEST_F(TextureFunctionsTest, CountsAndTypesRaise) {
  EXPECT_NE(lua_.run("load_texture()"), "");
  ASSERT_EQ(lua_draw_test::chat_lines.size(), 1u);
  EXPECT_EQ(lua_draw_test::chat_lines[0].text, "Usage: texid = load_texture(string texture_name)");
  EXPECT_NE(lua_.run("unload_texture()").find("Usage: unload_texture(texture id)"),
            std::string::npos);
  EXPECT_NE(lua_.run("load_texture({})").find("bad argument #1 to 'load_texture'"),
            std::string::npos);
  EXPECT_NE(lua_.run("unload_texture('x')").find("bad argument #1 to 'unload_texture'"),
            std::string::npos);
  EXPECT_EQ(lua_draw_test::chat_lines.size(), 2u) << "type errors send nothing to the chat";
}

}  // namespace
