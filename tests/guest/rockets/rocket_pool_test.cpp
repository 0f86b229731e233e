// The rocket pool: set-up and buffers, the per-frame update (sub-stepped
// flight callbacks, motion and fades, retirement with the note's judgement,
// the retire callback and the swap with the last record) and the point
// sprites it writes and draws.
#include <vector>

#include "console/gfx/gfx.h"
#include "console/gfx/recorder.h"
#include "console/platform.h"
#include "game/guest/core/game.h"
#include "game/guest/fireworks/flying_rocket.h"
#include "game/guest/fireworks/rocket_pool.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/image_data.h"
#include "game/guest/render/render_services.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace fireworks;

constexpr uint32_t kDevice = 0x40001230u;
// Places of the test's own callbacks.
constexpr uint32_t kFlight = image::kChosenBase + 0xFF000;
constexpr uint32_t kRetire = image::kChosenBase + 0xFF004;
constexpr uint32_t kJudge = image::kChosenBase + 0xFF008;

// Each test gets a pool of three records with real buffers, while the flight, retire, judge and
// list calls go to recorders. Rockets are written straight into the records, so the launch path
// plays no part.
class PoolTest : public CoreTest {
 protected:
  PoolTest() {
    memory().View<render::RenderDevice>(image::Read(image::kRenderDeviceGlobal))->device = kDevice;
    pool_ = RocketPoolInit(ctx(), Block(sizeof(RocketPool)), 3);
    EXPECT_EQ(RocketPoolBuffersCreate(ctx(), pool_), 0);
    // Drops the calls made while creating the buffers, so that a test sees only its own.
    console::platform().gfx().Clear();
    Record(kFlight, "flight", [this](rex::PPCContext& c) { steps.push_back(float(c.f[1])); });
    // The callback receives the rocket's record and may put life back into it, so the pool has to
    // look at lifeLeft again after the call.
    Record(kRetire, "retire", [this](rex::PPCContext& c) {
      if (revive) memory().View<FlyingRocket>(uint32_t(c.r[3]))->lifeLeft = 1.0f;
    });
    Record(kJudge, "judge", [this](rex::PPCContext& c) { judged.push_back({uint32_t(c.r[3]), uint32_t(c.r[4])}); });
    Record(image::kListDestroyEntry, [this](rex::PPCContext& c) {
      released.push_back({uint32_t(c.r[3]), uint32_t(c.r[4])});
    });
    holder_ = Block(sizeof(gameplay::PlayHolder));
    // The list call is recorded, not carried out, so this value only has to come back as its first
    // argument.
    memory().View<gameplay::PlayHolder>(holder_)->arrowList = 0x5150;
    memory().Write<uint32_t>(image::Read(image::kCurrentPlayHolder), holder_);
  }
  RocketPool* Pool() const { return memory().View<RocketPool>(pool_); }
  // This addresses a slot, not a particular rocket: after a retirement the same index can hold the
  // rocket that was last.
  FlyingRocket* At(int32_t i) const {
    return memory().View<FlyingRocket>(Pool()->records + kFlyingRocketSize * uint32_t(i));
  }
  uint32_t AddressOf(int32_t i) const { return Pool()->records + kFlyingRocketSize * uint32_t(i); }
  // A live rocket at (x, y, 0) with `life` seconds left.
  int32_t Add(float x, float y, float life) {
    // Nothing checks the capacity here, so a test must add no more than the three rockets the pool
    // was made for.
    const int32_t i = Pool()->count;
    Pool()->count = i + 1;
    FlyingRocket* r = At(i);
    *r = FlyingRocket{};
    r->position = {x, y, 0.0f};
    r->lifeLeft = life;
    // Equal start and end colours keep the fade at 1 unless a test changes one of them.
    for (int c = 0; c < 4; ++c) r->colourStart[c] = r->colourEnd[c] = 1.0f;
    return i;
  }
  // An arrow whose note object judges through kJudge (note 0: no judging).
  uint32_t Arrow(int32_t i, bool with_note) {
    // Rocket and arrow point at each other: the arrow's first word holds the record's address, and
    // the record holds the arrow. Moving a record therefore means rewriting that first word.
    const uint32_t arrow = Block(136);
    memory().Write<uint32_t>(arrow, AddressOf(i));
    if (with_note) {
      const uint32_t note = Block(16), table = Block(32);
      memory().Write<uint32_t>(note, table);
      // The judge is found through the note's class table, at four bytes per slot; the 32-byte
      // table has room for slots 0 to 7.
      memory().Write<uint32_t>(table + 4 * gameplay::kRocketJudgeHitSlot, kJudge);
      memory().Write<uint32_t>(arrow + 4, note);
    }
    At(i)->arrow = arrow;
    return arrow;
  }

  struct Pair {
    uint32_t a, b;
  };
  std::vector<float> steps;
  std::vector<Pair> judged, released;
  bool revive = false;
  uint32_t pool_ = 0, holder_ = 0;
};

TEST_F(PoolTest, InitAlignsTheRecordsAndCreatesThreeBuffers) {
  EXPECT_EQ(float(Pool()->gravity), image::Read(memory(), image::kConstGravity));
  EXPECT_EQ(Pool()->subStepEnabled, 1);
  EXPECT_EQ(int32_t(Pool()->maxSubSteps), 2);
  EXPECT_EQ(int32_t(Pool()->capacity), 3);
  EXPECT_EQ(uint32_t(Pool()->records) % 128, 0u);
  EXPECT_GE(uint32_t(Pool()->records), uint32_t(Pool()->recordsRaw));
  // Rounding up to a multiple of 128 moves the start by at most 127 bytes.
  EXPECT_LT(uint32_t(Pool()->records), uint32_t(Pool()->recordsRaw) + 128);
  for (uint32_t b : {0u, 1u, 2u}) EXPECT_NE(uint32_t(Pool()->vertexBuffers[b]), 0u);
  EXPECT_EQ(uint32_t(Pool()->currentBuffer), uint32_t(Pool()->vertexBuffers[0]));

  const uint32_t other = RocketPoolInit(ctx(), Block(sizeof(RocketPool)), 2);
  EXPECT_EQ(RocketPoolBuffersCreate(ctx(), other), 0);
  const auto calls = console::platform().gfx().Take();
  ASSERT_EQ(calls.size(), 3u);
  // Two rockets need 2 * 140 + 20 = 300 bytes, and the three buffers are all of that size.
  for (const auto& c : calls) EXPECT_EQ(c.ints, (std::vector<uint64_t>{2 * 140 + 20, 8, 0}));
  // Buffers beyond the console's memory: the failure is reported.
  memory().View<RocketPool>(other)->capacity = 20000000;
  // At this capacity a buffer would need 2,800,000,020 bytes, which still fits an unsigned 32-bit
  // size, so the failure does not come from a wrapped number.
  EXPECT_LT(RocketPoolBuffersCreate(ctx(), other), 0);
}

TEST_F(PoolTest, FlightCallbacksRunPerSubStepWithTheWholeFrameTime) {
  // A life of 100 seconds outlasts the roughly two seconds of all the cases together, so the
  // rocket does not retire midway.
  Add(0.0f, 1.0f, 100.0f);
  At(0)->flightCallback = kFlight;
  struct Case {
    uint8_t sub_steps;
    float dt;
    size_t calls;
  };
  // 60 sub-steps a second: none at dt 0, one at 1/60, capped at two.
  const Case cases[] = {{1, 0.0f, 0}, {0, 0.0f, 1}, {1, 1.0f / 60.0f, 1}, {1, 1.0f, 2}, {0, 1.0f, 1}};
  float now = 0.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt);
    steps.clear();
    Pool()->subStepEnabled = c.sub_steps;
    // The pool takes an absolute time and works out the step from its previous one, so the cases
    // have to add up.
    now += c.dt;
    UpdateFlyingRockets(ctx(), pool_, now);
    EXPECT_EQ(steps.size(), c.calls);
    // The step is not divided among the calls: in the capped case both receive the whole 1.0.
    for (float s : steps) EXPECT_EQ(s, c.dt);
  }
}

TEST_F(PoolTest, LivingRocketsFallDragAndFadeByTheirSpentLife) {
  Pool()->gravity = -10.0f;
  Add(0.0f, 5.0f, 1.5f);
  FlyingRocket* r = At(0);
  r->velocity = {2.0f, 0.0f, 0.0f};
  r->acceleration = {0.0f, 0.0f, 4.0f};
  r->drag = 0.5f;
  r->age = 0.5f;
  r->colourEnd[0] = 0.0f;
  r->pointSizeStart = 2;
  r->pointSizeEnd = 6;
  UpdateFlyingRockets(ctx(), pool_, 0.5f);
  r = At(0);
  // v = (2, -5, 0) after gravity; + (a - drag v) dt = (1.5, -3.75, 2).
  EXPECT_FLOAT_EQ(float(r->velocity.x), 1.5f);
  // Gravity is applied before drag, so drag already acts on the -5. Taking drag from the starting
  // velocity of 0 would leave -5 here instead of -3.75.
  EXPECT_FLOAT_EQ(float(r->velocity.y), -3.75f);
  EXPECT_FLOAT_EQ(float(r->velocity.z), 2.0f);
  // The position moves by the new velocity: 1.5 * 0.5 = 0.75, and for y 5 - 3.75 * 0.5 = 3.125.
  EXPECT_FLOAT_EQ(float(r->position.x), 0.75f);
  EXPECT_FLOAT_EQ(float(r->position.y), 3.125f);
  EXPECT_EQ(float(r->age), 1.0f);
  EXPECT_EQ(float(r->lifeLeft), 1.0f);
  // The fraction is age over age plus remaining life, 1.0 / 2.0 after this step; the size follows
  // it as 2 + (6 - 2) * 0.5 = 4.
  EXPECT_FLOAT_EQ(float(r->colourNow[0]), 0.5f);  // half the life spent
  EXPECT_FLOAT_EQ(float(r->colourNow[1]), 1.0f);
  EXPECT_FLOAT_EQ(float(r->pointSize), 4.0f);
  // A time equal to the last: nothing moves.
  UpdateFlyingRockets(ctx(), pool_, 0.5f);
  EXPECT_FLOAT_EQ(float(At(0)->position.x), 0.75f);
}

TEST_F(PoolTest, RetiringRecordZeroOfThreeMovesTheLastInAndUpdatesItInTheSamePass) {
  Add(0.0f, 1.0f, 0.25f);  // runs out exactly
  Add(1.0f, 1.0f, 5.0f);
  Add(2.0f, 1.0f, 5.0f);
  const uint32_t dying = Arrow(0, true);
  // This arrow has no note, so a second judgement could not come from it; it is here for its
  // back-pointer.
  const uint32_t moved = Arrow(2, false);
  UpdateFlyingRockets(ctx(), pool_, 0.25f);
  EXPECT_EQ(int32_t(Pool()->count), 2);
  ASSERT_EQ(judged.size(), 1u);
  EXPECT_EQ(judged[0].a, memory().Read<uint32_t>(dying + 4));
  // The judge is given the slot's address, which stands for the dying rocket only until the last
  // record is copied over it.
  EXPECT_EQ(judged[0].b, AddressOf(0));
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0].a, 0x5150u);
  EXPECT_EQ(released[0].b, dying);
  EXPECT_EQ(float(At(0)->position.x), 2.0f);
  EXPECT_EQ(uint32_t(At(0)->arrow), moved);
  EXPECT_EQ(memory().Read<uint32_t>(moved), AddressOf(0));  // its back-pointer follows
  // The slot has to be visited again after the swap. Stepping on to the next index would leave the
  // moved rocket's age at 0 for this frame.
  EXPECT_EQ(float(At(0)->age), 0.25f);                       // updated once, in this pass
  EXPECT_EQ(float(At(1)->age), 0.25f);

  // The last live record retires without moving anything.
  At(1)->lifeLeft = 0.0f;
  released.clear();
  // The time is the same as before, so the step is 0: retirement depends on the remaining life,
  // not on time having passed.
  UpdateFlyingRockets(ctx(), pool_, 0.25f);
  EXPECT_EQ(int32_t(Pool()->count), 1);
  // Record 1 was never given an arrow, so there is nothing to take off the list.
  EXPECT_TRUE(released.empty());
  EXPECT_EQ(memory().Read<uint32_t>(moved), AddressOf(0));
}

TEST_F(PoolTest, ARetireCallbackThatRestoresLifeKeepsTheRecordAndItsArrow) {
  Add(0.0f, 1.0f, 0.0f);
  At(0)->retireCallback = kRetire;
  Arrow(0, true);
  revive = true;
  UpdateFlyingRockets(ctx(), pool_, 0.1f);
  EXPECT_EQ(int32_t(Pool()->count), 1);
  // The note is judged even though the rocket lives on; the arrow's release and the record's
  // removal depend on the life left after the callback.
  EXPECT_EQ(judged.size(), 1u);
  EXPECT_TRUE(released.empty());
  EXPECT_EQ(log.count("retire"), 1u);
  revive = false;
  // The callback is still set but no longer restores life, so this time the retirement goes
  // through.
  At(0)->lifeLeft = -1.0f;
  UpdateFlyingRockets(ctx(), pool_, 0.2f);
  EXPECT_EQ(int32_t(Pool()->count), 0);
  EXPECT_EQ(released.size(), 1u);
}

TEST_F(PoolTest, TheFillWritesRocketsAboveGroundIntoTheNextBufferAndTheDrawBindsIt) {
  Add(1.0f, 2.0f, 5.0f);
  Add(3.0f, -0.5f, 5.0f);  // below the ground: moved but not drawn
  // A height of exactly 0 still counts as above the ground and is drawn.
  Add(5.0f, 0.0f, 5.0f);
  const float now[4] = {0.0f, 1.0f, 0.5f, 1.0f};
  for (int c = 0; c < 4; ++c) At(0)->colourNow[c] = now[c];
  At(0)->pointSize = 3.5f;
  std::vector<int32_t> indices;
  for (int i = 0; i < 4; ++i) {
    FillRocketVertices(ctx(), pool_);
    indices.push_back(Pool()->bufferIndex);
  }
  // The index advances before the fill, so the first fill uses buffer 1, and a fill does not write
  // into the buffer filled just before it.
  EXPECT_EQ(indices, (std::vector<int32_t>{1, 2, 0, 1}));
  EXPECT_EQ(uint32_t(Pool()->currentBuffer), uint32_t(Pool()->vertexBuffers[1]));
  ASSERT_EQ(int32_t(Pool()->pointCount), 2);
  const uint32_t base = console::GfxLockBufferRange(ctx(), Pool()->currentBuffer, 0, 0, 0);
  const SpriteVertex* v = memory().View<SpriteVertex>(base);
  EXPECT_EQ(float(v[0].x), 1.0f);
  EXPECT_EQ(float(v[0].y), 2.0f);
  // Half of 255 is 127.5, which rounds up to 128, or 0x80.
  EXPECT_EQ(uint32_t(v[0].colour), 0xFF00FF80u);  // alpha, red 0, green 255, blue half
  EXPECT_EQ(float(v[0].size), 3.5f);
  // Points are packed without gaps: the skipped rocket leaves no hole, so the third rocket becomes
  // the second vertex.
  EXPECT_EQ(float(v[1].x), 5.0f);
  console::GfxUnlockResource(ctx(), Pool()->currentBuffer);
  console::platform().gfx().Clear();

  DrawRocketSprites(ctx(), pool_);
  const auto calls = console::platform().gfx().Take();
  ASSERT_EQ(calls.size(), 3u);
  // The stream is bound with a stride of 20 bytes, two points are drawn from the start, and the
  // last call sets the stream back to no buffer.
  EXPECT_EQ(calls[0].ints, (std::vector<uint64_t>{kDevice, 0, uint32_t(Pool()->currentBuffer), 0, 20, 1}));
  EXPECT_EQ(calls[1].ints, (std::vector<uint64_t>{kDevice, 1, 0, 2}));
  EXPECT_EQ(calls[2].ints, (std::vector<uint64_t>{kDevice, 0, 0, 0, 0, 1}));

  Pool()->count = 0;
  // The draw goes by the point count of the latest fill, so without this refill it would still
  // draw the two old points.
  FillRocketVertices(ctx(), pool_);
  console::platform().gfx().Clear();
  DrawRocketSprites(ctx(), pool_);
  EXPECT_TRUE(console::platform().gfx().Take().empty());
}

TEST_F(PoolTest, AFillWhoseLockFailsWritesNoPoints) {
  Add(1.0f, 2.0f, 5.0f);
  // The fill moves to another buffer before locking, so all three are cleared to make the lock
  // fail whichever it picks.
  for (uint32_t b : {0u, 1u, 2u}) Pool()->vertexBuffers[b] = 0;
  FillRocketVertices(ctx(), pool_);
  EXPECT_EQ(int32_t(Pool()->pointCount), 0);
  for (const auto& c : console::platform().gfx().Take()) EXPECT_NE(c.name, "GfxUnlockResource");
}

TEST_F(PoolTest, ColourPackingSaturatesAndKeepsTheLowBitsBetween) {
  // Lanes come in as red, green, blue, alpha and are packed with alpha on top. In the last row
  // 0.25 * 255 = 63.75 rounds to 0x40 and 0.75 * 255 = 191.25 to 0xBF; in the second, -1 becomes 0
  // and 2 becomes 255 without spilling into a neighbouring byte.
  const float colours[][4] = {{1, 0, 0.5f, 1}, {-1, 2, 0, 0}, {0.25f, 0.75f, 1, 0.5f}};
  const uint32_t expected[] = {0xFFFF0080u, 0x0000FF00u, 0x8040BFFFu};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(PackColour(memory(), colours[i]), expected[i]) << i;
}

}  // namespace
}  // namespace zt::guest::testing
