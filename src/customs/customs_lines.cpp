// Customisation lines. Every argument text comes from a file, a game server or a
// replay, so each reader is bounded by its field: pairs and lists are read into
// local arrays of the family's maximum and copied into the record only where the
// index and value fit.
#include "customs/customs_lines.h"

#include <cctype>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstring>

#include "customs/customs_files.h"
#include "customs/flame_params.h"
#include "customs/hair_params.h"
#include "net/server_list.h"
#include "obj_model/obj_model.h"
#include "sim/events.h"
#include "sim/game_state.h"
#include "sim/number_lists.h"

namespace {

constexpr int kMaxPairs = 25;     // index/value pairs a colour line is read for
// FLAME and HAIR readers index their arrays up to FLAME_PARAMS and HAIR_PARAMS with no further
// check, so this must stay at least as large as both, and at least 7 for the OBJ numbers.
constexpr int kMaxNumbers = 256;  // numbers a FLAME, HAIR or OBJ line is read for
constexpr int kStyles = 6;        // style choices 0..5
constexpr int kTextSkipped = 6;   // integers before the text of a TEXT line

// Staging records handed out by incoming_customs and copied into a fighter's record by
// copy_incoming_customs.
CustomsRecord incoming[2];

// '\r' counts as an end too, so a line with "\r\n" leaves no stray control character in a text
// field.
bool is_line_end(char c) { return c == '\0' || c == '\n' || c == '\r'; }

// Up to max "%i" integers, white space between them, stopping at the first text
// that begins no number. Returns the count read.
int scan_ints(const char *text, int max, int *out) {
  // A failed scan_int returns null, which ends the loop without counting that entry. "5 7 x" gives
  // 2, and only the first two entries of out may then be used.
  int count = 0;
  const char *p = text;
  while (p && count < max) {
    p = scan_int(p, &out[count]);
    if (p) count++;
  }
  return count;
}

// The text up to the line end, at most CUSTOMS_TEXT_MAX characters, into a
// zero-filled field.
void take_text(const char *text, char (&field)[CUSTOMS_TEXT_SIZE]) {
  // The zero fill supplies the terminator, since the loop copies at most CUSTOMS_TEXT_MAX
  // characters and no '\0'. It also wipes the tail of a longer earlier text.
  std::memset(field, 0, sizeof field);
  for (int i = 0; i < CUSTOMS_TEXT_MAX && !is_line_end(text[i]); i++) field[i] = text[i];
}

// The unsigned cast folds both range checks into one: -1 becomes 4294967295 and fails the
// comparison just as a too large index does.
bool colour_ok(int c) { return static_cast<unsigned>(c) < static_cast<unsigned>(CUSTOMS_COLOURS); }
int colour_or_zero(int c) { return colour_ok(c) ? c : 0; }

// Whole value of x, saturated to the int range; NaN gives 0.
int truncate_saturated(double x) {
  // NaN has to be caught first: it compares false with both limits below and would reach the cast,
  // which is undefined for it.
  if (std::isnan(x)) return 0;
  // The limits are the first values whose whole part no longer fits. 2147483647.9 still truncates
  // to INT_MAX, and -2147483648.5 to INT_MIN, so both may go through the cast.
  if (x >= 2147483648.0) return INT_MAX;
  if (x <= -2147483649.0) return INT_MIN;
  return static_cast<int>(x);
}

// ---- colour pairs: BODCOL, GRADCOL1, GRADCOL2, FORCOL, RELCOL, REPCOL, TRAILCOL ----

void read_pairs(const char *args, int *field, int n, CustomsRecord *rec) {
  // Pairs are index then value, so a line can set single entries in any order. Entries it does not
  // name keep their value, and of two pairs with the same index the later wins. For the four
  // TRAILCOL entries, "1 7 9 3" sets entry 1 to 7 and drops the second pair, because 9 is no
  // index.
  int pairs[kMaxPairs][2];
  const int count = parse_int_pairs(args, kMaxPairs, pairs);
  for (int k = 0; k < count; k++) {
    const int index = pairs[k][0];
    const int value = pairs[k][1];
    if (index >= 0 && index < n && colour_ok(value)) field[index] = value;
  }
  // Set even when no pair fitted: the flag says that such a line was read, not that a colour
  // changed.
  rec->flags = 1;
}

// Gives for instance "TRAILCOL 0;0 5 1 5 2 0 3 0" and a newline. len adds up what snprintf
// reports, so the whole line must fit in CUSTOMS_LINE_SIZE: keep that in mind when raising n,
// because the remaining size is computed from len.
const char *write_pairs(char *buffer, const char *key, int item, const int *field, int n) {
  int len = snprintf(buffer, CUSTOMS_LINE_SIZE, "%s %i;", key, item);
  for (int i = 0; i < n; i++)
    len += snprintf(buffer + len, CUSTOMS_LINE_SIZE - len, i ? " %i %i" : "%i %i", i, field[i]);
  snprintf(buffer + len, CUSTOMS_LINE_SIZE - len, "\n");
  return buffer;
}

// ---- texture flags: TEXBODY, BMAPBODY, TEXJOINT, BMAPJOINT, TEXTRAIL, TEXGROUND ----

// One blank-separated word per entry until a word is missing or begins no number;
// then every entry that is not 0 or 1 becomes 0. The set flag stays: these lines
// alone do not make a record worth storing.
void read_flags(const char *args, int *field, int n) {
  const char *p = args;
  for (int i = 0; i < n; i++) {
    int value = 0;
    int error = 0;
    p = read_int_token(p, &value, &error);
    // Leaving before the store keeps this entry and the ones after it as they were. With four
    // entries, "1 7 x" stores 1 and 7, and the last two keep their old values.
    if (error) break;
    field[i] = value;
  }
  // Runs over all n entries, not just those read, so an odd value left from earlier is reset as
  // well. In the example above the 7 becomes 0 here.
  for (int i = 0; i < n; i++)
    if (field[i] != 0 && field[i] != 1) field[i] = 0;
}

const char *write_flags(char *buffer, const char *key, int item, const int *field, int n) {
  int len = snprintf(buffer, CUSTOMS_LINE_SIZE, "%s %i; ", key, item);
  // The byte held back leaves room for the newline added after the list.
  len += format_int_list(buffer + len, CUSTOMS_LINE_SIZE - len - 1, field, n);
  snprintf(buffer + len, CUSTOMS_LINE_SIZE - len, "\n");
  return buffer;
}

// ---- one integer: BELT, GENDER ----

void read_one(const char *args, int *field, CustomsRecord *rec) {
  *field = 0;
  // The field was zeroed first, so a line without a number gives 0 instead of the previous value.
  scan_int(args, field);
  rec->flags = 1;
}

// "<key><k> <item>;" and " %i" per raw value: the FLAME and HAIR lines.
const char *write_raw_values(char *buffer, const char *key, int k, int item, const int *values, int n) {
  // Key and slot number are joined without a blank, as in "FLAME2 0;", because the reader looks up
  // the whole first word as the key.
  int len = snprintf(buffer, CUSTOMS_LINE_SIZE, "%s%i %i;", key, k, item);
  for (int i = 0; i < n; i++) len += snprintf(buffer + len, CUSTOMS_LINE_SIZE - len, " %i", values[i]);
  snprintf(buffer + len, CUSTOMS_LINE_SIZE - len, "\n");
  return buffer;
}

// ---- the table's per-slot rows ----

template <int K>
void read_flame(const char *args, CustomsRecord *rec) { custom_read_flame_slot(K, args, rec); }
// A table row holds plain function pointers without a slot argument, so the slot is fixed as a
// template parameter and passed on to the shared slot function.
template <int K>
void read_hair(const char *args, CustomsRecord *rec) { custom_read_hair_slot(K, args, rec); }
template <int K>
void read_obj(const char *args, CustomsRecord *rec) { custom_read_obj_slot(K, args, rec); }
template <int K>
const char *write_flame(int item, const CustomsRecord *rec) {
  // Each K has its own static buffer. The text returned for one slot stays valid while other slots
  // are written, until the same slot is written again.
  static char buffer[CUSTOMS_LINE_SIZE];
  return custom_write_flame_slot(K, item, rec, buffer);
}
// As with the flames, one buffer per strand.
template <int K>
const char *write_hair(int item, const CustomsRecord *rec) {
  static char buffer[CUSTOMS_LINE_SIZE];
  return custom_write_hair_slot(K, item, rec, buffer);
}
template <int K>
const char *write_obj(int item, const CustomsRecord *rec) {
  static char buffer[CUSTOMS_LINE_SIZE];
  return custom_write_obj_slot(K, item, rec, buffer);
}

}  // namespace

// ---- records ----

void clear_customs_record(CustomsRecord *rec) {
  if (!rec) return;
  // The record owns its shapes through plain pointers, so they are freed while the pointers are
  // still there; clearing first would leak them.
  for (ObjModelSlot &slot : rec->models) obj_model_free(slot.shapes);
  ModelSlotWriter::clear_record(rec);
}

// Null for an index other than 0 or 1; copy_incoming_customs relies on that as its range check.
CustomsRecord *incoming_customs(int i) { return i == 0 || i == 1 ? &incoming[i] : nullptr; }

void copy_incoming_customs(int i, CustomsRecord *dst) {
  const CustomsRecord *src = incoming_customs(i);
  if (!src || !dst || src == dst) return;
  // The destination's own shapes go before the copy overwrites the pointers to them. The check
  // above has ruled out copying a record onto itself.
  for (ObjModelSlot &slot : dst->models) obj_model_free(slot.shapes);
  // Incoming records never hold shapes; the copy must not share any either.
  ModelSlotWriter::copy_record_without_shapes(dst, *src);
}

void clear_incoming_customs() {
  for (CustomsRecord &rec : incoming) clear_customs_record(&rec);
}

void clear_customs() {
  clear_incoming_customs();
  for (int f = 0; f < MAX_FIGHTERS; f++) clear_customs_record(&players[f].customs);
}

// ---- single keys ----

void custom_read_text(const char *args, CustomsRecord *rec) {
  // The six integers are read only to step over them. "0 0 0 0 0 0 hello" gives "hello"; "0 0
  // hello" fails at the third number, which leaves p null and the text empty.
  int skipped[kTextSkipped];
  const char *p = args;
  for (int i = 0; i < kTextSkipped && p; i++) p = scan_int(p, &skipped[i]);
  if (!p) {
    std::memset(rec->TEXT, 0, sizeof rec->TEXT);
  } else {
    while (*p == ' ' || *p == '\t') p++;
    take_text(p, rec->TEXT);
  }
  rec->flags = 1;
}

const char *custom_write_text(int item, const CustomsRecord *rec) {
  static char buffer[CUSTOMS_LINE_SIZE];
  // The six zeros stand for the integers custom_read_text skips. It also skips blanks after them,
  // so blanks at the start of TEXT do not survive a save and a load.
  snprintf(buffer, sizeof buffer, "TEXT %i;0 0 0 0 0 0 %.255s\n", item, rec->TEXT);
  return buffer;
}

void custom_read_item(const char *args, CustomsRecord *rec) {
  CustomsRecord &c = *rec;
  // The order of these pointers is the line's format: the first number goes to blood_colour, the
  // last to GENDER. custom_write_item must put out its values in the same order, or a saved record
  // loads into the wrong fields.
  int *const fields[CUSTOMS_ITEM_VALUES] = {
      &c.blood_colour,  &c.FORCOL[0],     &c.RELCOL[0],     &c.REPCOL[0],     &c.impact_colour,
      &c.ghost_colour,  &c.icon_offset,   &c.time_colour,   &c.two_tone[0],   &c.two_tone[1],
      &c.match_reward,  &c.hud_colour[0], &c.hud_colour[1], &c.hud_colour[2], &c.hud_colour[3],
      &c.bruise_colour, &c.carried_a,     &c.carried_b,     &c.style,         &c.hair_colour,
      &c.GENDER};
  int values[CUSTOMS_ITEM_VALUES];
  // Only the n numbers found are stored, so a short line leaves the later fields as they were.
  const int n = scan_ints(args, CUSTOMS_ITEM_VALUES, values);
  for (int i = 0; i < n; i++) *fields[i] = values[i];

  // The colours are checked in the record after the copy, which also covers the ones a short line
  // did not reach. icon_offset, match_reward, carried_a, carried_b and GENDER are no colours and
  // stay as read.
  int *const colours[] = {&c.blood_colour,  &c.FORCOL[0],     &c.RELCOL[0],     &c.REPCOL[0],
                          &c.impact_colour, &c.ghost_colour,  &c.time_colour,   &c.two_tone[0],
                          &c.two_tone[1],   &c.hud_colour[0], &c.hud_colour[1], &c.hud_colour[2],
                          &c.hud_colour[3], &c.bruise_colour, &c.hair_colour};
  for (int *colour : colours) *colour = colour_or_zero(*colour);
  if (static_cast<unsigned>(c.style) >= static_cast<unsigned>(kStyles)) c.style = 0;

  // The line holds one colour per joint family, which is spread over the joints from entry 0. This
  // replaces colours that earlier FORCOL, RELCOL or REPCOL lines set for these joints, so such
  // lines take effect only after ITEM.
  for (int j = 1; j < CUSTOMS_JOINTS; j++) {
    c.FORCOL[j] = c.FORCOL[0];
    c.RELCOL[j] = c.RELCOL[0];
    c.REPCOL[j] = c.REPCOL[0];
  }
  c.flags = 1;
}

const char *custom_write_item(int item, const CustomsRecord *rec) {
  static char buffer[CUSTOMS_LINE_SIZE];
  int values[CUSTOMS_ITEM_VALUES];
  // Fills values in the line's order, which has to match the fields list in custom_read_item.
  customs_item_values(*rec, values);
  int len = snprintf(buffer, sizeof buffer, "ITEM %i;", item);
  len += format_int_list(buffer + len, CUSTOMS_LINE_SIZE - len - 1, values, CUSTOMS_ITEM_VALUES);
  snprintf(buffer + len, sizeof buffer - len, "\n");
  return buffer;
}

// Defines the reader and writer of one key. #KEY makes the key text from the field's own name, so
// the two cannot drift apart, and each writer gets a buffer of its own.
#define KELMORAD_PAIR_KEY(lower, KEY, N)                                      \
  void custom_read_##lower(const char *args, CustomsRecord *rec) {            \
    read_pairs(args, rec->KEY, N, rec);                                       \
  }                                                                           \
  const char *custom_write_##lower(int item, const CustomsRecord *rec) {      \
    static char buffer[CUSTOMS_LINE_SIZE];                                    \
    return write_pairs(buffer, #KEY, item, rec->KEY, N);                      \
  }
// N is the only bound on the index in read_pairs and write_pairs, so it must not exceed the length
// of the field named beside it.
KELMORAD_PAIR_KEY(bodcol, BODCOL, CUSTOMS_BODY_PARTS)
KELMORAD_PAIR_KEY(gradcol1, GRADCOL1, CUSTOMS_BODY_PARTS)
KELMORAD_PAIR_KEY(gradcol2, GRADCOL2, CUSTOMS_BODY_PARTS)
KELMORAD_PAIR_KEY(forcol, FORCOL, CUSTOMS_JOINT_COLOURS)
KELMORAD_PAIR_KEY(relcol, RELCOL, CUSTOMS_JOINT_COLOURS)
KELMORAD_PAIR_KEY(repcol, REPCOL, CUSTOMS_JOINT_COLOURS)
KELMORAD_PAIR_KEY(trailcol, TRAILCOL, CUSTOMS_TRAILS)
#undef KELMORAD_PAIR_KEY

#define KELMORAD_FLAG_KEY(lower, KEY, N)                                      \
  void custom_read_##lower(const char *args, CustomsRecord *rec) {            \
    read_flags(args, rec->KEY, N);                                            \
  }                                                                           \
  const char *custom_write_##lower(int item, const CustomsRecord *rec) {      \
    static char buffer[CUSTOMS_LINE_SIZE];                                    \
    return write_flags(buffer, #KEY, item, rec->KEY, N);                      \
  }
KELMORAD_FLAG_KEY(texbody, TEXBODY, CUSTOMS_BODY_PARTS)
KELMORAD_FLAG_KEY(bmapbody, BMAPBODY, CUSTOMS_BODY_PARTS)
KELMORAD_FLAG_KEY(texjoint, TEXJOINT, CUSTOMS_JOINTS)
KELMORAD_FLAG_KEY(bmapjoint, BMAPJOINT, CUSTOMS_JOINTS)
KELMORAD_FLAG_KEY(textrail, TEXTRAIL, CUSTOMS_TRAILS)
#undef KELMORAD_FLAG_KEY

void custom_read_texground(const char *args, CustomsRecord *rec) { read_flags(args, &rec->TEXGROUND, 1); }
// TEXGROUND is a single int, treated as a list of one entry so that it shares the flag code.
const char *custom_write_texground(int item, const CustomsRecord *rec) {
  static char buffer[CUSTOMS_LINE_SIZE];
  return write_flags(buffer, "TEXGROUND", item, &rec->TEXGROUND, 1);
}

void custom_read_beltname(const char *args, CustomsRecord *rec) {
  // The name starts right after the ';' and no blanks are skipped, unlike in TEXT. The writer
  // therefore puts no blank after the ';' either.
  take_text(args, rec->BELTNAME);
  rec->flags = 1;
}
const char *custom_write_beltname(int item, const CustomsRecord *rec) {
  static char buffer[CUSTOMS_LINE_SIZE];
  snprintf(buffer, sizeof buffer, "BELTNAME %i;%.255s\n", item, rec->BELTNAME);
  return buffer;
}

void custom_read_belt(const char *args, CustomsRecord *rec) { read_one(args, &rec->BELT, rec); }
void custom_read_gender(const char *args, CustomsRecord *rec) { read_one(args, &rec->GENDER, rec); }
const char *custom_write_belt(int item, const CustomsRecord *rec) {
  static char buffer[CUSTOMS_LINE_SIZE];
  snprintf(buffer, sizeof buffer, "BELT %i;%i\n", item, rec->BELT);
  return buffer;
}
const char *custom_write_gender(int item, const CustomsRecord *rec) {
  static char buffer[CUSTOMS_LINE_SIZE];
  snprintf(buffer, sizeof buffer, "GENDER %i;%i\n", item, rec->GENDER);
  return buffer;
}

// ---- slot families ----

void custom_read_flame_slot(int k, const char *args, CustomsRecord *rec) {
  if (k < 0 || k >= CUSTOMS_FLAME_LINES) return;
  // Zero-filled because every parameter is set below: a line with three numbers sets parameters 0
  // to 2 and turns the rest to 0 instead of keeping the old ones.
  float values[kMaxNumbers] = {};
  parse_float_list(args, kMaxNumbers, values);
  for (int i = 0; i < FLAME_PARAMS; i++) flame_set_param(&rec->flames[k], i, values[i]);
  rec->flags = 1;
}

const char *custom_write_flame_slot(int k, int item, const CustomsRecord *rec, char *buffer) {
  // Emptied first, so a refused slot returns "" and not text left from an earlier call.
  buffer[0] = '\0';
  if (k < 0 || k >= CUSTOMS_FLAME_LINES) return buffer;
  return write_raw_values(buffer, "FLAME", k, item, rec->flames[k].ints, FLAME_PARAMS);
}

void custom_read_hair_slot(int k, const char *args, CustomsRecord *rec) {
  if (k < 0 || k >= HAIR_STRANDS) return;
  // Has to come before the parameters are set, since it would wipe them. Numbers missing from the
  // line then count as 0 through the zero-filled array.
  HairWriter::clear(&rec->hair[k]);
  int values[kMaxNumbers] = {};
  parse_int_list(args, kMaxNumbers, values);
  for (int i = 0; i < HAIR_PARAMS; i++) hair_set_param(&rec->hair[k], i, values[i]);
  rec->flags = 1;
}

const char *custom_write_hair_slot(int k, int item, const CustomsRecord *rec, char *buffer) {
  buffer[0] = '\0';
  if (k < 0 || k >= HAIR_STRANDS) return buffer;
  return write_raw_values(buffer, "HAIR", k, item, rec->hair[k].ints, HAIR_PARAMS);
}

void custom_read_obj_slot(int k, const char *args, CustomsRecord *rec) {
  if (k < 0 || k >= CUSTOMS_BODY_PARTS) return;
  int values[kMaxNumbers] = {};
  parse_int_list(args, kMaxNumbers, values);
  // The slot lets go of its shapes and measure before the shapes are freed, so the record does not
  // point at freed memory. They belonged to the object this line replaces.
  ObjShapeList *shapes = rec->models[k].shapes;
  ModelSlotWriter::set_shapes(rec, k, nullptr, ModelMeasure{});
  obj_model_free(shapes);
  // The numbers are object, colour, alpha on a 0 to 255 scale, then four switches that are on when
  // not 0. "1 5 -128 1 0 0 1" gives object 1, colour 5 if it is valid, alpha 128 / 255 or about
  // 0.502 with the sign dropped, and the first and last switch on.
  ModelSlotWriter::set_object(rec, k, values[0]);
  // In double: the absolute value of INT_MIN is no int.
  ModelSlotWriter::set_look(rec, k,
                            {colour_or_zero(values[1]), static_cast<float>(std::fabs(static_cast<double>(values[2])) / 255.0),
                             values[3] != 0, values[4] != 0, values[5] != 0, values[6] != 0});
  rec->flags = 1;
}

const char *custom_write_obj_slot(int k, int item, const CustomsRecord *rec, char *buffer) {
  buffer[0] = '\0';
  if (k < 0 || k >= CUSTOMS_BODY_PARTS) return buffer;
  const ObjModelSlot &slot = rec->models[k];
  // Alpha returns to the 0 to 255 scale, where it may no longer fit an int. Read from -2147483648
  // it is stored as 8421505, and times 255 that passes INT_MAX, so it is saturated before
  // printing.
  snprintf(buffer, CUSTOMS_LINE_SIZE, "OBJ%i %i; %i %i %i %i %i %i %i\n", k, item, rec->object_loaded[k],
           slot.colorid.get(), truncate_saturated(slot.alpha * 255.0f), slot.textured ? 1 : 0,
           slot.dynamic ? 1 : 0, slot.partless ? 1 : 0, slot.ghosted ? 1 : 0);
  return buffer;
}

// ---- DECAL and SIG ----

void custom_read_decal(const char *args, CustomsRecord *rec) {
  int numbers[4];
  const char *p = args;
  int n = 0;
  // p moves on only after a number was read, so it ends just behind the last good one, where the
  // name is looked for.
  while (p && n < 4) {
    const char *next = scan_int(p, &numbers[n]);
    if (!next) break;
    p = next;
    n++;
  }
  // Index and value are the least a line needs; with fewer, or with an index out of range, the
  // record and its flag stay untouched.
  if (n < 2) return;
  const int index = numbers[0];
  if (index < 0 || index >= CUSTOMS_BODY_PARTS) return;
  rec->decal_values[index] = numbers[1];
  char *name = rec->decal_names[index];
  std::memset(name, 0, CUSTOMS_DECAL_NAME);
  // The name counts only after four numbers: "3 1 0 0 face" stores value 1 and "face" for part 3,
  // while "3 1" stores the value and leaves the name empty. The third and fourth number are not
  // kept.
  if (n == 4) {
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) p++;
    // Ends at white space or at the field's size less one, which keeps the last zero of the memset
    // as terminator.
    for (int i = 0; i < CUSTOMS_DECAL_NAME - 1 && p[i] != '\0' && !std::isspace(static_cast<unsigned char>(p[i])); i++)
      name[i] = p[i];
  }
  rec->flags = 1;
}

void custom_read_sig(const char *args, CustomsRecord *rec) {
  // Shares the TEXT field but expects no integers in front. Whichever of a SIG and a TEXT line is
  // read last wins, and a save writes it as TEXT.
  take_text(args, rec->TEXT);
  rec->flags = 1;
}

// ---- the table ----

#define KELMORAD_ROW(KEY, lower) {#KEY, custom_write_##lower, custom_read_##lower}
// k is used both as text in the key and as the template argument, so it must be a plain number: 3
// gives "FLAME3" with write_flame<3>.
#define KELMORAD_FLAME(k) {"FLAME" #k, write_flame<k>, read_flame<k>}
#define KELMORAD_HAIR(k) {"HAIR" #k, write_hair<k>, read_hair<k>}
#define KELMORAD_OBJ(k) {"OBJ" #k, write_obj<k>, read_obj<k>}

// save_customs writes the rows in this order and load_customs applies them as they come, so the
// order matters: ITEM also sets GENDER and spreads one colour over FORCOL, RELCOL and REPCOL, and
// the rows for those keys must follow it to restore their own values. The last row's null key ends
// the loops over the table.
const CustomsLine customs_line_table[CUSTOMS_LINE_KEYS + 1] = {
    KELMORAD_ROW(TEXT, text),
    KELMORAD_ROW(ITEM, item),
    KELMORAD_ROW(BODCOL, bodcol),
    KELMORAD_ROW(GRADCOL1, gradcol1),
    KELMORAD_ROW(GRADCOL2, gradcol2),
    KELMORAD_ROW(FORCOL, forcol),
    KELMORAD_ROW(RELCOL, relcol),
    KELMORAD_ROW(REPCOL, repcol),
    KELMORAD_ROW(BELTNAME, beltname),
    KELMORAD_ROW(TRAILCOL, trailcol),
    KELMORAD_ROW(TEXBODY, texbody),
    KELMORAD_ROW(BMAPBODY, bmapbody),
    KELMORAD_ROW(TEXJOINT, texjoint),
    KELMORAD_ROW(BMAPJOINT, bmapjoint),
    KELMORAD_ROW(TEXTRAIL, textrail),
    KELMORAD_ROW(TEXGROUND, texground),
    KELMORAD_FLAME(0), KELMORAD_FLAME(1), KELMORAD_FLAME(2), KELMORAD_FLAME(3), KELMORAD_FLAME(4),
    KELMORAD_HAIR(0), KELMORAD_HAIR(1), KELMORAD_HAIR(2), KELMORAD_HAIR(3),
    KELMORAD_HAIR(4), KELMORAD_HAIR(5), KELMORAD_HAIR(6), KELMORAD_HAIR(7),
    KELMORAD_HAIR(8), KELMORAD_HAIR(9), KELMORAD_HAIR(10), KELMORAD_HAIR(11),
    KELMORAD_HAIR(12), KELMORAD_HAIR(13), KELMORAD_HAIR(14), KELMORAD_HAIR(15),
    KELMORAD_OBJ(0), KELMORAD_OBJ(1), KELMORAD_OBJ(2), KELMORAD_OBJ(3), KELMORAD_OBJ(4),
    KELMORAD_OBJ(5), KELMORAD_OBJ(6), KELMORAD_OBJ(7), KELMORAD_OBJ(8), KELMORAD_OBJ(9),
    KELMORAD_OBJ(10), KELMORAD_OBJ(11), KELMORAD_OBJ(12), KELMORAD_OBJ(13), KELMORAD_OBJ(14),
    KELMORAD_OBJ(15), KELMORAD_OBJ(16), KELMORAD_OBJ(17), KELMORAD_OBJ(18), KELMORAD_OBJ(19),
    KELMORAD_OBJ(20),
    KELMORAD_ROW(BELT, belt),
    KELMORAD_ROW(GENDER, gender),
    {nullptr, nullptr, nullptr},
};

#undef KELMORAD_ROW
#undef KELMORAD_FLAME
#undef KELMORAD_HAIR
#undef KELMORAD_OBJ

const CustomsLine *find_customs_line(const char *key) {
  if (!key) return nullptr;
  // The whole word must match, case included, so "OBJ1" does not find "OBJ10" and "belt" finds
  // nothing.
  for (const CustomsLine *row = customs_line_table; row->key; row++)
    if (std::strcmp(row->key, key) == 0) return row;
  return nullptr;
}

void install_customs_listeners() {
  // Whoever releases a record through this hook gets its model shapes freed too, not just its
  // fields cleared.
  sim_events.release_customs = clear_customs_record;
  // The server list sorts and filters by the local player's qi, which lives in
  // item.dat: read afresh for each sort, since the file can change on disk.
  server_list_local_qi_hook = read_local_qi;
}
