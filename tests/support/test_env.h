// Shared test helpers: every test runs in its own temporary game directory, and the
// global simulation records start from a fresh start-up state.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Makes a fresh temporary directory, changes into it, and removes it afterwards.
class TempGameDir {
 public:
  TempGameDir();
  ~TempGameDir();
  const std::string &path() const { return path_; }
  // Writes a file (relative to the directory); returns false on failure.
  bool write_file(const std::string &name, const std::string &text) const;
  std::string read_file(const std::string &name) const;

 private:
  std::string path_;
  std::string old_cwd_;
};

// A temporary folder outside the game folder (its own under /tmp), removed with all
// it holds afterwards: where a link planted in the game folder leads out of it.
class OutsideDir {
 public:
  OutsideDir();
  ~OutsideDir();
  OutsideDir(const OutsideDir &) = delete;
  OutsideDir &operator=(const OutsideDir &) = delete;
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

// How a test of a customisation reader lays out one file of a player's folder:
// not there at all, as a plain file, or outside the game folder behind a link
// (the file itself a link, or the whole folder a link to the outside folder).
enum PlantedAs { PLANTED_NOWHERE, PLANTED_INSIDE, PLANTED_FILE_LINK, PLANTED_FOLDER_LINK };
constexpr PlantedAs PLANTED_EVERY_WAY[] = {PLANTED_NOWHERE, PLANTED_INSIDE, PLANTED_FILE_LINK, PLANTED_FOLDER_LINK};
const char *planted_name(PlantedAs as);
// Removes folder (relative to the game folder; a link there, not what it leads to)
// and empties outside, then lays out folder/name with bytes as `as` says; a link
// gets its bytes at outside's own <name>. False (with a test failure) on failure.
bool plant_player_file(const OutsideDir &outside, const std::string &folder, const std::string &name,
                       const std::string &bytes, PlantedAs as);

// Runs read once for each way of laying out folder/name (PLANTED_EVERY_WAY, bytes the
// file's) and checks what reached the game: behind either link exactly what no file
// gives, and from the file inside something else (so the reader does read that
// file, and would be seen following a link).
void expect_links_read_as_missing(const OutsideDir &outside, const std::string &folder, const std::string &name,
                                  const std::string &bytes, const std::function<std::string()> &read);

// Lays out folder/name as plant_player_file does (bytes "outside bytes"), runs
// write, and checks that nothing outside the game folder changed: every file
// there keeps its bytes and nothing new appears. For the writers of names from
// outside, with a link planted on their way.
void expect_outside_untouched(const OutsideDir &outside, const std::string &folder, const std::string &name,
                              PlantedAs as, const std::function<void()> &write);

// Links swapped among their targets (each swap a new link renamed over the old)
// on a thread of its own, from construction until destruction: a reader meanwhile
// meets any of the targets, and the link is never missing. The links are made
// beforehand by the caller.
struct SwappedLink {
  std::string link;
  std::vector<std::string> targets;
};
class LinkSwapper {
 public:
  explicit LinkSwapper(const std::vector<SwappedLink> &links);
  ~LinkSwapper();
  LinkSwapper(const LinkSwapper &) = delete;
  LinkSwapper &operator=(const LinkSwapper &) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Runs body while every file this process writes stops at bytes, as on a full disk:
// a write past the limit fails with EFBIG (its signal ignored). Both the limit and
// the signal's handling are put back afterwards.
void with_file_size_limit(long bytes, const std::function<void()> &body);

// km_login.dat's bytes for text, as the game writes the file: 16-bit little-endian units.
std::string login_file_bytes(const std::string &text);

// prefix followed by n in decimal ("l" and 7 give "l7"). Built by appending: at -O3
// GCC 12 reports a false overlap (-Wrestrict) in a literal + std::to_string(n).
std::string numbered(const std::string &prefix, int n);

// The lines of text, each without its line feed; a last piece without one is no
// line (a peer's line still arriving, a file cut short).
std::vector<std::string> split_lines(const std::string &text);

// The lines of text that start with prefix (ODE writes its own messages to stderr
// beside the game's).
std::vector<std::string> lines_starting_with(const std::string &text, const std::string &prefix);

// Zeroes the current, mod, local and game-start rule sets, the local rules those of
// the built-in world, as a process starts.
void reset_rule_sets();
// Puts the simulation back to its start-up state: destroys any world, zeroes the
// rule sets and the fighters' RPG records, then runs the start-up of the game
// records, which builds the default world; the world-shader settings and the text
// colours they write go back to their start-up values.
void reset_simulation();

// Base fixture: a temporary game directory and a fresh simulation.
class SimTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_simulation(); }
  TempGameDir dir_;
};
