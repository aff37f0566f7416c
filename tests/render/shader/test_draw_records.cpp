// The shader renderer's scene collections without a window: where each shape's
// record goes and what it holds, the shadow casters, the blood drops' five fluid
// clusters, and the ray-trace renderer's sphere store.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "render/render.h"
#include "render/shader/draw_records.h"
#include "render/shader/meshes.h"
#include "render/shader/sphere_store.h"
#include "render/texture.h"
#include "sim/colour.h"

namespace {

// Queues shapes into the renderer's plain data structures and compares what is stored, so no GL
// context is needed. A queue_ call for a drawn type copies the global current_colour into a record
// and files it in one of three queues; with DRAW_TYPE_CASTER it adds to the caster list instead,
// and choose_occluders picks from such a list for one position and light. The fluid and sphere
// store tests work alike: reset or initialise, add, then look at counts, links and nodes. Colour
// and highlight are globals, so they must be set before queueing and put back afterwards.
const float kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
const float kZero3[3] = {0, 0, 0};

// Gives each test zeroed queues whose mesh pointers lead into arrays of the fixture itself. The
// tests compare mesh addresses and not contents, so empty meshes are enough: the address in a
// record tells which mesh was chosen.
class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q_ = std::make_unique<SceneQueues>();
    // Clearing comes before the mesh pointers are set, as the other order would wipe them. It also
    // starts the counts at 0.
    std::memset(q_.get(), 0, sizeof *q_);
    QueueMeshes &m = q_->meshes;
    m.sphere_main = &meshes_[0];
    m.sphere_low = &meshes_[1];
    m.capsule_main = &meshes_[2];
    m.capsule_low = &meshes_[3];
    m.box = &meshes_[4];
    // The thirteen pairs are 2 for spheres, 2 for capsules, 1 for the box, then 4 main and 4 low
    // ones for the half-sphere rows. Row 2 is therefore meshes_[7] and meshes_[11], the indices
    // the half-sphere tests expect.
    for (int r = 0; r < 4; r++) {
      m.half_main[r] = &meshes_[5 + r];
      m.half_low[r] = &meshes_[9 + r];
    }
    m.custom = custom_;
    m.never_loaded = &never_loaded_;
    set_colour(0.2f, 0.4f, 0.6f, 1.0f);
  }
  // current_colour is a global that outlives the fixture, so it goes back to zeros and does not
  // leak into the next test.
  void TearDown() override { set_colour(0, 0, 0, 0); }

  static void set_colour(float r, float g, float b, float a) {
    const float c[4] = {r, g, b, a};
    std::memcpy(current_colour, c, sizeof c);
  }
  // env is QUEUE_BY_ALPHA or a byte that overrides the alpha: 0 names the environment queue, 1 the
  // transparent one. The caster test relies on the fixed centre when it expects a z of 3.
  void sphere(int type, int env, float radius = 1.0f) {
    const float pos[3] = {1, 2, 3};
    queue_sphere(q_.get(), pos, kZero3, kZero3, kIdentity, type, radius, nullptr, nullptr, env);
  }
  // Leaves the casters out, so a test can show that a caster adds nothing to the drawn queues.
  int total() const { return q_->body.count + q_->environment.count + q_->transparent.count; }

  std::unique_ptr<SceneQueues> q_;
  MeshPair meshes_[13] = {};
  MeshPair custom_[RENDER_FIGHTERS][RENDER_BODY_PARTS] = {};
  Texture never_loaded_;
};

// The byte wins over the alpha: alpha 0.5 with byte 0 lands in the environment queue unflagged,
// alpha 1 with byte 1 in the transparent one. By alpha, 1 is opaque while 0.999 and NaN are not. A
// NaN compares false with everything, so a check written as "alpha below 1 is transparent" would
// send it to the wrong queue.
TEST_F(QueueTest, ShapesGoToTheQueueTheirAlphaOrByteChooses) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float alpha;
    int env;
    int body, environment, transparent;
    uint8_t flag;
  };
  const Case cases[] = {
      {1.0f, QUEUE_BY_ALPHA, 1, 0, 0, 0}, {0.999f, QUEUE_BY_ALPHA, 0, 0, 1, 1},
      {nan, QUEUE_BY_ALPHA, 0, 0, 1, 1},  {0.5f, 0, 0, 1, 0, 0},
      {1.0f, 1, 0, 0, 1, 1},
  };
  for (const Case &c : cases) {
    scene_queues_reset(q_.get());
    set_colour(0.2f, 0.4f, 0.6f, c.alpha);
    sphere(DRAW_TYPE_PLAIN, c.env);
    EXPECT_EQ(q_->body.count, c.body) << c.alpha << " env " << c.env;
    EXPECT_EQ(q_->environment.count, c.environment) << c.alpha << " env " << c.env;
    EXPECT_EQ(q_->transparent.count, c.transparent) << c.alpha << " env " << c.env;
    // One of the three expected counts is 1, so this finds the queue holding the record. The reset
    // before each case makes it record 0.
    const DrawQueue &q = c.body ? q_->body : c.environment ? q_->environment : q_->transparent;
    EXPECT_EQ(q.records[0].transparent, c.flag);
    EXPECT_EQ(q.records[0].occluder_flag, c.environment ? 3 : 0);
  }
}

TEST_F(QueueTest, TheFullQueueRefusesOnceAndTheOthersStillFill) {
  for (int i = 0; i < DRAW_QUEUE_SIZE; i++) sphere(DRAW_TYPE_PLAIN, QUEUE_BY_ALPHA);
  const DrawRecord last = q_->body.records[DRAW_QUEUE_SIZE - 1];
  testing::internal::CaptureStderr();
  // The refused sphere differs from the stored ones in type and radius, so writing it over the
  // last record would show in the memcmp below.
  sphere(DRAW_TYPE_TEXTURED, QUEUE_BY_ALPHA, 7.0f);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Error: Maximum number of objects drawn already\n");
  EXPECT_EQ(q_->body.count, DRAW_QUEUE_SIZE);
  EXPECT_EQ(std::memcmp(&last, &q_->body.records[DRAW_QUEUE_SIZE - 1], sizeof last), 0);
  sphere(DRAW_TYPE_PLAIN, 0);
  EXPECT_EQ(q_->environment.count, 1);
}

TEST_F(QueueTest, DrawTypesOtherThanPlainAndTexturedQueueNothing) {
  const float pos[3] = {0, 0, 1};
  const float sides[3] = {1, 1, 1};
  // The box and the capsule pass byte 0 while the sphere goes by alpha, so a refused type stays
  // out whichever way the queue is chosen.
  for (int type : {-1, 3, 7}) {
    sphere(type, QUEUE_BY_ALPHA);
    queue_box(q_.get(), pos, kZero3, kZero3, kIdentity, sides, type, nullptr, nullptr, 0);
    queue_capsule(q_.get(), pos, kZero3, kZero3, kIdentity, type, 1, 1, nullptr, nullptr, 0);
  }
  EXPECT_EQ(total(), 0);
  EXPECT_EQ(q_->casters.count, 0);
  // Half spheres queue every type but the caster.
  queue_half_sphere(q_.get(), pos, kIdentity, 5, 0, nullptr, 1.0f, nullptr, QUEUE_BY_ALPHA);
  EXPECT_EQ(q_->body.count, 1);
}

TEST_F(QueueTest, CapsuleRecordTakesStretchRadiiAndItsMeshes) {
  const float pos[3] = {1, 2, 3};
  const float lin[3] = {4, 5, 6};
  const float ang[3] = {7, 8, 9};
  // A rotation is three rows of four floats, the fourth being padding that the basis drops. This
  // one is a quarter turn about z, and with radius 1 its nine remaining values are the expected
  // basis.
  const float rot[12] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  highlight_colour[0] = 0.5f;
  queue_capsule(q_.get(), pos, lin, ang, rot, DRAW_TYPE_TEXTURED, 3.0f, 1.0f, nullptr, nullptr,
                QUEUE_BY_ALPHA);
  // The record holds its own copy by now. The global goes back to 1 before ASSERT_EQ, which may
  // leave the test early.
  highlight_colour[0] = 1.0f;
  ASSERT_EQ(q_->body.count, 1);
  const DrawRecord &r = q_->body.records[0];
  EXPECT_FLOAT_EQ(r.capsule_stretch, 0.5f);
  EXPECT_FLOAT_EQ(r.outer_radius, 4.0f);
  EXPECT_FLOAT_EQ(r.inner_radius, 1.0f);
  EXPECT_EQ(r.shape, DRAW_SHAPE_CAPSULE);
  EXPECT_EQ(r.draw_type, DRAW_TYPE_TEXTURED);
  EXPECT_EQ(r.mesh_main, &meshes_[2]);
  EXPECT_EQ(r.mesh_low, &meshes_[3]);
  EXPECT_FLOAT_EQ(r.linear_velocity[2], 6.0f);
  EXPECT_FLOAT_EQ(r.angular_velocity[0], 7.0f);
  EXPECT_FLOAT_EQ(r.colour[1], 0.4f);
  EXPECT_FLOAT_EQ(r.highlight[0], 0.5f);
  // The basis is the rotation's 3x3 part scaled by the radius, row by row.
  const float basis[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(r.basis[i], basis[i]) << i;
}

TEST_F(QueueTest, BoxBasisScalesEachColumnByItsHalfSide) {
  const float pos[3] = {0, 0, 1};
  const float sides[3] = {2, 4, 6};
  // This rotation swaps x and z. The half sides are 1, 2 and 3, so column 2 puts a 3 in row 0,
  // column 1 a 2 in row 1 and column 0 a 1 in row 2. Scaling rows instead would swap the 3 and the
  // 1, which equal sides would not show.
  const float rot[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0};
  queue_box(q_.get(), pos, kZero3, kZero3, rot, sides, DRAW_TYPE_PLAIN, nullptr, nullptr, 0);
  const DrawRecord &r = q_->environment.records[0];
  const float basis[9] = {0, 0, 3, 0, 2, 0, 1, 0, 0};
  for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(r.basis[i], basis[i]) << i;
  // The outer radius is the half diagonal, sqrt(1 + 4 + 9), and the inner one is 0.8 of it.
  EXPECT_FLOAT_EQ(r.outer_radius, std::sqrt(14.0f));
  EXPECT_FLOAT_EQ(r.inner_radius, 0.8f * std::sqrt(14.0f));
  EXPECT_EQ(r.mesh_main, &meshes_[4]);
  EXPECT_EQ(r.occluder_flag, 3);
  float m[16];
  record_model_matrix(r, m);
  // GL stores matrices by column, so element 8 is row 0 of column 2, which is basis[2], and
  // element 14 is the z of the position.
  EXPECT_FLOAT_EQ(m[8], 3.0f) << "column 2 of the GL matrix holds basis column 2";
  EXPECT_FLOAT_EQ(m[14], 1.0f);
}

// Each shape enters the list as spheres, in call order: one for the box, two for the capsule, one
// each for the sphere and the half sphere. The capsule of length 10 at x = 1 gives centres 4 ahead
// and 2 behind along its axis. The half sphere of radius 2 gives 1.4, or 0.7 of it. Neither alpha
// nor byte matters to a caster.
TEST_F(QueueTest, CastersOfEachShape) {
  const float pos[3] = {1, 1, 1};
  const float sides[3] = {8, 18, 32};  // half sides 4, 9, 16
  // The capsule's axis is its rotation's third column, here +x.
  const float rot[12] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0};
  queue_box(q_.get(), pos, kZero3, kZero3, kIdentity, sides, DRAW_TYPE_CASTER, nullptr, nullptr,
            QUEUE_BY_ALPHA);
  queue_capsule(q_.get(), pos, kZero3, kZero3, rot, DRAW_TYPE_CASTER, 10.0f, 0.5f, nullptr,
                nullptr, QUEUE_BY_ALPHA);
  sphere(DRAW_TYPE_CASTER, 0, 2.5f);
  queue_half_sphere(q_.get(), pos, kIdentity, DRAW_TYPE_CASTER, 2, nullptr, 2.0f, nullptr, 0);
  EXPECT_EQ(total(), 0);
  ASSERT_EQ(q_->casters.count, 5);
  const ShadowCaster *c = q_->casters.entries;
  EXPECT_FLOAT_EQ(c[0].radius, 9.0f);  // ((2 + 3 + 4) / 3)^2
  EXPECT_FLOAT_EQ(c[1].centre[0], 5.0f);
  EXPECT_FLOAT_EQ(c[1].radius, 0.5f);
  EXPECT_FLOAT_EQ(c[2].centre[0], -1.0f);
  EXPECT_FLOAT_EQ(c[2].centre[1], 1.0f);
  EXPECT_FLOAT_EQ(c[3].radius, 2.5f);
  EXPECT_FLOAT_EQ(c[3].centre[2], 3.0f);
  EXPECT_FLOAT_EQ(c[4].radius, 1.4f);
}

TEST_F(QueueTest, CastersBeyondTheListAreDropped) {
  // The radius is the index, so the last entry's radius shows that the extra call did not
  // overwrite it.
  for (int i = 0; i < CASTER_LIST_SIZE + 1; i++) sphere(DRAW_TYPE_CASTER, 0, static_cast<float>(i));
  EXPECT_EQ(q_->casters.count, CASTER_LIST_SIZE);
  EXPECT_FLOAT_EQ(q_->casters.entries[CASTER_LIST_SIZE - 1].radius, CASTER_LIST_SIZE - 1.0f);
}

TEST_F(QueueTest, HalfSphereBasisTurnsByTheRowsAngles) {
  const float pos[3] = {0, 0, 1};
  // Row 2 turns a quarter about x: the drawn z axis becomes -y.
  queue_half_sphere(q_.get(), pos, kIdentity, DRAW_TYPE_PLAIN, 2, nullptr, 2.0f, nullptr,
                    QUEUE_BY_ALPHA);
  ASSERT_EQ(q_->body.count, 1);
  const DrawRecord &r = q_->body.records[0];
  const float basis[9] = {2, 0, 0, 0, 0, -2, 0, 2, 0};
  for (int i = 0; i < 9; i++) EXPECT_NEAR(r.basis[i], basis[i], 1e-6) << i;
  // The row's turn goes into the basis alone. The rotation keeps the caller's matrix as nine
  // floats, with its diagonal at indices 0, 4 and 8.
  for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(r.rotation[i], i % 4 == 0 ? 1.0f : 0.0f) << i;
  EXPECT_EQ(r.mesh_main, &meshes_[7]);
  EXPECT_EQ(r.mesh_low, &meshes_[11]);
  EXPECT_FLOAT_EQ(r.outer_radius, 2.0f);
  // A row outside the table queues nothing.
  queue_half_sphere(q_.get(), pos, kIdentity, DRAW_TYPE_PLAIN, 4, nullptr, 2.0f, nullptr, 0);
  EXPECT_EQ(total(), 1);
}

TEST_F(QueueTest, CustomMeshesAlwaysGoToTheEnvironmentQueue) {
  const float pos[3] = {0, 0, 1};
  const float scale[3] = {3, 0, 4};
  // The last argument sets the record's transparent flag but does not move it to the transparent
  // queue. The scale (3, 0, 4) has length 5, the outer radius, and 0.8 of that is the inner one.
  queue_custom_mesh(q_.get(), 1, 20, pos, kIdentity, scale, nullptr, true);
  ASSERT_EQ(q_->environment.count, 1);
  const DrawRecord &r = q_->environment.records[0];
  EXPECT_EQ(r.transparent, 1);
  EXPECT_EQ(r.shape, DRAW_SHAPE_CUSTOM);
  EXPECT_EQ(r.draw_type, DRAW_TYPE_PLAIN) << "no loaded texture";
  EXPECT_EQ(r.mesh_main, &custom_[1][20]);
  EXPECT_EQ(r.bump_texture, &never_loaded_);
  EXPECT_FLOAT_EQ(r.outer_radius, 5.0f);
  EXPECT_FLOAT_EQ(r.inner_radius, 4.0f);
  EXPECT_EQ(r.occluder_flag, 3);
  // Fighters 2 and 3 have no meshes here, and parts stop at 20.
  queue_custom_mesh(q_.get(), 2, 0, pos, kIdentity, scale, nullptr, false);
  queue_custom_mesh(q_.get(), 0, 21, pos, kIdentity, scale, nullptr, false);
  queue_custom_mesh(q_.get(), -1, 0, pos, kIdentity, scale, nullptr, false);
  EXPECT_EQ(total(), 1);
}

// A NaN size is stored as it comes and the shape is not refused. The check uses isnan because a
// NaN is not equal even to itself.
TEST_F(QueueTest, NanSizesQueueWithoutHarm) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  sphere(DRAW_TYPE_PLAIN, QUEUE_BY_ALPHA, nan);
  const float pos[3] = {0, 0, 0};
  queue_capsule(q_.get(), pos, kZero3, kZero3, kIdentity, DRAW_TYPE_PLAIN, nan, 0.0f, nullptr,
                nullptr, QUEUE_BY_ALPHA);
  EXPECT_EQ(q_->body.count, 2);
  EXPECT_TRUE(std::isnan(q_->body.records[0].outer_radius));
}

// ---- blood fluid ----

class FluidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool_ = std::make_unique<FluidPool>();
    std::memset(pool_.get(), 0, sizeof *pool_);
    fluid_pool_reset(pool_.get());
  }
  // Returns the cluster the drop joined, not its index in the pool, or -1 when the pool is full.
  // The drops array itself fills in call order.
  int add(double x, double y = 0, double z = 0) {
    const double pos[3] = {x, y, z};
    const double vel[3] = {0.5, 0, -1};
    return fluid_add_drop(pool_.get(), pos, vel, 0.1f, colour_);
  }
  std::unique_ptr<FluidPool> pool_;
  float colour_[4] = {1.0f, 0.5f, 0.0f, 1.0f};
};

// Clusters are compared by their last drop. 29 is 1 away from the drop at 30, so it joins cluster
// 3 as pool drop 5; 28 is then 1 away from 29 and follows it as drop 6.
TEST_F(FluidTest, FirstFiveDropsStartFiveClustersAndTheSixthJoinsTheNearest) {
  for (int i = 0; i < 5; i++) EXPECT_EQ(add(10.0 * i), i);
  EXPECT_EQ(add(29.0), 3);
  const FluidCluster &c = pool_->clusters[3];
  EXPECT_EQ(c.last, &pool_->drops[5]);
  EXPECT_EQ(c.second_last, &pool_->drops[3]);
  EXPECT_EQ(pool_->drops[3].forward1, &pool_->drops[5]);
  EXPECT_EQ(pool_->drops[5].back1, &pool_->drops[3]);
  EXPECT_EQ(pool_->drops[5].back2, nullptr);
  // The third drop of the cluster links two back, and the first two forward.
  EXPECT_EQ(add(28.0), 3);
  EXPECT_EQ(pool_->drops[6].back2, &pool_->drops[3]);
  EXPECT_EQ(pool_->drops[3].forward2, &pool_->drops[6]);
  EXPECT_EQ(pool_->drops[5].forward1, &pool_->drops[6]);
  const FluidDrop &d = pool_->drops[6];
  EXPECT_FLOAT_EQ(d.velocity[0], 0.5f);
  EXPECT_FLOAT_EQ(d.size, 0.1f);
  EXPECT_EQ(d.state, 0);
  EXPECT_EQ(d.packed_colour, static_cast<uint32_t>(pack_rgba(colour_)));
  EXPECT_EQ(d.packed_colour & 0xFF, 255u) << "red in the lowest byte";
}

// A distance of 0 has to count as the nearest match and not as nothing found.
TEST_F(FluidTest, ADropExactlyOnAClustersLastDropJoinsIt) {
  for (int i = 0; i < 5; i++) add(10.0 * i, 5.0);
  EXPECT_EQ(add(30.0, 5.0), 3);
  // With clusters 0..2 in use and 3, 4 empty, a drop anywhere takes cluster 3.
  fluid_pool_reset(pool_.get());
  for (int i = 0; i < 3; i++) add(10.0 * i);
  EXPECT_EQ(add(1000.0), 3);
}

// The square of 1e20 is 1e40, past the range of a float. A NaN distance compares false with any
// best so far, so a search that waits for a smaller distance would find nothing; the expected
// answer is cluster 0, and the drop still takes its place in the pool.
TEST_F(FluidTest, FarAndNotANumberDropsStillFindACluster) {
  for (int i = 0; i < 5; i++) add(1e20 * (i + 1));
  EXPECT_EQ(add(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(pool_->count, 6);
}

TEST_F(FluidTest, MoreThanAPoolOfDropsReportsEachExtraOne) {
  // ASSERT_GE stops the test at the first early refusal, so the two error lines below belong to
  // the two extra drops.
  for (int i = 0; i < FLUID_POOL_SIZE; i++) ASSERT_GE(add(i), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(add(1.0), -1);
  EXPECT_EQ(add(2.0), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Blood buffer full\nBlood buffer full\n");
  EXPECT_EQ(pool_->count, FLUID_POOL_SIZE);
  fluid_pool_reset(pool_.get());
  EXPECT_EQ(pool_->count, 0);
  EXPECT_EQ(add(0.0), 0);
}

// ---- sphere store ----

TEST(SphereStoreTest, ResetThenAddsFillTheFrontNodes) {
  auto store = std::make_unique<SphereStore>();
  sphere_store_init(store.get());
  // The store keeps the address it is given, so these ints need no values.
  int objects[3];
  for (int i = 0; i < 3; i++) {
    const float c[3] = {static_cast<float>(i), 0, 0};
    sphere_store_add(store.get(), c, &objects[i], 0.5f * (i + 1));
  }
  EXPECT_EQ(store->sphere_count, 3);
  // Adding builds no tree: nodes fill from the front with one item each, while root, parent and
  // child stay null.
  EXPECT_EQ(store->root, nullptr);
  for (int i = 0; i < 3; i++) {
    const SphereNode &n = store->nodes[i];
    EXPECT_FLOAT_EQ(n.centre[0], static_cast<float>(i));
    EXPECT_FLOAT_EQ(n.radius, 0.5f * (i + 1));
    EXPECT_EQ(n.item_count, 1);
    EXPECT_EQ(n.items[0], &objects[i]);
    EXPECT_EQ(n.first_child, nullptr);
    EXPECT_EQ(n.parent, nullptr);
    EXPECT_EQ(n.open, 1);
  }
  sphere_store_reset(store.get());
  const float c[3] = {9, 9, 9};
  // After the reset, node 0 is taken again and the first sphere's centre is overwritten.
  sphere_store_add(store.get(), c, &objects[2], 1.0f);
  EXPECT_EQ(store->sphere_count, 1);
  EXPECT_FLOAT_EQ(store->nodes[0].centre[0], 9.0f);
}

TEST(SphereStoreTest, AddsBeyondTheNodesAreDropped) {
  auto store = std::make_unique<SphereStore>();
  sphere_store_init(store.get());
  const float c[3] = {1, 2, 3};
  int object = 0;
  for (int i = 0; i < SPHERE_STORE_NODES + 1; i++) sphere_store_add(store.get(), c, &object, 1.0f);
  EXPECT_EQ(store->sphere_count, SPHERE_STORE_NODES);
  // A full store leaves next_free one past the last node: fit for comparing, not for writing
  // through.
  EXPECT_EQ(store->next_free, store->nodes + SPHERE_STORE_NODES);
}

}  // namespace

namespace {

// Each queue is tried with 511, 512 and 513 records. Fetching the captured text ends the capture,
// so each step starts a new one, and the reset lets the next queue count from empty.
TEST_F(QueueTest, EachQueueRefusesOnlyItsFiveHundredThirteenthRecord) {
  struct Case {
    const char *what;
    float alpha;
    int env;
    // A lambda without captures converts to this plain function pointer, so the table can name the
    // queue to look at.
    const DrawQueue *(*queue)(const SceneQueues &);
  };
  const Case cases[] = {
      {"body", 1.0f, QUEUE_BY_ALPHA, [](const SceneQueues &q) { return &q.body; }},
      {"environment", 1.0f, 0, [](const SceneQueues &q) { return &q.environment; }},
      {"transparent", 0.5f, QUEUE_BY_ALPHA, [](const SceneQueues &q) { return &q.transparent; }},
  };
  for (const Case &c : cases) {
    scene_queues_reset(q_.get());
    set_colour(1, 1, 1, c.alpha);
    testing::internal::CaptureStderr();
    for (int i = 0; i < DRAW_QUEUE_SIZE - 1; i++) sphere(DRAW_TYPE_PLAIN, c.env);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what << " at 511";
    testing::internal::CaptureStderr();
    sphere(DRAW_TYPE_PLAIN, c.env);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what << " at 512";
    testing::internal::CaptureStderr();
    sphere(DRAW_TYPE_PLAIN, c.env);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: Maximum number of objects drawn already\n")
        << c.what << " at 513";
    EXPECT_EQ(c.queue(*q_)->count, DRAW_QUEUE_SIZE) << c.what;
  }
}

TEST_F(QueueTest, RecordsNameTheirDetailMeshExceptHalfSpheres) {
  sphere(DRAW_TYPE_PLAIN, QUEUE_BY_ALPHA);
  const float pos[3] = {0, 0, 1};
  queue_half_sphere(q_.get(), pos, kIdentity, DRAW_TYPE_PLAIN, 2, nullptr, 1.0f, nullptr,
                    QUEUE_BY_ALPHA);
  ASSERT_EQ(q_->body.count, 2);
  EXPECT_EQ(q_->body.records[0].detail_mesh, &meshes_[0].mesh);
  EXPECT_EQ(q_->body.records[1].detail_mesh, nullptr);
  EXPECT_EQ(q_->body.records[1].mesh_main, &meshes_[7]);
}

// Radii run from 1, so the last entry's radius equals the count: 511, 512, and 512 again when 513
// are added.
TEST_F(QueueTest, CastersPastTheListAreRefusedAtTheFiveHundredThirteenth) {
  for (int n : {511, 512, 513}) {
    scene_queues_reset(q_.get());
    for (int i = 0; i < n; i++) sphere(DRAW_TYPE_CASTER, 0, static_cast<float>(i + 1));
    EXPECT_EQ(q_->casters.count, n < CASTER_LIST_SIZE ? n : CASTER_LIST_SIZE) << n;
    EXPECT_FLOAT_EQ(q_->casters.entries[q_->casters.count - 1].radius,
                    static_cast<float>(q_->casters.count))
        << n;
  }
}

// ---- occluders ----

struct Occluders {
  // A slot holds a sphere's centre in elements 0 to 2 and its radius in element 3.
  float o[OCCLUDERS][4];
};

// Bytes of 0x7f make each float about 3.4e38, so a slot left unwritten fails the comparisons.
Occluders occluders_of(const CasterList &casters, const float pos[3], const float light[3]) {
  Occluders out;
  std::memset(&out, 0x7f, sizeof out);  // every slot must be written
  choose_occluders(casters, pos, light, out.o);
  return out;
}

void add(CasterList *list, float x, float y, float z, float r) {
  const float c[3] = {x, y, z};
  add_caster(list, c, r);
}

TEST(OccluderTest, TheTwelveSmallestKeysComeFirstInOrder) {
  auto list = std::make_unique<CasterList>();
  list->count = 0;
  // Keys q r^2 / s^2 with s = 0.6 + 0.1 (u . L), L = +z: casters along +x have
  // s = 0.6, so the key grows with the distance. One sits within 0.2 r of the
  // position and is left out.
  add(list.get(), 0.05f, 0, 0, 1.0f);
  // Added from far to near, so taking the list as it stands would put 12 first. The result has to
  // be sorted by key.
  for (int i = 12; i >= 1; i--) add(list.get(), static_cast<float>(i), 0, 0, 1.0f);
  const float pos[3] = {0, 0, 0};
  const float light[3] = {0, 0, 2};  // normalised by the choice
  const Occluders got = occluders_of(*list, pos, light);
  for (int k = 0; k < OCCLUDERS; k++) {
    EXPECT_FLOAT_EQ(got.o[k][0], static_cast<float>(k + 1)) << k;
    EXPECT_FLOAT_EQ(got.o[k][3], 1.0f) << k;
  }
}

TEST(OccluderTest, TiesZeroLightAndFewCasters) {
  auto list = std::make_unique<CasterList>();
  const float pos[3] = {0, 0, 0};
  const float up[3] = {0, 0, 1};
  const float zero[3] = {0, 0, 0};

  // Same distance and direction: the smaller sphere first.
  list->count = 0;
  add(list.get(), 2, 0, 0, 0.5f);
  // Both spheres have the same q and s, so r^2 decides: 0.09 against 0.25. The larger is added
  // first so that list order cannot give the right answer.
  add(list.get(), 2, 0, 0, 0.3f);
  Occluders got = occluders_of(*list, pos, up);
  EXPECT_FLOAT_EQ(got.o[0][3], 0.3f);
  EXPECT_FLOAT_EQ(got.o[1][3], 0.5f);

  // The light makes a caster towards it count less: along +z, s = 0.7 beats 0.5.
  list->count = 0;
  add(list.get(), 0, 0, -2, 1.0f);
  add(list.get(), 0, 0, 2.1f, 1.0f);
  // Taking q as the squared distance, the keys are 4 / 0.25 = 16 for z = -2 and 4.41 / 0.49 = 9
  // for z = 2.1. With no light both share one s, and 4 beats 4.41.
  got = occluders_of(*list, pos, up);
  EXPECT_FLOAT_EQ(got.o[0][2], 2.1f);
  // With a zero light the choice is by q r^2 alone.
  got = occluders_of(*list, pos, zero);
  EXPECT_FLOAT_EQ(got.o[0][2], -2.0f);

  // Three casters: nine zero slots after them.
  list->count = 0;
  for (int i = 1; i <= 3; i++) add(list.get(), static_cast<float>(i), 0, 0, 1.0f);
  got = occluders_of(*list, pos, up);
  for (int k = 3; k < OCCLUDERS; k++)
    for (int c = 0; c < 4; c++) EXPECT_EQ(got.o[k][c], 0.0f) << k;
  EXPECT_FLOAT_EQ(got.o[2][0], 3.0f);

  // A caster of radius 0 right at the position has no direction and no harm.
  list->count = 0;
  // A direction here would be a zero offset divided by a zero length. EXPECT_EQ also fails on a
  // NaN, so one reaching the slot would show.
  add(list.get(), 0, 0, 0, 0.0f);
  got = occluders_of(*list, pos, up);
  EXPECT_EQ(got.o[0][3], 0.0f);
}

TEST(OccluderTest, AFullListFitsTheHeap) {
  auto list = std::make_unique<CasterList>();
  list->count = 0;
  // 512 casters in falling distance: the last twelve added are the nearest.
  for (int i = CASTER_LIST_SIZE; i >= 1; i--) add(list.get(), static_cast<float>(i), 0, 0, 1.0f);
  // If it were accepted, this sphere would have the smallest key, so finding x = 1 in slot 0
  // confirms the refusal.
  add(list.get(), 0.5f, 0, 0, 0.1f);  // the 513th: refused
  ASSERT_EQ(list->count, CASTER_LIST_SIZE);
  const float pos[3] = {0, 0, 0};
  const float up[3] = {0, 0, 1};
  const Occluders got = occluders_of(*list, pos, up);
  for (int k = 0; k < OCCLUDERS; k++) EXPECT_FLOAT_EQ(got.o[k][0], static_cast<float>(k + 1));
}

}  // namespace
