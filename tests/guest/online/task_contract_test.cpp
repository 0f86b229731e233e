// The contract the three polled task classes share, one table over the
// leaderboard enumeration, the statistics read and the friends list.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "game/guest/script/friends_task.h"
#include "game/guest/script/online_user_record.h"
#include "game/guest/script/stats_tasks.h"
#include "tests/guest/online/online_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace script;
namespace addr = console::addr;

// Goes into both the player record and the sign-in, which the friends task needs for its start,
// and serves as the one player of the statistics read.
constexpr uint64_t kXuid = 0xE000000000000001ull;

class TaskContractTest : public OnlineTest {
 protected:
  // Gives three classes with different functions one set of signatures, so that the test body can
  // treat them alike. `running_offset` lets it read the running flag as a byte without knowing the
  // task's type.
  struct Driver {
    std::string name;
    uint32_t size;
    std::function<void(TaskContractTest&, uint32_t)> construct;
    std::function<uint32_t(TaskContractTest&, uint32_t)> init;
    std::function<void(TaskContractTest&, uint32_t)> prepare;  // the inputs a start needs
    std::function<uint32_t(TaskContractTest&, uint32_t)> start;
    std::function<uint32_t(TaskContractTest&, uint32_t, uint32_t)> poll;
    std::function<uint32_t(TaskContractTest&, uint32_t)> overlapped;
    uint32_t running_offset;
  };

  // The platform request: logged as "request"; it stays pending (997), or
  // answers `answer_`.
  void RecordRequests() {
    // Creating the enumerator always works here, with a 64-byte page and a handle, so the outcome
    // of a start depends on the enumerate call that follows.
    Record(addr::kLiveCreateStatsEnumeratorByRank, "create", [](rex::PPCContext& c) {
      c.memory->Write<uint32_t>(uint32_t(c.r[8]), 64);
      c.memory->Write<uint32_t>(uint32_t(c.r[9]), 0x1234);
      c.r[3] = 0;
    });
    Record(addr::kSysEnumerate, "request", [this](rex::PPCContext& c) {
      if (answer_ == kOnlinePending) Pend(uint32_t(c.r[7]));
      c.r[3] = answer_;
    });
    // The call without a buffer is the size query and isn't logged as a request. Just the call
    // that carries a buffer counts, which gives the read the same log as the tasks that need one
    // call.
    Record(addr::kLiveReadStats, "read", [this](rex::PPCContext& c) {
      if (c.r[9] == 0) {
        c.memory->Write<uint32_t>(uint32_t(c.r[8]), 64);
        c.r[3] = kOnlineBufferTooSmall;
        return;
      }
      log.Add("request");
      if (answer_ == kOnlinePending) Pend(uint32_t(c.r[10]));
      c.r[3] = answer_;
    });
    RecordCancel();
  }

  // Leaves out "create" and "read", the steps that differ between the classes, so one expected
  // sequence fits all three.
  std::vector<std::string> Requests() {
    std::vector<std::string> out;
    for (const std::string& c : log.calls()) {
      if (c == "request" || c == "cancel") out.push_back(c);
    }
    return out;
  }

  static std::vector<Driver> Drivers();

  uint32_t player_ = 0;
  uint32_t answer_ = kOnlinePending;
};

std::vector<TaskContractTest::Driver> TaskContractTest::Drivers() {
  using T = TaskContractTest;
  // The lambdas capture nothing and get the fixture as an argument, so the table can be built in a
  // static function. A new task class joins the contract by adding a row here; the rows are
  // initialised by position and must follow the order of the fields in Driver.
  return {
      {"enumeration", sizeof(LeaderboardEnumTask),
       [](T& t, uint32_t task) { LeaderboardEnumConstruct(t.ctx(), task); },
       [](T& t, uint32_t task) { return LeaderboardEnumInit(t.ctx(), task); },
       [](T& t, uint32_t task) { LeaderboardEnumAddSpec(t.ctx(), task, 7, t.ColumnList({1}), 1); },
       [](T& t, uint32_t task) { return LeaderboardEnumStartByRank(t.ctx(), task, 0, 1, 10); },
       [](T& t, uint32_t task, uint32_t failed) { return LeaderboardEnumPoll(t.ctx(), task, failed); },
       [](T& t, uint32_t task) { return uint32_t(t.memory().View<LeaderboardEnumTask>(task)->overlapped); },
       uint32_t(offsetof(LeaderboardEnumTask, running))},
      {"statistics read", sizeof(StatsReadTask), [](T& t, uint32_t task) { StatsReadTaskConstruct(t.ctx(), task); },
       [](T& t, uint32_t task) { return StatsReadTaskInit(t.ctx(), task); },
       [](T& t, uint32_t task) {
         StatsReadTaskAddSpec(t.ctx(), task, 7, t.ColumnList({1}), 1);
         const uint32_t xuids = t.Block(8);
         t.memory().Write<uint64_t>(xuids, kXuid);
         StatsReadTaskSetXuids(t.ctx(), task, xuids, 1);
       },
       [](T& t, uint32_t task) { return StatsReadTaskStart(t.ctx(), task, 0); },
       [](T& t, uint32_t task, uint32_t failed) { return StatsReadTaskPoll(t.ctx(), task, failed); },
       [](T& t, uint32_t task) { return uint32_t(t.memory().View<StatsReadTask>(task)->overlapped); },
       uint32_t(offsetof(StatsReadTask, running))},
      {"friends", sizeof(FriendsTask), [](T& t, uint32_t task) { FriendsTaskConstruct(t.ctx(), task); },
       [](T& t, uint32_t task) { return FriendsTaskInit(t.ctx(), task); },
       [](T& t, uint32_t) { t.SignIn(0, kXuid, "One"); },
       [](T& t, uint32_t task) { return FriendsTaskUpdate(t.ctx(), task, t.player_); },
       [](T& t, uint32_t task, uint32_t failed) {
         // Set to 1 beforehand so that the shared checks for a failed poll hold for this task too.
         // It follows that the byte says nothing about the friends task, and the check for 0 has
         // to skip it.
         t.memory().Write<uint8_t>(failed, 1);  // the friends poll has no failed byte
         return FriendsTaskPoll(t.ctx(), task);
       },
       [](T& t, uint32_t task) { return uint32_t(t.memory().View<FriendsTask>(task)->overlapped); },
       uint32_t(offsetof(FriendsTask, running))},
  };
}

TEST_F(TaskContractTest, EveryTaskKeepsTheContract) {
  player_ = Block(sizeof(OnlineUserRecord));
  memory().Write<uint64_t>(player_, kXuid);
  for (const Driver& d : Drivers()) {
    SCOPED_TRACE(d.name);
    log.Clear();
    RecordRequests();
    answer_ = kOnlinePending;
    const uint32_t failed = Block(4);

    // Not initialised: starts refused, polls finished and failed.
    const uint32_t bare = Block(d.size);
    // Constructed but never initialised. Polling such a task must answer finished, or a caller
    // that loops until the poll returns 1 would never leave the loop.
    d.construct(*this, bare);
    EXPECT_EQ(d.start(*this, bare), 0u);
    EXPECT_EQ(d.poll(*this, bare, failed), 1u);
    EXPECT_EQ(memory().Read<uint8_t>(failed), 1u);

    // Init twice keeps the first overlapped record.
    const uint32_t task = Block(d.size);
    d.construct(*this, task);
    EXPECT_EQ(d.init(*this, task), 1u);
    const uint32_t overlapped = d.overlapped(*this, task);
    // The classes differ in the answer to a second init, 0 for friends and 1 for the others. What
    // they share is that the overlapped record isn't replaced, which a request in flight would
    // depend on.
    EXPECT_EQ(d.init(*this, task), d.name == "friends" ? 0u : 1u);
    EXPECT_EQ(d.overlapped(*this, task), overlapped);

    // Without its inputs a start is refused and sends nothing.
    EXPECT_EQ(d.start(*this, task), 0u);
    EXPECT_TRUE(Requests().empty());

    // A second start cancels the first request before the second goes out.
    d.prepare(*this, task);
    EXPECT_EQ(d.start(*this, task), 1u);
    // The request is still pending, so the poll answers 0 and leaves it in flight. That is what
    // gives the second start something to cancel.
    EXPECT_EQ(d.poll(*this, task, failed), 0u);
    EXPECT_EQ(d.start(*this, task), 1u);
    EXPECT_EQ(Requests(), (std::vector<std::string>{"request", "cancel", "request"}));
    EXPECT_EQ(memory().Read<uint8_t>(task + d.running_offset), 1u);

    // Finished with 0: the poll answers 1 (failed 0 where there is one).
    Complete(LiveOverlappedPtr(ctx(), overlapped), 0);
    EXPECT_EQ(d.poll(*this, task, failed), 1u);
    if (d.name != "friends") {
      EXPECT_EQ(memory().Read<uint8_t>(failed), 0u);
    }
    EXPECT_EQ(memory().Read<uint8_t>(task + d.running_offset), 0u);
    // A poll after the finish answers 1 with failed 1.
    EXPECT_EQ(d.poll(*this, task, failed), 1u);
    EXPECT_EQ(memory().Read<uint8_t>(failed), 1u);

    // A platform answer other than 997 aborts: nothing stays in flight.
    answer_ = kOnlineNotSent;
    EXPECT_EQ(d.start(*this, task), 0u);
    EXPECT_EQ(memory().Read<uint8_t>(task + d.running_offset), 0u);
    EXPECT_EQ(LiveOverlappedIsDone(ctx(), overlapped), 1u);
  }
}

TEST_F(TaskContractTest, FailedInitAnswersPollFinishedAndFailed) {
  player_ = Block(sizeof(OnlineUserRecord));
  // The overlapped record's allocation gives no memory.
  Record(addr::kOperatorNew, "new", [this](rex::PPCContext& c) {
    // Refuses just the allocations that have the size of the overlapped record and passes the
    // others to the heap. Init therefore fails at that one step, whatever else a task allocates.
    c.r[3] = c.r[3] == sizeof(LiveOverlapped) ? 0 : memory().heap().Allocate(uint32_t(c.r[3]));
  });
  for (const Driver& d : Drivers()) {
    SCOPED_TRACE(d.name);
    const uint32_t task = Block(d.size);
    const uint32_t failed = Block(4);
    d.construct(*this, task);
    EXPECT_EQ(d.init(*this, task), 0u);
    // Read at the same offset in all three classes; it must stay 0 when init has failed.
    EXPECT_EQ(memory().Read<uint8_t>(task + 4), 0u);
    EXPECT_EQ(d.start(*this, task), 0u);
    EXPECT_EQ(d.poll(*this, task, failed), 1u);
    EXPECT_EQ(memory().Read<uint8_t>(failed), 1u);
  }
}

}  // namespace
}  // namespace zt::guest::testing
