// Game threads create, start, pause, change and release voices while the
// render thread runs against the null output paced by the real clock. Run
// in the sanitizer builds (asan, tsan) to show the hand-overs are sound.
#include <atomic>
#include <thread>

#include "runtime/rex/memory/heap.h"
#include "tests/console/audio/audio_fixture.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::console::testing {
namespace {

// Four threads each put 150 voices through a whole life while the engine renders on a thread of
// its own. They share the engine, one PCM block and a failure counter; the context, stack and
// scratch memory belong to each thread. Threads are joined before the counter is read and the
// engine stopped.
TEST_F(AudioTest, GameThreadsAndTheRenderThreadRunSideBySide) {
  rex::audio::OutputOptions options;
  options.device = "null";
  options.queue_frames = 4;
  engine().Start(memory, functions, options);
  uint32_t mix = CreateSubmix(6);
  // 4800 samples in 9600 bytes, read by all the voices at once and left unchanged while they play.
  uint32_t data = Pcm(std::vector<int16_t>(4800, 1200));
  constexpr int kThreads = 4;
  constexpr int kRounds = 150;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // A context carries one thread's call state and stack, so sharing one would let the calls
      // overwrite each other.
      rex::GuestStackRange stack = memory.stacks().Allocate(0);
      rex::PPCContext c;
      c.memory = &memory;
      c.functions = &functions;
      rex::UseStack(c, stack);
      uint32_t scratch = memory.heap().Allocate(128);
      for (int round = 0; round < kRounds; ++round) {
        uint32_t record = scratch;
        memory.Fill(record, 0, 80);
        memory.Write<uint8_t>(record, audio::kKindPcm);
        memory.Write<uint8_t>(record + 4, 1);
        // Odd threads use 44100 Hz, so rendering has to convert rates as well.
        memory.Write<uint32_t>(record + 8, t % 2 ? 44100 : 48000);
        uint32_t out = scratch + 120;
        if (AudCreateVoiceLocked(c, record, out) != 0) {
          ++failures;
          // Without a handle there is nothing for the later calls to work on.
          continue;
        }
        uint32_t voice = memory.Read<uint32_t>(out);
        uint32_t desc = scratch + 84;
        // Every third round loops for ever, so its voice is sure to be unfinished at release; the
        // start offset runs from 0 to 6.
        uint32_t words[7] = {data, 9600, uint32_t(round % 3 == 0 ? -1 : 0), 0, 4800, uint32_t(round % 7), 0};
        for (uint32_t i = 0; i < 7; ++i) memory.Write<uint32_t>(desc + 4 * i, words[i]);
        failures += AudVoiceSubmitBufferLocked(c, voice, desc, 1) != 0;
        failures += AudVoiceStartLocked(c, voice, 0) != 0;
        failures += AudVoiceSetVolumeLocked(c, voice, 0.5f + 0.01f * round) != 0;
        // The pitch runs from -2 to 2.
        failures += AudVoiceSetFrequencyRatioLocked(c, voice, round % 5 - 2.0f) != 0;
        std::this_thread::yield();
        failures += AudVoiceMethod15Locked(c, voice, 0) != 0;
        failures += AudVoiceQueryLocked(c, voice, scratch + 124) != 0;
        failures += AudVoiceGetStateLocked(c, voice, scratch + 124) != 0;
        failures += AudVoiceStartLocked(c, voice, 0) != 0;
        failures += AudVoiceStopLocked(c, voice) != 0;
        failures += AudObjectReleaseLocked(c, voice) != 0;
        // Must fail even if another thread has created a voice in the meantime.
        failures += AudVoiceStartLocked(c, voice, 0) != audio::kFail;  // stale now
      }
      // Freed only after the last call that runs on it.
      memory.stacks().Free(stack);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  uint64_t steps = engine().steps();
  EXPECT_GT(steps, 0u);
  EXPECT_EQ(AudObjectReleaseLocked(ctx, mix), 0u);
  engine().Stop();
}

}  // namespace
}  // namespace zt::console::testing
