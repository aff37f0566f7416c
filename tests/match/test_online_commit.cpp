// What the client sends of its turn, against a game server on a socket pair: the
// GRIP and JOINT lines of the commit (B_GRIP, B_JOINT and BATCH in batch play),
// the throttled RTGHOST lines of the planning, a server that went away mid-commit,
// and the request for the next game after a match.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "net/services.h"
#include "net/turn_commit.h"
#include "script/script.h"
#include "sim/bout.h"
#include "sim/game_state.h"
#include "sim/grips.h"
#include "sim/joints.h"
#include "sim/last_moves.h"
#include "sim/match_end.h"
#include "match/joint_actions.h"
#include "match/online_commit.h"
#include "match/step_frame.h"
#include "match/turn_cycle.h"
#include "sim/records.h"
#include "sim/rules.h"
#include "sim/server_lines.h"
#include "sim/util.h"
#include "support/chat_watch.h"
#include "support/game_server_link.h"
#include "support/match_env.h"
#include "support/match_runs.h"
#include "support/hook_probe.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_online_commit {

namespace {

constexpr int OWN = 1;
constexpr int L_HAND = 12;

std::vector<std::string> chat;

constexpr int OWN_CLIENT_ID = 7;

// An online room of two fighters in the planning phase of a game its server
// started: this client plays fighter 1, both bouts are listed (this client's id in
// fighter 1's place), the game server is connected.
class OnlineCommitTest : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    chat.clear();
    watch_chat([](const char *text, int) { chat.emplace_back(text); });
    start_local_match();
    apply_rule_preset(1, get_rules());
    LocalState *ls = get_local_state();
    ls->game_type = 1;
    ls->server_game = 1;
    ls->num_bouts = 2;
    set_own_client_id(OWN_CLIENT_ID);
    get_bout(0)->client_id = 9;
    get_bout(OWN)->client_id = OWN_CLIENT_ID;
    ls->own_fighter = OWN;
    ls->selected_player = OWN;
    ls->frame_tick = 50000;
    server_.emplace();
  }

  // The own fighter's plan: grips (l_hand, r_hand) and the joints that change.
  static void plan(int left, int right, std::initializer_list<std::pair<int, int>> joints) {
    Player &p = players[OWN];
    p.grip_pending[0] = left;
    p.grip_pending[1] = right;
    for (int &move : p.joint_move) move = 0;
    for (const auto &[joint, state] : joints) p.joint_move[joint] = state;
  }

  // Runs the passes of the per-frame driver until the running turn has ended.
  static void play_out_turn() {
    GameState *gs = get_game_state();
    for (int pass = 0; pass < 1000 && gs->turn_frame != 0; pass++) {
      sync_online_turn();
      EXPECT_TRUE(step_live_or_preview());
    }
    ASSERT_EQ(gs->turn_frame, 0);
  }

  std::optional<GameServerLink> server_;
};

// ---- the commit ----

TEST_F(OnlineCommitTest, PlainCommitSendsGripThenPlannedJoints) {
  plan(0, 1, {{5, MOTOR_BACK}, {12, MOTOR_HOLD}});
  commit_turn(0);
  EXPECT_EQ(server_->received(), "GRIP 1;0 1\nJOINT 1; 5 2 12 3\n");
  EXPECT_EQ(players[OWN].states_sent, 1);
  // The repeat key's move: our fighter's joint states as they were sent.
  for (int j = 0; j < NUM_JOINTS; j++) EXPECT_EQ(last_moves[OWN][j], get_joint_state(OWN, j)) << j;
  EXPECT_EQ(last_moves[OWN][5], MOTOR_BACK);
  // The server's turn lines start the turn, not the commit.
  EXPECT_EQ(get_game_state()->turn_frame, 0);
  EXPECT_EQ(get_game_state()->ghost_mode, 0);
  // Sent once: the next key press sends nothing.
  commit_turn(0);
  EXPECT_EQ(server_->received(), "");

  players[OWN].states_sent = 0;
  plan(0, 0, {});
  commit_turn(0);
  EXPECT_EQ(server_->received(), "GRIP 1;0 0\nJOINT 1;\n");
  EXPECT_TRUE(chat.empty());
}

TEST_F(OnlineCommitTest, NothingIsSentWhenTheCommitIsNotOurs) {
  // clang-format off
  struct Case { const char *why; int own; int server_game; int over; int bout_id; int paused; int bouts;
                int turn_ready; int sent; bool connected; };
  const Case cases[] = {
    {"spectator",                  -1, 1, 0, OWN_CLIENT_ID, 1, 2, 0, 0, true},
    {"no fighter of the game",      2, 1, 0, OWN_CLIENT_ID, 1, 2, 0, 0, true},
    {"the server's game not begun", OWN, 0, 0, OWN_CLIENT_ID, 1, 2, 0, 0, true},
    {"the game over",             OWN, 1, 1, OWN_CLIENT_ID, 1, 2, 0, 0, true},
    {"another client's place",    OWN, 1, 0, 9, 1, 2, 0, 0, true},
    {"turn running",              OWN, 1, 0, OWN_CLIENT_ID, 0, 2, 0, 0, true},
    {"bout list short",           OWN, 1, 0, OWN_CLIENT_ID, 1, 1, 0, 0, true},
    {"move already in",           OWN, 1, 0, OWN_CLIENT_ID, 1, 2, 1, 0, true},
    {"move already sent",         OWN, 1, 0, OWN_CLIENT_ID, 1, 2, 0, 1, true},
    {"server gone",               OWN, 1, 0, OWN_CLIENT_ID, 1, 2, 0, 0, false},
  };
  // clang-format on
  plan(1, 1, {{3, MOTOR_FWD}});
  for (const Case &c : cases) {
    server_.emplace();
    LocalState *ls = get_local_state();
    ls->own_fighter = c.own;
    ls->server_game = c.server_game;
    ls->num_bouts = c.bouts;
    get_bout(OWN)->client_id = c.bout_id;
    get_game_state()->game_over = c.over;
    get_game_state()->game_paused = c.paused;
    players[OWN].turn_ready = c.turn_ready;
    players[OWN].states_sent = c.sent;
    if (!c.connected) {
      server_->connection().close();
      server_->received();  // its goodbye
    }
    commit_turn(0);
    commit_turn(1);
    EXPECT_EQ(server_->received(), "") << c.why;
    EXPECT_EQ(players[OWN].states_sent, c.sent) << c.why;
  }
  EXPECT_TRUE(chat.empty());
}

// The planning phase after the last turn is a planning phase like the others: its
// move goes out, once, whether Space or the deadline or both commit it, however many
// deadlines pass before the server's result; once the result has ended the match
// nothing more goes out.
TEST_F(OnlineCommitTest, TheMoveAfterTheLastTurnGoesOutOnceBeforeTheResult) {
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  const int last_frame = get_rules()->matchframes;
  ASSERT_GT(last_frame, 0);
  gs->match_frame = last_frame;
  end_turn();
  ASSERT_EQ(is_turn_running(), 0);
  plan(0, 0, {{7, MOTOR_RELAX}});
  commit_player_turn(0);
  EXPECT_EQ(server_->received(), "GRIP 1;0 0\nJOINT 1; 7 4\n");
  for (int pass = 0; pass < 20; pass++) {
    ls->frame_tick += 5000;
    sync_online_turn();
    check_ready_timeout();
    commit_turn(0);
    EXPECT_TRUE(step_live_or_preview());
  }
  EXPECT_EQ(server_->received(), "");
  EXPECT_EQ(gs->game_over, 0);
  // The result the move was waited for: the next frame step applies it.
  const int winners[MAX_FIGHTERS] = {OWN, -1};
  const int losers[MAX_FIGHTERS] = {0, -1};
  store_server_result(last_frame, RESULT_SCORE, winners, losers, nullptr, nullptr, nullptr, 0);
  sync_online_turn();
  check_ready_timeout();
  EXPECT_TRUE(step_live_or_preview());
  EXPECT_EQ(gs->game_over, 1);
  players[OWN].states_sent = 0;
  ls->turn_timeout = ls->frame_tick - 1;
  check_ready_timeout();
  commit_player_turn(0);
  EXPECT_EQ(server_->received(), "");
}

TEST_F(OnlineCommitTest, BatchStepsSimulateLocallyThenRewindAndCloseTheMove) {
  GameState *gs = get_game_state();
  LocalState *ls = get_local_state();
  set_rule("turnframes", "20", get_rules());
  get_rules()->batch_frames = 5;
  ls->record_mode = 1;
  gs->batch_frame = gs->match_frame;
  const int network_frame = gs->match_frame;
  const std::vector<double> at_turn_start = body_positions();
  plan(0, 1, {{5, MOTOR_BACK}});

  // A turn of 20 frames holds steps at frames 0, 5, 10 and 15 (each more than two
  // frames short of its 21).
  for (int step = 0; step < 4; step++) {
    plan(0, 1, {{5, MOTOR_BACK}});
    commit_turn(1);
    EXPECT_EQ(server_->received(), "B_GRIP 1;0 1\nB_JOINT 1; 5 2\n") << step;
    EXPECT_EQ(players[OWN].states_sent, 0) << step;
    play_out_turn();
    EXPECT_EQ(gs->match_frame, network_frame + 5 * (step + 1)) << step;
    EXPECT_EQ(ls->record_mode, 1) << step;
  }
  EXPECT_NE(body_positions(), at_turn_start);

  // No room for another step: back to the turn's start, and the move is closed.
  plan(0, 1, {{5, MOTOR_BACK}});
  commit_turn(1);
  EXPECT_EQ(server_->received(), "B_GRIP 1;0 1\nB_JOINT 1; 5 2\nBATCH 1;-1\n");
  EXPECT_EQ(gs->match_frame, network_frame);
  const std::vector<double> rewound = body_positions();
  for (size_t i = 0; i < rewound.size(); i++) EXPECT_NEAR(rewound[i], at_turn_start[i], 1e-5) << i;
  EXPECT_EQ(players[OWN].states_sent, 1);
  EXPECT_EQ(ls->record_mode, 2);
  commit_turn(1);
  EXPECT_EQ(server_->received(), "");
}

TEST_F(OnlineCommitTest, PlainCommitInBatchRulesClosesTheMoveAtOnce) {
  GameState *gs = get_game_state();
  get_rules()->batch_frames = 5;
  get_local_state()->record_mode = 1;
  gs->batch_frame = gs->match_frame;
  plan(2, 0, {});
  commit_turn(0);
  EXPECT_EQ(server_->received(), "B_GRIP 1;2 0\nB_JOINT 1;\nBATCH 1;-1\n");
  EXPECT_EQ(gs->turn_frame, 0);
  EXPECT_EQ(get_local_state()->record_mode, 2);
}

// ---- a server that went away ----

TEST_F(OnlineCommitTest, CommitToAClosedServerIsLostContactOnce) {
  n_strncpyz(get_bout(0)->name, "kelm", sizeof get_bout(0)->name);
  get_bout(0)->client_id = 7;
  plan(0, 1, {{5, MOTOR_BACK}});
  server_->close_peer();
  testing::internal::CaptureStderr();
  commit_turn(0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Unable to net_send_buf GRIP 1;0 1\n\n");
  // The joint line was never tried: the sent flag is set just before it.
  EXPECT_EQ(players[OWN].states_sent, 0);
  EXPECT_EQ(chat, std::vector<std::string>{"Disconnected. Lost contact with server"});
  EXPECT_FALSE(net_is_connected());
  EXPECT_EQ(get_bout(0)->name[0], '\0');
  EXPECT_EQ(get_bout(0)->client_id, 0);

  // The game goes on: the key, the passing deadline and the frames neither report
  // the loss again nor wait.
  testing::internal::CaptureStderr();
  LocalState *ls = get_local_state();
  ls->turn_timeout = ls->frame_tick - 1;
  commit_turn(0);
  for (int pass = 0; pass < 10; pass++) {
    sync_online_turn();
    EXPECT_TRUE(step_live_or_preview());
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(chat.size(), 1u);
  EXPECT_EQ(ls->turn_timeout, 0);
  // The next game is a local one.
  net_ready_or_reset();
  EXPECT_EQ(ls->game_type, 0);
  commit_turn(0);
  EXPECT_NE(get_game_state()->turn_frame, 0);
}

// ---- real-time ghost ----

TEST_F(OnlineCommitTest, RtghostGoesOutAtMostEveryTwoSeconds) {
  LocalState *ls = get_local_state();
  GameState *gs = get_game_state();
  set_all_joint_states(OWN, MOTOR_HOLD);
  players[OWN].grip_pending[0] = GRIP_GRAB;
  gs->match_frame = 37;
  gs->rtghost_time = 0;
  ls->selected_joint = 5;

  ls->frame_tick = 5000;
  joint_set_forward();
  ls->frame_tick = 6000;
  joint_set_backward();
  EXPECT_EQ(server_->received(), "RTGHOST 1;3 3 3 3 3 1 3 3 3 3 3 3 3 3 3 3 3 3 3 3 1 0 37\n");
  ls->frame_tick = 6999;
  joint_cycle_next();  // 2 -> 3
  EXPECT_EQ(server_->received(), "");
  ls->frame_tick = 7000;
  joint_cycle_next();  // 3 -> 4
  EXPECT_EQ(server_->received(), "RTGHOST 1;3 3 3 3 3 4 3 3 3 3 3 3 3 3 3 3 3 3 3 3 1 0 37\n");
  EXPECT_EQ(gs->rtghost_time, 7000);
}

TEST_F(OnlineCommitTest, RtghostCarriesTheOwnFighterNotTheSelectedOne) {
  LocalState *ls = get_local_state();
  set_all_joint_states(OWN, MOTOR_RELAX);
  ls->selected_player = 0;
  ls->frame_tick = 20000;
  // An opener for fighter 0 offers the own fighter's plan.
  EXPECT_EQ(applyOpener(0, "ffffffffffffffffffff+-"), 0);
  const std::string line = server_->received();
  EXPECT_EQ(line, "RTGHOST 1;4 4 4 4 4 4 4 4 4 4 4 4 4 4 4 4 4 4 4 4 0 0 0\n");
}

TEST_F(OnlineCommitTest, NoRtghostOfflineForASpectatorOrWithoutServer) {
  // clang-format off
  struct Case { const char *why; int game_type; int server_game; int own; bool connected; };
  const Case cases[] = {
    {"offline",                     0, 0, OWN, true},
    {"the server's game not begun", 1, 0, OWN, true},
    {"spectator",                   1, 1,  -1, true},
    {"not connected",               1, 1, OWN, false},
  };
  // clang-format on
  for (const Case &c : cases) {
    server_.emplace();
    LocalState *ls = get_local_state();
    ls->game_type = c.game_type;
    ls->server_game = c.server_game;
    ls->own_fighter = c.own;
    ls->frame_tick += 10000;
    if (!c.connected) {
      server_->connection().close();
      server_->received();  // its goodbye
    }
    net_send_rtghost();
    EXPECT_EQ(server_->received(), "") << c.why;
  }
  EXPECT_TRUE(chat.empty());
}

TEST_F(OnlineCommitTest, RtghostToAClosedServerIsLostContact) {
  server_->close_peer();
  get_local_state()->frame_tick = 9000;
  net_send_rtghost();
  EXPECT_EQ(chat, std::vector<std::string>{"Disconnected. Lost contact with server"});
  EXPECT_FALSE(net_is_connected());
}

// ---- the next game ----

TEST_F(OnlineCommitTest, ReadyOrResetAsksTheServerOnlineElseStartsALocalGame) {
  LocalState *ls = get_local_state();
  finished_games = 3;
  store_replay_speed(0.0);
  set_remembered_replay_speed(0.5);
  get_match_result()->ready_sent = 0;
  hook_probe_start();
  net_ready_or_reset();
  EXPECT_EQ(server_->received(), "READY\n");
  EXPECT_EQ(get_match_result()->ready_sent, 1);
  EXPECT_EQ(finished_games, 0);
  EXPECT_EQ(current_replay_speed(), 1.0);
  EXPECT_EQ(remembered_replay_speed(), 1.0);
  EXPECT_EQ(hook_calls("new_game"), 0);
  EXPECT_EQ(ls->game_type, 1);

  // Offline with the link still up: no READY but a local game, which leaves the
  // server; a speed that is not held stays.
  ls->game_type = 0;
  finished_games = 2;
  store_replay_speed(0.5);
  net_ready_or_reset();
  EXPECT_EQ(server_->received(), "QUIT\n");
  EXPECT_EQ(hook_calls("new_game"), 1);
  EXPECT_EQ(finished_games, 0);
  EXPECT_EQ(current_replay_speed(), 0.5);
  EXPECT_EQ(ls->game_type, 0);
}

}  // namespace

}  // namespace test_online_commit
