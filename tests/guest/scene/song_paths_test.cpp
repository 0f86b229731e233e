#include "game/guest/scene/song_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "game/guest/image_data.h"
#include "game/guest/scene/scene_services.h"
#include "runtime/rex/logging.h"
#include "tests/guest/data_fixture.h"

namespace zt::guest::scene {
namespace {

class SongPaths : public guest::testing::DataTest {
 protected:
  SongPaths() : path(Block(sizeof(SongPath))) {}

  // Loads `content` as the main file (and `lead_in` / `lead_out` beside it
  // when given) and gives LoadSongPath's answer.
  uint32_t Load(const std::string& content, float duration = 4.0f, const std::string* lead_in = nullptr,
                const std::string* lead_out = nullptr) {
    WriteGameFile("p.spl", content);
    if (lead_in != nullptr) WriteGameFile("p_In.spl", *lead_in);
    if (lead_out != nullptr) WriteGameFile("p_Out.spl", *lead_out);
    return LoadSongPath(ctx(), path, GuestString("game:\\p.spl"), 0, lead_in != nullptr ? 1 : 0, duration);
  }
  SongPath* P() { return memory().View<SongPath>(path); }
  std::vector<Vec3> Points() {
    std::vector<Vec3> v;
    for (uint32_t i = 0; i < P()->pointCount; ++i) v.push_back(LoadVector(memory(), P()->points + 12 * i));
    return v;
  }
  Vec3 At(float time, bool wrap = false, bool linear = false) {
    uint32_t out = Block(12);
    EXPECT_EQ(EvaluatePath(ctx(), out, path, 0, wrap, linear, time), out);
    return LoadVector(memory(), out);
  }

  const uint32_t path;
};

TEST_F(SongPaths, SplineTextFollowsTheFieldRules) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Vec3> points;
  };
  const Case cases[] = {
      {"two lines", "1 2 3\n4 5 6\n", {{1, 2, 3}, {4, 5, 6}}},
      {"CR LF", "1 2 3\r\n", {{1, 2, 3}}},
      {"two spaces make an empty y", "1  2 3\n", {{1, 0, 2}}},
      {"a leading space is an empty x", " 1 2\n", {{0, 1, 2}}},
      {"short line and extra field", "1 2\n1 2 3 4\n", {{1, 2, 0}, {1, 2, 3}}},
      {"a blank line is a point", "1 2 3\n\n4 5 6\n", {{1, 2, 3}, {0, 0, 0}, {4, 5, 6}}},
      {"a last line without LF is dropped", "1 2 3\n4 5 6", {{1, 2, 3}}},
      {"tabs and a NUL separate fields", std::string("1\t2", 3) + std::string(1, '\0') + "3\n", {{1, 2, 3}}},
      {"no LF gives no point", "1 2 3", {}},
      {"an overlong field keeps its first 254 characters", std::string(254, '0') + "9 2\n", {{0, 2, 0}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    P()->closedLoop = 0;
    ASSERT_EQ(Load(k.text), 1u);
    EXPECT_EQ(Points(), k.points);
    EXPECT_EQ(P()->closedLoop, !k.points.empty() && k.points.front().x == k.points.back().x ? 1 : 0);
    EXPECT_EQ(P()->duration, 4.0f);
  }
}

TEST_F(SongPaths, TheClosedFlagIsSetBySharedXAndKept) {
  ASSERT_EQ(Load("1 2 3\n5 5 5\n1 7 8\n"), 1u);
  EXPECT_EQ(P()->closedLoop, 1);
  ASSERT_EQ(Load("1 2 3\n5 5 5\n"), 1u);
  EXPECT_EQ(P()->closedLoop, 1);  // never cleared
}

TEST_F(SongPaths, LeadFilesTakeTheNameLessItsLastFourCharacters) {
  WriteGameFile("ab_In.spl", "7 0 0\n");
  WriteGameFile("ab_Out.spl", "8 0 0\n9 0 0\n");
  WriteGameFile("abcdef", "1 0 0\n");  // no ".spl": "cdef" goes all the same
  ASSERT_EQ(LoadSongPath(ctx(), path, GuestString("game:\\abcdef"), 0, 1, 2.0f), 1u);
  EXPECT_EQ(P()->pointCount, 1u);
  EXPECT_EQ(P()->leadInCount, 1u);
  EXPECT_EQ(P()->leadOutCount, 2u);
  EXPECT_EQ(LoadVector(memory(), P()->leadOut + 12), (Vec3{9, 0, 0}));

  // Without the lead flag the lead arrays are freed and stay absent.
  ASSERT_EQ(LoadSongPath(ctx(), path, GuestString("game:\\abcdef"), 0, 0, 2.0f), 1u);
  EXPECT_EQ(uint32_t(P()->leadIn), 0u);
  EXPECT_EQ(uint32_t(P()->leadOut), 0u);

  // A missing file is the damaged-disc error.
  ExpectFatal([&] { LoadSongPath(ctx(), path, GuestString("game:\\none.spl"), 0, 0, 2.0f); });
}

// Main points k at x = 10 k, lead-in points at -10 (k + 1)... shifted so
// that each array is told apart by its y.
class PathCurve : public SongPaths {
 protected:
  PathCurve() {
    std::string in = "0 1 0\n-10 1 0\n-20 1 0\n";
    std::string out = "40 2 0\n50 2 0\n";
    EXPECT_EQ(Load("0 0 0\n10 0 0\n20 0 0\n30 0 0\n40 0 0\n", 4.0f, &in, &out), 1u);  // segment 1
  }
  // The Catmull-Rom curve in double precision.
  static Vec3 Reference(Vec3 a, Vec3 b, Vec3 c, Vec3 d, double u) {
    auto f = [u](double a, double b, double c, double d) {
      return float(0.5 * (2 * b + (c - a) * u + (2 * a - 5 * b + 4 * c - d) * u * u + (-a + 3 * b - 3 * c + d) * u * u * u));
    };
    return {f(a.x, b.x, c.x, d.x), f(a.y, b.y, c.y, d.y), f(a.z, b.z, c.z, d.z)};
  }
};

TEST_F(PathCurve, EvaluationFollowsTheCurveThroughLeadPoints) {
  const Vec3 in1{-10, 1, 0}, out0{40, 2, 0}, out1{50, 2, 0};
  const Vec3 m0{0, 0, 0}, m1{10, 0, 0}, m2{20, 0, 0}, m3{30, 0, 0};
  // Whole times give Ke Kb x point k; i = 0 takes A from leadIn[1].
  EXPECT_EQ(At(1.0f), m1);
  EXPECT_EQ(At(0.0f), m0);
  EXPECT_EQ(At(0.5f), Reference(in1, m0, m1, m2, 0.5));
  EXPECT_EQ(At(2.25f), Reference(m1, m2, m3, out0, 0.25));
  // At the duration: i = n - 1, B = leadOut[0] (main point n - 1 is never used).
  EXPECT_EQ(At(4.0f), out0);
  EXPECT_EQ(At(3.5f), Reference(m2, m3, out0, out1, 0.5));
  // Below zero: q = -0.25 gives i = -1, u = 0.75.
  EXPECT_EQ(At(-0.25f), Reference(Vec3{-20, 1, 0}, in1, m0, m1, 0.75));
  // Far past either end the lead points clamp to their last.
  EXPECT_EQ(At(1000.0f), out1);
  EXPECT_EQ(At(-1000.0f), (Vec3{-20, 1, 0}));
  EXPECT_EQ(At(std::numeric_limits<float>::infinity()), out1);
}

TEST_F(PathCurve, WrapAndLinearModesStayInsideTheArrays) {
  // Wrap: a loop of n - 1 = 4 points; j = -1 is point 3, j = 4 is point 0.
  const Vec3 m0{0, 0, 0}, m1{10, 0, 0}, m3{30, 0, 0};
  EXPECT_EQ(At(0.5f, true), Reference(m3, m0, m1, Vec3{20, 0, 0}, 0.5));
  EXPECT_EQ(At(3.5f, true), Reference(Vec3{20, 0, 0}, m3, m0, m1, 0.5));
  // Many turns on, the loop goes on instead of reading past it.
  EXPECT_EQ(At(4.0f * 50 + 0.5f, true), At(0.5f, true));
  EXPECT_EQ(At(-4.0f * 50 + 0.5f, true), At(0.5f, true));
  // Linear: P + (Q - P) u, clamped to the last segment past the end.
  EXPECT_EQ(At(1.5f, false, true), (Vec3{15, 0, 0}));
  EXPECT_EQ(At(10.0f, false, true), (Vec3{40, 0, 0}));
  EXPECT_EQ(At(-3.0f, false, true), (Vec3{0, 0, 0}));
}

TEST_F(SongPaths, WithoutLeadPointsEvaluationWrapsAfterItsMessage) {
  std::vector<std::string> printed;
  Record(image::kGameDebugPrint, [&](rex::PPCContext& c) { printed.push_back(Text(uint32_t(c.r[3]))); });
  ASSERT_EQ(Load("0 0 0\n10 0 0\n20 0 0\n"), 1u);
  EXPECT_EQ(At(0.5f), At(0.5f, true));
  ASSERT_FALSE(printed.empty());
  EXPECT_EQ(printed[0], image::Read(memory(), image::kDbgPathWithoutLeads));
}

TEST_F(SongPaths, EmptyPathsAndEmptyLeadFilesGiveRestPoints) {
  std::string empty;
  ASSERT_EQ(Load("", 4.0f, &empty, &empty), 1u);
  EXPECT_EQ(P()->pointCount, 0u);
  for (bool wrap : {false, true}) EXPECT_EQ(At(1.0f, wrap), (Vec3{0, 0, 0}));
  uint32_t rest = PathRestPoint(ctx());
  EXPECT_EQ(PathPointAt(ctx(), path, 3), rest);
  EXPECT_EQ(FindNearestPathPoint(ctx(), path, Block(12)), rest);

  // Lead files without points: the curve leans on the path's own ends.
  ASSERT_EQ(Load("0 0 0\n10 0 0\n20 0 0\n", 2.0f, &empty, &empty), 1u);
  EXPECT_EQ(At(0.0f), (Vec3{0, 0, 0}));
  EXPECT_EQ(At(2.0f), (Vec3{20, 0, 0}));
  // A single point in wrap mode is that point.
  ASSERT_EQ(Load("5 6 7\n"), 1u);
  EXPECT_EQ(At(3.0f, true), (Vec3{5, 6, 7}));
}

TEST_F(SongPaths, PointQueriesClampAndPreferTheFirstOfEquals) {
  ASSERT_EQ(Load("0 0 0\n10 0 0\n20 0 0\n10 0 0\n"), 1u);
  const uint32_t points = P()->points;
  EXPECT_EQ(PathPointAt(ctx(), path, -5), points);
  EXPECT_EQ(PathPointAt(ctx(), path, 2), points + 24);
  EXPECT_EQ(PathPointAt(ctx(), path, 4 + 3), points + 36);
  uint32_t position = Block(12);
  StoreVector(memory(), position, {11, 0, 0});
  EXPECT_EQ(FindNearestPathPoint(ctx(), path, position), points + 12);
  // Nothing below the start distance (NaN everywhere): the first point, not
  // the one before it.
  StoreVector(memory(), position, {NAN, 0, 0});
  EXPECT_EQ(FindNearestPathPoint(ctx(), path, position), points);
}

}  // namespace
}  // namespace zt::guest::scene
