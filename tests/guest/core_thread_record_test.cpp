// The job thread record: start, finish, release and the refusals, and the
// failed starts that must leave the record usable.
#include <atomic>
#include <chrono>
#include <thread>

#include "console/exports.h"
#include "console/sys/system.h"
#include "game/guest/core/thread_record.h"
#include "runtime/rex/kernel/status.h"
#include "runtime/rex/kernel/thread.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

using core::ThreadRecord;
namespace addr = console::addr;

constexpr uint32_t kJob = 0x83F00000;

class ThreadRecordTest : public CoreTest {
 protected:
  ThreadRecordTest() : record(Block(sizeof(ThreadRecord))) { core::ThreadRecordInit(ctx(), record); }
  ThreadRecord* view() { return memory().View<ThreadRecord>(record); }
  uint32_t state() { return core::ThreadRecordState(ctx(), record); }

  uint32_t record;
};

TEST_F(ThreadRecordTest, InitialisedIdleWithItsStackSize) {
  EXPECT_EQ(view()->handle, 0u);
  EXPECT_EQ(view()->stackSize, 65536u);
  EXPECT_EQ(view()->processor, 0);
  EXPECT_EQ(view()->priority, 0);
  EXPECT_EQ(state(), core::kJobIdle);
  EXPECT_EQ(view()->lock.lock_count, -1);  // initialised and free
}

TEST_F(ThreadRecordTest, JobRunsFinishesAndIsReleasedOnce) {
  std::atomic<bool> go{false};
  std::atomic<uint32_t> argument{0};
  Record(kJob, "job", [&](rex::PPCContext& c) {
    argument = uint32_t(c.r[3]);
    while (!go) std::this_thread::yield();
    c.r[3] = 1;
  });
  ASSERT_TRUE(core::StartWorkerThread(ctx(), record, kJob, 7));
  EXPECT_EQ(state(), core::kJobRunning);
  uint32_t handle = view()->handle;
  EXPECT_NE(handle, 0u);

  // Refused while running, and a release changes nothing.
  EXPECT_FALSE(core::StartWorkerThread(ctx(), record, kJob + 4, 9));
  EXPECT_FALSE(core::ReleaseFinishedThread(ctx(), record));
  EXPECT_EQ(view()->entry, kJob);
  EXPECT_EQ(view()->argument, 7u);
  EXPECT_EQ(view()->handle, handle);

  go = true;
  ASSERT_TRUE(WaitFor([&] { return state() == core::kJobFinished; }));
  EXPECT_EQ(argument.load(), 7u);
  // Finished but not released: still refused.
  EXPECT_FALSE(core::StartWorkerThread(ctx(), record, kJob, 0));

  // The entry's result is the thread's exit code.
  uint32_t code = Block(4);
  ASSERT_TRUE(WaitFor([&] {
    console::SysGetExitCodeThread(ctx(), handle, code);
    return memory().Read<uint32_t>(code) != rex::kernel::kStillActive;
  }));
  EXPECT_EQ(memory().Read<uint32_t>(code), 1u);

  EXPECT_TRUE(core::ReleaseFinishedThread(ctx(), record));
  EXPECT_EQ(state(), core::kJobIdle);
  EXPECT_EQ(view()->handle, 0u);
  EXPECT_EQ(view()->entry, 0u);
  EXPECT_EQ(view()->argument, 0u);
  EXPECT_EQ(env().kernel().objects().Get(handle), nullptr);  // closed
  EXPECT_TRUE(core::ReleaseFinishedThread(ctx(), record));  // idle: true, still idle
  EXPECT_EQ(state(), core::kJobIdle);
  EXPECT_EQ(log.count("job"), 1u);
}

TEST_F(ThreadRecordTest, ReleaseClosesAThreadThatIsStillEnding) {
  Record(kJob, "job", [](rex::PPCContext& c) { c.r[3] = 0; });
  ASSERT_TRUE(core::StartWorkerThread(ctx(), record, kJob, 0));
  ASSERT_TRUE(WaitFor([&] { return state() == core::kJobFinished; }));
  // The exit code still reads 259 (between the state write and the end).
  Record(addr::kSysGetExitCodeThread, "exit code", [this](rex::PPCContext& c) {
    memory().Write<uint32_t>(uint32_t(c.r[4]), rex::kernel::kStillActive);
    c.r[3] = 1;
  });
  Record(image::Read(image::kGameDebugPrint), "debug", [this](rex::PPCContext& c) { log.Add(Text(uint32_t(c.r[3]))); });
  uint32_t handle = view()->handle;
  EXPECT_TRUE(core::ReleaseFinishedThread(ctx(), record));
  EXPECT_EQ(view()->handle, 0u);
  EXPECT_EQ(env().kernel().objects().Get(handle), nullptr);
  EXPECT_EQ(log.count(image::Read(memory(), image::kDebugJobStillActive)), 1u);
}

// A start that fails at thread creation, at the processor move or at the
// priority returns the record to idle, leaves no thread behind and lets the
// next job start.
TEST_F(ThreadRecordTest, FailedStartsLeaveTheRecordUsable) {
  struct Case {
    const char* name;
    uint32_t failing;
    uint64_t answer;
  };
  const Case cases[] = {
      {"create", addr::kSysCreateThread, 0},
      {"processor", addr::kSysSetThreadProcessor, uint64_t(int64_t(-1))},
      {"priority", addr::kSysSetThreadPriority, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    std::shared_ptr<rex::kernel::GuestThread> made;
    uint32_t made_handle = 0;
    // Thread creation goes to the platform, keeping the thread it made.
    Record(addr::kSysCreateThread, "create", [&](rex::PPCContext& x) {
      made_handle = console::SysCreateThread(x, uint32_t(x.r[3]), uint32_t(x.r[4]), uint32_t(x.r[5]),
                                             uint32_t(x.r[6]), uint32_t(x.r[7]), uint32_t(x.r[8]));
      made = env().kernel().objects().GetAs<rex::kernel::GuestThread>(made_handle);
      x.r[3] = made_handle;
    });
    Record(c.failing, c.name, [&](rex::PPCContext& x) { x.r[3] = c.answer; });
    Record(kJob, "job", [](rex::PPCContext& x) { x.r[3] = 1; });

    EXPECT_FALSE(core::StartWorkerThread(ctx(), record, kJob, 3));
    EXPECT_EQ(state(), core::kJobIdle);
    EXPECT_EQ(view()->handle, 0u);
    EXPECT_EQ(view()->entry, 0u);
    EXPECT_EQ(view()->argument, 0u);
    if (made != nullptr) {
      EXPECT_TRUE(made->Join(std::chrono::seconds(5)));  // ended without running the job
      EXPECT_EQ(env().kernel().objects().Get(made_handle), nullptr);
    }
    EXPECT_EQ(log.count("job"), 0u);

    // The platform again: the next job starts and runs.
    console::RegisterConsoleFunctions(env().functions());
    ASSERT_TRUE(core::StartWorkerThread(ctx(), record, kJob, 3));
    ASSERT_TRUE(WaitFor([&] { return state() == core::kJobFinished; }));
    EXPECT_TRUE(core::ReleaseFinishedThread(ctx(), record));
    EXPECT_EQ(log.count("job"), 1u);
  }
}

}  // namespace
}  // namespace zt::guest::testing
