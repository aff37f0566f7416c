// Two online turns played through the real main loop against the loopback fake
// game server (tests/fakes, scenario two_turns). The game's own connection connects
// to the fake and the game goes online; the room's lines make this client fighter 0
// of a new game; each turn the planning key (space, pushed into the real loop) sends
// the plan, and the fake confirms it and sends where both fighters are after the
// turn. After each turn the bodies hold those states; when the loop has ended, the
// fake's transcript holds what the client sent, in order. A hostile room (scenario
// hostile_states) pulls with 1e30 and sends positions of 1e10 and speeds of 1e12:
// the client plays on with its world within the world bound.
#include <SDL.h>
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/client_main.h"
#include "net/services.h"
#include "sim/bout.h"
#include "sim/game_state.h"
#include "sim/joints.h"
#include "match/game_starts.h"
#include "sim/records.h"
#include "support/fake_game_server.h"
#include "support/world_bound_check.h"
#include "main_loop_script.h"

// Its own names, apart from the other test files compiled with it in one batch.
namespace test_online_e2e {

namespace {

constexpr int OWN_CLIENT_ID = 7;
constexpr int TURN_FRAMES = 10;

// What a scenario sends for the fighters' bodies in one turn: four lines for each.
struct BodyStates {
  double qat[2][NUM_BODIES][4] = {};
  double pos[2][NUM_BODIES][3] = {};
  double linvel[2][NUM_BODIES][3] = {};
  double angvel[2][NUM_BODIES][3] = {};
  int lines = 0;
};
constexpr int BODY_LINES_PER_TURN = 2 * 4;

// The body states a scenario file sends, turn by turn: its text lines ("line QAT
// 0; ...") as they stand, its block lines ("block P_QAT 1 ...") in millionths.
std::vector<BodyStates> body_states_by_turn(const std::string &path) {
  std::vector<BodyStates> turns(1);
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string command;
    std::string word;
    std::string fighter_word;
    words >> command >> word >> fighter_word;
    double scale = 1.0;
    if (command == "block" && word.starts_with("P_")) {
      word = word.substr(2);
      scale = 1e-6;
    } else if (command != "line") {
      continue;
    }
    if (fighter_word.empty()) continue;
    const int f = fighter_word[0] - '0';
    if (f < 0 || f > 1) continue;
    BodyStates &s = turns.back();
    double *out = nullptr;
    int count = NUM_BODIES * 3;
    if (word == "QAT") {
      out = &s.qat[f][0][0];
      count = NUM_BODIES * 4;
    } else if (word == "POS") {
      out = &s.pos[f][0][0];
    } else if (word == "LINVEL") {
      out = &s.linvel[f][0][0];
    } else if (word == "ANGVEL") {
      out = &s.angvel[f][0][0];
    } else {
      continue;
    }
    for (int i = 0; i < count; i++) {
      double v = 0;
      if (!(words >> v)) {
        ADD_FAILURE() << "short line in the scenario: " << line.substr(0, 40);
        break;
      }
      out[i] = v * scale;
    }
    if (++s.lines == BODY_LINES_PER_TURN) turns.emplace_back();
  }
  turns.pop_back();  // the one begun after the last turn
  return turns;
}

void expect_near3(const dReal *got, const double *want, const char *what, int f, int b) {
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(got[i], want[i], 1e-6) << what << " of fighter " << f << " body " << b << " [" << i << "]";
  }
}

// The bodies hold the states: positions and velocities as sent, orientations as the
// sent quaternion made unit length (the engine keeps only unit quaternions).
void expect_bodies_hold(const BodyStates &s) {
  for (int f = 0; f < 2; f++) {
    for (int b = 0; b < NUM_BODIES; b++) {
      dBodyID body = players[f].body[b];
      ASSERT_NE(body, nullptr);
      expect_near3(dBodyGetPosition(body), s.pos[f][b], "position", f, b);
      expect_near3(dBodyGetLinearVel(body), s.linvel[f][b], "linear velocity", f, b);
      expect_near3(dBodyGetAngularVel(body), s.angvel[f][b], "angular velocity", f, b);
      const double *q = s.qat[f][b];
      const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
      const dReal *got = dBodyGetQuaternion(body);
      for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(got[i], q[i] / length, 1e-6) << "quaternion of fighter " << f << " body " << b << " [" << i << "]";
      }
    }
  }
}


std::string all_of(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &l : lines) text += l + "\n";
  return text;
}

class OnlineEndToEndTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    start_program("width \"1280\"\nheight \"720\"\nshaders \"0\"\nautosave \"0\"\n");
    // The player goes online after a while in the game, not within the first two
    // seconds of the clock, in which no RTGHOST line would be due yet.
    game_clock_ms = 60000;
  }
};

}  // namespace

TEST_F(OnlineEndToEndTest, TwoTurnsAgainstTheFakeServerThroughTheMainLoop) {
  const std::string scenario = std::string(KELMORAD_FAKES_DIR) + "/scenarios/two_turns.txt";
  const std::vector<BodyStates> sent = body_states_by_turn(scenario);
  ASSERT_EQ(sent.size(), 2u) << "two turns of four body lines for each fighter";
  FakeGameServer fake;
  // The stages below wait a bounded number of frames; the fake waits for the
  // client's lines as long as the hang limit (its default), however slow the frames.
  ASSERT_TRUE(fake.start("two_turns")) << fake.errors();

  GameState *g = get_game_state();
  LocalState *local = get_local_state();
  bool turn_seen_running = false;

  script.stages = {
      escape_to_game(),
      connect_to_room("the game connects to the room and goes online", fake.address()),
      {"the room makes this client fighter 0 of a new game",
       [&](int) {
         if (local->games_started != 1 || local->own_fighter != 0) return false;
         EXPECT_EQ(get_own_client_id(), OWN_CLIENT_ID);
         EXPECT_EQ(local->num_bouts, 2);
         EXPECT_EQ(get_bout(0)->client_id, OWN_CLIENT_ID);
         EXPECT_EQ(g->num_players, 2);
         EXPECT_EQ(g->match_frame, 0);
         EXPECT_FALSE(turn_running());
         return true;
       }},
      hold_every_joint("'c' until every joint of fighter 0 holds"),
      {"space sends the plan and the server's first turn runs",
       [&](int f) {
         if (f == 0) {
           push_key(SDLK_SPACE);
           return false;
         }
         if (turn_running()) turn_seen_running = true;
         if (!(turn_seen_running && !turn_running() && g->match_frame == TURN_FRAMES)) return false;
         expect_bodies_hold(sent[0]);
         EXPECT_EQ(players[0].states_sent, 0) << "cleared for the next turn";
         return true;
       }},
      {"a shoulder contracts, set on the record, and space runs the second turn",
       [&](int f) {
         if (f == 0) {
           turn_seen_running = false;
           EXPECT_EQ(set_joint_state(0, JOINT_R_SHOULDER, MOTOR_BACK), 0);
           push_key(SDLK_SPACE);
           return false;
         }
         if (turn_running()) turn_seen_running = true;
         return turn_seen_running && !turn_running() && g->match_frame == 2 * TURN_FRAMES;
       }},
      {"the bodies hold the server's states of the second turn",
       [&](int) {
         expect_bodies_hold(sent[1]);
         // The server's FRACT 1;4 of the second turn broke it while the turn ran.
         EXPECT_EQ(players[1].joint_state[JOINT_R_PECS].break_state, 2);
         EXPECT_EQ(g->game_over, 0);
         EXPECT_TRUE(net_is_connected());
         return true;
       }},
  };
  run_script();

  const std::string transcript = fake.stop();
  // Still holding the room: no expect of the scenario failed.
  EXPECT_EQ(fake.exit_status(), 143) << fake.errors();
  std::string hold_all;
  for (int j = 0; j < NUM_JOINTS; j++) hold_all += " " + std::to_string(j) + " 3";
  const std::vector<std::string> expected = {
      // The key path offered the planned pose (at most once in two seconds): every
      // joint holding, no grips, frame 0.
      "RTGHOST 0;3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 0 0 0",
      "GRIP 0;0 0",
      "JOINT 0;" + hold_all,
      "GRIP 0;0 0",
      "JOINT 0; 5 2",
  };
  EXPECT_EQ(lines_without_pings(transcript), all_of(expected)) << "transcript:\n" << transcript;
}

// A room whose NEWGAME pulls with 1e30 and whose turns put fighter 0's bodies at
// 1e10 and give fighter 1's a speed of 1e12: the ghost preview and both turns play
// on, the world within its bound after each, the client still in the room.
TEST_F(OnlineEndToEndTest, AHostileRoomsStatesLeaveTheClientPlaying) {
  FakeGameServer fake;
  ASSERT_TRUE(fake.start("hostile_states")) << fake.errors();

  GameState *g = get_game_state();
  LocalState *local = get_local_state();
  bool turn_seen_running = false;
  // One turn: space sends the plan, the server's turn runs, its states are taken
  // over at its end, and the preview of the next plan runs from them.
  auto turn_to = [&](int frame) {
    return [&, frame](int f) {
      if (f == 0) {
        turn_seen_running = false;
        push_key(SDLK_SPACE);
        return false;
      }
      if (turn_running()) turn_seen_running = true;
      if (!(turn_seen_running && !turn_running() && g->match_frame == frame)) return false;
      EXPECT_EQ(world_bound_fault(), "") << "after the turn to frame " << frame;
      return true;
    };
  };

  script.stages = {
      escape_to_game(),
      connect_to_room("the game connects to the room and goes online", fake.address()),
      {"the room's NEWGAME pulling with 1e30 starts a game whose preview runs",
       [&](int f) {
         if (local->games_started != 1 || local->own_fighter != 0) return false;
         if (f < 20) return false;  // the ghost preview steps the pull
         dVector3 pull;
         dWorldGetGravity(get_world(), pull);
         EXPECT_DOUBLE_EQ(pull[2], -MAX_GRAVITY);
         EXPECT_EQ(world_bound_fault(), "");
         return true;
       }},
      {"the first turn puts fighter 0 at 1e10 and gives fighter 1 a speed of 1e12", turn_to(TURN_FRAMES)},
      {"the second turn runs from there", turn_to(2 * TURN_FRAMES)},
      {"the client plays on in the room",
       [&](int f) {
         if (f < 20) return false;  // the next preview
         EXPECT_EQ(world_bound_fault(), "");
         EXPECT_EQ(g->game_over, 0);
         EXPECT_TRUE(net_is_connected());
         return true;
       }},
  };
  run_script();

  fake.stop();
  // Still holding the room: no expect of the scenario failed.
  EXPECT_EQ(fake.exit_status(), 143) << fake.errors();
}

}  // namespace test_online_e2e
