// A fighter's customisation record, embedded in every fighter record: colours,
// texture choices, decals, trails, flames, hair, body-part models, texts, belt and
// gender, in the record's own field order. The customisation lines and files that
// fill it are customs/customs_lines.h and customs/customs_files.h. Colours are
// colour_table rows, 0 = unset.
//
// Fighter records are zeroed and copied whole (by ModelSlotWriter's copy and clear,
// below), so the record stays trivially copyable: no constructors, no owning
// members. A model slot's shapes belong to the model code, which frees them before
// a record is cleared.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "options/closed.h"
#include "options/guest_writes.h"
#include "sim/hair_slot.h"

constexpr int CUSTOMS_BODY_PARTS = 21;    // body parts 0..20
constexpr int CUSTOMS_JOINT_COLOURS = 21;  // joints 0..19, entry 20 carried unused
constexpr int CUSTOMS_JOINTS = 20;        // joints 0..19
constexpr int CUSTOMS_HUD_COLOURS = 4;
constexpr int CUSTOMS_ITEM_VALUES = 21;    // values of an ITEM line
constexpr int CUSTOMS_TRAILS = 4;         // left arm, right arm, left leg, right leg
constexpr int CUSTOMS_DECAL_NAME = 10;    // 9 characters and the terminator
constexpr int CUSTOMS_TEXT_SIZE = 256;
constexpr int CUSTOMS_TEXT_MAX = 32;      // characters the readers keep of a text
constexpr int CUSTOMS_FLAMES = 21;        // flame slots; lines FLAME0..4 fill 0..4
constexpr int CUSTOMS_FLAME_LINES = 5;

constexpr int FLAME_PARAMS = 52;          // parameters of a flame emitter
constexpr int FLAME_RECORD_INTS = 259;    // raw values at 0..51, converted at 128..179
constexpr int FLAME_CONVERTED_BASE = 128;

// One flame emitter's settings: the raw integer of each parameter, then (from int
// 128) the converted value of parameter i as a 32-bit float at 128 + i; the other
// ints stay zero. Also the unit of the flame cache. Set through flame_set_param
// (customs/flame_params.h).
struct FlameRecord {
  int ints[FLAME_RECORD_INTS];
};

struct ObjShapeList;  // the OBJ loader's shapes of one model (model code)
class ModelSlotWriter;

// A model's measure, taken once at its load (obj_model.h): its farthest vertex from
// its origin, its area and its triangles, from which what drawing it asks of the
// renderer is counted; and the serial of that load, each load its own, by which a
// renderer's mesh built from it is known for that model's (render/model_fill.h);
// all 0 for no model.
struct ModelMeasure {
  double reach;
  double area;
  long long triangles;
  long long serial;
};

// One body part's 3D model. Closed (options/closed.h): ModelSlotWriter below is the
// slot's one writer. The slot's closed fields, one line each: its shapes (null when
// nothing is loaded); their measure, kept with them (a slot kept as it was keeps
// what its model asked for); the colour_table row 0..129; the alpha (1 is opaque);
// whether the model's "<PART>_obj" texture is loaded; scaled to the body part's
// geometry; replacing the plain body part; drawn with the body part in the ghost
// pass.
// clang-format off
#define KELMORAD_MODEL_SLOT_CLOSED(X)        \
  X(ObjModelSlot, ObjShapeList *, shapes)    \
  X(ObjModelSlot, ModelMeasure, measure)     \
  X(ObjModelSlot, int, colorid)              \
  X(ObjModelSlot, float, alpha)              \
  X(ObjModelSlot, bool, textured)            \
  X(ObjModelSlot, bool, dynamic)             \
  X(ObjModelSlot, bool, partless)            \
  X(ObjModelSlot, bool, ghosted)
// Per part: 0 = no model, else the object id; closed with the model slots.
#define KELMORAD_CUSTOMS_CLOSED(X) \
  X(CustomsRecord, int[CUSTOMS_BODY_PARTS], object_loaded)
// clang-format on
struct ObjModelSlot {
  template <typename T>
  using Field = Closed<T, ModelSlotWriter>;
  KELMORAD_MODEL_SLOT_CLOSED(KELMORAD_CLOSED_FIELD)
  // Whose the slot's model is (options/guest_writes.h): a script's call loaded or
  // unloaded it (render/fighter_textures.h), or the game did.
  GuestMark guest_mark;
};

// A slot's colour, alpha and four flags: what it draws its shapes with.
struct ModelLook {
  int colorid;
  float alpha;
  bool textured, dynamic, partless, ghosted;
};
inline ModelLook model_look(const ObjModelSlot &s) {
  return {s.colorid, s.alpha, s.textured, s.dynamic, s.partless, s.ghosted};
}

struct CustomsRecord {
  template <typename T>
  using Field = Closed<T, ModelSlotWriter>;
  int flags;  // set flag: 1 once a line reader wrote into the record
  int blood_colour;
  int FORCOL[CUSTOMS_JOINT_COLOURS];  // per joint while driven
  int RELCOL[CUSTOMS_JOINT_COLOURS];  // per joint while relaxed
  int REPCOL[CUSTOMS_JOINT_COLOURS];  // per joint in replays
  int BODCOL[CUSTOMS_BODY_PARTS];
  int impact_colour;  // the ground-impact marker
  int icon_offset;    // non-zero: the HUD moves the fighter's icons one slot aside
  int ghost_colour;
  int hud_colour[CUSTOMS_HUD_COLOURS];
  int bruise_colour;
  int style;  // 0..5
  int hair_colour;
  int BELT;  // the fighter's qi
  char decal_names[CUSTOMS_BODY_PARTS][CUSTOMS_DECAL_NAME];
  int decal_values[CUSTOMS_BODY_PARTS];
  int GRADCOL1[CUSTOMS_BODY_PARTS];
  int GRADCOL2[CUSTOMS_BODY_PARTS];
  int time_colour;
  int two_tone[2];
  int match_reward;
  char TEXT[CUSTOMS_TEXT_SIZE];      // the fighter's signature text, "" = none
  char BELTNAME[CUSTOMS_TEXT_SIZE];  // custom belt name, "" = none
  int carried_a;  // ITEM value 17, only written back
  int TRAILCOL[CUSTOMS_TRAILS];  // colour per limb trail
  // Texture choices, 1 = the default, 0 = the player's own file.
  int TEXBODY[CUSTOMS_BODY_PARTS];
  int BMAPBODY[CUSTOMS_BODY_PARTS];
  int TEXJOINT[CUSTOMS_JOINTS];
  int BMAPJOINT[CUSTOMS_JOINTS];
  int TEXTRAIL[CUSTOMS_TRAILS];  // 1 = plain trail colour, 0 = the player's trail texture
  int TEXGROUND;
  int icon_loaded;       // 1 when the fighter's icon texture loaded
  int clan_icon_loaded;  // 1 when the clan icon texture loaded
  int carried_b;  // ITEM value 18, only written back
  FlameRecord flames[CUSTOMS_FLAMES];
  HairSlot hair[HAIR_STRANDS];
  ObjModelSlot models[CUSTOMS_BODY_PARTS];
  KELMORAD_CUSTOMS_CLOSED(KELMORAD_CLOSED_FIELD)
  int GENDER;  // 1 selects the second default textures and sounds
  int avatar;  // 1: the HUD shows the fighter's head in the avatar row
};

// What a change of a part's model puts back when a script made it: the slot with
// its look (its shapes are the model code's, freed with the change) and the part's
// object id.
struct ModelSlotBefore {
  ObjModelSlot slot;
  int object_loaded;
};

// The one writer of the body-part model slots and their object ids, whoever
// writes: the model code's loads and unloads (render/fighter_textures.h, every
// route a model comes by), the customisation lines, a stop putting a script's change
// back. Each change takes its writer's mark first (options/guest_writes.h), keeping
// the slot as it was (ModelSlotBefore); a write that leaves the slot as it is
// changes nothing. A part outside 0..20 writes nothing. A customisation record, and
// a record holding one (a fighter's), is copied or cleared whole only here too
// (tools/check_closed.py fails on a raw copy elsewhere).
class ModelSlotWriter {
 public:
  // The part's shapes (the model code owns them; null: none) and their measure.
  static void set_shapes(CustomsRecord *rec, int part, ObjShapeList *shapes, const ModelMeasure &measure) {
    if (!usable(rec, part)) return;
    ObjModelSlot &s = rec->models[part];
    if (s.shapes.same(shapes) && s.measure.same(measure)) return;
    note(rec, part);
    s.shapes.set(shapes);
    s.measure.set(measure);
  }
  static void set_look(CustomsRecord *rec, int part, const ModelLook &look) {
    if (!usable(rec, part)) return;
    ObjModelSlot &s = rec->models[part];
    if (s.colorid.same(look.colorid) && s.alpha.same(look.alpha) && s.textured.same(look.textured) &&
        s.dynamic.same(look.dynamic) && s.partless.same(look.partless) && s.ghosted.same(look.ghosted))
      return;
    note(rec, part);
    s.colorid.set(look.colorid);
    s.alpha.set(look.alpha);
    s.textured.set(look.textured);
    s.dynamic.set(look.dynamic);
    s.partless.set(look.partless);
    s.ghosted.set(look.ghosted);
  }
  // Colour, alpha and the four flags cleared; the shapes stay.
  static void reset_look(CustomsRecord *rec, int part) { set_look(rec, part, ModelLook{}); }
  static void set_object(CustomsRecord *rec, int part, int id) {
    if (!usable(rec, part) || rec->object_loaded.same(static_cast<size_t>(part), id)) return;
    note(rec, part);
    rec->object_loaded.set(static_cast<size_t>(part), id);
  }
  // A customisation record copied whole over another: each strand through
  // HairWriter::copy, each model slot with its object id as one thing (the game's
  // copy carries from's mark with it, a script's that changes the slot makes it the
  // script's: options/guest_writes.h), the rest as bytes. The shapes go as pointers:
  // whose they are is the caller's (the model code frees the ones replaced first,
  // and copy_record_without_shapes leaves a copy none of them).
  static void copy_record(CustomsRecord *to, const CustomsRecord &from);
  // The same copy, whose slots then hold no shapes: a record copied from one that
  // holds none of its own (the model code's shapes stay with their first record).
  static void copy_record_without_shapes(CustomsRecord *to, const CustomsRecord &from) {
    copy_record(to, from);
    if (to && to != &from) forget_shapes(to);
  }
  // A record zeroed: a copy of nothing, each thing's mark the game's (the model code
  // frees the shapes first).
  static void clear_record(CustomsRecord *rec);
  // A record holding a customisation record in its field customs (a fighter's)
  // copied or zeroed whole: the customisation as above, the rest as bytes.
  template <typename Holder>
  static void copy_holder(Holder *to, const Holder &from) {
    if (!to || to == &from) return;
    copy_record(&to->customs, from.customs);
    copy_around(to, &from, sizeof *to, &from.customs, sizeof from.customs);
  }
  template <typename Holder>
  static void clear_holder(Holder *h) {
    if (!h) return;
    clear_record(&h->customs);
    static const Holder none{};
    copy_around(h, &none, sizeof *h, &none.customs, sizeof none.customs);
  }

 private:
  static bool usable(const CustomsRecord *rec, int part) { return rec && part >= 0 && part < CUSTOMS_BODY_PARTS; }
  static void note(CustomsRecord *rec, int part);
  // Every slot's shapes forgotten, as part of a whole copy that has kept its marks.
  static void forget_shapes(CustomsRecord *rec);
  // The bytes of a record of size bytes from from into to, but for the part at skip
  // (of from) of skip_bytes.
  static void copy_around(void *to, const void *from, size_t bytes, const void *skip, size_t skip_bytes) {
    const size_t at = static_cast<size_t>(static_cast<const char *>(skip) - static_cast<const char *>(from));
    const size_t after = at + skip_bytes;
    std::memcpy(to, from, at);
    std::memcpy(static_cast<char *>(to) + after, static_cast<const char *>(from) + after, bytes - after);
  }
};

static_assert(std::is_trivially_copyable_v<CustomsRecord>,
              "fighter records are zeroed and copied byte for byte");
static_assert(std::is_trivially_default_constructible_v<CustomsRecord>,
              "fighter records are static and zeroed");

inline void ModelSlotWriter::note(CustomsRecord *rec, int part) {
  ObjModelSlot &s = rec->models[part];
  const ModelSlotBefore before = {s, rec->object_loaded[part]};
  guest_write(&s.guest_mark, &s, &before);
}

inline void ModelSlotWriter::forget_shapes(CustomsRecord *rec) {
  for (ObjModelSlot &s : rec->models) {
    s.shapes.set(nullptr);
    s.measure.set(ModelMeasure{});
  }
}

inline void ModelSlotWriter::copy_record(CustomsRecord *to, const CustomsRecord &from) {
  if (!to || to == &from) return;
  for (int k = 0; k < HAIR_STRANDS; k++) HairWriter::copy(&to->hair[k], from.hair[k]);
  GuestMark marks[CUSTOMS_BODY_PARTS];
  for (int part = 0; part < CUSTOMS_BODY_PARTS; part++) {
    ObjModelSlot &s = to->models[part];
    const ObjModelSlot &f = from.models[part];
    ObjModelSlot s_unmarked = s, f_unmarked = f;
    s_unmarked.guest_mark = f_unmarked.guest_mark = GUEST_MARK_NONE;
    const bool same = std::memcmp(&s_unmarked, &f_unmarked, sizeof s) == 0 &&
                      to->object_loaded.same(static_cast<size_t>(part), from.object_loaded[part]);
    const ModelSlotBefore before = {s, to->object_loaded[part]};
    marks[part] = guest_copy_mark(&s.guest_mark, &s, &before, f.guest_mark, same);
  }
  copy_around(to, &from, sizeof *to, from.hair, sizeof from.hair);
  for (int part = 0; part < CUSTOMS_BODY_PARTS; part++) to->models[part].guest_mark = marks[part];
}

inline void ModelSlotWriter::clear_record(CustomsRecord *rec) {
  static const CustomsRecord none{};
  copy_record(rec, none);
}

// The 21 values of the record's ITEM line, in ITEM order (blood, joint colours,
// impact, ghost, icon offset, time, two-tone, reward, HUD, bruise, carried values,
// style, hair, GENDER). The rule lines' customs summary sends the first eight.
inline void customs_item_values(const CustomsRecord &c, int out[CUSTOMS_ITEM_VALUES]) {
  const int values[CUSTOMS_ITEM_VALUES] = {
      c.blood_colour,  c.FORCOL[0],     c.RELCOL[0],     c.REPCOL[0],     c.impact_colour,
      c.ghost_colour,  c.icon_offset,   c.time_colour,   c.two_tone[0],   c.two_tone[1],
      c.match_reward,  c.hud_colour[0], c.hud_colour[1], c.hud_colour[2], c.hud_colour[3],
      c.bruise_colour, c.carried_a,     c.carried_b,     c.style,         c.hair_colour,
      c.GENDER};
  for (int i = 0; i < CUSTOMS_ITEM_VALUES; i++) out[i] = values[i];
}
