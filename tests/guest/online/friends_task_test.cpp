/*
 * Runs a friends-list read from start to finish against the local console services. The fixture
 * signs a user in and builds a matching player record; an update starts the enumeration, a poll
 * collects it, and the ids are then copied out of console memory. The tests cover which friends
 * are listed, when a start is refused, what a restart does to an enumeration still running, and a
 * handle value that must not be closed.
 */
#include <vector>

#include <gtest/gtest.h>

#include "game/guest/script/friends_task.h"
#include "game/guest/script/online_user_record.h"
#include "tests/guest/online/online_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace script;
namespace addr = console::addr;

constexpr uint64_t kXuid = 0xE000000000000007ull;

class FriendsTest : public OnlineTest {
 protected:
  FriendsTest() {
    SignIn(2, kXuid, "Me", 2);
    player = Block(sizeof(OnlineUserRecord));
    memory().View<OnlineUserRecord>(player)->xuid = kXuid;
    memory().View<OnlineUserRecord>(player)->userIndex = 2;
    task = Block(sizeof(FriendsTask));
    FriendsTaskConstruct(ctx(), task);
    FriendsTaskInit(ctx(), task);
  }
  std::vector<uint64_t> Xuids(uint32_t max) {
    // Room for 101 ids, one more than the largest limit the tests pass, 100.
    const uint32_t out = Block(8 * 101);
    const uint32_t n = FriendsTaskGetXuids(ctx(), task, out, max);
    std::vector<uint64_t> v;
    for (uint32_t i = 0; i < n; ++i) v.push_back(memory().Read<uint64_t>(out + 8 * i));
    return v;
  }
  const FriendsTask* T() { return memory().View<FriendsTask>(task); }

  uint32_t task = 0, player = 0;
};

TEST_F(FriendsTest, ListsUsableFriends) {
  std::vector<console::FriendEntry> friends;
  // Entries 1 and 2 have one of the two top bits set and are left out, so 12 results give 10 ids.
  // The limit counts listed friends, not raw entries: with 3 the answer is 0xF00, 0xF03, 0xF04.
  for (uint64_t i = 0; i < 12; ++i) friends.push_back({0xF00 + i, i == 1 ? 0x80000000u : i == 2 ? 0x40000000u : 1u});
  console::SetFriendsList(friends);
  ASSERT_EQ(FriendsTaskUpdate(ctx(), task, player), 1u);
  EXPECT_EQ(Xuids(3), std::vector<uint64_t>{});  // running: nothing yet
  EXPECT_EQ(FriendsTaskPoll(ctx(), task), 1u);
  EXPECT_EQ(T()->resultCount, 12u);
  EXPECT_EQ(T()->handle, 0u);
  EXPECT_EQ(Xuids(3), (std::vector<uint64_t>{0xF00, 0xF03, 0xF04}));
  EXPECT_EQ(Xuids(100).size(), 10u);
  // An empty list gives no friends.
  console::SetFriendsList({});
  ASSERT_EQ(FriendsTaskUpdate(ctx(), task, player), 1u);
  EXPECT_EQ(FriendsTaskPoll(ctx(), task), 1u);
  EXPECT_EQ(Xuids(100).size(), 0u);
}

TEST_F(FriendsTest, StartRefusals) {
  memory().View<OnlineUserRecord>(player)->xuid = kXuid + 1;  // the record no longer names the user
  EXPECT_EQ(FriendsTaskUpdate(ctx(), task, player), 0u);
  memory().View<OnlineUserRecord>(player)->xuid = kXuid;
  // With the id restored, only the sign-in state of 1 is left to cause the refusal.
  SignIn(2, kXuid, "Me", 1);
  EXPECT_EQ(FriendsTaskUpdate(ctx(), task, player), 0u);
  memory().View<OnlineUserRecord>(player)->userIndex = 4;
  EXPECT_EQ(FriendsTaskUpdate(ctx(), task, player), 0u);
  EXPECT_EQ(T()->running, 0u);
}

TEST_F(FriendsTest, RestartCancelsAndClosesTheOldEnumeration) {
  // The enumeration stays pending until the test completes it, so the second update meets one that
  // is still running.
  Record(addr::kSysEnumerate, "enumerate", [this](rex::PPCContext& c) {
    Pend(uint32_t(c.r[7]));
    c.r[3] = kOnlinePending;
  });
  RecordCancel();
  ASSERT_EQ(FriendsTaskUpdate(ctx(), task, player), 1u);
  const uint32_t first = T()->handle;
  EXPECT_EQ(FriendsTaskPoll(ctx(), task), 0u);
  ASSERT_EQ(FriendsTaskUpdate(ctx(), task, player), 1u);
  EXPECT_EQ(log.count("cancel"), 1u);
  EXPECT_FALSE(env().kernel().objects().Get(first));
  EXPECT_NE(T()->handle, first);

  // A count the result area cannot hold is not trusted.
  Complete(LiveOverlappedPtr(ctx(), T()->overlapped), 0, 5000);
  EXPECT_EQ(FriendsTaskPoll(ctx(), task), 1u);
  EXPECT_EQ(T()->resultCount, 100u);
}

TEST_F(FriendsTest, AHandleOfMinusOneIsNeverClosed) {
  Record(addr::kSysCloseHandle, "close");
  memory().View<FriendsTask>(task)->handle = 0xFFFFFFFFu;
  FriendsTaskAbort(ctx(), task);
  EXPECT_EQ(log.count("close"), 0u);
  EXPECT_EQ(T()->handle, 0u);
  // The abort has reset the handle to 0, so the value is put back for the destructor's turn.
  memory().View<FriendsTask>(task)->handle = 0xFFFFFFFFu;
  FriendsTaskDeletingDtor(ctx(), task, 0);
  EXPECT_EQ(log.count("close"), 0u);
  EXPECT_EQ(T()->overlapped, 0u);
}

}  // namespace
}  // namespace zt::guest::testing
