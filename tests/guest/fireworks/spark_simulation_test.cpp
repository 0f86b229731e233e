// The block pass: one semi-implicit step per spark, removal of dead sparks
// by the block's last one, the child emissions of dying sparks, giving back
// empty blocks, and the particle update's step time.
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "game/guest/fireworks/emitter.h"
#include "game/guest/fireworks/spark_engine.h"
#include "game/guest/fireworks/spark_pool.h"
#include "game/guest/image_data.h"
#include "tests/guest/fireworks/spark_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace fireworks;

class SparkSimulationTest : public SparkTest {
 protected:
  // Colour bytes that unpack to themselves and pack from whole numbers.
  void ExactColours() {
    const image::Float* scale[] = {&image::kColourUnpackScaleX, &image::kColourUnpackScaleY,
                                   &image::kColourUnpackScaleZ, &image::kColourUnpackScaleW};
    const image::Float* bias[] = {&image::kColourUnpackBiasX, &image::kColourUnpackBiasY,
                                  &image::kColourUnpackBiasZ, &image::kColourUnpackBiasW};
    const image::Float* pack[] = {&image::kColourPackScaleX, &image::kColourPackScaleY,
                                  &image::kColourPackScaleZ, &image::kColourPackScaleW};
    for (int i = 0; i < 4; ++i) {
      image::Lay(memory(), *scale[i], 0x1p23f);
      image::Lay(memory(), *bias[i], -0x1p23f);
      image::Lay(memory(), *pack[i], -0x1p-22f);
    }
  }
  Spark& SparkAt(uint32_t b, int32_t i) { return block(b)->sparks[i]; }
};

TEST_F(SparkSimulationTest, OneStepIsSemiImplicitWithDragAndSpin) {
  uint32_t e = NewEmitter();
  emitter(e)->drag = 0.5f;
  emitter(e)->spinRate = 2.0f;
  uint32_t b = BlockOf(e, 1);
  Spark& s = SparkAt(b, 0);
  const float p[3] = {1, 1, 1}, v[3] = {2, -4, 8}, a[3] = {4, 8, -16};
  for (int i = 0; i < 3; ++i) {
    s.position[i] = p[i];
    s.velocity[i] = v[i];
    s.acceleration[i] = a[i];
  }
  s.angle = 0.25f;
  s.colour = 0x12345678u;
  std::memset(s.unused52, 0xAB, sizeof(s.unused52));
  SparkBlockStep(ctx(), pool_address(), b, 0.5f);
  // v' = (v + dt a) x (1 - dt drag) = (4, 0, 0) x 0.75; p' = p + dt v'.
  EXPECT_EQ(float(s.velocity[0]), 3.0f);
  EXPECT_EQ(float(s.velocity[1]), 0.0f);
  EXPECT_EQ(float(s.velocity[2]), 0.0f);
  EXPECT_EQ(float(s.position[0]), 2.5f);
  EXPECT_EQ(float(s.position[1]), 1.0f);
  EXPECT_EQ(float(s.life), 0.5f);
  EXPECT_EQ(float(s.angle), 1.25f);
  EXPECT_EQ(float(s.lifeRate), 1.0f);
  EXPECT_EQ(float(s.acceleration[2]), -16.0f);
  EXPECT_EQ(uint32_t(s.colour), 0x12345678u);
  EXPECT_EQ(s.unused52[11], 0xAB);
}

TEST_F(SparkSimulationTest, ASparkDiesOnlyBelowZeroAndTheLastTakesItsPlace) {
  struct Case {
    float dt;
    int32_t left;
  };
  for (const Case c : {Case{0.02f, 0}, Case{0.01f, 1}}) {
    SCOPED_TRACE(c.dt);
    ResetParticleSystem(ctx(), pool_address(), 0.0f);
    uint32_t b = BlockOf(NewEmitter(), 1, 0.01f);
    SparkBlockStep(ctx(), pool_address(), b, c.dt);
    EXPECT_EQ(int32_t(block(b)->count), c.left);
    EXPECT_EQ(int32_t(pool()->liveSparks), c.left);
    if (c.left == 1) {
      EXPECT_EQ(float(SparkAt(b, 0).life), 0.0f);
    }
  }

  // dead, A, dead, dead, B: every survivor is stepped once and packed.
  ResetParticleSystem(ctx(), pool_address(), 0.0f);
  uint32_t b = BlockOf(NewEmitter(), 5, 0.001f);
  SparkAt(b, 1).life = 1.0f;
  SparkAt(b, 1).position[0] = 10.0f;
  SparkAt(b, 4).life = 1.0f;
  SparkAt(b, 4).position[0] = 20.0f;
  for (int i = 0; i < 5; ++i) SparkAt(b, i).velocity[0] = 2.0f;
  SparkBlockStep(ctx(), pool_address(), b, 0.5f);
  ASSERT_EQ(int32_t(block(b)->count), 2);
  EXPECT_EQ(int32_t(pool()->liveSparks), 2);
  EXPECT_EQ(float(SparkAt(b, 0).position[0]), 21.0f);  // B, moved into the first hole
  EXPECT_EQ(float(SparkAt(b, 1).position[0]), 11.0f);  // A
}

TEST_F(SparkSimulationTest, EmptyBlocksGoBackOnTheNextPassAndTheMovedBlockIsVisited) {
  uint32_t plain = NewEmitter();
  uint32_t dying = BlockOf(plain, 1, 0.001f);
  uint32_t middle = BlockOf(plain, 0);
  uint32_t last = BlockOf(plain, 2);
  emitter(plain)->currentBlock = middle;
  UpdateSparkBlocks(ctx(), pool_address(), 0.5f);
  // The empty middle block went back; the last block took its place and was stepped.
  EXPECT_EQ(int32_t(pool()->usedBlocks), 2);
  EXPECT_EQ(uint32_t(pool()->blockTable[1]), last);
  EXPECT_EQ(float(SparkAt(last, 0).life), 0.5f);
  EXPECT_EQ(uint32_t(emitter(plain)->currentBlock), 0u);
  EXPECT_EQ(int32_t(block(dying)->count), 0);  // emptied in this pass, still in use
  UpdateSparkBlocks(ctx(), pool_address(), 0.1f);
  EXPECT_EQ(int32_t(pool()->usedBlocks), 1);
  EXPECT_EQ(uint32_t(pool()->blockTable[0]), last);
}

TEST_F(SparkSimulationTest, ADyingSparkOfABurstingEmitterStartsItsNext) {
  ExactColours();
  uint32_t next = NewEmitter();
  uint32_t e = NewEmitter();
  EmitterSetLinks(ctx(), e, 0, next);
  emitter(e)->flags = 3;  // bit 1 chooses the bursting step, bit 0 plays no part
  uint32_t value = Block(16);
  const float tint[4] = {1.0f, 0.5f, 2.0f, 0.0f};
  for (uint32_t i = 0; i < 4; ++i) memory().Write<float>(value + 4 * i, tint[i]);
  EmitterAddKey(ctx(), e + kKeyListOffset, value, 1.0f);
  uint32_t b = BlockOf(e, 2, 0.001f);
  SparkAt(b, 0).colour = 0xFF808080u;
  SparkAt(b, 0).position[0] = 4.0f;
  SparkAt(b, 0).velocity[0] = 2.0f;
  SparkAt(b, 1).life = 1.0f;
  UpdateSparkBlocks(ctx(), pool_address(), 0.5f);
  EXPECT_EQ(int32_t(block(b)->count), 1);
  ASSERT_EQ(int32_t(pool()->activeEmitters), 1);
  const ActiveEmitter* a = record(pool()->activeEmitterTable[0]);
  EXPECT_EQ(uint32_t(a->emitter), next);
  EXPECT_EQ(int32_t(a->emitMode), 0);
  EXPECT_EQ(float(a->emitPosition.v[0]), 5.0f);
  EXPECT_EQ(float(a->emitVelocity.v[0]), 2.0f);
  // Red x 1, green x 0.5, blue x 2 saturates, alpha x 0 gives 0.
  EXPECT_EQ(uint32_t(a->sparkColour), 0x008040FFu);
}

TEST_F(SparkSimulationTest, PackedColourLanesSaturate) {
  ExactColours();
  const SparkConstants k = SparkConstants::Load(memory());
  struct Case {
    std::array<float, 4> tint;
    uint32_t colour, packed;
  };
  const Case cases[] = {
      {{1, 1, 1, 1}, 0x11223344u, 0x11223344u},
      {{-1, 0.5f, 1.5f, 1}, 0xFF102030u, 0xFF001048u},
      {{1, 1, 1, std::numeric_limits<float>::quiet_NaN()}, 0x80102030u, 0x00102030u},
      {{1, 1, 1, 300}, 0x02102030u, 0xFF102030u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    EXPECT_EQ(TintColour(c.colour, c.tint, k), c.packed);
  }
  // An emitter without keys leaves the colour as it was.
  EXPECT_EQ(TintColour(0xA1B2C3D4u, KeyListValue(emitter(NewEmitter())->keys, 0.5f, 1.0f), k), 0xA1B2C3D4u);
}

TEST_F(SparkSimulationTest, NoChildWhenEveryRecordRunsButTheSparkStillEnds) {
  uint32_t e = NewEmitter();
  EmitterSetLinks(ctx(), e, 0, NewEmitter());
  while (TakeActiveEmitter(ctx(), pool_address()) != 0) {
  }
  uint32_t b = BlockOf(e, 1, 0.001f);
  ChildBurstBlockUpdate(ctx(), pool_address(), b, 0.5f);
  EXPECT_EQ(int32_t(block(b)->count), 0);
  EXPECT_EQ(int32_t(pool()->liveSparks), 0);
}

TEST_F(SparkSimulationTest, TheUpdateStepsByTheScaledClockWithAFloor) {
  struct Case {
    float previous, clock, scale;
    float life_after;
  };
  const Case cases[] = {
      {1.0f, 1.5f, 1.0f, 0.5f},   // half a second
      {1.0f, 1.5f, 0.5f, 0.75f},  // at half speed
      {2.0f, 1.0f, 1.0f, 1.0f},   // backwards: the floor, no step
      {1.0f, 1.0f, 1.0f, 1.0f},   // the same clock
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock - c.previous);
    ResetParticleSystem(ctx(), pool_address(), c.previous);
    pool()->timeScale = c.scale;
    pool()->clock = c.clock;
    uint32_t b = BlockOf(NewEmitter(), 1);
    ParticleSystemUpdate(ctx(), pool_address());
    EXPECT_EQ(float(SparkAt(b, 0).life), c.life_after);
    EXPECT_EQ(float(pool()->previousClock), c.clock);
  }
}

// The block pass split into the jobs' shares, the shares run on 1, 2 and 4
// threads, against the walk block by block: blocks given back, sparks
// removed, child bursts taking the last free running emitters in the same
// frame.
class SparkBlockPassTest : public SparkSimulationTest {
 protected:
  // The test's blocks: the first of the array, as a fresh pool hands them out.
  static constexpr int kBlocks = 60;
  // Console memory the pass may change: the pool, the test's blocks, every
  // running emitter and the emitters.
  std::vector<std::vector<uint8_t>> Snapshot() const {
    std::vector<std::vector<uint8_t>> out;
    auto take = [&](uint32_t address, uint32_t size) {
      std::vector<uint8_t>& bytes = out.emplace_back(size);
      memory().ReadBytes(address, bytes.data(), size);
    };
    take(pool_address(), sizeof(ParticleSystem));
    take(pool()->blockArray, kBlocks * sizeof(SparkBlock));
    take(pool()->activeEmitterArray, kActiveEmitterCount * sizeof(ActiveEmitter));
    for (uint32_t e : emitters_) take(e, kEmitterSize);
    return out;
  }
  void Restore(const std::vector<std::vector<uint8_t>>& snapshot) {
    const uint32_t blocks = pool()->blockArray, records = pool()->activeEmitterArray;
    memory().WriteBytes(pool_address(), snapshot[0].data(), uint32_t(snapshot[0].size()));
    memory().WriteBytes(blocks, snapshot[1].data(), uint32_t(snapshot[1].size()));
    memory().WriteBytes(records, snapshot[2].data(), uint32_t(snapshot[2].size()));
    for (size_t i = 0; i < emitters_.size(); ++i) memory().WriteBytes(emitters_[i], snapshot[3 + i].data(), kEmitterSize);
  }
  // The walk: each block in table order stepped, an empty one given back
  // and the block moved into its place visited next.
  void Walk(float dt) {
    for (int32_t i = 0; i < pool()->usedBlocks;) {
      const uint32_t b = pool()->blockTable[i];
      if (block(b)->count <= 0) {
        GiveBackSparkBlock(ctx(), pool_address(), b);
        continue;
      }
      if ((emitter(block(b)->owner)->flags & kEmitterHasNext) != 0) {
        ChildBurstBlockUpdate(ctx(), pool_address(), b, dt);
      } else {
        SparkBlockStep(ctx(), pool_address(), b, dt);
      }
      ++i;
    }
  }
  void SharedPass(int threads, float dt) {
    SparkBlockPass pass;
    pass.Prepare(ctx(), pool_address(), dt);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
      running.emplace_back([&, t] {
        for (uint32_t job = uint32_t(t); job < kSparkJobs; job += uint32_t(threads)) pass.StepShare(memory(), job);
      });
    }
    for (std::thread& t : running) t.join();
    pass.Finish(ctx(), pool_address());
  }
  std::vector<uint32_t> emitters_;
};

TEST_F(SparkBlockPassTest, TheSharesOnOneTwoOrFourThreadsLeaveWhatTheWalkLeaves) {
  ExactColours();
  // Two plain emitters and two whose dying sparks start their next.
  for (int i = 0; i < 6; ++i) emitters_.push_back(NewEmitter());
  emitter(emitters_[0])->drag = 0.5f;
  emitter(emitters_[1])->spinRate = 2.0f;
  uint32_t value = Block(16);
  for (uint32_t i = 0; i < 4; ++i) memory().Write<float>(value + 4 * i, 0.5f + 0.25f * float(i));
  for (int i : {2, 3}) {
    EmitterSetLinks(ctx(), emitters_[i], 0, emitters_[i + 2]);
    emitter(emitters_[i])->flags = kEmitterHasNext;
    EmitterAddKey(ctx(), emitters_[i] + kKeyListOffset, value, 1.0f);
  }
  // Blocks full and partly full, empty ones among them and at the end;
  // about one spark in ten dies in a step.
  uint32_t seed = 99;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  uint32_t empty = 0;
  for (int k = 0; k < kBlocks; ++k) {
    const int32_t count = k % 9 == 4 || k == kBlocks - 1 ? 0 : k % 5 == 0 ? int32_t(next() % 128) + 1 : 128;
    const uint32_t b = BlockOf(emitters_[next() % 4], count);
    ASSERT_EQ(b, pool()->blockArray + uint32_t(k) * sizeof(SparkBlock));
    if (count == 0) empty = b;
    for (int32_t i = 0; i < count; ++i) {
      Spark& s = SparkAt(b, i);
      s.life = k == 31 ? 0.05f : float(next() % 1000) * 0.001f;  // block 31 empties at once
      s.position[0] = float(k);
      s.position[1] = float(i);
      s.velocity[2] = float(next() % 64);
      s.colour = next();
    }
  }
  emitter(emitters_[0])->currentBlock = empty;
  // Twelve running emitters left for the bursts, which want more.
  for (uint32_t n = 0; n < kActiveEmitterCount - 12; ++n) TakeActiveEmitter(ctx(), pool_address());

  const auto before = Snapshot();
  for (int frame = 0; frame < 2; ++frame) Walk(0.1f);
  const auto walked = Snapshot();
  ASSERT_EQ(int32_t(pool()->activeEmitters), int32_t(kActiveEmitterCount));
  ASSERT_LT(int32_t(pool()->usedBlocks), kBlocks);
  for (int threads : {1, 2, 4}) {
    SCOPED_TRACE(threads);
    Restore(before);
    for (int frame = 0; frame < 2; ++frame) SharedPass(threads, 0.1f);
    const auto shared = Snapshot();
    for (size_t i = 0; i < walked.size(); ++i) EXPECT_TRUE(shared[i] == walked[i]) << "region " << i;
  }
}

}  // namespace
}  // namespace zt::guest::testing
