// The scheduled rocket's record and node tree as the factory builds them,
// the factory's seam in the table, and destruction.
#include <vector>

#include "game/guest/gameplay/rocket_update.h"
#include "game/guest/gameplay/scheduled_rocket.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/gameplay/play_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace gameplay;

class ScheduledRocketTest : public PlayTest {
 protected:
  // The common request: due at 10 s with a 1.5 s flight for player 1. The fields it leaves out
  // keep defaults that add no zoom or extra action to the tree.
  RocketRequest Plain() {
    RocketRequest q;
    q.flightDuration = 1.5f;
    q.hitTime = 10.0f;
    q.dueOffset = 0.0f;
    q.effectKind = 5;
    q.buttonValue = 4;
    q.burstValue = 8;
    q.player = 1;
    return q;
  }
  std::vector<NodeClass> Classes(const std::vector<uint32_t>& nodes) {
    std::vector<NodeClass> out;
    for (uint32_t n : nodes) out.push_back(ClassOf(n));
    return out;
  }
};

// The factory makes three windows side by side: the flight window of a catch, the press window,
// and the flight window of a miss. With five, one and five children that makes the rocket's
// fourteen nodes. The order is checked because siblings form linked lists and are reached in that
// order.
TEST_F(ScheduledRocketTest, PlainNoteHasThreeTopLevelNodesAndElevenChildrenInJudgingOrder) {
  memory().Write<float>(image::kFlightTime.address, 2.0f);
  uint32_t r = MakeRocket(Plain());
  ASSERT_NE(r, 0u);
  // Launch is the due time less the flight: 10 - 1.5 = 8.5.
  EXPECT_EQ(Rocket(r)->launchTime, 8.5f);
  EXPECT_EQ(Rocket(r)->flightDuration, 1.5f);
  EXPECT_EQ(Rocket(r)->dueTime, 10.0f);
  EXPECT_EQ(Rocket(r)->buttonMask, 4u);
  EXPECT_EQ(Rocket(r)->player, 1);
  EXPECT_EQ(Rocket(r)->unlockCandidate, 0);
  EXPECT_EQ(Rocket(r)->launchNumber, -1);
  EXPECT_EQ(Rocket(r)->owner, holder);
  EXPECT_EQ(Rocket(r)->target.y, 10.0f);

  auto top = TopLevel(r);
  ASSERT_EQ(Classes(top), (std::vector<NodeClass>{kFlightWindowClass, kPressWindowClass, kFlightWindowClass}));
  EXPECT_EQ(Classes(Children(top[0])), (std::vector<NodeClass>{kFireworkActionClass, kScoreActionClass,
                                                               kHitStatsActionClass, kSpeedActionClass,
                                                               kHitSoundActionClass}));
  EXPECT_EQ(Classes(Children(top[1])), (std::vector<NodeClass>{kButtonActionClass}));
  EXPECT_EQ(Classes(Children(top[2])), (std::vector<NodeClass>{kFireworkActionClass, kHitStatsActionClass,
                                                               kMissStatsActionClass, kSpeedActionClass,
                                                               kHitSoundActionClass}));
  // The catch window spans the hit time +- half the flight time; the miss
  // window stays open.
  const auto* press = memory().View<PressWindow>(top[1]);
  EXPECT_EQ(press->start, 9.0f);
  EXPECT_EQ(press->end, 11.0f);
  const auto* miss = memory().View<FlightWindow>(top[2]);
  EXPECT_EQ(miss->flightState, 2);
  EXPECT_EQ(miss->end, image::Read(memory(), image::kPlayFarTime));
  // The miss burst has its own kind, 19, in place of the requested 5.
  EXPECT_EQ(memory().View<FireworkAction>(Children(top[2])[0])->effectKind, 19);
  EXPECT_EQ(memory().View<FireworkAction>(Children(top[0])[0])->burstValue, 8);
  // Every node answers its type through its class table.
  EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), top[1], kNodeGetTypeSlot), 0u);
  EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), top[0], kNodeGetTypeSlot), 1u);
  EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), Children(top[2])[2], kNodeGetTypeSlot), 5u);
}

// A zoom value other than -1 adds one child to the catch window and, outside variant 3, one to the
// miss window. Flags 4 and 8 add one each to the catch window only, so 12 gives 5 + 2 = 7. Variant
// 3 leaves the miss window its firework action alone, with kind 20.
TEST_F(ScheduledRocketTest, ZoomFlagsAndVariantThreeShapeTheTree) {
  struct Case {
    int32_t zoom;
    int32_t flags;
    int32_t variant;
    size_t catch_children;
    size_t miss_children;
  };
  const Case cases[] = {
      {-1, 0, 0, 5, 5},  {-2, 0, 0, 6, 6},  {30, 0, 0, 6, 6},
      {-1, 4, 0, 6, 5},  {-1, 8, 0, 6, 5},  {-1, 12, 0, 7, 5},
      {-1, 0, 3, 5, 1},  {-2, 0, 3, 6, 1},
  };
  const float far = image::Read(memory(), image::kPlayFarTime);
  for (const Case& c : cases) {
    Setup()->singlePlayerVariant = c.variant;
    RocketRequest q = Plain();
    q.zoomValue = c.zoom;
    q.flags = c.flags;
    uint32_t r = MakeRocket(q);
    auto top = TopLevel(r);
    auto catches = Children(top[0]);
    auto misses = Children(top[2]);
    ASSERT_EQ(catches.size(), c.catch_children) << c.zoom << " " << c.flags << " " << c.variant;
    EXPECT_EQ(misses.size(), c.miss_children);
    // The zoom action follows the five standard children, hence index 5. A zoom of -2 becomes the
    // far time in the catch window but stays -2 in the miss window.
    if (c.zoom != -1) {
      EXPECT_EQ(memory().View<ZoomAction>(catches[5])->zoom, c.zoom == -2 ? far : float(c.zoom));
      // In variant 3 the miss window has one child, so index 5 would run past the end.
      if (c.variant != 3) {
        EXPECT_EQ(memory().View<ZoomAction>(misses[5])->zoom, float(c.zoom));
      }
    }
    if (c.variant == 3) {
      EXPECT_EQ(memory().View<FireworkAction>(misses[0])->effectKind, 20);
      // One player in variant 3: the catch windows stay open too.
      EXPECT_EQ(memory().View<PressWindow>(top[1])->start, 0.0f);
      EXPECT_EQ(memory().View<PressWindow>(top[1])->end, far);
    }
  }
  EXPECT_EQ(Rockets().size(), std::size(cases));  // appended in creation order
}

TEST_F(ScheduledRocketTest, KindsOutsideTwoToEighteenAndUnknownButtonsAreHandled) {
  Record(image::kGameDebugPrint);
  // Kinds 1, 19 and -1 are turned down with a debug print. MakeRocket answers 0 for them because
  // the list is still empty, so this loop has to come before the one that adds rockets.
  for (int32_t kind : {1, 19, -1}) {
    RocketRequest q = Plain();
    q.effectKind = kind;
    EXPECT_EQ(MakeRocket(q), 0u);
  }
  EXPECT_EQ(log.count("game debug print"), 3u);
  for (int32_t button : {1, 3, 5, -1}) {
    RocketRequest q = Plain();
    q.buttonValue = button;
    uint32_t r = MakeRocket(q);
    EXPECT_EQ(Rocket(r)->buttonMask, 0u);
    // The button action keeps the raw value even though the mask is 0.
    EXPECT_EQ(memory().View<ButtonAction>(Children(TopLevel(r)[1])[0])->buttonValue, button);
  }
}

// Flag 1 marks the rocket as a candidate; its firework action gets the unlock mark only when the
// firework is locked and the variant is 0. The lock answer is taken at creation, so the test makes
// a new rocket after each change.
TEST_F(ScheduledRocketTest, UnlockFlagNeedsVariantZeroAndALockedFirework) {
  uint32_t answer = 0;
  Record(image::kIsFireworkUnlocked, [&](rex::PPCContext& c) { c.r[3] = answer; });
  RocketRequest q = Plain();
  q.flags = 1;
  auto unlock_of = [&](uint32_t r) { return memory().View<FireworkAction>(Children(TopLevel(r)[0])[0])->unlock; };
  uint32_t r = MakeRocket(q);
  EXPECT_EQ(Rocket(r)->unlockCandidate, 1);
  EXPECT_EQ(unlock_of(r), 1);
  answer = 1;
  EXPECT_EQ(unlock_of(MakeRocket(q)), 0);
  answer = 0;
  Setup()->singlePlayerVariant = 1;
  EXPECT_EQ(unlock_of(MakeRocket(q)), 0);
}

TEST_F(ScheduledRocketTest, TheTableSeamTakesStackWordsAndConstructsOnce) {
  // An override at the constructor sees each record once.
  std::vector<uint32_t> constructed;
  // Fetched before Record replaces the entry; the recorder must call it on, or the record would
  // stay unbuilt.
  auto* original = env().functions().Find(image::Read(image::kScheduledRocketConstruct));
  ASSERT_NE(original, nullptr);
  Record(image::kScheduledRocketConstruct, [&](rex::PPCContext& c) {
    constructed.push_back(uint32_t(c.r[3]));
    original(c, nullptr);
  });
  float seen_duration = 0, seen_hit = 0;
  auto* factory = env().functions().Find(image::Read(image::kCreateScheduledRocket));
  Record(image::kCreateScheduledRocket, [&](rex::PPCContext& c) {
    seen_duration = float(c.f[1]);
    seen_hit = float(c.f[2]);
    factory(c, nullptr);
  });
  RocketRequest q = Plain();
  // Unlike MakeRocket, this goes through the function table, so the test fills in the owner and
  // points itself.
  q.owner = holder;
  q.start = Point(1, 2, 3);
  q.target = Point(4, 5, 6);
  q.zoomValue = 7;
  q.musicPass = 1;
  CallCreateScheduledRocket(ctx(), q);
  ASSERT_EQ(Rockets().size(), 1u);
  uint32_t r = Rockets()[0];
  // One entry shows that the factory constructs through the table, and once for the rocket.
  EXPECT_EQ(constructed, std::vector<uint32_t>{r});
  EXPECT_EQ(seen_duration, 1.5f);
  EXPECT_EQ(seen_hit, 10.0f);
  EXPECT_EQ(Rocket(r)->buttonValue, 4);
  EXPECT_EQ(Rocket(r)->player, 1);
  EXPECT_EQ(Rocket(r)->musicPass, 1);
  EXPECT_EQ(Rocket(r)->start.z, 3.0f);
  EXPECT_EQ(memory().View<FireworkAction>(Children(TopLevel(r)[0])[0])->burstValue, 8);
  EXPECT_EQ(memory().View<ZoomAction>(Children(TopLevel(r)[0])[5])->zoom, 7.0f);
}

TEST_F(ScheduledRocketTest, DestroyingTheListFreesEveryRocketAndNode) {
  RocketRequest q = Plain();
  // Points are made before the blocks are counted. Left at 0, MakeRocket would allocate two per
  // rocket, which destroying the list does not free.
  q.start = Point(0, 0, 0);
  q.target = Point(0, 1, 0);
  const uint64_t before = memory().heap().live_blocks();
  for (int i = 0; i < 3; ++i) MakeRocket(q);
  EXPECT_EQ(memory().heap().live_blocks(), before + 3 * 15);  // the rocket and its fourteen nodes
  DestroyScheduledRockets(ctx(), holder);
  EXPECT_EQ(Holder()->firstRocket, 0u);
  EXPECT_EQ(memory().heap().live_blocks(), before);
}

}  // namespace
}  // namespace zt::guest::testing
