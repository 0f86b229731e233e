// The achievement request of a finished song and the visualizer's presence.
#include <vector>

#include "console/exports.h"
#include "game/guest/gameplay/achievements.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "tests/guest/end_of_play/end_of_play_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace gameplay;

// One captured achievement write. Each entry is a pair of user index and achievement id, and
// `event` is the handle found in the overlapped structure.
struct Request {
  uint32_t count;
  std::vector<std::pair<uint32_t, uint32_t>> entries;
  uint32_t event;
};

// Recorders replace the console calls and keep their arguments, so the tests can follow one
// request from creating its event to closing it.
class AchievementsTest : public EndOfPlayTest {
 protected:
  AchievementsTest() {
    // Returns the `event` member as it is at the time of the call, so a test can set it to 0 to
    // make the creation fail.
    Record(console::addr::kSysCreateEvent, "SysCreateEvent", [this](rex::PPCContext& c) { c.r[3] = event; });
    Record(console::addr::kSysWriteAchievements, "SysWriteAchievements", [this](rex::PPCContext& c) {
      // r3 holds the count, r4 the entries and r5 the overlapped structure, with its event at
      // offset 12. Everything is copied during the call, so the checks do not depend on that guest
      // memory later.
      Request q{uint32_t(c.r[3]), {}, memory().Read<uint32_t>(uint32_t(c.r[5]) + 12)};
      for (uint32_t i = 0; i < q.count; ++i) {
        const uint32_t a = uint32_t(c.r[4]) + 8 * i;
        q.entries.emplace_back(memory().Read<uint32_t>(a), memory().Read<uint32_t>(a + 4));
      }
      requests.push_back(q);
    });
    Record(console::addr::kSysGetOverlappedResult, "SysGetOverlappedResult",
           [this](rex::PPCContext& c) { waited_with = uint32_t(c.r[5]); });
    Record(console::addr::kSysCloseHandle, "SysCloseHandle", [this](rex::PPCContext& c) { closed = uint32_t(c.r[3]); });
    Record(console::addr::kSysUserSetContextValue, "SysUserSetContextValue", [this](rex::PPCContext& c) {
      presence.push_back({uint32_t(c.r[3]), uint32_t(c.r[4]), uint32_t(c.r[5])});
    });
    Record(image::kRaiseFatalErrorEntry);
    // Controller 2 plays, which is why 2 is the user in every expected entry.
    Setup()->playerFlags[0] = 2;
  }
  void SignIn(uint32_t user, uint32_t state) {
    // The state word is at offset 56 of a 64-byte online record. The presence test treats 2 as
    // online and 1 as signed in only.
    memory().Write<uint32_t>(game() + offsetof(core::Game, onlineUsers) + 64 * user + 56, state);
  }

  uint32_t event = 0x1234;
  std::vector<Request> requests;
  std::vector<std::vector<uint32_t>> presence;
  uint32_t waited_with = 0, closed = 0;
};

TEST_F(AchievementsTest, EveryBitIsOneEntryOfOneRequestInBitOrder) {
  AwardAchievements(ctx(), game(), 0xFFF);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].count, 12u);
  std::vector<std::pair<uint32_t, uint32_t>> want;
  // Bits 0 to 10 give ids 1 to 11, but bit 11 gives 13, so an id cannot be worked out as bit plus
  // one.
  for (uint32_t id : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 13u}) want.emplace_back(2u, id);
  EXPECT_EQ(requests[0].entries, want);
  EXPECT_EQ(requests[0].event, 0x1234u);
  // This is the wait flag: the result is asked for with waiting on, and the event is closed only
  // after that.
  EXPECT_EQ(waited_with, 1u);
  EXPECT_EQ(closed, 0x1234u);
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"SysCreateEvent", "SysWriteAchievements",
                                                   "SysGetOverlappedResult", "SysCloseHandle"}));

  requests.clear();
  // The highest mapped bit alone gives one entry with id 13, so entries are packed from the front
  // and leave no gaps for clear bits.
  AwardAchievements(ctx(), game(), 0x800);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].entries, (std::vector<std::pair<uint32_t, uint32_t>>{{2u, 13u}}));
}

TEST_F(AchievementsTest, BitsAboveTheTableStillMakeAnEmptyRequestThatIsWaitedFor) {
  // 0x1000 is bit 12, just past the twelve mapped ones. The mask is not zero, so the request goes
  // out, but with no entries.
  AwardAchievements(ctx(), game(), 0x1000);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].count, 0u);
  EXPECT_EQ(log.count("SysGetOverlappedResult"), 1u);
  EXPECT_EQ(log.count("SysCloseHandle"), 1u);
}

TEST_F(AchievementsTest, NothingWithoutAControllerOrBits) {
  AwardAchievements(ctx(), game(), 0);
  // 255 means that no controller is assigned. As with an empty mask, the function returns before
  // it creates an event.
  Setup()->playerFlags[0] = 255;
  AwardAchievements(ctx(), game(), 0xFFF);
  EXPECT_TRUE(log.calls().empty());
}

TEST_F(AchievementsTest, AnEventThatCannotBeMadeIsFatal) {
  // Handle 0 is the failure value. The fatal error is only recorded here, so the call returns and
  // can be counted.
  event = 0;
  AwardAchievements(ctx(), game(), 1);
  EXPECT_EQ(log.count("RaiseFatalError"), 1u);
}

TEST_F(AchievementsTest, ThePlatformStandInCompletesTheRequestItWaitsFor) {
  console::RegisterConsoleFunctions(env().functions());  // the platform layer in place of the recorders
  AwardAchievements(ctx(), game(), 0x3);  // returns: the wait ends
  SUCCEED();
}

TEST_F(AchievementsTest, PresenceIsClearedOncePastTheThresholdForOnlineUsers) {
  Progress(0)->userIndex = 1;
  Progress(1)->userIndex = 3;
  SignIn(1, 2);
  SignIn(3, 1);  // signed in, not online
  const float threshold = image::Read(memory(), image::kMinutesToSeconds);
  // Exactly at the threshold nothing happens; the position has to be greater.
  G()->songPosition = threshold;
  SetPlayPresence(ctx(), game());
  EXPECT_TRUE(presence.empty());
  EXPECT_EQ(G()->presenceDone, 0);

  G()->songPosition = threshold + 1;
  SetPlayPresence(ctx(), game());
  // Only user 1 is reported, since user 3 is signed in but not online. The done flag then keeps
  // the next call from sending it again.
  EXPECT_EQ(presence, (std::vector<std::vector<uint32_t>>{{1u, 0x8001u, 0u}}));
  EXPECT_EQ(G()->presenceDone, 1);
  SetPlayPresence(ctx(), game());
  EXPECT_EQ(presence.size(), 1u);

  Progress(0)->userIndex = -1;  // a record without a user
  SignIn(3, 2);
  // Without clearing the flag the call would return at once. Record 0 now has no user and is
  // skipped, while user 3 has gone online and is sent.
  G()->presenceDone = 0;
  SetPlayPresence(ctx(), game());
  EXPECT_EQ(presence.back(), (std::vector<uint32_t>{3u, 0x8001u, 0u}));
  EXPECT_EQ(presence.size(), 2u);
}

}  // namespace
}  // namespace zt::guest::testing
