#include "render/folder_asked.h"

#include <sys/stat.h>

#include <cstring>

timespec (*model_file_clock_source)() = nullptr;

namespace {

timespec clock_now() {
  if (model_file_clock_source) return model_file_clock_source();
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// Whether a file modified at modified, named at now, has settled: any change after
// now would be stamped with another time, whatever the file system's step.
bool settled_at(const timespec &modified, const timespec &now) {
  const time_t settled = modified.tv_sec + MODEL_FILE_SETTLE_SECONDS;
  return now.tv_sec > settled || (now.tv_sec == settled && now.tv_nsec >= modified.tv_nsec);
}

bool same_look(const ModelLook &x, const ModelLook &y) {
  return x.colorid == y.colorid && x.alpha == y.alpha && x.textured == y.textured && x.dynamic == y.dynamic &&
         x.partless == y.partless && x.ghosted == y.ghosted;
}

}  // namespace

bool identity_of(FILE *file, ModelFile *out) {
  struct stat st;
  if (!file || fstat(fileno(file), &st) != 0) return false;
  // The clock read after the file's times: a change between the two is stamped at
  // or after the file's time, and the name recorded is older than the file then.
  *out = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, settled_at(st.st_mtim, clock_now())};
  return true;
}

bool same_file(const ModelFile &a, const ModelFile &b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

bool unchanged_since(const ModelFile &recorded, const ModelFile &now) {
  return recorded.settled && same_file(recorded, now);
}

KeptServes kept_serves(const PartAsked &was, const PartAsked &now, bool *verify) {
  *verify = false;
  if (was.loaded != now.loaded || !(was.scale == now.scale) || !same_look(was.look, now.look)) return KeptServes::NOTHING;
  if (!was.there || !now.there || !same_file(was.file, now.file)) return KeptServes::NOTHING;
  *verify = !unchanged_since(was.file, now.file);
  if (!now.look.textured) return KeptServes::MODEL;
  const bool texture_kept = was.texture_there == now.texture_there &&
                            (!now.texture_there || unchanged_since(was.texture, now.texture));
  return texture_kept ? KeptServes::MODEL : KeptServes::MODEL_ONLY;
}

bool same_folder(const FolderAsked &was, const FolderAsked &now) {
  return was.folder == now.folder && strcmp(was.name, now.name) == 0;
}
