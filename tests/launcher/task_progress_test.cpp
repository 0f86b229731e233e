/*
 * Checks that a step text set by one thread is read whole by another, using two texts that differ
 * in both letter and length.
 */
#include "launcher/task_progress.h"

#include <gtest/gtest.h>

#include <thread>

namespace zt::launcher {
namespace {

TEST(TaskProgress, StepTextIsReadWhole) {
  TaskProgress progress;
  const std::string a(4000, 'a'), b(3000, 'b');
  std::thread worker([&] {
    for (int i = 0; i < 20000; ++i) SetProgressStep(progress, i % 2 ? a : b);
  });
  for (int i = 0; i < 20000; ++i) {
    const std::string seen = GetProgressStep(progress);
    ASSERT_TRUE(seen.empty() || seen == a || seen == b);
  }
  worker.join();
  // The last round, 19999, is odd, so it wrote `a`.
  EXPECT_EQ(GetProgressStep(progress), a);
}

}  // namespace
}  // namespace zt::launcher
