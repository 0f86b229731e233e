// The engine closed while its render thread waits for room in a full
// queue that the device no longer drains (the null device on a clock that
// stands still, as under the frame step clock once the game stops
// presenting): the close wakes and joins the thread before the output and
// the thread's stack go. Run many times in the sanitizer build, which
// reports a use of the freed output.
#include <gtest/gtest.h>

#include <thread>

#include "runtime/rex/clock.h"
#include "tests/console/audio/audio_fixture.h"

namespace zt::console::testing {
namespace {

TEST_F(AudioTest, AStopWhileTheRenderThreadWaitsForRoomJoinsItFirst) {
  rex::ManualClock still(1'000'000'000);
  for (int round = 0; round < 40; ++round) {
    rex::audio::OutputOptions options;
    options.device = "null";
    options.queue_frames = 4;
    options.clock = &still;
    engine().Start(memory, functions, options);
    // Stopped just as the queue fills: the render thread is on its way into
    // the wait, or in it.
    while (!engine().output()->full()) std::this_thread::yield();
    ASSERT_TRUE(engine().Stop()) << "round " << round;
    EXPECT_FALSE(engine().started());
  }
}

}  // namespace
}  // namespace zt::console::testing
