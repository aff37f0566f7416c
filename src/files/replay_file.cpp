#include "files/replay_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "customs/customs_lines.h"
#include "files/replay_commands.h"
#include "files/replay_events.h"
#include "keyframes/keyframes.h"
#include "net/dispatch.h"
#include "sim/bout.h"
#include "sim/file_policy.h"
#include "sim/game_state.h"
#include "files/file_notices.h"
#include "sim/match_end.h"
#include "sim/message_types.h"
#include "sim/number_lists.h"
#include "sim/ode_setup.h"
#include "sim/placement.h"
#include "sim/records.h"
#include "sim/rpg.h"
#include "sim/rule_lines.h"
#include "sim/rules.h"
#include "sim/server_lines.h"
#include "sim/temp_file.h"
#include "sim/util.h"
#include "sim/world_bound.h"

// Filled by the application at start-up (and by tests); all null until then.
ReplayEvents replay_events;

namespace {

constexpr int AUTOSAVE_EXTENSION_AT = 251;  // ".rpl" goes over characters 251..254 of a long name

void chat_ingame(const char *text) {
  if (file_notice_hook) file_notice_hook(text, MSGTYPE_INGAME);
}

int movable_object_count() {
  const WorldDef *def = get_world_def();
  int n = 0;
  for (int i = 0; i < MAX_ENV_OBJECTS; i++) {
    if (def->objects[i].defined && (def->objects[i].flag & FLAG_STATIC) == 0) n++;
  }
  return n < RECORDED_ENV_OBJECTS ? n : RECORDED_ENV_OBJECTS;
}

// ---- writing ----

// A file being written whose every write is checked: the first failure sticks and
// the file is reported as not written.
struct CheckedFile {
  FILE *file;
  bool failed;

  void printf(const char *format, ...) __attribute__((format(printf, 2, 3))) {
    if (failed) return;
    va_list args;
    va_start(args, format);
    if (vfprintf(file, format, args) < 0) failed = true;
    va_end(args);
  }
  void puts(const char *text) {
    if (!failed && fputs(text, file) < 0) failed = true;
  }
};

const char *fighter_name(int i, int from_bout_list) {
  if (from_bout_list) return i < BOUT_LIST_SIZE ? get_bout(i)->name : "";
  return players[i].name;
}

// Points as a replay file writes them whole, wherever it does: the score line, the
// FRAME lines and the autosave's name. Truncated toward zero and held to the int
// range, as the match compares scores when time is up (sim/match_end) and as the
// game server's result lists carry them: rounded, a name could say 9607 where the
// score line says 9606, and a draw of 9606.7 against 9606.2 read as a win.
int whole_points(double points) { return truncate_to_int(points); }

void write_header(CheckedFile &out, int from_bout_list) {
  const GameState *gs = get_game_state();
  const int n = fighter_count();
  out.puts("#!/usr/bin/kelmorad\n");
  out.printf("#made with kelmorad-%s\n", REPLAY_CLIENT_VERSION);
  // The scores and the result as the match ended, the same at its end (the
  // autosave) and while it plays back afterwards from 0 (a save from the replay).
  out.printf("#SCORE %i", whole_points(match_score(gs, 0)));
  for (int i = 1; i < n; i++) out.printf(" %i", whole_points(match_score(gs, i)));
  out.puts("\n");
  out.printf("#WIN %i", gs->draw);
  // Names are written whole, however long: a bout-list name can hold 511 bytes.
  for (int i = 0; i < n; i++) {
    if (kept_result_winner(gs, i)) out.printf(" %s", fighter_name(i, from_bout_list));
  }
  out.puts("\n");
  // A match the physics ended has no frames past its last good one: the reader
  // stands its playback there (FAILED_MARK_WORD).
  if (gs->ended_by_failure) out.printf("%s %i\n", FAILED_MARK_WORD, gs->failure_frame);
}

// The rules the NEWGAME line carries. A match the physics ended is written as a
// match as long as it was played, its last good frame: that line is what every
// reader of the format, older ones among them, stops a playback by, so none plays
// on into frames that never happened (their physics would not fail as the match's
// did: the file's values are rounded). The rules in force stay as they are.
RuleSet rules_as_played() {
  RuleSet rules = *get_rules();
  const GameState *gs = get_game_state();
  if (gs->ended_by_failure && gs->failure_frame >= 0 && gs->failure_frame < rules.matchframes) {
    rules.matchframes = gs->failure_frame;
  }
  return rules;
}

void write_setup(CheckedFile &out, int from_bout_list) {
  const LocalState *ls = get_local_state();
  const RuleSet played = rules_as_played();
  const RuleSet *rules = &played;
  const int n = fighter_count();
  out.printf("VERSION %i\n", REPLAY_FORMAT_VERSION);
  out.printf("FIGHTNAME 0; %s\n", ls->fight_name);
  for (int k = 0; k < n; k++) out.printf("BOUT %i; %s\n", k, fighter_name(k, from_bout_list));
  out.printf("AUTHOR 0; %s\n", ls->replay_author);
  if (rules->rpg != 0) {
    for (int k = 0; k < n; k++) out.puts(write_rpg_line(k, get_rpg_record(k)));
  }
  if (rules->engage_explicit == 1) {
    for (int k = 0; k < n; k++) {
      out.printf("ENGAGE %i; %f %f %f %i %i %i\n", k, static_cast<double>(rules->engageplayerpos[k][0]),
                 static_cast<double>(rules->engageplayerpos[k][1]),
                 static_cast<double>(rules->engageplayerpos[k][2]), rules->engageplayerrot[k][0],
                 rules->engageplayerrot[k][1], rules->engageplayerrot[k][2]);
    }
  }
  if (rules->teams > 1) {
    char line[TEAMS_LINE_SIZE];
    format_teams_line(line, sizeof line, rules);
    out.puts(line);
  }
  out.puts(format_newgame_line(ls->game_type, rules));
}

// ---- values the reader cuts to the world bound ----
// Each is written as the reader keeps it: one whose text would read back past the
// bound (a speed cut to it, written with six places, reads back a millionth over)
// is pulled just inside it first (sim/world_bound.h), so that playing the file cuts
// nothing and says nothing. Every other value is written bit for bit as before. A
// coordinate needs no pull: its bound is a whole number, which its text rounds to
// at most.

constexpr int BODY_PLACES = 6;  // QAT, LINVEL, ANGVEL: "%f"
constexpr int POS_PLACES = 8;   // POS and the environment lines: "%.8f"

// The length bound of a velocity line; 0 for positions.
void write_triple(CheckedFile &out, const double v[3], int places, double max_length) {
  double w[3] = {v[0], v[1], v[2]};
  if (max_length > 0) keep_length_readable(w, max_length, places);
  out.printf(" %.*f %.*f %.*f", places, w[0], places, w[1], places, w[2]);
}

void write_quaternion(CheckedFile &out, const double q[4], int places) {
  double w[4] = {q[0], q[1], q[2], q[3]};
  keep_quaternion_readable(w, places);
  out.printf(" %.*f %.*f %.*f %.*f", places, w[0], places, w[1], places, w[2], places, w[3]);
}

void write_triples(CheckedFile &out, const char *word, int k, const double (*v)[3], int places, double max_length) {
  out.printf("%s %i;", word, k);
  for (int b = 0; b < NUM_BODIES; b++) write_triple(out, v[b], places, max_length);
  out.puts("\n");
}

void write_fighter_lines(CheckedFile &out, const RecordedFrame &f, int k) {
  bool any_joint = false;
  for (int j = 0; j < NUM_JOINTS; j++) any_joint = any_joint || f.joint_state[k][j] != 0;
  if (any_joint) {
    out.printf("JOINT %i;", k);
    for (int j = 0; j < NUM_JOINTS; j++) {
      if (f.joint_state[k][j] != 0) out.printf(" %i %i", j, f.joint_state[k][j]);
    }
    out.puts("\n");
  }
  if (f.grip_l[k] != 0 || f.grip_r[k] != 0) out.printf("GRIP %i; %i %i\n", k, f.grip_l[k], f.grip_r[k]);
  const int flags = f.flags[k];
  if (flags & REC_POS) write_triples(out, "POS", k, f.pos[k], POS_PLACES, 0);
  if (flags & REC_QAT) {
    out.printf("QAT %i;", k);
    for (int b = 0; b < NUM_BODIES; b++) write_quaternion(out, f.quat[k][b], BODY_PLACES);
    out.puts("\n");
  }
  if (flags & REC_LINVEL) write_triples(out, "LINVEL", k, f.linvel[k], BODY_PLACES, MAX_LINEAR_SPEED);
  if (flags & REC_ANGVEL) write_triples(out, "ANGVEL", k, f.angvel[k], BODY_PLACES, MAX_ANGULAR_SPEED);
  const struct {
    int flag;
    const char *word;
    int event;
  } breaks[] = {{REC_CRUSH, "CRUSH", 1}, {REC_FRACT, "FRACT", 2}};
  for (const auto &b : breaks) {
    if (!(flags & b.flag)) continue;
    out.printf("%s %i;", b.word, k);
    for (int j = 0; j < NUM_JOINTS; j++) {
      if (f.break_event[k][j] == b.event) out.printf(" %i", j);
    }
    out.puts("\n");
  }
  // The emote field is 80 bytes: a slot filled by other code still ends inside it.
  if (flags & REC_EMOTE) out.printf("EMOTE %i;%.*s\n", k, static_cast<int>(sizeof f.emote[k] - 1), f.emote[k]);
}

void write_env_lines(CheckedFile &out, const RecordedFrame &f, int objects) {
  out.puts("EPOS 0;");
  for (int s = 0; s < objects; s++) write_triple(out, f.env_pos[s], POS_PLACES, 0);
  out.puts("\nEQAT 0;");
  for (int s = 0; s < objects; s++) write_quaternion(out, f.env_quat[s], POS_PLACES);
  out.puts("\nEANGVEL 0;");
  for (int s = 0; s < objects; s++) write_triple(out, f.env_angvel[s], POS_PLACES, MAX_ANGULAR_SPEED);
  out.puts("\nELINVEL 0;");
  for (int s = 0; s < objects; s++) write_triple(out, f.env_linvel[s], POS_PLACES, MAX_LINEAR_SPEED);
  out.puts("\n");
}

void write_frames(CheckedFile &out) {
  const int count = get_game_state()->record_index;
  if (count < 1 || count > RECORDED_FRAME_COUNT || !recorded_frames) return;
  const int n = fighter_count();
  const int objects = movable_object_count();
  for (int i = 0; i < count && !out.failed; i++) {
    const RecordedFrame &f = recorded_frames[i];
    bool has_data = false;
    for (int k = 0; k < n; k++) has_data = has_data || f.count[k] != 0;
    if (has_data) {
      out.printf("FRAME %i;", f.frame);
      for (int k = 0; k < n; k++) out.printf(" %i", whole_points(f.injury[k]));
      for (int k = 0; k < n; k++) out.printf(" %i", whole_points(f.score[k]));
      out.puts("\n");
    }
    for (int k = 0; k < MAX_FIGHTERS; k++) {
      if (players[k].not_recorded || f.count[k] == 0) continue;
      write_fighter_lines(out, f, k);
    }
    if (f.env_present && objects > 0) write_env_lines(out, f, objects);
  }
}

void write_keyframes(CheckedFile &out) {
  float target[3];
  float position[3];
  if (camera_keyframe_at(1, target, position) == 0) return;
  for (int k = 0;; k++) {
    const int frame = camera_keyframe_at(k, target, position);
    if (frame < 0 || (k > 0 && frame == 0)) break;
    out.printf("CAM %i; %.2f %.2f %.2f %.2f %.2f %.2f\n", frame, static_cast<double>(target[0]),
               static_cast<double>(target[1]), static_cast<double>(target[2]), static_cast<double>(position[0]),
               static_cast<double>(position[1]), static_cast<double>(position[2]));
  }
}

}  // namespace

namespace {

// Writes the game into file, just opened for writing (it stays open); false when a
// write failed.
bool write_replay_into(FILE *file, int from_bout_list) {
  CheckedFile out{file, false};
  static char buffer[1 << 16];
  setvbuf(out.file, buffer, _IOFBF, sizeof buffer);
  write_header(out, from_bout_list);
  write_setup(out, from_bout_list);
  write_frames(out);
  write_keyframes(out);
  if (fflush(out.file) != 0) out.failed = true;
  return !out.failed;
}

}  // namespace

int write_replay(const char *path, int from_bout_list, FileGuest guest) {
  if (!path) return 1;
  path = data_file_path(path, 1);
  FileReplace replace;
  // The path with TEMP_SUFFIX must fit REPLAY_PATH_SIZE + sizeof TEMP_SUFFIX bytes.
  if (path[0] == '\0' || strlen(path) + strlen(TEMP_SUFFIX) >= REPLAY_PATH_SIZE + sizeof TEMP_SUFFIX ||
      !file_replace_begin(&replace, guest, path)) {
    fprintf(stderr, "Unable to open %s\n", path);
    return 1;
  }
  const bool written = write_replay_into(replace.file, from_bout_list);
  if (file_replace_end(&replace, written) != 0 || !written) {
    fprintf(stderr, "Unable to write %s\n", path);
    return 1;
  }
  return 0;
}

// ---- autosave ----

// printf into name (REPLAY_PATH_SIZE bytes) at *len, cut at the end of the buffer.
static void append_to_name(char *name, int *len, const char *format, ...) __attribute__((format(printf, 3, 4)));
static void append_to_name(char *name, int *len, const char *format, ...) {
  if (*len >= REPLAY_PATH_SIZE - 1) return;
  va_list args;
  va_start(args, format);
  const int written = vsnprintf(name + *len, static_cast<size_t>(REPLAY_PATH_SIZE - *len), format, args);
  va_end(args);
  if (written > 0) *len += written;
  if (*len > REPLAY_PATH_SIZE - 1) *len = REPLAY_PATH_SIZE - 1;
}

int autosave_replay_name(char out[REPLAY_PATH_SIZE]) {
  const int n = fighter_count();
  for (int k = 0; k < n; k++) {
    if (players[k].name[0] == '\0') return 1;
  }
  // Pieces past the buffer are cut; a long name then gets its extension below.
  int len = 0;
  out[0] = '\0';
  append_to_name(out, &len, "autosave/%s", players[0].name);
  for (int k = 1; k < n; k++) append_to_name(out, &len, "_vs_%s", players[k].name);
  // Each fighter's points are the other's injury; with one fighter, record 1 is
  // its ghost copy.
  append_to_name(out, &len, "-%i", whole_points(players[1].injury));
  if (n == 2) append_to_name(out, &len, "_%i", whole_points(players[0].injury));
  if (len > AUTOSAVE_EXTENSION_AT) {
    memcpy(out + AUTOSAVE_EXTENSION_AT, ".rpl", 5);
  } else {
    append_to_name(out, &len, ".rpl");
  }
  return 0;
}

void numbered_autosave_name(const char *name, int k, char out[REPLAY_PATH_SIZE]) {
  char suffix[16];
  snprintf(suffix, sizeof suffix, "-%d.rpl", k);
  const int suffix_len = static_cast<int>(strlen(suffix));
  int stem_len = static_cast<int>(strlen(name)) - 4;  // the name without its ".rpl"
  if (stem_len < 0) stem_len = 0;
  if (stem_len > REPLAY_PATH_SIZE - 1 - suffix_len) stem_len = REPLAY_PATH_SIZE - 1 - suffix_len;
  snprintf(out, REPLAY_PATH_SIZE, "%.*s%s", stem_len, name, suffix);
}

namespace {

// Writes the game to a temporary file in the autosave folder, then moves it to the
// first free name of name, name-2, name-3, ... (numbered_autosave_name) without
// ever replacing a file: the choice of the name and its creation are one step, so
// two games saving at once never take the same name. The temporary name carries the
// process id, so two games never write the same temporary file either. 0 with the
// name taken in saved; 1 when the file could not be written ("Unable to open %s" or
// "Unable to write %s" on stderr); AUTOSAVE_NO_FREE_NAME when every name up to
// AUTOSAVE_NAME_LIMIT is taken. Nothing is left behind on a failure. The name
// carries the players' names (from peers and servers): every file is made beneath
// the game folder, so a link in the autosave folder that leads out fails the write.
// guest: FILE_GUEST_AUTOSAVE for a script's match, its writes held to the scripts'
// share and the disk's reserve; FILE_GAME_BENEATH for the player's, held to the
// reserve alone.
int write_autosave(FileGuest guest, const char *name, char saved[REPLAY_PATH_SIZE]) {
  const char *slash = strrchr(name, '/');
  const int folder_len = slash ? static_cast<int>(slash - name) + 1 : 0;
  char temp[REPLAY_PATH_SIZE + 32];
  snprintf(temp, sizeof temp, "%.*sautosave-%ld%s", folder_len, name, static_cast<long>(getpid()), TEMP_SUFFIX);
  FILE *file = guest == FILE_GAME_BENEATH ? file_policy_fopen_keeping_reserve(temp, "wb")
                                          : file_policy_fopen(guest, temp, "wb");
  if (!file) {
    fprintf(stderr, "Unable to open %s\n", name);
    return 1;
  }
  const bool written = write_replay_into(file, 0);
  if (fclose(file) != 0 || !written) {
    file_policy_remove(guest, temp);
    fprintf(stderr, "Unable to write %s\n", name);
    return 1;
  }
  char candidate[REPLAY_PATH_SIZE];
  n_strncpyz(candidate, name, REPLAY_PATH_SIZE);
  for (int k = 1; k <= AUTOSAVE_NAME_LIMIT; k++) {
    if (k > 1) numbered_autosave_name(name, k, candidate);
    const int error = file_policy_rename_no_replace(guest, temp, candidate);
    if (error == 0) {
      n_strncpyz(saved, candidate, REPLAY_PATH_SIZE);
      return 0;
    }
    if (error != EEXIST) {
      file_policy_remove(guest, temp);
      fprintf(stderr, "Unable to write %s\n", candidate);
      return 1;
    }
  }
  file_policy_remove(guest, temp);
  return AUTOSAVE_NO_FREE_NAME;
}

}  // namespace

void autosave_replay() {
  const LocalState *ls = get_local_state();
  if (!ls->autosave_enabled || ls->scene_game) return;
  char name[REPLAY_PATH_SIZE];
  if (autosave_replay_name(name) != 0) {
    chat_ingame("Failed to save replay. players struct lack names");
    return;
  }
  set_fight_name("vs");
  // Names come from BOUT lines and game servers: one that is not a plain file name
  // never becomes part of a path.
  int result = 0;
  for (int k = 0; k < fighter_count(); k++) {
    if (!is_safe_path(players[k].name, 0)) result = 1;
  }
  // A match a script ran is the scripts' to save, within their share; the
  // player's own is never refused for the share, but counts in it, so that the
  // scripts' room is what the folder leaves them.
  const bool scripts = ls->script_match != 0;
  char saved[REPLAY_PATH_SIZE];
  if (result == 0) result = write_autosave(scripts ? FILE_GUEST_AUTOSAVE : FILE_GAME_BENEATH, name, saved);
  if (result == 0 && !scripts) file_policy_count_game_file(FILE_GUEST_AUTOSAVE, saved);
  if (result == 0) {
    chat_ingame(format_message("> %s", saved));
  } else {
    chat_ingame(format_message("Failed to save replay to %s error %i", name, result));
  }
}

// ---- reading ----

namespace {

constexpr size_t READ_CHUNK = 1 << 20;   // bytes asked of the stream at a time while held
constexpr size_t WINDOW_SIZE = 1 << 16;  // the window a tail that is not held is read through

enum class LineResult { LINE, SKIP, END };

// Memory a read borrows and leaves allocated for the next one: memory taken fresh
// from the system on every read costs more than reading the file. A read started
// while another one dispatches (a script's match hook can load a replay) finds it
// lent and uses memory of its own, so neither overwrites the other's bytes.
struct ReadMemory {
  unsigned char *held = nullptr;
  size_t held_capacity = 0;
  unsigned char *window = nullptr;  // WINDOW_SIZE + 1 bytes once needed
  bool lent = false;
};
ReadMemory kept_memory;

// The file's bytes for the two walks of a read: the framing check, then the
// dispatch. A refused file must change nothing, and what the lines do cannot be
// taken back once done (a NEWGAME line builds the replay's world), so the framing
// is checked to the file's end before the first line acts. The check keeps the
// bytes it reads and the dispatch walks them again in memory, so the file is read
// once. Only past the held limit (far beyond any replay the game writes), or where
// memory runs out, is the rest not kept: the dispatch reads that tail from the
// stream a second time.
class ByteSource {
 public:
  ByteSource(FILE *file, size_t held_limit)
      : file_(file), held_limit_(held_limit < REPLAY_READ_HELD_MAX ? held_limit : REPLAY_READ_HELD_MAX) {
    if (!kept_memory.lent) {
      kept_memory.lent = true;
      borrowed_ = true;
      held_ = kept_memory.held;
      held_capacity_ = kept_memory.held_capacity;
      window_ = kept_memory.window;
    }
    // A regular file says how much to hold, so the buffer is allocated once.
    struct stat st;
    if (fileno(file) >= 0 && fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      size_hint_ = static_cast<size_t>(st.st_size);
    }
  }
  ~ByteSource() {
    if (!borrowed_) {
      free(held_);
      free(window_);
      return;
    }
    kept_memory = ReadMemory{held_, held_capacity_, window_, false};
  }
  ByteSource(const ByteSource &) = delete;
  ByteSource &operator=(const ByteSource &) = delete;

  long offset() const { return offset_; }
  bool error() const { return error_; }
  // Where the tail that is not held starts (the held byte count).
  long tail_start() const { return static_cast<long>(held_size_); }

  // Back to the first byte, for the dispatch. A tail that was not held is read
  // again: the stream is placed at its start now, before any line acts; false when
  // it cannot be.
  bool rewind_for_dispatch() {
    offset_ = 0;
    cur_ = held_;
    end_ = held_ ? held_ + held_size_ : nullptr;
    if (!tail_) {
      mode_ = Mode::HELD_ONLY;
      return true;
    }
    mode_ = Mode::STREAM;
    return fseek(file_, static_cast<long>(held_size_), SEEK_SET) == 0;
  }

  // The next line, its ending byte (line feed or NUL) kept, into line. Empty lines
  // and lines over NET_LINE_MAX bytes (ending byte counted) are read to their end
  // and skipped; a last line without an ending byte is dropped.
  LineResult next_line(char (&line)[NET_LINE_MAX + 1]) {
    size_t length = 0;
    for (;;) {
      if (cur_ == end_ && !refill()) return LineResult::END;
      // Every window ends in a NUL of its own, so the search stops at a line feed,
      // at a NUL of the file or at the window's end.
      const size_t run = strcspn(reinterpret_cast<const char *>(cur_), "\n");
      const bool ended = run < static_cast<size_t>(end_ - cur_);
      const size_t take = ended ? run + 1 : run;
      if (length < NET_LINE_MAX) {
        const size_t room = NET_LINE_MAX - length;
        memcpy(line + length, cur_, take < room ? take : room);
      }
      length += take;
      cur_ += take;
      offset_ += static_cast<long>(take);
      if (ended) break;
    }
    if (length > NET_LINE_MAX || length == 1) return LineResult::SKIP;
    line[length] = '\0';
    return LineResult::LINE;
  }

  // n bytes into out; false when the file ends first.
  bool read(void *out, size_t n) {
    unsigned char *p = static_cast<unsigned char *>(out);
    while (n > 0) {
      if (cur_ == end_ && !refill()) return false;
      const size_t have = static_cast<size_t>(end_ - cur_);
      const size_t take = n < have ? n : have;
      memcpy(p, cur_, take);
      p += take;
      cur_ += take;
      offset_ += static_cast<long>(take);
      n -= take;
    }
    return true;
  }

 private:
  // HOLD: the check, keeping what it reads; STREAM: through the window, keeping
  // nothing (the check past the held limit, the dispatch of the tail); HELD_ONLY:
  // the dispatch of a file that was held whole.
  enum class Mode { HOLD, STREAM, HELD_ONLY };

  // The next bytes into [cur_, end_), with a NUL after them; false at the end of
  // the file or on a read error (error_ set).
  bool refill() {
    if (mode_ == Mode::HOLD) {
      if (hold_more()) return true;
      if (mode_ == Mode::HOLD) return false;
    }
    if (mode_ == Mode::HELD_ONLY) return false;
    if (!window_) window_ = static_cast<unsigned char *>(malloc(WINDOW_SIZE + 1));
    if (!window_) {
      error_ = true;
      return false;
    }
    const size_t got = fread(window_, 1, WINDOW_SIZE, file_);
    if (got == 0) {
      if (ferror(file_)) error_ = true;
      return false;
    }
    window_[got] = '\0';
    cur_ = window_;
    end_ = window_ + got;
    return true;
  }

  // Appends the next chunk of the file to the held bytes. False at the end of the
  // file or on an error, and when nothing more can be held (mode_ then STREAM).
  bool hold_more() {
    if (held_size_ >= held_limit_) return stop_holding();
    const size_t want = held_limit_ - held_size_ < READ_CHUNK ? held_limit_ - held_size_ : READ_CHUNK;
    if (held_capacity_ < held_size_ + want + 1) {
      size_t capacity = held_capacity_ * 2;
      if (capacity < size_hint_ + 1) capacity = size_hint_ + 1;
      if (capacity < held_size_ + want + 1) capacity = held_size_ + want + 1;
      if (capacity > held_limit_ + 1) capacity = held_limit_ + 1;
      void *grown = realloc(held_, capacity);
      if (!grown) return stop_holding();
      held_ = static_cast<unsigned char *>(grown);
      held_capacity_ = capacity;
    }
    const size_t got = fread(held_ + held_size_, 1, want, file_);
    if (got == 0) {
      if (ferror(file_)) error_ = true;
      return false;
    }
    cur_ = held_ + held_size_;
    held_size_ += got;
    held_[held_size_] = '\0';
    end_ = held_ + held_size_;
    return true;
  }

  bool stop_holding() {
    mode_ = Mode::STREAM;
    tail_ = true;
    return false;
  }

  FILE *file_;
  size_t held_limit_;
  size_t size_hint_ = 0;
  Mode mode_ = Mode::HOLD;
  bool tail_ = false;  // the check read past the held bytes
  bool borrowed_ = false;  // the memory is kept_memory's
  unsigned char *held_ = nullptr;
  size_t held_size_ = 0;
  size_t held_capacity_ = 0;
  unsigned char *window_ = nullptr;
  const unsigned char *cur_ = nullptr;
  const unsigned char *end_ = nullptr;
  long offset_ = 0;
  bool error_ = false;
};

struct ReadPass {
  bool act;               // false: the framing check; true: lines go to parse_cmd
  long bad_offset = -1;   // where the framing check failed
  int32_t bad_count = 0;
  int failed_at = -1;     // the frame a FAILED_MARK_WORD line names, or -1
};

// The frame of a FAILED_MARK_WORD line ("#FAILED 50" and a line feed), into
// *frame; any other line, or a frame that is no whole number within a match's
// frames, leaves it as it was.
void read_failed_mark(const char *line, int *frame) {
  const size_t word = strlen(FAILED_MARK_WORD);
  if (strncmp(line, FAILED_MARK_WORD, word) != 0 || line[word] != ' ') return;
  const char *digits = line + word + 1;
  if (*digits < '0' || *digits > '9') return;
  char *end = nullptr;
  errno = 0;
  const long value = strtol(digits, &end, 10);
  if (errno != 0 || value > NEWGAME_MATCHFRAMES_MAX) return;
  if (*end != '\n' && *end != '\r' && *end != '\0') return;
  *frame = static_cast<int>(value);
}

int32_t little_endian_int(const unsigned char b[4]) {
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

// One walk over the file. Both walks stop at the same places: the end of the
// file, a block cut short (not handed over), a block of count 1 (handed over, then
// the end), and a count outside 1..512, which the framing check reports.
void run_pass(ByteSource &src, ReadPass &pass) {
  char line[NET_LINE_MAX + 1];
  alignas(uint32_t) unsigned char block[NET_BLOCK_WORDS_MAX * sizeof(uint32_t)];
  NetReader reader{};
  for (;;) {
    const LineResult r = src.next_line(line);
    if (r == LineResult::END) return;
    if (r == LineResult::SKIP) continue;
    bool wants_block;
    if (pass.act) {
      if (line[0] == '#') read_failed_mark(line, &pass.failed_at);
      parse_cmd(NET_READER_REPLAY, line, &reader);
      wants_block = reader.block_pending != 0;
    } else {
      wants_block = net_line_wants_block(NET_READER_REPLAY, line) != 0;
    }
    if (!wants_block) continue;
    const long at = src.offset();
    unsigned char count_bytes[4];
    if (!src.read(count_bytes, sizeof count_bytes)) return;
    const int32_t count = little_endian_int(count_bytes);
    if (count < 1 || count > NET_BLOCK_WORDS_MAX) {
      pass.bad_offset = at;
      pass.bad_count = count;
      return;
    }
    const uint32_t host_count = static_cast<uint32_t>(count);
    memcpy(block, &host_count, sizeof host_count);
    if (!src.read(block + sizeof host_count, static_cast<size_t>(count - 1) * sizeof(uint32_t))) return;
    if (pass.act) parse_cmd(NET_READER_REPLAY, reinterpret_cast<char *>(block), &reader);
    if (count == 1) return;
  }
}

}  // namespace

int read_replay_stream(FILE *file, const char *name, LoadStatus *status, size_t held_limit) {
  if (!name) name = "";
  if (!file) {
    load_failed(status, stderr, "Unable to open %s", name);
    return REPLAY_READ_NOT_OPENED;
  }
  install_replay_column();
  ByteSource src(file, held_limit);

  ReadPass check{false};
  run_pass(src, check);
  if (src.error()) {
    load_failed(status, stderr, "Unable to read %s at byte %ld", name, src.offset());
    return REPLAY_READ_REJECTED;
  }
  if (check.bad_offset >= 0) {
    load_failed(status, stderr, "Corrupt replay %s: block count %d at byte %ld", name,
                static_cast<int>(check.bad_count), check.bad_offset);
    return REPLAY_READ_REJECTED;
  }
  if (!src.rewind_for_dispatch()) {
    load_failed(status, stderr, "Unable to read %s at byte %ld", name, src.tail_start());
    return REPLAY_READ_REJECTED;
  }

  // The store is not cleared up front: the read cursor empties each slot as it
  // reaches it (reset_replay_read_state empties the first), and the slots past the
  // last one read are emptied below.
  GameState *gs = get_game_state();
  gs->record_index = 0;
  gs->replay_index = 0;
  // What plays now is the file's recording, whatever frame a physics failure ended
  // the last match at (its NEWGAME line starts a game too, where one is installed).
  gs->ended_by_failure = 0;
  set_play_route("the replay %s", name);
  clear_customs();
  clear_camera_keyframes();
  set_mod_version(REPLAY_DEFAULT_VERSION);
  reset_replay_read_state();

  ReadPass play{true};
  run_pass(src, play);

  const int filled = replay_read_cursor() + 1;
  const int play_index = gs->replay_index;
  clear_recorded_frames(filled);  // also moves both indices there
  gs->record_index = filled;
  gs->replay_index = play_index;
  // A match the physics ended plays back as it was played: to its last good frame,
  // where it stands ended, without a result, as it stood (match/step_frame.h). Set
  // after the lines, since the file's NEWGAME starts a game, which clears both.
  if (play.failed_at >= 0) {
    gs->ended_by_failure = 1;
    gs->failure_frame = play.failed_at;
  }
  release_pending_game_rules();
  load_succeeded(status);
  return REPLAY_READ_OK;
}

int read_replay_file(const char *path, LoadStatus *status) {
  if (!path) {
    load_failed(status, nullptr, "Unable to open ");
    return REPLAY_READ_NOT_OPENED;
  }
  return read_replay_opened(fopen(path, "rb"), path, status);
}

int read_replay_opened(FILE *file, const char *path, LoadStatus *status) {
  struct stat st;
  // A directory opens for reading on this system but is no replay.
  if (file && (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode))) {
    fclose(file);
    file = nullptr;
  }
  if (!file) {
    load_failed(status, stderr, "Unable to open %s", path);
    return REPLAY_READ_NOT_OPENED;
  }
  const int result = read_replay_stream(file, path, status);
  fclose(file);
  return result;
}
