/*
 * Checks guest threads, events and critical sections with real concurrency. Threads run either a
 * function registered at a guest address or a host callback, and are made directly or through the
 * kernel, which also gives a handle and can stop all its threads together. Most tests follow one
 * path: create the thread, let it reach a known point, signal, resume or stop it, then join it
 * before reading its exit code and results. Joins with short limits show that a thread is still
 * blocked, while those with long limits only keep a failure from hanging the run. The last test
 * drives the same stop through a whole Runtime.
 */
#include "runtime/rex/kernel/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include "runtime/rex/kernel/critical_section.h"
#include "runtime/rex/kernel/event.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/runtime.h"
#include "tests/support/guest_env.h"

namespace rex::kernel {
namespace {

using namespace std::chrono_literals;
using zt::testing::GuestEnv;

constexpr uint32_t kEntry = 0x82070000;

// The parameter 12 given at creation comes back as exit code 144, which shows that both the
// argument and the result pass through the thunk.
uint32_t Square(PPCContext&, uint32_t x) { return x * x; }

ThreadParams AtEntry(uint32_t entry, uint32_t parameter = 0, bool suspended = false) {
  ThreadParams p;
  p.entry = entry;
  p.parameter = parameter;
  p.suspended = suspended;
  return p;
}

TEST(GuestThreads, SuspendedThreadRunsOnResumeAndReportsItsExitCode) {
  GuestEnv env;
  env.functions().Register(kEntry, &Thunk<&Square>);
  std::string error;
  std::shared_ptr<GuestThread> thread;
  uint32_t handle = env.kernel().CreateThread(AtEntry(kEntry, 12, true), &error, &thread);
  ASSERT_NE(handle, 0u) << error;
  EXPECT_EQ(env.kernel().objects().GetAs<GuestThread>(handle), thread);
  EXPECT_FALSE(thread->Join(20ms));  // suspended: it has not run
  EXPECT_EQ(thread->exit_code(), kStillActive);
  EXPECT_EQ(thread->SetProcessor(4), 0);
  // 6 is refused with -1 and must leave the earlier choice of 4 in place.
  EXPECT_EQ(thread->SetProcessor(6), -1);
  EXPECT_EQ(thread->processor(), 4);
  EXPECT_EQ(thread->Resume(), 1u);
  ASSERT_TRUE(thread->Join(5s));
  EXPECT_EQ(thread->exit_code(), 144u);
  EXPECT_EQ(thread->WaitMs(0), kWaitObject0);  // an ended thread is signalled
  EXPECT_TRUE(env.kernel().objects().Close(handle));
  // A handle can be closed once. The thread object itself lives on through the test's shared
  // pointer.
  EXPECT_FALSE(env.kernel().objects().Close(handle));
}

TEST(GuestThreads, IdsAreNonZeroStableAndDistinct) {
  GuestEnv env;
  std::atomic<uint32_t> seen[2] = {0, 0};
  std::set<uint32_t> ids;
  std::vector<std::shared_ptr<GuestThread>> threads;
  for (int i = 0; i < 2; ++i) {
    ThreadParams p;
    // i is copied because the loop variable is gone or changed by the time the thread runs; seen
    // is shared, with one slot for each thread.
    p.host_entry = [&, i](PPCContext& ctx) -> uint32_t {
      EXPECT_EQ(GuestThread::Current(), ctx.thread);
      EXPECT_EQ(CurrentThreadId(), CurrentThreadId());
      seen[i] = CurrentThreadId();
      return 0;
    };
    std::string error;
    auto t = GuestThread::Create(env.memory(), env.functions(), std::move(p), &error);
    ASSERT_NE(t, nullptr) << error;
    threads.push_back(t);
  }
  for (int i = 0; i < 2; ++i) {
    // Joining first makes sure the thread has stored its id before the slot is read.
    ASSERT_TRUE(threads[i]->Join(5s));
    EXPECT_EQ(seen[i].load(), threads[i]->id());
    ids.insert(seen[i]);
  }
  ids.insert(CurrentThreadId());  // the test's own thread has one too
  // Two guest threads and the test's own make three; a shared id would collapse in the set and
  // give fewer.
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids.count(0), 0u);
}

// Two guest threads pass a turn back and forth through two auto-reset
// events; each checks that it only ever runs on its own turn.
TEST(GuestThreads, EventPingPongBetweenTwoThreads) {
  GuestEnv env;
  ASSERT_TRUE(env.memory().Commit(0x82000000, 0x1000));
  constexpr uint32_t kTurn = 0x82000000;
  // Both events start unset, so neither player can move until the test sets ping.
  auto ping = std::make_shared<Event>(false, false);
  auto pong = std::make_shared<Event>(false, false);
  constexpr int kRounds = 500;
  std::atomic<int> faults{0};
  auto player = [&](std::shared_ptr<Event> mine, std::shared_ptr<Event> theirs, uint32_t parity) {
    ThreadParams p;
    // The events and the parity are copied because they are parameters of player, which has
    // returned by the time the thread runs.
    p.host_entry = [&, mine, theirs, parity](PPCContext& ctx) -> uint32_t {
      for (int i = 0; i < kRounds; ++i) {
        mine->Wait(std::nullopt);
        uint32_t turn = ctx.memory->Read<uint32_t>(kTurn);
        // The first player should see 0, 2, 4 and so on, the second 1, 3, 5. The turn word has no
        // lock of its own, so a wrong parity means the events let both run together.
        if (turn % 2 != parity) ++faults;
        ctx.memory->Write<uint32_t>(kTurn, turn + 1);
        theirs->Set();
      }
      return 0;
    };
    std::string error;
    return GuestThread::Create(env.memory(), env.functions(), std::move(p), &error);
  };
  auto a = player(ping, pong, 0);
  auto b = player(pong, ping, 1);
  // One signal is enough to start: from here each player wakes the other after its move.
  ping->Set();
  ASSERT_TRUE(a->Join(10s));
  ASSERT_TRUE(b->Join(10s));
  // Each of the 2 * 500 moves adds one, so the word ends at 1000.
  EXPECT_EQ(env.memory().Read<uint32_t>(kTurn), uint32_t(2 * kRounds));
  EXPECT_EQ(faults.load(), 0);
}

TEST(GuestThreads, WaitBlocksUntilSetAndTimedWaitsTimeOut) {
  GuestEnv env;
  auto event = std::make_shared<Event>(false, false);
  std::atomic<bool> passed{false};
  ThreadParams p;
  p.host_entry = [&](PPCContext&) -> uint32_t {
    // The result of the wait becomes the exit code, so the test can check it after the join.
    uint32_t r = event->Wait(std::nullopt);
    passed = true;
    return r;
  };
  std::string error;
  auto t = GuestThread::Create(env.memory(), env.functions(), std::move(p), &error);
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->Join(50ms));  // still waiting
  EXPECT_FALSE(passed.load());
  event->Set();
  ASSERT_TRUE(t->Join(5s));
  EXPECT_TRUE(passed.load());
  EXPECT_EQ(t->exit_code(), kWaitObject0);
  EXPECT_FALSE(event->signaled());  // the wait took the signal

  EXPECT_EQ(event->WaitMs(10), kWaitTimeout);
  Event manual(true, false);
  manual.Set();
  EXPECT_EQ(manual.WaitMs(0), kWaitObject0);
  EXPECT_EQ(manual.WaitMs(0), kWaitObject0);  // stays signalled
  manual.Reset();
  EXPECT_EQ(manual.WaitMs(0), kWaitTimeout);
}

TEST(GuestThreads, ManualResetEventReleasesEveryWaiter) {
  GuestEnv env;
  auto gate = std::make_shared<Event>(true, false);
  std::vector<std::shared_ptr<GuestThread>> threads;
  for (int i = 0; i < 3; ++i) {
    ThreadParams p;
    // A successful wait gives 0, so the exit code must be exactly 7; any other wait result would
    // shift it.
    p.host_entry = [gate](PPCContext&) -> uint32_t { return gate->Wait(std::nullopt) + 7; };
    std::string error;
    threads.push_back(GuestThread::Create(env.memory(), env.functions(), std::move(p), &error));
  }
  // A thread may reach its wait only after this call. It still passes, because a manual-reset
  // event stays signalled.
  gate->Set();
  for (auto& t : threads) {
    ASSERT_TRUE(t->Join(5s));
    EXPECT_EQ(t->exit_code(), 7u);
  }
}

TEST(CriticalSection, RecursivePerOwnerAndExclusiveBetweenThreads) {
  GuestEnv env;
  Memory& mem = env.memory();
  uint32_t cs = mem.heap().Allocate(28);
  RtlInitializeCriticalSection(mem, cs);
  auto* rec = mem.View<XRtlCriticalSection>(cs);
  // A lock count of -1 means that nobody holds the section; the test ends by checking that it is
  // back there.
  EXPECT_EQ(int32_t(rec->lock_count), -1);

  RtlEnterCriticalSection(mem, cs);
  RtlEnterCriticalSection(mem, cs);
  EXPECT_TRUE(RtlTryEnterCriticalSection(mem, cs));
  // Two enters and one successful try by the same owner add up to 3, and each needs its own leave.
  EXPECT_EQ(int32_t(rec->recursion_count), 3);
  EXPECT_EQ(uint32_t(rec->owning_thread), CurrentThreadId());

  // Another thread cannot take it until the owner has left all three times.
  std::atomic<bool> entered{false};
  // Tells the test that the other thread has made its attempt. Without it the owner might leave
  // first, the attempt would succeed and the thread would return 1.
  auto event_tried = std::make_shared<Event>(false, false);
  ThreadParams p;
  p.host_entry = [&](PPCContext& ctx) -> uint32_t {
    bool got = RtlTryEnterCriticalSection(*ctx.memory, cs);
    event_tried->Set();
    if (got) return 1;
    RtlLeaveCriticalSection(*ctx.memory, cs);  // not the owner: refused
    RtlEnterCriticalSection(*ctx.memory, cs);  // blocks
    entered = true;
    RtlLeaveCriticalSection(*ctx.memory, cs);
    return 0;
  };
  std::string error;
  auto t = GuestThread::Create(mem, env.functions(), std::move(p), &error);
  ASSERT_EQ(event_tried->WaitMs(5000), kWaitObject0);
  RtlLeaveCriticalSection(mem, cs);
  RtlLeaveCriticalSection(mem, cs);
  EXPECT_FALSE(t->Join(30ms));
  EXPECT_FALSE(entered.load());
  // Three entries less the owner's two leaves. The other thread's refused leave must not have
  // lowered the count as well.
  EXPECT_EQ(int32_t(rec->recursion_count), 1);
  RtlLeaveCriticalSection(mem, cs);
  ASSERT_TRUE(t->Join(5s));
  EXPECT_EQ(t->exit_code(), 0u);
  EXPECT_TRUE(entered.load());
  EXPECT_EQ(int32_t(rec->lock_count), -1);
  // The other thread has entered and left by now, so the section must have no owner.
  EXPECT_EQ(uint32_t(rec->owning_thread), 0u);
}

TEST(CriticalSection, GuardsACounterUnderContention) {
  GuestEnv env;
  Memory& mem = env.memory();
  uint32_t cs = mem.heap().Allocate(28);
  uint32_t counter = mem.heap().Allocate(4);
  mem.Write<uint32_t>(counter, 0);
  RtlInitializeCriticalSection(mem, cs);
  std::vector<std::shared_ptr<GuestThread>> threads;
  for (int i = 0; i < 4; ++i) {
    ThreadParams p;
    p.host_entry = [&](PPCContext& ctx) -> uint32_t {
      for (int n = 0; n < 2000; ++n) {
        RtlEnterCriticalSection(*ctx.memory, cs);
        // Two threads that read the same value here would both write the same sum and lose a
        // count. The section around it must prevent that.
        ctx.memory->Write<uint32_t>(counter, ctx.memory->Read<uint32_t>(counter) + 1);  // not atomic by itself
        RtlLeaveCriticalSection(*ctx.memory, cs);
      }
      return 0;
    };
    std::string error;
    threads.push_back(GuestThread::Create(mem, env.functions(), std::move(p), &error));
  }
  for (auto& t : threads) ASSERT_TRUE(t->Join(10s));
  // Four threads of 2000 rounds each; a smaller number means lost updates.
  EXPECT_EQ(mem.Read<uint32_t>(counter), 8000u);
}

uint32_t Spin(PPCContext&, uint32_t n) { return n + 1; }

TEST(GuestThreads, StopEndsEndlessLoopsWaitsAndSuspendedThreads) {
  GuestEnv env;
  env.functions().Register(kEntry, &Thunk<&Spin>);
  auto never = std::make_shared<Event>(false, false);
  ThreadParams looping;
  looping.host_entry = [](PPCContext& ctx) -> uint32_t {
    // The loop makes no check for a stop itself, so a stop can end it only from inside Call.
    for (uint32_t n = 0;;) n = Call<uint32_t>(ctx, kEntry, n);  // a main loop that never returns
  };
  ThreadParams waiting;
  waiting.host_entry = [never](PPCContext&) -> uint32_t { return never->Wait(std::nullopt); };
  ThreadParams exiting;
  // There is no return statement because ExitCurrentThread does not come back; its argument is the
  // exit code.
  exiting.host_entry = [](PPCContext&) -> uint32_t { ExitCurrentThread(33); };
  std::string error;
  auto a = GuestThread::Create(env.memory(), env.functions(), std::move(looping), &error);
  auto b = GuestThread::Create(env.memory(), env.functions(), std::move(waiting), &error);
  // This one is created suspended and never resumed, so the stop has to end a thread that has not
  // begun its guest function.
  auto c = GuestThread::Create(env.memory(), env.functions(), AtEntry(kEntry, 0, true), &error);
  auto d = GuestThread::Create(env.memory(), env.functions(), std::move(exiting), &error);
  ASSERT_TRUE(d->Join(5s));
  EXPECT_EQ(d->exit_code(), 33u);
  EXPECT_FALSE(a->Join(20ms));
  // All three are asked before any is joined. The value 5 becomes the exit code, which tells a
  // stopped thread from one that ended by itself.
  for (auto& t : {a, b, c}) t->RequestStop(5);
  for (auto& t : {a, b, c}) {
    ASSERT_TRUE(t->Join(5s));
    EXPECT_EQ(t->exit_code(), 5u);
  }
}

// A thread that starts another while it is being stopped: the stop takes
// the new thread too, so none is left running on the kernel's memory.
TEST(GuestThreads, StopAllTakesThreadsStartedDuringTheStop) {
  GuestEnv env;
  std::shared_ptr<GuestThread> late;
  std::atomic<bool> started{false};
  ThreadParams starter;
  starter.host_entry = [&env, &late, &started](PPCContext&) -> uint32_t {
    started = true;
    while (!GuestThread::Current()->stop_requested()) std::this_thread::yield();
    ThreadParams spinning;
    spinning.host_entry = [](PPCContext&) -> uint32_t {
      while (!GuestThread::Current()->stop_requested()) std::this_thread::yield();
      return 0;
    };
    std::string error;
    // By now the stop has been requested, so this thread appears while StopAllThreads is at work.
    // It spins until it is asked to stop too, and would otherwise run on.
    env.kernel().CreateThread(std::move(spinning), &error, &late);
    return 0;
  };
  std::string error;
  ASSERT_NE(env.kernel().CreateThread(std::move(starter), &error), 0u) << error;
  while (!started) std::this_thread::yield();
  EXPECT_TRUE(env.kernel().StopAllThreads());
  // Not null shows that the late thread really was created, so the next check is about a thread
  // that had to be stopped.
  ASSERT_NE(late, nullptr);
  EXPECT_TRUE(late->ended());
}

// Nothing is committed at 0x10, so the read throws GuestAccessError inside the guest function. It
// already has the signature of a guest function and is registered without a thunk.
void Faulting(PPCContext& ctx, uint8_t*) { ctx.memory->Read<uint32_t>(0x10); }

TEST(GuestThreads, GuestFaultEndsOnlyThatThread) {
  GuestEnv env;
  env.functions().Register(kEntry, &Faulting);
  std::string error;
  auto t = GuestThread::Create(env.memory(), env.functions(), AtEntry(kEntry), &error);
  ASSERT_TRUE(t->Join(5s));
  EXPECT_EQ(t->exit_code(), kFaultExitCode);
  // No function is registered at kEntry + 4. A thread started there must end with the same fault
  // code and leave the test process running.
  auto missing = GuestThread::Create(env.memory(), env.functions(), AtEntry(kEntry + 4), &error);
  ASSERT_TRUE(missing->Join(5s));
  EXPECT_EQ(missing->exit_code(), kFaultExitCode);
}

// CPU time of the calling thread, ns.
uint64_t OwnCpuNanoseconds() {
#ifdef _WIN32
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  // A FILETIME is two 32-bit halves counting steps of 100 ns, hence the shift here and the factor
  // of 100 below.
  const auto ticks = [](const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return (ticks(kernel) + ticks(user)) * 100;
#else
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return uint64_t(now.tv_sec) * 1'000'000'000ull + uint64_t(now.tv_nsec);
#endif
}

// At a close, one thread is still busy in host code for longer than the
// stall allowed (slow, as on a loaded machine, but working) and another
// waits where the stop cannot reach it. The stop waits for the first and
// gives up on the second, which, when it ends after console memory has
// gone, frees nothing there (the sanitizer build sees a free of its stack).
TEST(GuestThreads, TheStopWaitsForAWorkingThreadAndAbandonsAStalledOne) {
  // Held by pointer so that the environment can be destroyed in the middle of the test, while one
  // of its threads is still waiting.
  auto env = std::make_unique<GuestEnv>();
  std::atomic<int> started{0};
  ThreadParams busy;
  busy.host_entry = [&started](PPCContext& ctx) -> uint32_t {
    ++started;
    while (!GuestThread::Current()->stop_requested()) std::this_thread::yield();
    // Measured in CPU time, not by the clock, so the thread really works for 600 ms however slowly
    // the machine schedules it. That is three times the 200 ms stall passed to the stop.
    const uint64_t until = OwnCpuNanoseconds() + 600'000'000;  // three stalls of work
    volatile uint64_t sink = 0;
    while (OwnCpuNanoseconds() < until) sink = sink + 1;
    // The stop was requested before the work began, so this call ends the thread and the return
    // value 1 must not become its exit code.
    CheckStop(ctx);
    return 1;
  };
  std::mutex mutex;
  std::condition_variable cv;
  bool release = false;
  ThreadParams stalled;
  stalled.host_entry = [&](PPCContext&) -> uint32_t {
    ++started;
    std::unique_lock lock(mutex);
    // A plain host wait that does not look at stop requests; it ends only when the test sets
    // release.
    cv.wait(lock, [&] { return release; });
    return 2;
  };
  std::string error;
  std::shared_ptr<GuestThread> working, stuck;
  ASSERT_NE(env->kernel().CreateThread(std::move(busy), &error, &working), 0u) << error;
  ASSERT_NE(env->kernel().CreateThread(std::move(stalled), &error, &stuck), 0u) << error;
  while (started < 2) std::this_thread::yield();

  // False reports that a thread was left behind. The checks below tell which: the working one
  // ended, the stalled one was abandoned.
  EXPECT_FALSE(env->kernel().StopAllThreads({200ms, 60s}));
  EXPECT_TRUE(working->ended());
  EXPECT_EQ(working->exit_code(), 0u);  // it ended at the stop, not by returning
  EXPECT_FALSE(working->abandoned());
  EXPECT_FALSE(stuck->ended());
  EXPECT_TRUE(stuck->abandoned());
  // A second stop leaves the abandoned thread alone.
  EXPECT_TRUE(env->kernel().StopAllThreads({200ms, 60s}));

  env.reset();  // console memory goes
  {
    // Changing the flag under the mutex keeps the waiter from missing it between testing the
    // condition and going to sleep.
    std::lock_guard lock(mutex);
    release = true;
  }
  cv.notify_all();
  // The thread uses the mutex, the condition variable and the flag of this test by reference, so
  // it has to end before they go.
  ASSERT_TRUE(stuck->Join(10s));
  EXPECT_EQ(stuck->exit_code(), 2u);
}

TEST(RuntimeThreads, TerminateStopsAMainThreadThatNeverReturns) {
  Runtime runtime(PathConfig{});
  // The entry with address 0 and no function closes the table.
  const PPCFuncMapping table[] = {{kEntry, &Thunk<&Spin>}, {0, nullptr}};
  ASSERT_TRUE(runtime.Setup({0x82060000, 0x20000, 0x82000000, 0x100000, table, {}}));
  std::atomic<bool> started{false};
  runtime.set_main_entry([&] {
    // The main entry gets no arguments, so it takes the context from the thread it runs on.
    PPCContext& ctx = GuestThread::Current()->context();
    started = true;
    for (uint32_t n = 0;;) n = Call<uint32_t>(ctx, kEntry, n);
  });
  // The callback holds its own reference to the flag, so the flag stays valid for as long as the
  // callback exists.
  auto exited = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(runtime.LaunchMainThread([exited] { *exited = true; }));
  EXPECT_NE(runtime.main_thread_id(), 0u);
  while (!started) std::this_thread::yield();
  EXPECT_TRUE(runtime.main_thread_running());
  runtime.Terminate();
  // Terminate returns only after the main thread has ended and its exit callback has run, so
  // neither check needs a wait.
  EXPECT_TRUE(exited->load());
  EXPECT_FALSE(runtime.main_thread_running());
}

}  // namespace
}  // namespace rex::kernel
