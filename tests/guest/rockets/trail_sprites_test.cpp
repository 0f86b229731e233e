// The trail sprites: set-up, the per-frame motion of trail points and
// sparkles, the seeded sparkle spawning with its room limit, and the point
// sprites written and drawn.
#include <cmath>
#include <vector>

#include "console/gfx/gfx.h"
#include "console/gfx/recorder.h"
#include "console/platform.h"
#include "game/guest/fireworks/rocket_pool.h"
#include "game/guest/fireworks/trail_sprites.h"
#include "game/guest/image_data.h"
#include "game/guest/render/render_services.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace fireworks;

constexpr uint32_t kDevice = 0x40004560u;
// One step of the generator the tests expect, in unsigned arithmetic that wraps modulo 2^32: a
// seed of 0 gives 99923 * 72649 = 7259306027, kept as 2964338731.
constexpr uint32_t NextSeed(uint32_t x) { return (x + 99923u) * 72649u; }

class TrailTest : public CoreTest {
 protected:
  // The device value goes in here because the draw test looks for it in the recorded calls. The
  // capacity of 8 bounds every index the tests pass to Point and Sparkle.
  TrailTest() {
    memory().View<render::RenderDevice>(image::Read(image::kRenderDeviceGlobal))->device = kDevice;
    list_ = RandomSpritesInit(ctx(), Block(sizeof(RandomSpriteList)), 8);
  }
  RandomSpriteList* List() const { return memory().View<RandomSpriteList>(list_); }
  TrailParticle* Point(int32_t i) const {
    return memory().View<TrailParticle>(List()->trailPoints + kTrailParticleSize * uint32_t(i));
  }
  TrailParticle* Sparkle(int32_t i) const {
    return memory().View<TrailParticle>(List()->sparkles + kTrailParticleSize * uint32_t(i));
  }
  // Appends straight to the list's memory, with no check against the capacity. The record is
  // cleared first, so a point starts at rest and keeps nothing from an earlier use of the slot.
  int32_t AddPoint(float life, float decay) {
    const int32_t i = List()->trailPointCount;
    List()->trailPointCount = i + 1;
    TrailParticle* p = Point(i);
    *p = TrailParticle{};
    p->position = {1.0f, 2.0f, 3.0f};
    p->life = life;
    p->decay = decay;
    for (int c = 0; c < 4; ++c) p->colour[c] = 0.5f;
    return i;
  }
  // The image entry holds the address of the seed, not the seed itself, hence a read followed by a
  // write.
  void SetSeed(uint32_t seed) { memory().Write<uint32_t>(image::Read(image::kGameRandomSeed), seed); }
  uint32_t Seed() const { return memory().Read<uint32_t>(image::Read(image::kGameRandomSeed)); }
  // The sparkles a trail point throws off for a draw x in a step dt.
  uint32_t SparklesFor(uint32_t x, float dt) const {
    // The fused form rounds once. The quotient below is cut to a whole number, so a last-bit
    // difference in the interval could change the count by one.
    const float interval = std::fma(float(x), image::Read(memory(), image::kSpawnIntervalScale),
                                    image::Read(memory(), image::kSpawnIntervalBase));
    return uint32_t(int32_t(dt * image::Read(memory(), image::kSpawnRate) / interval));
  }

  uint32_t list_ = 0;
};

TEST_F(TrailTest, InitMakesTwoArraysAndThreeBuffersAndResetEmpties) {
  EXPECT_NE(uint32_t(List()->trailPoints), 0u);
  EXPECT_NE(uint32_t(List()->sparkles), 0u);
  EXPECT_EQ(int32_t(List()->trailPointCapacity), 8);
  EXPECT_EQ(int32_t(List()->sparkleCapacity), 8);
  std::vector<std::vector<uint64_t>> creates;
  for (const auto& c : console::platform().gfx().Take()) {
    if (c.name == "GfxCreateBuffer") creates.push_back(c.ints);
  }
  // Each buffer is 320 bytes, which at the draw's 20-byte stride is 16 vertices: a full 8 points
  // plus a full 8 sparkles.
  EXPECT_EQ(creates, (std::vector<std::vector<uint64_t>>(3, {8 * 40, 0, 0})));
  AddPoint(1.0f, 1.0f);
  List()->sparkleCount = 2;
  List()->vertexCount = 3;
  RandomSpritesReset(ctx(), list_, 7.5f);
  EXPECT_EQ(int32_t(List()->trailPointCount), 0);
  EXPECT_EQ(int32_t(List()->sparkleCount), 0);
  EXPECT_EQ(int32_t(List()->vertexCount), 0);
  EXPECT_EQ(float(List()->lastTime), 7.5f);
}

TEST_F(TrailTest, PointsMoveUnderGravityAndDampingAndDieOnlyBelowZero) {
  AddPoint(0.5f, 1.0f);  // reaches exactly 0 at dt 0.5: survives
  AddPoint(0.4f, 1.0f);  // dies
  Point(0)->velocity = {2.0f, 0.0f, 0.0f};
  // The clock stands at 0 after set-up, so this call is a step of 0.5. Point 1 falls to 0.4 - 0.5
  // = -0.1 and is dropped, while point 0 ends at 0 and stays in slot 0.
  RandomSpritesUpdate(ctx(), list_, 0.5f);
  ASSERT_EQ(int32_t(List()->trailPointCount), 1);
  // Gravity joins the velocity before the damping factor is applied, and the position then moves
  // by the damped velocity. That is why g is multiplied by a in both y checks below.
  const float a = 1.0f - image::Read(memory(), image::kTrailDamping) * 0.5f;
  const float g = image::Read(memory(), image::kConstGravity) * 0.5f;
  EXPECT_EQ(float(Point(0)->life), 0.0f);
  EXPECT_FLOAT_EQ(float(Point(0)->velocity.x), 2.0f * a);
  EXPECT_FLOAT_EQ(float(Point(0)->velocity.y), g * a);
  EXPECT_FLOAT_EQ(float(Point(0)->position.x), 1.0f + 2.0f * a * 0.5f);
  EXPECT_FLOAT_EQ(float(Point(0)->position.y), 2.0f + g * a * 0.5f);

  // A clock that went back: nothing moves or ages.
  RandomSpritesUpdate(ctx(), list_, 0.25f);
  EXPECT_EQ(float(Point(0)->life), 0.0f);
  EXPECT_FLOAT_EQ(float(Point(0)->position.x), 1.0f + 2.0f * a * 0.5f);
  // The earlier time is still stored, so the next step is measured from 0.25 and not from 0.5.
  EXPECT_EQ(float(List()->lastTime), 0.25f);
}

TEST_F(TrailTest, LivingPointsThrowOffTheSeedsSparklesUpToTheFreeRoom) {
  const float dt = 1.0f / 15.0f;  // two to eight a step at 60 a second
  for (uint32_t seed : {3u, 1000u, 0xC0FFEEu}) {
    SCOPED_TRACE(seed);
    // Puts the clock back to 0 as well as emptying the arrays, so each seed gets the same step dt.
    RandomSpritesReset(ctx(), list_, 0.0f);
    AddPoint(1.0f, 0.1f);
    SetSeed(seed);
    RandomSpritesUpdate(ctx(), list_, dt);
    // The first draw decides the count, which is then capped at the 8 free slots.
    const uint32_t n = std::min<uint32_t>(SparklesFor(NextSeed(seed), dt), 8);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(uint32_t(List()->sparkleCount), n);
    // Each sparkle draws a direction (two steps) and a lifetime (one).
    uint32_t x = NextSeed(seed);
    // n is the capped count, so sparkles that found no room must not advance the seed. With n = 2
    // the seed ends seven steps on: one for the count and six for the sparkles.
    for (uint32_t k = 0; k < 3 * n; ++k) x = NextSeed(x);
    EXPECT_EQ(Seed(), x);
    const TrailParticle* s = Sparkle(0);
    EXPECT_EQ(float(s->colour[0]), 0.5f);
    EXPECT_GT(float(s->decay), 0.0f);
  }
  // The sparkles full: the count is still drawn, nothing else.
  RandomSpritesReset(ctx(), list_, 0.0f);
  AddPoint(1.0f, 0.1f);
  List()->sparkleCount = 8;
  // A long life keeps ageing from freeing a slot during the step, which would let a new sparkle
  // in.
  for (int32_t j = 0; j < 8; ++j) Sparkle(j)->life = 100.0f;
  SetSeed(9);
  RandomSpritesUpdate(ctx(), list_, dt);
  EXPECT_EQ(int32_t(List()->sparkleCount), 8);
  EXPECT_EQ(Seed(), NextSeed(9));
}

TEST_F(TrailTest, TheFillWritesPointsThenSparklesFadedByLifeAndTheDrawKeepsTheStream) {
  AddPoint(1.0f, 1.0f);
  List()->sparkleCount = 2;
  for (int32_t j = 0; j < 2; ++j) {
    *Sparkle(j) = TrailParticle{};
    for (int c = 0; c < 4; ++c) Sparkle(j)->colour[c] = 1.0f;
  }
  Sparkle(0)->life = 1.0f;
  Sparkle(1)->life = 0.0f;
  std::vector<int32_t> indices;
  for (int i = 0; i < 3; ++i) {
    RandomSpritesFill(ctx(), list_);
    indices.push_back(List()->bufferIndex);
  }
  // The index goes round the three buffers, so after the third fill it is back at 0, and that is
  // the buffer the draw must bind.
  EXPECT_EQ(indices, (std::vector<int32_t>{1, 2, 0}));
  EXPECT_EQ(int32_t(List()->vertexCount), 3);
  const uint32_t buffer = List()->vertexBuffers[0];
  const uint32_t base = console::GfxLockBufferRange(ctx(), buffer, 0, 0, 0);
  const SpriteVertex* v = memory().View<SpriteVertex>(base);
  // Only the trail point has a z of 3, the sparkles being cleared to 0, so this shows that points
  // come first.
  EXPECT_EQ(float(v[0].z), 3.0f);
  EXPECT_EQ(uint32_t(v[0].colour), 0x80808080u);
  EXPECT_EQ(float(v[0].size), image::Read(memory(), image::kTrailPointSize));
  EXPECT_EQ(uint32_t(v[1].colour), 0xFFFFFFFFu);
  EXPECT_EQ(float(v[1].size), 3.0f);
  // A sparkle with life 0 still takes a vertex, but every colour byte is 0 and its size falls from
  // 3 to 1.
  EXPECT_EQ(uint32_t(v[2].colour), 0u);
  EXPECT_EQ(float(v[2].size), 1.0f);
  console::GfxUnlockResource(ctx(), buffer);

  // Drops what the fills and the lock recorded, so that the two calls counted below come from the
  // draw alone.
  console::platform().gfx().Clear();
  DrawRandomSprites(ctx(), list_);
  const auto calls = console::platform().gfx().Take();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].ints, (std::vector<uint64_t>{kDevice, 0, buffer, 0, 20, 1}));
  EXPECT_EQ(calls[1].ints, (std::vector<uint64_t>{kDevice, 1, 0, 3}));

  RandomSpritesReset(ctx(), list_, 0.0f);
  DrawRandomSprites(ctx(), list_);
  // With no vertices the draw returns without even binding the stream.
  EXPECT_TRUE(console::platform().gfx().Take().empty());
}

}  // namespace
}  // namespace zt::guest::testing
