// The HUD pass: its texts through the seam, its timer, meters and bars through a
// recording renderer.
#include <cmath>
#include <cstring>

#include "cosmetics/belts.h"
#include "files/replay_cache.h"
#include "sim/bout.h"
#include "scene/hud_test_env.h"
#include "scene/overlays.h"
#include "sim/colour.h"
#include "sim/game_state.h"
#include "sim/ghost_preview.h"
#include "sim/ghosts.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/util.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_hud {

namespace {

using namespace hud_test;

// Fixture for the drawing tests. It points gs and ls at the program's own state and puts the
// options in a known position, so a test states only what differs and then calls draw(). The
// recorded calls pile up across draws, so a test that counts again after a second draw() must
// first clear text_calls or draw_calls.
class HudPassTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    // A fatal assertion in the base SetUp() only returns from that function. Without this check
    // the code below would go on with a half-built environment.
    if (HasFatalFailure()) return;
    gs = get_game_state();
    ls = get_local_state();
    ls->game_type = 0;
    ls->replay_mode = 0;
    // A fixed clock in milliseconds. Deadlines and click times are set as offsets from it, and it
    // is large enough that a stamp of 0 counts as long past.
    ls->frame_tick = 100000;
    clear_bouts();
    for (int option : {OPTION_HUD, OPTION_SCORE, OPTION_TIMER, OPTION_TEXT, OPTION_NAME,
                       OPTION_AVATAR, OPTION_EMOTE, OPTION_MONEY, OPTION_EQUIPMENT, OPTION_DL}) {
      set_option(option, 1);
    }
    // These options add texts and shapes of their own, which would upset the counts. A test turns
    // on the one it needs.
    for (int option : {OPTION_DEBUG, OPTION_INFO, OPTION_ALTIMETER, OPTION_SPEEDOMETER,
                       OPTION_DAMAGEMETER, OPTION_SCORINGMETER, OPTION_CHATCACHE}) {
      set_option(option, 0);
    }
  }
  // Bouts, the centred message and the money flag are reached through global functions and would
  // show up in the next test's HUD, so they are reset before the base fixture is taken down.
  void TearDown() override {
    clear_bouts();
    clear_center_message();
    get_money_record()->set = 0;
    HudTest::TearDown();
  }
  // Goes online with one bout entry per fighter. The entries stay as clear_bouts() left them until
  // the test fills them in through get_bout().
  void online_with_bouts() {
    ls->game_type = 1;
    ls->num_bouts = gs->num_players;
  }
  // Runs one whole HUD pass. The room users are filled again each time, so a test can change
  // user_rows between two draws.
  void draw() {
    fill_room_users();
    draw_hud(gs, get_rules(), get_match_result());
  }

  // Both pointers are null until SetUp() has run. The fixture does not own what they point to.
  GameState *gs = nullptr;
  LocalState *ls = nullptr;
};

// A fighter's score is the injury of the other one. The two values differ and round in different
// directions, 12.4 to "12" and 7.6 to "8", so swapped sides or plain truncation would fail.
TEST_F(HudPassTest, ScoresShowTheOpponentsInjuryInOwnColourFighterZeroOnTheRight) {
  get_player(1)->injury = 12.4f;
  get_player(0)->injury = 7.6f;
  get_player(1)->customs.hud_colour[0] = 10;  // fighter 1's own text colour
  draw();
  const auto right = outlined_texts("12");
  ASSERT_EQ(right.size(), 1u);
  // The kind tells the sides apart: both scores have x 10, one with 'r' and one with 'l'.
  EXPECT_EQ(right[0].kind, 'r');
  EXPECT_EQ(right[0].font, 0);
  EXPECT_EQ(right[0].x, 10.0f);
  EXPECT_EQ(right[0].y, 0.0f);
  EXPECT_EQ(right[0].row, get_player(0)->hud_colour_index);  // no text colour: the default colour
  const auto left = outlined_texts("8");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].kind, 'l');
  EXPECT_EQ(left[0].x, 10.0f);
  EXPECT_EQ(left[0].row, 10);
}

// A negative zero or a score a little below zero (a server's frame, a script) shows
// "0", never "-0"; a real negative score keeps its sign.
TEST_F(HudPassTest, AScoreNearZeroShowsZeroWithoutASign) {
  // Exact halves go to the even neighbour: 2.5 gives "2" and -12.5 gives "-12". -0.5 rounds to a
  // negative zero, whose sign must be dropped, while -0.6 is a real "-1".
  const struct {
    float injury;
    const char *shown;
  } cases[] = {{-0.0f, "0"}, {-0.4f, "0"}, {-0.5f, "0"}, {0.4f, "0"}, {-0.6f, "-1"}, {-12.5f, "-12"}, {2.5f, "2"}};
  for (const auto &c : cases) {
    get_player(1)->injury = c.injury;
    // The other score must not match an expected text. Left at 0 it would show a second "0" and
    // break the count of one.
    get_player(0)->injury = 7.0f;
    text_calls.clear();
    draw();
    EXPECT_EQ(outlined_texts(c.shown).size(), 1u) << c.injury;
    EXPECT_TRUE(outlined_texts("-0").empty()) << c.injury;
    EXPECT_STREQ(score_text(c.injury), c.shown) << c.injury;
  }
}

TEST_F(HudPassTest, ScoresStayOffOnScreenOneAndWithTheOption) {
  get_player(1)->injury = 3.0f;
  set_current_screen(SCREEN_ROOM_BROWSER);
  draw();
  EXPECT_TRUE(texts("3").empty());
  // Back on the game screen, so that the option alone is left to hide the score in the second
  // half.
  set_current_screen(SCREEN_GAME);
  set_option(OPTION_SCORE, 0);
  draw();
  EXPECT_TRUE(texts("3").empty());
}

// The rows start at y 155 and are 25 apart, so the eighteenth (i = 17) is at 580 and a nineteenth
// would be at 605, below a window 600 high. The cases sit on both sides of that limit.
TEST_F(HudPassTest, UserListShowsAtMostEighteenRows) {
  struct Case {
    int rows;
    int drawn;
  };
  for (const Case c : {Case{17, 17}, Case{18, 18}, Case{19, 18}, Case{20, 18}}) {
    user_rows.clear();
    for (int i = 0; i < c.rows; i++) user_rows.push_back("user" + std::to_string(i));
    text_calls.clear();
    draw();
    int drawn = 0;
    for (int i = 0; i < c.rows; i++) {
      const auto row = texts("user" + std::to_string(i));
      // A missing row is not a failure here. The count after the loop decides whether the right
      // number was drawn.
      if (row.empty()) continue;
      drawn++;
      ASSERT_EQ(row.size(), 1u);
      EXPECT_EQ(row[0].kind, 'r');
      EXPECT_EQ(row[0].font, 1);
      EXPECT_EQ(row[0].x, 8.0f);
      EXPECT_EQ(row[0].y, 155.0f + 25.0f * i);
      EXPECT_EQ(row[0].row, 7);
      EXPECT_FLOAT_EQ(row[0].alpha, 0.9f);
    }
    EXPECT_EQ(drawn, c.drawn) << c.rows;
  }
}

TEST_F(HudPassTest, AnEmptyRowEndsTheUserListAndLongRowsAreCut) {
  user_rows = {"a", "", "b", std::string(40, 'x')};
  draw();
  EXPECT_EQ(texts("a").size(), 1u);
  EXPECT_TRUE(texts("b").empty());
  // The long row needs a list of its own: in the first one it stands behind the empty row and is
  // never reached.
  user_rows = {std::string(40, 'x')};
  text_calls.clear();
  draw();
  EXPECT_EQ(texts(std::string(32, 'x')).size(), 1u);  // a row holds 32 characters
}

// Only entry 0 is filled, so a single draw shows both forms: the name with its belt on the right,
// and the waiting text on the left for the empty entry 1.
TEST_F(HudPassTest, OnlineNameLineShowsBeltAndRankOrWaiting) {
  online_with_bouts();
  Bout *b = get_bout(0);
  b->client_id = 5;
  n_strncpyz(b->name, "alice", sizeof b->name);
  // A qi of 0 gives the white belt and a rank of 0 reads "Unranked".
  b->member.qi = 0;
  b->member.rank = 0;
  b->member.streak = 3;
  draw();
  const auto nick = outlined_texts("alice");
  ASSERT_EQ(nick.size(), 1u);
  EXPECT_EQ(nick[0].kind, 'r');
  EXPECT_EQ(nick[0].font, 2);
  EXPECT_EQ(nick[0].x, 8.0f);
  EXPECT_EQ(nick[0].y, 50.0f);
  const auto belt = texts("White Belt, Unranked");
  ASSERT_EQ(belt.size(), 1u);
  EXPECT_EQ(belt[0].kind, 'r');
  EXPECT_EQ(belt[0].font, 1);
  EXPECT_EQ(belt[0].x, 8.0f);
  EXPECT_EQ(belt[0].y, 80.0f);
  // The expected text comes from belt_stars() itself, so this checks that the stars are drawn and
  // where, not how they are spelled.
  const auto stars = texts(belt_stars(3));
  ASSERT_EQ(stars.size(), 1u);
  EXPECT_EQ(stars[0].y, 100.0f);
  const auto waiting = outlined_texts("Waiting..");
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].kind, 'l');
  EXPECT_EQ(waiting[0].font, 2);
  EXPECT_EQ(waiting[0].x, 6.0f);
  EXPECT_EQ(waiting[0].y, 50.0f);
}

// The mirror of the test before: entry 1 is filled and entry 0 stays empty. The belt line is kind
// 's' at x 11, while the name above it is at x 6.
TEST_F(HudPassTest, SecondBoutEntryDrawsOnTheLeftInSmallText) {
  online_with_bouts();
  Bout *b = get_bout(1);
  b->client_id = 9;
  n_strncpyz(b->name, "bob", sizeof b->name);
  b->member.qi = 120;
  b->member.rank = 4;
  draw();
  const auto nick = outlined_texts("bob");
  ASSERT_EQ(nick.size(), 1u);
  EXPECT_EQ(nick[0].x, 6.0f);
  const auto belt = texts("Green Belt, Rank 4");
  ASSERT_EQ(belt.size(), 1u);
  EXPECT_EQ(belt[0].kind, 's');
  EXPECT_EQ(belt[0].x, 11.0f);
  EXPECT_EQ(belt[0].y, 80.0f);
  // Entry 0 is empty here and still no waiting text appears. It stands for a missing entry 1.
  EXPECT_TRUE(texts("Waiting..").empty());
}

// Needs no fixture, since format_belt_line() works from its arguments alone.
TEST(HudBeltLine, CustomBeltNameOnlyFromTheCustomThreshold) {
  struct Case {
    const char *custom;
    int qi, rank;
    const char *line;
  };
  // The custom name counts from qi 20000 on; at 19999 it is ignored. An empty one falls back to
  // "Custom". Rank 0 or below reads "Unranked", except when a custom name is in use, where the
  // number stays: "Ninja Belt, Rank 0". A null name is accepted below the threshold.
  const Case cases[] = {
      {"Ninja", 19999, 3, "Master Belt, Rank 3"}, {"Ninja", 20000, 3, "Ninja Belt, Rank 3"},
      {"", 20000, 0, "Custom Belt, Unranked"},    {"Ninja", 20000, 0, "Ninja Belt, Rank 0"},
      {"Ninja", 0, -2, "White Belt, Unranked"},   {nullptr, 50, 1, "Orange Belt, Rank 1"},
  };
  for (const Case &c : cases) {
    char line[64];
    format_belt_line(c.custom, c.qi, c.rank, line, sizeof line);
    EXPECT_STREQ(line, c.line) << c.qi;
  }
  // Eight bytes hold seven characters and the terminator, so "White Belt, Unranked" ends after the
  // "B".
  char tiny[8];
  format_belt_line("", 0, 0, tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "White B");  // cut, terminated
}

// SetUp() leaves the game offline, so the names come from the fighters and not from bout entries.
// They use colour_index, where the scores use hud_colour_index.
TEST_F(HudPassTest, OfflineNamesUseTheFightersNames) {
  draw();
  const auto right = outlined_texts(get_player(0)->name);
  ASSERT_EQ(right.size(), 1u);
  EXPECT_EQ(right[0].kind, 'r');
  EXPECT_EQ(right[0].y, 50.0f);
  EXPECT_EQ(right[0].row, get_player(0)->colour_index);
}

TEST_F(HudPassTest, HudOffDrawsOnlyTheAvatarTextsAndLeavesTheCursor) {
  online_with_bouts();
  // With the HUD off, everything set up below could still produce a text: the debug lines, a score
  // and a user row. Only the avatar text may come through.
  set_option(OPTION_HUD, 0);
  set_option(OPTION_DEBUG, 1);
  get_player(1)->injury = 5.0f;
  n_strncpyz(get_player(0)->customs.TEXT, "sig", sizeof get_player(0)->customs.TEXT);
  user_rows = {"someone"};
  draw();
  ASSERT_EQ(text_calls.size(), 1u);
  EXPECT_EQ(text_calls[0].text, "sig");
  EXPECT_EQ(text_calls[0].kind, 'r');
  EXPECT_EQ(text_calls[0].x, 8.0f);
  EXPECT_EQ(text_calls[0].y, 116.0f);
  EXPECT_TRUE(cursor_shapes.empty());
  EXPECT_TRUE(draw_calls.empty());

  // The same setup with the HUD on draws more, which shows that the option alone held it back.
  // cursor_shapes was not cleared, so a size of 1 also means that the first pass set no cursor.
  set_option(OPTION_HUD, 1);
  text_calls.clear();
  draw();
  EXPECT_GT(text_calls.size(), 1u);
  EXPECT_EQ(cursor_shapes.size(), 1u);
}

// Each picture beside the name pushes the text 32 pixels further from the edge. With an avatar, an
// icon and a two-tone badge it is at 8 + 32 * 3 = 104; hiding the avatars takes one picture away
// and gives 72.
TEST_F(HudPassTest, AvatarTextMovesOutwardPerPictureBesideTheHead) {
  online_with_bouts();
  CustomsRecord &c = get_player(1)->customs;
  n_strncpyz(c.TEXT, "left", sizeof c.TEXT);
  c.avatar = 1;
  c.icon_loaded = 1;
  c.two_tone[0] = 3;
  c.two_tone[1] = 4;
  draw();
  const auto t = texts("left");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].kind, 'l');
  EXPECT_EQ(t[0].x, 8.0f + 32.0f * 3);
  avatars_hidden = 1;
  text_calls.clear();
  draw();
  // avatars_hidden is global, so it is put back right after the draw, before an assertion can end
  // the test.
  avatars_hidden = 0;
  EXPECT_EQ(texts("left")[0].x, 8.0f + 32.0f * 2);
}

// Calls the head and badge steps directly instead of the whole pass, so the recorded spheres and
// capsules come from those steps alone.
TEST_F(HudPassTest, AvatarHeadsForEveryFighterUntexturedBeyondTheTwoTextureSets) {
  gs->num_players = 4;
  for (int i = 0; i < 4; i++) get_player(i)->customs.avatar = 1;
  // Fighter 2 is bruised and fighter 3 is not, yet both are expected to be plain below.
  get_player(2)->bruise[0] = 0.5f;
  draw_avatar_heads();
  const auto heads = draws("sphere_now");
  ASSERT_EQ(heads.size(), 4u);
  EXPECT_EQ(heads[0].args[2], 10.0f);  // fighters 0 and 1 look at (0, 0, 10)
  EXPECT_EQ(heads[2].args[2], 0.0f);
  EXPECT_EQ(heads[2].args[3], 0.0f);  // no texture set: plain
  EXPECT_EQ(heads[3].args[3], 0.0f);
  EXPECT_EQ(heads[0].args[4], 1.0f);
  // More than two fighters: no badges.
  get_player(0)->customs.two_tone[0] = get_player(0)->customs.two_tone[1] = 3;
  draw_avatar_badges();
  EXPECT_TRUE(draws("capsule_now").empty());
  avatars_hidden = 1;
  draw_calls.clear();
  draw_avatar_heads();
  avatars_hidden = 0;
  EXPECT_TRUE(draws("sphere_now").empty());

  // Fighter 0 still has its two tones, so going back to two fighters is what lets its one badge
  // through.
  gs->num_players = 2;
  draw_calls.clear();
  draw_avatar_badges();
  ASSERT_EQ(draws("capsule_now").size(), 1u);
  EXPECT_EQ(draws("capsule_now")[0].args, (std::vector<float>{0, 0, 1, 2, 1.0f, 0.5f}));
  // Clears all four records, also the two now beyond num_players, so that no avatar or badge
  // carries over into another test.
  for (int i = 0; i < 4; i++) ModelSlotWriter::clear_record(&get_player(i)->customs);
}

// Sets the game online without online_with_bouts(), so there are no bout entries to draw names
// from. A replay needs no connection, and replay_mode hides the text.
TEST_F(HudPassTest, NotConnectedOnlineOutsideReplays) {
  ls->game_type = 1;
  draw();
  const auto t = texts("Not Connected");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].kind, 'c');
  EXPECT_EQ(t[0].font, 2);
  EXPECT_EQ(t[0].y, 300.0f);
  EXPECT_FLOAT_EQ(t[0].alpha, 0.7f);
  ls->replay_mode = 1;
  text_calls.clear();
  draw();
  EXPECT_TRUE(texts("Not Connected").empty());
}

// The text step draws its neighbours' lines (here the centred message) inside the
// HUD's one 2D projection; with "text" off the message is not drawn.
TEST_F(HudPassTest, TextStepDrawsTheCentredMessageInsideTheProjection) {
  set_center_message(2, 16, 5, "kelm throws ziz", "", "", 0);
  draw();
  const auto t = texts("kelm throws ziz");
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].kind, 'c');
  EXPECT_EQ(t[0].font, 2);
  EXPECT_EQ(t[0].y, 330.0f);
  // One 1 and one 0 mean that the projection was switched on and off once for the whole pass. A
  // text step opening its own would add another pair.
  EXPECT_EQ(ortho_calls, (std::vector<int>{1, 0}));
  set_option(OPTION_TEXT, 0);
  text_calls.clear();
  draw();
  EXPECT_TRUE(texts("kelm throws ziz").empty());
}

TEST_F(HudPassTest, ReplayTitleByAuthorOrAlone) {
  set_option(OPTION_INFO, 1);
  ls->replay_mode = 1;
  n_strncpyz(ls->fight_name, "bout", sizeof ls->fight_name);
  n_strncpyz(ls->replay_author, "ann", sizeof ls->replay_author);
  draw();
  ASSERT_EQ(texts("bout by ann").size(), 1u);
  EXPECT_EQ(texts("bout by ann")[0].y, 60.0f);
  // Without an author the " by " must go as well, leaving the bare name.
  ls->replay_author[0] = '\0';
  text_calls.clear();
  draw();
  EXPECT_EQ(texts("bout").size(), 1u);
  // The names and the mode live in the shared local state and are not reset by TearDown(), so the
  // test empties them itself.
  ls->fight_name[0] = '\0';
  ls->replay_author[0] = '\0';
  ls->replay_mode = 0;
}

TEST_F(HudPassTest, EmotesFadeAndExpire) {
  set_option(OPTION_EMOTE, 1);
  Emote &e = get_player(0)->emote;
  n_strncpyz(e.text, "hi", sizeof e.text);
  e.display_ms = 2000;
  e.colour = 16;
  e.anchor[0] = 40.0f;
  e.anchor[1] = 50.0f;
  struct Case {
    int left_ms;
    bool drawn;
    float alpha;
  };
  for (const Case c :
       {Case{1000, true, 0.4f}, Case{1, true, 0.0004f}, Case{0, false, 0}, Case{-5, false, 0}}) {
    e.deadline = ls->frame_tick + c.left_ms;
    text_calls.clear();
    draw();
    const auto t = texts("hi");
    ASSERT_EQ(t.size(), c.drawn ? 1u : 0u) << c.left_ms;
    if (!c.drawn) continue;
    EXPECT_NEAR(t[0].alpha, c.alpha, 1e-6);
    EXPECT_EQ(t[0].row, 16);
    EXPECT_EQ(t[0].x, 40.0f);
  }
  // An emote without text is not drawn, so this keeps it out of later tests.
  e.text[0] = '\0';
}

// The label is solid up to and including 2000 ms after the click, then fades as exp(-6 * t), with
// t the seconds beyond that. 2500 ms gives exp(-3), about 0.05; 2999 ms gives about 0.0025; at
// 3000 ms nothing is drawn.
TEST_F(HudPassTest, NameLabelsHoldTwoSecondsThenFadeAndEndAtThree) {
  ls->game_type = 1;
  Bout *b = get_bout(0);
  n_strncpyz(b->name, "nick", sizeof b->name);
  NameTag &tag = get_player(0)->name_tag;
  tag.x = 5.0f;
  tag.y = 6.0f;
  struct Case {
    int since_click;
    bool drawn;
    float alpha;
  };
  for (const Case c :
       {Case{0, true, 1.0f}, Case{2000, true, 1.0f}, Case{2500, true, std::exp(-3.0f)},
        Case{2999, true, std::exp(-6.0f * 0.999f)}, Case{3000, false, 0}}) {
    tag.time_ms = ls->frame_tick - c.since_click;
    text_calls.clear();
    draw();
    const auto t = texts("nick");
    ASSERT_EQ(t.size(), c.drawn ? 1u : 0u) << c.since_click;
    if (c.drawn) {
      EXPECT_NEAR(t[0].alpha, c.alpha, 1e-5) << c.since_click;
    }
  }
  // A click time of 0 is 100000 ms before the fixture's clock, far past the three seconds.
  tag.time_ms = 0;
}

TEST_F(HudPassTest, MoneyGhostModeAndDownloadsAtTheBottom) {
  ls->game_type = 1;
  MoneyRecord *money = get_money_record();
  money->amount = 1234;
  money->set = 1;
  gs->ghost_mode_index = 1;
  draw();
  const auto kc = texts("KC 1234");
  ASSERT_EQ(kc.size(), 1u);
  EXPECT_EQ(kc[0].x, 10.0f);
  EXPECT_EQ(kc[0].y, 600.0f - 25.0f);
  const auto ghost = texts(ghost_mode_table[1].name);
  ASSERT_EQ(ghost.size(), 1u);
  EXPECT_EQ(ghost[0].kind, 'r');
  EXPECT_EQ(ghost[0].x, 10.0f);
  gs->ghost_mode_index = 0;
  // The amount is still 1234 here. The flag alone decides whether the money is shown.
  money->set = 0;
  text_calls.clear();
  draw();
  EXPECT_TRUE(texts("KC 1234").empty());
}

TEST_F(HudPassTest, DebugLinesKeepTheirTexts) {
  set_option(OPTION_DEBUG, 1);
  gs->match_frame = 7;
  draw();
  // Built from live values, so the test does not depend on the fighter's current frame. The odd
  // spelling is part of the expected text and must match the HUD's letter for letter.
  const auto first =
      texts("player 0 realtime_mussle_frame " + std::to_string(get_player(0)->rtghost_frame) +
            " enabled " + std::to_string(is_muscle_frame_due(0)));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].kind, 's');
  EXPECT_EQ(first[0].x, 10.0f);
  EXPECT_EQ(first[0].y, 400.0f);
  EXPECT_EQ(first[0].row, 7);
  EXPECT_EQ(texts("frame 7 rt_ghost 0 rt_ghost_dirty 0").size(), 1u);
  EXPECT_EQ(texts("ghost_cache_state 0").size(), 1u);
  // With a joint selected the joint's lines follow; the position keeps its "%2f".
  ls->selected_player = 0;
  ls->selected_joint = 3;
  text_calls.clear();
  draw();
  EXPECT_EQ(texts("DEBUG: '/opt debug 0' to exit").size(), 1u);
  bool pos_line = false;
  for (const TextCall &c : text_calls) {
    // The joint's numbers are not known here, so the line is found by its height on the screen.
    // Its length must stay below the buffer size, which leaves room for the terminator.
    if (c.y == 160.0f) {
      pos_line = true;
      EXPECT_NE(c.text.find(" pos "), std::string::npos);
      EXPECT_LT(c.text.size(), static_cast<size_t>(HUD_DEBUG_LINE_SIZE));
    }
  }
  EXPECT_TRUE(pos_line);
}

// ---- timer ----

TEST_F(HudPassTest, ReactionTimerHalvesShrinkAndFadeIn) {
  online_with_bouts();
  // The reaction time is in seconds and the deadline in milliseconds: 2500 of 10000 ms leaves a
  // quarter of the turn.
  get_rules()->reactiontime = 10;
  ls->turn_timeout = ls->frame_tick + 2500;
  gs->turn_frame = 0;
  get_player(0)->ready = 0;
  get_player(1)->ready = 1;  // the server marked fighter 1 ready: no half for it
  draw();
  const auto disks = draws("disk");
  ASSERT_EQ(disks.size(), 1u);
  // The last two numbers are the start angle and the sweep. A full half is 180 degrees, so a
  // quarter of the time leaves 45, and fighter 0's half starts at 180.
  const std::vector<float> expected = {32, 2, 0, 400, 42, 20, 40, 180, -45};
  EXPECT_EQ(disks[0].args, expected);
  // The opacity grows as time runs out: 1 - 0.9 * 0.25 = 0.775.
  EXPECT_NEAR(disks[0].colour[3], 0.775f, 1e-6);
  const float *dark_red = get_colour(3);
  EXPECT_EQ(disks[0].colour[0], dark_red[0]);

  get_player(1)->ready = 0;
  draw_calls.clear();
  draw();
  ASSERT_EQ(draws("disk").size(), 2u);
  EXPECT_EQ(draws("disk")[1].args[7], 0.0f);  // fighter 1's half starts at 0
}

TEST_F(HudPassTest, ReactionTimerDrawsNothingAtOrAfterTheDeadline) {
  online_with_bouts();
  get_rules()->reactiontime = 10;
  // 0 is the exact deadline, where the timer must already be gone. A negative remainder must not
  // turn into a sweep the other way.
  for (int left : {0, -100}) {
    ls->turn_timeout = ls->frame_tick + left;
    draw_calls.clear();
    draw();
    EXPECT_TRUE(draws("disk").empty()) << left;
  }
  // No reaction time: no deadline to show, and nothing divides by zero.
  get_rules()->reactiontime = 0;
  // The deadline is in the future again, so only the missing reaction time can keep the disks
  // away.
  ls->turn_timeout = ls->frame_tick + 2500;
  draw();
  EXPECT_TRUE(draws("disk").empty());
}

// ---- meters ----

class HudMeterTest : public HudPassTest {
 protected:
  // The meters read their numbers from the replay cache, so each test gets a newly allocated and
  // cleared one. Frames that a test does not fill then add nothing.
  void SetUp() override {
    HudPassTest::SetUp();
    if (HasFatalFailure()) return;
    alloc_replay_cache();
    ASSERT_NE(replay_cache_frame(0), nullptr);
    clear_replay_cache();
  }
  void TearDown() override {
    free_replay_cache();
    HudPassTest::TearDown();
  }
};

// Twenty frames with 1.0 damage each, less the unused frame 15, make a total of 19. The recent sum
// of 9 fits frames 10 to 19, again without frame 15.
TEST_F(HudMeterTest, DamageMeterSumsTheCachedFramesAndKeepsItsLastNumbers) {
  set_option(OPTION_DAMAGEMETER, 1);
  for (int k = 0; k < 20; k++) {
    ReplayCacheFrame *c = replay_cache_frame(k);
    c->used = k != 15;  // an unused frame adds nothing
    c->frame_damage[1][4] = 1.0f;
  }
  // One past the last filled frame, so all twenty lie behind the current one.
  gs->match_frame = 20;
  ls->selected_player = 1;
  ls->selected_part = 4;
  draw();
  EXPECT_EQ(damage_meter_state.fighter, 1);
  EXPECT_EQ(damage_meter_state.part, 4);
  EXPECT_FLOAT_EQ(damage_meter_state.total, 19.0f);
  EXPECT_FLOAT_EQ(damage_meter_state.recent, 9.0f);
  EXPECT_EQ(texts("19.00").size(), 1u);
  EXPECT_EQ(texts("19.00")[0].y, 600.0f - 160.0f);
  EXPECT_EQ(texts("9.00")[0].y, 600.0f - 140.0f);
  // The mouse leaves the fighter: the numbers stay.
  ls->selected_part = -1;
  text_calls.clear();
  draw();
  EXPECT_EQ(texts("19.00").size(), 1u);
}

TEST_F(HudMeterTest, DamageMeterStaysInsideTheCache) {
  set_option(OPTION_DAMAGEMETER, 1);
  ls->selected_part = 40;
  struct Case {
    int fighter;
    int frame;
  };
  // Four players make fighters 2 and 3 valid choices for the mouse, though the meter has no damage
  // to show for them.
  gs->num_players = 4;
  for (const Case c : {Case{0, 5000}, Case{1, 4198}, Case{3, 100}, Case{2, 5000}}) {
    ls->selected_player = c.fighter;
    gs->match_frame = c.frame;
    draw();  // ASan checks every read
    EXPECT_EQ(damage_meter_state.fighter, c.fighter);
    // These two must come out as zero, while the meter still records which fighter was selected.
    if (c.fighter >= 2) {
      EXPECT_EQ(damage_meter_state.total, 0.0f);
    }
  }
  // The player count is in the shared game state, so it goes back to two.
  gs->num_players = 2;
}

// The threshold of 100 stands for the full 200 pixels. An impact of 250 is capped to 100 and fills
// the bar; an impact of 50 fills 100 pixels.
TEST_F(HudMeterTest, ScoringBarIsCappedAtTheThresholdAndDecays) {
  set_option(OPTION_SCORINGMETER, 1);
  get_rules()->pointthreshold = 100;
  gs->match_frame = 3;
  ReplayCacheFrame *c = replay_cache_frame(3);
  c->used = 1;
  c->frame_impact[0][7] = 250.0f;  // above the threshold
  c->frame_impact[1][2] = 50.0f;
  // The drawn frame equals the match frame here. The level decays when the two differ, as in the
  // second part of the test.
  active_renderer->set_drawn_frame(3);
  draw();
  auto quads = draws("quad");
  ASSERT_EQ(quads.size(), 2u);
  // Fighter 0's bar grows leftwards from the right edge, 800 to 600. Fighter 1's grows from the
  // left edge at 0.
  EXPECT_EQ(quads[0].args, (std::vector<float>{800, 0, 600, 5}));  // full 200 pixels
  EXPECT_EQ(quads[1].args, (std::vector<float>{100, 0, 0, 5}));
  auto outlines = draws("outline");
  ASSERT_EQ(outlines.size(), 2u);
  // The outlines keep the full 200 pixels whatever the level, so they show how far the bar can go.
  EXPECT_EQ(outlines[0].args, (std::vector<float>{800, 0, 600, 5}));
  EXPECT_EQ(outlines[1].args, (std::vector<float>{200, 0, 0, 5}));
  EXPECT_FLOAT_EQ(scoring_meter_level[0], 100.0f);  // same frame as drawn: no decay

  // The next frame has no impact and differs from the drawn one: x 0.9 per frame.
  c->used = 0;
  // The drawn frame stays at 3, so each of the three draws takes one step of decay: 90, 81, 72.9.
  gs->match_frame = 4;
  for (int i = 1; i <= 3; i++) {
    draw_calls.clear();
    draw();
    EXPECT_NEAR(scoring_meter_level[0], 100.0f * std::pow(0.9f, i), 1e-3);
    EXPECT_LE(800.0f - draws("quad")[0].args[2], 200.0f);
  }
}

// The bar's length is a share of the threshold, so with 0 there is no scale to draw it on.
TEST_F(HudMeterTest, NoScoringBarWithoutThreshold) {
  set_option(OPTION_SCORINGMETER, 1);
  get_rules()->pointthreshold = 0;
  draw();
  EXPECT_TRUE(draws("quad").empty());
}

TEST_F(HudPassTest, SpeedometerAndAltimeterReadThePeaks) {
  set_option(OPTION_SPEEDOMETER, 1);
  set_option(OPTION_ALTIMETER, 1);
  // The peaks are global and only ever rise between clears, so both kinds must be emptied before
  // the first update.
  peak_trackers_clear_game();
  peak_trackers_clear_frame();
  // The last argument is a squared speed: 16 shows as "4.00" and 4 as "2.00".
  peak_trackers_update(1, 3, 2.5, 16.0);
  // Drops the frame's peaks and keeps those of the game. The lower second update then sets only
  // the frame's values, so the two kinds can be told apart.
  peak_trackers_clear_frame();
  peak_trackers_update(0, 0, 1.25, 4.0);
  altimeter_screen_pos[0] = 30.0;
  altimeter_screen_pos[1] = 40.0;
  draw();
  ASSERT_EQ(texts("4.00").size(), 1u);
  EXPECT_EQ(texts("4.00")[0].y, 600.0f - 120.0f);
  // The game's peak came from fighter 1, so its speed is drawn in that fighter's colour.
  EXPECT_EQ(texts("4.00")[0].row, get_player(1)->hud_colour_index);
  EXPECT_EQ(texts("2.00")[0].y, 600.0f - 100.0f);
  // The height of the frame comes first, then the highest of the game.
  const auto alt = texts("1.25 2.50");
  ASSERT_EQ(alt.size(), 1u);
  EXPECT_EQ(alt[0].x, 30.0f);
  EXPECT_EQ(alt[0].y, 40.0f);
  peak_trackers_clear_game();
  peak_trackers_clear_frame();
}

}  // namespace

}  // namespace test_hud
