// The scripted matches behind every replay of the set and the files made from them.
// Every match is computed from fixed moves, so two runs write the same files.
#include "replay_set.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "files/replay_file.h"
#include "keyframes/keyframes.h"
#include "scripted_match.h"
#include "sim/breaks.h"
#include "sim/game_state.h"
#include "sim/grips.h"
#include "sim/joints.h"
#include "sim/records.h"
#include "sim/rpg.h"
#include "sim/rule_lines.h"
#include "sim/rules.h"
#include "sim/server_lines.h"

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

// Long enough for the far hinges' ball to swing down into the fighters.
void far_hinges_rules(RuleSet *r) { r->matchframes = 250; }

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

// A copy of a text file, each line (with its line feed) handed to put, which
// writes what it keeps of it; false when a file does not open or a write fails.
bool copy_lines(const std::string &in_path, const std::string &out_path, bool (*put)(const char *line, FILE *out)) {
  FILE *in = fopen(in_path.c_str(), "rb");
  FILE *out = fopen(out_path.c_str(), "wb");
  bool ok = in && out;
  char line[4096];
  while (ok && fgets(line, sizeof line, in)) ok = put(line, out);
  if (in) fclose(in);
  if (out && fclose(out) != 0) ok = false;
  return ok;
}

// A copy of a file without its VERSION line (such a file plays as version 10).
bool drop_version_line(const std::string &in_path, const std::string &out_path) {
  return copy_lines(in_path, out_path, [](const char *line, FILE *out) {
    return strncmp(line, "VERSION ", 8) == 0 || fputs(line, out) >= 0;
  });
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

// A copy in which every POS line stands all the fighter's bodies on one point (each
// value finite and in range): at every recorded frame both fighters are pushed
// wholly into each other, the most contacts a world of two fighters can hold.
bool stack_on_one_point(const std::string &in_path, const std::string &out_path) {
  return copy_lines(in_path, out_path, [](const char *line, FILE *out) {
    const char *semicolon = strncmp(line, "POS ", 4) == 0 ? strchr(line, ';') : nullptr;
    if (!semicolon) return fputs(line, out) >= 0;
    const size_t head = static_cast<size_t>(semicolon + 1 - line);
    bool ok = fwrite(line, 1, head, out) == head;
    for (int b = 0; ok && b < NUM_BODIES; b++) ok = fputs(" 1.00000000 0.00000000 1.00000000", out) >= 0;
    return ok && fputc('\n', out) != EOF;
  });
}

// A short match for the one-point fixture: four recorded turns.
void one_point_rules(RuleSet *r) { r->matchframes = 40; }

// A match written to a temporary name, made into path by transform, the temporary
// file removed.
bool write_transformed(const std::string &path, const MatchScript &script, const char *author,
                       bool (*transform)(const std::string &, const std::string &)) {
  const std::string temporary = path + ".tmp";
  const bool ok = write_match(temporary, script, author) && transform(temporary, path);
  return remove(temporary.c_str()) == 0 && ok;
}

}  // namespace

int write_replay_set(const char *replay_dir, const char *fixture_dir, void (*written)(const char *path)) {
  const std::string replays = replay_dir;
  const std::string fixtures = fixture_dir;
  // The shipped replays show their author to players ("kelm vs ziz by ..."): the
  // game's name. The fixtures are the tests' own.
  const char *game = "Kelmorad";
  const char *author = "make_replays";
  const MatchScript demo{"", demo_rules, plan_strikes, nullptr};
  const MatchScript shop{"", shop_rules, plan_stand, nullptr};
  const MatchScript breaks{"", breaks_rules, plan_breaks, camera_every_40};
  const MatchScript objects{"dynamic_objects.kmm", objects_rules, plan_strikes, nullptr};
  const MatchScript far_hinges{"far_hinges.kmm", far_hinges_rules, plan_strikes, nullptr};
  const MatchScript plain{"", short_rules, plan_strikes, nullptr};
  const MatchScript rpg{"", rpg_rules, plan_strikes, nullptr};
  const MatchScript one_point{"", one_point_rules, plan_strikes, nullptr};

  // In order: the packed fixture and the corrupt one are made from files before them.
  struct Made {
    std::string path;
    std::function<bool(const std::string &path)> make;
  };
  const std::string text_twin = fixtures + "/breaks_emote_cam.rpl";
  const std::string packed_twin = fixtures + "/breaks_emote_cam_packed.rpl";
  const Made set[] = {
      {replays + "/demo.rpl", [&](const std::string &p) { return write_match(p, demo, game); }},
      {replays + "/system/kelmshop.rpl", [&](const std::string &p) { return write_match(p, shop, game); }},
      {text_twin, [&](const std::string &p) { return write_match(p, breaks, author); }},
      {packed_twin, [&](const std::string &p) { return pack_replay_file(text_twin.c_str(), p.c_str()) == 0; }},
      {fixtures + "/dynamic_objects.rpl", [&](const std::string &p) { return write_match(p, objects, author); }},
      {fixtures + "/far_hinges.rpl", [&](const std::string &p) { return write_match(p, far_hinges, author); }},
      {fixtures + "/no_version.rpl",
       [&](const std::string &p) { return write_transformed(p, plain, author, drop_version_line); }},
      {fixtures + "/rpg_engage.rpl", [&](const std::string &p) { return write_match(p, rpg, author); }},
      {fixtures + "/corrupt.rpl", [&](const std::string &p) { return corrupt_third_block(packed_twin, p); }},
      {fixtures + "/one_point.rpl",
       [&](const std::string &p) { return write_transformed(p, one_point, author, stack_on_one_point); }},
  };
  for (const Made &m : set) {
    if (!m.make(m.path)) {
      fprintf(stderr, "make_replays: %s was not written\n", m.path.c_str());
      return 1;
    }
    if (written) written(m.path.c_str());
  }
  return 0;
}

bool lay_out_replay_set_mods(const char *source_dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories("data/mod", ec);
  bool copied = !ec;
  for (const char *folder : {"data/mod", "tests/replays/mods"}) {
    for (const fs::directory_entry &mod : fs::directory_iterator(fs::path(source_dir) / folder, ec)) {
      if (mod.path().extension() != ".kmm") continue;
      std::error_code copy_ec;
      fs::copy_file(mod.path(), fs::path("data/mod") / mod.path().filename(), fs::copy_options::overwrite_existing,
                    copy_ec);
      copied = copied && !copy_ec;
    }
    copied = copied && !ec;
  }
  return copied;
}
