// Source voices: the played count, the latency rule, buffers, loops, the
// state bits and the voice operations, in manual mode over the null output.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "console/audio/resampler.h"
#include "console/sys/physical.h"
#include "tests/console/audio/audio_fixture.h"
#include "tests/support/test_support.h"

namespace zt::console::testing {
namespace {

using rex::audio::kFrameSamples;

// A long mono buffer that loops for ever.
uint32_t LoopingVoice(AudioTest& t, uint32_t rate, std::vector<int16_t>* samples_out = nullptr) {
  std::vector<int16_t> samples(96000);
  // Values run from -10000 to 10010 and neighbours differ by 7, so playback that is off by a
  // single sample shows up. Sample 0 is -10000 and sample 1 is -9993.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t((i * 7) % 20011 - 10000);
  uint32_t data = t.Pcm(samples);
  uint32_t voice = t.CreatePcmVoice(1, rate);
  // The length is given in bytes but the loop end in samples: 192000 and 96000.
  EXPECT_EQ(t.Submit(voice, data, uint32_t(samples.size() * 2), -1, 0, uint32_t(samples.size())), 0u);
  if (samples_out) *samples_out = samples;
  return voice;
}

// The pitch is in octaves: 1 doubles the source rate and -1 halves it.
struct CountCase {
  uint32_t rate;
  float pitch;
};

class PlayedCountTest : public AudioTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(PlayedCountTest, CountsTheSourceSamplesRenderedEachStep) {
  const CountCase c = GetParam();
  StartEngine(4);
  uint32_t voice = LoopingVoice(*this, c.rate);
  ASSERT_EQ(AudVoiceSetFrequencyRatioLocked(ctx, voice, c.pitch), 0u);
  ASSERT_EQ(AudVoiceStartLocked(ctx, voice, 0), 0u);
  uint64_t rendered_steps = 0;
  // The counts add up: pulling goes on until 5, 9 and then 64 steps are rendered, four more than
  // the named pulls because of the queue.
  for (uint32_t pulls : {1u, 5u, 60u}) {
    while (engine().steps() < pulls + 4) Pull();
    rendered_steps = engine().steps();
    // At 44100 Hz, 9 steps are 2304 output samples, or 2116.8 source samples, and the count must
    // be 2116.
    const double exact = std::floor(double(rendered_steps) * kFrameSamples * c.rate * std::exp2(c.pitch) / 48000.0);
    if (c.pitch == 0.0f) {
      EXPECT_EQ(Played(voice), uint32_t(exact)) << rendered_steps << " steps";
    } else {
      // A pitched step is a rounded fixed-point number, so the count may differ from the exact one
      // by a sample.
      EXPECT_NEAR(double(Played(voice)), exact, 1.0) << rendered_steps << " steps";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RatesAndPitches, PlayedCountTest,
                         ::testing::Values(CountCase{48000, 0}, CountCase{44100, 0}, CountCase{24000, 0},
                                           CountCase{48000, 1}, CountCase{44100, 1}, CountCase{24000, 1},
                                           CountCase{48000, -1}, CountCase{44100, -1}, CountCase{24000, -1}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so the sign
                           // is spelled out, as in 44100Hz_pitch_minus1.
                           int p = int(info.param.pitch);
                           return std::to_string(info.param.rate) + "Hz_pitch_" + (p < 0 ? "minus" : "") +
                                  std::to_string(std::abs(p));
                         });

TEST(SourceStepTest, FixedPointStepStaysWithinOneSampleOverAnHour) {
  const uint64_t hour = 3600ull * 48000;
  for (uint32_t rate : {48000u, 44100u, 24000u}) {
    for (float pitch : {1.0f, -1.0f, 0.5f, -0.25f}) {
      audio::SourceStep step = audio::SourceStep::For(rate, audio::PitchRatio(pitch, 4.0));
      // The step is read as 32 whole bits and 32 fraction bits. An hour has 172,800,000 steps, so
      // an error of one fraction unit in each adds up to about 0.04 of a sample.
      unsigned __int128 fixed = (unsigned __int128)(step.whole << 32 | step.part) * hour;
      double position = double(uint64_t(fixed >> 32));
      double exact = double(hour) * rate * std::exp2(double(pitch)) / 48000.0;
      EXPECT_NEAR(position, exact, 1.0) << rate << " Hz at " << pitch;
    }
  }
  // At pitch 0 the step is the exact ratio.
  audio::SourceStep exact = audio::SourceStep::For(44100, audio::PitchRatio(0.0f, 4.0));
  EXPECT_EQ(exact.whole, 0u);
  // The ratio is kept as 44100 parts of 48000 and not as a rounded fraction, so an unpitched voice
  // cannot drift.
  EXPECT_EQ(exact.part, 44100u);
  EXPECT_EQ(exact.unit, 48000u);
}

TEST(PitchRatioTest, ClampsValuesThatAreNoFiniteNumber) {
  EXPECT_EQ(audio::PitchRatio(0.0f, 4.0), 1.0);
  EXPECT_EQ(audio::PitchRatio(1.0f, 4.0), 2.0);
  // Five octaves up would be a ratio of 32; the second argument caps it at 4. Downwards the floor
  // is 1/1024, ten octaves.
  EXPECT_EQ(audio::PitchRatio(5.0f, 4.0), 4.0);
  EXPECT_EQ(audio::PitchRatio(-20.0f, 4.0), 1.0 / 1024);
  // A NaN fails every comparison, so a range clamp alone may not catch it; the result has to be
  // the unpitched ratio.
  EXPECT_EQ(audio::PitchRatio(NAN, 4.0), 1.0);
  EXPECT_EQ(audio::PitchRatio(-INFINITY, 4.0), 1.0 / 1024);
  EXPECT_EQ(audio::PitchRatio(INFINITY, 4.0), 4.0);
}

TEST_F(AudioTest, QueueLengthFollowsTheQueueSetting) {
  // Settings of 0 and below give the default of 8 frames, 2 is raised to 4, and 100 is cut to 64.
  const std::pair<int32_t, uint32_t> cases[] = {{-1, 8}, {0, 8}, {2, 4}, {8, 8}, {100, 64}};
  for (auto [setting, frames] : cases) EXPECT_EQ(rex::audio::QueueFramesFor(setting), frames) << setting;
}

TEST_F(AudioTest, TheCountLessTheQueueIsTheSampleBeingHeard) {
  for (uint32_t q : {4u, 8u}) {
    StartEngine(q);
    std::vector<int16_t> samples;
    uint32_t voice = LoopingVoice(*this, 48000, &samples);
    ASSERT_EQ(AudVoiceStartLocked(ctx, voice, 0), 0u);
    for (uint32_t k = 0; k < 20; ++k) {
      // Device frame k starts at source sample k * 256.
      auto frame = Pull();
      EXPECT_EQ(frame[0], samples[k * kFrameSamples] / 32768.0f) << k;
      // After N = k + 1 pulled frames the engine has rendered N + Q steps.
      EXPECT_EQ(engine().steps(), k + 1 + q);
      // With a queue of 4, the first pull leaves the count at 1280. Less the 1024 samples still
      // queued, that is 256, the end of the frame just heard.
      EXPECT_EQ(Played(voice), (k + 1 + q) * kFrameSamples);
    }
    // The next pass expects steps and counts to begin at zero again, with the longer queue.
    platform().Reset();
  }
}

// Positions count from 0 and loop_end is not itself played, while the expected numbers count from
// 1. A loop from 2 to 4 thus repeats samples 3 and 4, and 2 loops mean three passes in all.
struct LoopCase {
  const char* name;
  uint32_t play_begin, loop_begin, loop_end;
  int32_t loops;
  std::vector<int> expected;  // the sample numbers heard, in order (ending silence follows)
  bool endless;
};

class BufferLoopTest : public AudioTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(BufferLoopTest, PlaysTheExpectedSequenceSampleForSample) {
  const LoopCase& c = GetParam();
  StartEngine(4);
  std::vector<int16_t> samples;
  // Sample n holds n * 1000, so a heard value names the sample it came from.
  for (int i = 1; i <= 10; ++i) samples.push_back(int16_t(i * 1000));
  uint32_t data = Pcm(samples);
  uint32_t voice = CreatePcmVoice(1, 48000);
  ASSERT_EQ(Submit(voice, data, 20, c.loops, c.loop_begin, c.loop_end, c.play_begin), 0u);
  ASSERT_EQ(AudVoiceStartLocked(ctx, voice, 0), 0u);
  EXPECT_EQ(State(voice), audio::kStateRunning | audio::kStatePending);
  std::vector<float> left = PullLeft(1);
  for (size_t i = 0; i < kFrameSamples; ++i) {
    float want = 0.0f;
    if (i < c.expected.size()) {
      want = c.expected[i] * 1000 / 32768.0f;
    } else if (c.endless) {
      continue;  // the loop goes on past what the case lists
    }
    ASSERT_EQ(left[i], want) << c.name << " sample " << i;
  }
  // One pull renders five steps, 1280 samples, far more than any finite case lasts, so those
  // voices have finished by now.
  EXPECT_EQ(State(voice), c.endless ? audio::kStateRunning | audio::kStatePending : 0u) << c.name;
}

// A count of 255 loops for ever just as -1 does. A loop that ends beyond the data or has no length
// is dropped, and the buffer plays once through.
INSTANTIATE_TEST_SUITE_P(
    Cases, BufferLoopTest,
    ::testing::Values(
        LoopCase{"plain", 0, 0, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false},
        LoopCase{"play_begin", 7, 0, 0, 0, {8, 9, 10}, false},
        LoopCase{"two_passes", 0, 2, 4, 2, {1, 2, 3, 4, 3, 4, 3, 4, 5, 6, 7, 8, 9, 10}, false},
        LoopCase{"loop_at_the_end", 6, 8, 10, 1, {7, 8, 9, 10, 9, 10}, false},
        LoopCase{"endless", 0, 1, 3, -1, {1, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3}, true},
        LoopCase{"endless_255", 0, 8, 10, 255, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 10, 9, 10}, true},
        LoopCase{"loop_outside_the_data", 0, 8, 30, -1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false},
        LoopCase{"empty_loop", 0, 4, 4, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioTest, StateTurnsFinishedRightAfterTheLastSampleAndBuffersPlayInOrder) {
  StartEngine(4);
  std::vector<int16_t> a(300, 100), b(100, 200);
  uint32_t voice = CreatePcmVoice(1, 48000);
  ASSERT_EQ(Submit(voice, Pcm(a), 600), 0u);
  ASSERT_EQ(Submit(voice, Pcm(b), 200), 0u);
  ASSERT_EQ(AudVoiceStartLocked(ctx, voice, 0), 0u);
  Step();  // 0..255
  EXPECT_EQ(State(voice), audio::kStateRunning | audio::kStatePending);
  Step();  // 256..399: both buffers end in this step
  // The second step has room for 256 samples but only 144 remain, so the count stops at 400 and
  // not at 512.
  EXPECT_EQ(State(voice), 0u);
  EXPECT_EQ(Played(voice), 400u);
  std::vector<float> left = PullLeft(2);
  for (size_t i = 0; i < 512; ++i) {
    // The stepped frames were queued, so the pulls hear them from the start. The buffers meet at
    // sample 300, inside the second frame, with no gap between them.
    float want = i < 300 ? 100 / 32768.0f : i < 400 ? 200 / 32768.0f : 0.0f;
    ASSERT_EQ(left[i], want) << i;
  }
}

TEST_F(AudioTest, PauseHoldsTheCountStopKeepsItAndReleaseRetiresTheHandle) {
  StartEngine(4);
  uint32_t voice = LoopingVoice(*this, 48000);
  ASSERT_EQ(AudVoiceStartLocked(ctx, voice, 0), 0u);
  Step();
  Step();
  EXPECT_EQ(Played(voice), 512u);
  ASSERT_EQ(AudVoiceMethod15Locked(ctx, voice, 0), 0u);
  EXPECT_EQ(State(voice), audio::kStatePending);  // paused: the buffer stays
  Step();
  Step();
  EXPECT_EQ(Played(voice), 512u);
  EXPECT_EQ(State(voice), audio::kStatePending);
  // Starting again carries on from the pause: 512 plus one step is 768, where a restart would have
  // given 256.
  ASSERT_EQ(AudVoiceStartLocked(ctx, voice, 0), 0u);
  Step();
  EXPECT_EQ(Played(voice), 768u);
  ASSERT_EQ(AudVoiceStopLocked(ctx, voice), 0u);
  Step();
  EXPECT_EQ(Played(voice), 768u);
  ASSERT_EQ(AudObjectReleaseLocked(ctx, voice), 0u);
  // A stale handle is refused by every operation.
  uint32_t record = Block(16);
  EXPECT_EQ(AudVoiceStartLocked(ctx, voice, 0), audio::kFail);
  EXPECT_EQ(AudVoiceQueryLocked(ctx, voice, record), audio::kFail);
  EXPECT_EQ(AudVoiceSetVolumeLocked(ctx, voice, 1.0f), audio::kFail);
  // A second release of the same handle is refused like the other calls.
  EXPECT_EQ(AudObjectReleaseLocked(ctx, voice), audio::kFail);
  // The release ends the handle at once, but the voice leaves the engine's list at a render step.
  Step();
  EXPECT_TRUE(engine().Inspect().empty());
}

TEST_F(AudioTest, APlayFromVoiceCountsFromZero) {
  StartEngine(4);
  std::vector<int16_t> samples(2000, 5);
  uint32_t voice = CreatePcmVoice(1, 48000);
  // Starting at sample 1500 of 2000 leaves 500 to play, and the count covers just those: 256, then
  // 500.
  ASSERT_EQ(Submit(voice, Pcm(samples), 4000, 0, 0, 0, 1500), 0u);
  ASSERT_EQ(AudVoiceStartLocked(ctx, voice, 0), 0u);
  Step();
  EXPECT_EQ(Played(voice), 256u);
  Step();
  EXPECT_EQ(Played(voice), 500u);
  EXPECT_EQ(State(voice), 0u);
}

TEST_F(AudioTest, RefusesBadRecordsAndDescriptors) {
  StartEngine(4);
  uint32_t out = Block(4);
  // Three refusals: a kind the engine does not take, no channels, and a record address that cannot
  // be read.
  EXPECT_EQ(AudCreateVoiceLocked(ctx, VoiceRecord(7, 1, 48000), out), audio::kInvalidArg);
  EXPECT_EQ(AudCreateVoiceLocked(ctx, VoiceRecord(audio::kKindPcm, 0, 48000), out), audio::kInvalidArg);
  EXPECT_EQ(AudCreateVoiceLocked(ctx, 0x10, out), audio::kInvalidArg);
  uint32_t voice = CreatePcmVoice(2, 44100);
  // Data outside console memory gets a negative result.
  EXPECT_EQ(Submit(voice, 0x30000000, 4096), audio::kInvalidArg);
  EXPECT_EQ(AudVoiceSubmitBufferLocked(ctx, voice, 0x10, 1), audio::kInvalidArg);
  ASSERT_EQ(engine().Inspect().size(), 1u);
  // The refused calls must not leave a half-made buffer on the voice.
  EXPECT_TRUE(engine().Inspect()[0].buffers.empty());
}

TEST_F(AudioTest, SevenWordsOfTheDescriptorAreReadAndTheCueDescriptorLoopsInBytes) {
  StartEngine(4);
  uint32_t voice = CreatePcmVoice(2, 48000);
  uint32_t data = Pcm(std::vector<int16_t>(40, 1));
  // The descriptor's seventh word ends the last committed page.
  uint32_t page = memory.physical().Allocate(4096);
  // Seven words are 28 bytes, so an eighth would be read from beyond the page.
  uint32_t d = page + 4096 - 28;
  uint32_t words[7] = {data, 80, 0, 0, 0, 4, 0};
  for (uint32_t i = 0; i < 7; ++i) memory.Write<uint32_t>(d + 4 * i, words[i]);
  EXPECT_EQ(AudVoiceSubmitBufferLocked(ctx, voice, d, 1), 0u);
  uint32_t cue = Block(20);
  // The same 80 bytes, with an endless loop from byte 0 to byte 40. A stereo frame takes 4 bytes,
  // so the loop end becomes frame 10 and the whole buffer is 20 frames.
  uint32_t cue_words[5] = {data, 80, 0xFFFFFFFF, 0, 40};
  for (uint32_t i = 0; i < 5; ++i) memory.Write<uint32_t>(cue + 4 * i, cue_words[i]);
  EXPECT_EQ(AudVoiceMethod7LockedB(ctx, voice, cue, 1), 0u);
  auto views = engine().Inspect();
  ASSERT_EQ(views.size(), 1u);
  ASSERT_EQ(views[0].buffers.size(), 2u);
  EXPECT_EQ(views[0].buffers[0].frames, 20u);
  EXPECT_EQ(views[0].buffers[0].play_begin, 4u);
  EXPECT_EQ(views[0].buffers[1].loops, -1);
  EXPECT_EQ(views[0].buffers[1].loop_begin, 0u);
  EXPECT_EQ(views[0].buffers[1].loop_end, 10u);
}

TEST_F(AudioTest, LogsCallsAndAnswersAnInjectedFailure) {
  StartEngine(4);
  uint32_t voice = CreatePcmVoice(1, 48000);
  // The failure is used up by one call, so the second start succeeds.
  engine().FailNext("AudVoiceStartLocked", 0x8007000E);
  EXPECT_EQ(AudVoiceStartLocked(ctx, voice, 0), 0x8007000Eu);
  EXPECT_EQ(AudVoiceStartLocked(ctx, voice, 0), 0u);
  auto calls = engine().calls();
  // The create and both starts are logged, the injected failure included.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].name, "AudCreateVoiceLocked");
  EXPECT_EQ(calls[2].name, "AudVoiceStartLocked");
  EXPECT_EQ(calls[2].args, (std::vector<uint64_t>{voice, 0}));
  EXPECT_EQ(AudListUpdateLocked(ctx, Block(12)), 0u);
  EXPECT_EQ(AudVoiceMethod7Locked(ctx, voice, 0, 0, 1, Block(8)), 0u);
}

TEST_F(AudioTest, PhysicalFreeOfDataAReleasedVoiceReadsWaitsForItsRetirement) {
  StartEngine(4);
  uint32_t data = SysPhysicalAlloc(ctx, 8192, 0xFFFFFFFF, 0, 4);
  uint32_t voice = CreatePcmVoice(1, 48000);
  ASSERT_EQ(Submit(voice, data, 8192), 0u);
  ASSERT_EQ(AudVoiceStartLocked(ctx, voice, 0), 0u);
  // One step plays 256 of the 4096 samples, so the voice is still in the middle of the data when
  // it is released.
  Step();
  ASSERT_EQ(AudObjectReleaseLocked(ctx, voice), 0u);
  SysPhysicalFree(ctx, data);
  // The block keeps its size because the render side could still read from it; freeing it now
  // would pull the data from under the voice.
  EXPECT_EQ(memory.physical().SizeOf(data), 8192u);
  Pull();  // the voice retires at the next step; the free completes then
  EXPECT_EQ(memory.physical().SizeOf(data), 0u);
}

}  // namespace
}  // namespace zt::console::testing
