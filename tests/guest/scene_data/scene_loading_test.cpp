// Scene loading: kinds by keyword, the prepared matrices, lights and point
// sets, the order by kind, and the files that are refused.
#include <array>
#include <cmath>

#include "console/exports.h"
#include "console/sys/files.h"
#include "runtime/rex/logging.h"
#include "tests/guest/scene_data/scene_fixture.h"

namespace zt::guest::testing {
namespace {

using tools::SceneFileSpec;
using tools::SceneMatrix;

// The tests here check what loading does to objects, lights and point sets before any drawing is
// considered. A spec is written to the game folder and loaded, and the tables hanging off the
// scene record are read back by address and stride. An object's name decides its kind, and the
// kind in turn decides whether its translation survives, whether it yields a light and where it
// stands in the object order. The last two tests make the load fail and check that it answers 0
// and leaves no draws. Matrix supplies sixteen different values, so a misplaced or wrongly scaled
// element shows.
SceneMatrix Matrix(float base) {
  SceneMatrix m;
  for (int i = 0; i < 16; ++i) m[i] = base + float(i);
  return m;
}

class SceneLoadingTest : public SceneTest {
 protected:
  // One quad mesh, objects named as given.
  static SceneFileSpec Objects(const std::vector<std::string>& names) {
    SceneFileSpec s;
    s.textures = {"t"};
    s.AddQuadMesh({0}, 2);
    // Each object gets the translation (2, 4, 6), which the loader's scale turns into (1, 2, 3).
    for (const std::string& n : names) s.objects.push_back({n, 0, tools::SceneTranslation(2, 4, 6)});
    return s;
  }
  uint32_t Kind(uint32_t i) { return Word(S().objectKinds + 4 * i); }
  const render::SceneObject& Object(uint32_t i) { return *memory().View<render::SceneObject>(S().objects + 76 * i); }
};

TEST_F(SceneLoadingTest, KindsComeFromKeywordPrefixesInAnyCase) {
  ASSERT_EQ(Load(Objects({"dome_sky", "Ground", "LAMPpost", "glow_1", "window7", "boat_model_a", "PLANE_PATH_x",
                          "cars", "billboard_2", "GROUN", "tree", ""})),
            1u);
  // Kind 3 is the answer when no keyword fits: "GROUN" is one letter short, and the empty name
  // matches nothing. "LAMPpost" shows that no separator is needed after the keyword.
  const uint32_t expected[] = {0, 1, 2, 5, 6, 7, 9, 8, 4, 3, 3, 3};
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(Kind(i), expected[i]) << i;
}

TEST_F(SceneLoadingTest, TheFirstKeywordInTryOrderWins) {
  const uint32_t name = GuestString("ABCDEFG_1");
  const render::KindKeyword table[] = {{"ABCD", 0}, {"ABCDEF", 1}, {"XYZ", 2}};
  // The name starts with both ABCD and ABCDEF, so table order decides, not the longer match.
  // Reordering a keyword table can therefore change kinds.
  EXPECT_EQ(render::SceneObjectKindOf(ctx(), name, table), 0u);
  const render::KindKeyword later[] = {{"ABCDEF", 1}, {"ABCD", 0}};
  EXPECT_EQ(render::SceneObjectKindOf(ctx(), name, later), 1u);
  EXPECT_EQ(render::SceneObjectKindOf(ctx(), GuestString("ABC"), table), 3u);
}

TEST_F(SceneLoadingTest, MatricesAreScaledAndMovingKindsLoseTheirTranslation) {
  SceneFileSpec s = Objects({"BOAT_MODEL_1", "GROUND"});
  s.objects[0].transform = Matrix(1);
  s.objects[1].transform = Matrix(1);
  ASSERT_EQ(Load(s), 1u);
  for (uint32_t o = 0; o < 2; ++o) {
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 4; ++col) {
        const float stored = 1 + float(4 * row + col);
        // The scale reaches the first three columns only: element 5 goes from 6 to 3, while
        // element 3 keeps its 4.
        EXPECT_EQ(float(Object(o).transform[4 * row + col]), col < 3 ? stored * 0.5f : stored);
      }
    }
  }
  // Kind 7: the translation becomes zero (then scaled), w stays.
  EXPECT_EQ(float(Object(0).transform[12]), 0.0f);
  EXPECT_EQ(float(Object(0).transform[14]), 0.0f);
  EXPECT_EQ(float(Object(0).transform[15]), 16.0f);
  EXPECT_EQ(float(Object(1).transform[13]), 14.0f * 0.5f);
}

TEST_F(SceneLoadingTest, LightsFollowKindTwoAndFiveObjectsInFileOrder) {
  SceneFileSpec s = Objects({"GLOW_a", "tree", "GLOW_b", "LAMP"});
  s.objects[2].transform = tools::SceneTranslation(-8, 10, 12);
  ASSERT_EQ(Load(s), 1u);
  // Kinds here are 5, 3, 5, 2, so "tree" is passed over and the other three objects give one light
  // each.
  ASSERT_EQ(S().lights.size, 3);
  const uint32_t l = S().lights.data;
  EXPECT_EQ(F(l), 1.0f);
  // A light is 20 bytes and starts with the object's scaled position, here -8 * 0.5 = -4 for the
  // second one.
  EXPECT_EQ(F(l + 20), -4.0f);
  EXPECT_EQ(F(l + 24), 5.0f);
  EXPECT_EQ(F(l + 28), 6.0f);
  for (uint32_t i = 0; i < 3; ++i) {
    // The word at +12 and the float at +16 are the same for kind 2 and kind 5.
    EXPECT_EQ(Word(l + 20 * i + 12), 0xFF605030u);
    EXPECT_EQ(F(l + 20 * i + 16), 24.0f);
  }
}

TEST_F(SceneLoadingTest, PointSetsLoseTheirLastPointAndMoveTheRestIntoWorldSpace) {
  SceneFileSpec s;
  for (int i = 0; i < 7; ++i) s.points.push_back({float(i), 2.0f * float(i), 3.0f});
  SceneMatrix m = tools::SceneTranslation(10, 0, 0);
  m[15] = 2.0f;  // w' = 2: the reciprocal is applied
  s.pointSets.push_back({"RIV_a", m, 0, 5});
  s.pointSets.push_back({"CARS_b", tools::kSceneIdentity, 5, 1});
  s.pointSets.push_back({"empty", tools::kSceneIdentity, 6, 0});
  ASSERT_EQ(Load(s), 1u);
  auto set = [&](uint32_t i) { return *memory().View<render::ScenePointSet>(S().pointSets + 80 * i); };
  auto point = [&](uint32_t i) { return *memory().View<render::ScenePoint>(S().points + 12 * i); };
  EXPECT_EQ(set(0).pointCount, 4u);
  // Point 1 is (1, 2, 3). Halving the matrix but not its w gives x = 0.5 + 5 = 5.5, and dividing
  // by w' = 2 gives 2.75.
  EXPECT_EQ(float(point(1).x), (0.5f + 5.0f) / 2.0f);
  EXPECT_EQ(float(point(1).y), 1.0f / 2.0f);
  EXPECT_EQ(float(point(4).x), 4.0f);  // the fifth point keeps its coordinates
  EXPECT_EQ(float(point(4).y), 8.0f);
  // The count drops by one only when a set has more than one point, so a single point stays and a
  // count of 0 does not wrap.
  EXPECT_EQ(set(1).pointCount, 1u);
  EXPECT_EQ(float(point(5).x), 2.5f);  // a single point is transformed
  EXPECT_EQ(set(2).pointCount, 0u);
  // The first set goes to list A and the second to list B; "empty" matches no keyword and is in
  // neither. The lists store set indices.
  EXPECT_EQ(S().pointSetCountA, 1u);
  EXPECT_EQ(S().pointSetCountB, 1u);
  EXPECT_EQ(S().pointSetsB[0], 1u);
}

TEST_F(SceneLoadingTest, TheTwentyFifthListASetIsNotListed) {
  SceneFileSpec s;
  s.points.push_back({0, 0, 0});
  // All the sets share one point at the origin, which stays put however often it is transformed.
  // The last name still matches RIV first, so it does not move on to another list when A is full.
  for (int i = 0; i < 26; ++i) s.pointSets.push_back({i == 25 ? "RIVPLANE" : "RIV", tools::kSceneIdentity, 0, 1});
  ASSERT_EQ(Load(s), 1u);
  EXPECT_EQ(S().pointSetCountA, 24u);
  EXPECT_EQ(S().pointSetsA[23], 23u);
  EXPECT_EQ(S().pointSetCountB + S().pointSetCountC, 0u);
}

TEST_F(SceneLoadingTest, ObjectOrderIsByKindKeepingFileOrderAmongEquals) {
  ASSERT_EQ(Load(Objects({"CARS_1", "tree", "DOME", "CARS_2", "GROUND", "tree2", "DOME2"})), 1u);
  // The kinds in file order are 8, 3, 0, 8, 1, 3, 0. A stable sort gives objects 2 and 6, then 4,
  // then 1 and 5, then 0 and 3.
  const uint32_t expected[] = {2, 6, 4, 1, 5, 0, 3};
  for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(Word(S().objectOrder + 4 * i), expected[i]) << i;
}

TEST_F(SceneLoadingTest, NoObjectsGiveEmptyTablesAndNoLights) {
  ASSERT_EQ(Load(Objects({})), 1u);
  // Even an empty table gets an address; a refused load leaves objectKinds at 0 instead.
  EXPECT_NE(S().objectKinds, 0u);
  EXPECT_NE(S().objectOrder, 0u);
  EXPECT_EQ(S().lights.size, 0);
  EXPECT_EQ(S().drawCount, 0u);
}

TEST_F(SceneLoadingTest, AFileShorterThanItsSizeOrNotFittingItselfIsRefusedWithAWarning) {
  rex::LogCapture capture;
  // Load without a spec writes nothing, so the bundle and the scene have to be in place first.
  WriteBundle({});
  WriteScene(Objects({"GROUND"}));
  // The size query answers more than the read will give.
  Record(console::addr::kSysGetFileSize, "size", [&](rex::PPCContext& c) {
    // The real query runs first and 16 is added to its answer in r3, so the read comes up short
    // against the promised size.
    c.r[3] = console::SysGetFileSize(c, uint32_t(c.r[3]), uint32_t(c.r[4])) + 16;
  });
  EXPECT_EQ(Load(), 0u);
  EXPECT_EQ(S().drawCount, 0u);
  EXPECT_TRUE(capture.Contains("city.scn"));
  EXPECT_TRUE(capture.Contains("fewer bytes"));
}

TEST_F(SceneLoadingTest, ADamagedFileIsRefusedBeforeAnythingIsRead) {
  rex::LogCapture capture;
  SceneFileSpec s = Objects({"GROUND"});
  // The spec holds a single mesh, so only index 0 is valid.
  s.objects[0].mesh = 5;
  EXPECT_EQ(Load(s), 0u);
  EXPECT_EQ(S().drawCount, 0u);
  EXPECT_EQ(S().objectKinds, 0u);
  EXPECT_TRUE(capture.Contains("mesh 5 outside 1"));
  // A good file afterwards loads over it.
  EXPECT_EQ(Load(Objects({"GROUND"})), 1u);
  EXPECT_EQ(S().drawCount, 1u);
  EXPECT_TRUE(capture.Contains("1 draws, 0 lights, 0 paths"));
}

}  // namespace
}  // namespace zt::guest::testing
