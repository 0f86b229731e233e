// The emission passes and the fill of the emitters' blocks; spawning a
// spark; and the spark shapes against fixed seeds.
#include <cmath>
#include <cstring>

#include "console/crt/runtime_library.h"
#include "game/guest/fireworks/emitter.h"
#include "game/guest/fireworks/spark_engine.h"
#include "game/guest/fireworks/spark_pool.h"
#include "game/guest/fireworks/spark_shapes.h"
#include "game/guest/image_data.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/fireworks/spark_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace fireworks;

// Drives spark emission directly in guest memory and checks what it leaves behind. Tests build an
// emitter and a running record with the fixture, then either call SparkEmitA on that one record or
// let RunEmittersA or RunEmittersB walk the pool. Results are read from the pool's counters, the
// blocks' counts and the record's finished flag. Random behaviour is pinned by setting the shared
// seed just before the call and comparing the state afterwards with the same number of NextSeed
// steps, so an added or dropped draw shows up as a mismatch.
class SparkEmissionTest : public SparkTest {
 protected:
  int32_t CountOf(uint32_t b) const { return block(b)->count; }
  uint32_t Current(uint32_t e) const { return emitter(e)->currentBlock; }
  uint32_t Vectors() { return Block(48); }
  // Vectors are 16 bytes apart with four floats each, so vector 1, lane 2 is read at byte 24.
  float Lane(uint32_t vectors, uint32_t vector, uint32_t lane) const {
    return memory().Read<float>(vectors + 16 * vector + 4 * lane);
  }
  float Length3(uint32_t vectors, uint32_t vector) const {
    float x = Lane(vectors, vector, 0), y = Lane(vectors, vector, 1), z = Lane(vectors, vector, 2);
    return std::sqrt(x * x + y * y + z * z);
  }
  uint32_t Identity() {
    uint32_t m = Block(64);
    // Only the diagonal is written, at bytes 0, 20, 40 and 60; the other twelve floats must
    // already be zero in the memory Block returns.
    for (uint32_t i = 0; i < 4; ++i) memory().Write<float>(m + 20 * i, 1.0f);
    return m;
  }
  uint32_t Seeds(uint32_t from, int steps) const {
    for (int i = 0; i < steps; ++i) from = NextSeed(from);
    return from;
  }
};

// Each burst adds 300 sparks. The first splits into 128 + 128 + 44; the second tops up the 44 with
// 84, then needs a full block and one of 88, since 84 + 128 + 88 = 300.
TEST_F(SparkEmissionTest, ABurstFillsBlocksOf128AndThenItsCurrentBlockFirst) {
  uint32_t e = NewBallEmitter(300);
  SparkEmitA(ctx(), pool_address(), Start(e, kEmitBurst), 0.1f);
  ASSERT_EQ(int32_t(pool()->usedBlocks), 3);
  EXPECT_EQ(CountOf(pool()->blockTable[0]), 128);
  EXPECT_EQ(CountOf(pool()->blockTable[1]), 128);
  EXPECT_EQ(CountOf(pool()->blockTable[2]), 44);
  EXPECT_EQ(Current(e), uint32_t(pool()->blockTable[2]));
  EXPECT_EQ(int32_t(emitter(e)->refCount), 4);  // the record and three blocks
  SparkEmitA(ctx(), pool_address(), Start(e, kEmitBurst), 0.1f);
  EXPECT_EQ(CountOf(pool()->blockTable[2]), 128);
  EXPECT_EQ(CountOf(pool()->blockTable[3]), 128);
  EXPECT_EQ(CountOf(pool()->blockTable[4]), 88);
  EXPECT_EQ(int32_t(pool()->liveSparks), 600);
}

TEST_F(SparkEmissionTest, TheCapStopsTheFillAndHoldsBackABurstThatMeetsIt) {
  uint32_t e = NewBallEmitter(50);
  // The live count is set by hand to 10 below the cap of 70000, so a burst of 50 places only 10
  // sparks yet still counts as finished.
  pool()->liveSparks = 69990;
  uint32_t r = Start(e, kEmitBurst);
  SparkEmitA(ctx(), pool_address(), r, 0.1f);
  EXPECT_EQ(int32_t(pool()->liveSparks), 70000);
  EXPECT_EQ(CountOf(pool()->blockTable[0]), 10);
  EXPECT_EQ(record(r)->finished, 1);

  // With the cap already reached, this burst can place nothing. It must keep its record and stay
  // unfinished so that it can fire later, and it must not take a block: the one in use is from the
  // first burst.
  uint32_t waiting = Start(e, kEmitBurst);
  RunEmittersA(ctx(), pool_address(), 0.1f);
  EXPECT_EQ(int32_t(pool()->activeEmitters), 1);  // the finished one went back, the waiting one stays
  EXPECT_EQ(uint32_t(pool()->activeEmitterTable[0]), waiting);
  EXPECT_EQ(record(waiting)->finished, 0);
  EXPECT_EQ(int32_t(pool()->usedBlocks), 1);
}

TEST_F(SparkEmissionTest, ModesBurstOnceEmitAtARateOrWaitAndThenBurst) {
  // A delayed burst of duration 0 turns into a burst, then bursts.
  uint32_t delayed = NewBallEmitter(5);
  Start(delayed, kEmitDelayed, 0.0f);
  // The first pass only changes the mode and emits nothing. The second emits the five sparks and
  // gives the record back in the same pass.
  RunEmittersA(ctx(), pool_address(), 0.1f);
  EXPECT_EQ(int32_t(pool()->liveSparks), 0);
  EXPECT_EQ(int32_t(record(pool()->activeEmitterTable[0])->emitMode), kEmitBurst);
  RunEmittersA(ctx(), pool_address(), 0.1f);
  EXPECT_EQ(int32_t(pool()->liveSparks), 5);
  EXPECT_EQ(int32_t(pool()->activeEmitters), 0);

  // 30 a second at 1/60 s: the half spark is one when the draw is below it.
  struct Case {
    uint32_t seed;
    int32_t sparks;
  };
  for (const Case c : {Case{0x12345678u, -1}, Case{0x9ABCDEF0u, -1}, Case{0x0BADF00Du, -1}}) {
    // The expected count comes from the first draw after the seed, scaled to 0..1. Seed 0x12345678
    // steps to about 0.84, which is not below 0.5, so no spark is due.
    const int32_t expected = float(NextSeed(c.seed)) * 0x1p-32f < 0.5f ? 1 : 0;
    SCOPED_TRACE(c.seed);
    ResetParticleSystem(ctx(), pool_address(), 0.0f);
    uint32_t r = Start(NewBallEmitter(30), kEmitContinuous, 1.0f);
    // Seeded after the emitter and record are built, so that the draw predicted above is the first
    // one the emission makes.
    SetSeed(c.seed);
    SparkEmitA(ctx(), pool_address(), r, 1.0f / 60.0f);
    EXPECT_EQ(int32_t(pool()->liveSparks), expected);
    EXPECT_EQ(record(r)->finished, 0);
    EXPECT_EQ(float(record(r)->runTime), 1.0f / 60.0f);
  }

  // Nothing to emit: the burst still ends.
  ResetParticleSystem(ctx(), pool_address(), 0.0f);
  uint32_t r = Start(NewBallEmitter(0), kEmitBurst);
  SparkEmitA(ctx(), pool_address(), r, 0.1f);
  EXPECT_EQ(record(r)->finished, 1);
  EXPECT_EQ(int32_t(pool()->usedBlocks), 0);
}

TEST_F(SparkEmissionTest, NoSparksWithoutAShapeAndNoneIntoABlockThatIsNoLongerTheEmitters) {
  uint32_t shapeless = NewEmitter();
  emitter(shapeless)->amount = 10;
  SparkEmitA(ctx(), pool_address(), Start(shapeless, kEmitBurst), 0.1f);
  EXPECT_EQ(int32_t(pool()->liveSparks), 0);

  uint32_t e = NewBallEmitter(5);
  // The reset drops the references held by records and blocks. Without this extra holder the
  // emitter's count would reach zero and it would be freed before its second burst.
  uint32_t keep = Block(4);
  EmitterRefInit(ctx(), keep, e);  // survives the reset
  SparkEmitA(ctx(), pool_address(), Start(e, kEmitBurst), 0.1f);
  const uint32_t stale = Current(e);
  ResetParticleSystem(ctx(), pool_address(), 0.0f);
  uint32_t other = NewBallEmitter(7);
  SparkEmitA(ctx(), pool_address(), Start(other, kEmitBurst), 0.1f);
  ASSERT_EQ(Current(other), stale);  // the first block again, now another's
  // The emitter's old block address now has another owner. The fill has to compare owners before
  // reusing it, or these five sparks would join the other emitter's seven.
  SparkEmitA(ctx(), pool_address(), Start(e, kEmitBurst), 0.1f);
  EXPECT_EQ(CountOf(stale), 7);
  EXPECT_NE(Current(e), stale);
  EXPECT_EQ(CountOf(Current(e)), 5);
}

TEST_F(SparkEmissionTest, EveryTrailSparkEmitsTheChildForOneStep) {
  uint32_t child = NewBallEmitter(0);
  uint32_t trail = NewEmitter();
  EmitterSetLinks(ctx(), trail, child, 0);
  uint32_t b = BlockOf(trail, 3);
  for (int i = 0; i < 3; ++i) block(b)->sparks[i].position[0] = float(i);
  std::vector<float> positions;
  // The hook reads the guest call's arguments from registers: r3 the pool, r4 the trail record, f1
  // the time step. The position is copied out here because the record is only known to be filled
  // in during the call.
  Record(image::kSparkEmitB, [&](rex::PPCContext& c) {
    EXPECT_EQ(uint32_t(c.r[3]), pool_address());
    const ActiveEmitter* t = memory().View<ActiveEmitter>(uint32_t(c.r[4]));
    EXPECT_EQ(uint32_t(t->emitter), child);
    EXPECT_EQ(int32_t(t->emitMode), kEmitTrail);
    EXPECT_EQ(uint32_t(t->sparkColour), 0xFF808080u);  // no keys: unchanged
    EXPECT_EQ(c.f[1], 0.25);
    positions.push_back(t->emitPosition.v[0]);
  });
  // Taken after the link is set, so the link's own reference is part of the baseline and only
  // references left behind by the trail records would change it.
  const int32_t child_count = emitter(child)->refCount;
  RunEmittersB(ctx(), pool_address(), 0.25f);
  EXPECT_EQ(positions, (std::vector<float>{0, 1, 2}));
  EXPECT_EQ(int32_t(emitter(child)->refCount), child_count);  // each trail record's reference dropped
}

TEST_F(SparkEmissionTest, ASparkTakesTheShapeDrawsThenItsLifeThenItsAngle) {
  uint32_t e = NewBallEmitter(1, 2.0f);
  // Equal limits make the life independent of its draw: 4 seconds gives a rate of 1 / 4 = 0.25.
  // The draw is still made, and the count of five below includes it.
  emitter(e)->lifeMin = 4.0f;
  emitter(e)->lifeMax = 4.0f;
  emitter(e)->velocityShare = 0.5f;
  emitter(e)->gravity = -3.0f;
  uint32_t r = Start(e, kEmitBurst);
  record(r)->emitPosition.v[0] = 10.0f;
  record(r)->emitVelocity.v[1] = 8.0f;
  record(r)->sparkColour = 0x01020304u;
  uint32_t b = TakeSparkBlock(ctx(), pool_address());
  // A marker in the unused bytes shows that spawning writes its fields one by one and does not
  // clear the whole spark.
  std::memset(block(b)->sparks[0].unused52, 0xCD, 12);
  SetSeed(77);
  SpawnSparks(ctx(), r, b);
  const Spark& s = block(b)->sparks[0];
  EXPECT_EQ(Seed(), Seeds(77, 5));  // ball: 1 + 2, then life and angle
  EXPECT_EQ(float(s.life), 1.0f);
  EXPECT_EQ(float(s.lifeRate), 0.25f);  // lifeMin = lifeMax
  EXPECT_EQ(float(s.angle), image::Read(memory(), image::kSparkAngleScale) * float(Seeds(77, 5)));
  EXPECT_EQ(float(s.acceleration[1]), -3.0f);
  EXPECT_EQ(uint32_t(s.colour), 0x01020304u);
  EXPECT_EQ(s.unused52[0], 0xCD);
  // Zero spread: the speed along the random direction, plus half the emission's velocity.
  const float vx = s.velocity[0], vy = float(s.velocity[1]) - 4.0f, vz = s.velocity[2];
  EXPECT_NEAR(std::sqrt(vx * vx + vy * vy + vz * vz), 2.0f, 0.02f);
  EXPECT_NEAR(float(s.position[0]), 10.0f, 0.0f);
}

TEST_F(SparkEmissionTest, ShapesPlaceSparksByTheirOwnRules) {
  uint32_t out = Vectors();
  // Points: the model's points in turn, scaled and turned, back to point 0.
  uint32_t model = Block(48);
  uint32_t points = Block(36);
  memory().Write<uint32_t>(model, 3);
  memory().Write<uint32_t>(model + kModelPoints, points);
  for (uint32_t i = 0; i < 9; ++i) memory().Write<float>(points + 4 * i, float(i));
  uint32_t p = SparkShapePointsInit(ctx(), Block(sizeof(SparkShapePoints)), model, Identity(), 2.0f);
  // Point i holds (3i, 3i + 1, 3i + 2), and the scale of 2 doubles it: point 2 gives x = 12 and z
  // = 16. Five calls over three points show the index wrapping after the last one.
  for (int i : {0, 1, 2, 0, 1}) {
    rex::CallVirtual(ctx(), p, kShapeGenerateSlot, out, out + 16, out + 32);
    EXPECT_EQ(Lane(out, 1, 0), 6.0f * float(i));
    EXPECT_EQ(Lane(out, 1, 2), 6.0f * float(i) + 4.0f);
    EXPECT_LT(int32_t(memory().View<SparkShapePoints>(p)->nextPoint), 3);
  }
  // The count is changed in the model after the shape was built and still takes effect, so the
  // shape reads it on each call.
  memory().Write<uint32_t>(model, 0);  // no points: still sparks, no division
  rex::CallVirtual(ctx(), p, kShapeGenerateSlot, out, out + 16, out + 32);
  EXPECT_EQ(Length3(out, 1), 0.0f);

  // The ray ring: consecutive rays, ray N + 1 where ray 1 was.
  uint32_t ring = SparkShapeCircleInit(ctx(), Block(sizeof(SparkShapeCircle)), Identity(), 3.0f, 0.0f, 0.0f, 4);
  float first_x = 0;
  for (int k = 0; k < 6; ++k) {
    // The same seed before each call leaves the ray index as the only difference between calls.
    // With four rays, call 5 must repeat call 1 exactly. Both draws are made even though the
    // spreads are zero.
    SetSeed(5);
    rex::CallVirtual(ctx(), ring, kShapeGenerateSlot, out, out + 16, out + 32);
    EXPECT_EQ(Seed(), Seeds(5, 2));
    EXPECT_NEAR(Length3(out, 1), 3.0f, 1e-5f);
    if (k == 1) first_x = Lane(out, 1, 0);
    if (k == 5) {
      EXPECT_EQ(Lane(out, 1, 0), first_x);
    }
  }
  EXPECT_NEAR(first_x, 3.0f, 1e-5f);

  // The rotated shape: a unit direction at the speed, pulled back along a second turn.
  image::Lay(memory(), image::kRotatedSpread, 0.0f);
  uint32_t rotated = SparkShapeRingInit(ctx(), Block(sizeof(SparkShapeRing)), 0.5f, 2.0f, 0.0f);
  SetSeed(9);
  rex::CallVirtual(ctx(), rotated, kShapeGenerateSlot, out, out + 16, out + 32);
  EXPECT_EQ(Seed(), Seeds(9, 5));
  EXPECT_NEAR(Length3(out, 1), 2.0f, 1e-5f);
  for (uint32_t lane = 0; lane < 3; ++lane) EXPECT_NEAR(Lane(out, 2, lane), -0.25f * Lane(out, 1, lane), 1e-6f);
  EXPECT_EQ(Length3(out, 0), 0.0f);

  // The shell: an offset at the radius, a velocity at the speed, four draws.
  uint32_t shell = SparkShapeShellInit(ctx(), Block(sizeof(SparkShapeShell)), 5.0f, 1.5f);
  SetSeed(11);
  rex::CallVirtual(ctx(), shell, kShapeGenerateSlot, out, out + 16, out + 32);
  EXPECT_EQ(Seed(), Seeds(11, 4));
  EXPECT_NEAR(Length3(out, 0), 5.0f, 0.1f);
  EXPECT_NEAR(Length3(out, 1), 1.5f, 0.03f);
  // The rotated shape left a non-zero pull in this same output vector, so a zero here means the
  // shell writes it and does not merely leave it alone.
  EXPECT_EQ(Length3(out, 2), 0.0f);

  // Destroying sets the base class and frees the shape.
  EXPECT_EQ(SparkShapeDestroy(ctx(), shell, 0), shell);
  EXPECT_EQ(memory().Read<uint32_t>(shell), image::Read(image::kSparkShapeBaseClassTable));
}

}  // namespace
}  // namespace zt::guest::testing
