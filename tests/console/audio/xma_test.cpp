// XMA voices: a scripted decoder (each packet names the samples it yields)
// checks play begin, loops, counts, the seek index and late data sample for
// sample; libavcodec's decoder is checked on data that does not decode.
#include <random>

#include "console/audio/xma.h"
#include "tests/console/audio/audio_fixture.h"

namespace zt::console::testing {
namespace {

using audio::kXmaPacketBytes;

// A packet: u16 count N (more than 4096 does not decode), u32 first sample
// s; it yields N frames, channel c of frame k being (s + k) * (c + 1) / 2^20.
struct Scripted : audio::XmaDecoder {
  // The constructor opens a list of its own, so entry 0 of a decoder's log holds what was decoded
  // before the first Reset() and entry 1 belongs to the first start.
  explicit Scripted(uint32_t channels, std::vector<std::vector<uint32_t>>* log) : channels(channels), log(log) {
    log->emplace_back();
  }
  // A new list per reset makes its front() the packet at which decoding restarted.
  void Reset() override { log->emplace_back(); }
  // The header is read high byte first, matching what Packets() writes to guest memory. The packet
  // is logged before its count is checked, so one that fails to decode still shows in the log, and
  // `out` is left untouched for it.
  bool Decode(const uint8_t* p, uint32_t, std::vector<float>& out) override {
    uint32_t n = uint32_t(p[0]) << 8 | p[1];
    uint32_t first = uint32_t(p[2]) << 24 | uint32_t(p[3]) << 16 | uint32_t(p[4]) << 8 | p[5];
    log->back().push_back(first);
    if (n > 4096) return false;
    for (uint32_t k = 0; k < n; ++k) {
      // Samples are interleaved by channel. The products here stay far below 2^24 and the divisor
      // is a power of two, so the floats are exact and the tests may compare with ==. Sample 600
      // on the second channel is 1200 / 2^20.
      for (uint32_t c = 0; c < channels; ++c) out.push_back(float(first + k) * float(c + 1) / 1048576.0f);
    }
    return true;
  }
  // Nothing is held back between packets, so there is no tail to hand out and no delay to
  // subtract: ten packets of 100 samples are exactly 1000 heard.
  void Finish(std::vector<float>&) override {}
  uint32_t startup_delay() const override { return 0; }
  // True here because a packet carries its own first sample number and Decode() keeps nothing from
  // the packet before.
  bool restarts_at_packets() const override { return true; }
  const char* name() const override { return "scripted"; }
  uint32_t channels;
  // Points into the fixture's `logs` and is not owned, so the decoder must not be used after the
  // fixture is gone.
  std::vector<std::vector<uint32_t>>* log;  // per reset: the packets decoded, by first sample
};

// What channel 0 carries for a source sample, by the same formula as Decode(), so left-channel
// output can be compared exactly.
float Value(uint32_t sample) { return float(sample) / 1048576.0f; }

// Replaces the engine's XMA decoder with Scripted, so that output samples name their source
// position and `logs` shows which packets were decoded after a reset. Tests build a buffer with
// Packets(), create a voice with XmaVoice(), submit, start and pull.
class XmaTest : public AudioTest {
 protected:
  XmaTest() {
    StartEngine(4);
    // Installed before a test creates its voices. A decoder gets the sum of its streams' channels
    // and a fresh entry in `logs`, so logs[0] belongs to the first decoder made and logs[1] to the
    // second.
    engine().set_xma_decoder_factory([this](const std::vector<audio::XmaStream>& streams, std::string*) {
      uint32_t channels = 0;
      for (auto& s : streams) channels += s.channels;
      logs.emplace_back();
      return std::make_unique<Scripted>(channels, &logs.back());
    });
  }
  // The engine outlives the fixture: the next case gets libavcodec's
  // decoder again, not one that writes to this fixture's logs.
  ~XmaTest() override { engine().set_xma_decoder_factory(nullptr); }

  // `packets` packets of `per_packet` samples, numbered on from 0.
  uint32_t Packets(uint32_t packets, uint32_t per_packet) {
    // Only the six header bytes of a packet are written, since Scripted reads no others. With
    // per_packet 100, packet 4 starts at sample 400.
    uint32_t data = memory.physical().Allocate(packets * kXmaPacketBytes);
    for (uint32_t p = 0; p < packets; ++p) {
      uint32_t a = data + p * kXmaPacketBytes;
      memory.Write<uint16_t>(a, uint16_t(per_packet));
      memory.Write<uint32_t>(a + 2, p * per_packet);
    }
    return data;
  }

  uint32_t XmaVoice(std::vector<uint32_t> stream_channels, uint32_t rate = 48000) {
    uint32_t r = VoiceRecord(audio::kKindXma, uint32_t(stream_channels.size()), rate);
    for (size_t i = 0; i < stream_channels.size(); ++i) {
      memory.Write<uint32_t>(r + 8 + uint32_t(8 * i), rate);
      memory.Write<uint8_t>(r + 12 + uint32_t(8 * i), uint8_t(stream_channels[i]));
    }
    uint32_t out = Block(4);
    EXPECT_EQ(AudCreateVoiceLocked(ctx, r, out), 0u);
    return memory.Read<uint32_t>(out);
  }

  // A deque, because decoders keep pointers to their entries: emplace_back() on it leaves existing
  // elements in place, where a vector could move them and leave the pointers dangling. Indexed by
  // decoder, then reset, then packet.
  std::deque<std::vector<std::vector<uint32_t>>> logs;  // per decoder
};

struct XmaCase {
  const char* name;
  uint32_t play_begin, loop_begin, loop_end;
  int32_t loops;
  std::vector<std::pair<uint32_t, uint32_t>> runs;  // [from, to) of source samples heard, in order
};

class XmaLoopTest : public XmaTest, public ::testing::WithParamInterface<XmaCase> {};

TEST_P(XmaLoopTest, PlayBeginAndLoopsAreSampleAccurate) {
  const XmaCase& c = GetParam();
  uint32_t voice = XmaVoice({1});
  ASSERT_EQ(Submit(voice, Packets(10, 100), 10 * kXmaPacketBytes, c.loops, c.loop_begin, c.loop_end, c.play_begin),
            0u);
  ASSERT_EQ(AudVoiceStartLocked(ctx, voice, 0), 0u);
  std::vector<float> expected;
  // For two_passes the runs add up to 330 + 210 + 880 = 1420 samples: up to the loop end, one full
  // pass, then the last pass running on to the end of the data.
  for (auto [from, to] : c.runs) {
    for (uint32_t s = from; s < to; ++s) expected.push_back(Value(s));
  }
  // A pull gives 256 samples, so this reads at least 257 past the expected end and shows that
  // silence follows. For 1420 samples it is 7 pulls, or 1792 samples.
  std::vector<float> left = PullLeft(uint32_t(expected.size() / 256 + 2));
  for (size_t i = 0; i < left.size(); ++i) {
    ASSERT_EQ(left[i], i < expected.size() ? expected[i] : 0.0f) << c.name << " sample " << i;
  }
  // The silence after the end does not count as played.
  EXPECT_EQ(Played(voice), expected.size());
  EXPECT_EQ(State(voice), 0u);
}

// loop_at_the_end has a loop end equal to the sample count, which still loops. loop_outside ends
// at 1200, past the 1000 samples, and the data plays once without looping. The names become test
// names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, XmaLoopTest,
                         ::testing::Values(XmaCase{"whole", 0, 0, 0, 0, {{0, 1000}}},
                                           XmaCase{"play_begin", 250, 0, 0, 0, {{250, 1000}}},
                                           XmaCase{"two_passes", 0, 120, 330, 2, {{0, 330}, {120, 330}, {120, 1000}}},
                                           XmaCase{"loop_at_the_end", 700, 900, 1000, 1, {{700, 1000}, {900, 1000}}},
                                           XmaCase{"loop_outside", 0, 900, 1200, 3, {{0, 1000}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(XmaTest, AnEndlessLoopGoesOnAndASeekRestartsAtItsIndexedPacket) {
  uint32_t data = Packets(10, 100);
  uint32_t first = XmaVoice({2});
  ASSERT_EQ(Submit(first, data, 10 * kXmaPacketBytes, -1, 520, 610), 0u);
  ASSERT_EQ(AudVoiceStartLocked(ctx, first, 0), 0u);
  std::vector<float> left = PullLeft(8);
  for (uint32_t i = 0; i < 2048; ++i) {
    // The loop is 610 - 520 = 90 samples long. Output 610 is source 520 again, output 699 is 609,
    // and output 700 is back at 520.
    uint32_t s = i < 610 ? i : 520 + (i - 610) % 90;
    ASSERT_EQ(left[i], Value(s)) << i;
  }
  EXPECT_EQ(State(first), audio::kStateRunning | audio::kStatePending);
  // The loop back to 520 restarted at packet 4 (the one before 520's).
  ASSERT_GE(logs[0].size(), 3u);
  EXPECT_EQ(logs[0][1].front(), 0u);    // the first start: from the beginning
  EXPECT_EQ(logs[0][2].front(), 400u);  // the loop back

  // A second voice of the same buffer finds the index the first built.
  uint32_t second = XmaVoice({2});
  // Sample 580 lies in packet 5, which holds 500 to 599. Decoding starts one packet earlier, at
  // 400, as it does for the loop back.
  ASSERT_EQ(Submit(second, data, 10 * kXmaPacketBytes, 0, 0, 0, 580), 0u);
  ASSERT_EQ(AudVoiceStartLocked(ctx, second, 0), 0u);
  Pull();
  ASSERT_GE(logs[1].size(), 2u);
  EXPECT_EQ(logs[1][1].front(), 400u);
}

TEST_F(XmaTest, LateDataRendersSilenceWithoutAdvancing) {
  // Decoding now waits for DecodeXma(), which lets the test put a step before the data is ready.
  engine().set_decode_inline(false);
  uint32_t voice = XmaVoice({1, 1});
  ASSERT_EQ(Submit(voice, Packets(8, 512), 8 * kXmaPacketBytes), 0u);
  ASSERT_EQ(AudVoiceStartLocked(ctx, voice, 0), 0u);
  Step();
  // The step without data leaves the position at 0 and the voice running, so no source sample is
  // skipped.
  EXPECT_EQ(Played(voice), 0u);
  EXPECT_EQ(State(voice), audio::kStateRunning | audio::kStatePending);
  engine().DecodeXma();
  Step();
  EXPECT_EQ(Played(voice), 256u);
  std::vector<float> left = PullLeft(2);
  // The pulled output holds both steps in order: the silent one first, then the one that starts at
  // source sample 0.
  for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(left[i], 0.0f) << i;
  for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(left[256 + i], Value(i)) << i;
}

TEST_F(XmaTest, SixStreamsOfTwoChannelsKeepSixAndMoreThanSixStreamsPlaySix) {
  uint32_t voice = XmaVoice({2, 2, 2, 2, 2, 2});
  auto views = engine().Inspect();
  ASSERT_EQ(views.size(), 1u);
  // The streams add up to twelve channels, but the voice keeps six.
  EXPECT_EQ(views[0].channels, 6u);
  ASSERT_EQ(Submit(voice, Packets(2, 300), 2 * kXmaPacketBytes), 0u);
  ASSERT_EQ(AudVoiceStartLocked(ctx, voice, 0), 0u);
  // 600 samples need three steps of 256; the third plays the last 88 and ends the voice.
  Step();
  Step();
  Step();
  EXPECT_EQ(Played(voice), 600u);
  EXPECT_EQ(State(voice), 0u);

  // Eight mono streams are more than a voice plays; creation still succeeds, with six channels.
  uint32_t r = VoiceRecord(audio::kKindXma, 8, 48000);
  for (uint32_t i = 0; i < 8; ++i) {
    memory.Write<uint32_t>(r + 8 + 8 * i, 48000);
    memory.Write<uint8_t>(r + 12 + 8 * i, 1);
  }
  uint32_t out = Block(4);
  ASSERT_EQ(AudCreateVoiceLocked(ctx, r, out), 0u);
  bool found = false;
  // The first voice was not released, so the new one is looked up by its handle, not by position.
  for (auto& v : engine().Inspect()) {
    if (v.handle == memory.Read<uint32_t>(out)) {
      EXPECT_EQ(v.channels, 6u);
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(XmaTest, PacketsThatDoNotDecodeGiveSilenceAndAnEnd) {
  uint32_t voice = XmaVoice({1});
  uint32_t data = Packets(4, 100);
  // 60000 is above Scripted's limit of 4096, so Decode() returns false for this packet.
  memory.Write<uint16_t>(data + kXmaPacketBytes, 60000);  // packet 1 does not decode
  // A cut packet at the end is left out.
  ASSERT_EQ(Submit(voice, data, 3 * kXmaPacketBytes + 100, -1, 0, 5000), 0u);
  ASSERT_EQ(AudVoiceStartLocked(ctx, voice, 0), 0u);
  std::vector<float> left = PullLeft(2);
  for (uint32_t i = 0; i < 512; ++i) {
    // The bad packet is dropped without a gap: after samples 0 to 99 come 200 to 299 from packet
    // 2. The loop end of 5000 is not reached, so silence follows despite loop count -1.
    float want = i < 100 ? Value(i) : i < 200 ? Value(i + 100) : 0.0f;
    ASSERT_EQ(left[i], want) << i;
  }
  EXPECT_EQ(State(voice), 0u);
}

// Built on AudioTest and not XmaTest, so the scripted decoder is not installed.
TEST_F(AudioTest, RandomDataThroughLibavcodecDecodesToSilenceAndEnds) {
  StartEngine(4);
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(24);
  for (std::vector<uint8_t> channels : {std::vector<uint8_t>{1}, {2}, {2, 1}, {2, 2, 2, 2, 2, 2}}) {
    uint32_t r = VoiceRecord(audio::kKindXma, uint32_t(channels.size()), 44100);
    for (size_t i = 0; i < channels.size(); ++i) {
      memory.Write<uint32_t>(r + 8 + uint32_t(8 * i), 44100);
      memory.Write<uint8_t>(r + 12 + uint32_t(8 * i), channels[i]);
    }
    uint32_t out = Block(4);
    ASSERT_EQ(AudCreateVoiceLocked(ctx, r, out), 0u);
    uint32_t voice = memory.Read<uint32_t>(out);
    // Taking 700 bytes off sixteen packets leaves the last one cut short.
    const uint32_t bytes = 16 * kXmaPacketBytes - 700;
    uint32_t data = memory.physical().Allocate(bytes);
    for (uint32_t i = 0; i < bytes; ++i) memory.Write<uint8_t>(data + i, uint8_t(random()));
    ASSERT_EQ(Submit(voice, data, bytes, -1, 0, 100000), 0u);
    ASSERT_EQ(AudVoiceStartLocked(ctx, voice, 0), 0u);
    int steps = 0;
    // The step limit makes a voice that keeps running fail the check below instead of hanging the
    // test.
    while (State(voice) != 0 && steps < 2000) {
      Step();
      ++steps;
    }
    EXPECT_EQ(State(voice), 0u) << channels.size() << " streams";
    EXPECT_EQ(AudObjectReleaseLocked(ctx, voice), 0u);
  }
}

}  // namespace
}  // namespace zt::console::testing
