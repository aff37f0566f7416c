/*
 * Gives tests a private working directory, files and links planted in or out of it, and a
 * simulation put back to its start. The planting checks build on one another: plant_player_file
 * lays out one case, and the two expect functions run the caller's reader or writer against it and
 * compare results. The directory, the file size limit and the signal handling belong to the whole
 * process, so the code that changes them also puts them back.
 */
#include "support/test_env.h"

#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "sim/world_options.h"
#include "sim/game_state.h"
#include "sim/rpg.h"
#include "sim/rules.h"
#include "sim/world.h"
#include "world_shader/world_shader.h"

std::string numbered(const std::string &prefix, int n) {
  std::string text = prefix;
  text += std::to_string(n);
  return text;
}

std::vector<std::string> split_lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // An empty line is kept: "a\n\nb" gives "a" and "", and the unfinished "b" is dropped.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::vector<std::string> lines_starting_with(const std::string &text, const std::string &prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Searching backwards from position 0 can match only at the line's start. Unlike split_lines,
    // this loop also sees a last line without a line feed.
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

TempGameDir::TempGameDir() {
  char cwd[PATH_MAX];
  // If getcwd fails, old_cwd_ stays empty and the destructor does not try to change back.
  if (getcwd(cwd, sizeof cwd)) old_cwd_ = cwd;
  char tmpl[] = "/tmp/kelmorad-test-XXXXXX";
  const char *made = mkdtemp(tmpl);
  if (!made) {
    ADD_FAILURE() << "mkdtemp failed";
    // With path_ still empty the destructor has nothing to remove, and the process stays where it
    // was.
    return;
  }
  path_ = made;
  if (chdir(path_.c_str()) != 0) ADD_FAILURE() << "chdir " << path_;
}

TempGameDir::~TempGameDir() {
  // The process leaves the directory before it is removed; otherwise later relative paths would
  // start from a deleted folder.
  if (!old_cwd_.empty() && chdir(old_cwd_.c_str()) != 0) ADD_FAILURE() << "chdir back";
  if (!path_.empty()) {
    std::error_code ec;
    // A test may have taken write permission off the directory, and without it the entries could
    // not be deleted.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
}

bool TempGameDir::write_file(const std::string &name, const std::string &text) const {
  std::filesystem::path p = std::filesystem::path(path_) / name;
  std::error_code ec;
  std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

std::string TempGameDir::read_file(const std::string &name) const {
  // A missing file and an empty one both read as an empty string.
  std::ifstream in(std::filesystem::path(path_) / name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

OutsideDir::OutsideDir() {
  char tmpl[] = "/tmp/kelmorad-outside-XXXXXX";
  const char *made = mkdtemp(tmpl);
  if (made) {
    path_ = made;
  } else {
    ADD_FAILURE() << "mkdtemp failed";
  }
}

OutsideDir::~OutsideDir() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

const char *planted_name(PlantedAs as) {
  switch (as) {
    case PLANTED_NOWHERE: return "missing";
    case PLANTED_INSIDE: return "inside";
    case PLANTED_FILE_LINK: return "file link out";
    case PLANTED_FOLDER_LINK: return "folder link out";
  }
  return "?";
}

bool plant_player_file(const OutsideDir &outside, const std::string &folder, const std::string &name,
                       const std::string &bytes, PlantedAs as) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::remove_all(folder, ec);
  for (const fs::directory_entry &entry : fs::directory_iterator(outside.path(), ec)) fs::remove_all(entry, ec);
  // Errors of the clearing up are dropped, so that only a failed layout makes the function return
  // false.
  ec.clear();
  const fs::path here = fs::path(folder) / name, there = fs::path(outside.path()) / name;
  auto make_folder = [&](const fs::path &path) {
    // A folder of a single component has an empty parent path, which is nothing to create.
    if (!path.empty()) fs::create_directories(path, ec);
  };
  auto write = [&](const fs::path &path) {
    make_folder(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
  };
  bool ok = true;
  switch (as) {
    case PLANTED_NOWHERE:
      make_folder(folder);
      break;
    case PLANTED_INSIDE:
      ok = write(here);
      break;
    case PLANTED_FILE_LINK:
      ok = write(there);
      make_folder(here.parent_path());
      // The target is an absolute path, since a relative one would be resolved from the link's own
      // folder and not from the working directory.
      if (ok) fs::create_symlink(there, here, ec);
      break;
    case PLANTED_FOLDER_LINK:
      ok = write(there);
      // Only the parent is made: the link itself takes the folder's name, which must still be
      // free.
      make_folder(fs::path(folder).parent_path());
      if (ok) fs::create_directory_symlink(outside.path(), folder, ec);
      break;
  }
  if (!ok || ec) ADD_FAILURE() << "laying out " << here << " " << planted_name(as) << ": " << ec.message();
  return ok && !ec;
}

void expect_links_read_as_missing(const OutsideDir &outside, const std::string &folder, const std::string &name,
                                  const std::string &bytes, const std::function<std::string()> &read) {
  std::string missing;
  // PLANTED_NOWHERE has to come first in the array, because its result is what the other three are
  // compared with.
  for (PlantedAs as : PLANTED_EVERY_WAY) {
    SCOPED_TRACE(planted_name(as));
    if (!plant_player_file(outside, folder, name, bytes, as)) return;
    const std::string got = read();
    if (as == PLANTED_NOWHERE) {
      missing = got;
    } else if (as == PLANTED_INSIDE) {
      EXPECT_NE(got, missing) << "the reader reads " << folder << "/" << name;
    } else {
      EXPECT_EQ(got, missing);
    }
  }
}

namespace {

// Every entry below dir by its relative path, a file with its bytes, anything
// else (a folder, a link) with its kind.
std::map<std::string, std::string> tree_contents(const std::string &dir) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> contents;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string rel = fs::relative(it->path(), dir, ec).string();
    // The link test comes first because is_regular_file follows a link and would record the
    // target's bytes as a plain file's.
    if (it->is_symlink(ec)) {
      contents[rel] = "link";
    } else if (it->is_regular_file(ec)) {
      std::ifstream in(it->path(), std::ios::binary);
      contents[rel] = std::string(std::istreambuf_iterator<char>(in), {});
    } else {
      contents[rel] = "folder";
    }
  }
  return contents;
}

}  // namespace

void expect_outside_untouched(const OutsideDir &outside, const std::string &folder, const std::string &name,
                              PlantedAs as, const std::function<void()> &write) {
  SCOPED_TRACE(folder + "/" + name + ", " + planted_name(as));
  if (!plant_player_file(outside, folder, name, "outside bytes", as)) return;
  // The whole tree is compared, so a file removed, added or changed by one byte makes the two maps
  // differ.
  const std::map<std::string, std::string> before = tree_contents(outside.path());
  write();
  EXPECT_EQ(tree_contents(outside.path()), before) << "written outside the game folder";
}

// The thread works on its own copy of links, so the caller's vector may go away. Each link needs
// at least one target, as the turn is taken modulo their count: with two targets, turn 1 picks
// targets[1] and turn 2 targets[0]. stop_ is declared before thread_ and so is initialised before
// the thread reads it.
LinkSwapper::LinkSwapper(const std::vector<SwappedLink> &links)
    : thread_([this, links] {
        for (size_t turn = 1; !stop_.load(); turn++) {
          for (const SwappedLink &w : links) {
            const std::string fresh = w.link + ".new";
            if (symlink(w.targets[turn % w.targets.size()].c_str(), fresh.c_str()) == 0) {
              // symlink cannot replace an existing name, while rename does so in one atomic step.
              rename(fresh.c_str(), w.link.c_str());
            }
          }
        }
      }) {}

LinkSwapper::~LinkSwapper() {
  // The flag must be set before the join, which would otherwise wait forever; the thread still
  // finishes its current pass over the links.
  stop_ = true;
  thread_.join();
}

void with_file_size_limit(long bytes, const std::function<void()> &body) {
  rlimit saved{};
  if (getrlimit(RLIMIT_FSIZE, &saved) != 0) {
    ADD_FAILURE() << "getrlimit";
    return;
  }
  // Ignored before the limit is lowered, because the default action of SIGXFSZ ends the process.
  void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit goes down. The hard limit stays, so an unprivileged process may raise the
  // soft one again afterwards.
  small.rlim_cur = static_cast<rlim_t>(bytes);
  if (setrlimit(RLIMIT_FSIZE, &small) != 0) {
    ADD_FAILURE() << "setrlimit";
  } else {
    body();
    setrlimit(RLIMIT_FSIZE, &saved);
  }
  std::signal(SIGXFSZ, old_handler);
}

void reset_rule_sets() {
  for (RuleSet *r : {get_rules(), get_mod_rules(), get_local_rules(), get_game_start_rules()}) {
    memset(static_cast<void *>(r), 0, sizeof *r);
  }
  set_local_rules_world("classic");
}

void reset_simulation() {
  destroy_world();
  // The options are put back before init_game_state, so that the default world it builds does not
  // take a previous test's options.
  reset_world_options();
  // The rule sets and the fighters' RPG records start zeroed in a fresh process, and
  // init_game_state leaves them alone: a test that set them must not hand them on.
  reset_rule_sets();
  const int no_rpg[RPG_VALUE_COUNT] = {};
  for (int f = 0; f < RPG_RECORD_COUNT; f++) set_rpg_record(f, no_rpg);
  init_game_state();
  reset_world_shader();
}

std::string login_file_bytes(const std::string &text) {
  std::string bytes;
  // "ab" becomes the bytes 61 00 62 00. Each byte of text gets a unit of its own, so this suits
  // ASCII; a multi-byte UTF-8 character is not decoded.
  for (char c : text) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}
