// Released voices do not outlive their use: a long run of voices that are
// created, played and released leaves no voice, no XMA source and no host
// heap behind, and a released engine object is not kept by the voices that
// sent to it.
#include <malloc.h>

#include "tests/console/audio/audio_fixture.h"
#include "tools/xma_packet_writer.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZT_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZT_SANITIZER_HEAP 1
#endif
#endif
#ifdef ZT_SANITIZER_HEAP
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// gcc ships no header for the sanitizers' heap statistics; its runtimes
// have the call.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
#endif

namespace zt::console::testing {
namespace {

// Bytes of host heap in use (the engine runs in manual mode, so every
// allocation is this thread's).
int64_t LiveHeap() {
#ifdef ZT_SANITIZER_HEAP
  return int64_t(__sanitizer_get_current_allocated_bytes());
#elif defined(_WIN32)
  // The C runtime's heap, block by block.
  int64_t used = 0;
  _HEAPINFO entry{};
  while (_heapwalk(&entry) == _HEAPOK) {
    if (entry._useflag == _USEDENTRY) used += int64_t(entry._size);
  }
  return used;
#else
  const struct mallinfo2 info = mallinfo2();
  return int64_t(info.uordblks + info.hblkhd);
#endif
}

class VoiceLifetimeTest : public AudioTest {
 protected:
  VoiceLifetimeTest() {
    StartEngine(4);
    xma_ = tools::WriteXmaPackets({});
    xma_data_ = memory.physical().Allocate(uint32_t(xma_.size()));
    memory.WriteBytes(xma_data_, xma_.data(), uint32_t(xma_.size()));
    pcm_data_ = Pcm(std::vector<int16_t>(4096, 1000));
  }

  uint32_t CreateXmaVoice() {
    uint32_t r = VoiceRecord(audio::kKindXma, 1, 48000);
    memory.Write<uint32_t>(r + 8, 48000);
    memory.Write<uint8_t>(r + 12, 1);
    uint32_t out = Block(4);
    EXPECT_EQ(AudCreateVoiceLocked(ctx, r, out), 0u);
    return memory.Read<uint32_t>(out);
  }

  // One voice's life: created, given its data, played a few device frames,
  // released while it still plays, and one frame more.
  void Live(bool xma) {
    uint32_t voice = xma ? CreateXmaVoice() : CreatePcmVoice(1, 48000);
    ASSERT_NE(voice, 0u);
    ASSERT_EQ(xma ? Submit(voice, xma_data_, uint32_t(xma_.size())) : Submit(voice, pcm_data_, 8192), 0u);
    ASSERT_EQ(AudVoiceStartLocked(ctx, voice, 0), 0u);
    for (int i = 0; i < 3; ++i) Pull();
    ASSERT_EQ(AudObjectReleaseLocked(ctx, voice), 0u);
    Pull();
  }

  std::vector<uint8_t> xma_;
  uint32_t xma_data_ = 0;
  uint32_t pcm_data_ = 0;
};

TEST_F(VoiceLifetimeTest, AThousandVoicesOfEachKindLeaveNothingBehind) {
  for (bool xma : {true, false}) {
    SCOPED_TRACE(xma ? "XMA voices" : "PCM voices");
    // The first lives make what is made once (codec tables, rings' room).
    for (int i = 0; i < 4; ++i) Live(xma);
    engine().ClearCalls();
    const int64_t before = LiveHeap();
    // One live voice's share of the heap, the tolerance.
    uint32_t held = xma ? CreateXmaVoice() : CreatePcmVoice(1, 48000);
    Pull();
    const int64_t one_voice = LiveHeap() - before;
    ASSERT_EQ(AudObjectReleaseLocked(ctx, held), 0u);
    Pull();
    ASSERT_GT(one_voice, 0);
    for (int i = 0; i < 1000; ++i) {
      Live(xma);
      if (HasFatalFailure()) return;
    }
    engine().ClearCalls();
    EXPECT_EQ(engine().live_voices(), 0);
    EXPECT_EQ(engine().live_xma_sources(), 0);
    EXPECT_TRUE(engine().Inspect().empty());
    EXPECT_LE(LiveHeap() - before, one_voice);
  }
}

TEST_F(VoiceLifetimeTest, AReleasedEngineObjectGoesWhileItsSourcesStillPlay) {
  uint32_t submix = CreateSubmix(2);
  uint32_t voice = CreatePcmVoice(1, 48000, 0, Outputs(submix, {{0, 0, 1.0f}}));
  ASSERT_EQ(Submit(voice, pcm_data_, 8192), 0u);
  ASSERT_EQ(AudVoiceStartLocked(ctx, voice, 0), 0u);
  Pull();
  ASSERT_EQ(engine().live_voices(), 2);
  ASSERT_EQ(AudObjectReleaseLocked(ctx, submix), 0u);
  Pull();
  EXPECT_EQ(engine().live_voices(), 1);
  // The voice plays on unheard: once the frames queued before the release
  // are out, the master is silent.
  for (int i = 0; i < 4; ++i) Pull();
  for (float v : Pull()) EXPECT_EQ(v, 0.0f);
  ASSERT_EQ(engine().Inspect().size(), 1u);
  EXPECT_GT(Played(voice), 0u);
}

}  // namespace
}  // namespace zt::console::testing
