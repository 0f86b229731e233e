// The particle worker and the four spark jobs on guest threads, chained by
// the twelve events with a frame tick and a render frame played by the
// test: every wait is a real wait without a time-out.
#include <chrono>

#include "console/sys/system.h"
#include "game/guest/core/globals.h"
#include "game/guest/fireworks/command_ring.h"
#include "game/guest/fireworks/emitter.h"
#include "game/guest/fireworks/fireworks_services.h"
#include "game/guest/fireworks/particle_worker.h"
#include "game/guest/fireworks/spark_pool.h"
#include "game/guest/image_data.h"
#include "runtime/rex/kernel/status.h"
#include "runtime/rex/kernel/thread.h"
#include "runtime/rex/system/kernel_state.h"
#include "tests/guest/fireworks/spark_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace fireworks;
using core::GameEventId;

class ParticleWorkerTest : public SparkTest {
 protected:
  ParticleWorkerTest() {
    for (uint32_t id = 0; id < core::kGameEventCount; ++id) {
      memory().Write<uint32_t>(core::GameEventAddress(GameEventId(id)), console::SysCreateEvent(ctx(), 0, 0, 0, 0));
    }
    const image::Address* entries[] = {&image::kParticleWorkerEntry, &image::kSparkWorkerThread0Entry,
                                       &image::kSparkWorkerThread1Entry, &image::kSparkWorkerThread2Entry,
                                       &image::kSparkWorkerThread3Entry};
    for (const image::Address* entry : entries) {
      threads_.push_back(console::SysCreateThread(ctx(), 0, 0, image::Read(*entry), 0, 0, 0));
    }
    console::SysSetEvent(ctx(), Event(core::kParticleDoneEvent));
  }
  uint32_t Event(GameEventId id) { return core::GameEventHandle(memory(), id); }
  // Waits as the main thread does; false when the chain is stuck.
  bool Await(GameEventId id) {
    return console::SysWaitForSingleObject(ctx(), Event(id), 10000) == rex::kernel::kWaitObject0;
  }
  void PushFrame(float clock) {
    uint32_t frame = Block(68);
    for (uint32_t i = 0; i < 4; ++i) memory().Write<float>(frame + 20 * i, 1.0f);
    memory().Write<float>(frame + 64, clock);
    ASSERT_EQ(CommandRingPush(ctx(), ring(), kCommandFrameView, frame, 68), 1u);
  }
  void PushBurst(uint32_t e) {
    uint32_t command = Block(sizeof(StartEmitterCommand));
    memory().View<StartEmitterCommand>(command)->emitter = e;
    ASSERT_EQ(PushStartEmitter(ctx(), ring(), command), 1u);
  }
  std::vector<uint32_t> threads_;
};

TEST_F(ParticleWorkerTest, EachFrameRunsTheTwelveEventsInTheirOrder) {
  uint32_t e = NewBallEmitter(10);
  emitter(e)->lifeMin = 100.0f;
  emitter(e)->lifeMax = 100.0f;
  struct Seen {
    int32_t current, count;
  };
  std::vector<Seen> seen;
  for (int frame = 0; frame < 6; ++frame) {
    // The frame tick: the previous cycle is done, then this frame's view.
    ASSERT_TRUE(Await(core::kParticleDoneEvent)) << "frame " << frame;
    PushFrame(0.1f * float(frame));
    console::SysSetEvent(ctx(), Event(core::kParticleStartEvent));
    if (frame == 0 || frame == 3) {
      PushBurst(e);
    }  // a burst of the frame's updates
    // The render frame: takes the rotated buffer and answers at once.
    ASSERT_TRUE(Await(core::kParticlesReadyEvent)) << "frame " << frame;
    seen.push_back({pool()->currentBuffer, ParticleCurrentBufferA(ctx(), pool_address())});
    const uint32_t vertices = pool()->vertexData[uint32_t(int32_t(pool()->currentBuffer))];
    if (seen.back().count > 0) {
      EXPECT_EQ(memory().Read<float>(vertices + 2 * kVertexBytes + 16), 1.0f);  // written by the jobs
    }
    console::SysSetEvent(ctx(), Event(core::kParticlesTakenEvent));
  }
  ASSERT_TRUE(Await(core::kParticleDoneEvent));
  // The burst of frame 0 is emitted after that frame's draw and drawn from frame 1 on,
  // the one of frame 3 from frame 4; the buffer moves on each frame with sparks.
  const int32_t counts[] = {0, 40, 40, 40, 80, 80};
  const int32_t buffers[] = {2, 0, 1, 2, 0, 1};
  for (int frame = 0; frame < 6; ++frame) {
    EXPECT_EQ(seen[frame].count, counts[frame]) << frame;
    EXPECT_EQ(seen[frame].current, buffers[frame]) << frame;
  }
  EXPECT_EQ(float(pool()->previousClock), 0.5f);
  // Every thread moved itself to its hardware thread.
  const int32_t processors[] = {1, 1, 2, 3, 5};
  for (int i = 0; i < 5; ++i) {
    auto thread = env().kernel().objects().GetAs<rex::kernel::GuestThread>(threads_[i]);
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->processor(), processors[i]) << i;
  }
}

TEST_F(ParticleWorkerTest, WithManySparksTheJobsStepEveryBlockOnceAnUpdate) {
  // Enough sparks for the jobs to share the block pass, and a block of an
  // emitter that bursts where its sparks die, in the last update.
  const uint32_t plain = NewEmitter();
  std::vector<uint32_t> blocks;
  for (int32_t k = 0; k * 128 < kSharedBlockPassSparks + 512; ++k) blocks.push_back(BlockOf(plain, 128));
  const uint32_t bursting = NewEmitter();
  EmitterSetLinks(ctx(), bursting, 0, NewEmitter());
  emitter(bursting)->flags = kEmitterHasNext;
  const uint32_t dying = BlockOf(bursting, 3, 0.15f);
  for (int frame = 0; frame < 4; ++frame) {
    ASSERT_TRUE(Await(core::kParticleDoneEvent)) << "frame " << frame;
    PushFrame(0.0625f * float(frame));
    console::SysSetEvent(ctx(), Event(core::kParticleStartEvent));
    ASSERT_TRUE(Await(core::kParticlesReadyEvent)) << "frame " << frame;
    console::SysSetEvent(ctx(), Event(core::kParticlesTakenEvent));
  }
  ASSERT_TRUE(Await(core::kParticleDoneEvent));
  // Three steps of 1/16 s after the first (of none): each spark stepped
  // once in each.
  for (uint32_t b : blocks) {
    ASSERT_EQ(int32_t(block(b)->count), 128);
    for (int32_t i = 0; i < 128; ++i) ASSERT_EQ(float(block(b)->sparks[i].life), 0.8125f) << b << " " << i;
  }
  EXPECT_EQ(int32_t(block(dying)->count), 0);
  EXPECT_EQ(int32_t(pool()->activeEmitters), 3);
  EXPECT_EQ(int32_t(pool()->liveSparks), int32_t(blocks.size()) * 128);
}

}  // namespace
}  // namespace zt::guest::testing
