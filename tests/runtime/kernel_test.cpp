/*
 * Checks the state behind the guest's system calls: overlapped requests, signed-in users,
 * notification listeners, object handles and the guest clock. Events and listeners are reached
 * through handles in an object table, so a completion finds its event by the handle stored in the
 * guest's block. Tests that need guest memory or threads build a GuestEnv; one makes a Runtime
 * directly, because it checks that kernel_state() is set only while a Runtime exists. The clock is
 * swapped within a scope and comes back at its end.
 */
#include "runtime/rex/system/kernel_state.h"

#include <gtest/gtest.h>

#include <chrono>

#include "runtime/rex/clock.h"
#include "runtime/rex/kernel/event.h"
#include "runtime/rex/kernel/notification.h"
#include "runtime/rex/kernel/overlapped.h"
#include "runtime/rex/kernel/status.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/ppc/stack.h"
#include "runtime/rex/runtime.h"
#include "tests/support/guest_env.h"

namespace rex::system {
namespace {

using namespace std::chrono_literals;
using kernel::XOverlapped;
using zt::testing::GuestEnv;

// A guest thread starts a request with an overlapped block on its own
// stack, waits on the block's event and reads what the completion wrote.
TEST(KernelState, OverlappedCompletionWakesTheWaitingGuestThread) {
  GuestEnv env;
  KernelState& ks = env.kernel();
  auto event = std::make_shared<kernel::Event>(false, false);
  uint32_t event_handle = ks.objects().Add(event);
  std::atomic<uint32_t> block{0};
  auto started = std::make_shared<kernel::Event>(false, false);
  kernel::ThreadParams p;
  // Runs on the guest thread. The block lives in a stack record, so this function must not return
  // until the completion has written to it. Exit codes tell failures apart: 1 for a failed wait, 2
  // for wrong words in the block, 100 for success.
  p.host_entry = [&](PPCContext& ctx) -> uint32_t {
    StackRecord<XOverlapped> ov(ctx);
    ov->event = event_handle;
    ks.SetOverlappedPending(ov.address());
    // The pending state and the address are both written before `started` is set, so the test
    // thread, which waits for it, reads a valid address and finds kErrorIoPending there.
    block = ov.address();
    started->Set();
    if (kernel_state()->objects().GetAs<kernel::Event>(ov->event)->Wait(std::nullopt) != kernel::kWaitObject0) {
      return 1;
    }
    if (ov->result != 0 || ov->length != 308 || ov->extended_error != 18) return 2;
    return 100;
  };
  std::string error;
  std::shared_ptr<kernel::GuestThread> thread;
  ASSERT_NE(ks.CreateThread(std::move(p), &error, &thread), 0u) << error;
  ASSERT_EQ(started->WaitMs(5000), kernel::kWaitObject0);
  EXPECT_EQ(env.memory().Read<uint32_t>(block), kernel::kErrorIoPending);
  EXPECT_FALSE(thread->Join(20ms));  // blocked until the completion
  // The arguments after the block are result, extended error and length, in that order; the guest
  // thread checks them as 0, 18 and 308.
  ks.CompleteOverlappedImmediateEx(block, 0, 18, 308);
  ASSERT_TRUE(thread->Join(5s));
  EXPECT_EQ(thread->exit_code(), 100u);
}

TEST(KernelState, OverlappedWithoutEventOrWithABadOne) {
  GuestEnv env;
  KernelState& ks = env.kernel();
  uint32_t block = env.memory().heap().Allocate(sizeof(XOverlapped));
  env.memory().Fill(block, 0, sizeof(XOverlapped));
  ks.SetOverlappedPending(block);
  ks.CompleteOverlappedImmediateEx(block, 5, 6, 7);  // no event: only the words
  auto* ov = env.memory().View<XOverlapped>(block);
  EXPECT_EQ(uint32_t(ov->result), 5u);
  EXPECT_EQ(uint32_t(ov->extended_error), 6u);
  EXPECT_EQ(uint32_t(ov->length), 7u);
  LogCapture log;
  ov->event = 0xF8000100;  // names no event
  ks.CompleteOverlappedImmediateEx(block, 0, 0, 0);
  EXPECT_EQ(uint32_t(ov->result), 0u);
  EXPECT_TRUE(log.Contains("not an event"));
  EXPECT_THROW(ks.CompleteOverlappedImmediateEx(0x10, 0, 0, 0), GuestAccessError);
}

TEST(KernelState, SignInSlotsAndMask) {
  GuestEnv env;
  KernelState& ks = env.kernel();
  EXPECT_EQ(ks.signed_in_mask(), 0u);
  EXPECT_TRUE(ks.SignInUser(0, 0xE000000012345678ull, "Player One"));
  EXPECT_TRUE(ks.SignInUser(2, 0xE000000000000002ull, "Third"));
  EXPECT_FALSE(ks.SignInUser(4, 1, "nobody"));
  EXPECT_FALSE(ks.SignInUser(-1, 1, "nobody"));
  // Bit n stands for slot n: slots 0 and 2 give 0b101, and signing out slot 0 leaves 0b100. Slots
  // -1 and 4 lie outside the range and are refused without changing the mask.
  EXPECT_EQ(ks.signed_in_mask(), 0b101u);
  KernelState::User u = ks.user(0);
  EXPECT_EQ(u.state, KernelState::kSignedInLocally);
  EXPECT_EQ(u.xuid, 0xE000000012345678ull);
  EXPECT_EQ(u.gamertag, "Player One");
  ks.SignOutUser(0);
  EXPECT_EQ(ks.signed_in_mask(), 0b100u);
  EXPECT_EQ(ks.user(0).state, KernelState::kNotSignedIn);
  EXPECT_EQ(ks.user(9).state, KernelState::kNotSignedIn);
}

TEST(KernelState, NotificationsReachTheListenersOfTheirArea) {
  GuestEnv env;
  KernelState& ks = env.kernel();
  uint32_t system_listener = ks.CreateNotificationListener(1);  // the system area
  uint32_t other_listener = ks.CreateNotificationListener(2);
  ks.BroadcastNotification(kernel::kNotifySignInChanged, 0b1);
  ks.BroadcastNotification(kernel::kNotifyProfileChanged, 1);
  auto sys = ks.objects().GetAs<kernel::NotificationListener>(system_listener);
  auto other = ks.objects().GetAs<kernel::NotificationListener>(other_listener);
  EXPECT_EQ(other->pending(), 0u);
  uint32_t id = 0, data = 0;
  // Sign-in (id 10) was sent first, but asking for id 14 takes the profile notification from
  // behind it. Asking for 0 takes the next one of any id, here sign-in with its data 1.
  ASSERT_TRUE(sys->Dequeue(kernel::kNotifyProfileChanged, &id, &data));  // by id, out of order
  EXPECT_EQ(id, 14u);
  ASSERT_TRUE(sys->Dequeue(0, &id, &data));
  EXPECT_EQ(id, 10u);
  EXPECT_EQ(data, 1u);
  EXPECT_FALSE(sys->Dequeue(0, &id, &data));
  // A closed listener gets nothing more and nothing breaks.
  EXPECT_TRUE(ks.objects().Close(system_listener));
  // The test's own reference would keep the closed listener alive, so it is dropped before the
  // next broadcast.
  sys.reset();
  ks.BroadcastNotification(kernel::kNotifySignInChanged, 0);
}

TEST(KernelState, CurrentOnlyWhileARuntimeExists) {
  EXPECT_EQ(kernel_state(), nullptr);
  {
    Runtime runtime(PathConfig{});
    ASSERT_EQ(kernel_state(), &runtime.kernel_state());
    EXPECT_EQ(kernel_state()->title_id(), 0u);
    EXPECT_EQ(kernel_state()->runtime(), &runtime);
    kernel_state()->set_title_id(0x5A540801);
    EXPECT_EQ(runtime.kernel_state().title_id(), 0x5A540801u);
  }
  EXPECT_EQ(kernel_state(), nullptr);
}

TEST(ObjectTable, HandlesAreDistinctAndClosedOnce) {
  kernel::ObjectTable table;
  auto e = std::make_shared<kernel::Event>(false, false);
  uint32_t a = table.Add(e);
  uint32_t b = table.Add(e);
  // One object added twice gets two handles, each closed on its own.
  EXPECT_NE(a, b);
  EXPECT_NE(a, 0u);
  EXPECT_EQ(a % 4, 0u);
  EXPECT_EQ(table.GetAs<kernel::Event>(a), e);
  EXPECT_EQ(table.GetAs<kernel::NotificationListener>(a), nullptr);  // wrong type
  EXPECT_TRUE(table.Close(a));
  EXPECT_EQ(table.Get(a), nullptr);
  EXPECT_FALSE(table.Close(a));
  EXPECT_FALSE(table.Close(0));
  EXPECT_EQ(table.Get(b), e);  // the object lives on through its other handle
  EXPECT_EQ(table.size(), 1u);
}

TEST(Clock, TestsDriveTheGuestClock) {
  uint64_t host_before = MonotonicNanoseconds();
  {
    ManualClock clock(1'000'000'000);
    ScopedClock use(clock);
    EXPECT_EQ(MonotonicNanoseconds(), 1'000'000'000u);
    // 1,000,000,000 ns is one second, so the counter equals its frequency; 500 ms more makes 1.5
    // seconds, or 3/2 of it.
    EXPECT_EQ(QueryPerformanceCounter(), kPerformanceFrequency);
    clock.AdvanceMilliseconds(500);
    EXPECT_EQ(QueryPerformanceCounter(), kPerformanceFrequency * 3 / 2);
  }
  EXPECT_GE(MonotonicNanoseconds(), host_before);
  EXPECT_EQ(QueryPerformanceFrequency(), kPerformanceFrequency);
}

}  // namespace
}  // namespace rex::system
