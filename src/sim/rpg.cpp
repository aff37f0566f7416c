#include "sim/rpg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/game_state.h"
#include "sim/number_lists.h"
#include "sim/world_writes.h"

static RpgRecord rpg_records[RPG_RECORD_COUNT];

// Tables of their own for fighters whose RPG values change their definitions; see
// apply_rpg_to_world_def.
static BodyDef rpg_body_tables[MAX_FIGHTERS][BODY_TABLE_ROWS];
static JointDef rpg_joint_tables[MAX_FIGHTERS][JOINT_TABLE_ROWS];

RpgRecord *get_rpg_record(int fighter) {
  if (fighter < 0 || fighter >= RPG_RECORD_COUNT) return nullptr;
  return &rpg_records[fighter];
}

int set_rpg_record(int fighter, const int values[RPG_VALUE_COUNT]) {
  RpgRecord *r = get_rpg_record(fighter);
  if (!r || !values) return 1;
  r->speed = values[0];
  r->endurance = values[1];
  r->strength = values[2];
  r->x = values[3];
  r->y = values[4];
  r->z = values[5];
  return 0;
}

static int32_t in_range(int value, int high) { return value >= 0 && value <= high ? static_cast<int32_t>(value) : 0; }

void read_rpg_line(const char *payload, RpgRecord *record, RpgRefusal *refusal) {
  if (refusal) *refusal = RpgRefusal{};
  if (!payload || !record) return;
  const char *semicolon = strchr(payload, ';');
  const char *cursor = semicolon ? semicolon + 1 : payload;

  // Line order, which differs from record order.
  int32_t *fields[RPG_VALUE_COUNT] = {&record->x,     &record->y,         &record->z,
                                      &record->speed, &record->endurance, &record->strength};
  int values[RPG_VALUE_COUNT];
  for (int i = 0; i < RPG_VALUE_COUNT; i++) values[i] = *fields[i];
  // Base 0 reads exactly what "%i" reads; a number too large for an int saturates,
  // and the range check drops it.
  for (int &value : values) {
    const char *end = read_saturated_int(cursor, 0, &value);
    if (!end) break;
    cursor = end;
  }

  // clang-format off
  static constexpr struct { const char *name; int32_t high; } ranges[RPG_VALUE_COUNT] = {
    {"x", RPG_MAX_SIZE}, {"y", RPG_MAX_SIZE}, {"z", RPG_MAX_SIZE},
    {"speed", RPG_MAX_FACTOR}, {"endurance", RPG_MAX_ENDURANCE}, {"strength", RPG_MAX_FACTOR},
  };
  // clang-format on
  for (int i = 0; i < RPG_VALUE_COUNT; i++) {
    *fields[i] = in_range(values[i], ranges[i].high);
    if (*fields[i] == values[i] || !refusal) continue;
    const size_t used = strlen(refusal->text);
    snprintf(refusal->text + used, sizeof refusal->text - used, "%s%s %d must lie between 0 and %d",
             refusal->count > 0 ? ", " : "", ranges[i].name, values[i], ranges[i].high);
    refusal->count++;
  }
}

void say_rpg_refusal(const char *reader, int fighter, const RpgRefusal &refusal) {
  if (refusal.count == 0) return;
  fprintf(stderr, "%s: RPG %d: %s; read as 0 (not set)\n", reader, fighter, refusal.text);
}

// The sizes apply only together (apply_rpg_to_world_def): one left unset builds the
// fighter at its mod's own size, and nothing is raised.
static bool sizes_apply(const RpgRecord &r) { return r.x > 0 && r.y > 0 && r.z > 0; }

void say_rpg_raise(const char *reader, int fighter, const RpgRecord &record) {
  if (!sizes_apply(record)) return;
  const struct {
    const char *name;
    int32_t value;
  } sizes[3] = {{"x", record.x}, {"y", record.y}, {"z", record.z}};
  char text[RPG_REFUSAL_SIZE] = "";
  int raised = 0;
  for (const auto &size : sizes) {
    if (size.value >= MIN_RPG_SIZE) continue;
    const size_t used = strlen(text);
    snprintf(text + used, sizeof text - used, "%s%s %d lies below the size floor %d", raised > 0 ? ", " : "",
             size.name, size.value, MIN_RPG_SIZE);
    raised++;
  }
  if (raised > 0) fprintf(stderr, "%s: RPG %d: %s; played at the floor\n", reader, fighter, text);
}

const char *write_rpg_line(int fighter, const RpgRecord *record) {
  static char line[RPG_LINE_SIZE];
  line[0] = '\0';
  if (!record) return line;
  snprintf(line, sizeof line, "RPG %i;%i %i %i %i %i %i\n", fighter, record->x, record->y, record->z,
           record->speed, record->endurance, record->strength);
  return line;
}

void scale_body_definitions(BodyDef *bodies, JointDef *joints, float fx, float fy, float fz) {
  if (!bodies || !joints) return;
  // The built-in fighter scaled: the game's, whoever asked (a script's RPG line too).
  GuestGameWork game_work;
  DefinitionWriter::copy_rows(bodies, body_definition_table, BODY_TABLE_ROWS);
  DefinitionWriter::copy_rows(joints, joint_definition_table, JOINT_TABLE_ROWS);

  // The arms hang from the shoulders: their lengths along x grow with the height
  // factor about the shoulder joints.
  const float left = joint_definition_table[JOINT_L_SHOULDER].pos[0];
  const float right = joint_definition_table[JOINT_R_SHOULDER].pos[0];
  const float radius_factor = std::sqrt(fx);

  for (int j = 0; j < NUM_JOINTS; j++) {
    float pos[3] = {joints[j].pos[0], joints[j].pos[1], joints[j].pos[2]};
    switch (j) {
      case JOINT_NECK:
        pos[2] = (pos[2] - 0.1f) * fz - 0.05f;
        break;
      case JOINT_L_ELBOW:
      case JOINT_L_WRIST:
        pos[0] = left + (pos[0] - left) * fz;
        pos[2] = pos[2] * fz - 0.05f;
        break;
      case JOINT_R_ELBOW:
      case JOINT_R_WRIST:
        pos[0] = right + (pos[0] - right) * fz;
        pos[2] = pos[2] * fz - 0.05f;
        break;
      default:
        pos[2] = pos[2] * fz - 0.05f;
        break;
    }
    pos[1] = (pos[1] - 1.0f) * fy;
    DefinitionWriter::set(&joints[j], joints[j].pos, pos);
    DefinitionWriter::set(&joints[j], joints[j].radius, joints[j].radius * radius_factor);
  }

  for (int b = 0; b < NUM_BODIES; b++) {
    BodyDef &def = bodies[b];
    float pos[3] = {def.pos[0], def.pos[1], def.pos[2]};
    float sides[3] = {def.sides[0], def.sides[1], def.sides[2]};
    const float radius = sides[0];
    const float length = sides[1];
    switch (b) {
      case BODY_HEAD:
        pos[2] = (pos[2] - 0.08f) * fz - 0.05f;
        break;
      case BODY_R_BICEPS:
      case BODY_R_TRICEPS:
      case BODY_L_BICEPS:
      case BODY_L_TRICEPS: {
        const float shoulder = b == BODY_R_BICEPS || b == BODY_R_TRICEPS ? right : left;
        pos[0] = shoulder + (pos[0] - shoulder) * fz;
        pos[2] = pos[2] * fz - 0.05f;
        sides[0] *= fz;
        sides[1] *= fy;
        sides[2] *= fx;
        break;
      }
      case BODY_R_HAND:
      case BODY_L_HAND: {
        const bool is_right = b == BODY_R_HAND;
        const float shoulder = is_right ? right : left;
        pos[0] = shoulder + (pos[0] - shoulder) * fz + (is_right ? 0.05f : -0.05f);
        pos[2] = pos[2] * fz - 0.05f;
        sides[1] *= fy;
        sides[2] *= fx;
        break;
      }
      case BODY_R_FOOT:
      case BODY_L_FOOT:
        // The soles stay on the ground whatever the height.
        pos[2] = pos[2] - 0.05f;
        sides[0] *= fx;
        sides[1] *= fy;
        sides[2] *= fx;
        break;
      default:
        pos[2] = pos[2] * fz - 0.05f;
        sides[0] *= fx;
        sides[1] *= fy;
        sides[2] *= fz;
        break;
    }
    pos[1] = (pos[1] - 1.0f) * fy;
    if (def.shape == SHAPE_CAPSULE) {
      // The whole capsule, caps included, follows the height; the caps themselves
      // follow the width, so the straight part takes up the difference.
      sides[0] = radius * fx;
      sides[1] = std::fmax(0.01f, (length + 2.0f * radius) * fz - 2.0f * radius * fx);
    }
    DefinitionWriter::set(&def, def.pos, pos);
    DefinitionWriter::set(&def, def.sides, sides);
  }
}

void print_body_definitions(const BodyDef *bodies, const JointDef *joints) {
  if (!bodies || !joints) return;
  for (int b = 0; b < NUM_BODIES; b++) {
    const BodyDef &def = bodies[b];
    printf("body %s\n", def.name ? def.name : "");
    printf("sides %.2f %.2f %.2f\n", def.sides[0], def.sides[1], def.sides[2]);
    printf("pos %.2f %.2f %.2f\n", def.pos[0], def.pos[1], def.pos[2]);
  }
  for (int j = 0; j < NUM_JOINTS; j++) {
    const JointDef &def = joints[j];
    printf("joint %s\n", def.name ? def.name : "");
    printf("pos %.2f %.2f %.2f\n", def.pos[0] - 1.0f, def.pos[1], def.pos[2]);
  }
}

static bool has_effect(const RpgRecord &r) {
  return sizes_apply(r) || r.speed >= 1 || r.strength >= 1 || r.endurance >= 1;
}

void rpg_tables_guest_marks(GuestVisit visit) {
  for (auto &table : rpg_body_tables)
    for (BodyDef &row : table) visit(&row.guest_mark, &row, restore_body_definition);
  for (auto &table : rpg_joint_tables)
    for (JointDef &row : table) visit(&row.guest_mark, &row, restore_joint_definition);
}

void apply_rpg_to_world_def(WorldDef *def) {
  if (!def) return;
  // The RPG tables built: the game's own work, whoever asked (a script's new game).
  const GuestGameWork game_work;
  const int n = fighter_count();

  // Only the fighters' own records count. A ghost copy is not sized by records 2
  // and 3 (never sent, so zero) but mirrors its fighter, so it takes its fighter's
  // tables below.
  for (int i = 0; i < n; i++) {
    const RpgRecord &r = rpg_records[i];
    if (!has_effect(r)) continue;
    // Slots may share one table (the default world has one for all four), and
    // changing it in place would resize the other fighter too, apply a strength
    // factor twice, or alter the default world for later games without RPG. So each
    // changed fighter works on a table of its own.
    BodyDef *bodies = rpg_body_tables[i];
    JointDef *joints = rpg_joint_tables[i];
    if (def->bodies[i] != bodies)
      DefinitionWriter::copy_rows(bodies, def->bodies[i] ? def->bodies[i] : body_definition_table, BODY_TABLE_ROWS);
    if (def->joints[i] != joints)
      DefinitionWriter::copy_rows(joints, def->joints[i] ? def->joints[i] : joint_definition_table, JOINT_TABLE_ROWS);
    def->bodies[i] = bodies;
    def->joints[i] = joints;

    if (sizes_apply(r)) {
      const auto factor = [](int32_t size) { return std::max(size, MIN_RPG_SIZE) / 100.0f; };
      scale_body_definitions(bodies, joints, factor(r.x), factor(r.y), factor(r.z));
    }
    for (int j = 0; j < NUM_JOINTS; j++) {
      if (r.strength >= 1) joints[j].strength *= r.strength / 100.0f;
      if (r.speed >= 1) joints[j].velocity *= r.speed / 100.0f;
      if (r.endurance >= 1) joints[j].dm_threshold = r.endurance;
    }
  }
  for (int j = 0; j < n; j++) {
    def->bodies[n + j] = def->bodies[j];
    def->joints[n + j] = def->joints[j];
  }
}

void joint_states_to_text(const int states[NUM_JOINTS], int grip0, int grip1, char out[JOINT_TEXT_SIZE]) {
  if (!states || !out) return;
  for (int j = 0; j < NUM_JOINTS; j++) {
    switch (states[j]) {
      case MOTOR_FWD: out[j] = 'f'; break;
      case MOTOR_BACK: out[j] = 'b'; break;
      case MOTOR_HOLD: out[j] = 'h'; break;
      default: out[j] = 'r'; break;
    }
  }
  out[NUM_JOINTS] = grip0 == 1 ? '+' : '-';
  out[NUM_JOINTS + 1] = grip1 == 1 ? '+' : '-';
  out[NUM_JOINTS + 2] = '\0';
}

static int grip_from_char(char c) { return c == '+' ? 1 : c == '-' ? 2 : 0; }

void joint_states_from_text(int states[NUM_JOINTS], int *grip0_out, int *grip1_out, const char *text) {
  // Copy up to the terminator only: a short text must not be read past its end.
  char padded[JOINT_TEXT_SIZE] = {};
  if (text) {
    for (int i = 0; i < JOINT_TEXT_SIZE - 1 && text[i]; i++) padded[i] = text[i];
  }
  if (states) {
    for (int j = 0; j < NUM_JOINTS; j++) {
      switch (padded[j]) {
        case 'f': states[j] = MOTOR_FWD; break;
        case 'b': states[j] = MOTOR_BACK; break;
        case 'h': states[j] = MOTOR_HOLD; break;
        case 'r': states[j] = MOTOR_RELAX; break;
        default: states[j] = MOTOR_NONE; break;
      }
    }
  }
  if (grip0_out) *grip0_out = grip_from_char(padded[NUM_JOINTS]);
  if (grip1_out) *grip1_out = grip_from_char(padded[NUM_JOINTS + 1]);
}
