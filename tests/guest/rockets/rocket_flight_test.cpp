// The flight callbacks (beat-pulsed point size, trail particles drawn from
// the shared random word, the glint) and the helpers they and the bursts
// share: the random unit vector, the record take, the four-lane sines and
// the rotation of three angles.
#include <cmath>
#include <vector>

#include "console/crt/runtime_library.h"
#include "game/guest/core/game.h"
#include "game/guest/core/progress.h"
#include "game/guest/fireworks/fireworks_services.h"
#include "game/guest/fireworks/flying_rocket.h"
#include "game/guest/fireworks/rocket_flight.h"
#include "game/guest/fireworks/trail_sprites.h"
#include "game/guest/gameplay/play_geometry.h"
#include "game/guest/image_data.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace fireworks;

// Unsigned arithmetic wraps modulo 2^32 here, and that wrap is part of the sequence: from 0 the
// next word is 2964338731, which is 99923 * 72649 less 2^32. The tests replay this step to predict
// the word a flight leaves behind.
constexpr uint32_t NextSeed(uint32_t x) { return (x + 99923u) * 72649u; }

// A single rocket and a 64-record particle list are laid out by hand in guest memory, and the
// glint entry is swapped for a recorder. A test sets the random word, flies the rocket once, then
// reads back the list, the rocket and the word.
class FlightTest : public CoreTest {
 protected:
  FlightTest() {
    list_ = Block(sizeof(RandomSpriteList));
    records_ = Block(kTrailParticleSize * 64);
    auto* l = memory().View<RandomSpriteList>(list_);
    l->trailPoints = records_;
    // The capacity has to match the 64 records allocated above, because a take is bounded by this
    // number alone.
    l->trailPointCapacity = 64;
    memory().View<core::Game>(game())->randomSprites = list_;
    rocket_ = Block(sizeof(FlyingRocket));
    FlyingRocket* r = Rocket();
    r->position = {1.0f, 2.0f, 3.0f};
    // Motion purely along z keeps the carried share of the velocity in one lane, so the tests can
    // subtract it from z and leave x and y to the spread.
    r->velocity = {0.0f, 0.0f, 2.0f};
    // Four different values, 0.25 to 1.0, so that a swapped or repeated colour lane shows up.
    for (int i = 0; i < 4; ++i) r->colourStart[i] = 0.25f * float(i + 1);
    Record(image::kSceneQueueRocketPointEntry, [this](rex::PPCContext& c) {
      glints.push_back({uint32_t(c.r[4]), uint32_t(c.r[5]), float(c.f[1]), uint32_t(c.r[6])});
    });
    image::Lay(memory(), image::kTrailGlintThreshold, 0.0f);  // no glint unless a test asks
  }
  FlyingRocket* Rocket() const { return memory().View<FlyingRocket>(rocket_); }
  TrailParticle* Particle(uint32_t i) const {
    return memory().View<TrailParticle>(records_ + kTrailParticleSize * i);
  }
  int32_t Particles() const { return memory().View<RandomSpriteList>(list_)->trailPointCount; }
  // Each draw advances this shared word, so comparing its final value with a replay checks how
  // many draws a flight made.
  void SetSeed(uint32_t seed) { memory().Write<uint32_t>(image::Read(image::kGameRandomSeed), seed); }
  uint32_t Seed() const { return memory().Read<uint32_t>(image::Read(image::kGameRandomSeed)); }
  // The callback is reached through its guest entry address, the way a rocket's stored callback
  // is, and not by a direct C++ call.
  void Fly(bool curved, float step) {
    rex::Call<void>(ctx(), image::Read(curved ? image::kRocketFlightCurvedEntry : image::kRocketFlightStraightEntry),
                    rocket_, step);
  }

  struct Glint {
    uint32_t kind, position;
    float value;
    uint32_t count;
  };
  std::vector<Glint> glints;
  uint32_t list_ = 0, records_ = 0, rocket_ = 0;
};

// The straight callback's draws: one for the count, then per particle its
// lifetime and the next count, then the glint's.
struct Draws {
  uint32_t particles, seed;
};
// Replays the emission loop without touching guest memory. The wanted count is drawn again after
// each particle, so the loop stops once the number emitted reaches the latest count, not the first
// one. With an amount of 2.5 a draw of 0.5 asks for 5 and a draw near 1 asks for 2, so at least
// two particles are shed.
Draws StraightDraws(uint32_t seed, float amount) {
  auto unit = [](uint32_t x) { return float(x) * 0x1p-32f; };
  // The quotient is truncated as a 64-bit integer and then cut to 32 bits, because a tiny draw can
  // push it past the 32-bit range. For example 2.5 / 0.4 = 6.25 gives 6.
  auto count = [&](float u) { return uint32_t(uint64_t(int64_t(std::trunc(amount / u)))); };
  seed = NextSeed(seed);
  uint32_t n = count(unit(seed)), emitted = 0;
  while (emitted < n) {
    seed = NextSeed(seed);  // lifetime
    ++emitted;
    seed = NextSeed(seed);
    n = count(unit(seed));
  }
  // The glint's draw is taken on each flight, whether or not a glint follows.
  return {emitted, NextSeed(seed)};
}

TEST_F(FlightTest, RandomConeVectorGivesUnitDirectionsAndWritesThreeFloats) {
  console::CrtSrand(ctx(), 7);
  float sum[3] = {};
  for (int i = 0; i < 200; ++i) {
    const scene::Vec3 v = RandomConeVector(ctx());
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 1.0f, 1e-5f);
    sum[0] += v.x, sum[1] += v.y, sum[2] += v.z;
  }
  // Uniform directions have a deviation of about 0.58 per lane, so a mean over 200 of them strays
  // by about 0.04; the 0.2 bound leaves wide room.
  for (float s : sum) EXPECT_LT(std::fabs(s / 200.0f), 0.2f);  // no lane leans one way
  const uint32_t out = Block(16);
  // A marker just past the three floats: storing a whole four-lane vector would overwrite it.
  memory().Write<float>(out + 12, 42.0f);
  RandomConeVector(ctx(), out);
  const float x = memory().Read<float>(out), y = memory().Read<float>(out + 4), z = memory().Read<float>(out + 8);
  EXPECT_NEAR(x * x + y * y + z * z, 1.0f, 1e-5f);
  EXPECT_EQ(memory().Read<float>(out + 12), 42.0f);
}

TEST_F(FlightTest, PoolTake48TakesTheNextRecordUntilTheListIsFull) {
  struct Case {
    int32_t used, capacity;
    bool taken;
  };
  // The case with 5 used of 2 needs an at-or-above comparison; a test for equality alone would
  // hand out a record beyond the list.
  const Case cases[] = {{0, 2, true}, {1, 2, true}, {2, 2, false}, {5, 2, false}, {0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.used);
    auto* l = memory().View<RandomSpriteList>(list_);
    l->trailPointCount = c.used;
    l->trailPointCapacity = c.capacity;
    const uint32_t got = PoolTake48(ctx(), list_);
    EXPECT_EQ(got, c.taken ? records_ + 48u * uint32_t(c.used) : 0u);
    EXPECT_EQ(Particles(), c.taken ? c.used + 1 : c.used);
  }
}

TEST_F(FlightTest, StraightTrailsShedTheSeedsCountAndAFullListDropsButStillCounts) {
  image::Lay(memory(), image::kTrailParticleRate, 150.0f);  // 2.5 per frame of 1/60 s
  // The product is formed in single precision from the same factors as the callback's, since a
  // quotient next to a whole number could otherwise truncate to a different count.
  const float amount = 150.0f * (1.0f / 60.0f);
  for (uint32_t seed : {1u, 77u, 0xDEADBEEFu}) {
    SCOPED_TRACE(seed);
    const Draws expect = StraightDraws(seed, amount);
    ASSERT_GT(expect.particles, 0u);
    memory().View<RandomSpriteList>(list_)->trailPointCount = 0;
    memory().View<RandomSpriteList>(list_)->trailPointCapacity = 64;
    SetSeed(seed);
    Fly(false, 1.0f / 60.0f);
    // This holds only for seeds that shed at most 64 particles, as the list takes no more; a newly
    // added seed must keep within that.
    EXPECT_EQ(uint32_t(Particles()), expect.particles);
    EXPECT_EQ(Seed(), expect.seed);

    // The list full: nothing is taken, the draws are the same.
    memory().View<RandomSpriteList>(list_)->trailPointCapacity = 0;
    memory().View<RandomSpriteList>(list_)->trailPointCount = 0;
    SetSeed(seed);
    Fly(false, 1.0f / 60.0f);
    EXPECT_EQ(Particles(), 0);
    // The word must advance the same way with no room in the list, or a full list would alter the
    // later draws of everything that shares it.
    EXPECT_EQ(Seed(), expect.seed);
  }
  // A step of 0 sheds nothing; the count's and the glint's draws remain.
  memory().View<RandomSpriteList>(list_)->trailPointCapacity = 64;
  SetSeed(5);
  Fly(false, 0.0f);
  EXPECT_EQ(Particles(), 0);
  EXPECT_EQ(Seed(), NextSeed(NextSeed(5)));
}

TEST_F(FlightTest, TrailParticlesTakeTheRocketsPlaceColourAndASpreadVelocity) {
  image::Lay(memory(), image::kTrailParticleRate, 150.0f);
  SetSeed(1);
  Fly(false, 1.0f / 60.0f);
  ASSERT_GT(Particles(), 0);
  // The first draw from the seed sets the count; the second is the first particle's lifetime.
  const uint32_t lifetime_draw = NextSeed(NextSeed(1));
  const float range = image::Read(memory(), image::kTrailLifeRange);
  const float shortest = image::Read(memory(), image::kTrailShortestLife);
  // The draw is scaled to run from the shortest life up to the shortest plus the range.
  const float life = std::fma(float(lifetime_draw) * range, 0x1p-32f, shortest);
  const TrailParticle* p = Particle(0);
  EXPECT_EQ(float(p->position.x), 1.0f);
  EXPECT_EQ(float(p->position.z), 3.0f);
  EXPECT_EQ(float(p->life), 1.0f);
  EXPECT_FLOAT_EQ(float(p->decay), 1.0f / life);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(float(p->colour[i]), 0.25f * float(i + 1));
  // The carried share of the motion plus a unit direction scaled down the
  // longer the particle lives.
  const float carry = 2.0f * image::Read(memory(), image::kTrailCarryFactor);
  // The speed falls linearly with the lifetime and reaches 0 at the longest one. If the shortest
  // life equalled the range, the shortest-lived particle would get half the full speed.
  const float spread = image::Read(memory(), image::kTrailSpreadSpeed) * (1.0f - life / (shortest + range));
  const float d[3] = {p->velocity.x, p->velocity.y, float(p->velocity.z) - carry};
  // Only the length is compared, because the direction is random and is not replayed here.
  EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), spread, 1e-5f);

  // Curved: the ring about the motion; at age 0 its point is the frame's up.
  memory().View<RandomSpriteList>(list_)->trailPointCount = 0;
  Rocket()->age = 0.0f;
  SetSeed(1);
  Fly(true, 1.0f / 60.0f);
  ASSERT_GT(Particles(), 0);
  const float ring = image::Read(memory(), image::kTrailRingSpeed);
  EXPECT_NEAR(float(Particle(0)->velocity.x), 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(float(Particle(0)->velocity.y), ring);
  EXPECT_FLOAT_EQ(float(Particle(0)->velocity.z), carry);
}

TEST_F(FlightTest, ThePointSizePulsesWithTheNotesBeatAndTheGlintIsRare) {
  const uint32_t note = Block(128);
  // The callback reads this float at byte 72 of the note; the same 4.0 goes to CyclePhase below.
  memory().Write<float>(note + 72, 4.0f);
  memory().View<core::Game>(game())->songPosition = 4.3f;
  image::Lay(memory(), image::kLaunchPointSizeA, 4.0f);
  image::Lay(memory(), image::kLaunchPointSizeB, 7.0f);
  // With this word set, player 1 is expected to use size B, while players 0 and 5 stay on size A.
  memory().Write<uint32_t>(core::ProgressRecordAddress(1) + 4, 1);
  Rocket()->pointSize = 99.0f;
  Fly(false, 0.0f);  // no note: the size stays
  EXPECT_EQ(float(Rocket()->pointSize), 99.0f);

  Rocket()->scheduled = note;
  struct Case {
    uint8_t player;
    float base;
  };
  for (const Case& c : {Case{0, 4.0f}, Case{1, 7.0f}, Case{5, 4.0f}}) {
    SCOPED_TRACE(int(c.player));
    Rocket()->playerIndex = c.player;
    Fly(false, 0.0f);
    const float offset = image::Read(memory(), image::kChartTimeOffset);
    const float rate = image::Read(memory(), image::kChartTempo);
    const float phase = CyclePhase(ctx(), 4.0f, offset, rate);
    const float pulse = gameplay::BeatPulse(ctx(), 4.3f, phase, offset, rate);
    // The pulse is cubed and adds at most half the base for a pulse of 1: a base of 4 swells to 6
    // and returns to 4 when the pulse is 0.
    const float size = c.base * std::fma(pulse * pulse * pulse, 0.5f, 1.0f);
    EXPECT_FLOAT_EQ(float(Rocket()->pointSize), size);
    EXPECT_EQ(Rocket()->pointSizeStart, uint8_t(int(size)));
    // Start and end bytes receive the same truncated size, so the pool's fade between the two
    // holds it steady.
    EXPECT_EQ(Rocket()->pointSizeEnd, uint8_t(int(size)));
  }
  // A negative size keeps the low byte of its two's complement.
  image::Lay(memory(), image::kPulseCubeFactor, 0.0f);
  image::Lay(memory(), image::kLaunchPointSizeA, -3.5f);
  Rocket()->playerIndex = 0;
  Fly(false, 0.0f);
  // With the cube factor at 0 the size is the bare -3.5, which truncates to -3 and is stored as
  // 0xFD.
  EXPECT_EQ(Rocket()->pointSizeStart, 0xFD);

  EXPECT_TRUE(glints.empty());
  image::Lay(memory(), image::kTrailGlintThreshold, 1.0f);
  Fly(true, 0.0f);
  ASSERT_EQ(glints.size(), 1u);
  EXPECT_EQ(glints[0].kind, 0u);
  // The glint is handed an address inside the rocket record, not the coordinates themselves.
  EXPECT_EQ(glints[0].position, rocket_ + 68);
  EXPECT_EQ(glints[0].value, image::Read(memory(), image::kGlintPointValue));
  EXPECT_EQ(glints[0].count, 1u);
}

TEST_F(FlightTest, BurstSinesReduceEachLaneAndTheRotationIsTheHalfAngleQuaternion) {
  const uint32_t angles = Block(16), s = Block(16), c = Block(16);
  // 7 and -7 lie beyond a half turn and must be reduced by 2 pi, to about 0.717 and -0.717, while
  // 0.3 needs no reduction; each lane has to be handled on its own.
  const float a[4] = {0.3f, -2.0f, 7.0f, -7.0f};
  for (uint32_t i = 0; i < 4; ++i) memory().Write<float>(angles + 4 * i, a[i]);
  BurstSinCos(ctx(), s, c, angles);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(memory().Read<float>(s + 4 * i), std::sin(a[i]), 2e-6f) << a[i];
    EXPECT_NEAR(memory().Read<float>(c + 4 * i), std::cos(a[i]), 2e-6f) << a[i];
  }

  const uint32_t out = Block(64);
  // Rows are 16 bytes apart and columns 4, so at(2, 0) reads byte 32.
  auto at = [&](int r, int col) { return memory().Read<float>(out + 16 * r + 4 * col); };
  RotationMatrixFromAngles(ctx(), out, 0.0f, 0.0f, 0.0f);
  for (int r = 0; r < 4; ++r) {
    for (int col = 0; col < 4; ++col) EXPECT_NEAR(at(r, col), r == col ? 1.0f : 0.0f, 1e-6f);
  }
  BurstRotationMatrix(ctx(), out, 0.0f, 0.8f, 0.0f);  // the second angle alone: about y
  EXPECT_NEAR(at(0, 0), std::cos(0.8f), 1e-6f);
  // The negative sine belongs in row 0 and the positive one in row 2; swapping them would turn the
  // other way. Using the half angle directly would give cos 0.4 = 0.921 on the diagonal where
  // 0.697 is due.
  EXPECT_NEAR(at(0, 2), -std::sin(0.8f), 1e-6f);
  EXPECT_NEAR(at(2, 0), std::sin(0.8f), 1e-6f);
  EXPECT_NEAR(at(1, 1), 1.0f, 1e-6f);
}

TEST_F(FlightTest, ColourIndexFloatTakesTheLevelOfItsIndex) {
  const float l0 = image::Read(memory(), image::kClearedFieldFloat);
  const float l1 = image::Read(memory(), image::kPlayK085C);
  const float l2 = image::Read(memory(), image::kConstOne);
  const float l3 = image::Read(memory(), image::kBurstLevelD);
  const float expected[12] = {l0, l1, l2, l3, l0, l0, l0, l1, l1, l2, l0, l0};
  // The last round passes 0xFFFFFFFF instead of 11, so an index far outside the range must also
  // fall back to the first level.
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(ColourIndexFloat(ctx(), i == 11 ? 0xFFFFFFFFu : i), expected[i]) << i;
}

}  // namespace
}  // namespace zt::guest::testing
