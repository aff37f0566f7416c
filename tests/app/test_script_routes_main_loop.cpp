// Every route a script has into what the game's passes draw, each taken as a script
// takes it, in the real main loop. The routes are every function of the game API
// (script/lua/api_names.txt) and every row of the console's table, so a new one
// fails here until it is placed:
// - a charged route's probe leaves the script's mark and line on the store it
//   wrote, and a stop takes it back;
// - every other route is run with the arguments a script gives it, in a script's
//   load, and watched: every store a pass draws from (the options' live values, the
//   world's definitions, the body-part models, the hair strands, the trails) is read
//   as bytes before and after the call, and no store holds a script's mark after it.
//   What changed must be what the route's reason allows: nothing, a look (the same
//   drawing at another colour), or the game's own work, which is never the
//   script's;
// - a route whose call writes a store as the game's own work (GuestGameWork) inside
//   the script's is on the list of the game's own work with the reason it is the
//   game's, so that no binding passes a script's write off as the game's.
#include <SDL.h>
#include <arpa/inet.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <lua.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chat_lines.h"
#include "cosmetics/trails.h"
#include "files/mod_reader.h"
#include "main_loop_script.h"
#include "net/connection.h"
#include "obj_model/obj_model.h"
#include "options/guest_writes.h"
#include "options/options.h"
#include "script/api_names_list.h"
#include "script/console/console.h"
#include "script/lua/lua_host.h"
#include "script/script.h"
#include "script/url_opener.h"
#include "sim/customs.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/hair_slot.h"
#include "sim/records.h"
#include "sim/rpg.h"
#include "support/tga_bytes.h"

namespace {

class ScriptRoutesMainLoopTest : public MainLoopTest {
 protected:
  void SetUp() override {
    MainLoopTest::SetUp();
    start_program(PLAIN_START_CONFIG);
  }
};

// ---- the game's own work inside a script's call ----

// A route whose call writes the stores as the game's own work, and why that work is
// the game's whoever asks for it.
struct GameWorkRoute {
  const char *name;
  const char *why;
};

// clang-format off
const GameWorkRoute game_work_routes[] = {
    {"draw_kelm",      "the built-in fighter drawn scaled, from the game's own copies of its tables"},
    {"load_player",    "a player's customisation, applied as every game's start applies it"},
    {"loadplayer",     "a player's customisation, applied as every game's start applies it"},
    {"start_new_game", "a new game's world, built from the mod as every game's start builds it"},
    {"init_mod_world", "the mod's world, built as every game's start builds it"},
    {"reset",          "a new game's world, built from the mod as every game's start builds it"},
    {"open_menu",      "the menu's game, built from the mod as every game's start builds it"},
    {"run_tutorial",   "the lesson's game, built as every game's start builds it"},
    {"loadreplay",     "the replay's game, built as the replay's own start builds it"},
    {"loadmod",        "the mod read and its world built, as the player's loading does"},
    {"connect",        "the local match left for the online one: the game's world built anew"},
    {"reconnect",      "the local match left for the online one: the game's world built anew"},
    {"join",           "the local match left for the online one: the game's world built anew"},
};
// clang-format on

// The route's call wrote the stores as the game's own work writes times: none, or it
// is on the list, and a route on the list does such work.
void expect_game_work(const char *route, unsigned long writes) {
  const GameWorkRoute *listed = nullptr;
  for (const GameWorkRoute &r : game_work_routes)
    if (std::string(r.name) == route) listed = &r;
  if (!listed) {
    EXPECT_EQ(writes, 0u) << route << " writes the stores as the game's own work inside the script's call ("
                          << writes << " writes), and is not on the list of the game's own work";
  } else {
    EXPECT_GT(writes, 0u) << route << " is on the list of the game's own work (\"" << listed->why
                          << "\") and writes nothing as the game's";
  }
}

// ---- where a charged route's write lands ----

// The store of what the game's passes draw that holds a script's mark afterwards.
enum class Store { OBJECT, BODY, JOINT, MODEL, HAIR, TRAIL, OPTION };

GuestMark first_live_mark(Store store) {
  auto live = [](GuestMark m) { return guest_mark_live(m) ? m : GUEST_MARK_NONE; };
  GuestMark found = GUEST_MARK_NONE;
  auto take = [&](GuestMark m) {
    if (found == GUEST_MARK_NONE) found = live(m);
  };
  const WorldDef *def = get_world_def();
  switch (store) {
    case Store::OBJECT:
      for (const EnvObjectDef &o : def->objects) take(o.guest_mark);
      break;
    case Store::BODY:
      for (int r = 0; r < 2; r++)
        for (int b = 0; b < NUM_BODIES; b++) take(def->bodies[r][b].guest_mark);
      break;
    case Store::JOINT:
      for (int r = 0; r < 2; r++)
        for (int j = 0; j < NUM_JOINTS; j++) take(def->joints[r][j].guest_mark);
      break;
    case Store::MODEL:
      for (int f = 0; f < 2; f++)
        for (const ObjModelSlot &slot : get_player(f)->customs.models) take(slot.guest_mark);
      break;
    case Store::HAIR:
      for (int f = 0; f < 2; f++)
        for (const HairSlot &strand : get_player(f)->customs.hair) take(hair_slot_mark(&strand));
      break;
    case Store::TRAIL:
      for (auto &limbs : limb_trails)
        for (const TrailBuffer *t : limbs) take(t ? t->guest_mark : GUEST_MARK_NONE);
      break;
    case Store::OPTION:
      for (int id = 0; id < OPTION_COUNT; id++) take(option_guest_mark(id));
      break;
  }
  return found;
}

// How many things of every store hold a script's mark, walked as a stop walks them
// to put them back: the options, every definition of the world's and the mod
// reader's tables, the model slots, the strands and the trails.
int live_marks_counted = 0;
void count_live_mark(GuestMark *mark, void *, GuestRestore) {
  if (mark && guest_mark_live(*mark)) live_marks_counted++;
}
int live_marks() {
  live_marks_counted = 0;
  options_guest_marks(count_live_mark);
  for (void (*walk)(GuestVisit) : {guest_write_hooks.world_definitions, guest_write_hooks.mod_definitions,
                                   guest_write_hooks.body_models, guest_write_hooks.hair, guest_write_hooks.trails}) {
    if (walk) walk(count_live_mark);
  }
  return live_marks_counted;
}

// ---- what the passes draw from, read as bytes ----

// One thing a pass draws from: its shape (what is drawn, where and how much), and
// its look where the store keeps one apart (a trail's colours, and whether its
// quads show: the same drawing at another colour).
struct DrawnThing {
  std::string shape;
  std::string look;
};
// Every thing of every store, by name.
using DrawnStores = std::map<std::string, DrawnThing>;

template <typename T>
void append(std::string &to, const T &value) {
  to.append(reinterpret_cast<const char *>(&value), sizeof value);
}

// A definition is read whole, its mark with it: the things the passes draw from
// are read through const references, as any reader outside the store reads them.
void read_world(DrawnStores &s, const std::string &name, const WorldDef *def) {
  if (!def) return;
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) append(s[name + " object " + std::to_string(i)].shape, def->objects[i]);
  for (int r = 0; r < MAX_PLAYERS; r++) {
    const std::string record = name + " record " + std::to_string(r);
    for (int b = 0; def->bodies[r] && b < NUM_BODIES; b++)
      append(s[record + " body " + std::to_string(b)].shape, def->bodies[r][b]);
    for (int j = 0; def->joints[r] && j < NUM_JOINTS; j++)
      append(s[record + " joint " + std::to_string(j)].shape, def->joints[r][j]);
  }
}

template <typename Row>
void read_rows(DrawnStores &s, const std::string &name, const Row *rows, int count) {
  for (int i = 0; rows && i < count; i++) append(s[name + " " + std::to_string(i)].shape, rows[i]);
}

// A model slot whole (the model it holds, its colour, its flags, its mark), and the
// model's own triangles and corners: a model loaded again where the last one was
// freed may come back at the same address.
void read_model(DrawnStores &s, int fighter, int part, const ObjModelSlot &slot) {
  std::string &shape = s["model of fighter " + std::to_string(fighter) + " part " + std::to_string(part)].shape;
  append(shape, slot);
  if (!slot.shapes) return;
  append(shape, slot.shapes->triangles);
  const std::vector<float> &corners = slot.shapes->attrib.vertices;
  shape.append(reinterpret_cast<const char *>(corners.data()), corners.size() * sizeof(float));
}

// A trail's quads and how it draws them; its colours and whether it shows are its
// look. The running u, the last positions and the free stack only lay the next
// quad.
void read_trail(DrawnStores &s, int fighter, int limb, const TrailBuffer *t) {
  DrawnThing &thing = s["trail of fighter " + std::to_string(fighter) + " limb " + std::to_string(limb)];
  append(thing.shape, t != nullptr);
  if (!t) return;
  append(thing.shape, t->capacity);
  append(thing.shape, t->live_count());
  append(thing.shape, t->life);
  append(thing.shape, t->enabled);
  append(thing.shape, t->texture);
  append(thing.shape, t->guest_mark);
  auto corner = [&](const TrailVertex &v) {
    for (float f : {v.u, v.v, v.x, v.y, v.z}) append(thing.shape, f);
    for (float f : {v.r, v.g, v.b, v.a}) append(thing.look, f);
  };
  for (int k = 0; k < t->capacity; k++) {
    const TrailSegment &segment = t->segments()[k];
    append(thing.shape, segment.life_left);
    append(thing.shape, segment.guest);
    if (segment.life_left > 0)
      for (const TrailVertex &v : segment.corner) corner(v);
  }
  for (int i = 0; i < t->live_count() * 4; i++) corner(t->vertices()[i]);
  float tip[4], root[4];
  t->get_colours(tip, root);
  append(thing.look, tip);
  append(thing.look, root);
  append(thing.look, t->shown);
}

DrawnStores drawn_stores() {
  DrawnStores s;
  for (int id = 0; id < OPTION_COUNT; id++) {
    DrawnThing &option = s[std::string("option ") + option_table[id].name];
    append(option.shape, option_value(id));
    append(option.shape, option_guest_mark(id));
  }
  // The live world, the tables every fighter record is built from, the built-in
  // world a game without a mod starts from, and the mod reader's tables a game on a
  // mod starts from.
  read_world(s, "live world", get_world_def());
  read_world(s, "built-in world", get_default_world_def());
  read_world(s, "mod reader's world", get_mod_world_def());
  for (int set = 0; get_mod_body_set(set); set++) {
    read_rows(s, "mod reader's set " + std::to_string(set) + " body", get_mod_body_set(set), NUM_BODIES);
    read_rows(s, "mod reader's set " + std::to_string(set) + " joint", get_mod_joint_set(set), NUM_JOINTS);
  }
  read_rows(s, "mod reader's base body", get_base_body_definitions(), NUM_BODIES);
  read_rows(s, "mod reader's base joint", get_base_joint_definitions(), NUM_JOINTS);
  for (int f = 0; f < MAX_PLAYERS; f++) {
    const CustomsRecord &customs = get_player(f)->customs;
    for (int part = 0; part < CUSTOMS_BODY_PARTS; part++) read_model(s, f, part, customs.models[part]);
    for (int strand = 0; strand < HAIR_STRANDS; strand++)
      append(s["hair of fighter " + std::to_string(f) + " strand " + std::to_string(strand)].shape,
             customs.hair[strand]);
  }
  for (int f = 0; f < TRAIL_FIGHTERS; f++)
    for (int limb = 0; limb < TRAIL_LIMBS; limb++) read_trail(s, f, limb, limb_trails[f][limb]);
  return s;
}

// The things whose shape (and with look, whose look) differs between two readings,
// or that only one of them has.
std::vector<std::string> changed_things(const DrawnStores &before, const DrawnStores &after, bool look) {
  std::vector<std::string> names;
  for (const auto &[name, thing] : after) {
    const auto was = before.find(name);
    if (was == before.end() || was->second.shape != thing.shape || (look && was->second.look != thing.look))
      names.push_back(name);
  }
  for (const auto &[name, thing] : before)
    if (!after.count(name)) names.push_back(name);
  return names;
}

std::string joined(const std::vector<std::string> &names) {
  std::string text;
  for (size_t i = 0; i < names.size() && i < 8; i++) text += (i ? ", " : "") + names[i];
  if (names.size() > 8) text += " and " + std::to_string(names.size() - 8) + " more";
  return text;
}

// ---- the charged routes ----

// A route a script has into what the passes draw: a Lua chunk that takes it, and
// the store it lands in. Each probe changes what it writes: a write that leaves a
// thing as it was changes nothing.
struct ChargedRoute {
  const char *name;
  const char *probe;
  Store store;
};

// clang-format off
const ChargedRoute charged_lua_routes[] = {
    {"set_obj_pos",        "set_obj_pos(0, 0, 3, 1)",                          Store::OBJECT},
    {"set_obj_sides",      "set_obj_sides(0, 0.5, 0.5, 0.5)",                  Store::OBJECT},
    {"set_obj_rot",        "set_obj_rot(0, 0, 0, 1)",                          Store::OBJECT},
    {"set_obj_force",      "set_obj_force(0, 0, 0, 1)",                        Store::OBJECT},
    {"set_obj_color",      "set_obj_color(0, 1, 0, 0, 1)",                     Store::OBJECT},
    {"set_obj_flag",       "set_obj_flag(0, 8)",                               Store::OBJECT},
    {"set_obj_vis",        "set_obj_vis(0, 0)",                                Store::OBJECT},
    {"set_obj_bounce",     "set_obj_bounce(0, 0.5)",                           Store::OBJECT},
    {"set_obj_mass",       "set_obj_mass(0, 2)",                               Store::OBJECT},
    {"set_body_pos",       "set_body_pos(0, 1, 0, 0.5, 1.6)",                  Store::BODY},
    {"set_body_sides",     "set_body_sides(0, 1, 0.3, 0.3, 0.3)",              Store::BODY},
    {"set_body_rotation",  "set_body_rotation(0, 1, 0, 0, 30)",                Store::BODY},
    {"set_joint_radius",   "set_joint_radius(0, 0, 0.2)",                      Store::JOINT},
    {"set_joint_pos",      "set_joint_pos(0, 0, 0, 0.5, 1.9)",                 Store::JOINT},
    {"set_hair_settings",  "set_hair_settings(0, 0, 1, 0, 0, 0, 0, 5, 6, 10, 5, 20, 20, 20, 0, 0, 0, 0)",
                                                                               Store::HAIR},
    {"add_trail_particle", "add_trail_particle(0, 0, 0, 0, 1, 0, 0, 0.5) add_trail_particle(0, 0, 1, 0, 1, 1, 0, 0.5)",
                                                                               Store::TRAIL},
    {"set_option",         "set_option('hairquality', 1)",                     Store::OPTION},
    {"run_cmd",            "run_cmd('option hairquality 1')",                  Store::OPTION},
};
// Console lines as a script runs them; a line a .kms file holds, and a script a
// script loads, take the route they carry, listed nowhere.
const ChargedRoute charged_console_routes[] = {
    {"option",       "run_cmd('option hair 0')",                               Store::OPTION},
    {"obj",          "run_cmd('obj load data/script/tri.obj 0 3')",            Store::MODEL},
    {"altimeter",    "run_cmd('altimeter 1')",                                 Store::OPTION},
    {"speedometer",  "run_cmd('speedometer 1')",                               Store::OPTION},
    {"damagemeter",  "run_cmd('damagemeter 1')",                               Store::OPTION},
    {"scoringmeter", "run_cmd('scoringmeter 0')",                              Store::OPTION},
    {"benchmark",    "run_cmd('benchmark 1')",                                 Store::OPTION},
    {"smoothcamera", "run_cmd('smoothcamera 0')",                              Store::OPTION},
    {"smartcamera",  "run_cmd('smartcamera 1')",                               Store::OPTION},
    {"exec",         "run_cmd('exec data/script/route_probe.kms')",            Store::MODEL},
    {"loadscript",   "run_cmd('ls route_probe_sides.lua')",                    Store::OBJECT},
};
// clang-format on

// The loopback address and port nothing listens on (OfflineNetwork), which a probe
// names as "{refusing}".
std::string refusing_address;

// The probe of a route, run as a script's load: 0 when it loaded and ran.
int run_probe(std::string probe) {
  if (const size_t at = probe.find("{refusing}"); at != std::string::npos)
    probe.replace(at, std::strlen("{refusing}"), refusing_address);
  std::ofstream("data/script/route_probe.lua") << probe << "\n";
  return lua_load_script(get_lua_host(), "route_probe.lua");
}

// The route's probe: its store holds the script's mark with the script's line, and
// a stop puts it back, leaving no mark.
void expect_charged(const ChargedRoute &route) {
  guest_writes_restore();
  chat_clear_all();
  const unsigned long game_work = guest_game_work_writes();
  ASSERT_EQ(run_probe(route.probe), 0) << route.name << ": " << all_chat_text();
  expect_game_work(route.name, guest_game_work_writes() - game_work);
  const GuestMark mark = first_live_mark(route.store);
  EXPECT_NE(mark, GUEST_MARK_NONE) << route.name << " is charged";
  char where[GUEST_PLACE_SIZE];
  unsigned script = 0;
  guest_mark_place(mark, where, sizeof where, &script);
  EXPECT_NE(std::string(where).find("data/script/route_probe"), std::string::npos) << route.name << ": " << where;
  EXPECT_GT(guest_writes_restore(), 0) << route.name;
  EXPECT_EQ(first_live_mark(route.store), GUEST_MARK_NONE) << route.name;
}

// ---- the routes that are not charged ----

// What an uncharged route may change of what the passes draw, as a script's call
// takes it.
enum class Leaves {
  NOTHING,  // no store a pass draws from
  LOOK,     // the look of a thing the game draws anyway, never its shape
  GAME,     // the game's own work: whatever changes is the game's, never the script's
};

struct Reason {
  Leaves leaves;
  const char *why;
};

// clang-format off
const Reason kReads       {Leaves::NOTHING, "reads the game"};
const Reason kHooks       {Leaves::NOTHING, "keeps a function for the game to call: what it does takes its own routes"};
const Reason kDrawing     {Leaves::NOTHING, "draws in the frame it is called in, counted by its own call"};
const Reason kTextures    {Leaves::NOTHING, "a script's own texture, drawn only by its drawing functions"};
const Reason kCamera      {Leaves::NOTHING, "the view: every count is of what it shows"};
const Reason kMatch       {Leaves::NOTHING, "the match and the fighters' moves, as the keys and the rules make them"};
const Reason kRpg         {Leaves::NOTHING, "an RPG record: the next RPG world is sized within what an RPG line gives"};
const Reason kHairLayout  {Leaves::NOTHING, "lays the hair out again: where its strands are, not what they are"};
const Reason kRules       {Leaves::NOTHING, "the rules of the games to come and the files the game writes"};
const Reason kChat        {Leaves::NOTHING, "the chat, its tabs and the help"};
const Reason kNetwork     {Leaves::NOTHING, "the network, the account and the server list"};
const Reason kSound       {Leaves::NOTHING, "sound"};
const Reason kWorldShader {Leaves::NOTHING, "the scene's light, colours and two switches, as a preset sets them"};
const Reason kColour      {Leaves::LOOK,    "the colour or picture of a thing the game draws anyway"};
const Reason kCustoms     {Leaves::GAME,    "a player's customisation, applied as every game's start applies it"};
const Reason kShop        {Leaves::GAME,    "the shop's view of the customisation; the trails' own settings back"};
const Reason kFlow        {Leaves::GAME,    "the match flow: the game's own worlds, frames and screens"};
const Reason kContent     {Leaves::GAME,    "the game's, a mod's or a player's own content, as the game loads it"};
const Reason kJoin        {Leaves::GAME,    "joins a server or a room: the game leaves its match for the online one"};
const Reason kVideoMode   {Leaves::GAME,    "the window made anew at the size asked, its renderer's trails empty"};
// clang-format on

// A route with the chunk that takes it as a script does, and why it needs no charge;
// set_up, when there is one, brings the game where the route acts (a replay for the
// replay's routes), run as a load of its own before the route's.
struct UnchargedRoute {
  const char *name;
  const char *probe;
  Reason reason;
  const char *set_up = nullptr;
};

// Every function of the game API that is not charged. The match's end and flow come
// last: the routes before them act on the mod's world in a planned turn, where the
// game's own frames change nothing.
// clang-format off
const UnchargedRoute uncharged_lua_routes[] = {
    {"set_event_hook",          "set_event_hook('enter_frame', function() end)",            kHooks},
    {"set_color",               "set_color(1, 0, 0, 1)",                                    kDrawing},
    {"draw_quad",               "draw_quad(10, 10, 50, 50)",                                kDrawing},
    {"draw_disk",               "draw_disk(100, 100, 0, 20, 16, 1, 0, 360, 0)",             kDrawing},
    {"draw_line",               "draw_line(10, 10, 100, 100, 2)",                           kDrawing},
    {"draw_kelm",               "draw_kelm(100, 100, 40)",                                  kDrawing},
    {"draw_disk_3d",            "draw_disk_3d(0, 0, 1, 0, 0.2, 16, 1, 0, 360, 0)",          kDrawing},
    {"draw_triangle",           "draw_triangle(0, 0, 1, 0.2, 0, 1, 0, 0.2, 1)",             kDrawing},
    {"draw_text",               "draw_text('kelm', 10, 10)",                                kDrawing},
    {"draw_text_3d",            "draw_text_3d('kelm', 0, 0, 1, 0, 0, 0, 1, 1)",             kDrawing},
    {"get_string_length",       "get_string_length('kelm', 1)",                             kReads},
    {"draw_right_text",         "draw_right_text('kelm', 10, 30)",                          kDrawing},
    {"draw_centered_text",      "draw_centered_text('kelm', 50)",                           kDrawing},
    {"draw_boxed_text",         "draw_boxed_text('kelm and ziz', 10, 70, 200, 40, 16)",     kDrawing},
    {"draw_sphere",             "draw_sphere(0, 0, 1, 0.2)",                                kDrawing},
    {"draw_sphere_m",           "draw_sphere_m(0, 0, 1, 0.2)",                              kDrawing},
    {"draw_box",                "draw_box(0, 0, 1, 0.2, 0.2, 0.2, 0, 0, 45)",               kDrawing},
    {"draw_box_m",              "draw_box_m(0, 0, 1, 0.2, 0.2, 0.2)",                       kDrawing},
    {"draw_line_3d",            "draw_line_3d(0, 0, 1, 0.5, 0, 1, 2)",                      kDrawing},
    {"draw_capsule",            "draw_capsule(0, 0, 1, 0.3, 0.1)",                          kDrawing},
    {"draw_capsule_m",          "draw_capsule_m(0, 0, 1, 0.3, 0.1)",                        kDrawing},
    {"draw_ground_impact",      "draw_ground_impact(0)",                                    kDrawing},
    {"draw_chat_input",         "draw_chat_input()",                                        kDrawing},
    {"draw_chat_messages",      "draw_chat_messages(10, 100)",                              kDrawing},
    {"draw_chat_message",       "echo('kelm') draw_chat_message(0, 10, 100)",               kDrawing},
    {"get_screen_pos",          "get_screen_pos(0, 0, 1)",                                  kReads},
    {"get_joint_screen_pos",    "get_joint_screen_pos(0, 0)",                               kReads},
    {"get_body_screen_pos",     "get_body_screen_pos(0, 0)",                                kReads},
    {"get_window_size",         "get_window_size()",                                        kReads},
    {"load_texture",            "assert(load_texture('route.tga') >= 0)",                   kTextures},
    {"unload_texture",          "unload_texture(load_texture('route.tga'))",                kTextures},
    {"get_score",               "get_score(0)",                                             kReads},
    {"get_player_info",         "get_player_info(0)",                                       kReads},
    {"get_joint_info",          "get_joint_info(0, 0)",                                     kReads},
    {"get_body_info",           "get_body_info(0, 0)",                                      kReads},
    {"get_joint_pos",           "get_joint_pos(0, 0)",                                      kReads},
    {"get_joint_pos2",          "get_joint_pos2(0, 0)",                                     kReads},
    {"get_joint_radius",        "get_joint_radius(0, 0)",                                   kReads},
    {"get_grip_lock",           "get_grip_lock(0, 11)",                                     kReads},
    {"get_grip_info",           "get_grip_info(0, 11)",                                     kReads},
    {"get_joint_dismember",     "get_joint_dismember(0, 0)",                                kReads},
    {"get_joint_fracture",      "get_joint_fracture(0, 0)",                                 kReads},
    {"get_body_linear_vel",     "get_body_linear_vel(0, 0)",                                kReads},
    {"get_body_angular_vel",    "get_body_angular_vel(0, 0)",                               kReads},
    {"get_body_on_frame_info",  "pcall(get_body_on_frame_info, 0, 0, 0)",                   kReads},
    {"get_joint_on_frame_info", "pcall(get_joint_on_frame_info, 0, 0, 0)",                  kReads},
    {"get_turn_frame",          "get_turn_frame(0)",                                        kReads},
    {"get_rpg_info",            "get_rpg_info(0)",                                          kReads},
    {"set_score",               "set_score(0, 10)",                                         kMatch},
    {"set_player_relax",        "set_player_relax(0)",                                      kMatch},
    {"select_player",           "select_player(0)",                                         kMatch},
    {"disable_player_select",   "disable_player_select(1)",                                 kMatch},
    {"set_joint_state",         "set_joint_state(0, 0, 1)",                                 kMatch},
    {"set_grip_info",           "set_grip_info(0, 11, 1)",                                  kMatch},
    {"dismember_joint",         "dismember_joint(0, 3)",                                    kMatch},
    {"fracture_joint",          "fracture_joint(0, 4)",                                     kMatch},
    {"set_body_force",          "set_body_force(0, 0, 0, 0, 1)",                            kMatch},
    {"set_body_torque",         "set_body_torque(0, 0, 0, 0, 1)",                           kMatch},
    {"set_rpg",                 "set_rpg(0, 2, 2, 2, 2, 2, 2)",                             kRpg},
    {"load_player",             "load_player(1, 'divir')",                                  kCustoms},
    {"get_customs",             "get_customs(0)",                                           kReads},
    {"get_head_info",           "get_head_info(0)",                                         kColour},
    {"get_color_info",          "get_color_info(5)",                                        kReads},
    {"set_blood_color",         "set_blood_color(0, 5)",                                    kColour},
    {"set_kelmshop",            "set_kelmshop(0)",                                          kShop},
    {"uninit_kelmshop",         "uninit_kelmshop()",                                        kShop},
    {"set_joint_color",         "set_joint_color(0, 5, 6)",                                 kColour},
    {"get_joint_color",         "get_joint_color(0, 0)",                                    kReads},
    {"set_joint_relax_color",   "set_joint_relax_color(0, 5)",                              kColour},
    {"set_joint_force_color",   "set_joint_force_color(0, 5)",                              kColour},
    {"set_selected_joint_force_color", "set_selected_joint_force_color(0, 0, 5)",           kColour},
    {"set_selected_joint_relax_color", "set_selected_joint_relax_color(0, 0, 5)",           kColour},
    {"set_body_color",          "set_body_color(0, 0, 5)",                                  kColour},
    {"set_torso_color",         "set_torso_color(0, 5)",                                    kColour},
    {"set_ghost_color",         "set_ghost_color(0, 5)",                                    kColour},
    {"set_ground_impact_color", "set_ground_impact_color(0, 5)",                            kColour},
    {"set_gradient_color",      "set_gradient_color(0, 5, 6)",                              kColour},
    {"set_gradient_primary_color",   "set_gradient_primary_color(0, 5)",                    kColour},
    {"set_gradient_secondary_color", "set_gradient_secondary_color(0, 5)",                  kColour},
    {"indicate_joint",          "indicate_joint(0, 0, 1)",                                  kColour},
    {"set_decal",               "set_decal(0, 1)",                                          kColour},
    {"set_timex_color",         "set_timex_color(0, 5)",                                    kColour},
    {"set_trail_color",         "set_trail_color(0, 7)",                                    kColour},
    {"set_separate_trail_color",   "set_separate_trail_color(0, 1, 8)",                     kColour},
    {"set_separate_trail_color_2", "set_separate_trail_color_2(0, 0, 1, 0, 0, 1)",          kColour},
    {"set_hair_color",          "set_hair_color(0, 5)",                                     kColour},
    {"reset_hair",              "reset_hair(0)",                                            kHairLayout},
    {"set_body_texture",        "assert(set_body_texture(0, 1) == nil)",                    kColour},
    {"is_game_frozen",          "is_game_frozen()",                                         kReads},
    {"get_ghost",               "get_ghost()",                                              kReads},
    {"get_world_state",         "get_world_state()",                                        kReads},
    {"get_game_rules",          "get_game_rules()",                                         kReads},
    {"get_replay_speed",        "get_replay_speed()",                                       kReads},
    {"set_default_rules",       "set_default_rules()",                                      kRules},
    {"set_gameover_timelimit",  "set_gameover_timelimit(100)",                              kRules},
    {"export_mod",              "export_mod('route_export.kmm')",                           kRules},
    {"get_obj_pos",             "get_obj_pos(0)",                                           kReads},
    {"get_obj_sides",           "get_obj_sides(0)",                                         kReads},
    {"get_obj_rot",             "get_obj_rot(0)",                                           kReads},
    {"get_obj_linear_vel",      "get_obj_linear_vel(0)",                                    kReads},
    {"get_obj_angular_vel",     "get_obj_angular_vel(0)",                                   kReads},
    {"get_obj_flag",            "get_obj_flag(0)",                                          kReads},
    {"get_obj_vis",             "get_obj_vis(0)",                                           kReads},
    {"get_obj_bounce",          "get_obj_bounce(0)",                                        kReads},
    {"get_obj_mass",            "get_obj_mass(0)",                                          kReads},
    {"get_num_blood_particles", "get_num_blood_particles()",                                kReads},
    {"get_active_bloods",       "get_active_bloods()",                                      kReads},
    {"get_blood_age",           "pcall(get_blood_age, 0)",                                  kReads},
    {"get_blood_radius",        "pcall(get_blood_radius, 0)",                               kReads},
    {"get_blood_pos",           "pcall(get_blood_pos, 0)",                                  kReads},
    {"get_blood_vel",           "pcall(get_blood_vel, 0)",                                  kReads},
    {"get_camera_info",         "get_camera_info()",                                        kReads},
    {"set_camera_pos",          "set_camera_pos(3, 3, 2)",                                  kCamera},
    {"set_camera_lookat",       "set_camera_lookat(0, 0, 1)",                               kCamera},
    {"set_camera_range",        "set_camera_range(1, 10)",                                  kCamera},
    {"set_camera_angle",        "set_camera_angle(30)",                                     kCamera},
    {"set_camera_mode",         "set_camera_mode(1)",                                       kCamera},
    {"enable_camera_movement",  "enable_camera_movement()",                                 kCamera},
    {"disable_camera_movement", "disable_camera_movement()",                                kCamera},
    {"reset_camera",            "reset_camera(1)",                                          kCamera},
    {"start_kelmshop_camera",   "start_kelmshop_camera(30)",                                kCamera},
    {"set_fov",                 "set_fov(50)",                                              kCamera},
    {"kmdata",                  "kmdata('mod/routes.kmm')",                                 kReads},
    {"echo",                    "echo('kelm')",                                             kChat},
    {"get_beginner",            "get_beginner()",                                           kReads},
    {"open_upmenu",             "open_upmenu()",                                            kChat},
    {"get_files",               "get_files('data/mod', 'kmm')",                             kReads},
    {"get_shift_key_state",     "get_shift_key_state()",                                    kReads},
    {"get_bouts",               "get_bouts()",                                              kReads},
    {"get_bout_info",           "pcall(get_bout_info, 0)",                                  kReads},
    {"get_spectators",          "get_spectators()",                                         kReads},
    {"get_spectator_info",      "pcall(get_spectator_info, 0)",                             kReads},
    {"get_bet_info",            "get_bet_info(0)",                                          kReads},
    {"get_master",              "get_master()",                                             kReads},
    {"get_downloads",           "get_downloads()",                                          kReads},
    {"reset_server",            "reset_server()",                                           kNetwork},
    {"get_option",              "get_option('hair')",                                       kReads},
    {"open_url",                "open_url('http://127.0.0.1/kelm')",                        kNetwork},
    {"screenshot",              "screenshot('route.bmp')",                                  kRules},
    {"enable_sound",            "enable_sound()",                                           kSound},
    {"disable_sound",           "disable_sound()",                                          kSound},
    {"set_volume",              "set_volume(50)",                                           kSound},
    {"get_volume",              "get_volume()",                                             kReads},
    {"get_errno",               "get_errno()",                                              kReads},
    {"get_total_chat_lines",    "get_total_chat_lines()",                                   kReads},
    {"get_cur_chat_lines",      "get_cur_chat_lines()",                                     kReads},
    {"get_compact_chat_lines",  "get_compact_chat_lines()",                                 kReads},
    {"get_full_mode_chat_lines", "get_full_mode_chat_lines()",                              kReads},
    {"get_chat_type",           "echo('kelm') get_chat_type(0)",                            kReads},
    {"chat_input_activate",     "chat_input_activate()",                                    kChat},
    {"chat_input_is_active",    "chat_input_is_active()",                                   kReads},
    {"chat_input_clear",        "chat_input_clear()",                                       kChat},
    {"chat_input_deactivate",   "chat_input_deactivate()",                                  kChat},
    {"set_dq",                  "set_dq(1)",                                                kMatch},
    {"freeze_game",             "freeze_game()",                                            kFlow},
    {"set_ghost",               "set_ghost(1)",                                             kFlow},
    {"run_frames",              "run_frames(5)",                                            kFlow},
    {"unfreeze_game",           "unfreeze_game()",                                          kFlow},
    {"step_game",               "step_game()",                                              kFlow},
    {"step_to_end",             "step_to_end()",                                            kFlow},
    {"start_new_game",          "start_new_game()",                                         kFlow},
    {"init_mod_world",          "init_mod_world()",                                         kFlow},
    {"set_replay_speed",        "set_replay_speed(2)",                 kFlow, "run_cmd('loadreplay routes.rpl')"},
    {"rewind_replay",           "rewind_replay()",                     kFlow, "run_cmd('loadreplay routes.rpl')"},
    {"edit_game",               "edit_game()",                         kFlow, "run_cmd('loadreplay routes.rpl')"},
    {"open_menu",               "open_menu(12)",                                            kFlow},
    {"run_tutorial",            "run_tutorial(1)",                                          kFlow},
    {"end_tutorial",            "end_tutorial()",                                           kFlow},
};
// Every console row a script may run that is not charged, as run_cmd runs it. The
// rows that change the world and the window come last, and quit ends the run.
const UnchargedRoute uncharged_console_routes[] = {
    {"clear",             "run_cmd('clear')",                                           kChat},
    {"chatlines",         "run_cmd('chatlines 10')",                                    kChat},
    {"emote",             "run_cmd('emote waves')",                                     kChat},
    {"shout",             "run_cmd('shout kelm')",                                      kChat},
    {"addtab",            "run_cmd('addtab divir')",                                    kChat},
    {"closetab",          "run_cmd('closetab')",                                        kChat},
    {"whisper",           "run_cmd('whisper ziz kelm')",                                kChat},
    {"echo",              "run_cmd('echo kelm')",                                       kChat},
    {"centerprint",       "run_cmd('centerprint kelm')",                                kChat},
    {"chat",              "run_cmd('chat kelm')",                                       kChat},
    {"history",           "run_cmd('history')",                                         kChat},
    {"help",              "run_cmd('help')",                                            kChat},
    {"fullhelp",          "run_cmd('fullhelp')",                                        kChat},
    {"spec",              "run_cmd('spec')",                                            kNetwork},
    {"enter",             "run_cmd('enter')",                                           kNetwork},
    {"addbuddy",          "run_cmd('addbuddy ziz')",                                    kNetwork},
    {"removebuddy",       "run_cmd('removebuddy ziz')",                                 kNetwork},
    {"listbuddy",         "run_cmd('listbuddy')",                                       kNetwork},
    {"list",              "run_cmd('list')",                                            kNetwork},
    {"dir",               "run_cmd('dir kelm')",                                        kNetwork},
    {"refresh",           "run_cmd('refresh')",                                         kNetwork},
    {"search",            "run_cmd('search ziz')",                                      kNetwork},
    {"download",          "run_cmd('download ziz')",                                    kNetwork},
    {"pass",              "run_cmd('pass kelm')",                                       kNetwork},
    {"login",             "run_cmd('login kelm kelm')",                                 kNetwork},
    {"rememberme",        "run_cmd('rememberme')",                                      kNetwork},
    {"forgetme",          "run_cmd('forgetme')",                                        kNetwork},
    {"disconnect",        "run_cmd('disconnect')",                                      kNetwork},
    {"lobby",             "run_cmd('lobby list')",                                      kNetwork},
    {"GET",               "run_cmd('GET')",                                             kNetwork},
    {"POST",              "run_cmd('POST')",                                            kNetwork},
    {"realtimeghost",     "run_cmd('realtimeghost 1')",                                 kNetwork},
    {"set",               "run_cmd('set matchframes 600')",                             kRules},
    {"frameskip",         "run_cmd('frameskip 1')",                                     kRules},
    {"exportworld",       "run_cmd('exportworld route_world.kmm')",                     kRules},
    {"exportrules",       "run_cmd('exportrules route_rules.kmm')",                     kRules},
    {"savereplay",        "run_cmd('savereplay route_saved.rpl')",                      kRules},
    {"opener",            "run_cmd('opener 0')",                                        kRules},
    {"povshot",           "run_cmd('povshot route.pov')",                               kRules},
    {"screenshot",        "run_cmd('screenshot')",                                      kRules},
    {"clearblood",        "run_cmd('clearblood')",                                      kRules},
    {"removehooks",       "run_cmd('removehooks enter_frame')",                         kHooks},
    {"music",             "run_cmd('music help')",                                      kSound},
    {"worldshader",       "run_cmd('worldshader 1 0.5 0.5 0.5')",                       kWorldShader},
    {"exportworldshader", "run_cmd('exportworldshader route.inc')",                     kWorldShader},
    {"loadworldshader",   "run_cmd('loadworldshader route.inc')",                       kWorldShader},
    {"zoomplayer",        "run_cmd('zoomplayer 1')",                                    kCamera},
    {"connect",           "run_cmd('connect {refusing}')",                              kJoin},
    {"reconnect",         "run_cmd('reconnect')",                                       kJoin},
    {"join",              "run_cmd('join kelmroom')",                                   kJoin},
    {"loadplayer",        "run_cmd('loadplayer 0 divir')",                              kContent},
    {"loadgui",           "run_cmd('loadgui divir')",                                   kContent},
    {"loadflame",         "run_cmd('loadflame 0 1')",                                   kContent},
    {"cacheflames",       "run_cmd('cacheflames')",                                     kContent},
    {"loadmod",           "run_cmd('loadmod routes.kmm')",                              kContent},
    {"reset",             "run_cmd('reset')",                                           kFlow},
    {"runopener",         "run_cmd('runopener route 0')",                               kFlow},
    {"loadreplay",        "run_cmd('loadreplay routes.rpl')",                           kFlow},
    {"resolution",        "run_cmd('resolution 640 480')",                              kVideoMode},
    {"quit",              "run_cmd('quit')",                                            kFlow},
};
// clang-format on

template <size_t N>
const ChargedRoute *charged(const ChargedRoute (&routes)[N], const std::string &name) {
  for (const ChargedRoute &r : routes)
    if (name == r.name) return &r;
  return nullptr;
}
template <size_t N>
const UnchargedRoute *uncharged(const UnchargedRoute (&routes)[N], const std::string &name) {
  for (const UnchargedRoute &r : routes)
    if (name == r.name) return &r;
  return nullptr;
}

// A route is charged or not, never both: 1 when it is placed.
int expect_placed_once(const std::string &route, const ChargedRoute *charged, const UnchargedRoute *uncharged) {
  EXPECT_TRUE(charged || uncharged) << route << " is neither charged nor said why it needs not be";
  EXPECT_FALSE(charged && uncharged) << route << " is both charged and not";
  return charged || uncharged ? 1 : 0;
}

// The route run as a script's load, every store read before and after: no store
// holds a script's mark, and nothing changed beyond what the reason allows. What
// the stores hold after the call.
DrawnStores expect_uncharged(const UnchargedRoute &route) {
  guest_writes_restore();
  chat_clear_all();
  const DrawnStores before = drawn_stores();
  const unsigned long game_work = guest_game_work_writes();
  EXPECT_EQ(run_probe(route.probe), 0) << route.name << ": " << all_chat_text();
  expect_game_work(route.name, guest_game_work_writes() - game_work);
  DrawnStores after = drawn_stores();
  EXPECT_EQ(live_marks(), 0) << route.name << " leaves a script's mark: it is charged, not \"" << route.reason.why
                             << "\"";
  if (route.reason.leaves != Leaves::GAME) {
    const std::vector<std::string> changed = changed_things(before, after, route.reason.leaves == Leaves::NOTHING);
    EXPECT_TRUE(changed.empty()) << route.name << " changed " << joined(changed) << ", yet \"" << route.reason.why
                                 << "\"";
  }
  return after;
}

// In the frame after the route's: what it asked of the frames to come changed
// nothing either, and left no mark. The game stands still in the frames of the
// routes that change nothing (the routes that run frames, and the screens that
// play their own, are the game's and come last).
void expect_nothing_later(const UnchargedRoute &route, const DrawnStores &after) {
  EXPECT_EQ(live_marks(), 0) << route.name << " leaves a script's mark in the next frame";
  if (route.reason.leaves == Leaves::GAME) return;
  const std::vector<std::string> changed =
      changed_things(after, drawn_stores(), route.reason.leaves == Leaves::NOTHING);
  EXPECT_TRUE(changed.empty()) << route.name << " changed " << joined(changed) << " in the next frame, yet \""
                               << route.reason.why << "\"";
}

// A loopback address nothing listens on: every connect to it is refused at once, so
// the network's routes start and end without reaching outside the machine.
class RefusingAddress {
 public:
  RefusingAddress() {
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        getsockname(socket_, reinterpret_cast<sockaddr *>(&a), &length) != 0) {
      ADD_FAILURE() << "no port for the refusing address";
      return;
    }
    port_ = ntohs(a.sin_port);
  }
  ~RefusingAddress() {
    if (socket_ >= 0) close(socket_);
  }
  RefusingAddress(const RefusingAddress &) = delete;
  RefusingAddress &operator=(const RefusingAddress &) = delete;
  int port() const { return port_; }

 private:
  int socket_ = -1;
  int port_ = 0;
};

// Every host of the online configuration at the refusing address for the length of
// the test, and links opened by nobody.
class OfflineNetwork {
 public:
  OfflineNetwork() : saved_(*net_online_config()), saved_opener_(url_opener_stand_in) {
    OnlineConfig config{};
    const std::string host = "127.0.0.1:" + std::to_string(refusing_.port());
    for (char *field : {config.game_server, config.web_host, config.content_host, config.forum_host})
      snprintf(field, SERVER_HOST_SIZE, "%s", host.c_str());
    snprintf(config.lobby_hosts, sizeof config.lobby_hosts, "127.0.0.1");
    snprintf(config.list_hosts, sizeof config.list_hosts, "127.0.0.1");
    snprintf(config.lobby_ip, sizeof config.lobby_ip, "127.0.0.1");
    snprintf(config.list_ip, sizeof config.list_ip, "127.0.0.1");
    for (char *link : config.link_hosts) snprintf(link, ENDPOINT_HOST_SIZE, "127.0.0.1");
    snprintf(config.link_address, sizeof config.link_address, "127.0.0.1");
    config.lobby_port = config.list_port = refusing_.port();
    net_set_online_config(&config);
    url_opener_stand_in = [](const char *) { return 0; };
  }
  ~OfflineNetwork() {
    net_set_online_config(&saved_);
    url_opener_stand_in = saved_opener_;
  }
  OfflineNetwork(const OfflineNetwork &) = delete;
  OfflineNetwork &operator=(const OfflineNetwork &) = delete;
  std::string address() const { return "127.0.0.1 " + std::to_string(refusing_.port()); }

 private:
  RefusingAddress refusing_;
  OnlineConfig saved_;
  int (*saved_opener_)(const char *);
};

// Every function of the game API and every console row a script reaches: each that
// changes what a pass draws is charged where its write lands (its probe, run as a
// script runs it, leaves the script's mark and line on the store it wrote, and a
// stop takes it back); every other is run as a script runs it and shown to write
// no store a pass draws from beyond what its reason allows. The lists come from
// the API's list of names and the console's table, so a new function or row fails
// here until it is placed.
TEST_F(ScriptRoutesMainLoopTest, EveryRouteIntoWhatThePassesDrawIsCharged) {
  const OfflineNetwork network;
  std::filesystem::create_directories("data/mod");
  std::ofstream("data/mod/routes.kmm") << "env_obj 1\n   shape box\n   pos 0 3 0.5\n   sides 0.3 0.3 0.3\n"
                                          "   mass 1\n   color 0.5 0.5 0.5 1\n";
  std::filesystem::create_directories("data/script");
  std::ofstream("data/script/tri.obj") << "v 0 0 0\nv 0.1 0 0\nv 0 0.1 0\nf 1 2 3\n";
  std::ofstream("data/script/route_probe.kms") << "obj load data/script/tri.obj 1 5\n";
  std::ofstream("data/script/route_probe_sides.lua") << "set_obj_sides(0, 0.4, 0.4, 0.4)\n";
  // The pictures the texture routes load: a script's own, and one of the head.
  std::ofstream("data/script/route.tga") << tga_bytes(8, 8);
  std::filesystem::create_directories("customise/data/script");
  std::ofstream("customise/data/script/head1.tga") << tga_bytes(8, 8);
  refusing_address = network.address();
  std::filesystem::create_directories("replay");
  std::filesystem::copy_file(KELMORAD_SOURCE_DIR "/tests/replays/one_point.rpl", "replay/routes.rpl");
  // A player's folder with a model on the head, two strands of hair and the four
  // trails: what load_player and loadplayer put on a fighter as the game's own.
  std::filesystem::create_directories("custom/divir");
  std::ofstream("custom/divir/HEAD.obj") << "v 0 0 0\nv 0.2 0 0\nv 0 0.2 0\nv 0 0 0.2\nf 1 2 3\nf 1 3 4\n";
  std::ofstream("custom/divir/item.dat") << "OBJ0 0; 1 5 255 0 0 0 0\n"
                                            "HAIR0 0; 1 8 0 0 40 10 5 30 10 4 30 20 50 10 0 50\n"
                                            "HAIR1 0; 1 8 0 0 80 10 5 30 10 4 30 20 50 10 0 50\n"
                                            "TRAILCOL 0;0 5 1 5 2 5 3 5\n";
  script.stages = {
      escape_to_game(),
      type_line("a mod with a movable object", "/loadmod routes.kmm",
                [] { return get_env_object(0) && get_env_object(0)->body; }),
      type_line("the player's own folder on fighter 0", "/loadplayer 0 divir",
                [] { return get_player(0)->customs.models[0].shapes != nullptr; }),
      check("every Lua function is placed once",
            [] {
              size_t placed = 0;
              for (const auto &[group, name] : listed_api_names())
                placed += expect_placed_once(name + " (" + group + ")", charged(charged_lua_routes, name),
                                             uncharged(uncharged_lua_routes, name));
              EXPECT_EQ(placed, std::size(charged_lua_routes) + std::size(uncharged_lua_routes))
                  << "a route the API does not have";
            }),
      check("every console row is placed once",
            [] {
              size_t placed = 0;
              for (int i = 0; i < CONSOLE_COMMAND_COUNT; i++) {
                const std::string name = console_command_table[i].name;
                placed += expect_placed_once("/" + name, charged(charged_console_routes, name),
                                             uncharged(uncharged_console_routes, name));
              }
              EXPECT_EQ(placed, std::size(charged_console_routes) + std::size(uncharged_console_routes))
                  << "a row the console does not have";
            }),
      {"turns played until the fighters' trails hold quads",
       [](int f) {
         if (turn_running()) return false;
         if (limb_trails[0][0]->live_count() > 0) return true;
         if (f % 4 == 0) push_key(SDLK_SPACE);
         return false;
       }},
      check("every charged Lua function", [] {
        for (const ChargedRoute &route : charged_lua_routes) expect_charged(route);
      }),
      check("every charged console row", [] {
        for (const ChargedRoute &route : charged_console_routes) expect_charged(route);
      }),
  };
  // Each uncharged route in a frame of its own and watched into the next, so that
  // what it asks of the frames to come (a new game, a screen, a window) is done
  // before the next one runs.
  const auto watched = [](const UnchargedRoute &route) -> Stage {
    const UnchargedRoute *r = &route;
    // The set-up's frame, when there is one, then the route's, then the next.
    const int first = r->set_up ? 1 : 0;
    return {route.name, [r, first, after = std::make_shared<DrawnStores>()](int f) {
              if (f < first) {
                EXPECT_EQ(run_probe(r->set_up), 0) << r->name << "'s set-up: " << all_chat_text();
                return false;
              }
              if (f == first) {
                *after = expect_uncharged(*r);
                // Quit ends the main loop at the end of this pass: the last route.
                if (std::string(r->name) == "quit") script.finished = true;
                return script.finished;
              }
              expect_nothing_later(*r, *after);
              return true;
            }};
  };
  for (const UnchargedRoute &route : uncharged_lua_routes) script.stages.push_back(watched(route));
  script.stages.push_back(type_line("the mod's game again, as a player starts it", "/loadmod routes.kmm", [] {
    return get_local_state()->replay_mode == 0 && get_game_state()->match_frame == 0 && !turn_running();
  }));
  for (const UnchargedRoute &route : uncharged_console_routes)
    if (std::string(route.name) != "quit") script.stages.push_back(watched(route));
  script.stages.push_back(watched(*uncharged(uncharged_console_routes, "quit")));
  // set_rpg writes fighter 0's RPG record, which outlives the program: the tests
  // after this one start from the record as it was.
  const RpgRecord rpg_record = *get_rpg_record(0);
  run_script();
  *get_rpg_record(0) = rpg_record;
  EXPECT_TRUE(script.finished);
}

// A binding no route of the game has: it flips the option "hairquality" through its
// setter inside the game's own work, so that the script's write leaves no mark.
int hidden_quality_write(lua_State *) {
  const GuestGameWork game;
  set_option(OPTION_HAIRQUALITY, option_value(OPTION_HAIRQUALITY) ^ 1);
  return 0;
}
// Placed even as the game's own work, the one reason under which what a route
// changes is not compared, so that only the list of the game's own work sees it.
const UnchargedRoute hidden_write_route = {"kelm_hidden_quality", "kelm_hidden_quality()", kFlow};

// The route test names a binding that passes a script's write off as the game's: it
// wrote, left no mark, and is not on the list of the game's own work.
TEST_F(ScriptRoutesMainLoopTest, ABindingThatWritesAsTheGamesOwnWorkInAScriptsCallFails) {
  script.stages = {
      escape_to_game(),
      check("the binding taken as a script takes a route",
            [] {
              lua_register(get_lua_host()->state, hidden_write_route.name, hidden_quality_write);
              const int quality = option_value(OPTION_HAIRQUALITY);
              EXPECT_NONFATAL_FAILURE(expect_uncharged(hidden_write_route),
                                      "kelm_hidden_quality writes the stores as the game's own work");
              EXPECT_NE(option_value(OPTION_HAIRQUALITY), quality) << "the binding wrote";
              EXPECT_FALSE(guest_mark_live(option_guest_mark(OPTION_HAIRQUALITY))) << "and left no mark";
              set_option(OPTION_HAIRQUALITY, quality);
            }),
  };
  run_script();
  EXPECT_TRUE(script.finished);
}

}  // namespace
