// A player's folder of models read on the model reader's worker: each part in its
// turn within the fighter's budget less the parts before it, a folder no longer
// wanted dropped (queued, in reading or finished) with its files closed and its
// models freed, a folder wanted now taken back wherever it is without a wait for the
// worker, the part in reading stopped at its next chunk by a drop, a take-back or
// the end, and the end joining the worker with nothing left held. Plain
// files in a game folder of the test's own and a pipe held by the test: no GL, no
// built game directory, so that the ThreadSanitizer tree runs the same program
// (tests/tsan).
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "obj_model/model_loads.h"
#include "support/hang_limit.h"
#include "support/obj_bytes.h"
#include "support/test_env.h"

namespace {

class ModelLoadsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    hold_model_folders(false);
    pause_model_reading(-1);
    end_model_folders();
    unsetenv("KELMORAD_MODEL_READER_DELAY_MS");
  }

  // The file at path opened for the worker.
  ModelFolderPart part(int body, const std::string &path, const std::string &text) {
    EXPECT_TRUE(dir_.write_file(path, text));
    FILE *file = fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    return ModelFolderPart{body, file, path, ObjScale{}};
  }

  // A folder of one part, the file at path, for kelm, who holds nothing else.
  ModelFolderTicket queue_one(int body, const std::string &path, const std::string &text) {
    std::vector<ModelFolderPart> parts;
    parts.push_back(part(body, path, text));
    return queue_model_folder(std::move(parts), ".", FILE_GUEST_READER, "kelm", {});
  }

  // The finished folder, once the worker has read everything queued.
  ModelFolderRead finished() {
    EXPECT_TRUE(wait_model_folders(TEST_HANG_SECONDS * 1000));
    ModelFolderRead read{0, {}};
    EXPECT_TRUE(take_finished_model_folder(&read));
    return read;
  }

  TempGameDir dir_;
};

void free_read(ModelFolderRead *read) {
  for (ModelPartRead &p : read->parts) obj_model_free(p.model);
}

}  // namespace

// Each part is held to what the fighter's models hold besides the folder and what
// the parts before it brought: the head and the breast take the fighter's
// triangles between them, the chest's faces pass what is left as soon as they
// come and it is refused with the fighter's name and the part before it holding the
// most of them (named as its file names it), and a hand's model without faces
// (nothing counted) still loads after it.
TEST_F(ModelLoadsTest, EachPartIsReadWithinWhatThePartsBeforeItLeave) {
  static_assert(OBJ_FIGHTER_TRIANGLES == 262144, "the words below");
  const int live = obj_models_live();
  std::vector<ModelFolderPart> parts;
  parts.push_back(part(0, "HEAD.obj", obj_dense_quads(OBJ_FIGHTER_TRIANGLES / 4 - 500)));
  parts.push_back(part(1, "BREAST.obj", obj_dense_quads(OBJ_FIGHTER_TRIANGLES / 4)));
  parts.push_back(part(2, "CHEST.obj", ball_obj(0.06)));
  parts.push_back(part(11, "R_HAND.obj", "v 0 0 0\nv 0.1 0 0\nv 0 0.1 0\n"));
  FighterShare others;
  others.triangles = 1000;
  const ModelFolderTicket ticket = queue_model_folder(std::move(parts), ".", FILE_GUEST_READER, "kelm", others);
  ASSERT_NE(ticket, 0u);
  ModelFolderRead read = finished();
  EXPECT_EQ(read.ticket, ticket);
  ASSERT_EQ(read.parts.size(), 4u);
  const int bodies[] = {0, 1, 2, 11};
  const bool loaded[] = {true, true, false, true};
  for (size_t i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read.parts[i].body, bodies[i]);
    EXPECT_EQ(read.parts[i].model != nullptr, loaded[i]);
    EXPECT_EQ(read.parts[i].over_budget, !loaded[i]);
  }
  EXPECT_STREQ(read.parts[2].status.message,
               "Model CHEST.obj holds more than the 0 triangles kelm's models have left of the 262144 triangles a "
               "fighter's models may hold; BREAST holds the most (131072 triangles): a smaller model there makes "
               "room");
  EXPECT_TRUE(read.parts[2].share.at_least);
  EXPECT_EQ(obj_models_live(), live + 3);
  free_read(&read);
  EXPECT_EQ(obj_models_live(), live);
  EXPECT_EQ(model_folders_held(), 0);
}

// Parts whose share is known before they are read are judged first, each in its
// place in the folder's order: a model kept on (no file) counts as it is for the
// parts after it, or, past what the parts before it leave, is refused unread with
// the budget's words; a file refused before whose share (at least) still cannot
// fit is refused unread, though its ball would fit (its reading never began), and
// one whose share now fits is read.
TEST_F(ModelLoadsTest, PartsOfAKnownShareAreJudgedInTheirPlacesBeforeAnyReading) {
  static_assert(OBJ_FIGHTER_TRIANGLES == 262144, "the words below");
  const int live = obj_models_live();
  auto known = [](ModelFolderPart part, long long triangles, bool at_least) {
    part.known = true;
    part.share.triangles = triangles;
    part.share.at_least = at_least;
    return part;
  };
  const std::string ball = ball_obj(0.06);  // 1984 triangles
  std::vector<ModelFolderPart> parts;
  parts.push_back(part(0, "HEAD.obj", obj_dense_quads(OBJ_FIGHTER_TRIANGLES / 4)));  // 131 072
  parts.push_back(known(ModelFolderPart{1, nullptr, "BREAST.obj", ObjScale{}}, 100000, false));
  parts.push_back(known(ModelFolderPart{2, nullptr, "CHEST.obj", ObjScale{}}, 40000, false));
  parts.push_back(known(part(3, "STOMACH.obj", ball), 31073, true));
  parts.push_back(known(part(4, "THORAX.obj", ball), 1000, true));
  parts.push_back(part(5, "R_PECS.obj", ball));
  const ModelFolderTicket ticket = queue_model_folder(std::move(parts), ".", FILE_GUEST_READER, "kelm", {});
  ModelFolderRead read = finished();
  EXPECT_EQ(read.ticket, ticket);
  ASSERT_EQ(read.parts.size(), 6u);
  const struct {
    int body;
    long long triangles;  // of the model read; 0: none
    const char *refusal;  // "": none
  } expected[] = {
      {0, 131072, ""},
      {1, 0, ""},
      {2, 0,
       "Model CHEST.obj of 40000 triangles would bring kelm's models to 271072 triangles, more than the 262144 "
       "triangles a fighter's models may hold; HEAD holds the most (131072 triangles): a smaller model there makes "
       "room"},
      {3, 0,
       "Model STOMACH.obj holds more than the 31072 triangles kelm's models have left of the 262144 triangles a "
       "fighter's models may hold; HEAD holds the most (131072 triangles): a smaller model there makes room"},
      {4, 1984, ""},
      {5, 1984, ""},
  };
  for (size_t i = 0; i < 6; i++) {
    SCOPED_TRACE(i);
    const ModelPartRead &got = read.parts[i];
    EXPECT_EQ(got.body, expected[i].body);
    EXPECT_EQ(got.model ? got.model->triangles : 0, expected[i].triangles);
    EXPECT_EQ(got.over_budget, expected[i].refusal[0] != '\0');
    EXPECT_STREQ(got.status.message, expected[i].refusal);
    if (got.over_budget) EXPECT_EQ(got.share.triangles, i == 2 ? 40000 : 31073);
  }
  free_read(&read);
  EXPECT_EQ(obj_models_live(), live);
}

// Parts to verify are read and hashed, each in its place: their bytes those their
// kept models were read from, they come back unchanged without a model (nothing
// parsed) and count by the kept model's share for the parts after them, or, past
// what the parts before them leave by that share, are refused by it; other bytes
// are parsed as any part read, and count as they are. The breast fills exactly
// what the head, kept, and the stomach, read, leave: had the chest counted, it
// would not fit; had the head not, the pectoral after it would.
TEST_F(ModelLoadsTest, PartsToVerifyAreParsedOnlyWhenTheirBytesChanged) {
  static_assert(OBJ_FIGHTER_TRIANGLES == 262144, "the figures below");
  const int live = obj_models_live();
  const std::string dense = obj_dense_quads(OBJ_FIGHTER_TRIANGLES / 4);  // 131 072
  const std::string ball = ball_obj(0.06);                                // 1 984
  // The hash a model read from text keeps of its file.
  auto hash_of = [this](const std::string &text) {
    EXPECT_TRUE(dir_.write_file("kept.obj", text));
    ObjShapeList *model = obj_model_load("kept.obj", ".");
    const uint64_t hash = model ? model->file_hash : 0;
    obj_model_free(model);
    return hash;
  };
  auto to_verify = [&hash_of](ModelFolderPart part, const std::string &kept, long long triangles, double area) {
    part.verify = true;
    part.kept_hash = hash_of(kept);
    part.share.triangles = triangles;
    part.share.area = area;
    return part;
  };
  std::vector<ModelFolderPart> parts;
  parts.push_back(to_verify(part(0, "HEAD.obj", dense), dense, 131072, 1));
  parts.push_back(to_verify(part(2, "CHEST.obj", ball), ball, 1984, OBJ_FIGHTER_AREA));
  parts.push_back(to_verify(part(3, "STOMACH.obj", ball), dense, 131072, 1));
  parts.push_back(part(1, "BREAST.obj", obj_dense_quads(64544)));  // 129 088
  parts.push_back(part(5, "R_PECS.obj", ball));
  queue_model_folder(std::move(parts), ".", FILE_GUEST_READER, "kelm", {});
  ModelFolderRead read = finished();
  ASSERT_EQ(read.parts.size(), 5u);
  const struct {
    long long triangles;  // of the model read; 0: none
    bool unchanged;
    const char *refusal;  // how the words begin; "": none
  } expected[] = {
      {0, true, ""},
      {0, true, "Model CHEST.obj of 16 m^2 would bring kelm's models to 17 m^2"},
      {1984, false, ""},
      {129088, false, ""},
      {0, false, "Model R_PECS.obj holds more than the 0 triangles kelm's models have left"},
  };
  for (size_t i = 0; i < 5; i++) {
    SCOPED_TRACE(i);
    const ModelPartRead &got = read.parts[i];
    EXPECT_EQ(got.model ? got.model->triangles : 0, expected[i].triangles);
    EXPECT_EQ(got.unchanged, expected[i].unchanged);
    EXPECT_EQ(got.over_budget, expected[i].refusal[0] != '\0');
    EXPECT_EQ(std::string(got.status.message).rfind(expected[i].refusal, 0), 0u) << got.status.message;
  }
  free_read(&read);
  EXPECT_EQ(obj_models_live(), live);
}

// A folder no longer wanted is never handed over: dropped while queued (its files
// closed unread), or while the worker reads it (a part still coming through a pipe),
// or finished and not yet taken; its models are freed either way. The folders after
// it are read as ever.
TEST_F(ModelLoadsTest, AFolderNoLongerWantedIsNeverHandedOver) {
  const int live = obj_models_live();
  const std::string ball = ball_obj(0.06);
  // Queued behind the held worker, then dropped.
  hold_model_folders(true);
  const ModelFolderTicket dropped_queued = queue_one(0, "HEAD.obj", ball);
  EXPECT_EQ(model_folders_held(), 1);
  drop_model_folder(dropped_queued);
  EXPECT_EQ(model_folders_held(), 0);
  hold_model_folders(false);

  // A part still coming through a pipe: dropped whether the worker has taken it yet
  // or not, then the rest of the part sent.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::vector<ModelFolderPart> piped;
  piped.push_back(ModelFolderPart{0, fdopen(ends[0], "rb"), "HEAD.obj", ObjScale{}});
  const ModelFolderTicket dropped_reading = queue_model_folder(std::move(piped), ".", FILE_GUEST_READER, "kelm", {});
  drop_model_folder(dropped_reading);
  // Dropped before the worker took it, the pipe's reading end is closed: the rest
  // goes nowhere.
  const sighandler_t was = signal(SIGPIPE, SIG_IGN);
  for (size_t sent = 0; sent < ball.size();) {
    const ssize_t n = write(ends[1], ball.data() + sent, ball.size() - sent);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  close(ends[1]);
  signal(SIGPIPE, was);

  // Finished and not taken, then dropped.
  const ModelFolderTicket dropped_done = queue_one(0, "HEAD.obj", ball);
  ASSERT_TRUE(wait_model_folder(dropped_done, TEST_HANG_SECONDS * 1000));
  drop_model_folder(dropped_done);

  // The one still wanted.
  const ModelFolderTicket ticket = queue_one(1, "BREAST.obj", ball);
  ModelFolderRead read = finished();
  EXPECT_EQ(read.ticket, ticket);
  ASSERT_EQ(read.parts.size(), 1u);
  EXPECT_NE(read.parts[0].model, nullptr);
  free_read(&read);
  ModelFolderRead none{0, {}};
  EXPECT_FALSE(take_finished_model_folder(&none));
  EXPECT_EQ(obj_models_live(), live);
}

// The end closes what is queued, waits for the folder in reading, joins the worker
// and frees what was never taken; the next folder starts it again.
TEST_F(ModelLoadsTest, TheEndLeavesNothingHeld) {
  const int live = obj_models_live();
  const std::string ball = ball_obj(0.06);
  const ModelFolderTicket read_first = queue_one(0, "HEAD.obj", ball);
  ASSERT_TRUE(wait_model_folder(read_first, TEST_HANG_SECONDS * 1000));
  hold_model_folders(true);
  queue_one(0, "HEAD.obj", ball);
  end_model_folders();
  EXPECT_EQ(model_folders_held(), 0);
  EXPECT_EQ(obj_models_live(), live);
  hold_model_folders(false);
  queue_one(0, "HEAD.obj", ball);
  ModelFolderRead read = finished();
  ASSERT_EQ(read.parts.size(), 1u);
  EXPECT_NE(read.parts[0].model, nullptr);
  free_read(&read);
}

namespace {

// The process's open descriptors: a part's file the reader closes is one fewer.
size_t open_fds() {
  size_t n = 0;
  for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) n += entry.is_symlink() ? 1 : 0;
  return n;
}

// Waits until the worker waits at an ask (pause_model_reading); false past the hang
// limit.
bool reading_paused() { return model_reading_paused(TEST_HANG_SECONDS * 1000); }

// A model of one triangle: one chunk, asked about twice (after its reading, and
// once the loader has returned; its measures are less than a step).
const char *const kOneTriangle = "v 0 0 0\nv 0.1 0 0\nv 0 0.1 0\nf 1 2 3\n";

// Three parts: a triangle on the head, a head as exported of 20 000 triangles (some
// 27 chunks) on the breast and a triangle on the chest.
std::vector<std::pair<int, std::string>> three_parts() {
  return {{0, kOneTriangle}, {1, obj_exported_ball(0.125, 100, 100)}, {2, kOneTriangle}};
}

}  // namespace

// A folder wanted now is taken back from the worker wherever it is, never waited
// for: queued behind the held worker (every part unread, its file closed); paused
// in its second part's reading (the first part's model kept, the second and third
// unread, the second's reading stopped at the chunk it waits at: no chunk asked
// after it, its model never made); or finished (every model kept). The folder is
// then held no more, and only the models kept are alive.
TEST_F(ModelLoadsTest, AFolderWantedNowIsTakenBackWhereverItIs) {
  enum class Where { QUEUED, IN_READING, FINISHED };
  struct Case {
    const char *name;
    Where where;
    std::vector<int> kept, unread;
  };
  const Case cases[] = {
      {"queued", Where::QUEUED, {}, {0, 1, 2}},
      {"in its second part's reading", Where::IN_READING, {0}, {1, 2}},
      {"finished", Where::FINISHED, {0, 1, 2}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int live = obj_models_live();
    const size_t fds = open_fds();
    if (c.where == Where::QUEUED) hold_model_folders(true);
    // The first part is asked about twice (its one chunk read, the loader
    // returned); its second's first ask waits.
    const long long paused_at = model_reading_chunks() + 3;
    if (c.where == Where::IN_READING) pause_model_reading(paused_at);
    std::vector<ModelFolderPart> parts;
    for (const auto &[body, text] : three_parts())
      parts.push_back(part(body, "part" + std::to_string(body) + ".obj", text));
    const ModelFolderTicket ticket = queue_model_folder(std::move(parts), ".", FILE_GUEST_READER, "kelm", {});
    if (c.where == Where::IN_READING) ASSERT_TRUE(reading_paused());
    if (c.where == Where::FINISHED) ASSERT_TRUE(wait_model_folder(ticket, TEST_HANG_SECONDS * 1000));

    ModelFolderRead finished{0, {}};
    std::vector<int> unread;
    take_back_model_folder(ticket, &finished, &unread);
    EXPECT_EQ(finished.ticket, ticket);
    std::vector<int> kept;
    for (const ModelPartRead &p : finished.parts) {
      EXPECT_NE(p.model, nullptr) << p.body << " " << p.status.message;
      kept.push_back(p.body);
    }
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(unread, c.unread);

    hold_model_folders(false);
    ASSERT_TRUE(wait_model_folders(TEST_HANG_SECONDS * 1000));
    if (c.where == Where::IN_READING) EXPECT_EQ(model_reading_chunks(), paused_at);
    pause_model_reading(-1);
    ModelFolderRead none{0, {}};
    EXPECT_FALSE(take_finished_model_folder(&none));
    EXPECT_EQ(model_folders_held(), 0);
    EXPECT_EQ(obj_models_live(), live + static_cast<int>(c.kept.size()));
    free_read(&finished);
    EXPECT_EQ(obj_models_live(), live);
    EXPECT_EQ(open_fds(), fds);
    // Taken back once: a second take-back gives nothing.
    take_back_model_folder(ticket, &finished, &unread);
    EXPECT_TRUE(finished.parts.empty());
    EXPECT_TRUE(unread.empty());
  }
}

// A folder in reading stops at the step it is at, whatever ends it: dropped, taken
// back or ended with the game. The worker is paused at the first chunk of a head of
// 27 chunks, or at its last ask (in the measures after the loader), a triangle on
// the breast after it (and a second folder waits behind it): no step is asked after
// it, of that part or the next, no model is made, nothing stays held, the files are
// closed, and the reader reads the next folder as ever.
TEST_F(ModelLoadsTest, AFolderInReadingStopsAtItsNextChunkWhateverEndsIt) {
  // The asks of the head's reading, read whole once.
  const long long before = model_reading_chunks();
  queue_one(0, "HEAD.obj", obj_exported_ball(0.125, 100, 100));
  ModelFolderRead whole = finished();
  ASSERT_EQ(whole.parts.size(), 1u);
  EXPECT_NE(whole.parts[0].model, nullptr);
  free_read(&whole);
  const long long head_asks = model_reading_chunks() - before;
  struct Case {
    const char *where;
    long long ask;  // of the head's reading
    const char *how;
  };
  std::vector<Case> cases;
  for (const char *how : {"dropped", "taken back", "ended"}) {
    cases.push_back({"its first chunk", 1, how});
    cases.push_back({"its last ask", head_asks, how});
  }
  for (const auto &[where, ask, how] : cases) {
    SCOPED_TRACE(std::string(where) + ", " + how);
    const int live = obj_models_live();
    const size_t fds = open_fds();
    const long long paused_at = model_reading_chunks() + ask;
    pause_model_reading(paused_at);
    std::vector<ModelFolderPart> parts;
    parts.push_back(part(0, "HEAD.obj", obj_exported_ball(0.125, 100, 100)));
    parts.push_back(part(1, "BREAST.obj", kOneTriangle));
    const ModelFolderTicket ticket = queue_model_folder(std::move(parts), ".", FILE_GUEST_READER, "kelm", {});
    const ModelFolderTicket behind = queue_one(1, "BREAST.obj", kOneTriangle);
    ASSERT_TRUE(reading_paused());
    ModelFolderRead finished{0, {}};
    std::vector<int> unread;
    if (how == std::string("dropped")) {
      drop_model_folder(ticket);
      drop_model_folder(behind);
    } else if (how == std::string("taken back")) {
      take_back_model_folder(ticket, &finished, &unread);
      EXPECT_TRUE(finished.parts.empty());
      EXPECT_EQ(unread, (std::vector<int>{0, 1}));
      drop_model_folder(behind);
    } else {
      end_model_folders();
    }
    ASSERT_TRUE(wait_model_folders(TEST_HANG_SECONDS * 1000));
    EXPECT_EQ(model_reading_chunks(), paused_at);
    pause_model_reading(-1);
    ModelFolderRead none{0, {}};
    EXPECT_FALSE(take_finished_model_folder(&none));
    EXPECT_EQ(model_folders_held(), 0);
    EXPECT_EQ(obj_models_live(), live);
    EXPECT_EQ(open_fds(), fds);
  }
  queue_one(0, "HEAD.obj", ball_obj(0.06));
  ModelFolderRead read = finished();
  ASSERT_EQ(read.parts.size(), 1u);
  EXPECT_NE(read.parts[0].model, nullptr);
  free_read(&read);
}

// The slow setting holds each folder back before its reading (here for the ten
// minutes it allows, past the hang limit), and a folder taken back, dropped or ended
// ends its wait: the folder is all unread, and the reader is idle again at once.
TEST_F(ModelLoadsTest, TheSlowSettingsWaitEndsWhenTheFolderIsStopped) {
  ASSERT_EQ(setenv("KELMORAD_MODEL_READER_DELAY_MS", std::to_string(MODEL_READER_DELAY_MS_MOST).c_str(), 1), 0);
  const int live = obj_models_live();
  const ModelFolderTicket first = queue_one(0, "HEAD.obj", ball_obj(0.06));
  const ModelFolderTicket second = queue_one(1, "BREAST.obj", ball_obj(0.06));
  queue_one(2, "CHEST.obj", ball_obj(0.06));
  ModelFolderRead finished{0, {}};
  std::vector<int> unread;
  take_back_model_folder(first, &finished, &unread);
  EXPECT_TRUE(finished.parts.empty());
  EXPECT_EQ(unread, std::vector<int>{0});
  drop_model_folder(second);
  ASSERT_TRUE(wait_model_folder(second, TEST_HANG_SECONDS * 1000));
  end_model_folders();
  EXPECT_EQ(model_folders_held(), 0);
  EXPECT_EQ(obj_models_live(), live);
}
