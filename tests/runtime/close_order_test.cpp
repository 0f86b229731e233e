// The close's shared end: its deadline, which ends only a close that has
// stopped making progress, and "closed" as the last line the close writes.
#include "runtime/rex/close_order.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/rex/logging.h"
#include "runtime/rex/process.h"

namespace {

using namespace std::chrono_literals;

class CloseOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rex::RegisterLogCategory("rex");
    rex::ResetCloseState();
    rex::process::SetEndOverride([this](int code) {
      std::lock_guard lock(mutex_);
      ends_.push_back(code);
    });
  }
  void TearDown() override {
    rex::ResetCloseState();
    rex::process::SetEndOverride(nullptr);
  }
  std::vector<int> ends() {
    std::lock_guard lock(mutex_);
    return ends_;
  }
  // Waits up to `within` for the process end.
  bool Ended(std::chrono::milliseconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    while (ends().empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    return !ends().empty();
  }

  std::mutex mutex_;
  std::vector<int> ends_;
};

TEST_F(CloseOrderTest, TheDeadlineEndsAStuckCloseNamingWhatItWaitsFor) {
  rex::LogCapture log;
  rex::SetCloseStage(rex::CloseStage::kStopping);
  rex::SetCloseExitCode(3);
  rex::NoteCloseWait("guest thread 7 (loading)");
  rex::ArmCloseDeadline(30ms, "the close did not end");
  rex::ArmCloseDeadline(1ms, "a second arming changes nothing");
  ASSERT_TRUE(Ended(10s));
  EXPECT_EQ(ends(), std::vector<int>{3});
  EXPECT_TRUE(log.Contains("closing: the close did not end; left running: guest thread 7 (loading)"));
  EXPECT_FALSE(log.Contains("a second arming"));
}

TEST_F(CloseOrderTest, AWorkingCloseOutlastsTheDeadlineAndClosedDisarmsIt) {
  rex::LogCapture log;
  rex::SetCloseStage(rex::CloseStage::kStopping);
  rex::ArmCloseDeadline(100ms, "the close did not end");
  // Progress more often than the deadline's period, for several periods:
  // however slow the close, it is not cut off while it moves on.
  const auto until = std::chrono::steady_clock::now() + 600ms;
  while (std::chrono::steady_clock::now() < until) {
    rex::NoteCloseProgress();
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(ends().empty());
  rex::SetCloseStage(rex::CloseStage::kThreadsEnded);
  rex::WriteClosed();
  EXPECT_EQ(rex::close_stage(), rex::CloseStage::kClosed);
  std::this_thread::sleep_for(250ms);
  EXPECT_TRUE(ends().empty());
  ASSERT_FALSE(log.lines().empty());
  EXPECT_EQ(log.lines().back().message, "closed");
  // Nothing of the close is written after "closed".
  EXPECT_FALSE(rex::LogUnlessClosed("SIGTERM received: closing"));
  EXPECT_EQ(log.lines().back().message, "closed");
}

TEST_F(CloseOrderTest, EndingOnceEveryThreadHasEndedWritesClosed) {
  rex::LogCapture log;
  rex::SetCloseStage(rex::CloseStage::kThreadsEnded);
  rex::EndProcessNow("the display's second connection was lost");
  EXPECT_EQ(ends(), std::vector<int>{0});
  ASSERT_FALSE(log.lines().empty());
  EXPECT_EQ(log.lines().back().message, "closed");
}

}  // namespace
