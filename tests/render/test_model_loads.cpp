// A player's folder of models read on the model reader's worker: each part in its
// turn within the fighter's budget less the parts before it, a folder no longer
// wanted dropped (queued, in reading or finished) with its files closed and its
// models freed, and the end joining the worker with nothing left held. Plain
// files in a game folder of the test's own and a pipe held by the test: no GL, no
// built game directory, so that the ThreadSanitizer tree runs the same program
// (tests/tsan).
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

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
    end_model_folders();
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
