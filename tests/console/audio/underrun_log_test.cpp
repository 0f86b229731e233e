// The render thread's "ran dry" lines: the first count at once, then at
// most one a minute.
#include <gtest/gtest.h>

#include <chrono>

#include "console/audio/engine.h"

namespace zt::console::audio {
namespace {

using std::chrono::seconds;

TEST(UnderrunLogTest, LogsTheFirstAtOnceThenAtMostOnceAMinute) {
  const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(5);
  struct Step {
    seconds at;
    uint64_t underruns;
    bool due;
  };
  const Step steps[] = {
      {seconds(0), 0, false},    // nothing ran dry yet
      {seconds(3), 1, true},     // the first, at once
      {seconds(4), 7, false},    // within the minute of the first
      {seconds(62), 9, false},   // still within it: 59 s after
      {seconds(63), 12, true},   // a minute on: the count so far
      {seconds(200), 12, false}, // no new empty frame
      {seconds(201), 13, true},  // a new one, long after the last line
      {seconds(202), 14, false},
  };
  UnderrunLog log;
  for (const Step& s : steps) {
    EXPECT_EQ(log.Due(s.underruns, start + s.at), s.due) << "at " << s.at.count() << " s, " << s.underruns;
  }
}

}  // namespace
}  // namespace zt::console::audio
