/*
 * Drives the user, session, friends and notification calls directly and compares their answers
 * with what they leave in console memory. A test allocates blocks for the out words, passes their
 * addresses and reads them back after the call. Requests that take an overlapped block answer
 * kErrorIoPending and put their final status in the block's first word, so the two are checked
 * apart. The friends list, user context values and notification position are reached through free
 * functions and not through the kernel, which is why the fixture resets the services around each
 * test.
 */
#include "console/sys/online.h"

#include <gtest/gtest.h>

#include "console/sys/status.h"
#include "console/sys/system.h"
#include "tests/console/console_fixture.h"

namespace zt::console::testing {
namespace {

class OnlineServicesTest : public ConsoleTest {
 protected:
  // Reset on the way in as well as on the way out, so a test starts from empty services and leaves
  // nothing behind for the next.
  OnlineServicesTest() { ResetOnlineServices(); }
  ~OnlineServicesTest() override { ResetOnlineServices(); }
  // The overlapped block: the status is at 0 and the number of delivered items at 4. It is reused
  // by successive calls, so its words must be checked before the next request.
  uint32_t block = Block(28);
};

TEST_F(OnlineServicesTest, UserQueries) {
  // Only user 1 is signed in, which leaves user 0 as a valid but empty place for the loop below.
  kernel.SignInUser(1, 0xE0001, "Somebody Long", 2);
  const uint32_t word = Block(8), name = Block(16);
  EXPECT_EQ(SysUserGetSigninState(ctx, 1), 2u);
  for (uint32_t user : {0u, 4u, 0xFFFFFFFFu}) {
    EXPECT_EQ(SysUserGetSigninState(ctx, user), 0u) << user;
    // The 7 and the "x" are there to be overwritten: a refused query must clear its output, not
    // leave the old value.
    memory.Write<uint64_t>(word, 7);
    EXPECT_EQ(SysUserGetXuid(ctx, user, word), kErrorNotLoggedOn);
    EXPECT_EQ(memory.Read<uint64_t>(word), 0u);
    memory.WriteCString(name, "x");
    EXPECT_EQ(SysUserGetName(ctx, user, name, 16), kErrorNotLoggedOn);
    EXPECT_EQ(memory.ReadCString(name), "");
    EXPECT_EQ(SysUserCheckPrivilege(ctx, user, 254, word), kErrorNotLoggedOn);
    EXPECT_EQ(SysUserSetContextValue(ctx, user, 5, 6), kErrorNotLoggedOn);
  }
  EXPECT_EQ(SysUserGetXuid(ctx, 1, word), 0u);
  EXPECT_EQ(memory.Read<uint64_t>(word), 0xE0001u);
  // A length of 5 counts the terminator, so the name is cut to four characters and the call still
  // succeeds.
  EXPECT_EQ(SysUserGetName(ctx, 1, name, 5), 0u);
  EXPECT_EQ(memory.ReadCString(name), "Some");
  EXPECT_EQ(SysUserCheckPrivilege(ctx, 1, 252, word), 0u);
  EXPECT_EQ(memory.Read<uint32_t>(word), 1u);
  EXPECT_EQ(SysUserSetContextValue(ctx, 1, 5, 6), 0u);
  EXPECT_EQ(UserContextValue(1, 5), 6u);
  // 2000 bytes are over what a property may hold; the call is refused and stores nothing, as the
  // next line checks.
  EXPECT_EQ(SysUserSetPropertyData(ctx, 1, 9, 2000, name), kErrorInvalidParameter);
  EXPECT_FALSE(UserPropertyData(1, 9));
}

TEST_F(OnlineServicesTest, SessionsAnswerByCode) {
  kernel.SignInUser(0, 0xE0001, "One", 2);
  const uint32_t handle_word = Block(4), nonce = Block(8), info = Block(60);
  // Invalid arguments: 87 at once, the handle closed and its word cleared.
  EXPECT_EQ(LiveSessionCreate(ctx, 1, 4, 1, 0, nonce, info, handle_word, block), kErrorInvalidParameter);
  EXPECT_EQ(memory.Read<uint32_t>(handle_word), 0u);
  // This call differs from the good one below only in its nonce address of 0, which is enough to
  // refuse it.
  EXPECT_EQ(LiveSessionCreate(ctx, 1, 0, 1, 0, 0, info, handle_word, block), kErrorInvalidParameter);
  // Counted just before the successful creation, so that one new object can be told from those
  // already there.
  const size_t objects = kernel.objects().size();
  ASSERT_EQ(LiveSessionCreate(ctx, 1, 0, 1, 0, nonce, info, handle_word, block), kErrorIoPending);
  const uint32_t handle = memory.Read<uint32_t>(handle_word);
  EXPECT_EQ(kernel.objects().size(), objects + 1);
  // The answer says pending, yet the status is final by the time the call returns, so no wait is
  // needed here.
  EXPECT_EQ(memory.Read<uint32_t>(block), 0u);
  auto session = kernel.objects().GetAs<LocalSession>(handle);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->state, LocalSession::State::kCreated);

  // Each request is followed by a look at the session itself, since the return value is
  // kErrorIoPending whether the request worked or not.
  EXPECT_EQ(LiveSessionRequestB0014(ctx, handle, 0, block), kErrorIoPending);
  EXPECT_EQ(session->state, LocalSession::State::kStarted);
  const uint32_t xuids = Block(8);
  memory.Write<uint64_t>(xuids, 0xE0001);
  // The list holds one 64-bit user id and the count before it says so; the id ends up in the
  // session's players.
  EXPECT_EQ(LiveSessionRequestB0012(ctx, handle, 1, xuids, Block(4), block), kErrorIoPending);
  EXPECT_EQ(session->players, std::vector<uint64_t>{0xE0001});
  EXPECT_EQ(LiveSessionRequestB0015(ctx, handle, block), kErrorIoPending);
  EXPECT_EQ(session->state, LocalSession::State::kEnded);
  // After this request the handle no longer names a usable session, as the next start shows.
  EXPECT_EQ(LiveSessionRequestB0011(ctx, handle, block), kErrorIoPending);
  EXPECT_EQ(memory.Read<uint32_t>(block), 0u);
  // A forgotten or unknown session completes with 6.
  EXPECT_EQ(LiveSessionRequestB0014(ctx, handle, 0, block), kErrorIoPending);
  // The failure is reported in the block alone; the call itself still answered pending.
  EXPECT_EQ(memory.Read<uint32_t>(block), kErrorInvalidHandle);
  EXPECT_EQ(LiveSessionRequestB0014(ctx, 0x999990, 0, block), kErrorIoPending);
  EXPECT_EQ(memory.Read<uint32_t>(block), kErrorInvalidHandle);
  // Forgetting the session did not close its handle, so the close still succeeds.
  EXPECT_EQ(SysCloseHandle(ctx, handle), 1u);
  // No block, or another application: refused.
  EXPECT_EQ(LiveSystemMessage(ctx, kSessionApplication, kMessageSessionStart, Block(16), 16, 0),
            kErrorInvalidParameter);
  EXPECT_EQ(LiveSystemMessage(ctx, 0xFC, kMessageSessionStart, Block(16), 16, block), kErrorInvalidParameter);
}

TEST_F(OnlineServicesTest, FriendsEnumeratorDeliversTheGivenList) {
  kernel.SignInUser(0, 0xE0001, "One", 2);
  std::vector<FriendEntry> friends;
  // 120 friends are more than the 100 asked for below, and each id and state differs so that a
  // misplaced entry shows.
  for (uint64_t i = 0; i < 120; ++i) friends.push_back({0xF000 + i, uint32_t(i)});
  SetFriendsList(friends);
  const uint32_t request = Block(20), size = Block(4), handle = Block(4);
  // The request has the user at 0, the wanted count at 8, and at 12 and 16 the addresses that
  // receive the buffer size and the enumerator's handle.
  memory.Write<uint32_t>(request + 8, 100);
  memory.Write<uint32_t>(request + 12, size);
  memory.Write<uint32_t>(request + 16, handle);
  // The same request sent to another application number is refused.
  EXPECT_EQ(LiveXamInProcessRequest(ctx, 0xFB, kRequestCreateFriendsEnumerator, request, 20), kErrorInvalidParameter);
  ASSERT_EQ(LiveXamInProcessRequest(ctx, kFriendsApplication, kRequestCreateFriendsEnumerator, request, 20), 0u);
  // 100 entries of 196 bytes make 19600.
  EXPECT_EQ(memory.Read<uint32_t>(size), 19600u);
  const uint32_t area = Block(19600);
  // Filled with a non-zero byte so that a zero read back below was put there by the enumeration.
  memory.Fill(area, 0xEE, 19600);
  ASSERT_EQ(rex::Call<uint32_t>(ctx, addr::kSysEnumerate, memory.Read<uint32_t>(handle), area, 19600u, 0u, block),
            kErrorIoPending);
  EXPECT_EQ(memory.Read<uint32_t>(block + 4), 100u);
  // The last entry starts at 196 * 99 = 19404, with its id first and its state at 24.
  EXPECT_EQ(memory.Read<uint64_t>(area + 196 * 99), 0xF000u + 99);
  EXPECT_EQ(memory.Read<uint32_t>(area + 196 * 99 + 24), 99u);
  EXPECT_EQ(memory.Read<uint32_t>(area + 196 * 99 + 8), 0u);
  // A user who is not signed in gets no enumerator.
  memory.Write<uint32_t>(request, 2);
  EXPECT_EQ(LiveXamInProcessRequest(ctx, kFriendsApplication, kRequestCreateFriendsEnumerator, request, 20),
            kErrorNotLoggedOn);
}

TEST_F(OnlineServicesTest, NotificationsAreTakenOneAtATime) {
  // The listener has to exist before the broadcasts for them to be queued on it.
  const uint32_t listener = SysNotifyCreateListener(ctx, 3);
  kernel.BroadcastNotification(10, 1);
  kernel.BroadcastNotification(0x2000007, 2);
  const uint32_t id = Block(4), param = Block(4);
  // Each call removes one notification, oldest first, and returns 1; the id and parameter words
  // are overwritten every time.
  EXPECT_EQ(XNotifyGetNext(ctx, listener, 0, id, param), 1u);
  EXPECT_EQ(memory.Read<uint32_t>(id), 10u);
  EXPECT_EQ(XNotifyGetNext(ctx, listener, 0, id, param), 1u);
  EXPECT_EQ(memory.Read<uint32_t>(param), 2u);
  // An empty queue and an unknown handle both give 0, so a caller cannot tell them apart by the
  // result.
  EXPECT_EQ(XNotifyGetNext(ctx, listener, 0, id, param), 0u);
  EXPECT_EQ(XNotifyGetNext(ctx, 0x1230, 0, id, param), 0u);
  XNotifyPositionUI(ctx, 10);
  EXPECT_EQ(NotifyUiPosition(), 10u);
}

}  // namespace
}  // namespace zt::console::testing
