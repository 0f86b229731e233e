// The spark pool: start-up, taking and giving back blocks and records, the
// reset, the buffer rotation and the spark pass that draws its result.
#include "console/gfx/gfx.h"
#include "console/gfx/recorder.h"
#include "console/platform.h"
#include "game/guest/core/game.h"
#include "game/guest/fireworks/emitter.h"
#include "game/guest/fireworks/spark_draw.h"
#include "game/guest/fireworks/spark_pool.h"
#include "game/guest/image_data.h"
#include "game/guest/render/render_services.h"
#include "runtime/rex/memory/heap.h"
#include "tests/guest/fireworks/spark_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace fireworks;

// Checks the pool's bookkeeping apart from any simulation. Blocks and records each live in a fixed
// array, with a table of addresses whose front part is in use and whose rest is free; taking
// advances the used count, and giving back swaps the entry with the last one in use. The tests
// fill, return and reset these tables, then follow the live count through buffer rotation to the
// recorded draw calls. Each test starts from a newly built pool, with buffer 2 current.
class SparkPoolTest : public SparkTest {
 protected:
  uint32_t BlockAt(uint32_t k) const { return pool()->blockArray + k * uint32_t(sizeof(SparkBlock)); }
  bool TablesInArrayOrder() const {
    for (uint32_t k = 0; k < kBlockCount; ++k) {
      if (pool()->blockTable[k] != BlockAt(k)) return false;
    }
    for (uint32_t k = 0; k < kActiveEmitterCount; ++k) {
      // Records are 64 bytes apart in their array.
      if (pool()->activeEmitterTable[k] != pool()->activeEmitterArray + k * 64) return false;
    }
    return true;
  }
};

TEST_F(SparkPoolTest, StartUpBuildsThePoolsAndThreeBuffers) {
  const ParticleSystem* p = pool();
  // Starting on the last of the three buffers makes the first rotation with live sparks land on
  // buffer 0.
  EXPECT_EQ(int32_t(p->currentBuffer), 2);
  EXPECT_TRUE(TablesInArrayOrder());
  EXPECT_EQ(memory().Read<uint32_t>(p->blockArray - 16), kBlockCount);  // the array's element count
  EXPECT_EQ(int32_t(p->usedBlocks) + int32_t(p->activeEmitters) + int32_t(p->liveSparks), 0);
  EXPECT_EQ(float(p->timeScale), 1.0f);
  for (uint32_t i = 0; i < 3; ++i) {
    auto* header = memory().View<console::GfxResource>(p->vertexBuffers[i]);
    EXPECT_EQ(uint32_t(header->data), uint32_t(p->vertexData[i]));
    EXPECT_EQ(uint32_t(header->size), kVertexBufferBytes);
    // The allocation may be larger than requested, so only the lower bound is checked.
    EXPECT_GE(memory().physical().SizeOf(p->vertexData[i]), kVertexBufferBytes);
    EXPECT_EQ(int32_t(p->bufferVertexCounts[i]), 0);
  }
  EXPECT_EQ(ParticleCurrentBufferA(ctx(), pool_address()), 0);
  EXPECT_EQ(ParticleCurrentBufferB(ctx(), pool_address()), uint32_t(p->vertexBuffers[2]));
}

TEST_F(SparkPoolTest, BlocksAreTakenInOrderAndGivenBackBySwapping) {
  for (uint32_t k = 0; k < kBlockCount; ++k) ASSERT_EQ(TakeSparkBlock(ctx(), pool_address()), BlockAt(k));
  // An exhausted pool answers 0 and leaves the used count at 2048, so callers have to test the
  // address before using it.
  EXPECT_EQ(TakeSparkBlock(ctx(), pool_address()), 0u);
  EXPECT_EQ(int32_t(pool()->usedBlocks), 2048);

  // The middle one goes back: the last in use takes its position.
  uint32_t e = NewEmitter();
  // Set by hand so the test can see that giving the block back also clears its emitter's link to
  // it.
  emitter(e)->currentBlock = BlockAt(5);
  EmitterRefSet(ctx(), BlockAt(5) + offsetof(SparkBlock, owner), e);
  GiveBackSparkBlock(ctx(), pool_address(), BlockAt(5));
  EXPECT_EQ(int32_t(pool()->usedBlocks), 2047);
  EXPECT_EQ(uint32_t(pool()->blockTable[5]), BlockAt(2047));
  EXPECT_EQ(int32_t(block(BlockAt(2047))->tableIndex), 5);
  EXPECT_EQ(uint32_t(pool()->blockTable[2047]), BlockAt(5));
  EXPECT_EQ(uint32_t(emitter(e)->currentBlock), 0u);
  EXPECT_EQ(uint32_t(block(BlockAt(5))->owner), e);  // kept until taken again

  // Taking it again drops that last reference: the emitter goes.
  EXPECT_EQ(TakeSparkBlock(ctx(), pool_address()), BlockAt(5));
  EXPECT_EQ(uint32_t(block(BlockAt(5))->owner), 0u);
  EXPECT_EQ(memory().heap().SizeOf(e), 0u);
}

TEST_F(SparkPoolTest, RecordsAreTakenClearedAndGivenBackBySwapping) {
  uint32_t first = TakeActiveEmitter(ctx(), pool_address());
  ActiveEmitter* a = record(first);
  EXPECT_EQ(uint32_t(a->sparkColour), 0xFFFFFFFFu);
  EXPECT_EQ(int32_t(a->poolIndex), 0);
  for (uint32_t k = 1; k < kActiveEmitterCount; ++k) ASSERT_NE(TakeActiveEmitter(ctx(), pool_address()), 0u);
  EXPECT_EQ(TakeActiveEmitter(ctx(), pool_address()), 0u);
  // Returning the first of 512 moves the last record into position 0. Its poolIndex has to follow,
  // because a later return uses it to find the table entry.
  GiveBackActiveEmitter(ctx(), pool_address(), first);
  EXPECT_EQ(int32_t(pool()->activeEmitters), 511);
  EXPECT_EQ(int32_t(record(pool()->activeEmitterTable[0])->poolIndex), 0);
  EXPECT_EQ(uint32_t(pool()->activeEmitterTable[511]), first);
}

TEST_F(SparkPoolTest, AResetWithSparksAliveDropsEveryReference) {
  uint32_t e = NewBallEmitter(10);
  uint32_t keep = Block(4);
  EmitterRefInit(ctx(), keep, e);
  Start(e, 0);
  BlockOf(e, 7);
  uint32_t second = BlockOf(e, 3);
  // This swap puts the tables out of array order, which the reset must restore. The returned block
  // also still holds its owner, so the reset has to release free blocks as well: holder, record
  // and two blocks make four references, and one remains.
  GiveBackSparkBlock(ctx(), pool_address(), pool()->blockTable[0]);
  pool()->unused10264 = 5;
  ResetParticleSystem(ctx(), pool_address(), 3.0f);
  EXPECT_TRUE(TablesInArrayOrder());
  EXPECT_EQ(int32_t(pool()->usedBlocks) + int32_t(pool()->activeEmitters) + int32_t(pool()->liveSparks) +
                int32_t(pool()->unused10264),
            0);
  EXPECT_EQ(float(pool()->previousClock), 3.0f);
  EXPECT_EQ(int32_t(emitter(e)->refCount), 1);  // only the holder's left
  EXPECT_EQ(uint32_t(block(second)->owner), 0u);
  EXPECT_EQ(TakeSparkBlock(ctx(), pool_address()), BlockAt(0));
}

TEST_F(SparkPoolTest, RotationMovesOnlyWithLiveSparksAndNeverCountsPastTheBuffer) {
  struct Case {
    int32_t live;
    int32_t current, count;
  };
  // The order of the cases matters, as each starts from the buffer the previous one left. A spark
  // is four vertices, so 5 gives 20; 90000 would give 360000 and is held at 280000. Zero and
  // negative counts stay on the same buffer and report no vertices.
  const Case cases[] = {{0, 2, 0}, {5, 0, 20}, {0, 0, 0}, {70000, 1, 280000}, {90000, 2, 280000}, {-3, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.live);
    pool()->liveSparks = c.live;
    ParticleBuffersRotate(ctx(), pool_address());
    EXPECT_EQ(int32_t(pool()->currentBuffer), c.current);
    EXPECT_EQ(ParticleCurrentBufferA(ctx(), pool_address()), c.count);
  }
}

TEST_F(SparkPoolTest, TheSparkPassDrawsWholeQuadsOfTheCurrentBufferOnly) {
  const uint32_t device = 0x40001230u;
  memory().View<render::RenderDevice>(image::Read(image::kRenderDeviceGlobal))->device = device;
  uint32_t holder = Block(sizeof(SparkTextureHolder));
  auto* h = memory().View<SparkTextureHolder>(holder);
  h->textures[0] = 0x1111;
  h->textures[1] = 0x2222;
  h->value = 0.75f;

  // The current buffer has no vertices yet, so the pass must return before it sets any state on
  // the device.
  DrawSparkBuffers(ctx(), holder);
  EXPECT_TRUE(console::platform().gfx().Take().empty());

  // Six vertices make one whole quad and two left over, so the draw call at the end must ask for
  // 4.
  pool()->bufferVertexCounts[2] = 6;
  DrawSparkBuffers(ctx(), holder);
  const std::vector<console::GfxCall> calls = console::platform().gfx().Take();
  ASSERT_EQ(calls.size(), 8u);
  // The spark set (slot 21, empty here) bound whole.
  EXPECT_EQ(calls[0].name, "GfxSetVertexDeclaration");
  EXPECT_EQ(calls[1].name, "GfxSetVertexShader");
  EXPECT_EQ(calls[2].name, "GfxSetPixelShader");
  EXPECT_EQ(calls[2].ints, (std::vector<uint64_t>{device, 0}));
  EXPECT_EQ(calls[3].name, "GfxSetShaderConstantsF");
  EXPECT_EQ(calls[3].ints[1], 32u);
  EXPECT_EQ(calls[3].floats, (std::vector<double>{0.75, 0.75, 0.75, 0.75}));
  // The last value is a single bit that moves down with the texture slot: 0x80000000 shifted right
  // by 0 for slot 0, and by 16 for slot 16, which gives 0x8000.
  EXPECT_EQ(calls[4].ints, (std::vector<uint64_t>{device, 0, 0x1111, 0x80000000u}));
  EXPECT_EQ(calls[5].ints, (std::vector<uint64_t>{device, 16, 0x2222, 0x8000}));
  EXPECT_EQ(calls[6].name, "GfxSetStreamSource");
  EXPECT_EQ(calls[6].ints, (std::vector<uint64_t>{device, 0, uint32_t(pool()->vertexBuffers[2]), 0, 28, 1}));
  EXPECT_EQ(calls[7].name, "GfxDrawVerticesB");
  EXPECT_EQ(calls[7].ints, (std::vector<uint64_t>{device, 13, 0, 4}));
}

}  // namespace
}  // namespace zt::guest::testing
