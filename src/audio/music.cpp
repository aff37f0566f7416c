#include "audio/music.h"

#include <SDL_mixer.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/sound.h"
#include "net/account.h"
#include "options/audio_settings.h"
#include "options/options.h"
#include "files/file_lists.h"
#include "sim/file_policy.h"
#include "sim/util.h"

namespace {

constexpr int MUSIC_PATH_SIZE = 256;
constexpr int MUSIC_START_VOLUME = 40;
// "custom/" + folder + "/" + a name of up to 62 characters.
constexpr int MUSIC_LOAD_PATH_SIZE = 7 + MUSIC_FOLDER_SIZE + 1 + 64;

struct MusicPlayer {
  FileList *playlist;
  char folder[MUSIC_FOLDER_SIZE];
  int next;
  int playing_index;
  int mode;
  char path_playing[MUSIC_PATH_SIZE];
  Mix_Music *music;
  int volume;
};

MusicPlayer player = {nullptr, "", 0, -1, MUSIC_NORMAL, "", nullptr, MUSIC_START_VOLUME};

// Raised by the mixer's thread at the end of a track; the main loop takes it.
std::atomic<int> track_finished{0};

void on_track_finished() { track_finished.store(1, std::memory_order_release); }

// Mix_HaltMusic runs the finished hook before it returns: a deliberate halt is no
// end of a track, so the flag it raised goes with it (else music_stop would start
// the next track, and every change by hand would skip one).
void halt_music() {
  Mix_HaltMusic();
  track_finished.store(0, std::memory_order_release);
}

void release_music() {
  if (!player.music) return;
  halt_music();
  Mix_FreeMusic(player.music);
  player.music = nullptr;
}

// A name too long for the folder field is no folder: cut, it would name another.
void set_folder(const char *name) {
  const char *folder = name && strlen(name) < MUSIC_FOLDER_SIZE ? name : "";
  n_strncpyz(player.folder, folder, MUSIC_FOLDER_SIZE);
}

int track_count() {
  const FileList *list = player.playlist ? file_list_get(&player.playlist) : nullptr;
  return list ? list->count : 0;
}

// Scans custom/<folder> for the tracks. A folder name that is not a plain safe name
// (it comes from account names and the console), or a folder that leads out of the
// game folder, is a folder without tracks: no name of a file outside is listed.
int rescan() {
  if (!player.playlist) file_list_create(&player.playlist);
  char directory[8 + MUSIC_FOLDER_SIZE];
  snprintf(directory, sizeof directory, "custom/%s", player.folder);
  if (!is_safe_path(player.folder, 0) || !file_policy_may_read(directory)) {
    file_list_clear(&player.playlist);
    return 0;
  }
  file_list_scan(&player.playlist, directory, "ogg");
  return track_count();
}

// `next` past the last track wraps to the first; below the first (music_previous
// from track 0) it wraps to the last, so stepping back goes round like stepping on.
void clamp_next(int count) {
  if (player.next >= count) player.next = 0;
  if (player.next < 0) player.next = count - 1;
}

// The track at path through the file policy: every track is named from outside
// (an account's folder, a typed line), and one that leads out of the game folder
// does not load. The stream owns the file and closes it with the music.
Mix_Music *open_track(const char *path) {
  FILE *file = file_policy_fopen(FILE_GUEST_READER, path, "rb");
  if (!file) return nullptr;
  SDL_RWops *stream = SDL_RWFromFP(file, SDL_TRUE);
  if (!stream) {
    fclose(file);
    return nullptr;
  }
  return Mix_LoadMUS_RW(stream, 1);
}

// Loads and starts path; the index fields are the caller's.
int play_path(const char *path) {
  player.path_playing[0] = '\0';
  if (!sound_enabled || !mixer_is_open()) return 2;
  release_music();
  player.music = open_track(path);
  if (!player.music) {
    fprintf(stderr, "Unable to load music file %s\n", path);
    return 3;
  }
  Mix_VolumeMusic(player.volume);
  // The hook goes in before the track starts, so that the end of a very short track
  // cannot come before it.
  Mix_HookMusicFinished(on_track_finished);
  if (Mix_FadeInMusic(player.music, 1, MUSIC_FADE_IN_MS) != 0) {
    fprintf(stderr, "Unable to load music file %s\n", path);
    release_music();
    return 3;
  }
  n_strncpyz(player.path_playing, path, MUSIC_PATH_SIZE);
  return 0;
}

}  // namespace

int music_init(const char *folder) {
  if (!player.playlist) file_list_create(&player.playlist);
  if (music_scan_folder(folder) == 0) {
    static const char *const fallbacks[] = {"kelm", "ziz", "kelmko", "divir"};
    bool found = false;
    for (const char *name : fallbacks) {
      if (music_scan_folder(name) > 0) {
        found = true;
        break;
      }
    }
    if (!found) return -1;
  }
  music_next();
  return 0;
}

int music_play_current() {
  const FileList *list = player.playlist ? file_list_get(&player.playlist) : nullptr;
  // Only a track the playlist holds can play; `next` may point past a list that
  // shrank since it was set.
  if (!list || player.next < 0 || player.next >= list->count) return 1;
  player.playing_index = player.next;
  char path[MUSIC_LOAD_PATH_SIZE];
  const int n =
      snprintf(path, sizeof path, "custom/%s/%s", player.folder, list->names[player.next]);
  if (n < 0 || n >= static_cast<int>(sizeof path)) {
    player.path_playing[0] = '\0';
    if (!sound_enabled) return 2;
    fprintf(stderr, "Unable to load music file %s\n", path);
    return 3;
  }
  return play_path(path);
}

int music_play_file(const char *path) {
  if (!path || !is_safe_path_with_dirs(path)) {
    player.path_playing[0] = '\0';
    if (!sound_enabled) return 2;
    fprintf(stderr, "Unable to load music file %s\n", path ? path : "");
    return 3;
  }
  return play_path(path);
}

int music_play_folder(const char *folder) {
  const int count = music_scan_folder(folder);
  if (count == 0) return 1;
  clamp_next(count);
  const int result = music_play_current();
  player.next++;
  return result;
}

int music_scan_folder(const char *folder) {
  set_folder(folder);
  return rescan();
}

int music_next() {
  const int count = rescan();
  if (count > 0) {
    clamp_next(count);
    music_play_current();
  }
  player.next++;
  return 0;
}

int music_previous() {
  const int count = rescan();
  if (count > 0) {
    clamp_next(count);
    music_play_current();
  }
  player.next--;
  return 0;
}

int music_play_next_index() {
  const int count = rescan();
  if (count == 0) return 1;
  clamp_next(count);
  return music_play_current();
}

int music_play_random() {
  const int count = rescan();
  if (count == 0) return 1;
  clamp_next(count);
  music_play_current();
  player.next = rand() % count;
  // One past the last becomes the first at the next clamp.
  if (player.next == player.playing_index) player.next++;
  return 0;
}

void music_finished() {
  switch (player.mode) {
    case MUSIC_RANDOM:
      music_play_random();
      break;
    case MUSIC_REPEAT:
      music_play_next_index();
      break;
    case MUSIC_NORMAL:
      music_next();
      break;
    default:
      break;
  }
}

int music_poll() {
  if (track_finished.exchange(0, std::memory_order_acq_rel) == 0) return 0;
  music_finished();
  return 1;
}

int music_finish_pending() { return track_finished.load(std::memory_order_acquire); }

void music_set_mode(int mode) { player.mode = mode; }

const char *music_mode_name() {
  switch (player.mode) {
    case MUSIC_NORMAL:
      return "normal";
    case MUSIC_RANDOM:
      return "random";
    case MUSIC_REPEAT:
      return "repeat";
    default:
      return "unknown";
  }
}

int music_track_count() { return track_count(); }

const char *music_track_name(int index) {
  if (index < 0 || index >= track_count()) return "none";
  return file_list_get(&player.playlist)->names[index];
}

const char *music_folder() { return player.folder; }
const char *music_current_path() { return player.path_playing; }
int music_current_index() { return player.playing_index; }
int music_next_index() { return player.next; }

void music_pause() {
  if (player.music) Mix_PauseMusic();
}

void music_resume() {
  if (player.music) Mix_ResumeMusic();
}

void music_stop() {
  if (sound_enabled && player.music) release_music();
}

int music_volume() { return player.volume; }

void set_music_volume(int v) {
  player.volume = v < 0 ? 0 : (v > MUSIC_MAX_VOLUME ? MUSIC_MAX_VOLUME : v);
  if (sound_enabled && mixer_is_open()) Mix_VolumeMusic(player.volume);
}

int music_max_volume() { return MUSIC_MAX_VOLUME; }

void music_reset() {
  release_music();
  if (player.playlist) file_list_destroy(&player.playlist);
  player = MusicPlayer{nullptr, "", 0, -1, MUSIC_NORMAL, "", nullptr, MUSIC_START_VOLUME};
  track_finished.store(0, std::memory_order_release);
}

// ---- start-up ----

int sound_and_music_started;

void start_sound_and_music() {
  sound_and_music_started = 1;
  sound_on();
  if (option_value(OPTION_MUSIC)) music_init(get_user_folder_name());
}
