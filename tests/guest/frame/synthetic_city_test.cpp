// The synthetic city as the front end's camera sees it (the eye at the
// origin, looking along +z with y up): the facade's and the ground's
// triangles are front faces under the scene passes' cull mode (6: back
// faces culled, clockwise with y down on the screen the front), and the
// facade stands where the capture tests look for it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "tools/synthetic_city.h"

namespace zt::guest::testing {
namespace {

using Vec = std::array<float, 3>;

Vec Sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec Cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// A row vector through an object's matrix.
Vec Place(const Vec& p, const tools::SceneMatrix& m) {
  Vec out{};
  for (int c = 0; c < 3; ++c) out[size_t(c)] = p[0] * m[size_t(c)] + p[1] * m[size_t(4 + c)] + p[2] * m[size_t(8 + c)] + m[size_t(12 + c)];
  return out;
}

// The world-space triangles of the named object.
std::vector<std::array<Vec, 3>> Triangles(const tools::SceneFileSpec& s, const std::string& name) {
  std::vector<std::array<Vec, 3>> out;
  for (const auto& o : s.objects) {
    if (o.name != name) continue;
    const auto& mesh = s.meshes[o.mesh];
    for (uint32_t p = mesh.firstPart; p < mesh.firstPart + mesh.partCount; ++p) {
      const auto& part = s.parts[p];
      for (uint32_t t = part.firstTriangle; t < part.firstTriangle + part.triangleCount; ++t) {
        std::array<Vec, 3> tri;
        for (int i = 0; i < 3; ++i) {
          tri[size_t(i)] = Place(s.vertices[part.firstVertex + s.triangles[t][size_t(i)]].position, o.transform);
        }
        out.push_back(tri);
      }
    }
  }
  return out;
}

TEST(SyntheticCity, TheFacadeAndTheGroundAreFrontFacesSeenFromTheFrontEndCamera) {
  const tools::SceneFileSpec city = tools::SyntheticCity();
  const std::string ground = "GROUND_MAIN";
  for (const char* name : {"FACADE", "GROUND_MAIN"}) {
    SCOPED_TRACE(name);
    const auto triangles = Triangles(city, name);
    ASSERT_FALSE(triangles.empty());
    for (const auto& t : triangles) {
      // The normal of (b - a) x (c - a) points at the eye.
      EXPECT_GT(Dot(Cross(Sub(t[1], t[0]), Sub(t[2], t[0])), Sub({0, 0, 0}, t[0])), 0.0f);
      if (name == ground) continue;
      // On the screen (x right, y down, the perspective divide), clockwise.
      std::array<std::array<float, 2>, 3> s;
      for (int i = 0; i < 3; ++i) s[size_t(i)] = {t[size_t(i)][0] / t[size_t(i)][2], -t[size_t(i)][1] / t[size_t(i)][2]};
      const float area = (s[1][0] - s[0][0]) * (s[2][1] - s[0][1]) - (s[1][1] - s[0][1]) * (s[2][0] - s[0][0]);
      EXPECT_GT(area, 0.0f) << "clockwise with y down";
    }
  }
  // The facade in front of the eye, centred on its line of sight.
  for (const auto& t : Triangles(city, "FACADE")) {
    for (const Vec& p : t) {
      EXPECT_EQ(p[2], tools::kFacadeDistance);
      EXPECT_EQ(std::abs(p[0]), tools::kFacadeHalfSize);
      EXPECT_EQ(std::abs(p[1]), tools::kFacadeHalfSize);
    }
  }
}

}  // namespace
}  // namespace zt::guest::testing
