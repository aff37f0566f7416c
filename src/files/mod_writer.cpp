// The mod writers. Their output is read back by the mod reader (the editor saves
// and reloads after every change), so the statement order matters: objects come
// before the object joints that name them, and a trigger block starts with
// trig_id, which clears what follows it.
#include "files/mod_writer.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "files/mod_reader.h"
#include "sim/file_policy.h"
#include "sim/game_state.h"
#include "sim/rules.h"
#include "sim/temp_file.h"
#include "sim/util.h"
#include "sim/world_writes.h"

namespace {

// 180 / pi. The definitions hold rotations in radians and the text carries degrees, so 1.5708 is
// written as 90.00.
constexpr double RADIANS_TO_DEGREES = 57.29577951308232;
// A ground_friction of exactly this value gets no friction line. 10000 is exact in a float, so the
// != tests against it are reliable.
constexpr float WORLD_FRICTION_UNSET = 10000.0f;
constexpr int FIRST_STATIC_OBJECT = 17;  // index of object 18: save_mod makes it static

// One file being written: a temporary file beside the target and the first error.
struct ModOut {
  // Open from a successful begin_write until end_write. A writer that leaves between the two would
  // skip the close and the renaming.
  FileReplace file;
  int error;  // errno of the first failed write, 0 while all went well
  // Kept in the record because save_mod and export_mod_changes name the file again at the end,
  // when the name built in begin_mod_file is out of reach.
  char target[MOD_WRITE_PATH_SIZE];
};

// The attribute makes the compiler check the values against the format as it does for printf:
// parameter 2 is the format and the values start at 3.
void put(ModOut *out, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Errors stick: after the first failure every later call returns at once. The writers can
// therefore chain calls without testing each one, and end_write looks at the result once.
void put(ModOut *out, const char *format, ...) {
  if (out->error) return;
  va_list args;
  va_start(args, format);
  int result = vfprintf(out->file.file, format, args);
  va_end(args);
  // Falls back to EIO when errno is 0, because an error of 0 would count as success and let
  // end_write put a damaged file in place.
  if (result < 0) out->error = errno ? errno : EIO;
}

// Opens the temporary file for target, as guest names it. false after "Unable to
// open %s %s" with report_name (the name the caller shows) when the name is too
// long, refused, or the file cannot be created.
bool begin_write(ModOut *out, FileGuest guest, const char *target, const char *report_name) {
  // The callers declare their ModOut uninitialised, and put reads this field before every write,
  // so it has to be cleared here first.
  out->error = 0;
  // A cut name would be another file's name.
  if (snprintf(out->target, sizeof out->target, "%s", target) >= static_cast<int>(sizeof out->target)) {
    mod_error("Unable to open %s %s\n", report_name, strerror(ENAMETOOLONG));
    return false;
  }
  // On failure no file is open and the message is already out, so a caller must return without
  // calling end_write.
  if (!file_replace_begin(&out->file, guest, out->target)) {
    mod_error("Unable to open %s %s\n", report_name, strerror(errno));
    return false;
  }
  return true;
}

// Closes, then puts the file in place. 0, or 1 after "Unable to write %s %s" with
// the temporary file removed and the old target untouched.
int end_write(ModOut *out, const char *report_name) {
  // The second argument says whether all writes went well; with false the target is not replaced.
  // The first write error is reported in preference to what the close returns, as it is nearer the
  // cause.
  const int error = file_replace_end(&out->file, out->error == 0);
  if (out->error || error) {
    mod_error("Unable to write %s %s\n", report_name, strerror(out->error ? out->error : error));
    return 1;
  }
  return 0;
}

double degrees(double radians) { return radians * RADIANS_TO_DEGREES; }

// Exact comparison without a tolerance: 0.501 against 0.5 counts as a change although both print
// as 0.50.
bool same3(const float a[3], const float b[3]) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// How a writer shows a trigger block.
struct TriggerStyle {
  // Matches the depth of the enclosing block: three spaces under an object, six under a body or
  // joint.
  const char *indent;
  bool two_decimal_colour;  // "%.2f" instead of "%.8f"
  // When set, a trig_sound of 0 or less leaves no line; when clear, any value is written, 0
  // included.
  bool sound_only_positive;
};

// A trig_id of 0 means that the part has no trigger, and nothing is written for it. The caller
// must have written the owner's own line first, since these lines do not name their owner.
void put_trigger(ModOut *out, const TriggerDef &t, const TriggerStyle &style) {
  if (t.trig_id == 0) return;
  const char *in = style.indent;
  put(out, "%strig_id %i\n", in, t.trig_id);
  put(out, "%strig_mask %i\n", in, t.trig_mask);
  put(out, "%strig_action %i\n", in, t.trig_action);
  if (t.colour_set) {
    const float *c = t.trig_color;
    if (style.two_decimal_colour) {
      put(out, "%strig_color %.2f %.2f %.2f %.2f\n", in, c[0], c[1], c[2], c[3]);
    } else {
      put(out, "%strig_color %.8f %.8f %.8f %.8f\n", in, c[0], c[1], c[2], c[3]);
    }
  }
  if (!style.sound_only_positive || t.trig_sound > 0) put(out, "%strig_sound %i\n", in, t.trig_sound);
}

// The mod language says "cylinder" for a capsule. A shape outside the three gives null, and the
// callers then leave the shape line out.
const char *shape_line(int shape) {
  switch (shape) {
    case SHAPE_BOX:
      return "shape box";
    case SHAPE_SPHERE:
      return "shape sphere";
    case SHAPE_CAPSULE:
      return "shape cylinder";
    default:
      return nullptr;
  }
}

// The file name of save_mod and export_mod_changes: ".kmm" appended unless the
// path holds it anywhere.
const char *mod_file_name(const char *path) {
  // "duel" becomes "duel.kmm", while "duel.kmm.bak" stays as it is because the search is not
  // limited to the end. The path goes through "%s" so that a percent sign in it is not taken as a
  // format.
  return strstr(path, ".kmm") ? format_message("%s", path) : format_message("%s.kmm", path);
}

// Writes the rules as text, one indented line each under a bare "gamerule" line. line_end lets
// export_rules end its lines with CR LF and the mod files with a plain newline.
void put_rules(ModOut *out, const RuleSet *rules, const char *line_end) {
  put(out, "gamerule%s", line_end);
  // Starts at 1, so row 0 of the table is not written, and stops at the first row without a name.
  // The table must keep such a row at its end.
  for (int i = 1; rule_table[i].name; i++) {
    put(out, "   %s %s%s", rule_table[i].name, get_rule_text(rule_table[i].name, rules), line_end);
  }
}

// ---- save_mod and export_mod_changes share their head ----

void fix_mod_rules() { apply_saved_rule_defaults(get_mod_rules()); }

void put_mod_head(ModOut *out, const WorldDef *def) {
  put(out, "#!/usr/bin/kelmorad\n");
  put(out, "version %i\n", get_local_state()->mod_version);
  const char *message = get_mod_reader_state()->message;
  // An empty message gets no line.
  if (message[0]) put(out, "message %s\n", message);
  put_rules(out, get_mod_rules(), "\n");
  if (def->ground_friction != WORLD_FRICTION_UNSET) put(out, "friction %f\n", def->ground_friction);
}

// The head both share: the live definition for a null one, the mod rules fixed,
// the file begun under its name (FILE_GAME_ITSELF) and the mod's head written.
// False when the file does not open (reported by begin_write).
bool begin_mod_file(ModOut *out, WorldDef **def, const char *path) {
  // def is a pointer to the caller's pointer, so a null def given to save_mod is replaced there
  // too and its loops run over the live definition.
  if (!*def) *def = get_world_def();
  // Done before the file is opened, so the mod rules stay changed even when opening fails, and
  // before put_mod_head, which prints them.
  fix_mod_rules();
  // A null path counts as empty and so yields the name ".kmm".
  const char *name = mod_file_name(path ? path : "");
  if (!begin_write(out, FILE_GAME_ITSELF, name, name)) return false;
  put_mod_head(out, *def);
  return true;
}

// Prints every value of one object slot. The object is not const because a late slot has its flag
// changed on the way. Slot i is object i + 1 in the text.
void put_saved_object(ModOut *out, int i, EnvObjectDef *o) {
  put(out, "env_obj %d\n", i + 1);
  if (const char *shape = shape_line(o->shape)) put(out, "   %s\n", shape);
  put(out, "   pos %.2f %.2f %.2f\n", o->pos[0], o->pos[1], o->pos[2]);
  put(out, "   mass %.4f\n", o->mass.get());
  put(out, "   color %.8f %.8f %.8f %.8f\n", o->color[0], o->color[1], o->color[2], o->color[3]);
  put(out, "   visible %i\n", o->visible.get());
  put(out, "   rot %.2f %.2f %.2f\n", degrees(o->rot[0]), degrees(o->rot[1]), degrees(o->rot[2]));
  put(out, "   sides %.2f %.2f %.2f\n", o->sides[0], o->sides[1], o->sides[2]);
  put(out, "   force %.2f %.2f %.2f\n", o->force[0], o->force[1], o->force[2]);
  // No frames means no thrust, whatever the vector holds.
  if (o->thrust_frames) {
    put(out, "   thrust %i %.2f %.2f %.2f\n", o->thrust_frames, o->thrust[0], o->thrust[1], o->thrust[2]);
  }
  // Only objects 1..17 can be joined and replayed; the rest stand still.
  if (i >= FIRST_STATIC_OBJECT) DefinitionWriter::set(o, o->flag, o->flag | FLAG_STATIC);
  // Read after the flag may have been changed: object 18 (i = 17) is printed with the static bit,
  // object 17 (i = 16) with its flag as it was.
  put(out, "   flag %d\n", o->flag.get());
  put(out, "   bounce %f\n", o->bounce.get());
  put(out, "   friction %.2f\n", o->friction);
  put_trigger(out, o->trigger, {"   ", false, false});
}

bool is_hand(int body) { return body == BODY_R_HAND || body == BODY_L_HAND; }

// How a full (not changed-only) object joint, body or joint block is printed:
// save_mod with two decimals, export_world with six and CRLF ends. One writer per
// block serves both so the two files cannot drift apart; the flag, trigger and
// point lines of a body or joint end in a plain newline in both formats.
struct PartStyle {
  int precision;          // decimals of every real value
  int density_precision;  // save_mod keeps density finer than the rest
  const char *eol;
  bool alt_sides;         // save_mod writes a hand's grip size
};

// clang-format off
constexpr PartStyle SAVED_PART = {2, 4, "\n",   true};
// No alt_sides here, so export_world gives a hand only its ordinary sides.
constexpr PartStyle WORLD_PART = {6, 6, "\r\n", false};
// clang-format on

// key carries its indent.
void put_triple(ModOut *out, const char *key, double x, double y, double z, const PartStyle &s) {
  // Each %.*f takes its number of decimals from the int before the value: 0.25 is written as 0.25
  // with precision 2 and as 0.250000 with precision 6.
  put(out, "%s %.*f %.*f %.*f%s", key, s.precision, x, s.precision, y, s.precision, z, s.eol);
}

void put_real(ModOut *out, const char *key, double value, const PartStyle &s) {
  put(out, "%s %.*f%s", key, s.precision, value, s.eol);
}

// Joints and the objects they connect are numbered from 1 in the text and from 0 in memory: slot 0
// joining objects 2 and 4 is written as "env_obj_joint 1 3 5".
void put_full_env_joint(ModOut *out, int i, const EnvJointDef &j, const PartStyle &s) {
  put(out, "env_obj_joint %i %i %i%s", i + 1, j.obj_a + 1, j.obj_b + 1, s.eol);
  put_triple(out, "   pos", j.pos[0], j.pos[1], j.pos[2], s);
  put_triple(out, "   axis", j.axis[0], j.axis[1], j.axis[2], s);
  // The high end comes before the low one, here and in the other writers of a range.
  put(out, "   range %.*f %.*f%s", s.precision, j.range_high, s.precision, j.range_low, s.eol);
  put_real(out, "   strength", j.strength, s);
  put_real(out, "   velocity", j.velocity, s);
  put(out, "   visible %i%s", j.visible, s.eol);
}

// index is the part's row in body_definition_table, and the name from that row is what identifies
// the part in the text. The array handed in must therefore be in table order.
void put_full_body(ModOut *out, int index, const BodyDef &b, const PartStyle &s) {
  put(out, "   body %s%s", body_definition_table[index].name, s.eol);
  put_triple(out, "      sides", b.sides[0], b.sides[1], b.sides[2], s);
  if (s.alt_sides && is_hand(index)) {
    put_triple(out, "      alt_sides", b.alt_sides[0], b.alt_sides[1], b.alt_sides[2], s);
  }
  put_triple(out, "      pos", b.pos[0], b.pos[1], b.pos[2], s);
  put_triple(out, "      rot", degrees(b.rot[0]), degrees(b.rot[1]), degrees(b.rot[2]), s);
  // Two decimals would turn a density of 0.0125 into 0.01; the separate precision keeps all four
  // digits in a saved mod.
  put(out, "      density %.*f%s", s.density_precision, b.density, s.eol);
  put_triple(out, "      force", b.force[0], b.force[1], b.force[2], s);
  if (b.thrust_frames) {
    put(out, "      thrust %i %.*f %.*f %.*f%s", b.thrust_frames, s.precision, b.thrust[0], s.precision, b.thrust[1],
        s.precision, b.thrust[2], s.eol);
  }
  put(out, "      flag %d\n", b.flag);
  put_trigger(out, b.trigger, {"      ", false, false});
  put(out, "      point_hit %d\n", b.point_hit);
}

// The joint counterpart of put_full_body, with names from joint_definition_table. The threshold is
// an integer, so the style's precision does not touch it.
void put_full_joint(ModOut *out, int index, const JointDef &j, const PartStyle &s) {
  put(out, "   joint %s%s", joint_definition_table[index].name, s.eol);
  put_real(out, "      radius", j.radius, s);
  put_triple(out, "      pos", j.pos[0], j.pos[1], j.pos[2], s);
  put_triple(out, "      axis", j.axis[0], j.axis[1], j.axis[2], s);
  put(out, "      range %.*f %.*f%s", s.precision, j.range_high, s.precision, j.range_low, s.eol);
  put_real(out, "      strength", j.strength, s);
  put_real(out, "      velocity", j.velocity, s);
  put(out, "      dm_threshold %i%s", j.dm_threshold, s.eol);
  put_trigger(out, j.trigger, {"      ", false, false});
  put(out, "      point_hit %d\n", j.point_hit);
  put(out, "      point_dm %d\n", j.point_dm);
}

// ---- export_mod_changes ----

void put_changed_object(ModOut *out, int i, const EnvObjectDef &o) {
  // Objects have no base rows to compare with, so the tests below use literal defaults: position 0
  // 0 0.25, colour 0 1 0 1, sides of 0.5. Values without a test, such as rot, force and flag, are
  // written even when they are zero.
  put(out, "env_obj %d\n", i + 1);
  if (const char *shape = shape_line(o.shape)) put(out, "   %s\n", shape);
  if (o.pos[0] != 0 || o.pos[1] != 0 || o.pos[2] != 0.25) {
    put(out, "   pos %.2f %.2f %.2f\n", o.pos[0], o.pos[1], o.pos[2]);
  }
  if (o.mass != 0.1) put(out, "   mass %.4f\n", o.mass.get());
  if (o.color[0] != 0 || o.color[1] != 1 || o.color[2] != 0 || o.color[3] != 1) {
    put(out, "   color %.2f %.2f %.2f %.2f\n", o.color[0], o.color[1], o.color[2], o.color[3]);
  }
  // Visible is the default, so only a hidden object gets the line.
  if (o.visible == 0) put(out, "   visible %i\n", o.visible.get());
  put(out, "   rot %.2f %.2f %.2f\n", degrees(o.rot[0]), degrees(o.rot[1]), degrees(o.rot[2]));
  if (o.sides[0] != 0.5 || o.sides[1] != 0.5 || o.sides[2] != 0.5) {
    put(out, "   sides %.2f %.2f %.2f\n", o.sides[0], o.sides[1], o.sides[2]);
  }
  put(out, "   force %.2f %.2f %.2f\n", o.force[0], o.force[1], o.force[2]);
  if (o.thrust_frames) {
    put(out, "   thrust %i %.2f %.2f %.2f\n", o.thrust_frames, o.thrust[0], o.thrust[1], o.thrust[2]);
  }
  put(out, "   flag %d\n", o.flag.get());
  put(out, "   bounce %f\n", o.bounce.get());
  put(out, "   friction %.2f\n", o.friction);
  put_trigger(out, o.trigger, {"   ", true, true});
}

// The defaults of an object joint are all zero, so a line appears only for a value that is not.
// The first line is always needed, as it names the joint and its two objects.
void put_changed_env_joint(ModOut *out, int i, const EnvJointDef &j) {
  put(out, "env_obj_joint %i %i %i\n", i + 1, j.obj_a + 1, j.obj_b + 1);
  if (j.pos[0] != 0 || j.pos[1] != 0 || j.pos[2] != 0)
    put(out, "   pos %.2f %.2f %.2f\n", j.pos[0], j.pos[1], j.pos[2]);
  if (j.axis[0] != 0 || j.axis[1] != 0 || j.axis[2] != 0) {
    put(out, "   axis %.2f %.2f %.2f\n", j.axis[0], j.axis[1], j.axis[2]);
  }
  // One line carries both ends, so a single end different from 0 writes the pair: a high of 1.5
  // and a low of 0 give "range 1.50 0.00".
  if (j.range_high != 0 || j.range_low != 0) put(out, "   range %.2f %.2f\n", j.range_high, j.range_low);
  if (j.strength != 0) put(out, "   strength %.2f\n", j.strength);
  if (j.velocity != 0) put(out, "   velocity %.2f\n", j.velocity);
  if (j.visible != 0) put(out, "   visible %i\n", j.visible);
}

// Decides whether a body gets a block at all; put_changed_body then picks the lines inside it. A
// field tested there but not here would not bring a block about by itself.
bool body_changed(const BodyDef &b, const BodyDef &base) {
  return !same3(b.alt_sides, base.alt_sides) || b.density != base.density || b.flag != base.flag ||
         b.ground != base.ground || !same3(b.force, base.force) || !same3(b.pos, base.pos) ||
         !same3(b.rot, base.rot) || !same3(b.sides, base.sides) || b.thrust_frames != base.thrust_frames ||
         b.trigger.trig_id != base.trigger.trig_id || b.point_hit != base.point_hit;
}

void put_changed_body(ModOut *out, int index, const BodyDef &b, const BodyDef &base) {
  put(out, "   body %s\n", body_definition_table[index].name);
  if (!same3(b.sides, base.sides))
    put(out, "      sides %.2f %.2f %.2f\n", b.sides[0], b.sides[1], b.sides[2]);
  if (is_hand(index) && !same3(b.alt_sides, base.alt_sides)) {
    put(out, "      alt_sides %.2f %.2f %.2f\n", b.alt_sides[0], b.alt_sides[1], b.alt_sides[2]);
  }
  // Written for every body that has a block, even when only another value, say its density, has
  // changed.
  put(out, "      pos %.2f %.2f %.2f\n", b.pos[0], b.pos[1], b.pos[2]);
  if (!same3(b.rot, base.rot)) {
    put(out, "      rot %.2f %.2f %.2f\n", degrees(b.rot[0]), degrees(b.rot[1]), degrees(b.rot[2]));
  }
  if (b.density != base.density) put(out, "      density %.4f\n", b.density);
  if (!same3(b.force, base.force))
    put(out, "      force %.2f %.2f %.2f\n", b.force[0], b.force[1], b.force[2]);
  // Depends on the frames alone and not on the base row, and keeps six decimals where the
  // neighbouring lines keep two.
  if (b.thrust_frames)
    put(out, "      thrust %i %f %f %f\n", b.thrust_frames, b.thrust[0], b.thrust[1], b.thrust[2]);
  // A changed flag counts as a change of the part, so it is written too (where
  // save_mod writes it); leaving it out would drop the change silently.
  if (b.flag != base.flag) put(out, "      flag %d\n", b.flag);
  put_trigger(out, b.trigger, {"      ", true, true});
  if (b.point_hit != base.point_hit) put(out, "      point_hit %d\n", b.point_hit);
}

// The same gate as body_changed, for joints: one difference is enough for export_mod_changes to
// write the block.
bool joint_changed(const JointDef &j, const JointDef &base) {
  return !same3(j.axis, base.axis) || j.dm_threshold != base.dm_threshold ||
         j.range_high != base.range_high || j.range_low != base.range_low || j.velocity != base.velocity ||
         j.strength != base.strength || !same3(j.pos, base.pos) || j.radius != base.radius ||
         j.trigger.trig_id != base.trigger.trig_id || j.point_hit != base.point_hit ||
         j.point_dm != base.point_dm || j.density != base.density;
}

// Takes the base row as well, to leave out what equals it. The position is the exception, as it is
// for bodies.
void put_changed_joint(ModOut *out, int index, const JointDef &j, const JointDef &base) {
  put(out, "   joint %s\n", joint_definition_table[index].name);
  if (j.radius != base.radius) put(out, "      radius %.2f\n", j.radius.get());
  put(out, "      pos %.2f %.2f %.2f\n", j.pos[0], j.pos[1], j.pos[2]);
  if (!same3(j.axis, base.axis)) put(out, "      axis %.2f %.2f %.2f\n", j.axis[0], j.axis[1], j.axis[2]);
  if (j.range_high != base.range_high || j.range_low != base.range_low) {
    put(out, "      range %.2f %.2f\n", j.range_high, j.range_low);
  }
  if (j.strength != base.strength) put(out, "      strength %.2f\n", j.strength);
  if (j.velocity != base.velocity) put(out, "      velocity %.2f\n", j.velocity);
  if (j.dm_threshold != base.dm_threshold) put(out, "      dm_threshold %i\n", j.dm_threshold);
  put_trigger(out, j.trigger, {"      ", true, true});
  if (j.point_hit != base.point_hit) put(out, "      point_hit %d\n", j.point_hit);
  if (j.point_dm != base.point_dm) put(out, "      point_dm %d\n", j.point_dm);
}

// ---- export_world ----

void put_world_object(ModOut *out, int i, const EnvObjectDef &o, int object_surfaces) {
  // Unlike put_saved_object this writes the colour without its fourth component, and it leaves the
  // object's flag alone.
  put(out, "env_obj %d\r\n", i + 1);
  if (const char *shape = shape_line(o.shape)) put(out, "   %s\r\n", shape);
  put(out, "   pos %f %f %f\r\n", o.pos[0], o.pos[1], o.pos[2]);
  put(out, "   mass %f\r\n", o.mass.get());
  put(out, "   color %f %f %f\r\n", o.color[0], o.color[1], o.color[2]);
  put(out, "   visible %i\r\n", o.visible.get());
  put(out, "   rot %f %f %f\r\n", degrees(o.rot[0]), degrees(o.rot[1]), degrees(o.rot[2]));
  put(out, "   sides %f %f %f\r\n", o.sides[0], o.sides[1], o.sides[2]);
  put(out, "   force %f %f %f\r\n", o.force[0], o.force[1], o.force[2]);
  if (o.thrust_frames)
    put(out, "   thrust %i %f %f %f\r\n", o.thrust_frames, o.thrust[0], o.thrust[1], o.thrust[2]);
  // Only these two materials have a line; an object of another material gets none.
  if (o.material == MATERIAL_FLESH) put(out, "   material flesh\r\n");
  if (o.material == MATERIAL_STEEL) put(out, "   material steel\r\n");
  put(out, "   flag %d\r\n", o.flag.get());
  // The switch is the definition's surface_set, one for the whole world: either every object shows
  // bounce and friction or none does.
  if (object_surfaces) {
    put(out, "      bounce %f\r\n", o.bounce.get());
    put(out, "      friction %.2f\r\n", o.friction);
  }
}

}  // namespace

// Writes get_rules(), the rules in force, whereas the mod files carry get_mod_rules(). A null path
// becomes an empty name, which begin_write then tries like any other.
int export_rules(FileGuest guest, WorldDef *, const char *path) {
  if (!path) path = "";
  ModOut out;
  if (!begin_write(&out, guest, path, path)) return 1;
  put_rules(&out, get_rules(), "\r\n");
  return end_write(&out, path);
}

// Here the fighters come before the objects, the reverse of save_mod; objects still precede the
// object joints. A null def stands for the live definition.
int export_world(FileGuest guest, WorldDef *def, const char *path) {
  if (!path) path = "";
  if (!def) def = get_world_def();
  ModOut out;
  if (!begin_write(&out, guest, path, path)) return 1;
  if (def->ground_friction != WORLD_FRICTION_UNSET) put(&out, "friction %f\r\n", def->ground_friction);
  for (int i = 0; i < fighter_count(); i++) {
    put(&out, "player %d\r\n", i);
    const BodyDef *bodies = def->bodies[i];
    const JointDef *joints = def->joints[i];
    // A fighter without rows still keeps its player line, only without blocks under it.
    if (bodies) {
      for (int b = 0; b < NUM_BODIES; b++) put_full_body(&out, b, bodies[b], WORLD_PART);
    }
    if (joints) {
      for (int j = 0; j < NUM_JOINTS; j++) put_full_joint(&out, j, joints[j], WORLD_PART);
    }
  }
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    // The slot number is written, not a running count: with only slots 0 and 5 defined the text
    // has env_obj 1 and 6, and the joints' object numbers still fit.
    if (def->objects[i].defined) put_world_object(&out, i, def->objects[i], def->surface_set);
  }
  for (int i = 0; i < MAX_ENV_JOINTS; i++) {
    if (def->env_joints[i].active) put_full_env_joint(&out, i, def->env_joints[i], WORLD_PART);
  }
  return end_write(&out, path);
}

// Only an exact 0 is replaced; negative values pass unchanged. A second call changes nothing more,
// so the writers may repeat it on every save.
void apply_saved_rule_defaults(RuleSet *rules) {
  if (!rules) return;
  if (rules->matchframes == 0) rules->matchframes = SAVED_MATCHFRAMES_FOR_ZERO;
  if (rules->reactiontime == 0) rules->reactiontime = SAVED_REACTIONTIME_FOR_ZERO;
}

int save_mod(WorldDef *def, const char *path) {
  ModOut out;
  // def goes in by address and is not null afterwards. From here on a failed write shows only in
  // end_write.
  if (!begin_mod_file(&out, &def, path)) return 1;
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    if (def->objects[i].defined) put_saved_object(&out, i, &def->objects[i]);
  }
  for (int i = 0; i < MAX_ENV_JOINTS; i++) {
    if (def->env_joints[i].active) put_full_env_joint(&out, i, def->env_joints[i], SAVED_PART);
  }
  for (int i = 0; i < fighter_count(); i++) {
    // Players are numbered from 0, while objects and object joints start at 1.
    put(&out, "player %d\n", i);
    if (const BodyDef *bodies = def->bodies[i]) {
      for (int b = 0; b < NUM_BODIES; b++) put_full_body(&out, b, bodies[b], SAVED_PART);
    }
    if (const JointDef *joints = def->joints[i]) {
      for (int j = 0; j < NUM_JOINTS; j++) put_full_joint(&out, j, joints[j], SAVED_PART);
    }
  }
  // Reports with the name actually opened, ".kmm" included, and not with the path the caller gave.
  return end_write(&out, out.target);
}

// Applies two kinds of defaults: fixed literals for objects and object joints, base rows for
// fighters. Player lines are written even for a fighter without changes, so the blocks that follow
// belong to the right one.
int export_mod_changes(WorldDef *def, const char *path) {
  ModOut out;
  if (!begin_mod_file(&out, &def, path)) return 1;
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    if (def->objects[i].defined) put_changed_object(&out, i, def->objects[i]);
  }
  for (int i = 0; i < MAX_ENV_JOINTS; i++) {
    if (def->env_joints[i].active) put_changed_env_joint(&out, i, def->env_joints[i]);
  }
  // Both fighters are compared with the same base rows.
  const BodyDef *base_bodies = get_base_body_definitions();
  // Indexed by joint like the fighters' own rows, so row j of one is compared with row j of the
  // other.
  const JointDef *base_joints = get_base_joint_definitions();
  for (int i = 0; i < fighter_count(); i++) {
    put(&out, "player %d\n", i);
    if (const BodyDef *bodies = def->bodies[i]) {
      for (int b = 0; b < NUM_BODIES; b++) {
        if (body_changed(bodies[b], base_bodies[b])) put_changed_body(&out, b, bodies[b], base_bodies[b]);
      }
    }
    if (const JointDef *joints = def->joints[i]) {
      for (int j = 0; j < NUM_JOINTS; j++) {
        if (joint_changed(joints[j], base_joints[j])) put_changed_joint(&out, j, joints[j], base_joints[j]);
      }
    }
  }
  // The success message goes out by mod_error too, and only once the file is in place; a failure
  // has already been reported by end_write.
  if (end_write(&out, out.target) != 0) return 1;
  mod_error("Exported mod to: %s\n", out.target);
  return 0;
}
