// The customisation lines: one text line per key of customs_line_table, in the
// shared line format "<KEY> <item>;<arguments>". The same line comes from a
// player's item.dat, from the game server and from a replay file, and the key's
// reader fills a CustomsRecord from the arguments; the key's writer formats the
// line from a record. Also the two incoming records that server and replay lines
// fill, and clearing a record. GL-free (library customs).
//
// Readers never fail: a pair or value out of range is skipped or becomes 0, a
// missing value leaves the field alone, a text is cut to 32 characters. Each
// writer returns its own 1024-byte buffer, valid until its next call.
#pragma once

#include "sim/customs.h"

constexpr int CUSTOMS_LINE_KEYS = 60;
constexpr int CUSTOMS_LINE_SIZE = 1024;  // each writer's buffer
constexpr int CUSTOMS_COLOURS = 130;     // colour_table rows 0..129

using CustomsWriter = const char *(*)(int item, const CustomsRecord *rec);
using CustomsReader = void (*)(const char *args, CustomsRecord *rec);

struct CustomsLine {
  const char *key;
  CustomsWriter write;
  CustomsReader read;
};

// The 60 rows in file order (TEXT, ITEM, BODCOL, GRADCOL1, GRADCOL2, FORCOL,
// RELCOL, REPCOL, BELTNAME, TRAILCOL, TEXBODY, BMAPBODY, TEXJOINT, BMAPJOINT,
// TEXTRAIL, TEXGROUND, FLAME0..4, HAIR0..15, OBJ0..20, BELT, GENDER), then a row
// whose key is null.
extern const CustomsLine customs_line_table[CUSTOMS_LINE_KEYS + 1];
// The row whose key is exactly key, or null.
const CustomsLine *find_customs_line(const char *key);

// ---- records ----

// Every field zero; the model slots' shapes are freed (obj_model_free) first.
void clear_customs_record(CustomsRecord *rec);
// A fighter record's customisation released before the world wipes it
// (sim_events.release_customs), and the local player's qi for the server list
// (server_list_local_qi_hook), installed at start-up.
void install_customs_listeners();
// Incoming record i (0 or 1) that server and replay lines fill; null for any other i.
CustomsRecord *incoming_customs(int i);
// Copies incoming record i over dst, all fields; dst's own shapes are freed first
// and its model slots end up empty. Nothing for i outside 0..1.
void copy_incoming_customs(int i, CustomsRecord *dst);
void clear_incoming_customs();
// Both incoming records and the records of fighters 0 and 1 cleared (their
// models' shapes freed): before a new game or a replay is read.
void clear_customs();

// ---- readers and writers of the single keys ----

void custom_read_text(const char *args, CustomsRecord *rec);
void custom_read_item(const char *args, CustomsRecord *rec);
void custom_read_bodcol(const char *args, CustomsRecord *rec);
void custom_read_gradcol1(const char *args, CustomsRecord *rec);
void custom_read_gradcol2(const char *args, CustomsRecord *rec);
void custom_read_forcol(const char *args, CustomsRecord *rec);
void custom_read_relcol(const char *args, CustomsRecord *rec);
void custom_read_repcol(const char *args, CustomsRecord *rec);
void custom_read_beltname(const char *args, CustomsRecord *rec);
void custom_read_trailcol(const char *args, CustomsRecord *rec);
void custom_read_texbody(const char *args, CustomsRecord *rec);
void custom_read_bmapbody(const char *args, CustomsRecord *rec);
void custom_read_texjoint(const char *args, CustomsRecord *rec);
void custom_read_bmapjoint(const char *args, CustomsRecord *rec);
void custom_read_textrail(const char *args, CustomsRecord *rec);
void custom_read_texground(const char *args, CustomsRecord *rec);
void custom_read_belt(const char *args, CustomsRecord *rec);
void custom_read_gender(const char *args, CustomsRecord *rec);

const char *custom_write_text(int item, const CustomsRecord *rec);
const char *custom_write_item(int item, const CustomsRecord *rec);
const char *custom_write_bodcol(int item, const CustomsRecord *rec);
const char *custom_write_gradcol1(int item, const CustomsRecord *rec);
const char *custom_write_gradcol2(int item, const CustomsRecord *rec);
const char *custom_write_forcol(int item, const CustomsRecord *rec);
const char *custom_write_relcol(int item, const CustomsRecord *rec);
const char *custom_write_repcol(int item, const CustomsRecord *rec);
const char *custom_write_beltname(int item, const CustomsRecord *rec);
const char *custom_write_trailcol(int item, const CustomsRecord *rec);
const char *custom_write_texbody(int item, const CustomsRecord *rec);
const char *custom_write_bmapbody(int item, const CustomsRecord *rec);
const char *custom_write_texjoint(int item, const CustomsRecord *rec);
const char *custom_write_bmapjoint(int item, const CustomsRecord *rec);
const char *custom_write_textrail(int item, const CustomsRecord *rec);
const char *custom_write_texground(int item, const CustomsRecord *rec);
const char *custom_write_belt(int item, const CustomsRecord *rec);
const char *custom_write_gender(int item, const CustomsRecord *rec);

// ---- the slot families (FLAME0..4, HAIR0..15, OBJ0..20) ----
// The table's per-slot rows forward here with their slot number; a slot outside
// the family's range reads and writes nothing (the writers give "").

// Up to 256 numbers as floats; parameters 0..51 of flame slot k from the first 52
// (a missing number counts as 0).
void custom_read_flame_slot(int k, const char *args, CustomsRecord *rec);
// Hair slot k zeroed, then parameters 0..15 from up to 256 integers (missing: 0).
void custom_read_hair_slot(int k, const char *args, CustomsRecord *rec);
// Body part k's model: shapes freed, object id, colour (0 unless below 130),
// alpha |value| / 255, the four flags.
void custom_read_obj_slot(int k, const char *args, CustomsRecord *rec);
const char *custom_write_flame_slot(int k, int item, const CustomsRecord *rec, char *buffer);
const char *custom_write_hair_slot(int k, int item, const CustomsRecord *rec, char *buffer);
const char *custom_write_obj_slot(int k, int item, const CustomsRecord *rec, char *buffer);

// ---- readers outside the table (the DECAL and SIG lines) ----

// "<index> <value> <int> <int> <name>": the value and the name (cut to 9
// characters; empty when missing) at that index of the decals. A line without an
// index and a value, or with an index outside 0..20, is ignored whole: it names no
// decal the record has, and guessing one would paint the wrong body part.
void custom_read_decal(const char *args, CustomsRecord *rec);
// At most 32 characters from the start of the arguments to the line end into TEXT.
void custom_read_sig(const char *args, CustomsRecord *rec);
