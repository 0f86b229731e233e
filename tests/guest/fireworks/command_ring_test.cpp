// The command ring: the producer's room rules and wrap, the consumer's
// reading rules and the three commands, and one producer against one
// consumer on two threads.
#include <atomic>
#include <thread>
#include <vector>

#include "game/guest/fireworks/command_ring.h"
#include "game/guest/fireworks/emitter.h"
#include "game/guest/fireworks/fireworks_services.h"
#include "game/guest/fireworks/spark_pool.h"
#include "runtime/rex/kernel/thread.h"
#include "runtime/rex/memory/heap.h"
#include "tests/guest/fireworks/spark_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace fireworks;

class CommandRingTest : public SparkTest {
 protected:
  // Both indices count words, not bytes, and so does `Word`, which multiplies by 4 to get an
  // address.
  uint32_t Read() const { return memory().Read<uint32_t>(ring() + kRingReadIndex); }
  uint32_t Write() const { return memory().Read<uint32_t>(ring() + kRingWriteIndex); }
  void SetIndices(uint32_t read, uint32_t write) {
    memory().Write<uint32_t>(ring() + kRingReadIndex, read);
    memory().Write<uint32_t>(ring() + kRingWriteIndex, write);
  }
  uint32_t Word(uint32_t i) const { return memory().Read<uint32_t>(ring() + 4 * i); }
  uint32_t Push(uint32_t tag, uint32_t bytes, uint32_t data = 0) {
    // Four spare bytes give even a zero-byte record a real source address. The block's contents do
    // not matter to tests that check only the header and the indices.
    if (data == 0) data = Block(bytes + 4);
    return CommandRingPush(ctx(), ring(), tag, data, bytes);
  }
  int32_t Run() { return RunNextParticleCommand(ctx(), ring()); }
};

// A record takes two header words, tag and byte count, plus the payload rounded up to whole words:
// 56 bytes need 2 + 14 = 16. The writer may never catch up with the reader, because equal indices
// mean an empty ring. With the reader at 20 and the writer at 4, 15 words end at 19 and fit, while
// 16 would end at 20 and are refused.
TEST_F(CommandRingTest, PushKeepsOneFreeWordAndWrapsWithAMarker) {
  struct Case {
    const char* what;
    uint32_t read, write, bytes;
    uint32_t result, new_write;
    int32_t marker_at;  // -1: none
  };
  const Case cases[] = {
      {"fits exactly up to the end, no marker", 0x100, 0x3FF0, 56, 1, 0x4000, -1},
      {"does not fit: marker, record at word 0", 0x100, 0x3FF0, 60, 1, 17, 0x3FF0},
      {"at the end: word 0 without a marker", 0x100, 0x4000, 8, 1, 4, -1},
      {"would reach the reader after wrapping", 16, 0x3FF0, 60, 0, 0x3FF0, 0x3FF0},
      {"behind the reader, one word left over", 20, 4, 52, 1, 19, -1},
      {"behind the reader, would meet it", 20, 4, 56, 0, 4, -1},
      {"a zero-byte record is two words", 0, 0, 0, 1, 2, -1},
      {"five bytes take two payload words", 0, 0, 5, 1, 4, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memory().Fill(ring(), 0, 0x10008);
    SetIndices(c.read, c.write);
    EXPECT_EQ(Push(7, c.bytes), c.result);
    EXPECT_EQ(Write(), c.new_write);
    EXPECT_EQ(Read(), c.read);
    // The marker is checked for refused pushes too. In the fourth case it is already written when
    // the room at the start proves too small, yet the write index stays put, so the reader does
    // not get to it.
    if (c.marker_at >= 0) {
      EXPECT_EQ(Word(uint32_t(c.marker_at)), kRingWrapMarker);
    }
    if (c.result == 1) {
      // Counting back from the new write index finds the record wherever it went: 17 - 17 = 0 for
      // the wrapped 60-byte record, and 0x4000 - 16 = 0x3FF0 for the one that ends at the end.
      uint32_t start = c.new_write - (2 + (c.bytes + 3) / 4);
      EXPECT_EQ(Word(start), 7u);
      EXPECT_EQ(Word(start + 1), c.bytes);
    }
  }
}

TEST_F(CommandRingTest, PayloadBytesAreCopiedAsTheyAreAndThePaddingIsLeft) {
  uint32_t data = Block(8);
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  memory().WriteBytes(data, bytes, 5);
  // Sixteen bytes cover the two header words and the two payload words. The push overwrites the
  // first 13, so the last three keep 0xEE and show up in the low bytes of word 3.
  memory().Fill(ring(), 0xEE, 16);
  ASSERT_EQ(Push(9, 5, data), 1u);
  EXPECT_EQ(Word(2), 0x01020304u);
  EXPECT_EQ(Word(3), 0x05EEEEEEu);
}

TEST_F(CommandRingTest, TheConsumerFollowsMarkersAndTheEndAndSkipsUnknownTags) {
  EXPECT_EQ(Run(), 0);  // empty
  EXPECT_EQ(Read(), 0u);

  // An unknown tag of 10 bytes moves the reader by 2 + 3 words; so does tag 0.
  for (uint32_t tag : {0u, 4u}) {
    SetIndices(0, 0);
    ASSERT_EQ(Push(tag, 10), 1u);
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Read(), 5u);
  }

  // A wrapped record: the marker sends the reader to word 0.
  SetIndices(0x3FF0, 0x3FF0);
  uint32_t frame = Block(68);
  memory().Write<float>(frame + 64, 2.5f);
  // 68 bytes need 2 + 17 = 19 words, but only 16 are left before 0x4000. The record therefore
  // moves to word 0, and the reader ends at 19 after following the marker within the same call.
  ASSERT_EQ(Push(kCommandFrameView, 68, frame), 1u);
  EXPECT_EQ(Word(0x3FF0), kRingWrapMarker);
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Read(), 19u);
  EXPECT_EQ(float(pool()->clock), 2.5f);

  // A reader at the very end reads word 0, without a marker.
  SetIndices(0x3FF0, 0x4000);
  // This record is laid by hand, with an unknown tag and 56 bytes. It fills the last 16 words
  // exactly, so skipping it leaves the reader at 0x4000. The reader stays there until the next
  // record sends it to word 0.
  memory().Write<uint32_t>(ring() + 4 * 0x3FF0, 99);
  memory().Write<uint32_t>(ring() + 4 * (0x3FF0 + 1), 56);
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Read(), 0x4000u);
  memory().Write<float>(frame + 64, 4.0f);
  ASSERT_EQ(Push(kCommandFrameView, 68, frame), 1u);
  EXPECT_EQ(Word(0), kCommandFrameView);
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(Read(), 19u);
  EXPECT_EQ(float(pool()->clock), 4.0f);
  EXPECT_EQ(Run(), 0);
}

TEST_F(CommandRingTest, StartEmitterTakesARecordWithOneReference) {
  uint32_t e = NewBallEmitter(10);
  uint32_t command = Block(sizeof(StartEmitterCommand));
  auto* c = memory().View<StartEmitterCommand>(command);
  // The eight lanes hold 1 to 8, all different, so a swapped lane or a mix-up of position and
  // velocity would show.
  for (uint32_t i = 0; i < 4; ++i) {
    c->emitPosition[i] = float(i + 1);
    c->emitVelocity[i] = float(i + 5);
  }
  c->sparkColour = 0x11223344u;
  c->runDuration = 3.0f;
  c->emitMode = 2;
  c->emitter = e;
  ASSERT_EQ(PushStartEmitter(ctx(), ring(), command), 1u);
  ASSERT_EQ(Run(), 1);
  ASSERT_EQ(int32_t(pool()->activeEmitters), 1);
  ActiveEmitter* a = record(pool()->activeEmitterTable[0]);
  EXPECT_EQ(uint32_t(a->emitter), e);
  // The queued record holds a reference while it waits in the ring. After the start exactly one
  // remains, owned by the active emitter, so the hand-over neither adds nor loses one.
  EXPECT_EQ(int32_t(emitter(e)->refCount), 1);
  EXPECT_EQ(float(a->emitPosition.v[3]), 4.0f);
  EXPECT_EQ(float(a->emitVelocity.v[0]), 5.0f);
  EXPECT_EQ(uint32_t(a->sparkColour), 0x11223344u);
  EXPECT_EQ(float(a->runDuration), 3.0f);
  EXPECT_EQ(int32_t(a->emitMode), 2);
  EXPECT_EQ(float(a->runTime), 0.0f);
}

TEST_F(CommandRingTest, AnEmitterThatCannotStartIsReleasedNotLost) {
  // Taking active emitters until none is left means that neither start below can find a free
  // record.
  while (TakeActiveEmitter(ctx(), pool_address()) != 0) {
  }
  uint32_t held = NewBallEmitter(10);
  uint32_t holder = Block(4);
  EmitterRefInit(ctx(), holder, held);
  // Nothing else holds this emitter, so the reference taken by the push is its only one. Dropping
  // it after the failed start must free the emitter, while `held` goes back to its holder's single
  // reference.
  uint32_t lost = NewBallEmitter(10);
  uint32_t command = Block(sizeof(StartEmitterCommand));
  for (uint32_t e : {held, lost}) {
    memory().View<StartEmitterCommand>(command)->emitter = e;
    ASSERT_EQ(PushStartEmitter(ctx(), ring(), command), 1u);
    ASSERT_EQ(Run(), 1);
  }
  // A start that fails still uses up its command; otherwise the reader would meet the same record
  // again.
  EXPECT_EQ(Read(), Write());
  EXPECT_EQ(int32_t(emitter(held)->refCount), 1);  // still held by its holder
  EXPECT_EQ(memory().heap().SizeOf(lost), 0u);     // freed

  // A ring without room: the push is refused and the emitter freed too.
  uint32_t refused = NewBallEmitter(10);
  // The writer is one word behind the reader, so not even the smallest record of two words fits.
  SetIndices(10, 9);
  memory().View<StartEmitterCommand>(command)->emitter = refused;
  EXPECT_EQ(PushStartEmitter(ctx(), ring(), command), 0u);
  EXPECT_EQ(memory().heap().SizeOf(refused), 0u);
}

TEST_F(CommandRingTest, ResetEmptiesThePoolAndTakesTheScaleAboveTheFloor) {
  uint32_t e = NewBallEmitter(10);
  // A started emitter and a block in use give the first reset something to clear. The second pass
  // begins with an empty pool and mainly checks the scale.
  Start(e, 0);
  BlockOf(e, 5);
  uint32_t payload = Block(8);
  for (float scale : {2.0f, -1.0f}) {
    SCOPED_TRACE(scale);
    memory().Write<float>(payload, 7.0f);
    memory().Write<float>(payload + 4, scale);
    ASSERT_EQ(Push(kCommandResetParticles, 8, payload), 1u);
    ASSERT_EQ(Run(), 1);
    EXPECT_EQ(float(pool()->previousClock), 7.0f);
    // A scale of -1 is not taken over and the time scale becomes 1.0. The first pass left 2.0
    // there, so this also shows that the old value is not kept.
    EXPECT_EQ(float(pool()->timeScale), scale < 0 ? 1.0f : scale);
    EXPECT_EQ(int32_t(pool()->liveSparks), 0);
    EXPECT_EQ(int32_t(pool()->usedBlocks), 0);
    EXPECT_EQ(int32_t(pool()->activeEmitters), 0);
  }
  EXPECT_EQ(memory().heap().SizeOf(e), 0u);  // its last references were the pool's
}

// One producer thread pushes frames with rising clocks between unknown
// records of varying lengths, far more than the ring holds; the consumer
// must see every frame once, in order.
TEST_F(CommandRingTest, OneProducerAndOneConsumerSeeEveryRecordInOrder) {
  constexpr uint32_t kFrames = 20000;
  std::atomic<bool> failed{false};
  rex::kernel::ThreadParams params;
  params.host_entry = [&](rex::PPCContext& c) -> uint32_t {
    // One block serves every frame. It can be rewritten right after a push, because the ring holds
    // a copy of the payload and not its address.
    uint32_t frame = c.memory->heap().Allocate(80);
    for (uint32_t i = 0; i < kFrames; ++i) {
      c.memory->Write<float>(frame + 64, float(i));
      while (CommandRingPush(c, ring(), kCommandFrameView, frame, 68) == 0) std::this_thread::yield();
      while (CommandRingPush(c, ring(), 11, frame, i % 37) == 0) std::this_thread::yield();
    }
    return 0;
  };
  std::shared_ptr<rex::kernel::GuestThread> producer;
  std::string error;
  ASSERT_NE(env().kernel().CreateThread(std::move(params), &error, &producer), 0u) << error;
  uint32_t expected = 0;
  bool frame_next = true;
  while (expected < kFrames && !failed) {
    // A result of 0 means the ring is empty for now, not that the producer is done. The consumer
    // gives up its time slice and tries again without touching the frame count.
    if (Run() == 0) {
      std::this_thread::yield();
      continue;
    }
    // The producer alternates strictly between a frame and an unknown record, so every second
    // record read has to carry the next clock. A lost or repeated record would shift this rhythm
    // and the clock comparison would fail.
    if (frame_next) {
      if (float(pool()->clock) != float(expected)) failed = true;
      ++expected;
    }
    frame_next = !frame_next;
  }
  // After the last frame, at most one unknown record is still to be pushed or read. It fits into
  // the nearly empty ring, so the producer can finish although nobody reads any more.
  ASSERT_TRUE(producer->Join(std::chrono::seconds(30)));
  EXPECT_FALSE(failed.load()) << "frame " << expected;
  EXPECT_EQ(expected, kFrames);
}

}  // namespace
}  // namespace zt::guest::testing
