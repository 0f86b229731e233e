// libavcodec's XMA decoder on the packet writer's silent packets: exact
// counts through the voice, play begin and loops, and damaged packets.
#include "console/audio/xma.h"
#include "tests/console/audio/audio_fixture.h"
#include "tools/xma_packet_writer.h"

namespace zt::console::testing {
namespace {

// Plays packets from tools::WriteXmaPackets through voices that decode with libavcodec and checks
// how many samples were heard. A case lays the packet bytes in physical memory, creates a voice,
// submits the buffer, starts the voice, pulls frames until its state is 0, and then compares
// Played() with a count worked out by hand. Played() is read before the voice is released, because
// it needs the handle.
class XmaLibavTest : public AudioTest {
 protected:
  XmaLibavTest() { StartEngine(4); }

  // Stream i takes eight bytes of the record from offset 8: its rate first, its channel count as
  // one byte four further on. Stream 1 thus has its rate at r + 16 and its channels at r + 20.
  uint32_t Voice(const std::vector<uint32_t>& channels) {
    uint32_t r = VoiceRecord(audio::kKindXma, uint32_t(channels.size()), 48000);
    for (size_t i = 0; i < channels.size(); ++i) {
      memory.Write<uint32_t>(r + 8 + uint32_t(8 * i), 48000);
      memory.Write<uint8_t>(r + 12 + uint32_t(8 * i), uint8_t(channels[i]));
    }
    uint32_t out = Block(4);
    EXPECT_EQ(AudCreateVoiceLocked(ctx, r, out), 0u);
    return memory.Read<uint32_t>(out);
  }
  uint32_t Lay(const std::vector<uint8_t>& bytes) {
    uint32_t a = memory.physical().Allocate(uint32_t(bytes.size()));
    memory.WriteBytes(a, bytes.data(), uint32_t(bytes.size()));
    return a;
  }
  // Renders until the voice ends; false when it does not within `limit` steps.
  bool PlayOut(uint32_t voice, bool* silent, int limit = 400) {
    *silent = true;
    // The state is read after the pull, so the frame in which the voice ends is tested for silence
    // too. The limit turns a voice that does not end into a failed test instead of a hang.
    for (int i = 0; i < limit; ++i) {
      rex::audio::StereoFrame f = Pull();
      for (float v : f) *silent &= v == 0.0f;
      if (State(voice) == 0) return true;
    }
    return false;
  }
};

struct CountCase {
  std::vector<uint32_t> streams;
  uint32_t samples;  // the decoder's delay of 64 samples, and one frame more with several streams, are not heard
};

TEST_F(XmaLibavTest, SilentPacketsDecodeToTheExpectedCount) {
  // 8128 - 7616 = 512, the one frame more that several streams lose; six streams lose no more than
  // two.
  const CountCase cases[] = {{{1}, 8128}, {{2}, 8128}, {{1, 2}, 7616}, {{2, 2, 2, 2, 2, 2}, 7616}};
  for (const CountCase& c : cases) {
    tools::XmaPacketOptions o;
    o.stream_channels = c.streams;
    auto bytes = tools::WriteXmaPackets(o);
    uint32_t voice = Voice(c.streams);
    ASSERT_EQ(Submit(voice, Lay(bytes), uint32_t(bytes.size())), 0u);
    ASSERT_EQ(AudVoiceStartLocked(ctx, voice, 0), 0u);
    bool silent;
    ASSERT_TRUE(PlayOut(voice, &silent)) << c.streams.size() << " streams";
    EXPECT_TRUE(silent);
    EXPECT_EQ(Played(voice), c.samples) << c.streams.size() << " streams";
    ASSERT_EQ(AudObjectReleaseLocked(ctx, voice), 0u);
  }
}

TEST_F(XmaLibavTest, PlayBeginAndLoopsGiveExactCounts) {
  tools::XmaPacketOptions o;
  o.stream_channels = {2};
  auto bytes = tools::WriteXmaPackets(o);
  uint32_t data = Lay(bytes);
  // loop_end is exclusive and `loops` counts the extra passes. 2048..4096 once adds 2048 samples;
  // 4096..8128 twice adds 2 * 4032, giving 16192.
  struct Case {
    uint32_t play_begin, loop_begin, loop_end;
    int32_t loops;
    uint32_t samples;
  } cases[] = {{1000, 0, 0, 0, 8128 - 1000}, {0, 2048, 4096, 1, 8128 + 2048}, {0, 4096, 8128, 2, 8128 + 2 * 4032}};
  for (const Case& c : cases) {
    uint32_t voice = Voice({2});
    ASSERT_EQ(Submit(voice, data, uint32_t(bytes.size()), c.loops, c.loop_begin, c.loop_end, c.play_begin), 0u);
    ASSERT_EQ(AudVoiceStartLocked(ctx, voice, 0), 0u);
    bool silent;
    ASSERT_TRUE(PlayOut(voice, &silent));
    EXPECT_EQ(Played(voice), c.samples) << c.play_begin << " " << c.loop_begin << ".." << c.loop_end;
    ASSERT_EQ(AudObjectReleaseLocked(ctx, voice), 0u);
  }
}

TEST_F(XmaLibavTest, AWrongFrameLengthOrACutPacketGiveSilenceAndAnEnd) {
  for (bool wrong : {true, false}) {
    tools::XmaPacketOptions o;
    o.stream_channels = {1};
    o.wrong_frame_length = wrong;
    // The first pass has the wrong frame length and the second the packet cut to 700 bytes, so the
    // two kinds of damage are tested apart.
    o.cut_last_packet_to = wrong ? 0 : 700;
    auto bytes = tools::WriteXmaPackets(o);
    uint32_t voice = Voice({1});
    // Loop count -1 asks for an endless loop, but its end at 100000 lies far past the data, so the
    // voice has to end.
    ASSERT_EQ(Submit(voice, Lay(bytes), uint32_t(bytes.size()), -1, 0, 100000), 0u);
    ASSERT_EQ(AudVoiceStartLocked(ctx, voice, 0), 0u);
    bool silent;
    ASSERT_TRUE(PlayOut(voice, &silent)) << wrong;
    EXPECT_TRUE(silent);
    EXPECT_LT(Played(voice), 8128u) << wrong;
    ASSERT_EQ(AudObjectReleaseLocked(ctx, voice), 0u);
  }
}

}  // namespace
}  // namespace zt::console::testing
