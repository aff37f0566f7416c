// Fuzzes the customisation lines and files. The first byte chooses the road: lines
// one by one through parse_custom (and the DECAL, SIG and GHOST readers), the whole
// input as an item.dat through load_customs, or as a flame cache through
// load_cache_flame with a maximum from the second byte. Every record sits between
// guard bytes, so a write outside a field's record is caught as well as a write
// outside memory; the checks cover what the readers promise about the values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "customs/customs_files.h"
#include "customs/customs_lines.h"
#include "fuzz_check.h"

namespace {

constexpr unsigned char kGuard = 0xA5;
constexpr int kGuardBytes = 64;
constexpr int kMaxFlames = 16;

struct GuardedRecord {
  unsigned char before[kGuardBytes];
  CustomsRecord rec;
  unsigned char after[kGuardBytes];
};

struct GuardedFlames {
  unsigned char before[kGuardBytes];
  FlameRecord records[kMaxFlames];
  unsigned char after[kGuardBytes];
};

GuardedRecord guarded;
GuardedFlames flames;
std::string file_path;

template <typename T>
void guard(T &g) {
  memset(g.before, kGuard, sizeof g.before);
  memset(g.after, kGuard, sizeof g.after);
}

template <typename T>
void check_guards(const T &g) {
  for (int i = 0; i < kGuardBytes; i++) {
    FUZZ_CHECK(g.before[i] == kGuard);
    FUZZ_CHECK(g.after[i] == kGuard);
  }
}

bool colour_ok(int c) { return c >= 0 && c < CUSTOMS_COLOURS; }

bool terminated_within(const char *text, size_t n) { return memchr(text, '\0', n + 1) != nullptr; }

// What any mix of lines leaves in a record that started cleared.
void check_record(const CustomsRecord &c) {
  FUZZ_CHECK(c.flags == 0 || c.flags == 1);
  FUZZ_CHECK(colour_ok(c.blood_colour) && colour_ok(c.impact_colour) && colour_ok(c.ghost_colour));
  FUZZ_CHECK(colour_ok(c.time_colour) && colour_ok(c.bruise_colour) && colour_ok(c.hair_colour));
  FUZZ_CHECK(c.style >= 0 && c.style <= 5);
  for (int i = 0; i < CUSTOMS_BODY_PARTS; i++) {
    FUZZ_CHECK(colour_ok(c.BODCOL[i]) && colour_ok(c.GRADCOL1[i]) && colour_ok(c.GRADCOL2[i]));
    FUZZ_CHECK(colour_ok(c.FORCOL[i]) && colour_ok(c.RELCOL[i]) && colour_ok(c.REPCOL[i]));
    FUZZ_CHECK(c.TEXBODY[i] == 0 || c.TEXBODY[i] == 1);
    FUZZ_CHECK(c.BMAPBODY[i] == 0 || c.BMAPBODY[i] == 1);
    FUZZ_CHECK(colour_ok(c.models[i].colorid));
    FUZZ_CHECK(c.models[i].shapes == nullptr);
    FUZZ_CHECK(terminated_within(c.decal_names[i], CUSTOMS_DECAL_NAME - 1));
  }
  for (int t = 0; t < CUSTOMS_TRAILS; t++) {
    FUZZ_CHECK(colour_ok(c.TRAILCOL[t]));
    FUZZ_CHECK(c.TEXTRAIL[t] == 0 || c.TEXTRAIL[t] == 1);
  }
  FUZZ_CHECK(terminated_within(c.TEXT, CUSTOMS_TEXT_MAX));
  FUZZ_CHECK(terminated_within(c.BELTNAME, CUSTOMS_TEXT_MAX));
  for (int k = CUSTOMS_FLAME_LINES; k < CUSTOMS_FLAMES; k++)
    for (int i = 0; i < FLAME_RECORD_INTS; i++) FUZZ_CHECK(c.flames[k].ints[i] == 0);
  for (int k = 0; k < CUSTOMS_FLAME_LINES; k++)
    for (int i = FLAME_PARAMS; i < FLAME_CONVERTED_BASE; i++) FUZZ_CHECK(c.flames[k].ints[i] == 0);
  // Every line writes back within its buffer and ends in a line feed.
  for (const CustomsLine *row = customs_line_table; row->key; row++) {
    const char *line = row->write(1, &c);
    const size_t n = strnlen(line, CUSTOMS_LINE_SIZE);
    FUZZ_CHECK(n > 0 && n < CUSTOMS_LINE_SIZE && line[n - 1] == '\n');
  }
}

void fuzz_lines(const uint8_t *data, size_t size) {
  EquipmentRecord equipment = {};
  size_t start = 0;
  while (start < size) {
    size_t end = start;
    while (end < size && data[end] != '\n') end++;
    // Exactly the line's bytes and a terminator: a read past it is an ASan report.
    std::vector<char> line(data + start, data + end);
    line.push_back('\0');
    parse_custom(line.data(), &guarded.rec);
    parse_equipment(line.data(), &equipment);
    custom_read_decal(line.data(), &guarded.rec);
    if (!line.empty() && line[0] == 'S') custom_read_sig(line.data() + 1, &guarded.rec);
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_quiet_reports();
  file_path = fuzz_private_file("item.dat");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const int road = data[0] % 3;
  const int max = data[1] % (kMaxFlames + 1);
  data += 2;
  size -= 2;
  guard(guarded);
  clear_customs_record(&guarded.rec);
  if (road == 0) {
    fuzz_lines(data, size);
  } else if (road == 1) {
    if (!fuzz_write_file(file_path, data, size)) return 0;
    const int failed = load_customs(file_path.c_str(), &guarded.rec);
    FUZZ_CHECK(failed >= 0);
  } else {
    guard(flames);
    if (!fuzz_write_file(file_path, data, size)) return 0;
    const int filled = load_cache_flame(file_path.c_str(), flames.records, max);
    FUZZ_CHECK(filled >= 0 && filled <= max);
    for (int r = filled; r < max; r++)
      for (int i = 0; i < FLAME_RECORD_INTS; i++) FUZZ_CHECK(flames.records[r].ints[i] == 0);
    check_guards(flames);
  }
  check_guards(guarded);
  check_record(guarded.rec);
  return 0;
}
