// What a fighter's folder load asks of its files and what of the last one still
// serves: a file's name trusted only once its time has settled (a file system of
// whole-second or two-second times names a file rewritten within its step at the
// same size as before), a model named unsettled kept to be verified by its bytes,
// and each part compared by its own line, size, model file and texture.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "render/folder_asked.h"
#include "support/test_env.h"

namespace {

timespec clock_at{};
timespec test_clock() { return clock_at; }

class FolderAskedTest : public ::testing::Test {
 protected:
  void SetUp() override { model_file_clock_source = test_clock; }
  void TearDown() override { model_file_clock_source = nullptr; }

  // The name of the file at path, its modification time set to modified (as a file
  // system of coarse times stamps it) and named with the clock at now.
  ModelFile named(const std::string &path, timespec modified, timespec now) {
    const timespec times[2] = {modified, modified};
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    clock_at = now;
    FILE *file = fopen(path.c_str(), "rb");
    ModelFile name{};
    EXPECT_TRUE(identity_of(file, &name));
    if (file) fclose(file);
    return name;
  }

  TempGameDir dir_;
};

constexpr time_t kSecond = 1700000000;  // a whole second, as a coarse file system stamps

}  // namespace

// A name is settled when taken MODEL_FILE_SETTLE_SECONDS or more after the file's
// time: never within it, nor before it (a clock behind the file's).
TEST_F(FolderAskedTest, ANameIsSettledOnlyOnceItsFilesTimeIsThreeSecondsOld) {
  static_assert(MODEL_FILE_SETTLE_SECONDS == 3, "the table below");
  ASSERT_TRUE(dir_.write_file("HEAD.obj", "v 0 0 0\n"));
  const struct {
    timespec modified, now;
    bool settled;
  } cases[] = {
      {{kSecond, 0}, {kSecond, 0}, false},                     // named in the second it was written
      {{kSecond, 0}, {kSecond, 999999999}, false},             // and at that second's end
      {{kSecond, 0}, {kSecond + 2, 999999999}, false},          // within FAT's two seconds and one more
      {{kSecond, 0}, {kSecond + 3, 0}, true},                   // three seconds on
      {{kSecond, 0}, {kSecond + 3600, 0}, true},                // an hour on
      {{kSecond, 500000000}, {kSecond + 3, 499999999}, false},  // a fine time: three seconds less a nanosecond
      {{kSecond, 500000000}, {kSecond + 3, 500000000}, true},
      {{kSecond + 60, 0}, {kSecond, 0}, false},                 // the clock behind the file's
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.now.tv_sec - kSecond) + "." + std::to_string(c.now.tv_nsec));
    const ModelFile name = named("HEAD.obj", c.modified, c.now);
    EXPECT_EQ(name.settled, c.settled);
    EXPECT_EQ(name.modified.tv_sec, c.modified.tv_sec);
  }
}

// A model exported again at the same size within the second of its last export, on
// a file system of whole-second times: the same name as before. Named in that
// second, the name was never trusted, and the file counts as changed; named three
// seconds on, the next export has another time, and another name.
TEST_F(FolderAskedTest, AFileRewrittenWithinItsSecondAtItsSizeIsNeverTakenAsUnchanged) {
  ASSERT_TRUE(dir_.write_file("R_FOOT.obj", "v 0 0 0\n"));
  const ModelFile racy = named("R_FOOT.obj", {kSecond, 0}, {kSecond, 400000000});
  ASSERT_TRUE(dir_.write_file("R_FOOT.obj", "v 1 1 1\n"));
  const ModelFile again = named("R_FOOT.obj", {kSecond, 0}, {kSecond + 10, 0});
  EXPECT_TRUE(same_file(racy, again)) << "the file system names both versions alike";
  EXPECT_FALSE(unchanged_since(racy, again));

  const ModelFile settled = named("R_FOOT.obj", {kSecond, 0}, {kSecond + 3, 0});
  EXPECT_TRUE(unchanged_since(settled, again));
  ASSERT_TRUE(dir_.write_file("R_FOOT.obj", "v 2 2 2\n"));
  const ModelFile later = named("R_FOOT.obj", {kSecond + 3, 0}, {kSecond + 10, 0});
  EXPECT_FALSE(unchanged_since(settled, later));
}

// What a part of the last load serves a part asked now, by what changed between
// them: anything of the part's item.dat line, its size or its model's file reads it
// again; its texture alone, when drawn textured, is loaded again without its model.
TEST_F(FolderAskedTest, APartKeepsItsModelOnlyWhenItsLineSizeAndFileAreUnchanged) {
  ASSERT_TRUE(dir_.write_file("HEAD.obj", "v 0 0 0\n"));
  ASSERT_TRUE(dir_.write_file("head_obj.tga", "tga"));
  PartAsked was{};
  was.loaded = 1;
  was.look = {26, 1.0f, true, false, false, true};
  was.there = true;
  was.file = named("HEAD.obj", {kSecond, 0}, {kSecond + 60, 0});
  was.texture_there = true;
  was.texture = named("head_obj.tga", {kSecond, 0}, {kSecond + 60, 0});
  const ModelFile racy = named("HEAD.obj", {kSecond, 0}, {kSecond + 1, 0});
  ModelFile grown = was.file;
  grown.size++;
  ModelFile touched = was.file;
  touched.modified.tv_nsec++;
  ModelFile replaced = was.file;
  replaced.inode++;
  const struct {
    const char *what;
    void (*change)(PartAsked *now, const ModelFile &other);
    ModelFile other;
    KeptServes serves;
    bool untextured = false;  // drawn untextured, before and now
  } cases[] = {
      {"nothing", [](PartAsked *, const ModelFile &) {}, {}, KeptServes::MODEL},
      {"another object id", [](PartAsked *n, const ModelFile &) { n->loaded = 2; }, {},
       KeptServes::NOTHING},
      {"another colour", [](PartAsked *n, const ModelFile &) { n->look.colorid = 27; }, {},
       KeptServes::NOTHING},
      {"another alpha", [](PartAsked *n, const ModelFile &) { n->look.alpha = 0.5f; }, {},
       KeptServes::NOTHING},
      {"untextured", [](PartAsked *n, const ModelFile &) { n->look.textured = false; }, {},
       KeptServes::NOTHING},
      {"fitted", [](PartAsked *n, const ModelFile &) { n->look.dynamic = true; }, {},
       KeptServes::NOTHING},
      {"in place of the part", [](PartAsked *n, const ModelFile &) { n->look.partless = true; },
       {}, KeptServes::NOTHING},
      {"not in the ghosts", [](PartAsked *n, const ModelFile &) { n->look.ghosted = false; }, {},
       KeptServes::NOTHING},
      {"another size", [](PartAsked *n, const ModelFile &) { n->scale.axes[1] = 0.5; }, {},
       KeptServes::NOTHING},
      {"the model gone", [](PartAsked *n, const ModelFile &) { n->there = false; }, {},
       KeptServes::NOTHING},
      {"the model grown", [](PartAsked *n, const ModelFile &o) { n->file = o; }, grown,
       KeptServes::NOTHING},
      {"the model touched", [](PartAsked *n, const ModelFile &o) { n->file = o; }, touched,
       KeptServes::NOTHING},
      {"the model replaced", [](PartAsked *n, const ModelFile &o) { n->file = o; }, replaced,
       KeptServes::NOTHING},
      {"the texture touched", [](PartAsked *n, const ModelFile &o) { n->texture = o; }, touched,
       KeptServes::MODEL_ONLY},
      {"the texture gone", [](PartAsked *n, const ModelFile &) { n->texture_there = false; }, {},
       KeptServes::MODEL_ONLY},
      {"the texture touched, drawn untextured",
       [](PartAsked *n, const ModelFile &o) { n->texture = o; }, touched, KeptServes::MODEL, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    PartAsked before = was;
    PartAsked now = was;
    if (c.untextured) before.look.textured = now.look.textured = false;
    c.change(&now, c.other);
    bool verify = true;
    EXPECT_EQ(kept_serves(before, now, &verify), c.serves);
    EXPECT_FALSE(verify) << "named settled";
  }
  // Recorded before its time settled: a model of the same name kept, to be verified
  // by its bytes; of another name, read again; a texture loaded again.
  bool verify = false;
  PartAsked recorded = was;
  recorded.file = racy;
  PartAsked now = was;
  now.file = racy;
  EXPECT_EQ(kept_serves(recorded, now, &verify), KeptServes::MODEL) << "the model named unsettled";
  EXPECT_TRUE(verify);
  now.file = grown;
  now.file.settled = true;
  EXPECT_EQ(kept_serves(recorded, now, &verify), KeptServes::NOTHING) << "the model named unsettled, then grown";
  EXPECT_FALSE(verify);
  recorded.texture = racy;
  now = recorded;
  now.file.settled = true;
  EXPECT_EQ(kept_serves(recorded, now, &verify), KeptServes::MODEL_ONLY) << "both named unsettled";
  EXPECT_TRUE(verify);
  recorded = was;
  recorded.texture = racy;
  now = was;
  now.texture = racy;
  EXPECT_EQ(kept_serves(recorded, now, &verify), KeptServes::MODEL_ONLY) << "the texture named unsettled";
  EXPECT_FALSE(verify);
  recorded = was;
  recorded.texture_there = now.texture_there = false;
  now = recorded;
  EXPECT_EQ(kept_serves(recorded, now, &verify), KeptServes::MODEL) << "the texture missing as it was";
  EXPECT_FALSE(verify);
}
