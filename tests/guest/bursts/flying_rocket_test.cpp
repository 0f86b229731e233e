// The rocket launch through the play code's entry: the pool record, the
// arrow link, the launch number and the launch sounds.
#include <vector>

#include "game/guest/core/game.h"
#include "game/guest/core/progress.h"
#include "game/guest/fireworks/fireworks_services.h"
#include "game/guest/fireworks/flying_rocket.h"
#include "game/guest/fireworks/rocket_pool.h"
#include "game/guest/fireworks/trail_sprites.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/image_data.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace fireworks;

// Launches rockets through the guest entry against a small hand-built world and checks what each
// launch leaves in memory. The constructor lays a pool, a play holder, a scheduled rocket and the
// values a launch reads, and puts recorders at the arrow and sound entries. Launch then makes the
// guest call, and the tests read the pool slot, the scheduled rocket, the globals and the recorded
// calls. The pool's count carries over between launches in a test, so tests set it back to zero to
// reuse slot 0.
class LaunchTest : public CoreTest {
 protected:
  // Without `lay_colours` the colour table keeps what the start-up laid.
  explicit LaunchTest(bool lay_colours = true) {
    pool_ = Block(64);
    // One record more than the capacity laid below, so a test can raise the capacity to 3 and stay
    // inside this block.
    records_ = Block(kFlyingRocketSize * 3);
    memory().Write<uint32_t>(pool_ + offsetof(RocketPool, records), records_);
    memory().Write<int32_t>(pool_ + offsetof(RocketPool, capacity), 2);
    memory().Write<uint32_t>(image::Read(image::kRocketPoolGlobal), pool_);
    const uint32_t holder = Block(16);
    // An arbitrary marker: the launch test expects this word as the list argument of the arrow
    // call.
    memory().Write<uint32_t>(holder + 8, 0x4242);
    memory().Write<uint32_t>(image::Read(image::kCurrentPlayHolder), holder);
    scheduled_ = Block(128);
    // The launch position (7, 8, 9). Three different values show up a swapped lane.
    for (uint32_t i = 0; i < 3; ++i) memory().Write<float>(scheduled_ + 32 + 4 * i, float(i + 7));
    for (uint32_t e = 0; lay_colours && e < 16; ++e) {
      // Entry e holds (e, e + 0.25, e + 0.5), so a colour read back tells both its entry and its
      // lane. The fourth lane is not written here.
      const uint32_t at = image::Read(image::kBurstColourTable) + 16 * e;
      for (uint32_t i = 0; i < 3; ++i) memory().Write<float>(at + 4 * i, float(e) + 0.25f * float(i));
    }
    // Both sizes have a fraction, so the float field and its truncated byte copies can be told
    // apart: 3.7 is stored as 3 in the byte fields.
    image::Lay(memory(), image::kLaunchPointSizeA, 3.7f);
    image::Lay(memory(), image::kLaunchPointSizeB, 6.2f);
    // Sets up record 1 alone, which is why player 1 gets the second point size in the point size
    // test.
    memory().Write<uint32_t>(core::ProgressRecordAddress(1) + 4, 1);
    memory().View<core::Game>(game())->arrowScale = 2.0f;
    // Gives back a fresh block as the new arrow, or 0 when make_arrow is off, which stands for a
    // failed creation.
    Record(image::kCreateNoteArrowEntry, [this](rex::PPCContext& c) {
      arrow_calls.push_back({uint32_t(c.r[3]), uint32_t(c.r[4]), uint32_t(c.r[6])});
      c.r[3] = make_arrow ? Block(136) : 0;
    });
    Record(image::kPlaySoundCueEntry, [this](rex::PPCContext& c) {
      // The banks are laid as 0x1000 + n, so taking 0x1000 off the cue's entry leaves the bank's
      // index.
      sounds.push_back(memory().Read<uint32_t>(uint32_t(c.r[3]) + gameplay::kSoundCueEntry) - 0x1000);
    });
    for (uint32_t n = 0; n < 85; ++n) memory().View<core::Game>(game())->soundBanks[n] = 0x1000 + n;
  }
  void Launch(uint32_t note, uint32_t mode, float life = 4.5f) {
    // The button argument 0x1FE is wider than a byte on purpose: the record must keep only its low
    // byte, 0xFE.
    rex::Call<void>(ctx(), image::Read(image::kSpawnFlyingRocketEntry), scheduled_ + 32, scheduled_ + 44, note,
                    0x1FEu, scheduled_, mode, 1.5f, life);
  }
  int32_t Count() { return memory().Read<int32_t>(pool_ + offsetof(RocketPool, count)); }
  int32_t Word(const image::Address& a) { return memory().Read<int32_t>(image::Read(a)); }
  FlyingRocket* Rocket(uint32_t i) { return memory().View<FlyingRocket>(records_ + kFlyingRocketSize * i); }

  struct ArrowCall {
    uint32_t list, start, note;
  };
  std::vector<ArrowCall> arrow_calls;
  std::vector<uint32_t> sounds;
  bool make_arrow = true;
  uint32_t pool_ = 0, records_ = 0, scheduled_ = 0;
};

TEST_F(LaunchTest, LaunchFillsThePoolRecordAndLinksItsArrow) {
  // A start value other than zero shows that the scheduled rocket gets the number before the
  // increment: 11 is stored and the counter moves on to 12.
  memory().Write<int32_t>(image::Read(image::kLaunchCounterGlobal), 11);
  Launch(3, 0);
  ASSERT_EQ(Count(), 1);
  ASSERT_EQ(arrow_calls.size(), 1u);
  EXPECT_EQ(arrow_calls[0].list, 0x4242u);
  EXPECT_EQ(arrow_calls[0].start, scheduled_ + 32);
  EXPECT_EQ(arrow_calls[0].note, scheduled_);  // the arrow's note is the scheduled rocket
  const FlyingRocket* r = Rocket(0);
  EXPECT_EQ(r->phase, 0);
  EXPECT_EQ(r->buttonBits, 0xFE);
  EXPECT_EQ(r->noteValue, 3);
  EXPECT_EQ(r->noteValueCopy, 3);
  EXPECT_EQ(r->launchState, kLaunchStateFlying);
  EXPECT_EQ(r->pointSizeStart, 3);
  EXPECT_EQ(r->pointSizeEnd, 3);
  EXPECT_EQ(float(r->pointSize), 3.7f);
  // Entry 3 of the laid table gives the first three lanes; the fourth comes from an image constant
  // and not from the table.
  const float colour[4] = {3.0f, 3.25f, 3.5f, image::Read(memory(), image::kBurstTrailRadius)};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(float(r->colourStart[i]), colour[i]);
    EXPECT_EQ(float(r->colourEnd[i]), colour[i]);
    EXPECT_EQ(float(r->colourNow[i]), colour[i]);
  }
  EXPECT_EQ(float(r->age), 0.0f);
  EXPECT_EQ(float(r->lifeLeft), 4.5f);
  EXPECT_EQ(float(r->position.x), 7.0f);
  EXPECT_EQ(float(r->position.y), 8.0f);
  EXPECT_EQ(float(r->position.z), 9.0f);
  for (const scene::Vector3& v : {r->velocity, r->acceleration}) {
    EXPECT_EQ(float(v.x), 0.0f);
    EXPECT_EQ(float(v.y), 0.0f);
    EXPECT_EQ(float(v.z), 0.0f);
  }
  EXPECT_EQ(float(r->drag), image::Read(memory(), image::kInheritVelocity));
  EXPECT_EQ(uint32_t(r->flightCallback), image::Read(image::kRocketFlightStraightEntry));
  EXPECT_EQ(uint32_t(r->retireCallback), 0u);
  EXPECT_EQ(uint32_t(r->scheduled), scheduled_);
  const uint32_t arrow = r->arrow;
  ASSERT_NE(arrow, 0u);
  // The link runs both ways: the record holds the arrow's address, and the arrow's first word
  // holds the record's.
  EXPECT_EQ(memory().Read<uint32_t>(arrow), records_);
  EXPECT_EQ(memory().Read<float>(arrow + 16), 8.0f);
  EXPECT_EQ(memory().Read<int32_t>(arrow + 24), -1);
  EXPECT_EQ(memory().Read<float>(arrow + 28), 2.0f * image::Read(memory(), image::kArrowSizeFactor));
  EXPECT_EQ(memory().Read<int32_t>(scheduled_ + kScheduledLaunchNumber), 11);
  EXPECT_EQ(Word(image::kLaunchCounterGlobal), 12);

  // The first rocket still holds slot 0, so this one lands in slot 1. Mode 1 selects the curved
  // flight callback.
  Launch(1, 1);
  EXPECT_EQ(uint32_t(Rocket(1)->flightCallback), image::Read(image::kRocketFlightCurvedEntry));
}

TEST_F(LaunchTest, StraightLaunchesCycleThreeSoundsAndCurvedPlaysTheFourth) {
  // Three launches have to fit before the count is reset for the fourth.
  memory().Write<int32_t>(pool_ + offsetof(RocketPool, capacity), 3);
  Launch(0, 0);
  Launch(0, 1);
  Launch(0, 0);
  memory().Write<int32_t>(pool_ + offsetof(RocketPool, count), 0);
  Launch(0, 0);
  // The curved launch plays 3 without moving the cycle, so the straight ones go 0, 1, 2 around it
  // and the index wraps back to 0.
  EXPECT_EQ(sounds, (std::vector<uint32_t>{0, 3, 1, 2}));
  EXPECT_EQ(Word(image::kLaunchSoundIndex), 0);
}

TEST_F(LaunchTest, NoArrowOrAFullPoolLaunchesNothing) {
  const int32_t counter = Word(image::kLaunchCounterGlobal);
  for (bool full : {false, true}) {
    SCOPED_TRACE(full);
    // The first pass has room but gets no arrow; the second gets an arrow but has no room. Each
    // condition is thus tried by itself.
    make_arrow = full;  // a full pool still has its arrow made
    memory().Write<int32_t>(pool_ + offsetof(RocketPool, count), full ? 2 : 0);
    Launch(2, 0);
    EXPECT_EQ(Count(), full ? 2 : 0);
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(Word(image::kLaunchCounterGlobal), counter);
    EXPECT_EQ(Word(image::kLaunchSoundIndex), 0);
  }
  // One call for each pass: the arrow is requested before a full pool stops the launch.
  EXPECT_EQ(arrow_calls.size(), 2u);
}

TEST_F(LaunchTest, PointSizeFollowsThePlayerRecordAndTheColourStaysInTheTable) {
  struct Case {
    uint8_t player;
    uint32_t note;
    float size;
    float red;
  };
  // Player 5 falls back to the first size. Note 40 takes the last entry, 15; wrapping round the 16
  // entries would give red 8 instead.
  const Case cases[] = {{0, 2, 3.7f, 2.0f}, {1, 2, 6.2f, 2.0f}, {5, 2, 3.7f, 2.0f}, {0, 40, 3.7f, 15.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.player));
    memory().Write<int32_t>(pool_ + offsetof(RocketPool, count), 0);
    // The launch reads this byte from the slot and does not set it, so it must be written before
    // the call.
    Rocket(0)->playerIndex = c.player;  // left as the slot held it
    Launch(c.note, 0);
    EXPECT_EQ(float(Rocket(0)->pointSize), c.size);
    EXPECT_EQ(Rocket(0)->pointSizeStart, uint8_t(c.size));
    EXPECT_EQ(float(Rocket(0)->colourStart[0]), c.red);
  }
}

// A copy that lays nothing in the colour table: the start-up's colours.
class StartColourLaunchTest : public LaunchTest {
 protected:
  StartColourLaunchTest() : LaunchTest(false) {}
};

TEST_F(StartColourLaunchTest, TheRocketAndItsTrailTakeTheTablesStartColour) {
  // The sprite list needs real particle storage, since the flight callback appends its trail
  // points there.
  const uint32_t list = Block(sizeof(RandomSpriteList)), particles = Block(kTrailParticleSize * 64);
  auto* l = memory().View<RandomSpriteList>(list);
  l->trailPoints = particles;
  l->trailPointCapacity = 64;
  memory().View<core::Game>(game())->randomSprites = list;
  for (uint32_t note : {1u, 6u}) {
    SCOPED_TRACE(note);
    memory().Write<int32_t>(pool_ + offsetof(RocketPool, count), 0);
    l->trailPointCount = 0;
    Launch(note, 0);
    const float* colour = image::kBurstColourTableStart[note];
    // Guards the comparisons below, which would also hold if the table and the rocket were both
    // all zeros.
    EXPECT_GT(colour[0] + colour[1] + colour[2], 1.0f);  // not black
    for (int i = 0; i < 3; ++i) EXPECT_EQ(float(Rocket(0)->colourStart[i]), colour[i]);
    // Steps the rocket until its first trail point appears. Eight frames of 0.1 make 0.8 at most,
    // well inside the life of 4.5.
    for (int frame = 0; frame < 8 && l->trailPointCount == 0; ++frame) {
      rex::Call<void>(ctx(), uint32_t(Rocket(0)->flightCallback), records_, 0.1f);
    }
    ASSERT_GT(int32_t(l->trailPointCount), 0);
    const auto* particle = memory().View<TrailParticle>(particles);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(float(particle->colour[i]), colour[i]);
  }
}

}  // namespace
}  // namespace zt::guest::testing
