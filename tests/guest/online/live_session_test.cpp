/*
 * Checks a live session's life cycle by watching the messages it sends: requests change the state
 * or queue steps, and a per-frame update sends them and picks up their completions. The fixture
 * records the messages and decides by code whether one stays pending, fails, or is passed to the
 * local service. Tests read the recorded bytes, the session's state and the kernel's handle table
 * together, because a handle may outlive the state that used it.
 */
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "game/guest/script/live_session.h"
#include "tests/guest/online/online_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace script;
namespace addr = console::addr;

constexpr uint64_t kXuid = 0xE000000000000042ull;

class SessionTest : public OnlineTest {
 protected:
  struct Message {
    uint32_t code;
    std::vector<uint8_t> record;
    uint32_t block;
  };

  SessionTest() {
    SignIn(0, kXuid, "Player", 2);
    session = Block(sizeof(LiveSession));
    LiveSessionConstruct(ctx(), session);
    LiveSessionInit(ctx(), session, 4, 10, 5);
    // The message entry: every record is kept; codes in `pending` stay
    // pending, codes in `failing` complete with 5; the rest reach the
    // local service.
    Record(addr::kLiveSystemMessage, "message", [this](rex::PPCContext& c) {
      // The code is in r4, the record's address in r5, its size in r6 and the completion block in
      // r7. The bytes are copied at the call, so later writes to console memory don't alter them;
      // addresses inside the record are not followed.
      Message m{uint32_t(c.r[4]), std::vector<uint8_t>(uint32_t(c.r[6])), uint32_t(c.r[7])};
      c.memory->ReadBytes(uint32_t(c.r[5]), m.record.data(), uint32_t(m.record.size()));
      messages.push_back(m);
      if (pending.count(m.code) != 0) {
        Pend(m.block);
        c.r[3] = kOnlinePending;
      } else if (failing.count(m.code) != 0) {
        // The failure arrives through the completion block while the call itself still answers
        // pending, so the session can learn of it only by looking at the block.
        Complete(m.block, 5);
        c.r[3] = kOnlinePending;
      } else {
        c.r[3] = console::LiveSystemMessage(c, uint32_t(c.r[3]), uint32_t(c.r[4]), uint32_t(c.r[5]),
                                            uint32_t(c.r[6]), uint32_t(c.r[7]));
      }
    });
    RecordCancel();
  }

  const LiveSession* S() { return memory().View<LiveSession>(session); }
  uint32_t Update() { return LiveSessionUpdate(ctx(), session); }
  uint32_t Create(uint32_t flags = 455) { return LiveSessionRequestA(ctx(), session, 0, flags, 0, 0, 1, 0); }
  std::vector<uint32_t> Codes() {
    std::vector<uint32_t> out;
    for (const Message& m : messages) out.push_back(m.code);
    return out;
  }
  // Console words are big-endian, so the first byte is the highest: 00 00 07 07 gives 0x707. The
  // caller must make sure that four bytes exist from `at`, as nothing is checked here.
  static uint32_t Word(const std::vector<uint8_t>& r, size_t at) {
    return uint32_t(r[at]) << 24 | uint32_t(r[at + 1]) << 16 | uint32_t(r[at + 2]) << 8 | r[at + 3];
  }
  // Create, update until created.
  void Created() {
    // One update sends the create and the next sees it complete. A failed ASSERT leaves only this
    // helper, so the calling test would still run on.
    ASSERT_EQ(Create(), 1u);
    Update();
    Update();
    ASSERT_EQ(S()->state, kSessionCreated);
  }
  uint32_t xuid_word() {
    const uint32_t a = Block(8);
    memory().Write<uint64_t>(a, kXuid);
    return a;
  }

  uint32_t session = 0;
  std::vector<Message> messages;
  std::set<uint32_t> pending, failing;
};

TEST_F(SessionTest, CreateSendsTheTransformedFlagsInItsRecord) {
  ASSERT_EQ(Create(), 1u);
  EXPECT_EQ(S()->state, kSessionCreating);
  EXPECT_EQ(Update(), 1u);
  ASSERT_EQ(messages.size(), 1u);
  const Message& m = messages[0];
  EXPECT_EQ(m.code, 0xB0010u);
  ASSERT_EQ(m.record.size(), 28u);
  const uint32_t handle = S()->handle;
  EXPECT_NE(handle, 0u);
  EXPECT_EQ(Word(m.record, 0), handle);
  // The 455 given to the request is 0x1C7. In the record the low three bits are still 7, while
  // 0x1C0 appears two places higher as 0x700.
  EXPECT_EQ(Word(m.record, 4), 0x707u);
  EXPECT_EQ(Word(m.record, 8), 1u);
  EXPECT_EQ(Word(m.record, 12), 0u);
  EXPECT_EQ(Word(m.record, 16), 0u);
  // The last two words are addresses inside the session block itself, so that block must stay in
  // place while the create is pending.
  EXPECT_EQ(Word(m.record, 20), session + uint32_t(offsetof(LiveSession, information)));
  EXPECT_EQ(Word(m.record, 24), session + uint32_t(offsetof(LiveSession, nonce)));
  Update();
  EXPECT_EQ(S()->state, kSessionCreated);
  EXPECT_EQ(S()->created, 1u);
}

TEST_F(SessionTest, QueuedStepsGoOutOnePerFrameInOrder) {
  Created();
  messages.clear();
  ASSERT_EQ(LiveSessionRequestB(ctx(), session, xuid_word(), 0), 1u);
  ASSERT_EQ(LiveSessionRequestC(ctx(), session), 1u);
  // With the add held pending, the start queued behind it has to wait: the second update sends
  // nothing new.
  pending = {0xB0012};
  Update();
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{0xB0012}));
  Update();
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{0xB0012}));
  // The start goes out in the frame in which the add completes.
  Complete(messages[0].block, 0);
  Update();
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{0xB0012, 0xB0014}));
  Update();
  EXPECT_EQ(S()->state, kSessionStarted);

  const uint32_t handle = S()->handle;
  // Five words: the handle, a count of 1, the address of the ids, a zero, and the address of the
  // slot flags. The two arrays are read through those addresses after the message has completed,
  // so their contents must still be there.
  const std::vector<uint8_t>& add = messages[0].record;
  ASSERT_EQ(add.size(), 20u);
  EXPECT_EQ(Word(add, 0), handle);
  EXPECT_EQ(Word(add, 4), 1u);
  const uint32_t xuids = Word(add, 8);
  EXPECT_EQ(memory().Read<uint64_t>(xuids), kXuid);
  EXPECT_EQ(Word(add, 12), 0u);
  EXPECT_EQ(memory().Read<uint32_t>(Word(add, 16)), 1u);  // private slot: the public byte was 0
  const std::vector<uint8_t>& start = messages[1].record;
  EXPECT_EQ(start, (std::vector<uint8_t>{uint8_t(handle >> 24), uint8_t(handle >> 16), uint8_t(handle >> 8),
                                          uint8_t(handle), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  ASSERT_EQ(LiveSessionRequestD(ctx(), session), 1u);
  Update();
  Update();
  EXPECT_EQ(S()->state, kSessionCreated);
  EXPECT_EQ(messages.back().code, 0xB0015u);
  EXPECT_EQ(messages.back().record.size(), 16u);
  EXPECT_EQ(Word(messages.back().record, 0), handle);
  EXPECT_EQ(Word(messages.back().record, 4), 0u);

  // The reset deletes the session: its 16-byte record, then the handle closes.
  LiveSessionRequest(ctx(), session);
  EXPECT_EQ(messages.back().code, 0xB0011u);
  EXPECT_EQ(messages.back().record.size(), 16u);
  EXPECT_EQ(Word(messages.back().record, 0), handle);
  // The state drops to none during the reset, but the handle stays open until an update finds the
  // delete complete.
  EXPECT_EQ(S()->state, kSessionNone);
  EXPECT_TRUE(env().kernel().objects().Get(handle));
  Update();
  EXPECT_FALSE(env().kernel().objects().Get(handle));
}

TEST_F(SessionTest, ResetWhileCreatingIssuesNoDelete) {
  pending = {0xB0010};
  Create();
  Update();
  const uint32_t handle = S()->handle;
  ASSERT_NE(handle, 0u);
  LiveSessionRequest(ctx(), session);
  // The create is still in flight, so the reset cancels it and closes the handle without sending a
  // delete. The queued operation also goes back: the free list again holds the 10 it was
  // initialised with.
  EXPECT_EQ(log.count("cancel"), 1u);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{0xB0010}));
  EXPECT_FALSE(env().kernel().objects().Get(handle));
  EXPECT_EQ(S()->state, kSessionNone);
  EXPECT_EQ(memory().View<SessionOpList>(S()->freeList1)->count, 10u);
}

TEST_F(SessionTest, PendingDeleteHoldsBackTheNextSession) {
  Created();
  pending = {0xB0011};
  LiveSessionRequest(ctx(), session);
  // The old handle is taken from the delete's own record. If no delete was sent this gives 0, and
  // the assertion below stops the test.
  const uint32_t old_handle = messages.back().code == 0xB0011 ? Word(messages.back().record, 0) : 0;
  ASSERT_NE(old_handle, 0u);
  ASSERT_EQ(Create(), 1u);
  Update();
  Update();
  EXPECT_EQ(messages.back().code, 0xB0011u);
  EXPECT_EQ(S()->state, kSessionCreating);
  // Once the delete completes, a single update both closes the old handle and sends the create
  // that was waiting.
  Complete(messages.back().block, 0);
  Update();
  EXPECT_FALSE(env().kernel().objects().Get(old_handle));
  EXPECT_EQ(messages.back().code, 0xB0010u);
}

TEST_F(SessionTest, ResetWithoutADeleteRecordClosesTheHandleAtOnce) {
  Created();
  const uint32_t handle = S()->handle;
  const uint32_t free2 = S()->freeList2;
  // An empty second free list leaves the reset without a record for its delete. The head is read
  // again on each pass because the removal changes it.
  while (memory().View<SessionOpList>(free2)->head != 0) {
    SessionOpListRemove(ctx(), free2, memory().View<SessionOpList>(free2)->head);
  }
  LiveSessionRequest(ctx(), session);
  EXPECT_EQ(messages.back().code, 0xB0010u);  // no delete
  EXPECT_FALSE(env().kernel().objects().Get(handle));
  EXPECT_EQ(S()->state, kSessionNone);
}

TEST_F(SessionTest, FailedCompletionLeavesStateFourUntilTheReset) {
  Created();
  failing = {0xB0014};
  LiveSessionRequestC(ctx(), session);
  // This update sends the start, which completes with 5 during the call. The following updates
  // answer 0, and a further start request is refused until the reset clears the failure.
  EXPECT_EQ(Update(), 1u);
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(Update(), 0u);
  EXPECT_EQ(S()->state, kSessionFailed);
  EXPECT_EQ(LiveSessionRequestC(ctx(), session), 0u);
  LiveSessionRequest(ctx(), session);
  EXPECT_EQ(Update(), 1u);
  EXPECT_EQ(S()->state, kSessionNone);
}

TEST_F(SessionTest, CreateRefusals) {
  EXPECT_EQ(LiveSessionRequestA(ctx(), session, 0, 455, 0, 0, 3, 2), 0u);  // above the maximum of 4
  // 0xFFFFFFFF + 2 is 1 in 32 bits, which would pass a check on the plain sum against 4.
  EXPECT_EQ(LiveSessionRequestA(ctx(), session, 0, 455, 0, 0, 0xFFFFFFFF, 2), 0u);  // no wrap-around
  EXPECT_EQ(LiveSessionRequestA(ctx(), session, 0, 455, 0, 0, 0, 0), 0u);
  EXPECT_EQ(LiveSessionRequestA(ctx(), session, 0, 0, 0, 0, 1, 0), 0u);
  EXPECT_EQ(LiveSessionRequestA(ctx(), session, 1, 455, 0, 0, 1, 0), 0u);  // not signed in
  EXPECT_EQ(LiveSessionRequestA(ctx(), session, 4, 455, 0, 0, 1, 0), 0u);
  EXPECT_EQ(S()->state, kSessionNone);
  EXPECT_EQ(LiveSessionRequestB(ctx(), session, xuid_word(), 1), 0u);  // nothing created yet
  // 3 + 1 is exactly the maximum, so the limit itself is allowed. The refusals before it must have
  // left the state at none.
  EXPECT_EQ(LiveSessionRequestA(ctx(), session, 0, 455, 0, 0, 3, 1), 1u);
}

TEST_F(SessionTest, SecondInitAllocatesNothing) {
  const uint64_t before = memory().heap().live_bytes();
  EXPECT_EQ(LiveSessionInit(ctx(), session, 4, 10, 5), 1u);
  EXPECT_EQ(memory().heap().live_bytes(), before);
  LiveSessionDeletingDtor(ctx(), session, 0);
  EXPECT_LT(memory().heap().live_bytes(), before);
  EXPECT_EQ(S()->initialised, 0u);
}

TEST_F(SessionTest, CreateSetsTheUsersSettings) {
  const uint32_t settings = Block(2 * sizeof(SessionUserSetting));
  SessionUserSetting* s = memory().View<SessionUserSetting>(settings);
  s[0].kind = 0;
  s[0].id = 0x8001;
  s[0].value = 3;
  s[1].kind = 1;
  s[1].id = 0x1001;
  s[1].value = 0;  // a 32-bit integer
  // The bytes 12 00 00 34 are set directly in console order and must come back in that order. No
  // update runs before the checks, so the request itself has to apply the settings.
  s[1].data[0] = 0x12;
  s[1].data[3] = 0x34;
  ASSERT_EQ(LiveSessionRequestA(ctx(), session, 0, 1, settings, 2, 1, 0), 1u);
  EXPECT_EQ(console::UserContextValue(0, 0x8001), 3u);
  EXPECT_EQ(console::UserPropertyData(0, 0x1001), (std::vector<uint8_t>{0x12, 0, 0, 0x34}));
}

}  // namespace
}  // namespace zt::guest::testing
