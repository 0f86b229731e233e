// The scene data file's layout and the checks that refuse a file that does
// not fit itself.
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "game/guest/render/scene_file.h"
#include "tools/scene_file_writer.h"

namespace zt::guest::testing {
namespace {

using render::SceneFileLayout;
using render::ValidateSceneFile;
using tools::SceneFileSpec;

// One textured quad placed once, a point set of two points.
SceneFileSpec Small() {
  SceneFileSpec s;
  s.textures = {"a", "b"};
  s.AddQuadMesh({0, 1}, 2);
  s.objects.push_back({"GROUND_1", 0, tools::kSceneIdentity});
  s.points = {{0, 0, 0}, {1, 1, 1}};
  s.pointSets.push_back({"RIV_1", tools::kSceneIdentity, 0, 2});
  return s;
}

void PutWord(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

TEST(SceneFile, SectionsFollowTheHeaderInFileOrderAndReservedCountMovesNothing) {
  SceneFileSpec s = Small();
  std::vector<uint8_t> a = tools::WriteSceneFile(s);
  SceneFileLayout l;
  std::string reason;
  ASSERT_TRUE(ValidateSceneFile(a.data(), a.size(), &l, &reason)) << reason;
  EXPECT_EQ(l.textureNames, 36u);
  EXPECT_EQ(l.sourceVertices, 36u + 2 * 4);
  EXPECT_EQ(l.triangles, l.sourceVertices + 8 * 32);
  EXPECT_EQ(l.meshParts, l.triangles + 4 * 12);
  EXPECT_EQ(l.meshes, l.meshParts + 2 * 20);
  EXPECT_EQ(l.objects, l.meshes + 8);
  EXPECT_EQ(l.points, l.objects + 76);
  EXPECT_EQ(l.pointSets, l.points + 2 * 12);
  EXPECT_EQ(l.names, l.pointSets + 80);
  // The first name (offset 0) is the first string of the area.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.data() + l.names)), "a");

  s.reservedCount = 0xFFFFFFFF;
  std::vector<uint8_t> b = tools::WriteSceneFile(s);
  SceneFileLayout lb;
  ASSERT_TRUE(ValidateSceneFile(b.data(), b.size(), &lb, nullptr));
  EXPECT_EQ(lb.names, l.names);
  EXPECT_EQ(lb.pointSets, l.pointSets);
}

TEST(SceneFile, ZeroCountsGiveEmptySectionsAtOnePlace) {
  std::vector<uint8_t> header(36, 0);
  SceneFileLayout l;
  ASSERT_TRUE(ValidateSceneFile(header.data(), header.size(), &l, nullptr));
  EXPECT_EQ(l.textureNames, 36u);
  EXPECT_EQ(l.names, 36u);
  header.push_back('x');
  header.push_back(0);
  EXPECT_TRUE(ValidateSceneFile(header.data(), header.size(), &l, nullptr));
}

TEST(SceneFile, FilesThatDoNotFitThemselvesAreRefused) {
  const std::vector<uint8_t> good = tools::WriteSceneFile(Small());
  SceneFileLayout l;
  ASSERT_TRUE(ValidateSceneFile(good.data(), good.size(), &l, nullptr));
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"short header", [](auto& b) { b.resize(35); }},
      {"counts beyond the size", [](auto& b) { PutWord(b, 16, 9); }},
      {"huge count", [](auto& b) { PutWord(b, 20, 0xFFFFFFFF); }},
      {"names cut off", [&](auto& b) { b.resize(l.names + 1); }},
      {"no terminating zero", [](auto& b) { b.back() = 'x'; }},
      {"texture name past the end", [&](auto& b) { PutWord(b, l.textureNames + 4, 1000); }},
      {"object name past the end", [&](auto& b) { PutWord(b, l.objects, uint32_t(b.size())); }},
      {"set name past the end", [&](auto& b) { PutWord(b, l.pointSets, 0xFFFFFFF0); }},
      {"part triangles outside", [&](auto& b) { PutWord(b, l.meshParts + 4, 3); }},
      {"part triangle count wraps", [&](auto& b) { PutWord(b, l.meshParts + 8, 0xFFFFFFFF); }},
      {"part vertices outside", [&](auto& b) { PutWord(b, l.meshParts + 20 + 12, 5); }},
      {"corner not below vertex count", [&](auto& b) { PutWord(b, l.triangles + 4, 4); }},
      {"mesh parts outside", [&](auto& b) { PutWord(b, l.meshes, 3); }},
      {"object mesh outside", [&](auto& b) { PutWord(b, l.objects + 8, 1); }},
      {"set points outside", [&](auto& b) { PutWord(b, l.pointSets + 76, 3); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = good;
    c.damage(b);
    std::string reason;
    EXPECT_FALSE(ValidateSceneFile(b.data(), b.size(), nullptr, &reason)) << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;
  }
}

// Parts that overlap on one long run of triangles, each from its own first
// triangle to the end, and names that all start on one long name: the
// check's steps follow the file's size, not parts times triangles or names
// times their length.
SceneFileSpec Overlapping(uint32_t triangles, uint32_t parts, uint32_t names, size_t name_length) {
  SceneFileSpec s;
  s.textures.assign(names, "n");
  s.textures[0] = std::string(name_length, 'n');
  s.vertices.resize(3);
  s.triangles.assign(triangles, {0, 1, 2});
  for (uint32_t i = 0; i < parts; ++i) s.parts.push_back({0, i % 64, triangles - i % 64, 0, 3});
  s.meshes.push_back({parts, 0});
  return s;
}

TEST(SceneFile, OverlappingPartsAndSharedNamesAreCheckedInStepsLinearInTheFile) {
  const struct {
    const char* what;
    uint32_t triangles, parts, names;
    size_t name_length;
  } cases[] = {
      {"every part over nearly every triangle", 20000, 4000, 1, 1},
      {"every name on one long name", 4, 1, 20000, 100000},
      {"both", 5000, 5000, 5000, 5000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SceneFileSpec s = Overlapping(c.triangles, c.parts, c.names, c.name_length);
    std::vector<uint8_t> b = tools::WriteSceneFile(s);
    // The writer gives each name its own string: point all at the long one.
    SceneFileLayout l;
    ASSERT_TRUE(ValidateSceneFile(b.data(), b.size(), &l, nullptr));
    for (uint32_t i = 0; i < c.names; ++i) PutWord(b, l.textureNames + 4 * i, 0);
    uint64_t steps = 0;
    std::string reason;
    EXPECT_TRUE(ValidateSceneFile(b.data(), b.size(), nullptr, &reason, &steps)) << reason;
    const uint64_t words = b.size() / 4;
    EXPECT_LE(steps, 16 * words) << words << " words";
    // The last triangle's corner out of range: every part holds it, and the
    // first part names it.
    PutWord(b, l.triangles + 12 * (c.triangles - 1) + 8, 3);
    EXPECT_FALSE(ValidateSceneFile(b.data(), b.size(), nullptr, &reason, &steps));
    EXPECT_EQ(reason, fmt::format("triangle {} of mesh part 0: corner 3 not below 3", c.triangles - 1));
    EXPECT_LE(steps, 16 * words) << words << " words";
  }
}

TEST(SceneFile, ATextureIndexOutOfRangeIsNotAFault) {
  SceneFileSpec s = Small();
  s.parts[0].texture = -1;
  s.parts[1].texture = 2;
  const std::vector<uint8_t> b = tools::WriteSceneFile(s);
  EXPECT_TRUE(ValidateSceneFile(b.data(), b.size(), nullptr, nullptr));
}

}  // namespace
}  // namespace zt::guest::testing
