/*
 * Follows the notification listener from init to destruction. Tests change sign-ins in the kernel
 * and broadcast a notification, then run one frame, whose poll updates the live user records and
 * marks what changed in a small byte array. A serial number tells one sign-in from the next, which
 * decides whether a record captured earlier may be refreshed. The other tests cover privilege
 * bits, copies for users who are out of range or signed out, and guest player records.
 */
#include <string>

#include <gtest/gtest.h>

#include "game/guest/core/globals.h"
#include "game/guest/script/notify_listener.h"
#include "runtime/rex/kernel/notification.h"
#include "tests/guest/online/online_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace script;
namespace addr = console::addr;

class NotifyTest : public OnlineTest {
 protected:
  // This is the listener the console image itself refers to, not a block made for the test.
  uint32_t listener = image::Read(image::kNotifyListenerGlobal);
  uint32_t change = Block(8);

  const NotifyListener* L() { return memory().View<NotifyListener>(listener); }
  const OnlineUserRecord* Live(uint32_t user) {
    return memory().View<OnlineUserRecord>(L()->records + user * uint32_t(sizeof(OnlineUserRecord)));
  }
  // Stops at the first zero unit or at the end of the array, so a full name needs no terminator.
  // Units are cut to one byte, which suits only the plain ASCII names used here.
  std::string Name(const OnlineUserRecord* r) {
    std::string s;
    for (auto unit : r->name) {
      if (uint16_t(unit) == 0) break;
      s.push_back(char(uint16_t(unit)));
    }
    return s;
  }
  // One frame: the change record cleared, then the poll.
  void Frame() {
    // Cleared before the poll, so a byte that reads 1 afterwards was set in this very frame.
    memory().Fill(change, 0, 8);
    NotifyPoll(ctx(), listener, change);
  }
  uint8_t Changed(uint32_t index) { return memory().Read<uint8_t>(change + index); }
  void Broadcast(uint32_t id, uint32_t data = 0) { env().kernel().BroadcastNotification(id, data); }
};

TEST_F(NotifyTest, InitReadsTheSignInsAndPositionsThePopups) {
  SignIn(0, 0xE0001, "Alice", 1);
  ASSERT_EQ(NotifyInit(ctx(), listener), 1u);
  EXPECT_EQ(NotifyInit(ctx(), listener), 0u);
  EXPECT_EQ(L()->userCount, 4u);
  EXPECT_EQ(console::NotifyUiPosition(), 10u);
  EXPECT_EQ(Live(0)->state, 1u);
  EXPECT_EQ(uint64_t(Live(0)->xuid), 0xE0001u);
  EXPECT_EQ(Name(Live(0)), "Alice");
  EXPECT_EQ(uint64_t(Live(0)->signInSerial), 1u);
  EXPECT_EQ(Live(1)->state, 0u);
}

TEST_F(NotifyTest, SignInsTakeNewSerialsAndSignOutsTheDefaultRecord) {
  SignIn(0, 0xE0001, "Alice", 2);
  NotifyInit(ctx(), listener);
  SignIn(1, 0xE0002, "A name longer than fifteen", 2);
  Broadcast(rex::kernel::kNotifySignInChanged);
  Frame();
  EXPECT_EQ(Changed(0), 1u);
  // Alice took serial 1 during init, so the next sign-in gets 2. The stored name keeps 15
  // characters.
  EXPECT_EQ(uint64_t(Live(1)->signInSerial), 2u);
  EXPECT_EQ(Name(Live(1)), "A name longer t");
  EXPECT_EQ(Live(1)->userIndex, 1u);
  env().kernel().SignOutUser(0);
  Broadcast(rex::kernel::kNotifySignInChanged);
  Frame();
  EXPECT_EQ(Changed(0), 1u);
  EXPECT_EQ(Live(0)->state, 0u);
  EXPECT_EQ(uint64_t(Live(0)->xuid), 0u);
  EXPECT_EQ(uint64_t(Live(0)->signInSerial), 0u);
  // User 1 did not sign in again, so another user's sign-out must leave this serial alone.
  EXPECT_EQ(uint64_t(Live(1)->signInSerial), 2u);
}

TEST_F(NotifyTest, TheCapturedRecordFollowsTheSameSignInOnly) {
  SignIn(0, 0xE0001, "Alice", 1);
  NotifyInit(ctx(), listener);
  const uint32_t captured = Block(sizeof(OnlineUserRecord));
  ASSERT_EQ(CopyNotifyUserRecord(ctx(), listener, 0, captured), 1u);

  // Local to online: the same serial, so the captured record is refreshed.
  SignIn(0, 0xE0001, "Alicia", 2);
  Broadcast(rex::kernel::kNotifySignInChanged);
  Frame();
  // The id is unchanged, so going from state 1 to 2 does not count as a sign-in change, although
  // the live record is updated.
  EXPECT_EQ(Changed(0), 0u);
  OnlineUserFrameCheck(ctx(), listener, captured);
  // A view into console memory, not a copy: the checks after the second frame check below read the
  // record as it is then.
  const OnlineUserRecord* c = memory().View<OnlineUserRecord>(captured);
  EXPECT_EQ(c->state, 2u);
  EXPECT_EQ(Name(c), "Alicia");
  EXPECT_EQ(uint64_t(c->signInSerial), 1u);

  // A sign-out and a new sign-in: a new serial, never copied here.
  env().kernel().SignOutUser(0);
  Broadcast(rex::kernel::kNotifySignInChanged);
  Frame();
  SignIn(0, 0xE0009, "Bob", 2);
  Broadcast(rex::kernel::kNotifySignInChanged);
  Frame();
  EXPECT_EQ(uint64_t(Live(0)->signInSerial), 2u);
  OnlineUserFrameCheck(ctx(), listener, captured);
  EXPECT_EQ(Name(c), "Alicia");
  EXPECT_EQ(uint64_t(c->xuid), 0xE0001u);
}

TEST_F(NotifyTest, PrivilegeBits) {
  // Every privilege granted.
  SignIn(0, 0xE0001, "Alice", 2);
  NotifyInit(ctx(), listener);
  EXPECT_EQ(uint16_t(Live(0)->flagsA), 0xE800);
  EXPECT_EQ(uint16_t(Live(0)->friendsOnly), 0);
  EXPECT_EQ(uint16_t(Live(0)->flagsB), 0xA000);

  // 252, 249 and 247 denied: 251, 248 and 246 answer.
  Record(addr::kSysUserCheckPrivilege, "privilege", [](rex::PPCContext& c) {
    // The privilege number comes in r4 and the answer is written through r5. The 0 in r3 reports
    // that the call itself worked, so a denied privilege is not mistaken for a failed check.
    const uint32_t p = uint32_t(c.r[4]);
    c.memory->Write<uint32_t>(uint32_t(c.r[5]), p == 252 || p == 249 || p == 247 ? 0 : 1);
    c.r[3] = 0;
  });
  SignIn(1, 0xE0002, "Bob", 2);
  SignIn(2, 0xE0003, "Carol", 1);
  Broadcast(rex::kernel::kNotifySignInChanged);
  Frame();
  // Against the full grant's 0xE800, the denials clear 0x2000 and 0x0800 and set 0x1000, giving
  // 0xD000. Carol, signed in locally, starts from the same answers: 0xD000 with 0x2000 set is
  // 0xF000, and without 0x1000 it is 0xE000.
  EXPECT_EQ(uint16_t(Live(1)->flagsA), 0xD000);
  EXPECT_EQ(uint16_t(Live(1)->friendsOnly), 1);
  EXPECT_EQ(uint16_t(Live(1)->flagsB), 0x6000);
  // Signed in locally: 0x2000 forced and 0x1000 cleared.
  EXPECT_EQ(uint16_t(Live(2)->flagsA), 0xE000);
}

TEST_F(NotifyTest, EachNotificationSetsItsChangeByte) {
  SignIn(0, 0xE0001, "Alice", 2);
  NotifyInit(ctx(), listener);
  struct Case {
    uint32_t id;
    int byte;  // -1: none
  };
  for (const Case& c : {Case{0xB, 2}, Case{0xE, 1}, Case{0x12, 4}, Case{0x2000007, 3}, Case{0x9, -1},
                        Case{0x55, -1}}) {
    SCOPED_TRACE(c.id);
    Broadcast(c.id, 1);
    Frame();
    // For a case of -1 no index matches, so all five bytes must stay 0.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Changed(uint32_t(i)), i == c.byte ? 1u : 0u) << i;
  }
  EXPECT_EQ(L()->systemUiShown, 1u);
  // A profile change refreshes the names.
  SignIn(0, 0xE0001, "Renamed", 2);
  // Only 0xE is broadcast, without a sign-in notification, so the new name must come from the
  // profile change alone.
  Broadcast(0xE, 1);
  Frame();
  EXPECT_EQ(Name(Live(0)), "Renamed");
}

TEST_F(NotifyTest, TwoNotificationsInOneFrameTakeTwoFrames) {
  NotifyInit(ctx(), listener);
  Broadcast(0xB);
  Broadcast(0x12);
  // A poll takes one notification from the queue; the second stays there for the next frame.
  Frame();
  EXPECT_EQ(Changed(2), 1u);
  EXPECT_EQ(Changed(4), 0u);
  Frame();
  EXPECT_EQ(Changed(2), 0u);
  EXPECT_EQ(Changed(4), 1u);
}

TEST_F(NotifyTest, RecordCopiesAndGuestPlayers) {
  const uint32_t d = Block(sizeof(OnlineUserRecord));
  // Not initialised: the default record.
  memory().Write<uint64_t>(d, 99);
  // The 99 written beforehand shows that the refused copy still overwrites the destination instead
  // of leaving it as it was.
  EXPECT_EQ(CopyNotifyUserRecord(ctx(), listener, 0, d), 0u);
  EXPECT_EQ(memory().Read<uint64_t>(d), 0u);
  SignIn(3, 0xE0004, "Dan", 2);
  NotifyInit(ctx(), listener);
  EXPECT_EQ(CopyNotifyUserRecord(ctx(), listener, 3, d), 1u);
  EXPECT_EQ(memory().Read<uint64_t>(d), 0xE0004u);
  // A user outside the records gives the default record.
  for (uint32_t user : {4u, 200u, 0xFFFFFFFFu}) {
    EXPECT_EQ(CopyNotifyUserRecord(ctx(), listener, user, d), 0u) << user;
    EXPECT_EQ(memory().Read<uint64_t>(d), 0u);
  }
  // User 1 is within the records but not signed in, which also answers 0.
  EXPECT_EQ(CopyNotifyUserRecord(ctx(), listener, 1, d), 0u);

  core::GuestText text(ctx(), "Pal");
  // A guest's name starts with the user index plus one: index 1 with "Pal" gives "2 Pal". With no
  // text, index 2 becomes "Guest 3". The serial is 2 because Dan's sign-in took 1.
  ASSERT_EQ(OnlineRecordUpdate(ctx(), listener, 1, text.address(), d), 1u);
  const OnlineUserRecord* g = memory().View<OnlineUserRecord>(d);
  EXPECT_EQ(g->state, 3u);
  EXPECT_EQ(g->userIndex, 1u);
  EXPECT_EQ(Name(g), "2 Pal");
  EXPECT_EQ(uint64_t(g->signInSerial), 2u);
  // The masks keep the top five bits of one field and the top three of the other, so the lower
  // bits are not compared.
  EXPECT_EQ(uint16_t(g->flagsA) & 0xF800, 0x8000);
  EXPECT_EQ(uint16_t(g->flagsB) & 0xE000, 0x8000);
  ASSERT_EQ(OnlineRecordUpdate(ctx(), listener, 2, 0, d), 1u);
  EXPECT_EQ(Name(g), "Guest 3");
  EXPECT_EQ(OnlineRecordUpdate(ctx(), listener, 4, 0, d), 0u);
  // The guest record was written to the caller's block only; the live record of user 1 still shows
  // nobody.
  EXPECT_EQ(Live(1)->state, 0u);
}

TEST_F(NotifyTest, ResetClosesTheListener) {
  NotifyInit(ctx(), listener);
  // Kept from before the destruction, so that the kernel can still be asked about it.
  const uint32_t handle = L()->handle;
  NotifyListenerDestroy(ctx(), listener);
  EXPECT_EQ(L()->initialised, 0u);
  EXPECT_EQ(L()->records, 0u);
  EXPECT_FALSE(env().kernel().objects().Get(handle));
  Frame();  // nothing when not initialised
  EXPECT_EQ(Changed(0), 0u);
}

}  // namespace
}  // namespace zt::guest::testing
