/*
 * Turns a word and its arguments into a change of an incoming customisation record. The word is
 * looked up first among the single lines, then among the numbered families, whose readers come
 * from the table in customs_lines. The reader found then fills the record of the given fighter.
 * The same words can be listed by number, with the family names built on first use.
 */
#include "customs/incoming_lines.h"

#include <cstdio>
#include <cstring>

namespace {

struct WireReader {
  const char *word;
  CustomsReader read;
};

// clang-format off
constexpr WireReader single_lines[] = {
  {"BODCOL",    custom_read_bodcol},
  {"GRADCOL1",  custom_read_gradcol1},
  {"GRADCOL2",  custom_read_gradcol2},
  {"JFORCE",    custom_read_forcol},
  {"JRELAX",    custom_read_relcol},
  {"JREPLAY",   custom_read_repcol},
  {"TRAILCOL",  custom_read_trailcol},
  {"ITEM",      custom_read_item},
  {"DECAL",     custom_read_decal},
  {"SIG",       custom_read_sig},
  {"TEXT",      custom_read_text},
  {"BELT",      custom_read_belt},
  {"GENDER",    custom_read_gender},
  {"BELTNAME",  custom_read_beltname},
  {"TEXBODY",   custom_read_texbody},
  {"BMAPBODY",  custom_read_bmapbody},
  {"TEXJOINT",  custom_read_texjoint},
  {"BMAPJOINT", custom_read_bmapjoint},
  {"TEXTRAIL",  custom_read_textrail},
  {"TEXGROUND", custom_read_texground},
};
// clang-format on
constexpr int SINGLE_LINES = static_cast<int>(sizeof single_lines / sizeof single_lines[0]);

// The slot families as the file's table names them: FLAME0..4, HAIR0..15, OBJ0..20.
struct Family {
  const char *prefix;
  int slots;
};
constexpr Family families[] = {{"FLAME", 5}, {"HAIR", 16}, {"OBJ", 21}};

// The slot counts here and in the size of family_words repeat those in families; all three must
// change together, or make_family_words would write past the array.
constexpr int WORD_COUNT = SINGLE_LINES + 5 + 16 + 21;
static_assert(WORD_COUNT == INCOMING_CUSTOMS_WORDS, "every word of the list counted");

// The family words, written once on first use.
char family_words[5 + 16 + 21][24];
bool family_words_made = false;

void make_family_words() {
  if (family_words_made) return;
  int n = 0;
  for (const Family &f : families) {
    // n runs on across the families, so FLAME0 lands at 0, HAIR0 at 5 and OBJ0 at 21.
    for (int k = 0; k < f.slots; k++) snprintf(family_words[n++], sizeof family_words[0], "%s%d", f.prefix, k);
  }
  family_words_made = true;
}

}  // namespace

// Single lines come first, so word 20 is FLAME0 and word 61 is OBJ20.
const char *incoming_customs_word(int n) {
  if (n < 0 || n >= WORD_COUNT) return nullptr;
  if (n < SINGLE_LINES) return single_lines[n].word;
  make_family_words();
  return family_words[n - SINGLE_LINES];
}

CustomsReader incoming_customs_reader(const char *word) {
  if (!word) return nullptr;
  for (const WireReader &r : single_lines) {
    if (strcmp(r.word, word) == 0) return r.read;
  }
  // The family lines read exactly as the file's rows of the same key.
  for (const Family &f : families) {
    const size_t n = strlen(f.prefix);
    // Only family words may go on to the file's table; without this test FORCOL would find its row
    // there and be accepted.
    if (strncmp(word, f.prefix, n) != 0) continue;
    const CustomsLine *row = find_customs_line(word);
    // A prefix with a slot that has no row, such as FLAME9, gives null.
    return row ? row->read : nullptr;
  }
  return nullptr;
}

void read_incoming_customs_line(int fighter, const char *word, const char *args) {
  CustomsRecord *rec = incoming_customs(fighter);
  const CustomsReader read = incoming_customs_reader(word);
  if (!rec || !read || !args) return;
  read(args, rec);
}
