// Plays scripted offline matches headless and writes them with the game's own
// replay writer: the demo and the shop scene shipped in data/replay/, and the replay
// fixtures of the tests (tests/replays/, see its README). Every match is computed
// from fixed moves, so two runs write the same files.
//
//   make_replays <source dir> <replay dir> <fixture dir>
//
// Runs with the source directory as its working directory, where data/mod holds
// the mods the fixtures use; the output directories must exist.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/replay_file.h"
#include "keyframes/keyframes.h"
#include "scripted_match.h"
#include "sim/breaks.h"
#include "sim/game_state.h"
#include "sim/grips.h"
#include "sim/joints.h"
#include "sim/ode_setup.h"
#include "sim/records.h"
#include "sim/rpg.h"
#include "sim/rule_lines.h"
#include "sim/rules.h"
#include "sim/server_lines.h"
#include "sim/world.h"

namespace {

// Joints swing into each other in a fixed pattern; the left hands grab and let go.
int strike_state(int turn, int fighter, int joint) { return 1 + (turn * 7 + joint * 3 + fighter * 5) % 4; }

void plan_strikes(int turn) {
  for (int f = 0; f < MAX_FIGHTERS; f++) {
    for (int j = 0; j < NUM_JOINTS; j++) set_joint_state(f, j, strike_state(turn, f, j));
    if (turn % 3 == 0) set_grip(f, BODY_L_HAND, GRIP_GRAB);
    if (turn % 3 == 2) set_grip(f, BODY_L_HAND, GRIP_RELEASE);
  }
}

// The demo: strikes with dismemberment and fracture on and low thresholds, so that
// limbs come off.
void demo_rules(RuleSet *r) {
  r->matchframes = 300;
  r->flags = RULE_FLAG_DISMEMBERMENT | RULE_FLAG_FRACTURE;
  r->dismemberthreshold = 60;
  r->fracturethreshold = 40;
}

// The shop scene: both fighters hold every joint and stand.
void shop_rules(RuleSet *r) { r->matchframes = 50; }
void plan_stand(int) {
  set_all_joint_states(0, MOTOR_HOLD);
  set_all_joint_states(1, MOTOR_HOLD);
}

// Grips on both hands, a dismemberment and a fracture on planned turns, a shout,
// and camera keyframes every 40 frames.
void breaks_rules(RuleSet *r) {
  r->matchframes = 120;
  r->flags = RULE_FLAG_DISMEMBERMENT | RULE_FLAG_FRACTURE;
}
void plan_breaks(int turn) {
  plan_strikes(turn);
  if (turn == 2) {
    set_grip(0, BODY_L_HAND, GRIP_GRAB);
    set_grip(0, BODY_R_HAND, GRIP_GRAB);
  }
  if (turn == 3) show_player_emote(0, "kiai!", 5);
  if (turn == 4) break_joint(1, 4, 1);
  if (turn == 6) break_joint(0, 10, 2);
}
void camera_every_40(int frame) {
  if (frame % 40 != 0) return;
  const float target[3] = {0.0f, 0.5f + 0.01f * static_cast<float>(frame), 1.0f};
  const float eye[3] = {3.0f, -2.0f, 2.0f + 0.005f * static_cast<float>(frame)};
  set_camera_keyframe(frame, target, eye);
}

void objects_rules(RuleSet *r) { r->matchframes = 100; }

void short_rules(RuleSet *r) { r->matchframes = 60; }

// RPG sizes and strengths for both fighters, and explicit start placements.
void rpg_rules(RuleSet *r) {
  r->matchframes = 80;
  r->rpg = 1;
  const int kelm[RPG_VALUE_COUNT] = {150, 400, 120, 110, 100, 95};   // speed endurance strength x y z
  const int ziz[RPG_VALUE_COUNT] = {90, 600, 140, 95, 100, 110};
  set_rpg_record(0, kelm);
  set_rpg_record(1, ziz);
  parse_engage_line("0.000000 -0.200000 0.000000 0 0 0", 0, r);
  parse_engage_line("0.300000 1.100000 0.000000 0 0 180", 1, r);
}

struct Job {
  const char *path;  // under the replay dir (replay/) or the fixture dir (fixtures/)
  MatchScript script;
  const char *author;
};

bool write_match(const std::string &path, const MatchScript &script, const char *author) {
  clear_camera_keyframes();
  if (play_scripted_match(script) < 0) {
    fprintf(stderr, "make_replays: the match for %s did not end\n", path.c_str());
    return false;
  }
  set_replay_author(author);
  set_fight_name("kelm vs ziz");
  return write_replay(path.c_str(), 0) == 0;
}

// A copy of a file without its VERSION line (such a file plays as version 10).
bool drop_version_line(const std::string &in_path, const std::string &out_path) {
  FILE *in = fopen(in_path.c_str(), "rb");
  FILE *out = fopen(out_path.c_str(), "wb");
  bool ok = in && out;
  char line[4096];
  while (ok && fgets(line, sizeof line, in)) {
    if (strncmp(line, "VERSION ", 8) != 0) ok = fputs(line, out) >= 0;
  }
  if (in) fclose(in);
  if (out && fclose(out) != 0) ok = false;
  return ok;
}

// A copy whose third block announces -5 words: a count no reader may trust.
bool corrupt_third_block(const std::string &in_path, const std::string &out_path) {
  FILE *in = fopen(in_path.c_str(), "rb");
  if (!in) return false;
  std::string bytes;
  char chunk[1 << 14];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, in)) > 0) bytes.append(chunk, n);
  fclose(in);
  size_t at = 0;
  for (int block = 0; block < 3; block++) {
    at = bytes.find("P_", at);
    if (at == std::string::npos) return false;
    at = bytes.find('\0', at);
    if (at == std::string::npos) return false;
    at++;
  }
  const int32_t bad = -5;
  for (int i = 0; i < 4; i++) bytes[at + i] = static_cast<char>((static_cast<uint32_t>(bad) >> (8 * i)) & 0xff);
  FILE *out = fopen(out_path.c_str(), "wb");
  if (!out) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (fclose(out) != 0) ok = false;
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: make_replays <source dir> <replay dir> <fixture dir>\n");
    return 2;
  }
  const std::string replay_dir = argv[2];
  const std::string fixture_dir = argv[3];
  if (chdir(argv[1]) != 0) {
    fprintf(stderr, "make_replays: cannot enter %s\n", argv[1]);
    return 1;
  }
  ode_startup();
  init_game_state();
  install_headless_hooks();

  // The shipped replays show their author to players ("kelm vs ziz by ..."): the
  // game's name. The fixtures are the tests' own.
  const char *game = "Kelmorad";
  const char *author = "make_replays";
  const MatchScript demo{"", demo_rules, plan_strikes, nullptr};
  const MatchScript shop{"", shop_rules, plan_stand, nullptr};
  const MatchScript breaks{"", breaks_rules, plan_breaks, camera_every_40};
  const MatchScript objects{"dynamic_objects.kmm", objects_rules, plan_strikes, nullptr};
  const MatchScript plain{"", short_rules, plan_strikes, nullptr};
  const MatchScript rpg{"", rpg_rules, plan_strikes, nullptr};

  bool ok = write_match(replay_dir + "/demo.rpl", demo, game) &&
            write_match(replay_dir + "/system/kelmshop.rpl", shop, game) &&
            write_match(fixture_dir + "/breaks_emote_cam.rpl", breaks, author) &&
            pack_replay_file((fixture_dir + "/breaks_emote_cam.rpl").c_str(),
                             (fixture_dir + "/breaks_emote_cam_packed.rpl").c_str()) == 0 &&
            write_match(fixture_dir + "/dynamic_objects.rpl", objects, author) &&
            write_match(fixture_dir + "/no_version.tmp", plain, author) &&
            drop_version_line(fixture_dir + "/no_version.tmp", fixture_dir + "/no_version.rpl") &&
            remove((fixture_dir + "/no_version.tmp").c_str()) == 0 &&
            write_match(fixture_dir + "/rpg_engage.rpl", rpg, author) &&
            corrupt_third_block(fixture_dir + "/breaks_emote_cam_packed.rpl", fixture_dir + "/corrupt.rpl");

  destroy_world();
  free_game_state();
  ode_shutdown();
  if (!ok) {
    fprintf(stderr, "make_replays: failed\n");
    return 1;
  }
  return 0;
}
