// The ray-tracer scene export: see pov_export.h.
#include "render/shader/pov_export.h"

#include <ode/ode.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "options/options.h"
#include "render/fighter_textures.h"
#include "render/render.h"
#include "render/texture.h"
#include "sim/blood.h"
#include "sim/colour.h"
#include "sim/env_objects.h"
#include "sim/file_policy.h"
#include "sim/game_state.h"
#include "sim/ground_impacts.h"
#include "sim/joints.h"
#include "sim/records.h"
#include "sim/server_lines.h"
#include "sim/util.h"
#include "sim/vecmath.h"

namespace {

// The animation being captured: written under its temporary name, renamed over the
// path the player asked for when the capture ends.
FILE *animation_file = nullptr;
// The path as the caller spelled it, kept for messages; the path actually opened is held by
// animation_replace. checked_path has already refused anything too long for this array, so the
// copy is whole.
char animation_path[POV_PATH_SIZE];
// Means something only while animation_file is set: animation_file is this record's own stream,
// and both are given up together when a capture ends or fails.
FileReplace animation_replace;

// printf into the file, remembering whether any write failed.
struct Writer {
  // Borrowed, not owned: a Writer never closes it, so several short-lived Writers can follow one
  // another on the same stream, as the animation calls do.
  FILE *file;
  // Sticky: once true it stays true for this Writer's life. Output is buffered, so a full disk may
  // show up only later; that is why pov_write_frame also asks ferror and the callers check
  // file_replace_end.
  bool failed;
  // The attribute counts the hidden this as argument 1, hence 2 and 3. A float argument is
  // promoted to double on the way in, so %f fits dReal in either of ODE's precisions.
  void put(const char *format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    if (std::vfprintf(file, format, args) < 0) failed = true;
    va_end(args);
  }
};

// Stands in for the vectors of a drop or shape without a body, so a macro call keeps its full
// number of arguments.
const dReal kZero[3] = {0, 0, 0};

// ODE hands back a pointer into the body's own storage, so the result is good for printing at
// once, not for keeping across a simulation step.
const dReal *body_linear_vel(dBodyID body) { return body ? dBodyGetLinearVel(body) : kZero; }
const dReal *body_angular_vel(dBodyID body) { return body ? dBodyGetAngularVel(body) : kZero; }

// The nine elements of the 3x3 part of a 3x4 rotation, row by row.
void put_rotation(Writer *w, const dReal *r, const char *between_rows) {
  // ODE stores each row as four numbers, the fourth being padding; elements 3 and 7 are therefore
  // stepped over.
  w->put("%f, %f, %f,%s%f, %f, %f,%s%f, %f, %f", r[0], r[1], r[2], between_rows, r[4], r[5], r[6],
         between_rows, r[8], r[9], r[10]);
}

// Gets the index from the pointer's distance to the start of players, and -1 when that falls
// outside the table; body_part_colour then goes without a texture.
int fighter_index_of(const Player *player) {
  const ptrdiff_t i = player - players;
  return i >= 0 && i < MAX_PLAYERS ? static_cast<int>(i) : -1;
}

// These parts take their colour from BODCOL or the fighter's colour_index; the other parts take
// theirs from the gradient pair.
bool is_chest_group(int part) { return part == 1 || part == 2 || part == 5 || part == 8; }

// A body part's colour in the scene before bruising.
void base_body_colour(const Player *p, int part, float rgb[3]) {
  const CustomsRecord &c = p->customs;
  // One non-zero end is enough to count as a gradient; the other end is then looked up as colour
  // 0.
  const bool gradient = c.GRADCOL1[part] != 0 || c.GRADCOL2[part] != 0;
  if (is_chest_group(part)) {
    // With a gradient the part's own BODCOL entry is used even when it is 0. Without one, part 2
    // borrows part 1's entry if that is set, and otherwise the fighter's colour_index decides.
    if (gradient)
      get_colour_rgb(c.BODCOL[part], rgb);
    else if (part == 2 && c.BODCOL[1] != 0)
      get_colour_rgb(c.BODCOL[1], rgb);
    else
      get_colour_rgb(p->colour_index, rgb);
    return;
  }
  if (!gradient) {
    rgb[0] = rgb[1] = rgb[2] = 1.0f;
    return;
  }
  float a[3], b[3];
  get_colour_rgb(c.GRADCOL1[part], a);
  get_colour_rgb(c.GRADCOL2[part], b);
  // A single flat colour has to stand for the gradient: 60% of the first end and 40% of the
  // second. A channel of 0.5 and 1.0 gives 0.3 + 0.4 = 0.7.
  for (int i = 0; i < 3; i++) rgb[i] = 0.6f * a[i] + 0.4f * b[i];
}

void write_blood(Writer *w) {
  w->put("blob {\n");
  // Each slot is written, with or without a body, so the blob has the same number of entries in
  // every frame. A slot without a body sits at the origin with its stored radius.
  for (int i = 0; i < NUM_BLOOD_DROPS; i++) {
    const BloodDrop *d = get_blood_drop(i);
    const dReal *pos = d->body ? dBodyGetPosition(d->body) : kZero;
    const dReal *lin = body_linear_vel(d->body);
    const dReal *ang = body_angular_vel(d->body);
    float rgb[3] = {0, 0, 0};
    // An owner outside the player table falls back to player 0, which keeps the index below valid.
    const int owner = d->owner >= 0 && d->owner < MAX_PLAYERS ? d->owner : 0;
    get_colour_rgb_or(players[owner].customs.blood_colour, COLOUR_BLOOD, rgb);
    w->put("Blood (%f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %.2f, %.2f, %.2f)\n", pos[0], pos[1],
           pos[2], d->radius, lin[0], lin[1], lin[2], ang[0], ang[1], ang[2], rgb[0], rgb[1],
           rgb[2]);
  }
  w->put("}\n");
}

void write_joints(Writer *w, const GameState *gs) {
  const int replay = get_local_state()->replay_mode == 1;
  for (int f = 0; f < gs->num_players && f < MAX_PLAYERS; f++) {
    const Player *p = &players[f];
    for (int j = 0; j < NUM_JOINTS; j++) {
      const dGeomID geom = p->joint_geom[j];
      if (!geom) continue;
      dVector3 pos = {0, 0, 0, 0};
      dMatrix3 rot;
      float radius = 0.0f;
      // A transform geom only wraps another one: the wrapper's own position is not the sphere's,
      // so the pose and the radius come from the inner geom. A shape that is not a sphere keeps
      // radius 0.
      if (dGeomGetClass(geom) == dGeomTransformClass) {
        const dGeomID inner = transformed_geom_pose(geom, pos, rot);
        if (inner && dGeomGetClass(inner) == dSphereClass)
          radius = static_cast<float>(dGeomSphereGetRadius(inner));
      } else {
        const dReal *gp = dGeomGetPosition(geom);
        for (int i = 0; i < 3; i++) pos[i] = gp[i];
        if (dGeomGetClass(geom) == dSphereClass)
          radius = static_cast<float>(dGeomSphereGetRadius(geom));
      }
      // Asked of the outer geom, because ODE ties the body to the wrapper and not to the geom
      // inside it.
      const dBodyID body = dGeomGetBody(geom);
      const dReal *lin = body_linear_vel(body);
      const dReal *ang = body_angular_vel(body);
      const CustomsRecord &c = p->customs;
      // A replay uses REPCOL whatever the joint does; otherwise a held joint uses FORCOL and any
      // other state RELCOL. An entry of 0 counts as not set and becomes white below.
      int row = replay ? c.REPCOL[j] : get_joint_state(f, j) == MOTOR_HOLD ? c.FORCOL[j] : c.RELCOL[j];
      if (row == 0) row = COLOUR_WHITE;
      float rgb[3];
      get_colour_rgb(row, rgb);
      w->put("Joint (%f, %f, %f, %f, %f, %f, %f, %f, %f, %f, %.1f, %.1f, %.1f)// %s\n", pos[0],
             pos[1], pos[2], radius, lin[0], lin[1], lin[2], ang[0], ang[1], ang[2], rgb[0], rgb[1],
             rgb[2], joint_enum_name(j));
    }
  }
}

void write_bodies(Writer *w, const GameState *gs) {
  for (int f = 0; f < gs->num_players && f < MAX_PLAYERS; f++) {
    const Player *p = &players[f];
    for (int b = 0; b < NUM_BODIES; b++) {
      const dGeomID geom = p->geom[b];
      if (!geom) continue;
      float rgb[3];
      base_body_colour(p, b, rgb);
      // Above the threshold the colour is worked out afresh by body_part_colour, from BODCOL and
      // the bruise, and replaces the one just computed. The same 0.001 is tested there, so the two
      // calls agree on what is bruised.
      if (p->bruise[b] > 0.001f) body_part_colour(gs, p, b, rgb);
      const dReal *pos = dGeomGetPosition(geom);
      const dReal *rot = dGeomGetRotation(geom);
      const dReal *lin = body_linear_vel(p->body[b]);
      const dReal *ang = body_angular_vel(p->body[b]);
      const char *name = body_enum_name(b);
      // Each shape has its own macro because the size arguments differ: three sides, radius and
      // length, or radius alone. A geom of another class writes nothing.
      switch (dGeomGetClass(geom)) {
        case dBoxClass: {
          dVector3 sides;
          dGeomBoxGetLengths(geom, sides);
          w->put("Body (%f, %f, %f,  %f, %f, %f,    ", rgb[0], rgb[1], rgb[2], sides[0], sides[1],
                 sides[2]);
          put_rotation(w, rot, "   ");
          w->put(",   %f,  %f,  %f, %f, %f, %f, %f, %f, %f) //%s sides, pos, rot, vel, angvel\n",
                 pos[0], pos[1], pos[2], lin[0], lin[1], lin[2], ang[0], ang[1], ang[2], name);
          break;
        }
        case dCapsuleClass: {
          dReal radius, length;
          // ODE's length is the straight part only, without the two round ends.
          dGeomCapsuleGetParams(geom, &radius, &length);
          w->put("BodyCapsule (%f, %f, %f,  %f, %f,  ", rgb[0], rgb[1], rgb[2], radius, length);
          put_rotation(w, rot, "  ");
          w->put(",  %f, %f, %f,  %f, %f, %f, %f, %f, %f) //%s sides, pos, rot, vel, angvel\n",
                 pos[0], pos[1], pos[2], lin[0], lin[1], lin[2], ang[0], ang[1], ang[2], name);
          break;
        }
        case dSphereClass:
          w->put("BodySphere (%f , %f , %f, %f,  ", rgb[0], rgb[1], rgb[2],
                 dGeomSphereGetRadius(geom));
          put_rotation(w, rot, "  ");
          w->put(",  %f, %f, %f, %f, %f, %f, %f, %f, %f) //%s sides, pos, rot, vel, angvel\n",
                 pos[0], pos[1], pos[2], lin[0], lin[1], lin[2], ang[0], ang[1], ang[2], name);
          break;
        default: break;
      }
    }
  }
}

void write_environment(Writer *w) {
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    const EnvObject *o = static_cast<const EnvObject *>(world_table[i]);
    if (!o || !o->geom) continue;
    const float *c = o->colour;
    // The macros take transparency where the object stores opacity: an alpha of 0.25 is written as
    // 0.75.
    const float see = 1.0f - c[3];
    const dReal *pos = dGeomGetPosition(o->geom);
    const dReal *rot = dGeomGetRotation(o->geom);
    switch (dGeomGetClass(o->geom)) {
      case dBoxClass: {
        dVector3 sides;
        dGeomBoxGetLengths(o->geom, sides);
        w->put("EnvBox (%f, %f, %f, %f,  %f, %f, %f,    ", c[0], c[1], c[2], see, sides[0],
               sides[1], sides[2]);
        put_rotation(w, rot, "   ");
        w->put(",   %f,  %f,  %f) //env %i sides, pos, rot\n", pos[0], pos[1], pos[2], i);
        break;
      }
      case dCapsuleClass: {
        dReal radius, length;
        dGeomCapsuleGetParams(o->geom, &radius, &length);
        w->put("EnvCapsule (%f, %f, %f, %f,  %f, %f,  ", c[0], c[1], c[2], see, radius, length);
        put_rotation(w, rot, "  ");
        w->put(",  %f, %f, %f) //env %i sides, pos, rot\n", pos[0], pos[1], pos[2], i);
        break;
      }
      case dSphereClass:
        w->put("EnvSphere (%f, %f, %f, %f,  %f,  ", c[0], c[1], c[2], see,
               dGeomSphereGetRadius(o->geom));
        put_rotation(w, rot, "  ");
        w->put(",  %f, %f, %f) //env %i sides, pos, rot\n", pos[0], pos[1], pos[2], i);
        break;
      default: break;
    }
  }
}

void write_impacts(Writer *w, const GameState *gs) {
  for (int f = 0; f < gs->num_players; f++) {
    const GroundImpact *m = get_ground_impact(f);
    if (!m) continue;
    const float fade = m->fade;
    // Written as a negation so that a fade that is not a number is skipped as well as zero and
    // below.
    if (!(fade > 0.0f)) continue;
    // A marker still at full strength is shown only in the frame it was made; once it has begun to
    // fade it is shown whatever its frame.
    if (fade == 100.0f && m->frame != gs->match_frame) continue;
    float rgb[3];
    get_colour_rgb(m->colour, rgb);
    // The ring grows as the marker fades: fade 100 gives radius 0, fade 50 gives 0.2 x 50 = 10.
    // The opacity falls with the cube, so at fade 50 it is already 0.125.
    const float a = fade / 100.0f;
    w->put("Impact (%f, %f, %f, %f, %f, %f, %f, %f, %f) // DQ impact, pos3, radius, time, r, g, b, a\n",
           m->position[0], m->position[1], 0.01, 0.2f * (100.0f - fade), fade, rgb[0], rgb[1],
           rgb[2], a * a * a);
  }
}

// The path to open, or null with the refusal printed as a file that does not open.
const char *checked_path(const char *path) {
  // Leaves room for the temporary suffix and the terminator, so path plus suffix still fits in
  // POV_PATH_SIZE characters.
  if (!path || std::strlen(path) >= POV_PATH_SIZE - (sizeof TEMP_SUFFIX - 1)) {
    std::fprintf(stderr, "Unable to open %s\n", path ? path : "");
    std::fprintf(stderr, "%s: %s\n", path ? path : "", std::strerror(ENAMETOOLONG));
    return nullptr;
  }
  return data_file_path(path, 1);
}

}  // namespace

void body_part_colour(const GameState *, const Player *player, int part, float rgb[3]) {
  // rgb is left untouched here, so a caller that may pass a bad part must set it beforehand.
  if (!player || part < 0 || part >= NUM_BODIES) return;
  const CustomsRecord &c = player->customs;
  int base = c.BODCOL[part];
  if (is_chest_group(part)) {
    const int f = fighter_index_of(player);
    const Texture *t = f >= 0 && f < RENDER_FIGHTERS ? body_textures[f][part] : nullptr;
    // With a body texture in use the custom colour does not count and index 0 is looked up;
    // without one, an unset entry falls back to the fighter's colour_index.
    if (option_value(OPTION_BODYTEXTURES) != 0 && texture_loaded(t))
      base = 0;
    else if (base == 0)
      base = player->colour_index;
  }
  float base_rgb[3];
  get_colour_rgb(base, base_rgb);
  const float b = player->bruise[part];
  if (b > 0.001f) {
    const float red[3] = {1.0f, 0.0f, 0.0f};
    rgb_blend(red, base_rgb, rgb, b);
  } else {
    for (int i = 0; i < 3; i++) rgb[i] = base_rgb[i];
  }
}

int pov_write_frame(FILE *file) {
  Writer w{file, false};
  const GameState *gs = get_game_state();
  const float *eye = render_view.eye;
  const float *target = render_view.target;
  const float none[3] = {0, 0, 0};
  if (!eye) eye = none;
  if (!target) target = none;
  w.put("Camera(%f, %f, %f,  %f, %f, %f)\n", eye[0], eye[1], eye[2], target[0], target[1],
        target[2]);
  write_blood(&w);
  write_joints(&w, gs);
  write_bodies(&w, gs);
  write_environment(&w);
  write_impacts(&w, gs);
  // ferror also reports an error left on the stream by an earlier write, so a frame cannot succeed
  // on a stream that has already failed.
  return w.failed || std::ferror(file) ? 1 : 0;
}

namespace {

// Prints that path does not open, with the system's reason (errno as the open left
// it).
void report_not_opened(const char *path) {
  // Taken first, since the first fprintf may itself change errno before the reason is printed.
  const int error = errno;
  std::fprintf(stderr, "Unable to open %s\n", path);
  std::fprintf(stderr, "%s: %s\n", path, std::strerror(error));
}

}  // namespace

int pov_write_scene(FileGuest guest, const char *path) {
  const char *real = checked_path(path);
  if (!real) return 1;
  FileReplace replace;
  if (!file_replace_begin(&replace, guest, real)) {
    report_not_opened(path);
    return 1;
  }
  Writer w{replace.file, false};
  w.put("#include \"glossy.inc\"\n");
  const bool written = !w.failed && pov_write_frame(replace.file) == 0;
  // file_replace_end stands first in the condition so that it runs in either case: it has to
  // finish the temporary file whether the text was written or not.
  if (file_replace_end(&replace, written) != 0 || !written) {
    std::fprintf(stderr, "Unable to write %s\n", path);
    return 1;
  }
  return 0;
}

// The capture is written under its temporary name and renamed over path only when
// it ends whole; a capture that fails or is cut short leaves the old file.
int pov_begin_animation(const char *path) {
  // animation_replace can hold one capture, so a running one is finished first. This happens even
  // if the new path is then refused.
  pov_end_animation();
  const char *real = checked_path(path);
  if (!real) return 1;
  if (!file_replace_begin(&animation_replace, FILE_GAME_ITSELF, real)) {
    report_not_opened(path);
    return 1;
  }
  Writer w{animation_replace.file, false};
  w.put("#include \"glossy.inc\"\n");
  w.put("#switch (frame_number)\n");
  if (w.failed) {
    file_replace_end(&animation_replace, false);
    std::fprintf(stderr, "Unable to write %s\n", path);
    return 1;
  }
  // Set only after the head is written, so a failed start leaves pov_animation_open false and
  // later frames do nothing.
  animation_file = animation_replace.file;
  std::snprintf(animation_path, sizeof animation_path, "%s", path);
  return 0;
}

int pov_add_animation_frame(int frame) {
  if (!animation_file) return 0;
  Writer w{animation_file, false};
  w.put("#case (%i)\n", frame);
  const bool ok = !w.failed && pov_write_frame(animation_file) == 0;
  // Written even after a failed frame; that does no harm, as the capture is then dropped as a
  // whole.
  w.put("#break\n\n");
  if (ok && !w.failed) return 0;
  std::fprintf(stderr, "Unable to write %s: animation capture ended\n", animation_path);
  animation_file = nullptr;
  file_replace_end(&animation_replace, false);
  return 1;
}

void pov_end_animation() {
  if (!animation_file) return;
  Writer w{animation_file, false};
  w.put("#end\n");
  // Cleared before the replace ends, because the stream is closed there and must not be reachable
  // any more.
  animation_file = nullptr;
  if (file_replace_end(&animation_replace, !w.failed) != 0 || w.failed) {
    std::fprintf(stderr, "Unable to write %s\n", animation_path);
  }
}

bool pov_animation_open() { return animation_file != nullptr; }
