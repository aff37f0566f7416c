// The program's switches: one static table of options whose live values every
// subsystem reads by id (option_value), and their setters: by id for the game and
// the player, by name for the console and scripts, and the flips of the graphics
// options. A live value is closed (options/closed.h): the setters are its only
// writers, so each write is marked as its writer's.
#pragma once

#include <cstdio>

#include "options/closed.h"
#include "options/guest_writes.h"

// Every option once: id, command-line name, default value, kind. Kind 1 takes
// the next command-line argument as its value (and the usage text shows the
// value); kind 0 is a counter that each occurrence on the command line raises.
// The enum, the table, the defaults, the look-up by name and the usage lines are
// all expanded from this list.
// clang-format off
#define KELMORAD_OPTIONS(X)                          \
  X(ALTIMETER,        "altimeter",        0,    1)   \
  X(SPEEDOMETER,      "speedometer",      0,    1)   \
  X(DAMAGEMETER,      "damagemeter",      0,    1)   \
  X(SCORINGMETER,     "scoringmeter",     1,    1)   \
  X(HUD,              "hud",              1,    1)   \
  X(GUI,              "gui",              1,    1)   \
  X(SCORE,            "score",            1,    1)   \
  X(TIMER,            "timer",            1,    1)   \
  X(CHAT,             "chat",             1,    1)   \
  X(SPECTATOR,        "spectator",        1,    1)   \
  X(DEBUG,            "debug",            0,    1)   \
  X(NAME,             "name",             1,    1)   \
  X(EMOTE,            "emote",            1,    1)   \
  X(SHOUT,            "shout",            1,    1)   \
  X(BUTTON,           "button",           0,    1)   \
  X(TEXT,             "text",             1,    1)   \
  X(HINT,             "hint",             1,    1)   \
  X(FEEDBACK,         "feedback",         1,    1)   \
  X(MESSAGE,          "message",          1,    1)   \
  X(INFO,             "info",             1,    1)   \
  X(REPLAYSPEED,      "replayspeed",      1,    1)   \
  X(CURSOR,           "cursor",           0,    1)   \
  X(ZIZ,              "ziz",              1,    1)   \
  X(KELM,             "kelm",             1,    1)   \
  X(BLOOD,            "blood",            1,    1)   \
  X(SOUND,            "sound",            1,    1)   \
  X(MOUSEBUTTONS,     "mousebuttons",     3,    1)   \
  X(BACKGROUNDCLICK,  "backgroundclick",  1,    1)   \
  X(RUMBLE,           "rumble",           0,    1)   \
  X(MUSIC,            "music",            1,    1)   \
  X(SMARTCAM,         "smartcam",         0,    1)   \
  X(WIDTH,            "width",            1280, 1)   \
  X(HEIGHT,           "height",           720,  1)   \
  X(ANTIALIASING,     "antialiasing",     1,    1)   \
  X(BENCHMARK,        "benchmark",        0,    1)   \
  X(FULLSCREEN,       "fullscreen",       0,    1)   \
  X(AUTOSAVE,         "autosave",         1,    1)   \
  X(REMEMBERRULES,    "rememberrules",    0,    1)   \
  X(AUTOUPDATE,       "autoupdate",       1,    1)   \
  X(BRUISE,           "bruise",           1,    1)   \
  X(MOTIONBLUR,       "motionblur",       0,    1)   \
  X(BLOODSTAINS,      "bloodstains",      1,    1)   \
  X(EXHIBITION,       "exhibition",       0,    1)   \
  X(REFLECTION,       "reflection",       1,    1)   \
  X(SMOOTHCAM,        "smoothcam",        1,    1)   \
  X(FRAMERATE,        "framerate",        30,   1)   \
  X(AVATAR,           "avatar",           1,    1)   \
  X(FLUID,            "fluid",            1,    1)   \
  X(SOFTSHADOW,       "softshadow",       1,    1)   \
  X(AMBIENTOCCLUSION, "ambientocclusion", 1,    1)   \
  X(BUMPMAPPING,      "bumpmapping",      1,    1)   \
  X(BODYTEXTURES,     "bodytextures",     1,    1)   \
  X(DEPTHOFFIELD,     "depthoffield",     0,    0)   \
  X(ANAGLYPHIC,       "anaglyphic",       0,    0)   \
  X(SHADERS,          "shaders",          0,    1)   \
  X(NORELOAD,         "noreload",         1,    0)   \
  X(EQUIPMENT,        "equipment",        1,    1)   \
  X(MONEY,            "money",            1,    1)   \
  X(TURNALERT,        "turnalert",        1,    1)   \
  X(BEGINNER,         "beginner",         1,    1)   \
  X(ANIMATEDHEAD,     "animatedhead",     0,    1)   \
  X(FLOORTEXTURE,     "floortexture",     1,    1)   \
  X(FIXEDFRAMERATE,   "fixedframerate",   1,    1)   \
  X(PARTICLES,        "particles",        1,    1)   \
  X(TRAILS,           "trails",           1,    1)   \
  X(KEYFRAMES,        "keyframes",        0,    1)   \
  X(GHOSTCACHE,       "ghostcache",       0,    1)   \
  X(REPLAYCACHE,      "replaycache",      1,    1)   \
  X(BLOODSTAINREMOVE, "bloodstainremove", 0,    1)   \
  X(CHATCACHE,        "chatcache",        1,    1)   \
  X(RAYTRACING,       "raytracing",       0,    0)   \
  X(HAIR,             "hair",             1,    1)   \
  X(OBJ,              "obj",              1,    1)   \
  X(GRIP,             "grip",             1,    1)   \
  X(FLAG,             "flag",             1,    1)   \
  X(DL,               "dl",               1,    1)   \
  X(HAIRQUALITY,      "hairquality",      0,    1)
// clang-format on

// Option ids, equal to the row index in option_table.
enum OptionId : int {
#define KELMORAD_OPTION_ID(id, name, value, kind) OPTION_##id,
  KELMORAD_OPTIONS(KELMORAD_OPTION_ID)
#undef KELMORAD_OPTION_ID
  OPTION_COUNT
};
static_assert(OPTION_COUNT == 77, "the option table has 77 rows");

class OptionWriter;  // options.cpp: the setters below

// The live value, closed (options/closed.h); the table starts with the defaults.
#define KELMORAD_OPTION_CLOSED(X) X(Option, int, value)
struct Option {
  template <typename T>
  using Field = Closed<T, OptionWriter>;
  int id;
  const char *name;
  KELMORAD_OPTION_CLOSED(KELMORAD_CLOSED_FIELD)
  int kind;  // 1 takes a value on the command line, 0 counts occurrences
};

// The 77 options in id order, ended by a row with id -1 and a null name.
extern Option option_table[OPTION_COUNT + 1];

// The live value of an option, for readers that go by id.
inline int option_value(int id) { return option_table[id].value; }

// Row index of the option with that exact name, or -1.
int find_option(const char *name);

// What a write of the value an option already has does outside a script's call.
enum class OptionWrite : int {
  // The game's own writes (fall-backs, the settings read back, a row of the options
  // window the player left as it showed): nothing, a script's mark included.
  ROUTINE,
  // The player choosing the value (a typed /opt, an options row the player changed,
  // a quality preset picked): the option is the player's from now on, even when the
  // value is a script's, so no stop puts the script's "before" back over it.
  CHOICE,
};

// Sets option id (0..76; another id changes nothing) to value, whoever writes: the
// player (the options window, the command line, a key), the game (its fall-backs)
// or, inside its call, a script (guest_writes.h). A value equal to the live one
// changes nothing, its mark included, unless it is the player's CHOICE outside a
// script's call; a change is its writer's, so the player's or the game's change
// makes the option theirs again and no stop puts a script's value back over it.
void set_option(int id, int value, OptionWrite write = OptionWrite::ROUTINE);

// Sets an option by name. Returns 0 when set, 1 when no row has that name, and
// 2 (changing nothing) for the eight graphics options only the options menu may
// change. "hair", "obj" and "hairquality" store 1 for any non-zero value;
// "chatcache" also marks the chat for redraw. Written as set_option writes.
int set_option_by_name(const char *name, int value, OptionWrite write = OptionWrite::ROUTINE);

// The mark of the option's live value (guest_writes.h): live once a script's call
// set it, and the passes it adds or enlarges are then drawn at the scripts' expense.
GuestMark option_guest_mark(int id);
// The option's value as the player or the game had it before a script set it (its
// live value while it is theirs): what a script's value adds is charged against it.
int option_value_as_was(int id);
// visit on the mark of every option, with the applier that puts its value back.
void options_guest_marks(GuestVisit visit);

// Writes one usage line per option in table order: "   -name value" for kind 1,
// "   -name" for kind 0 (the part of the usage text after its header).
void print_option_usage(FILE *out);

// Puts every option back to its default, each the game's again (tests and a fresh
// start).
void reset_options();

// A flip exclusive-ors the option with 1, so a value other than 0 or 1 given on
// the command line flips to another odd or even value. The options window and the
// fullscreen toggle flip by id; a flip is a write as set_option_by_name's.
void flip_option(int id);
int get_shaders();
