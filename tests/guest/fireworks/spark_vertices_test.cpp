// The spark jobs' vertex slices: together they write every live spark once
// at its running number, the same bytes on one thread or four, never past
// the buffer; and the bytes of one spark's quad.
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "game/guest/fireworks/particle_worker.h"
#include "game/guest/fireworks/spark_engine.h"
#include "game/guest/fireworks/spark_pool.h"
#include "game/guest/image_data.h"
#include "runtime/rex/kernel/thread.h"
#include "runtime/rex/memory/heap.h"
#include "tests/guest/fireworks/spark_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace fireworks;

class SparkVerticesTest : public SparkTest {
 protected:
  SparkVerticesTest() {
    for (int i = 0; i < 4; ++i) pool()->frameView.m[i][i] = 1.0f;
  }
  uint32_t Next() const { return pool()->vertexData[NextBufferIndex(*pool())]; }
  float VertexFloat(uint32_t spark, uint32_t vertex, uint32_t word) const {
    return memory().Read<float>(Next() + spark * kSparkVertexBytes + vertex * kVertexBytes + 4 * word);
  }
  // Blocks of the given counts; spark g of the concatenation sits at x = g.
  uint32_t Sparks(std::initializer_list<int32_t> counts, uint32_t e = 0) {
    if (e == 0) e = NewEmitter();
    uint32_t g = 0;
    for (int32_t count : counts) {
      uint32_t b = BlockOf(e, count);
      for (int32_t i = 0; i < count; ++i) block(b)->sparks[i].position[0] = float(g++);
    }
    return g;
  }
  void AllSlices() {
    for (const SparkJobSlice& s : kSparkJobSlices) SparkVertexSlice(ctx(), pool_address(), s.first, s.stride);
  }
  std::vector<uint8_t> NextBytes(uint32_t size) const {
    std::vector<uint8_t> bytes(size);
    memory().ReadBytes(Next(), bytes.data(), size);
    return bytes;
  }
};

TEST_F(SparkVerticesTest, TheFourSlicesWriteEveryLiveSparkOnceAtItsNumber) {
  const uint32_t total = Sparks({1, 5, 0, 128, 3, 2, 7});
  memory().Fill(Next(), 0xEE, (total + 4) * kSparkVertexBytes);
  AllSlices();
  for (uint32_t g = 0; g < total; ++g) {
    for (uint32_t v = 0; v < 4; ++v) ASSERT_EQ(VertexFloat(g, v, 0), float(g)) << g << " " << v;
  }
  std::vector<uint8_t> after = NextBytes((total + 4) * kSparkVertexBytes);
  for (uint32_t i = total * kSparkVertexBytes; i < after.size(); ++i) ASSERT_EQ(after[i], 0xEE) << i;
  // Each slice alone writes only its own numbers.
  memory().Fill(Next(), 0xEE, total * kSparkVertexBytes);
  SparkVertexSlice(ctx(), pool_address(), 3, 6);
  for (uint32_t g = 0; g < total; ++g) {
    EXPECT_EQ(memory().Read<uint8_t>(Next() + g * kSparkVertexBytes) != 0xEE, g % 6 == 3) << g;
  }
}

TEST_F(SparkVerticesTest, FourThreadsWriteTheSameBufferAsOne) {
  uint32_t e = NewEmitter();
  emitter(e)->sizeBirth = 0.5f;
  emitter(e)->spinRate = 1.0f;
  const uint32_t total = Sparks({100, 17, 128, 1, 64}, e);
  for (uint32_t k = 0; k < uint32_t(pool()->usedBlocks); ++k) {
    SparkBlock* b = block(pool()->blockTable[k]);
    for (int32_t i = 0; i < b->count; ++i) b->sparks[i].angle = 0.01f * float(i);
  }
  AllSlices();
  const std::vector<uint8_t> one = NextBytes(total * kSparkVertexBytes);
  memory().Fill(Next(), 0, total * kSparkVertexBytes);
  std::vector<std::shared_ptr<rex::kernel::GuestThread>> threads;
  for (const SparkJobSlice& s : kSparkJobSlices) {
    rex::kernel::ThreadParams params;
    params.host_entry = [this, s](rex::PPCContext& c) -> uint32_t {
      SparkVertexSlice(c, pool_address(), s.first, s.stride);
      return 0;
    };
    std::shared_ptr<rex::kernel::GuestThread> thread;
    std::string error;
    ASSERT_NE(env().kernel().CreateThread(std::move(params), &error, &thread), 0u) << error;
    threads.push_back(thread);
  }
  for (auto& t : threads) ASSERT_TRUE(t->Join(std::chrono::seconds(10)));
  EXPECT_EQ(NextBytes(total * kSparkVertexBytes), one);
}

TEST_F(SparkVerticesTest, OneSparksQuad) {
  pool()->frameView.m[0][0] = 2.0f;  // rows are made unit length
  pool()->frameView.m[1][1] = 0.5f;
  uint32_t e = NewEmitter();
  emitter(e)->sizeBirth = 2.0f;
  emitter(e)->sizeDeath = 0.0f;
  emitter(e)->paramBirth = 4.0f;
  emitter(e)->paramDeath = 2.0f;
  emitter(e)->texRow = 2;
  uint32_t b = BlockOf(e, 1, 0.5f);
  Spark& s = block(b)->sparks[0];
  s.position[0] = 10.0f;
  s.position[1] = 20.0f;
  s.position[2] = 30.0f;
  s.colour = 0xFFFFFFFFu;
  SparkVertexSlice(ctx(), pool_address(), 0, 1);
  const float h = image::Read(memory(), image::kSparkRowHeight);
  const float expected[4][6] = {
      {9, 19, 30, 0, 2 * h, 3}, {9, 21, 30, 0, 3 * h, 3}, {11, 21, 30, 1, 3 * h, 3}, {11, 19, 30, 1, 2 * h, 3}};
  for (uint32_t v = 0; v < 4; ++v) {
    SCOPED_TRACE(v);
    for (uint32_t w = 0; w < 3; ++w) EXPECT_EQ(VertexFloat(0, v, w), expected[v][w]);
    EXPECT_EQ(memory().Read<uint32_t>(Next() + v * kVertexBytes + 12), 0xFFFFFFFFu);  // no keys: as it was
    EXPECT_EQ(VertexFloat(0, v, 4), expected[v][3]);
    EXPECT_EQ(VertexFloat(0, v, 5), expected[v][4]);
    EXPECT_EQ(VertexFloat(0, v, 6), expected[v][5]);
  }
}

TEST_F(SparkVerticesTest, ASpinningEmittersQuadsTurnAboutTheViewAxis) {
  struct Case {
    float spin;
    float x0, y0;  // the first corner, -(R + U) unturned
  };
  // A quarter turn about the viewing axis takes (-1, -1) to (1, -1).
  for (const Case c : {Case{1.0f, 1.0f, -1.0f}, Case{0x1p-24f, -1.0f, -1.0f}, Case{0.0f, -1.0f, -1.0f}}) {
    SCOPED_TRACE(c.spin);
    ResetParticleSystem(ctx(), pool_address(), 0.0f);
    uint32_t e = NewEmitter();
    emitter(e)->sizeBirth = 1.0f;
    emitter(e)->spinRate = c.spin;
    uint32_t b = BlockOf(e, 1);
    block(b)->sparks[0].angle = float(std::numbers::pi / 2);
    SparkVertexSlice(ctx(), pool_address(), 0, 1);
    EXPECT_NEAR(VertexFloat(0, 0, 0), c.x0, 2e-3f);
    EXPECT_NEAR(VertexFloat(0, 0, 1), c.y0, 2e-3f);
  }
}

TEST_F(SparkVerticesTest, NothingIsWrittenPastTheBufferWhateverTheCountsSay) {
  uint32_t e = NewEmitter();
  for (int k = 0; k < 550; ++k) BlockOf(e, 128);  // 70,400 sparks
  memory().Fill(Next() + kVertexBufferBytes - kSparkVertexBytes, 0xEE, kSparkVertexBytes);
  const uint32_t end = Next() + kVertexBufferBytes;
  const uint32_t slack = memory().physical().SizeOf(Next()) - kVertexBufferBytes;
  ASSERT_GT(slack, 0u);
  AllSlices();
  EXPECT_NE(memory().Read<uint8_t>(end - kSparkVertexBytes), 0xEE);  // spark 69,999 written
  for (uint32_t i = 0; i < slack; ++i) ASSERT_EQ(memory().Read<uint8_t>(end + i), 0) << i;
}

TEST_F(SparkVerticesTest, NoLiveSparksWriteNothing) {
  BlockOf(NewEmitter(), 3);
  pool()->liveSparks = 0;
  memory().Fill(Next(), 0xEE, kSparkVertexBytes);
  AllSlices();
  EXPECT_EQ(memory().Read<uint8_t>(Next()), 0xEE);
}

}  // namespace
}  // namespace zt::guest::testing
