// The scene texture table, a part's centroid and a batch's bounds, and the
// grow-only arrays and instance groups with their ownership rules.
#include <cmath>

#include "console/gfx/records.h"
#include "game/guest/render/render_services.h"
#include "runtime/rex/memory/heap.h"
#include "tests/guest/scene_data/scene_fixture.h"

namespace zt::guest::testing {
namespace {

using render::GrowArray;
using render::InstanceGroup;
using tools::SceneFileSpec;

// These tests cover the scene's supporting tables at two levels. Some load a whole scene and check
// the texture table, bounds and centroids; the others drive the growable arrays and instance
// groups directly on hand-built guest records. A group owns two arrays, one of part addresses and
// one of 64-byte matrices, and a list of groups is itself such an array with 52-byte elements.
// Copies must therefore duplicate both blocks, moves must empty the source, and a failed
// allocation must leave a record that can still be destroyed.
class SceneTablesTest : public SceneTest {
 protected:
  // Builds an array record whose block comes from the guest heap, so the functions under test can
  // free or replace it. Each word is 1000 plus its byte offset, which lets a test recognise kept
  // contents. The element size must be a multiple of 4, and with a capacity of 0 or less no block
  // is made.
  uint32_t NewArray(int32_t capacity, int32_t size, uint32_t element) {
    const uint32_t a = Block(sizeof(GrowArray));
    if (capacity > 0) {
      const uint32_t data = memory().heap().Allocate(uint32_t(capacity) * element);
      for (uint32_t i = 0; i < uint32_t(capacity) * element; i += 4) memory().Write<uint32_t>(data + i, 1000 + i);
      memory().View<GrowArray>(a)->data = data;
    }
    memory().View<GrowArray>(a)->capacity = capacity;
    memory().View<GrowArray>(a)->size = size;
    return a;
  }
  GrowArray& A(uint32_t a) { return *memory().View<GrowArray>(a); }
  // A group of `pairs` pairs: part addresses 0x100 + i, matrices filled
  // with i.
  uint32_t NewGroup(int32_t pairs) {
    const uint32_t g = Block(sizeof(InstanceGroup));
    for (int32_t i = 0; i < pairs; ++i) {
      // The temporary matrix block is not released here, so each pair leaves one live block
      // behind; the ownership test counts on that.
      const uint32_t part = 0x100 + uint32_t(i), matrix = Block(64);
      for (int k = 0; k < 16; ++k) memory().Write<float>(matrix + 4 * k, float(i));
      // The parts array sits at the start of the group and the matrices array 12 bytes in.
      const uint32_t parts = g, matrices = g + 12;
      // Resizing changes the capacity but not the size, so the sizes are set by hand after the
      // elements are written. Keeping i elements preserves the earlier pairs.
      render::ResizeArray4(ctx(), parts, i + 1, i);
      render::ResizeArrayOf(ctx(), matrices, i + 1, i, 64);
      memory().Write<uint32_t>(A(parts).data + 4 * uint32_t(i), part);
      memory().WriteBytes(A(matrices).data + 64 * uint32_t(i), memory().Translate(matrix, 64), 64);
      A(parts).size = i + 1;
      A(matrices).size = i + 1;
    }
    auto* gr = memory().View<InstanceGroup>(g);
    // Non-zero counters let a test see whether a copy carried more than the two arrays.
    gr->triangleCount = 7;
    gr->vertexCount = 9;
    gr->reference[1] = 2.5f;
    return g;
  }
};

TEST_F(SceneTablesTest, TextureNamesAreLookedUpUpperCasedWithBlanksAndDotsAsUnderscores) {
  // UseBundle also marks the bundle as written; otherwise Load would replace it with an empty one.
  UseBundle({"ROOF_TILE_DDS", "WATER_A", "SCENE_PASS"});
  SceneFileSpec s;
  s.textures = {"roof tile.dds", "water_a", "Water_A", "missing"};
  Record(image::kGameDebugPrint, [&](rex::PPCContext& c) {
    // The hook logs only messages whose format has a %s, taking the text from r4, the argument
    // after the format.
    if (Text(uint32_t(c.r[3])).find("%s") != std::string::npos) log.Add("print " + Text(uint32_t(c.r[4])));
  });
  ASSERT_EQ(Load(s), 1u);
  const uint32_t table = Global(image::kSceneTexturesGlobal);
  const uint32_t bundle = image::Read(image::kSceneTextureBundle);
  EXPECT_EQ(Word(table), render::PackedResourceFind(ctx(), bundle, GuestString("ROOF_TILE_DDS")));
  // Two absent entries would also compare equal above, so this shows that the texture was really
  // found.
  EXPECT_NE(Word(table), 0u);
  EXPECT_NE(Word(table + 4), 0u);
  // A name missing from the bundle keeps its place in the table as 0, so texture indices in the
  // file still line up.
  EXPECT_EQ(Word(table + 12), 0u);
  EXPECT_EQ(log.count("print missing"), 1u);
  // The later of two names equal to A wins; B is absent.
  EXPECT_EQ(Global(image::kTextureSwapSlotAGlobal), 2u);
  // A slot holds an index into the texture table, where 0 is a valid entry, so -1 stands for none.
  EXPECT_EQ(int32_t(Global(image::kTextureSwapSlotBGlobal)), -1);
  EXPECT_EQ(Global(image::kScenePassTextureGlobal), render::PackedResourceFind(ctx(), bundle, GuestString("scene_pass")));
}

TEST_F(SceneTablesTest, ATextureBundleThatDoesNotLoadIsTheDamagedDiscError) {
  SceneFileSpec s;
  s.textures = {"roof tile.dds"};
  // The scene is written without Load(spec), which would first put a good bundle in place. Both a
  // malformed file and an empty one must end in the fatal error.
  WriteScene(s);
  for (const char* bundle : {"not a resource bundle", ""}) {
    SCOPED_TRACE(bundle);
    WriteGameFile(Relative(image::kSceneTextureBundleFile), bundle);
    ExpectFatalNaming([&] { Load(); }, "city.xpr");
  }
}

TEST_F(SceneTablesTest, AFileWithoutTextureNamesBuildsNoTable) {
  UseBundle({"SCENE_PASS"});
  ASSERT_EQ(Load(SceneFileSpec{}), 1u);
  EXPECT_EQ(Global(image::kSceneTexturesGlobal), 0u);
  EXPECT_EQ(int32_t(Global(image::kTextureSwapSlotAGlobal)), -1);
  // The bundle does hold SCENE_PASS, but with no texture names in the scene file this global is
  // left at 0 too.
  EXPECT_EQ(Global(image::kScenePassTextureGlobal), 0u);
}

TEST_F(SceneTablesTest, BoundsAreInObjectSpaceForKindZeroAndTransformedOtherwise) {
  SceneFileSpec s;
  s.textures = {"t"};
  s.AddQuadMesh({0}, 2);  // x, z in -1..1 at y 0
  s.objects.push_back({"DOME_1", 0, tools::SceneTranslation(10, 20, 30)});
  s.objects.push_back({"GROUND_1", 0, tools::SceneTranslation(10, 20, 30)});
  ASSERT_EQ(Load(s), 1u);
  ASSERT_EQ(S().drawCount, 2u);
  const auto& dome = Draw(0);
  EXPECT_EQ(dome.kind, 0u);
  // Kind 0 vertices stay in object space, so the bounds must ignore the translation as well or
  // they would not enclose what is drawn.
  EXPECT_EQ(float(dome.boundsMin[0]), -1.0f);
  EXPECT_EQ(float(dome.boundsMax[2]), 1.0f);
  EXPECT_EQ(float(dome.boundsMin[3]), 1.0f);
  const auto& ground = Draw(1);  // scaled by 0.5 with the translation
  EXPECT_EQ(ground.kind, 1u);
  // The corners are moved and then halved: (-1 + 10) * 0.5 = 4.5 and (1 + 10) * 0.5 = 5.5 on x.
  // The quad is flat, so y is 20 * 0.5 = 10.
  EXPECT_EQ(float(ground.boundsMin[0]), 4.5f);
  EXPECT_EQ(float(ground.boundsMax[0]), 5.5f);
  EXPECT_EQ(float(ground.boundsMin[1]), 10.0f);
  EXPECT_EQ(float(ground.boundsMax[2]), 15.5f);

  // A group without pairs keeps the starting corners.
  const uint32_t draw = Block(48), group = Block(sizeof(InstanceGroup));
  memory().View<render::SceneDraw>(draw)->kind = 1;
  render::ComputeGroupBounds(ctx(), draw, group);
  // The minimum starts high and the maximum low so that the first vertex replaces both. With no
  // pairs the box stays inside out, which a reader of the bounds must not take for a real extent.
  EXPECT_EQ(float(memory().View<render::SceneDraw>(draw)->boundsMin[0]), 1.0e30f);
  EXPECT_EQ(float(memory().View<render::SceneDraw>(draw)->boundsMax[1]), -1.0e30f);
  EXPECT_EQ(float(memory().View<render::SceneDraw>(draw)->boundsMax[3]), 1.0f);
}

TEST_F(SceneTablesTest, ThePartCentroidIsTheMeanAndNoVerticesGiveNotANumber) {
  SceneFileSpec s;
  s.textures = {"t"};
  s.AddQuadMesh({0}, 2, 3.0f);
  // This part has no vertices and no triangles. The mesh added after it holds one part, starting
  // at part 1, and no object places either mesh.
  s.parts.push_back({0, 0, 0, 0, 0});
  s.meshes.push_back({1, 1});
  ASSERT_EQ(Load(s), 1u);
  const uint32_t out = Block(12);
  render::ComputePartCentroid(ctx(), out, S().meshParts);
  // The corners lie evenly around x = 0 at height 3, so their mean is (0, 3, 0).
  EXPECT_EQ(F(out), 0.0f);
  EXPECT_EQ(F(out + 4), 3.0f);
  render::ComputePartCentroid(ctx(), out, S().meshParts + 20);
  // A sum of zero over a count of zero gives NaN instead of an error, so a caller has to expect it
  // for an empty part.
  EXPECT_TRUE(std::isnan(F(out)));
}

TEST_F(SceneTablesTest, TheResizeFamilyNeverShrinksAndKeepsWhatItIsAskedTo) {
  struct Case {
    int32_t capacity, count, keep;
    uint32_t result;
    bool same_block, freed;
    int32_t capacity_after;
  };
  // Elements are 64 bytes, so the last case asks for 0x7FFFFFFF * 64 bytes. That has to be caught
  // before the multiplication wraps to a small size, and the old block must survive the refusal.
  const Case cases[] = {
      {4, 4, 4, 1, true, false, 4},     // same count: untouched
      {4, 2, 2, 1, true, false, 4},     // smaller positive: unchanged
      {4, 0, 0, 1, false, true, 0},     // zero frees
      {4, -3, 0, 1, false, true, -3},   // negative frees, the count stored
      {4, 9, 3, 1, false, false, 9},    // grows, keeping three
      {0, 5, 0, 1, false, false, 5},    // from nothing
      {4, 0x7FFFFFFF, 0, 0, true, false, 4},  // bytes beyond 32 bits: refused, unchanged
  };
  for (const Case& c : cases) {
    const uint32_t a = NewArray(c.capacity, 0, 64);
    const uint32_t before = A(a).data;
    EXPECT_EQ(render::ResizeArrayOf(ctx(), a, c.count, c.keep, 64), c.result) << c.count;
    EXPECT_EQ(A(a).capacity, c.capacity_after) << c.count;
    if (c.same_block) {
      EXPECT_EQ(A(a).data, before) << c.count;
    }
    if (c.freed) {
      EXPECT_EQ(A(a).data, 0u) << c.count;
    }
    // Contents are compared only where the block was replaced: growing from 4 to 9 with keep 3
    // must carry over the first 192 bytes.
    if (c.keep > 0 && c.result == 1 && !c.same_block) {
      for (uint32_t i = 0; i < uint32_t(c.keep) * 64; i += 4) EXPECT_EQ(Word(A(a).data + i), 1000 + i);
    }
  }
  // The 64-byte member through the game core's entry.
  const uint32_t a = NewArray(1, 0, 64);
  // ResizeArray64 takes no element size; its elements are always 64 bytes.
  EXPECT_EQ(render::ResizeArray64(ctx(), a, 3, 1), 1u);
  EXPECT_EQ(A(a).capacity, 3);
  EXPECT_EQ(Word(A(a).data), 1000u);
}

TEST_F(SceneTablesTest, AppendsGrowOneThreeSevenFifteenAndASelfAppendCopiesFirst) {
  const uint32_t lights = NewArray(0, 0, 20);
  const uint32_t light = Block(20);
  std::vector<int32_t> capacities;
  for (int i = 0; i < 8; ++i) {
    memory().Write<float>(light, float(i));
    render::AppendSceneLight(ctx(), lights, light);
    capacities.push_back(A(lights).capacity);
  }
  // A full array grows to twice its capacity plus one. The second append finds 1 of 1 used and
  // goes to 3, the fourth goes to 7 and the eighth to 15.
  EXPECT_EQ(capacities, (std::vector<int32_t>{1, 3, 3, 7, 7, 7, 7, 15}));
  EXPECT_EQ(A(lights).size, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(F(A(lights).data + 20 * uint32_t(i)), float(i));

  // A full array appending its own element.
  const uint32_t full = NewArray(0, 0, 20);
  for (int i = 0; i < 3; ++i) {
    memory().Write<float>(light, float(10 + i));
    render::AppendSceneLight(ctx(), full, light);
  }
  // Three appends fill a capacity of 3 exactly, so the next one has to replace the block.
  ASSERT_EQ(A(full).size, A(full).capacity);
  // The source is element 1 inside the block that growth replaces. Its value, 11, must be taken
  // before that block is released, and it arrives as element 3 at offset 60.
  render::AppendSceneLight(ctx(), full, A(full).data + 20);
  EXPECT_EQ(A(full).size, 4);
  EXPECT_EQ(F(A(full).data + 60), 11.0f);

  // Groups: a full list appending one of its own groups.
  const uint32_t list = NewArray(0, 0, 52);
  const uint32_t g = NewGroup(2);
  render::PushBackInstanceGroup(ctx(), list, g);
  // With room for one group only, the next push must grow while its source lies in the old block.
  ASSERT_EQ(A(list).capacity, 1);
  render::PushBackInstanceGroup(ctx(), list, A(list).data);
  ASSERT_EQ(A(list).size, 2);
  const auto* copy = memory().View<InstanceGroup>(A(list).data + 52);
  EXPECT_EQ(copy->parts.size, 2);
  EXPECT_EQ(copy->parts.capacity, 2);
  // The second pair of the copy must match the original: part address 0x101 and a matrix filled
  // with 1.
  EXPECT_EQ(Word(copy->parts.data + 4), 0x101u);
  EXPECT_EQ(F(copy->matrices.data + 64), 1.0f);
  EXPECT_EQ(copy->triangleCount, 7u);
  // Each group frees its own arrays, so two groups sharing a block would release it twice.
  EXPECT_NE(copy->parts.data, memory().View<InstanceGroup>(A(list).data)->parts.data);
}

TEST_F(SceneTablesTest, GroupsOwnTheirBlocksThroughCopyAssignMoveAndRelease) {
  // The baseline is taken before anything is built, so the count at the end shows both leaks and
  // missing releases.
  const uint64_t blocks = memory().heap().live_blocks();
  const uint32_t g = NewGroup(3);
  const uint32_t parts = memory().View<InstanceGroup>(g)->parts.data;
  // Assigning a group to itself must return it with the same block; freeing the destination first
  // would destroy the source.
  EXPECT_EQ(render::AssignInstanceGroup(ctx(), g, g), g);
  EXPECT_EQ(memory().View<InstanceGroup>(g)->parts.data, parts);
  EXPECT_EQ(memory().View<InstanceGroup>(g)->parts.size, 3);

  // Moving leaves the sources empty: destroying both arrays frees each block once.
  const uint32_t from = render::NewInstanceGroupArray(ctx(), 2), to = render::NewInstanceGroupArray(ctx(), 2);
  // Only the first slot is filled, so the move also handles an empty group in the second.
  render::CopyConstructInstanceGroup(ctx(), from, g);
  render::MoveInstanceGroups(ctx(), to, from, 2);
  EXPECT_EQ(memory().View<InstanceGroup>(from)->parts.data, 0u);
  EXPECT_EQ(memory().View<InstanceGroup>(from)->matrices.size, 0);
  EXPECT_EQ(memory().View<InstanceGroup>(to)->parts.size, 3);
  render::DestroyInstanceGroupArray(ctx(), from);
  render::DestroyInstanceGroupArray(ctx(), to);

  // A table of three lists, the middle one empty.
  const uint32_t table = memory().heap().AllocateArray(3, 12);
  // Zeroed records are valid empty lists, which the first push and the final delete both depend
  // on.
  memory().Fill(table, 0, 36);
  render::PushBackInstanceGroup(ctx(), table, g);
  render::PushBackInstanceGroup(ctx(), table + 24, g);
  render::PushBackInstanceGroup(ctx(), table + 24, g);
  // The lists hold copies with blocks of their own, so the original can go before the table does.
  render::DestroyInstanceGroup(ctx(), g);
  render::DeleteGroupVectors(ctx(), table);
  EXPECT_EQ(memory().heap().live_blocks(), blocks + 4);  // the group record and its three matrix sources
}

TEST_F(SceneTablesTest, AnAssignWhoseBlockCannotBeHadLeavesTheArrayEmpty) {
  const uint32_t dest = NewArray(2, 2, 64), source = NewArray(1, 1, 64);
  // 0x4000000 elements of 64 bytes are exactly 2^32 bytes, one more than 32 bits can hold. The
  // destination gives up its old two-element block as well and does not keep stale contents.
  EXPECT_FALSE(render::AssignArray64(ctx(), dest, source, 0x4000000));
  EXPECT_EQ(A(dest).data, 0u);
  EXPECT_EQ(A(dest).capacity, 0);
  // A group copied from one whose count is beyond the limits: empty, consistent.
  const uint32_t big = Block(sizeof(InstanceGroup));
  // The size is impossible while the capacity is 1, so a copy must go by the size. The record
  // borrows the block of source, which is why big is never destroyed here.
  memory().View<InstanceGroup>(big)->matrices = GrowArray{A(source).data, 1, 0x4000000};
  const uint32_t copy = Block(sizeof(InstanceGroup));
  render::CopyConstructInstanceGroup(ctx(), copy, big);
  const auto* c = memory().View<InstanceGroup>(copy);
  EXPECT_EQ(c->matrices.data, 0u);
  EXPECT_EQ(c->matrices.capacity, 0);
  EXPECT_EQ(c->matrices.size, 0);
  render::DestroyInstanceGroup(ctx(), copy);

  // Such a group is not listed, whether the list has room or must grow:
  // its counters would draw another group's triangles.
  memory().View<InstanceGroup>(big)->triangleCount = 7;
  const uint32_t full = NewArray(0, 0, 52), roomy = Block(sizeof(GrowArray));
  // The slots must come from NewInstanceGroupArray, because DestroyInstanceGroupArray releases
  // them at the end.
  A(roomy).data = render::NewInstanceGroupArray(ctx(), 2);
  A(roomy).capacity = 2;
  EXPECT_FALSE(render::PushBackInstanceGroup(ctx(), full, big));
  EXPECT_FALSE(render::PushBackInstanceGroup(ctx(), roomy, big));
  EXPECT_EQ(A(full).size, 0);
  EXPECT_EQ(A(roomy).size, 0);
  EXPECT_EQ(memory().View<InstanceGroup>(A(roomy).data)->parts.data, 0u);
  const uint32_t good = NewGroup(1);
  // The refused push left the slot empty and the size at 0, so the same slot takes a good group.
  EXPECT_TRUE(render::PushBackInstanceGroup(ctx(), roomy, good));
  EXPECT_EQ(A(roomy).size, 1);
  render::DestroyInstanceGroup(ctx(), good);
  // This releases the copy held in slot 0; the original was released separately just before.
  render::DestroyInstanceGroupArray(ctx(), A(roomy).data);
}

}  // namespace
}  // namespace zt::guest::testing
