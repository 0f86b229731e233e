// Threads, events, critical sections, time, video mode and the system
// requests, called through the guest function table at their addresses.
#include <atomic>

#include "console/sys/system.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/kernel/critical_section.h"
#include "runtime/rex/kernel/status.h"
#include "tests/console/console_fixture.h"

namespace zt::console::testing {
namespace {

using rex::Call;

// Guest addresses at which the tests register host functions. A thread's entry point is a guest
// address, so the function has to be registered there before the thread is created.
constexpr uint32_t kAddOne = 0x82100000;
constexpr uint32_t kDirtyDiscCaller = 0x82100010;
// Written on the guest thread and read on the test's thread, hence atomic. It turns true only if
// the dirty disc request returns to its caller.
std::atomic<bool> g_after_dirty_disc{false};

// The start parameter arrives in r3, and what is left there on return becomes the thread's exit
// code: 41 goes in, 42 comes out.
void AddOne(rex::PPCContext& c, uint8_t*) { c.r[3] = uint32_t(c.r[3]) + 1; }

void CallsDirtyDisc(rex::PPCContext& c, uint8_t*) {
  Call(c, addr::kSysShowDirtyDiscErrorUI, 0u);
  g_after_dirty_disc = true;
}

using SystemTest = ConsoleTest;

TEST_F(SystemTest, SuspendedThreadRunsOnResumeAndReportsItsExitCode) {
  functions.Register(kAddOne, &AddOne);
  uint32_t id_out = Block(4);
  uint32_t code = Block(4);
  uint32_t h = Call<uint32_t>(ctx, addr::kSysCreateThread, 0u, 65536u, kAddOne, 41u, kCreateSuspended, id_out);
  ASSERT_NE(h, 0u);
  EXPECT_NE(memory.Read<uint32_t>(id_out), 0u);

  // The 1 is the call's own success; the thread's state goes to guest memory at `code`.
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kSysGetExitCodeThread, h, code), 1u);
  EXPECT_EQ(memory.Read<uint32_t>(code), rex::kernel::kStillActive);
  // Success is 0 and failure -1 here, while the priority call below answers 1 for success.
  EXPECT_EQ(Call<int32_t>(ctx, addr::kSysSetThreadProcessor, h, 2), 0);
  EXPECT_EQ(Call<int32_t>(ctx, addr::kSysSetThreadProcessor, h, 9), -1);
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kSysSetThreadPriority, h, -1), 1u);
  EXPECT_EQ(memory.Read<uint32_t>(code), rex::kernel::kStillActive) << "a suspended thread has not run";

  // The result is the suspend count before the call, so 1 means that this resume sets the thread
  // running.
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kSysResumeThread, h), 1u);
  // Waiting comes before the second exit code query; without it the thread might still be running
  // and the query would give kStillActive.
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kSysWaitForSingleObject, h, rex::kernel::kInfinite), 0u);
  Call<uint32_t>(ctx, addr::kSysGetExitCodeThread, h, code);
  EXPECT_EQ(memory.Read<uint32_t>(code), 42u);
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kSysCloseHandle, h), 1u);
  // The first close used the handle up, so closing it again fails.
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kSysCloseHandle, h), 0u);
}

// Nothing has handed out 0x1234 as a handle. The failure value differs from call to call: -1, 0,
// 0xFFFFFFFF or kWaitFailed.
TEST_F(SystemTest, BadHandlesAndMissingEntriesFail) {
  uint32_t code = Block(4);
  EXPECT_EQ(SysCreateThread(ctx, 0, 0, 0x82FFFF00, 0, 0, 0), 0u) << "no function at the entry";
  EXPECT_EQ(SysSetThreadProcessor(ctx, 0x1234, 1), -1);
  EXPECT_EQ(SysSetThreadPriority(ctx, 0x1234, 1), 0u);
  EXPECT_EQ(SysResumeThread(ctx, 0x1234), 0xFFFFFFFFu);
  EXPECT_EQ(SysGetExitCodeThread(ctx, 0x1234, code), 0u);
  EXPECT_EQ(SysSetEvent(ctx, 0x1234), 0u);
  EXPECT_EQ(SysWaitForSingleObject(ctx, 0x1234, 0), rex::kernel::kWaitFailed);
}

TEST_F(SystemTest, AutoResetEventGivesOneSignalPerSet) {
  // The second argument selects manual reset and the third the initial state. A wait with timeout
  // 0 polls, so no step of this test can block.
  uint32_t auto_event = Call<uint32_t>(ctx, addr::kSysCreateEvent, 0u, 0u, 0u, 0u);
  uint32_t manual = Call<uint32_t>(ctx, addr::kSysCreateEvent, 0u, 1u, 1u, 0u);
  ASSERT_NE(auto_event, 0u);
  EXPECT_EQ(SysWaitForSingleObject(ctx, auto_event, 0), rex::kernel::kWaitTimeout) << "created not signalled";
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kSysSetEvent, auto_event), 1u);
  EXPECT_EQ(SysWaitForSingleObject(ctx, auto_event, 0), 0u);
  EXPECT_EQ(SysWaitForSingleObject(ctx, auto_event, 0), rex::kernel::kWaitTimeout) << "the wait took the signal";
  EXPECT_EQ(SysWaitForSingleObject(ctx, manual, 0), 0u);
  EXPECT_EQ(SysWaitForSingleObject(ctx, manual, 0), 0u) << "a manual-reset event stays signalled";
}

TEST_F(SystemTest, CriticalSectionIsRecursiveForItsOwner) {
  uint32_t cs = Block(28);
  Call(ctx, addr::kRtlInitializeCriticalSection, cs);
  Call(ctx, addr::kRtlEnterCriticalSection, cs);
  Call(ctx, addr::kRtlEnterCriticalSection, cs);
  // The record is viewed in place in guest memory, so the same pointer shows what the later leave
  // calls change.
  auto* record = memory.View<rex::kernel::XRtlCriticalSection>(cs);
  EXPECT_EQ(record->owning_thread, Call<uint32_t>(ctx, addr::kSysGetCurrentThreadId));
  Call(ctx, addr::kRtlLeaveCriticalSection, cs);
  EXPECT_NE(record->owning_thread, 0u) << "still held once";
  Call(ctx, addr::kRtlLeaveCriticalSection, cs);
  EXPECT_EQ(record->owning_thread, 0u);
  // -1 is the lock count of a free section; two enters needed two leaves to get back to it.
  EXPECT_EQ(record->lock_count, -1);
}

TEST_F(SystemTest, TickCountIsThePerformanceCounter) {
  // Time moves only when the test advances this clock, which is why the last check can ask for an
  // exact value.
  rex::ManualClock clock;
  rex::ScopedClock scoped(clock);
  clock.AdvanceMilliseconds(1500);
  uint32_t out = Block(8);
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kSysQueryPerformanceFrequency, out), 1u);
  uint64_t frequency = memory.Read<uint64_t>(out);
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kSysGetTickCount, out), 1u);
  // 1500 ms is 3/2 of a second, so the count is 3/2 of the frequency: 1000 ticks a second would
  // give 1500. The frequency was copied out first because this call overwrites the same block.
  EXPECT_EQ(memory.Read<uint64_t>(out), frequency * 3 / 2);
}

TEST_F(SystemTest, VideoModeRecord) {
  uint32_t out = Block(48);
  Call(ctx, addr::kXGetVideoMode, out);
  EXPECT_FLOAT_EQ(memory.Read<float>(out + 20), 60.0f) << "the refresh-rate flag's default";
  platform().set_video_mode(VideoModeInfo{1920, 1080, false, true, 59.94f});
  Call(ctx, addr::kXGetVideoMode, out);
  EXPECT_EQ(memory.Read<uint32_t>(out + 0), 1920u);
  EXPECT_EQ(memory.Read<uint32_t>(out + 4), 1080u);
  // The two booleans are stored as 32-bit words, false at offset 12 and true at 16.
  EXPECT_EQ(memory.Read<uint32_t>(out + 12), 0u);
  EXPECT_EQ(memory.Read<uint32_t>(out + 16), 1u);
  EXPECT_FLOAT_EQ(memory.Read<float>(out + 20), 59.94f);
}

TEST_F(SystemTest, ScreenSaverOffResetsTheInactivityTimer) {
  Call(ctx, addr::kSysEnableScreenSaver, 0u);
  EXPECT_FALSE(platform().screen_saver_enabled());
  EXPECT_EQ(platform().inactivity_resets(), 1u);
  Call(ctx, addr::kSysEnableScreenSaver, 1u);
  EXPECT_TRUE(platform().screen_saver_enabled());
  // Switching the saver back on leaves the count at 1; only switching it off resets the timer.
  EXPECT_EQ(platform().inactivity_resets(), 1u);
}

TEST_F(SystemTest, DirtyDiscMessageEndsTheGuestThread) {
  functions.Register(kDirtyDiscCaller, &CallsDirtyDisc);
  // 99 is a value the request does not pass, so reading 0 afterwards proves that the handler ran,
  // and for user 0.
  std::atomic<uint32_t> shown_for{99};
  platform().set_dirty_disc_handler([&](uint32_t user) { shown_for = user; });
  g_after_dirty_disc = false;
  // The thread is not created suspended and may run at once, so the handler and the cleared flag
  // must be in place before this line.
  uint32_t h = SysCreateThread(ctx, 0, 0, kDirtyDiscCaller, 0, 0, 0);
  ASSERT_NE(h, 0u);
  // The limit of 5000 ms turns a thread that never ends into a failed check instead of a hung
  // test.
  EXPECT_EQ(SysWaitForSingleObject(ctx, h, 5000), 0u);
  EXPECT_EQ(shown_for.load(), 0u);
  EXPECT_FALSE(g_after_dirty_disc) << "the call never returns";
}

TEST_F(SystemTest, ModuleSectionsByName) {
  rex::loader::ProgramModule module;
  module.base = 0x82000000;
  module.sections = {{".text", {0x82060000, 0x1000}}, {"scripts", {0x82300000, 0x2345}}};
  uint32_t data = Block(4), size = Block(4);
  EXPECT_EQ(SysGetModuleHandle(ctx, 0), 0u) << "no module known yet";
  platform().set_module(module);
  uint32_t h = Call<uint32_t>(ctx, addr::kSysGetModuleHandle, 0u);
  EXPECT_EQ(h, 0x82000000u);
  // The module's base address serves as its handle, and both a null name and this file name lead
  // to it.
  EXPECT_EQ(SysGetModuleHandle(ctx, Text("DEFAULT.XEX")), h);
  EXPECT_EQ(SysGetModuleHandle(ctx, Text("other.xex")), 0u);
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kSysGetModuleSection, h, Text("scripts"), data, size), 1u);
  EXPECT_EQ(memory.Read<uint32_t>(data), 0x82300000u);
  EXPECT_EQ(memory.Read<uint32_t>(size), 0x2345u);
  // The whole name has to match; sharing the first seven letters with "scripts" is not enough.
  EXPECT_EQ(SysGetModuleSection(ctx, h, Text("scriptsX"), data, size), 0u);
  // A handle that points inside the module, here 4 bytes past its base, is refused too.
  EXPECT_EQ(SysGetModuleSection(ctx, h + 4, Text("scripts"), data, size), 0u);
}

}  // namespace
}  // namespace zt::console::testing
