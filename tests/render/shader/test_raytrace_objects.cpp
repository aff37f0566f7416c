// The ray-traced renderer's object store without a window: what each primitive
// stores, the capacity, the near objects of a record and their batches, and the
// bounds of a frame's traced work.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "render/shader/draw_records.h"
#include "render/shader/meshes.h"
#include "render/shader/raytrace_objects.h"

namespace {

// Three rows of four floats, the fourth of each unused padding for a rotation. Entry 10 carries
// the z axis that a capsule lies along; AZeroAxisStaysZero clears it.
const float kUnrotated[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
// The alpha of 0.25 differs from 1 on purpose: it shows that the store sets the alpha of an object
// to 1 whatever colour it is given, while the other channels pass through.
const float kGrey[4] = {0.5f, 0.6f, 0.7f, 0.25f};

class RaytraceObjectsTest : public testing::Test {
 protected:
  // The store is held on the heap and reset before each test. The reset empties both the object
  // list and the sphere store inside it, so a test can count from zero and expect its first object
  // at index 0.
  void SetUp() override {
    store_ = std::make_unique<RaytraceStore>();
    raytrace_store_reset(store_.get());
  }
  RaytraceStore &s() { return *store_; }
  std::unique_ptr<RaytraceStore> store_;
};

TEST_F(RaytraceObjectsTest, ACapsuleAddsItsCylinderThenBothEndSpheres) {
  const float pos[3] = {1, 2, 3};
  // The length 0.5 runs from the centre to the tip of an end sphere. The cylinder therefore
  // reaches 0.5 - 0.1 = 0.4 to each side of the centre, and the end spheres sit at 3 + 0.4 and 3 -
  // 0.4 on z.
  raytrace_add_capsule(&s(), pos, kUnrotated, 0.5f, 0.1f, kGrey);
  ASSERT_EQ(s().count, 3);
  const RaytraceObject &cyl = s().objects[0], &top = s().objects[1], &bottom = s().objects[2];
  EXPECT_EQ(cyl.type, RAYTRACE_CYLINDER);
  // Of the eight floats, slot 3 is the radius, slots 4 to 6 the axis and slot 7 the half-length.
  EXPECT_EQ(cyl.float_count, 8);
  EXPECT_FLOAT_EQ(cyl.shape_data[3], 0.1f);
  EXPECT_FLOAT_EQ(cyl.shape_data[6], 1.0f) << "unit axis";
  EXPECT_FLOAT_EQ(cyl.shape_data[7], 0.4f) << "half-length = length - radius";
  // The bound reaches the cylinder's rim, 0.1 off the axis and 0.4 along it: sqrt(0.01 + 0.16),
  // about 0.412. The end spheres reach farther but have bounds of their own.
  EXPECT_FLOAT_EQ(cyl.bound_radius, std::sqrt(0.01f + 0.16f));
  EXPECT_EQ(top.type, RAYTRACE_SPHERE);
  EXPECT_FLOAT_EQ(top.centre[2], 3.4f);
  EXPECT_FLOAT_EQ(bottom.centre[2], 2.6f);
  // The traced sphere is a little smaller than the capsule's end, 0.99 x 0.1, while its bound
  // radius keeps the full 0.1.
  EXPECT_FLOAT_EQ(top.shape_data[3], 0.099f) << "0.99 of the radius";
  EXPECT_FLOAT_EQ(top.bound_radius, 0.1f);
  for (const RaytraceObject *o : {&cyl, &top, &bottom}) EXPECT_FLOAT_EQ(o->color[3], 1.0f);
  EXPECT_FLOAT_EQ(top.color[1], 0.6f);
}

TEST_F(RaytraceObjectsTest, ABoxCarriesItsBoundAndSixPlanes) {
  const float pos[3] = {1, 0, 0}, sides[3] = {2, 4, 6};
  // The sides are full lengths: 2, 4 and 6 become half sides of 1, 2 and 3, and the bound is the
  // distance from the centre to a corner, sqrt(14), about 3.742.
  raytrace_add_box(&s(), pos, kUnrotated, sides, kGrey);
  ASSERT_EQ(s().count, 1);
  const RaytraceObject &b = s().objects[0];
  // Four leading floats, the last of them the bound, then six planes of four: 4 + 6 x 4 = 28.
  EXPECT_EQ(b.float_count, 28);
  EXPECT_FLOAT_EQ(b.shape_data[3], std::sqrt(1.0f + 4.0f + 9.0f));
  // Each plane is an outward normal and its offset, the dot product of the normal with a point on
  // the face. With the centre at x = 1 and a half side of 1, the faces lie at x = 2 and x = 0, so
  // the offsets are 2 and 0; on y and z the centre is 0 and the offsets are the half sides.
  const float planes[6][4] = {{1, 0, 0, 2}, {-1, 0, 0, 0}, {0, 1, 0, 2},
                              {0, -1, 0, 2}, {0, 0, 1, 3}, {0, 0, -1, 3}};
  for (int p = 0; p < 6; p++)
    for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(b.shape_data[4 + 4 * p + k], planes[p][k]) << p;
}

TEST_F(RaytraceObjectsTest, AZeroAxisStaysZero) {
  // With entry 10 at zero the z axis has no length. Dividing it by its length would be 0 / 0 and
  // put NaN into the axis, and from there into all that is derived from it.
  const float flat[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  const float pos[3] = {0, 0, 1};
  raytrace_add_capsule(&s(), pos, flat, 0.5f, 0.1f, kGrey);
  const RaytraceObject &cyl = s().objects[0];
  for (int k = 4; k < 7; k++) EXPECT_EQ(cyl.shape_data[k], 0.0f);
  // The cylinder's radius is 0 here although the capsule was added with 0.1.
  EXPECT_FLOAT_EQ(cyl.shape_data[3], 0.0f);
  // The end spheres are checked too, since their centres are placed along the same axis.
  for (int i = 0; i < s().count; i++)
    for (int k = 0; k < s().objects[i].float_count; k++)
      EXPECT_TRUE(std::isfinite(s().objects[i].shape_data[k]));
}

TEST_F(RaytraceObjectsTest, TheStoreStopsAtItsCapacity) {
  const float pos[3] = {0, 0, 1};
  // One slot is left free, so that the capsule below meets the limit in the middle of its three
  // objects.
  for (int i = 0; i < RAYTRACE_OBJECTS - 1; i++) raytrace_add_sphere(&s(), pos, kUnrotated, 0.1f, kGrey);
  EXPECT_EQ(s().count, RAYTRACE_OBJECTS - 1);
  // A capsule needs three: one fits, two are dropped.
  raytrace_add_capsule(&s(), pos, kUnrotated, 0.5f, 0.1f, kGrey);
  EXPECT_EQ(s().count, RAYTRACE_OBJECTS);
  // The cylinder is added before the end spheres, so it is the one that takes the last slot.
  EXPECT_EQ(s().objects[RAYTRACE_OBJECTS - 1].type, RAYTRACE_CYLINDER);
  // A full store answers false and leaves what it holds as it is.
  EXPECT_FALSE(raytrace_add_object(&s(), RAYTRACE_SPHERE, pos, kUnrotated, 0.0f, kGrey));
}

TEST_F(RaytraceObjectsTest, EveryObjectEntersTheSphereStoreUntilTheReset) {
  const float pos[3] = {1, 2, 3}, sides[3] = {2, 4, 6};
  raytrace_add_capsule(&s(), pos, kUnrotated, 0.5f, 0.1f, kGrey);
  raytrace_add_box(&s(), pos, kUnrotated, sides, kGrey);
  ASSERT_EQ(s().count, 4);
  // Three objects from the capsule and one from the box, each with a sphere node at the same
  // index.
  ASSERT_EQ(s().spheres.sphere_count, 4);
  for (int i = 0; i < 4; i++) {
    const RaytraceObject &o = s().objects[i];
    const SphereNode &n = s().spheres.nodes[i];
    // The node points at the object inside the store, not at a copy. The two lists therefore have
    // to be emptied together, or a node would name a slot that a later object has taken over.
    EXPECT_EQ(n.items[0], &o) << i;
    EXPECT_EQ(n.item_count, 1) << i;
    EXPECT_FLOAT_EQ(n.radius, o.bound_radius) << i;
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(n.centre[k], o.centre[k]) << i;
  }
  raytrace_store_reset(&s());
  EXPECT_EQ(s().spheres.sphere_count, 0);
  raytrace_add_sphere(&s(), pos, kUnrotated, 0.1f, kGrey);
  EXPECT_EQ(s().spheres.sphere_count, 1);
  // After the reset the next object takes slot 0 and node 0 again.
  EXPECT_EQ(s().spheres.nodes[0].items[0], &s().objects[0]);
}

TEST_F(RaytraceObjectsTest, ObjectsPastTheSphereNodesKeepTheirPlaceInTheStore) {
  const float pos[3] = {0, 0, 1};
  // One object more than there are sphere nodes. This relies on RAYTRACE_OBJECTS being larger than
  // SPHERE_STORE_NODES, since otherwise the store itself would refuse the last one.
  for (int i = 0; i < SPHERE_STORE_NODES + 1; i++)
    raytrace_add_sphere(&s(), pos, kUnrotated, 0.1f, kGrey);
  EXPECT_EQ(s().count, SPHERE_STORE_NODES + 1);
  EXPECT_EQ(s().spheres.sphere_count, SPHERE_STORE_NODES);
}

TEST_F(RaytraceObjectsTest, CandidatesAreNearButNotAtTheRecord) {
  const float at[3] = {0, 0, 1};
  // Index 0 lies within reach by distance, but its centre is the record's own, and that is what
  // keeps it out.
  raytrace_add_sphere(&s(), at, kUnrotated, 0.1f, kGrey);  // the record's own sphere
  const float near[3] = {0.3f, 0, 1}, far[3] = {3, 0, 1};
  raytrace_add_sphere(&s(), near, kUnrotated, 0.1f, kGrey);
  raytrace_add_sphere(&s(), far, kUnrotated, 0.1f, kGrey);
  int found[RAYTRACE_CANDIDATES];
  // 0.3 < 0.1 + 2 x 0.2; 3 is not.
  ASSERT_EQ(raytrace_candidates(s(), RAYTRACE_SPHERE, at, 0.2f, found, RAYTRACE_CANDIDATES), 1);
  // The list holds indices into the store's objects: 1 is the near sphere, the second one added.
  EXPECT_EQ(found[0], 1);
  // The type is matched as well: the store holds spheres only, so a search for boxes finds none.
  EXPECT_EQ(raytrace_candidates(s(), RAYTRACE_BOX, at, 0.2f, found, RAYTRACE_CANDIDATES), 0);
}

TEST_F(RaytraceObjectsTest, ACapsulesOwnEndSpheresAreItsCandidates) {
  const float at[3] = {0, 0, 1};
  // The end spheres 0.2 away, within 0.1 + 2 x 0.1.
  raytrace_add_capsule(&s(), at, kUnrotated, 0.3f, 0.1f, kGrey);
  int found[RAYTRACE_CANDIDATES];
  // The end spheres lie 0.3 - 0.1 = 0.2 from the centre, under the reach of 0.3. Only an object
  // centred on the record counts as its own, so they are found.
  EXPECT_EQ(raytrace_candidates(s(), RAYTRACE_SPHERE, at, 0.1f, found, RAYTRACE_CANDIDATES), 2);
  // The cylinder shares the record's centre and is left out.
  EXPECT_EQ(raytrace_candidates(s(), RAYTRACE_CYLINDER, at, 0.1f, found, RAYTRACE_CANDIDATES), 0);
}

TEST_F(RaytraceObjectsTest, CandidatesStopAtTheListsRoom) {
  const float at[3] = {0, 0, 1};
  for (int i = 0; i < 300; i++) {
    // The offsets run from 0.002 to 0.301 against a reach of 0.1 + 2 x 0.1 = 0.3, so nearly all
    // 300 are candidates. Starting at 0.002 instead of 0 keeps the first from counting as the
    // record's own sphere.
    const float p[3] = {0.001f * static_cast<float>(i + 2), 0, 1};
    raytrace_add_sphere(&s(), p, kUnrotated, 0.1f, kGrey);
  }
  // One slot more than the list may use, filled with -1. An index is never negative, so a write
  // past the room would show in the last slot.
  std::vector<int> found(RAYTRACE_CANDIDATES + 1, -1);
  EXPECT_EQ(raytrace_candidates(s(), RAYTRACE_SPHERE, at, 0.1f, found.data(), RAYTRACE_CANDIDATES),
            RAYTRACE_CANDIDATES);
  EXPECT_EQ(found[RAYTRACE_CANDIDATES], -1);
}

TEST_F(RaytraceObjectsTest, BatchesFollowEachTypesSize) {
  struct Case {
    int type, count;
    std::vector<int> sizes;
  };
  // A batch holds at most 6 spheres, 4 cylinders or 2 boxes, and the last one takes the rest: 13
  // spheres give 6 + 6 + 1. A count of 0 gives no batch at all, not one of size 0.
  const Case cases[] = {{RAYTRACE_SPHERE, 13, {6, 6, 1}},
                        {RAYTRACE_SPHERE, 6, {6}},
                        {RAYTRACE_CYLINDER, 5, {4, 1}},
                        {RAYTRACE_BOX, 11, {2, 2, 2, 2, 2, 1}},
                        {RAYTRACE_BOX, 0, {}}};
  for (const Case &c : cases) {
    int sizes[64];
    const int n = raytrace_batches(c.type, c.count, sizes, 64);
    EXPECT_EQ(std::vector<int>(sizes, sizes + n), c.sizes) << c.type << " " << c.count;
  }
}

// A crowd about one record: past what it traces, the candidates whose surfaces come
// nearest are kept, in store order, whatever order they were stored in.
TEST_F(RaytraceObjectsTest, ARecordKeepsTheNearestCandidatesInStoreOrder) {
  const float at[3] = {0, 0, 1};
  const float sides[3] = {0.02f, 0.02f, 0.02f}, large[3] = {0.6f, 0.6f, 0.6f};
  // Small boxes 0.5 .. 0.9 away, farthest first, then a large box whose centre lies
  // farther than all of them but whose surface comes nearest.
  for (int i = 0; i < 5; i++) {
    // The x offsets are 0.9, 0.8, 0.7, 0.6 and 0.5 for indices 0 to 4, so store order runs against
    // nearness.
    const float p[3] = {0.9f - 0.1f * static_cast<float>(i), 0, 1};
    raytrace_add_box(&s(), p, kUnrotated, sides, kGrey);
  }
  const float far[3] = {0, 0.95f, 1};
  // The bound of the large box is 0.3 x sqrt(3), about 0.52, so its surface comes to 0.95 - 0.52 =
  // 0.43. The nearest small box has a bound of about 0.017 and comes to 0.48.
  raytrace_add_box(&s(), far, kUnrotated, large, kGrey);
  int found[RAYTRACE_CANDIDATES];
  const int near = raytrace_candidates(s(), RAYTRACE_BOX, at, 0.5f, found, RAYTRACE_CANDIDATES);
  ASSERT_EQ(near, 6);
  struct Case {
    int keep;
    std::vector<int> kept;
  };
  // Keeping three picks the large box (5), then those at 0.5 (4) and 0.6 (3), listed by index as
  // 3, 4, 5. A limit above the six found keeps them all, and a limit of 0 keeps none.
  const Case cases[] = {{3, {3, 4, 5}}, {1, {5}}, {6, {0, 1, 2, 3, 4, 5}}, {9, {0, 1, 2, 3, 4, 5}}, {0, {}}};
  for (const Case &c : cases) {
    int list[RAYTRACE_CANDIDATES];
    // raytrace_nearest shortens and reorders the list in place, so each case starts from a fresh
    // copy.
    std::copy(found, found + near, list);
    const int n = raytrace_nearest(s(), at, list, near, c.keep);
    EXPECT_EQ(std::vector<int>(list, list + n), c.kept) << c.keep;
  }
}

TEST(RaytraceAllowanceTest, TakesWhatFitsAndCountsWhatItRefuses) {
  // The allowance is the product of the two numbers, 2 windows x 100 pixels = 200.
  RaytraceAllowance a = raytrace_allowance(2.0, 100.0);
  EXPECT_TRUE(a.take(150));
  EXPECT_FALSE(a.take(60)) << "150 + 60 pass the 200";
  EXPECT_TRUE(a.take(50)) << "a smaller draw after it still fits";
  EXPECT_FALSE(a.take(std::nan(""))) << "a draw of unknown size fills, for all that is known, everything";
  EXPECT_FALSE(a.take(1e300));
  EXPECT_DOUBLE_EQ(a.used, 200.0);
  EXPECT_DOUBLE_EQ(a.left, 0.0);
  // The refused draws are 60, the NaN and 1e300. None of them changed what was used or left.
  EXPECT_EQ(a.refused, 3);
  EXPECT_FALSE(raytrace_allowance(16, -5).take(1)) << "no window, nothing to fill";
  EXPECT_FALSE(raytrace_allowance(-2, 100).take(1)) << "a negative count of windows";
}

// A mirror takes its pixels and its triangles together: from both allowances or
// from neither, each counting the refusal it caused.
TEST(RaytraceAllowanceTest, ADrawFromTwoAllowancesTakesBothOrNeither) {
  struct Case {
    const char *what;
    double pixels, triangles;
    bool taken;
    double pixels_left, triangles_left;
    int pixels_refused, triangles_refused;
  };
  const double nan = std::nan("");
  // clang-format off
  const Case cases[] = {
      {"both fit",                    60, 600,  true,  40, 400, 0, 0},
      {"both exactly",               100, 1000, true,  0,  0,   0, 0},
      {"the pixels do not fit",      101, 10,   false, 100, 1000, 1, 0},
      {"the triangles do not fit",    10, 1001, false, 100, 1000, 0, 1},
      {"neither fits",               200, 2000, false, 100, 1000, 1, 1},
      {"pixels of no number",        nan, 10,   false, 100, 1000, 1, 0},
      {"triangles of no number",      10, nan,  false, 100, 1000, 0, 1},
  };
  // clang-format on
  for (const Case &c : cases) {
    // Fresh allowances for each case: 1 x 100 = 100 pixels and 10 x 100 = 1000 triangles. A need
    // equal to what is left is still taken, one above it is not.
    RaytraceAllowance pixels = raytrace_allowance(1, 100), triangles = raytrace_allowance(10, 100);
    EXPECT_EQ(raytrace_take_both(&pixels, c.pixels, &triangles, c.triangles), c.taken) << c.what;
    EXPECT_DOUBLE_EQ(pixels.left, c.pixels_left) << c.what;
    EXPECT_DOUBLE_EQ(triangles.left, c.triangles_left) << c.what;
    // Used and left still add up to the whole after a refusal, so nothing is taken from one
    // allowance when the other refuses.
    EXPECT_DOUBLE_EQ(pixels.used + pixels.left, 100) << c.what;
    EXPECT_DOUBLE_EQ(triangles.used + triangles.left, 1000) << c.what;
    EXPECT_EQ(pixels.refused, c.pixels_refused) << c.what;
    EXPECT_EQ(triangles.refused, c.triangles_refused) << c.what;
  }
}

TEST(RaytraceReflectedShareTest, TheSolidAngleOfTheRecordOverTheWholeSphere) {
  const float mirror[3] = {0, 0, 1};
  struct Case {
    const char *what;
    float record[3];
    float radius;
    double share;
  };
  const double nan = std::nan("");
  // Outside the sphere, the share is (1 - cos t) / 2 with sin t = radius / distance. Radius 1 at
  // distance 2 gives cos t = sqrt(0.75), a share of about 0.067. From touching inwards the share
  // is the whole 1, not the 0.5 the cone would give at contact, and a NaN radius counts as the
  // whole too.
  const Case cases[] = {
      {"holding the mirror's centre", {0.5f, 0, 1}, 2.0f, 1.0},
      {"touching it", {1, 0, 1}, 1.0f, 1.0},
      {"half its radius away: a cone of 30 degrees", {0, 2, 1}, 1.0f, 0.5 * (1 - std::sqrt(0.75))},
      {"far: about (a / d)^2 / 4", {0, 0, 101}, 1.0f, 0.25e-4},
      {"a radius that is not a number", {0, 0, 3}, static_cast<float>(nan), 1.0},
  };
  for (const Case &c : cases)
    EXPECT_NEAR(raytrace_reflected_share(mirror, c.record, c.radius), c.share, 1e-6) << c.what;
}

// A mesh with main-memory copies only: n vertices along x, one triangle per three.
struct CopyMesh {
  // The mesh in pair points into these two vectors, so they must not grow after the constructor
  // and the CopyMesh has to outlive the gathering. A copied CopyMesh would still point at the
  // vectors of the first.
  std::vector<float> vertices;
  std::vector<uint16_t> indices;
  MeshPair pair{};
  explicit CopyMesh(int n) {
    for (int v = 0; v < n; v++) {
      // The position is (v, 0, 1) and the normal (0, 0, 1), so a placed vertex tells by its x
      // which one it was.
      const float row[VERTEX_COPY_FLOATS] = {static_cast<float>(v), 0, 1, 0, 0, 1, 0};
      vertices.insert(vertices.end(), row, row + VERTEX_COPY_FLOATS);
    }
    // Only whole triangles are indexed; up to two vertices at the end stay unused. The indices
    // have 16 bits, so n may not pass 65536.
    for (int i = 0; i < n - n % 3; i++) indices.push_back(static_cast<uint16_t>(i));
    pair.mesh.vertex_copy = vertices.data();
    pair.mesh.index_copy = indices.data();
    pair.mesh.vertex_count = n;
    pair.mesh.index_count = static_cast<int>(indices.size());
  }
};

TEST_F(RaytraceObjectsTest, TheSceneMeshPlacesEachRecordAndStopsAtTheFirstThatDoesNotFit) {
  auto queues = std::make_unique<SceneQueues>();
  scene_queues_reset(queues.get());
  auto out = std::make_unique<SceneMeshBuffer>();
  // 65532 is a multiple of 3 and fits 16-bit indices by itself, but after two small meshes it
  // would need 12 + 65532 = 65544 vertices, more than 16 bits can number.
  CopyMesh small(6), big(65532);
  auto add = [&](DrawQueue *q, CopyMesh *m, float x, float stretch) {
    DrawRecord &r = q->records[q->count++];
    r = DrawRecord{};
    r.position[0] = x;
    // The diagonal of 2 scales positions and normals alike.
    r.basis[0] = r.basis[4] = r.basis[8] = 2.0f;
    r.colour[0] = 1.0f;
    r.colour[3] = 1.0f;
    r.capsule_stretch = stretch;
    r.mesh_main = &m->pair;
    r.detail_mesh = &m->pair.mesh;
  };
  add(&queues->body, &small, 10.0f, 0.5f);
  add(&queues->environment, &small, -10.0f, 0.0f);
  EXPECT_EQ(gather_scene_mesh(*queues, out.get()), 2);
  EXPECT_EQ(out->vertex_count, 12);
  EXPECT_EQ(out->index_count, 12);
  // Vertex 1 of the first record: x = 1 x 2 + 10 = 12. The body queue is gathered before the
  // environment queue.
  EXPECT_FLOAT_EQ(out->vertices[1].position[0], 12.0f);
  EXPECT_FLOAT_EQ(out->vertices[1].position[2], 3.0f) << "z 1 stretched by 0.5, scaled by 2";
  EXPECT_FLOAT_EQ(out->vertices[1].normal[2], 2.0f) << "not renormalised";
  EXPECT_EQ(out->vertices[1].colour[0], 255);
  // Index 7 is the second of the second record: its own index 1 plus the six vertices before it.
  EXPECT_EQ(out->indices[7], 7) << "the second record's indices follow its vertices";
  EXPECT_EQ(out->record_first[1], 6);
  EXPECT_EQ(out->record_count[1], 6);
  // The big mesh no longer fits after the first two: gathering stops before it.
  add(&queues->environment, &big, 0.0f, 0.0f);
  add(&queues->environment, &small, 0.0f, 0.0f);
  // The gathering starts over in the same buffer: the count is 2 again, not 4. The small mesh
  // after the big one would have fitted, but nothing is taken after the first that does not.
  EXPECT_EQ(gather_scene_mesh(*queues, out.get()), 2);
  EXPECT_EQ(out->vertex_count, 12);
  for (int i = 0; i < out->index_count; i++) EXPECT_LT(out->indices[i], out->vertex_count);
}

}  // namespace
