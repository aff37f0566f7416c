/*
 * Holds one mutable colour table and turns its rows into what callers need: float pointers,
 * copies, names, blends and packed integers. Lookups by row number go through colour_row_or_zero
 * before they index the table, and the rgb copies are built on get_colour. The only state that
 * changes is the text and chat rows; their starting values are captured once, before the first
 * write, so that a reset can put them back. The blending and packing functions further down work
 * on the caller's floats, and only blend_colour_into also reads the table.
 */
#include "sim/colour.h"

#include "sim/util.h"

namespace {

// clang-format off
ColourRow live_rows[COLOUR_TABLE_ROWS] = {
  {"none",               {1.0f,    1.0f,    1.0f,    0.0f}},  // 0
  {"white",              {1.0f,    1.0f,    1.0f,    0.0f}},  // 1
  {"red",                {1.0f,    0.0f,    0.0f,    0.0f}},  // 2
  {"dark_red",           {0.58f,   0.0f,    0.0f,    0.0f}},  // 3
  {"blue",               {0.0f,    0.0f,    1.0f,    0.0f}},  // 4
  {"dark_blue",          {0.16f,   0.66f,   0.86f,   0.0f}},  // 5
  {"purple",             {1.0f,    0.0f,    1.0f,    0.0f}},  // 6
  {"black",              {0.01f,   0.01f,   0.01f,   0.0f}},  // 7
  {"grey",               {0.5f,    0.5f,    0.5f,    0.0f}},  // 8
  {"yellow",             {1.0f,    1.0f,    0.0f,    0.0f}},  // 9
  {"green",              {0.0f,    1.0f,    0.0f,    0.0f}},  // 10
  {"neptune",            {0.2f,    0.6f,    1.0f,    0.0f}},  // 11
  {"ecto",               {0.2f,    1.0f,    0.6f,    0.0f}},  // 12
  {"spring",             {0.6f,    1.0f,    0.2f,    0.0f}},  // 13
  {"violet",             {0.6f,    0.2f,    1.0f,    0.0f}},  // 14
  {"pink",               {1.0f,    0.2f,    0.6f,    0.0f}},  // 15
  {"orange",             {1.0f,    0.73f,   0.15f,   0.0f}},  // 16
  {"skin",               {0.95f,   0.8f,    0.8f,    0.0f}},  // 17
  {"light_orange",       {1.0f,    0.9f,    0.3f,    0.0f}},  // 18
  {"brown",              {0.4f,    0.2f,    0.0f,    0.0f}},  // 19
  {"blood",              {0.65f,   0.02f,   0.14f,   0.0f}},  // 20
  {"relax",              {0.93f,   0.75f,   0.65f,   0.0f}},  // 21
  {"relax_active",       {0.96f,   0.89f,   0.97f,   0.0f}},  // 22
  {"hold",               {0.85f,   0.28f,   0.0f,    0.0f}},  // 23
  {"hold_active",        {0.88f,   0.52f,   0.32f,   0.0f}},  // 24
  {"fracture",           {0.5f,    0.5f,    1.0f,    0.0f}},  // 25
  {"acid",               {0.7f,    1.1f,    0.1f,    0.0f}},  // 26
  {"amethyst",           {1.0f,    0.2f,    0.95f,   0.0f}},  // 27
  {"aqua",               {0.0f,    0.5f,    1.0f,    0.0f}},  // 28
  {"bronze",             {0.8f,    0.4f,    0.2f,    0.0f}},  // 29
  {"demon",              {0.2f,    0.2f,    0.2f,    0.0f}},  // 30
  {"dragon",             {1.0f,    0.2f,    0.9f,    0.0f}},  // 31
  {"elf",                {0.6f,    0.0f,    0.9f,    0.0f}},  // 32
  {"gold",               {1.3f,    1.0f,    0.3f,    0.0f}},  // 33
  {"marine",             {0.2f,    0.2f,    0.9f,    0.0f}},  // 34
  {"noxious",            {1.5f,    0.8f,    0.3f,    0.0f}},  // 35
  {"orc",                {0.0f,    0.5f,    0.1f,    0.0f}},  // 36
  {"quicksilver",        {0.8f,    0.8f,    0.8f,    0.0f}},  // 37
  {"radioactive",        {0.3f,    1.4f,    1.0f,    0.0f}},  // 38
  {"sapphire",           {0.6f,    0.9f,    1.2f,    0.0f}},  // 39
  {"toxic",              {0.3f,    1.5f,    0.3f,    0.0f}},  // 40
  {"vampire",            {1.0f,    0.0f,    0.0f,    0.0f}},  // 41
  {"chronos",            {1.4f,    0.8f,    0.8f,    0.0f}},  // 42
  {"gaia",               {0.55f,   0.45f,   0.65f,   0.0f}},  // 43
  {"gladiator",          {0.75f,   0.65f,   0.5f,    0.0f}},  // 44
  {"hydra",              {0.7f,    0.3f,    0.3f,    0.0f}},  // 45
  {"pharos",             {0.9f,    1.08f,   1.4f,    0.0f}},  // 46
  {"sphinx",             {1.2f,    1.0f,    0.5f,    0.0f}},  // 47
  {"titan",              {0.5f,    0.7f,    0.55f,   0.0f}},  // 48
  {"typhon",             {0.65f,   1.0f,    1.0f,    0.0f}},  // 49
  {"pure",               {1.3f,    1.3f,    1.3f,    0.0f}},  // 50
  {"dark",               {0.06f,   0.06f,   0.06f,   0.0f}},  // 51
  {"dusky",              {0.12f,   0.12f,   0.12f,   0.0f}},  // 52
  {"coal",               {0.18f,   0.18f,   0.18f,   0.0f}},  // 53
  {"ash",                {0.66f,   0.66f,   0.66f,   0.0f}},  // 54
  {"ghostly",            {0.8f,    0.8f,    0.8f,    0.0f}},  // 55
  {"deepblue",           {0.0f,    0.0f,    0.2f,    0.0f}},  // 56
  {"garnet",             {0.78f,   0.0f,    0.24f,   0.0f}},  // 57
  {"hotpink",            {1.0f,    0.05f,   0.56f,   0.0f}},  // 58
  {"darkcerulean",       {0.44f,   0.41f,   1.0f,    0.0f}},  // 59
  {"lightpink",          {1.0f,    0.61f,   0.89f,   0.0f}},  // 60
  {"pumpkin",            {1.0f,    0.46f,   0.09f,   0.0f}},  // 61
  {"azurite",            {0.12f,   0.21f,   0.3f,    0.0f}},  // 62
  {"ivory",              {0.72f,   0.76f,   0.99f,   0.0f}},  // 63
  {"parrot",             {0.16f,   0.63f,   0.61f,   0.0f}},  // 64
  {"shaman",             {0.39f,   0.0f,    0.0f,    0.0f}},  // 65
  {"sakura",             {1.0f,    0.83f,   0.85f,   0.0f}},  // 66
  {"peach",              {0.87f,   0.44f,   0.44f,   0.0f}},  // 67
  {"flame",              {0.72f,   0.0f,    0.0f,    0.0f}},  // 68
  {"deep",               {0.09f,   0.09f,   0.09f,   0.0f}},  // 69
  {"ruby",               {0.67f,   0.0f,    0.0f,    0.0f}},  // 70
  {"crimson",            {1.39f,   0.0f,    0.0f,    0.0f}},  // 71
  {"nova",               {0.98f,   0.74f,   0.21f,   0.0f}},  // 72
  {"maroon",             {0.64f,   0.01f,   0.01f,   0.0f}},  // 73
  {"coral",              {0.17f,   0.58f,   0.86f,   0.0f}},  // 74
  {"indigo",             {0.18f,   0.58f,   0.73f,   0.0f}},  // 75
  {"sangria",            {0.68f,   0.0f,    0.0f,    0.0f}},  // 76
  {"text",               {0.01f,   0.01f,   0.01f,   0.0f}},  // 77
  {"text_bg",            {1.0f,    1.0f,    1.0f,    0.0f}},  // 78
  {"text_sel",           {0.16f,   0.66f,   0.86f,   0.0f}},  // 79
  {"text_disabled",      {0.5f,    0.5f,    0.5f,    0.0f}},  // 80
  {"menu_text",          {0.01f,   0.01f,   0.01f,   0.0f}},  // 81
  {"menu_text_bg",       {1.0f,    1.0f,    1.0f,    0.0f}},  // 82
  {"menu_text_sel",      {0.16f,   0.66f,   0.86f,   0.0f}},  // 83
  {"menu_text_disabled", {0.5f,    0.5f,    0.5f,    0.0f}},  // 84
  {"msg_notype",         {0.01f,   0.01f,   0.01f,   0.0f}},  // 85
  {"msg_whisper",        {0.0f,    0.0f,    0.0f,    0.0f}},  // 86
  {"msg_server",         {0.5f,    0.5f,    0.5f,    0.0f}},  // 87
  {"msg_urlserver",      {0.0f,    0.0f,    1.0f,    0.0f}},  // 88
  {"msg_ingame",         {0.58f,   0.0f,    0.0f,    0.0f}},  // 89
  {"msg_gamurl",         {0.0f,    0.0f,    1.0f,    0.0f}},  // 90
  {"msg_user",           {0.01f,   0.01f,   0.01f,   0.0f}},  // 91
  {"msg_player",         {1.4f,    0.2f,    0.0f,    0.0f}},  // 92
  {"msg_url",            {0.16f,   0.66f,   0.86f,   0.0f}},  // 93
  {"msg_urlsel",         {1.0f,    0.0f,    1.0f,    0.0f}},  // 94
  {"opal",               {0.0f,    0.09f,   0.0f,    0.0f}},  // 95
  {"void",               {0.0f,    0.0f,    0.0f,    0.0f}},  // 96
  {"antiquewhite2",      {0.933f,  0.8745f, 0.8f,    0.0f}},  // 97
  {"cadetblue3",         {0.438f,  0.773f,  0.804f,  0.0f}},  // 98
  {"chocolate",          {0.823f,  0.412f,  0.118f,  0.0f}},  // 99
  {"darkgoldenrod4",     {0.545f,  0.396f,  0.031f,  0.0f}},  // 100
  {"darkolivegreen",     {0.333f,  0.4196f, 0.184f,  0.0f}},  // 101
  {"darkslateblue",      {0.282f,  0.239f,  0.545f,  0.0f}},  // 102
  {"darkseagreen1",      {0.561f,  0.737f,  0.561f,  0.0f}},  // 103
  {"darkslategrey",      {0.184f,  0.31f,   0.31f,   0.0f}},  // 104
  {"deeppink3",          {0.84f,   0.063f,  0.463f,  0.0f}},  // 105
  {"dodgerblue4",        {0.063f,  0.306f,  0.545f,  0.0f}},  // 106
  {"hotpink4",           {0.545f,  0.227f,  0.384f,  0.0f}},  // 107
  {"lemonchiffon4",      {0.545f,  0.537f,  0.439f,  0.0f}},  // 108
  {"lightblue3",         {0.678f,  0.847f,  0.902f,  0.0f}},  // 109
  {"midnightblue",       {0.098f,  0.098f,  0.439f,  0.0f}},  // 110
  {"palevioletred4",     {0.86f,   0.439f,  0.576f,  0.0f}},  // 111
  {"violetred4",         {0.816f,  0.125f,  0.565f,  0.0f}},  // 112
  {"purple4",            {0.333f,  0.102f,  0.545f,  0.0f}},  // 113
  {"mediumorchid4",      {0.729f,  0.333f,  0.8275f, 0.0f}},  // 114
  {"magenta4",           {0.545f,  0.0f,    0.545f,  0.0f}},  // 115
  {"mediumpurple3",      {0.537f,  0.408f,  0.804f,  0.0f}},  // 116
  {"thistle4",           {0.86f,   0.561f,  0.847f,  0.0f}},  // 117
  {"firebrick3",         {0.804f,  0.149f,  0.149f,  0.0f}},  // 118
  {"aquamarine",         {0.498f,  1.0f,    0.831f,  0.0f}},  // 119
  {"burlywood4",         {0.871f,  0.722f,  0.529f,  0.0f}},  // 120
  {"lightpink4",         {1.0f,    0.714f,  0.757f,  0.0f}},  // 121
  {"mediumspringgreen",  {0.0f,    0.98f,   0.604f,  0.0f}},  // 122
  {"palegreen",          {0.596f,  0.984f,  0.596f,  0.0f}},  // 123
  {"sgiolivedrab",       {0.557f,  0.557f,  0.22f,   0.0f}},  // 124
  {"monochrome",         {0.9176f, 0.9176f, 0.9176f, 0.0f}},  // 125
  {"omni",               {0.925f,  0.882f,  0.678f,  0.0f}},  // 126
  {"zeal",               {0.2549f, 0.239f,  0.0f,    0.0f}},  // 127
  {"magma",              {0.1765f, 0.0f,    0.0549f, 0.0f}},  // 128
  {"crusher",            {0.2078f, 0.1098f, 0.1098f, 0.0f}},  // 129
};
// clang-format on

struct GuiRows {
  // 94 - 77 + 1 = 18 rows. Three floats per row are enough because the setter never touches the
  // fourth value, so there is nothing to restore there.
  float rgb[COLOUR_GUI_LAST - COLOUR_GUI_FIRST + 1][3];
};

// The built-in text and chat colours, copied before the first change (the only
// writer is set_gui_colour_rgb, which takes the copy first).
const GuiRows &built_in_gui_rows() {
  // A function-local static is initialised on the first call only, so the moment of that call
  // decides what is captured. Later calls return the same copy, whatever live_rows holds by then.
  static const GuiRows rows = [] {
    GuiRows r{};
    // Table rows are shifted down to start at 0: row 77 goes to slot 0 and row 94 to slot 17.
    // reset_gui_colours must use the same shift to read them back.
    for (int n = COLOUR_GUI_FIRST; n <= COLOUR_GUI_LAST; n++)
      for (int i = 0; i < 3; i++) r.rgb[n - COLOUR_GUI_FIRST][i] = live_rows[n].rgba[i];
    return r;
  }();
  return rows;
}

}  // namespace

// A const reference to the same array, not a copy, so a change made through live_rows shows here
// at once while other files cannot write through it.
const ColourRow (&colour_table)[COLOUR_TABLE_ROWS] = live_rows;

// The components are stored as given, without clamping, so values above 1 or below 0 reach every
// later reader of the row.
bool set_gui_colour_rgb(int n, float r, float g, float b) {
  if (n < COLOUR_GUI_FIRST || n > COLOUR_GUI_LAST) return false;
  // Called only for its side effect, and it must stay ahead of the writes. If the first call came
  // after them, the copy would hold the changed colour and reset_gui_colours would restore that
  // instead of the built-in one.
  built_in_gui_rows();
  live_rows[n].rgba[0] = r;
  live_rows[n].rgba[1] = g;
  live_rows[n].rgba[2] = b;
  return true;
}

// Works even if no colour was ever set: the copy is then taken here from the untouched rows and
// written back unchanged.
void reset_gui_colours() {
  const GuiRows &rows = built_in_gui_rows();
  for (int n = COLOUR_GUI_FIRST; n <= COLOUR_GUI_LAST; n++)
    for (int i = 0; i < 3; i++) live_rows[n].rgba[i] = rows.rgb[n - COLOUR_GUI_FIRST][i];
}

// Rows 0 and 129 pass through unchanged, while -1 and 130 both become 0.
int colour_row_or_zero(int n) { return n >= 0 && n < COLOUR_TABLE_ROWS ? n : 0; }

// Never null, and it points into the live table. A caller that keeps the pointer for a text or
// chat row will see later changes to it; get_colour_rgb gives a copy that stays fixed.
const float *get_colour(int n) { return colour_table[colour_row_or_zero(n)].rgba; }

// The caller must supply room for three floats; out is not checked for null here or in the two
// variants below.
void get_colour_rgb(int n, float out[3]) {
  const float *c = get_colour(n);
  for (int i = 0; i < 3; i++) out[i] = c[i];
}

// Only the copy is cut, the table keeps its value: "gold" (1.3, 1.0, 0.3) comes out as (1.0, 1.0,
// 0.3). There is no lower limit, so a negative component set at run time passes through.
void get_colour_rgb_clamped(int n, float out[3]) {
  const float *c = get_colour(n);
  for (int i = 0; i < 3; i++) out[i] = c[i] > 1.0f ? 1.0f : c[i];
}

void get_colour_rgb_or(int n, int fallback, float out[3]) {
  get_colour_rgb(colour_or(n, fallback), out);
}

// An array parameter is really a pointer, so sizeof out would not give the buffer size; that is
// why the constant is passed to the copy. The buffer must hold COLOUR_NAME_SIZE characters.
void get_colour_name(int n, char out[COLOUR_NAME_SIZE]) {
  if (!out) return;
  n_strncpyz(out, colour_table[colour_row_or_zero(n)].name, COLOUR_NAME_SIZE);
}

// The fallback is checked like n: (500, 4) gives 4, and (0, 500) gives 0. Row 0 therefore cannot
// be picked over a valid non-zero fallback.
int colour_or(int n, int fallback) {
  n = colour_row_or_zero(n);
  return n != 0 ? n : colour_row_or_zero(fallback);
}

// Blends in place, so repeated calls move rgb further toward the colour each time. Blending white
// (1, 1, 1) toward row 4, blue, with t = 0.25 gives (0.75, 0.75, 1). t is not limited: 0 leaves
// rgb alone, 1 replaces it, and values outside that range extrapolate.
void blend_colour_into(int n, float rgb[3], float t) {
  if (!rgb) return;
  // Row 0 ("none") reads as white everywhere else, but a blend toward it shows red.
  static const float none_blend[3] = {1.0f, 0.0f, 0.0f};
  // The test is on the checked row, so an n outside the table blends as red too, just like 0.
  const float *c = colour_row_or_zero(n) == 0 ? none_blend : get_colour(n);
  for (int i = 0; i < 3; i++) rgb[i] = c[i] * t + rgb[i] * (1.0f - t);
}

// t is the weight of a, not of b: a = 1, b = 0, t = 0.25 gives 0.25. Only the upper end is
// limited, so a negative t extrapolates past b. Each component is read before it is written, so
// out may be the same array as a or b.
void rgb_blend(const float a[3], const float b[3], float out[3], float t) {
  if (!a || !b || !out) return;
  for (int i = 0; i < 3; i++) out[i] = t > 1.0f ? a[i] : a[i] * t + b[i] * (1.0f - t);
}

namespace {

// Truncation toward zero that stays defined for values no int64 holds (NaN gives 0),
// so colours from customisations and peers cannot reach undefined conversions.
int64_t truncate_component(double v) {
  // Written as a negated range test because every comparison with NaN is false, which sends NaN
  // into this branch as well. The bounds sit just inside the int64 range of about 9.22e18.
  if (!(v > -9.0e18 && v < 9.0e18)) return 0;
  return static_cast<int64_t>(v);
}

// Narrowing to uint32_t keeps the low 32 bits, so a negative result wraps: -1 becomes 0xFFFFFFFF.
// Callers that need a single byte must clamp first or mask afterwards.
uint32_t byte_field(float component, double scale) {
  return static_cast<uint32_t>(truncate_component(component * scale));
}

}  // namespace

// With 255.99 a component just below 1 already reaches 255, while 1.0 still stays within the byte.
// Nothing is clamped, so brighter values wrap: 1.3 gives 332, which is stored as 76. Table colours
// carry 0 in the fourth value and so give an alpha byte of 0.
void rgba_to_bytes(const float rgba[4], unsigned char out[4]) {
  if (!rgba || !out) return;
  for (int i = 0; i < 4; i++)
    out[i] = static_cast<unsigned char>(byte_field(rgba[i], 255.99) & 0xFF);
}

// NaN fails both comparisons and packs as 0. For example (1, 0.5, 0) gives 255 + 127 * 256 =
// 32767.
int pack_rgb_clamped(float r, float g, float b) {
  // Below 0 is cut too: a negative component would borrow from its neighbour's byte.
  auto clamp = [](float c) { return c > 1.0f ? 1.0f : (c > 0.0f ? c : 0.0f); };
  // After clamping each field is at most 255, so the three bytes cannot carry into one another and
  // the total fits a positive int.
  uint32_t v = byte_field(clamp(r), 255.0) + byte_field(clamp(g), 255.0) * 256u +
               byte_field(clamp(b), 255.0) * 65536u;
  return static_cast<int>(v);
}

// A null pointer gives 0, the same value as black. A red of 1.3 gives 331, which leaves 75 in the
// red byte and adds 1 to green. The sum is unsigned, so larger overflows wrap instead of being
// undefined.
int pack_rgb(const float rgb[3]) {
  if (!rgb) return 0;
  uint32_t v = byte_field(rgb[0], 255.0) + byte_field(rgb[1], 255.0) * 256u +
               byte_field(rgb[2], 255.0) * 65536u;
  return static_cast<int>(v);
}

// Casting the pack_rgb result back to unsigned recovers its bits before alpha is added on top. An
// alpha of 1 sets the top bit, so the returned int is negative: opaque white comes back as -1.
// Compare or shift the result as unsigned.
int pack_rgba(const float rgba[4]) {
  if (!rgba) return 0;
  uint32_t v = static_cast<uint32_t>(pack_rgb(rgba)) + byte_field(rgba[3], 255.0) * 16777216u;
  return static_cast<int>(v);
}

void unpack_rgba(uint32_t value, float out[4]) {
  if (!out) return;
  // The shifts run 24, 16, 8, 0, so 0xFF000080 gives red 1, green 0, blue 0 and alpha 128 / 255,
  // about 0.5. Masking to one byte keeps every output between 0 and 1.
  for (int i = 0; i < 4; i++) out[i] = static_cast<float>((value >> (24 - 8 * i)) & 0xFF) / 255.0f;
}
