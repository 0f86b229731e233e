/*
 * Checks the record that wraps a platform completion block: when it counts as done, what a cancel
 * clears, and how result and count are read. The tests set the block's state directly through the
 * kernel, so no real request runs behind it.
 */
#include <gtest/gtest.h>

#include "tests/guest/online/online_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace script;

class OverlappedTest : public OnlineTest {
 protected:
  uint32_t record = NewLiveOverlapped(ctx());
  // Must stay declared after `record`, because members are initialised in order and this one is
  // computed from it.
  uint32_t block = LiveOverlappedPtr(ctx(), record);
};

TEST_F(OverlappedTest, FreshAndCancelledBlocksAreDone) {
  EXPECT_EQ(block, record + 4);
  EXPECT_EQ(LiveOverlappedIsDone(ctx(), record), 1u);
  RecordCancel();
  Pend(block);
  EXPECT_EQ(LiveOverlappedIsDone(ctx(), record), 0u);
  // The recorder only logs, so the block becomes done through the cancel's own clearing, not
  // through the platform.
  LiveOverlappedCancel(ctx(), record);
  EXPECT_EQ(log.count("cancel"), 1u);
  EXPECT_EQ(LiveOverlappedIsDone(ctx(), record), 1u);
}

TEST_F(OverlappedTest, CancelOfAFinishedBlockCallsNothingAndClearsTheSevenWords) {
  RecordCancel();
  // Non-zero filler whose first word, 0x100, is not the pending status, so the platform's cancel
  // must not be called.
  for (uint32_t i = 0; i < 7; ++i) memory().Write<uint32_t>(block + 4 * i, 0x100 + i);
  LiveOverlappedCancel(ctx(), record);
  EXPECT_EQ(log.count("cancel"), 0u);
  for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(memory().Read<uint32_t>(block + 4 * i), 0u) << i;
  EXPECT_EQ(memory().Read<uint32_t>(record), image::Read(image::kLiveOverlappedClassTable));
}

TEST_F(OverlappedTest, PendingBlockTakesNoCountAndAnswers996) {
  const uint32_t count = Block(4);
  // The 77 shows that a refused take writes 0 rather than leaving the caller's value.
  memory().Write<uint32_t>(count, 77);
  Pend(block);
  EXPECT_EQ(LiveOverlappedTakeCount(ctx(), record, count), 0u);
  EXPECT_EQ(memory().Read<uint32_t>(count), 0u);
  EXPECT_EQ(LiveOverlappedGetResult(ctx(), record), kOnlineIncomplete);

  Complete(block, 0, 5);
  EXPECT_EQ(LiveOverlappedTakeCount(ctx(), record, count), 1u);
  EXPECT_EQ(memory().Read<uint32_t>(count), 5u);
  EXPECT_EQ(LiveOverlappedGetResult(ctx(), record), 0u);
  // A failed completion reports its result 18, but its count of 3 is withheld.
  Complete(block, 18, 3);
  EXPECT_EQ(LiveOverlappedTakeCount(ctx(), record, count), 0u);
  EXPECT_EQ(memory().Read<uint32_t>(count), 0u);
  EXPECT_EQ(LiveOverlappedGetResult(ctx(), record), 18u);
}

TEST_F(OverlappedTest, DeletingDestructorFreesThroughTheClassTable) {
  const uint64_t before = memory().heap().live_bytes();
  DeleteLiveOverlapped(ctx(), record);
  EXPECT_LT(memory().heap().live_bytes(), before);
}

}  // namespace
}  // namespace zt::guest::testing
