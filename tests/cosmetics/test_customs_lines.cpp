// The customisation lines: formats, the readers' rules on odd arguments, and the
// round trip of a record through all 60 keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "customs/customs_lines.h"
#include "customs/flame_params.h"
#include "customs/hair_params.h"
#include "support/model_slots.h"

namespace {

// Hands out one shared static record, cleared on every call. A second call in the same test wipes
// what the first pointer showed, since both point to the same storage.
CustomsRecord *fresh() {
  static CustomsRecord rec;
  clear_customs_record(&rec);
  return &rec;
}

// Feeds args, the text that follows "KEY n;" in a file, straight to the row's reader, so the
// number before the semicolon plays no part. The ASSERT leaves only this helper: on an unknown key
// the caller runs on with the record unread.
void read_line(const char *key, const char *args, CustomsRecord *rec) {
  const CustomsLine *row = find_customs_line(key);
  ASSERT_NE(row, nullptr) << key;
  row->read(args, rec);
}

// The positions pin the order of the table, which ends in a row with a null key. Sixteen single
// keys come first, then 5 FLAME rows from 16, 16 HAIR rows from 21, 21 OBJ rows from 37, and BELT
// and GENDER: 16 + 5 + 16 + 21 + 2 = 60.
TEST(CustomsLines, SixtyRowsInFileOrder) {
  int n = 0;
  while (customs_line_table[n].key) n++;
  EXPECT_EQ(n, CUSTOMS_LINE_KEYS);
  EXPECT_STREQ(customs_line_table[0].key, "TEXT");
  EXPECT_STREQ(customs_line_table[15].key, "TEXGROUND");
  EXPECT_STREQ(customs_line_table[16].key, "FLAME0");
  EXPECT_STREQ(customs_line_table[21].key, "HAIR0");
  EXPECT_STREQ(customs_line_table[37].key, "OBJ0");
  EXPECT_STREQ(customs_line_table[57].key, "OBJ20");
  EXPECT_STREQ(customs_line_table[58].key, "BELT");
  EXPECT_STREQ(customs_line_table[59].key, "GENDER");
  // DECAL has a reader, custom_read_decal, but no row, so a lookup by key cannot reach it. Lookups
  // are also case-sensitive, as "bodcol" shows.
  EXPECT_EQ(find_customs_line("DECAL"), nullptr);
  EXPECT_EQ(find_customs_line("bodcol"), nullptr);
}

// A writer's first argument is the number printed before the semicolon. Colour families print
// index and value pairs, while texture flags, flames, hair and objects print bare values in order,
// each led by a blank.
TEST(CustomsLines, WritersFormatEachFamily) {
  CustomsRecord *rec = fresh();
  rec->BODCOL[3] = 12;
  rec->TRAILCOL[1] = 7;
  rec->TEXBODY[0] = 1;
  rec->TEXGROUND = 1;
  std::strcpy(rec->TEXT, "kelm rules");
  change_model_look(rec, 4, [](ModelLook &l) {
    // Alpha goes out as a whole number of 255ths, cut and not rounded: 0.5 * 255 = 127.5 becomes
    // the 127 in the OBJ4 line below.
    l.alpha = 0.5f;
    l.dynamic = true;
  });
  ModelSlotWriter::set_object(rec, 4, 3);
  rec->BELT = 1500;
  flame_set_param(&rec->flames[2], 1, 80);
  hair_set_param(&rec->hair[15], 0, 1);

  EXPECT_STREQ(custom_write_bodcol(0, rec),
               "BODCOL 0;0 0 1 0 2 0 3 12 4 0 5 0 6 0 7 0 8 0 9 0 10 0 11 0 12 0 13 0 14 0 15 0 "
               "16 0 17 0 18 0 19 0 20 0\n");
  EXPECT_STREQ(custom_write_trailcol(1, rec), "TRAILCOL 1;0 0 1 7 2 0 3 0\n");
  EXPECT_STREQ(custom_write_textrail(0, rec), "TEXTRAIL 0; 0 0 0 0\n");
  EXPECT_STREQ(custom_write_texground(0, rec), "TEXGROUND 0; 1\n");
  EXPECT_STREQ(custom_write_text(0, rec), "TEXT 0;0 0 0 0 0 0 kelm rules\n");
  EXPECT_STREQ(custom_write_item(1, rec), "ITEM 1;0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
  EXPECT_STREQ(custom_write_belt(0, rec), "BELT 0;1500\n");
  EXPECT_STREQ(custom_write_gender(2, rec), "GENDER 2;0\n");
  EXPECT_STREQ(custom_write_beltname(0, rec), "BELTNAME 0;\n");
  // The order is object, colour, alpha, then the textured, dynamic, partless and ghosted flags;
  // only dynamic was set above.
  EXPECT_STREQ(find_customs_line("OBJ4")->write(0, rec), "OBJ4 0; 3 0 127 0 1 0 0\n");
  EXPECT_STREQ(find_customs_line("HAIR15")->write(0, rec),
               "HAIR15 0; 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
  const std::string flame = find_customs_line("FLAME2")->write(1, rec);
  // rfind with position 0 tests for a prefix, so only the first four flame values are pinned here.
  EXPECT_EQ(flame.rfind("FLAME2 1; 0 80 0 0", 0), 0u) << flame;
  EXPECT_EQ(flame.back(), '\n');
  // Each writer owns its buffer: another writer's call leaves it alone.
  const char *hair0 = find_customs_line("HAIR0")->write(0, rec);
  find_customs_line("HAIR1")->write(0, rec);
  EXPECT_STREQ(hair0, "HAIR0 0; 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
}

TEST(CustomsLines, ReadersKeepToTheirFields) {
  CustomsRecord *rec = fresh();

  // The arguments are pairs of index and colour. 5 40 is stored; 21 is one past the last index,
  // and colour 131 leaves entry 2 at 0.
  read_line("BODCOL", "5 40 21 3 2 131", rec);
  EXPECT_EQ(rec->BODCOL[5], 40);
  EXPECT_EQ(rec->BODCOL[2], 0);
  EXPECT_EQ(rec->flags, 1);

  read_line("BODCOL", "3 12 25 7 4 130", rec);
  EXPECT_EQ(rec->BODCOL[3], 12);
  EXPECT_EQ(rec->BODCOL[4], 0);

  read_line("TRAILCOL", "3 7 -1 2", rec);
  EXPECT_EQ(rec->TRAILCOL[3], 7);
  // Index 4 is one past the four trail entries. Entry 3 still holds the 7 from the line before,
  // because a colour line changes only the entries it names.
  read_line("TRAILCOL", "0 5 4 9", rec);
  EXPECT_EQ(rec->TRAILCOL[0], 5);
  EXPECT_EQ(rec->TRAILCOL[3], 7);
}

TEST(CustomsLines, TextureFlagsStopAtTheFirstNonNumberAndNeverSetTheFlag) {
  CustomsRecord *rec = fresh();
  // Starting from ones tells an entry that was kept from one that was written as 0.
  for (int &v : rec->TEXBODY) v = 1;
  read_line("TEXBODY", " 0 1 x 1", rec);
  EXPECT_EQ(rec->TEXBODY[0], 0);
  EXPECT_EQ(rec->TEXBODY[1], 1);
  EXPECT_EQ(rec->TEXBODY[2], 1);  // kept
  EXPECT_EQ(rec->TEXBODY[20], 1);
  EXPECT_EQ(rec->flags, 0);

  // Only 1 switches a flag on: 2 and -1 both overwrite a 1 with 0. Entry 3 has no value in the
  // line and keeps its 1.
  read_line("TEXBODY", " 1 2 -1", rec);
  EXPECT_EQ(rec->TEXBODY[0], 1);
  EXPECT_EQ(rec->TEXBODY[1], 0);
  EXPECT_EQ(rec->TEXBODY[2], 0);
  EXPECT_EQ(rec->TEXBODY[3], 1);

  read_line("TEXGROUND", " 7", rec);
  EXPECT_EQ(rec->TEXGROUND, 0);
  EXPECT_EQ(rec->flags, 0);
}

TEST(CustomsLines, ItemSpreadsJointColoursAndRangesItsValues) {
  CustomsRecord *rec = fresh();
  rec->FORCOL[20] = 33;
  rec->REPCOL[0] = 8;
  rec->ghost_colour = 4;
  rec->style = 3;
  // The values are blood colour, FORCOL, RELCOL and so on. 200 is out of range and gives 0, and 9
  // spreads over RELCOL 0..19. REPCOL has no value, so its entry 0, the 8 set above, is kept and
  // spread instead. Entry 20 is outside the spread, which is why FORCOL[20] stays 33.
  read_line("ITEM", "5 200 9", rec);
  EXPECT_EQ(rec->blood_colour, 5);
  for (int j = 0; j < 20; j++) {
    EXPECT_EQ(rec->FORCOL[j], 0) << j;
    EXPECT_EQ(rec->RELCOL[j], 9) << j;
    EXPECT_EQ(rec->REPCOL[j], 8) << j;
  }
  EXPECT_EQ(rec->FORCOL[20], 33);
  EXPECT_EQ(rec->ghost_colour, 4);
  EXPECT_EQ(rec->style, 3);
  EXPECT_EQ(rec->flags, 1);

  // An out-of-range colour replaces the old value with 0 and does not keep it: blood_colour was 5
  // before this line.
  read_line("ITEM", "300 7", rec);
  EXPECT_EQ(rec->blood_colour, 0);
  EXPECT_EQ(rec->FORCOL[19], 7);

  // Value 11 is the reward, 19 the style and 21 the gender. Style falls to 0 outside 0..5, while
  // the other two take any integer. The record is not cleared between rows, so their order
  // matters: the last row expects the gender 1 left by the third.
  const struct {
    const char *args;
    int style;
    int gender;
    int reward;
  } cases[] = {
      {"0 0 0 0 0 0 0 0 0 0 -4 0 0 0 0 0 0 0 7 0 -3", 0, -3, -4},
      {"0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 -1 0 7", 0, 7, 0},
      {"0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 5 0 1", 5, 1, 0},
      {"0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 6", 0, 1, 0},  // GENDER missing: kept
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    read_line("ITEM", c.args, rec);
    EXPECT_EQ(rec->style, c.style);
    EXPECT_EQ(rec->GENDER, c.gender);
    EXPECT_EQ(rec->match_reward, c.reward);
  }
}

TEST(CustomsLines, HairZeroesTheSlotFirst) {
  CustomsRecord *rec = fresh();
  // The nines would show through in entries 5 and up if the reader wrote only the five values
  // given.
  for (int i = 0; i < HAIR_PARAMS; i++) hair_set_param(&rec->hair[7], i, 9);
  read_line("HAIR7", " 1 2 3 4 5", rec);
  for (int i = 0; i < 5; i++) EXPECT_EQ(rec->hair[7].ints[i], i + 1);
  for (int i = 5; i < HAIR_PARAMS; i++) EXPECT_EQ(rec->hair[7].ints[i], 0) << i;
  EXPECT_EQ(rec->hair[7].ints[HAIR_SLOT_INTS - 1], 0);
  EXPECT_EQ(rec->hair[6].ints[0], 0);
  EXPECT_EQ(rec->flags, 1);
}

TEST(CustomsLines, FlameTakesTheFirst52AndZeroesTheRest) {
  CustomsRecord *rec = fresh();
  read_line("FLAME2", " 5", rec);
  EXPECT_EQ(flame_param_raw(&rec->flames[2], 0), 5);
  for (int i = 1; i < FLAME_PARAMS; i++) EXPECT_EQ(flame_param_raw(&rec->flames[2], i), 0) << i;
  // Raw and converted values differ: for this parameter a raw 0 converts to 1.0, so a zeroed flame
  // still has a scale.
  EXPECT_FLOAT_EQ(flame_param_value(&rec->flames[2], 19), 1.0f);  // emit_scale

  // Eight values more than a flame holds. Entry 51 gets the 52nd, and the checks look just past
  // the raw values, just past the converted ones and in the next flame for any spill.
  std::string sixty;
  for (int i = 1; i <= 60; i++) sixty += " " + std::to_string(i);
  read_line("FLAME4", sixty.c_str(), rec);
  EXPECT_EQ(flame_param_raw(&rec->flames[4], 51), 52);
  EXPECT_EQ(rec->flames[4].ints[52], 0);
  EXPECT_EQ(rec->flames[4].ints[FLAME_CONVERTED_BASE + FLAME_PARAMS], 0);
  EXPECT_EQ(rec->flames[5].ints[0], 0);
}

TEST(CustomsLines, ObjSetsTheModelSlot) {
  CustomsRecord *rec = fresh();
  read_line("OBJ7", " 2 129 255 0 1 1 0", rec);
  EXPECT_EQ(rec->object_loaded[7], 2);
  EXPECT_EQ(rec->models[7].colorid, 129);
  EXPECT_FLOAT_EQ(rec->models[7].alpha, 1.0f);
  EXPECT_FALSE(rec->models[7].textured);
  EXPECT_TRUE(rec->models[7].dynamic);
  EXPECT_TRUE(rec->models[7].partless);
  EXPECT_FALSE(rec->models[7].ghosted);
  EXPECT_EQ(rec->flags, 1);

  // Colour 200 becomes 0. Alpha takes the absolute value without a ceiling: 510 / 255 = 2.0.
  read_line("OBJ4", " 3 200 -510 1 0 0 1", rec);
  EXPECT_EQ(rec->object_loaded[4], 3);
  EXPECT_EQ(rec->models[4].colorid, 0);
  EXPECT_FLOAT_EQ(rec->models[4].alpha, 2.0f);
  EXPECT_TRUE(rec->models[4].textured);
  EXPECT_TRUE(rec->models[4].ghosted);

  read_line("OBJ0", " 1 1 -2147483648", rec);  // no overflow in the absolute value
  // 2147483648 / 255 is about 8.42 million. The smallest int has no positive counterpart in int,
  // so a plain negation would not get there.
  EXPECT_GT(rec->models[0].alpha, 8.0e6f);
}

// TEXT holds six numbers and then the text, BELTNAME the text alone. Blanks ahead of a TEXT are
// skipped but those of a BELTNAME kept, line ends are dropped, and a TEXT line that stops at or
// before its sixth number gives an empty text.
TEST(CustomsLines, TextsKeep32Characters) {
  CustomsRecord *rec = fresh();
  const std::string forty(40, 'k');
  const struct {
    const char *key;
    std::string args;
    std::string text;
  } cases[] = {
      {"TEXT", "0 0 0 0 0 0 " + forty + "\n", std::string(32, 'k')},
      {"TEXT", "1 2 3 4 5 6  ziz wins\r\n", "ziz wins"},
      {"TEXT", "1 2 3", ""},
      {"TEXT", "1 2 3 4 5 6", ""},
      {"TEXT", "0 0 0 0 0 0 " + std::string(31, 'a') + "\n", std::string(31, 'a')},
      {"TEXT", "0 0 0 0 0 0 " + std::string(32, 'a'), std::string(32, 'a')},
      {"TEXT", "0 0 0 0 0 0 " + std::string(33, 'a'), std::string(32, 'a')},
      {"BELTNAME", " Divir Dan\n", " Divir Dan"},
      {"BELTNAME", forty, std::string(32, 'k')},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    // The fill exposes stale bytes: the loop below wants zeros from the end of the text to the end
    // of the field, not just one terminator.
    std::memset(rec->TEXT, 'x', sizeof rec->TEXT);
    std::memset(rec->BELTNAME, 'x', sizeof rec->BELTNAME);
    read_line(c.key, c.args.c_str(), rec);
    const char *field = std::strcmp(c.key, "TEXT") == 0 ? rec->TEXT : rec->BELTNAME;
    EXPECT_EQ(std::string(field), c.text);
    for (size_t i = c.text.size(); i < sizeof rec->TEXT; i++) ASSERT_EQ(field[i], '\0') << i;
  }

  // This reader takes the bare text, without six numbers ahead of it, and stores it in TEXT under
  // the same limit.
  custom_read_sig((std::string(50, 's') + "\n").c_str(), rec);
  EXPECT_EQ(std::string(rec->TEXT), std::string(32, 's'));
}

TEST(CustomsLines, BeltAndGenderReadOneIntegerWithoutRange) {
  CustomsRecord *rec = fresh();
  rec->BELT = 70;
  // Text that is no number reads as 0, replaces the 70 and still sets the flag.
  read_line("BELT", "x", rec);
  EXPECT_EQ(rec->BELT, 0);
  EXPECT_EQ(rec->flags, 1);
  read_line("BELT", "-20000", rec);
  EXPECT_EQ(rec->BELT, -20000);
  read_line("GENDER", "7", rec);
  EXPECT_EQ(rec->GENDER, 7);
}

// DECAL: an index outside 0..20 is ignored whole, a longer name is cut to 9.
TEST(CustomsLines, DecalStaysInsideItsTwentyOneEntries) {
  CustomsRecord *rec = fresh();
  custom_read_decal("4 17 0 0 kelmoradlogo\n", rec);
  EXPECT_EQ(rec->decal_values[4], 17);
  EXPECT_STREQ(rec->decal_names[4], "kelmoradl");
  EXPECT_EQ(rec->flags, 1);

  // This is the same storage as rec, now cleared again. The copy lets memcmp prove that an ignored
  // line changes no byte, the flag included.
  CustomsRecord *other = fresh();
  static CustomsRecord before;
  ModelSlotWriter::copy_record(&before, *other);
  // An index without a value is ignored like an index out of range.
  for (const char *args : {"21 5 0 0 ziz", "-1 5 0 0 ziz", "4", ""}) {
    custom_read_decal(args, other);
    EXPECT_EQ(std::memcmp(other, &before, sizeof before), 0) << args;
  }
  // 20 is the last valid index, and a value without a name is enough to be accepted.
  custom_read_decal("20 3", other);
  EXPECT_EQ(other->decal_values[20], 3);
  EXPECT_STREQ(other->decal_names[20], "");
}

TEST(CustomsRecords, OnlyTwoIncomingRecords) {
  EXPECT_NE(incoming_customs(0), nullptr);
  EXPECT_NE(incoming_customs(1), incoming_customs(0));
  EXPECT_EQ(incoming_customs(2), nullptr);
  EXPECT_EQ(incoming_customs(-1), nullptr);

  // The incoming records are shared state that outlives this test, so the clear at its end also
  // keeps the 900 from later ones.
  read_line("BELT", "900", incoming_customs(1));
  CustomsRecord *dst = fresh();
  copy_incoming_customs(1, dst);
  EXPECT_EQ(dst->BELT, 900);
  EXPECT_EQ(dst->flags, 1);
  copy_incoming_customs(2, dst);  // nothing
  EXPECT_EQ(dst->BELT, 900);
  clear_incoming_customs();
  EXPECT_EQ(incoming_customs(1)->BELT, 0);
  EXPECT_EQ(incoming_customs(1)->flags, 0);
}

// Writing then reading every key gives the record back, but for the alpha (a
// multiple of 1/255), whole flame values and 32-character texts.
TEST(CustomsRecords, RoundTripThroughEveryKey) {
  static CustomsRecord original;
  clear_customs_record(&original);
  CustomsRecord &o = original;
  int n = 1;
  // Gives 38, 75, 112, 20 and so on, always within 1..129. 37 and 129 share no factor, so 129
  // draws in a row all differ, and none is 0: a field that is skipped or swapped shows up against
  // the cleared record.
  auto colour = [&n]() { return (n++ * 37) % 129 + 1; };
  o.blood_colour = colour();
  for (int i = 0; i < 21; i++) {
    o.FORCOL[i] = colour();
    o.RELCOL[i] = colour();
    o.REPCOL[i] = colour();
    o.BODCOL[i] = colour();
    o.GRADCOL1[i] = colour();
    o.GRADCOL2[i] = colour();
    o.TEXBODY[i] = i % 2;
    o.BMAPBODY[i] = (i + 1) % 2;
    ModelSlotWriter::set_object(&o, i, i * 3 + 1);
    ModelSlotWriter::set_look(&o, i,
                              {colour(), static_cast<float>(i * 11) / 255.0f, i % 2 != 0, i % 3 == 0, i % 5 == 0,
                               i % 7 == 0});
  }
  for (int j = 0; j < 20; j++) {
    o.TEXJOINT[j] = j % 3 == 0;
    o.BMAPJOINT[j] = j % 4 == 0;
  }
  for (int t = 0; t < 4; t++) {
    o.TRAILCOL[t] = colour();
    o.TEXTRAIL[t] = t % 2;
  }
  o.impact_colour = colour();
  o.icon_offset = -12;
  o.ghost_colour = colour();
  for (int &c : o.hud_colour) c = colour();
  o.bruise_colour = colour();
  o.style = 4;
  o.hair_colour = colour();
  o.BELT = 123456;
  o.time_colour = colour();
  o.two_tone[0] = colour();
  o.two_tone[1] = colour();
  o.match_reward = 77;
  // 39 characters, so the trip must cut it after "kelm and ziz, a long signature o".
  std::strcpy(o.TEXT, "kelm and ziz, a long signature of forty");
  std::strcpy(o.BELTNAME, "divir");
  o.carried_a = -5;
  o.TEXGROUND = 1;
  o.carried_b = 99999;
  // The values run from -50 to 401, so negative ones make the trip too.
  for (int k = 0; k < CUSTOMS_FLAME_LINES; k++)
    for (int i = 0; i < FLAME_PARAMS; i++) flame_set_param(&o.flames[k], i, static_cast<float>(k * 100 + i - 50));
  for (int k = 0; k < HAIR_STRANDS; k++)
    for (int i = 0; i < HAIR_PARAMS; i++) hair_set_param(&o.hair[k], i, k * 16 + i);
  o.GENDER = 1;
  o.flags = 1;

  static CustomsRecord back;
  clear_customs_record(&back);
  back.flags = 1;
  // Table order matters here. ITEM spreads one colour over joints 0..19, so the different joint
  // colours set above survive only if the FORCOL, RELCOL and REPCOL rows are read after it.
  for (const CustomsLine *row = customs_line_table; row->key; row++) {
    std::string line = row->write(0, &o);
    ASSERT_EQ(line.rfind(std::string(row->key) + " 0;", 0), 0u) << line;
    ASSERT_EQ(line.back(), '\n');
    row->read(line.c_str() + line.find(';') + 1, &back);
  }

  static CustomsRecord expected;
  ModelSlotWriter::copy_record(&expected, o);
  // The original still has characters 33 to 39, which no line carries, so they are zeroed before
  // the byte comparison.
  std::memset(expected.TEXT + 32, 0, sizeof expected.TEXT - 32);
  for (int i = 0; i < 21; i++) {
    EXPECT_NEAR(back.models[i].alpha, o.models[i].alpha, 1.0f / 255.0f) << i;
    // Once alpha is known to be within one step, the value read back is adopted, so that the cut
    // to 255ths cannot fail the memcmp below.
    change_model_look(&expected, i, [&](ModelLook &l) { l.alpha = back.models[i].alpha; });
  }
  EXPECT_EQ(std::string(back.TEXT), std::string(o.TEXT, 32));
  EXPECT_EQ(back.FORCOL[20], o.FORCOL[20]);
  EXPECT_EQ(back.flames[3].ints[7], o.flames[3].ints[7]);
  // Covers every byte, so a new field that no line carries fails here once the original sets it.
  // The named checks above give a readable message first.
  EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0);
}

}  // namespace
