#include "obj_model/model_loads.h"

#include <utility>

#include "sim/beside_frames.h"

namespace {

// A folder handed over: its parts and what reading them needs.
struct FolderJob {
  std::vector<ModelFolderPart> parts;
  std::string dir;
  FileGuest who = FILE_GUEST_READER;
  std::string fighter;
  FighterShare others;
};

void close_files(FolderJob &job) {
  for (ModelFolderPart &part : job.parts) {
    if (part.file) fclose(part.file);
    part.file = nullptr;
  }
}

void free_models(std::vector<ModelPartRead> &parts) {
  for (ModelPartRead &part : parts) {
    obj_model_free(part.model);
    part.model = nullptr;
  }
}

// A part as its file in the folder names it: "HEAD" for custom/kelm/HEAD.obj.
std::string part_name(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The folder's parts read in order, each within the fighter's budget less what the
// parts before it brought.
std::vector<ModelPartRead> read_folder(FolderJob &folder) {
  std::vector<ModelPartRead> out;
  out.reserve(folder.parts.size());
  FighterShare held = folder.others;
  for (ModelFolderPart &part : folder.parts) {
    ObjFighter room;
    room.name = folder.fighter.c_str();
    room.others = held;
    ModelPartRead read{part.body, nullptr, LoadStatus{}, false, FighterShare{}};
    read.model = obj_model_read(part.file, part.path.c_str(), folder.dir.c_str(), &read.status, folder.who,
                                part.scale, &room);
    if (part.file) fclose(part.file);
    part.file = nullptr;
    read.over_budget = room.over_budget;
    read.share = room.share;
    fighter_share_add(&held, obj_model_fighter_share(read.model), part_name(part.path).c_str());
    out.push_back(std::move(read));
  }
  return out;
}

BesideFrames<FolderJob, std::vector<ModelPartRead>> reader({read_folder, close_files, free_models});

}  // namespace

ModelFolderTicket queue_model_folder(std::vector<ModelFolderPart> parts, const char *dir, FileGuest who,
                                     const char *fighter, const FighterShare &others) {
  return reader.queue(FolderJob{std::move(parts), dir ? dir : ".", who, fighter ? fighter : "", others});
}

void drop_model_folder(ModelFolderTicket ticket) { reader.drop(ticket); }

bool take_finished_model_folder(ModelFolderRead *out) { return reader.take(&out->ticket, &out->parts); }

int model_folders_held() { return reader.held(); }

bool wait_model_folders(int limit_ms) { return reader.wait_all(limit_ms); }

bool wait_model_folder(ModelFolderTicket ticket, int limit_ms) { return reader.wait(ticket, limit_ms); }

void hold_model_folders(bool held) { reader.hold(held); }

void end_model_folders() { reader.end(); }
