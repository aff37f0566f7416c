// A fighter's customisation record, embedded in every fighter record. The files,
// lines and drawing that fill and use it come with the cosmetics subsystem, which
// also adds the remaining fields (texts, decals, trails, textures, flames, hair);
// until then it holds the fields the simulation, the rule lines, the drawing and
// the applying of customisations read, in the record's own field order. Colours
// are colour_table rows, 0 = unset.
//
// Fighter records are zeroed with memset and copied whole, so the record stays
// trivially copyable: no constructors, no owning members. A model slot's shapes
// belong to the model code, which frees them before a record is cleared.
#pragma once

#include <type_traits>

constexpr int CUSTOMS_BODY_PARTS = 21;    // body parts 0..20
constexpr int CUSTOMS_JOINT_COLOURS = 21;  // joints 0..19, entry 20 carried unused
constexpr int CUSTOMS_JOINTS = 20;        // joints 0..19
constexpr int CUSTOMS_HUD_COLOURS = 4;
constexpr int CUSTOMS_ITEM_VALUES = 21;    // values of an ITEM line

struct ObjShapeList;  // the OBJ loader's shapes of one model (model code)

// One body part's 3D model.
struct ObjModelSlot {
  ObjShapeList *shapes;  // null when nothing is loaded; kept by reset
  int colorid;           // colour_table row 0..129
  float alpha;           // 1 is opaque
  bool textured;         // the model's "<PART>_obj" texture is loaded
  bool dynamic;          // scaled to the body part's geometry
  bool partless;         // replaces the plain body part
  bool ghosted;          // drawn with the body part in the ghost pass

  // Clears colour, alpha and the four flags; the shapes stay.
  void reset() {
    colorid = 0;
    alpha = 0.0f;
    textured = dynamic = partless = ghosted = false;
  }
};

struct CustomsRecord {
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
  int GRADCOL1[CUSTOMS_BODY_PARTS];
  int GRADCOL2[CUSTOMS_BODY_PARTS];
  int time_colour;
  int two_tone[2];
  int match_reward;
  char TEXT[256];      // the fighter's signature text, "" = none
  char BELTNAME[256];  // custom belt name, "" = none
  int carried_a;  // ITEM value 17, only written back
  // Texture choices, 1 = the default, 0 = the player's own file.
  int TEXBODY[CUSTOMS_BODY_PARTS];
  int BMAPBODY[CUSTOMS_BODY_PARTS];
  int TEXJOINT[CUSTOMS_JOINTS];
  int BMAPJOINT[CUSTOMS_JOINTS];
  int TEXGROUND;
  int icon_loaded;       // 1 when the fighter's icon texture loaded
  int clan_icon_loaded;  // 1 when the clan icon texture loaded
  int carried_b;  // ITEM value 18, only written back
  ObjModelSlot models[CUSTOMS_BODY_PARTS];
  int object_loaded[CUSTOMS_BODY_PARTS];  // 1 when the part's model is loaded
  int GENDER;  // 1 selects the second default textures and sounds
  int avatar;  // 1: the HUD shows the fighter's head in the avatar row
};

static_assert(std::is_trivially_copyable_v<CustomsRecord>,
              "fighter records are zeroed and copied byte for byte");
static_assert(std::is_trivially_default_constructible_v<CustomsRecord>,
              "fighter records are static and zeroed");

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
