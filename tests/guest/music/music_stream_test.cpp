// The music stream: the loop fold, play from, the caches, the effect switch
// and parameters, the reset, the times, the end and loop tests, the path;
// loading a synthetic file and every fatal condition of the load; the song
// road; and the audio mix.
#include <bit>
#include <cmath>
#include <tuple>

#include "console/crt/platform_string.h"
#include "console/exports.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/sound/audio_mix.h"
#include "console/audio/audio.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/convert.h"
#include "tests/guest/music/music_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace sound;

// The loop settings, samples played and previous position go in; position and wrapped are the
// expected results. Below, S is the loop start and L is end minus start.
struct FoldCase {
  const char* name;
  int32_t loops;
  uint32_t start, end, played, previous, position;
  uint8_t wrapped;
};

// With S = 1024, L = 2048 and two loops, the folding runs up to S + 3L = 7168, that value
// included. 7167 gives 1024 + 6143 % 2048 = 3071, and 7168 gives 1024. One sample later the
// finished loops are subtracted instead: 7169 - 2 * 2048 = 3073. An endless loop keeps folding, so
// 10000 gives 1024 + 8976 % 2048 = 1808. A zero-length loop must leave the position alone, as
// there is nothing to divide by.
TEST_F(MusicTest, ThePositionFoldsIntoTheLoop) {
  ASSERT_EQ(Load({}), 1u);
  for (const FoldCase& c : {FoldCase{"before the end of the loops", 2, 1024, 3072, 7167, 3000, 3071, 0},
                            FoldCase{"at S + 3L still wraps", 2, 1024, 3072, 7168, 3071, 1024, 1},
                            FoldCase{"past the last pass", 2, 1024, 3072, 7169, 1024, 3073, 0},
                            FoldCase{"below the loop start", 2, 1024, 3072, 500, 0, 500, 0},
                            FoldCase{"start equal to end", 1, 2048, 2048, 5000, 0, 5000, 0},
                            FoldCase{"start equal to end, endless", -1, 2048, 2048, 5000, 0, 5000, 0},
                            FoldCase{"endless", -1, 1024, 3072, 10000, 3000, 1808, 1},
                            FoldCase{"endless, forward", -1, 1024, 3072, 10000, 1000, 1808, 0},
                            FoldCase{"no loops", 0, 1024, 3072, 100000, 0, 100000, 0}}) {
    MusicStream* s = S();
    s->loopCount = c.loops;
    s->loopInfo[kLoopStartWord] = c.start;
    s->loopInfo[kLoopEndWord] = c.end;
    s->startSample = c.played;  // the voice has played nothing yet
    // The update moves this value to prevPosition and sets wrapped when the new position lies
    // below it: 1808 wraps after 3000 but not after 1000.
    s->position = c.previous;
    // A marker that none of the cases plays, so finding it in prevSamplesPlayed shows the old
    // count was saved before being replaced.
    s->samplesPlayed = 7;
    MusicStreamUpdatePosition(ctx(), stream);
    EXPECT_EQ(S()->samplesPlayed, c.played) << c.name;
    EXPECT_EQ(S()->position, c.position) << c.name;
    EXPECT_EQ(S()->prevPosition, c.previous) << c.name;
    EXPECT_EQ(S()->prevSamplesPlayed, 7u) << c.name;
    EXPECT_EQ(S()->wrapped, c.wrapped) << c.name;
  }
  // Paused: nothing changes, the wrapped byte included.
  S()->paused = 1;
  S()->wrapped = 1;
  // Without the pause check this would bring the position down to 1; the expected 100000 is what
  // the last case left behind.
  S()->startSample = 1;
  MusicStreamUpdatePosition(ctx(), stream);
  EXPECT_EQ(S()->position, 100000u);
  EXPECT_EQ(S()->wrapped, 1);
}

TEST_F(MusicTest, LoadingFillsTheRecordTheVoiceAndTheChain) {
  MusicFile f;
  // Neither loop point is a multiple of 128, so the load has to round both down: 1000 becomes 7 *
  // 128 = 896 and 3000 becomes 23 * 128 = 2944.
  f.loop_start = 1000;
  f.loop_end = 3000;
  S()->loopCount = 2;
  // The voice gets the product of the stream's volume and the volume setting, 0.5 * 0.5 = 0.25,
  // which neither factor alone would give.
  S()->volume = 0.5f;
  image::Lay(memory(), image::kMusicVolumeSetting, 0.5f);
  ASSERT_EQ(Load(f), 1u);
  const MusicStream* s = S();
  EXPECT_EQ(s->loaded, 1);
  EXPECT_EQ(s->loopInfo[kLoopStartWord], 896u);
  EXPECT_EQ(s->loopInfo[kLoopEndWord], 2944u);
  EXPECT_EQ(s->loopInfo[kSampleRateWord], 48000u);
  EXPECT_EQ(s->loopInfo[kLengthWord], 16u * 1024);
  EXPECT_EQ(s->dataBytes, 16u * 2048);
  // The voice record starts 4 bytes into the stream. XmaFillVoiceDesc leaves offsets 56, 60 and 68
  // of the record it fills at zero, so these values have to come from the load.
  EXPECT_EQ(memory().Read<uint8_t>(stream + 4 + 56), 1);
  EXPECT_EQ(memory().Read<float>(stream + 4 + 60), image::Read(memory(), image::kMusicVoiceRecordValue));
  EXPECT_EQ(memory().Read<uint32_t>(stream + 4 + 68), image::Read(image::kMusicLoadChainHeader));
  EXPECT_EQ(memory().Read<uint8_t>(image::Read(image::kMusicLoadChainHeader)), 1);
  EXPECT_EQ(memory().Read<uint32_t>(image::Read(image::kMusicLoadChainHeader) + 4),
            image::kMusicLoadChainTable.address);
  const uint32_t d = image::Read(image::kMusicBufferDescriptors);
  EXPECT_EQ(memory().Read<uint32_t>(d), s->sampleData);
  // The buffer descriptor repeats the loop count set before the load, followed by the rounded loop
  // start.
  EXPECT_EQ(memory().Read<uint32_t>(d + 8), 2u);
  EXPECT_EQ(memory().Read<uint32_t>(d + 12), 896u);
  auto voices = engine().Inspect();
  ASSERT_EQ(voices.size(), 1u);
  EXPECT_EQ(voices[0].handle, s->voice);
  EXPECT_EQ(voices[0].volume, 0.25f);
  EXPECT_EQ(voices[0].channels, 2u);
  ASSERT_EQ(voices[0].chain.size(), 1u);
  EXPECT_EQ(voices[0].chain[0].id, Slot(0)->engineId);  // the pitch shift
  EXPECT_FALSE(voices[0].chain[0].enabled);  // slot 0 is not active
  EXPECT_EQ(voices[0].state, 0u);  // not started
  EXPECT_EQ(Load(f), 0u);  // already loaded
}

// Each case changes one thing in a file that otherwise loads. XmaOpen itself accepts the empty
// "data" chunk and the missing "XMA2" chunk, so the load has to catch those. The wrong tag is
// raised by XmaFillVoiceDesc, and the zero rate is written to both "fmt " and "XMA2".
TEST_F(MusicTest, EveryLoadFailureIsTheDamagedDiscPath) {
  struct Case {
    const char* name;
    MusicFile file;
    std::string fail;  // an audio operation refused
  };
  MusicFile no_data;
  no_data.data = false;
  MusicFile no_xma2;
  no_xma2.xma2_bytes = 0;
  MusicFile wrong_tag;
  wrong_tag.tag = 0x0166;
  MusicFile no_rate;
  no_rate.rate = 0;
  for (const Case& c : {Case{"empty data", no_data, ""}, Case{"no XMA2", no_xma2, ""},
                        Case{"format tag", wrong_tag, ""}, Case{"sample rate 0", no_rate, ""},
                        Case{"voice refused", {}, "AudCreateVoiceLocked"},
                        Case{"buffer refused", {}, "AudVoiceSubmitBufferLocked"}}) {
    // Clears what the previous failure left half built, and comes before FailNext so that the
    // refusal is armed just ahead of the load it is meant for.
    MusicStreamReset(ctx(), stream);
    if (!c.fail.empty()) engine().FailNext(c.fail, 0x80004005);
    ExpectFatal([&] { Load(c.file); });
    EXPECT_EQ(S()->loaded, 0) << c.name;
  }
  MusicStreamReset(ctx(), stream);
  // Load would create the file first, so the path is set and the load called directly; XmaOpen
  // then fails at SysCreateFile.
  ExpectFatal([&] { sound::FormatPathString(ctx(), stream, GuestString("missing.xma")), MusicStreamLoad(ctx(), stream); });
  // A path that leaves the game folder is refused by the file system.
  WriteGameFile("outside.xma", BuildMusicFile({}));
  ExpectFatal([&] { Load({}, "..\\outside.xma"); });
  EXPECT_EQ(S()->loaded, 0);
  // No physical memory.
  Record(console::addr::kSysPhysicalAlloc, "SysPhysicalAlloc", [](rex::PPCContext& c) { c.r[3] = 0; });
  // The return value travels in r3, so the recorded allocator hands back null while the file
  // itself is the default one that loads.
  ExpectFatal([&] { Load({}); });
}

TEST_F(MusicTest, PlayFromRefusesTimesThatNameNoSampleAndStartsOnTheMultipleBelow) {
  ASSERT_EQ(Load({}), 1u);  // 16384 samples at 48 kHz
  const uint32_t first = S()->voice;
  // The first time is sample 16384, one past the last sample 16383, so the end itself is refused.
  // The rest are beyond the end, negative, not a number or infinite.
  for (float t : {16384.0f / 48000.0f, 1.0f, -0.001f, NAN, INFINITY, -INFINITY, 1e30f}) {
    EXPECT_EQ(MusicStreamPlayFrom(ctx(), stream, t), 0u) << t;
  }
  // A refused time must leave the playing state alone: the same voice and the same buffer index.
  EXPECT_EQ(S()->voice, first);
  EXPECT_EQ(S()->bufferIndex, 0u);
  const float t = 1000.0f / 48000.0f;
  ASSERT_EQ(MusicStreamPlayFrom(ctx(), stream, t), 1u);
  // Computed the way the stream does it rather than written as 1000, because the float division
  // and multiplication may not return exactly 1000.
  const uint32_t start = rex::SaturateToUint32(double(48000.0f * t));
  EXPECT_EQ(S()->startSample, start);
  EXPECT_EQ(S()->bufferIndex, 1u);
  EXPECT_NE(S()->voice, first);
  // Descriptors are 32 bytes apart and the buffer index has moved from 0 to 1, so the second one
  // is in use.
  const uint32_t d = image::Read(image::kMusicBufferDescriptors) + 32;
  // Only the descriptor is rounded to a multiple of 128, here 896; startSample above keeps the
  // exact sample, which the position is counted from.
  EXPECT_EQ(memory().Read<uint32_t>(d + 20), start & ~127u);
  EXPECT_EQ(memory().Read<uint32_t>(stream + 4 + 68), image::Read(image::kMusicPlayChainHeader));
  auto voices = engine().Inspect();
  ASSERT_EQ(voices.size(), 1u);  // the old one released
  const uint32_t state = Block(16);
  ASSERT_EQ(console::AudVoiceGetStateLocked(ctx(), S()->voice, state), 0u);
  EXPECT_EQ(memory().Read<uint8_t>(state) & 1, 1);  // started
  ASSERT_EQ(voices[0].chain.size(), 1u);
  EXPECT_EQ(voices[0].chain[0].id, Slot(0)->engineId);
}

TEST_F(MusicTest, TheSongRoadCountsFromTheStartSample) {
  ASSERT_EQ(Load({}), 1u);
  ASSERT_EQ(MusicStreamPlayFrom(ctx(), stream, 1024.0f / 48000.0f), 1u);
  // The refusal covers a single query, so the same pause succeeds on the second try below.
  engine().FailNext("AudVoiceGetStateLocked", 0x80004005);  // a failed query reads "not running"
  EXPECT_EQ(MusicStreamPause(ctx(), stream), 0u);
  EXPECT_EQ(S()->paused, 0);
  ASSERT_EQ(MusicStreamPause(ctx(), stream), 1u);
  EXPECT_EQ(S()->paused, 1);
  EXPECT_EQ(MusicStreamPause(ctx(), stream), 0u);  // not running
  ASSERT_EQ(MusicStreamResume(ctx(), stream), 1u);
  EXPECT_EQ(MusicStreamResume(ctx(), stream), 0u);  // running
  std::vector<float> left;
  for (int i = 0; i < 6; ++i) {
    rex::audio::StereoFrame f;
    engine().PullDeviceFrame(&f);
    // Frames are interleaved left and right, so even indices pick the left side, which carries
    // channel 0.
    for (uint32_t j = 0; j < rex::audio::kFrameSamples; ++j) left.push_back(f[2 * j]);
  }
  const uint32_t query = Block(16);
  console::AudVoiceQueryLocked(ctx(), S()->voice, query);
  const uint32_t count = memory().Read<uint32_t>(query);
  MusicStreamUpdatePosition(ctx(), stream);
  EXPECT_EQ(S()->samplesPlayed, 1024 + count);
  EXPECT_EQ(S()->position, 1024 + count);
  // The voice's count runs ahead of the device by the frames still waiting in the output queue. If
  // 2560 samples were counted with 1024 queued, the last one heard would be 1024 + 2560 - 1024 - 1
  // = 2559.
  const uint32_t queued = uint32_t(engine().output()->queued()) * rex::audio::kFrameSamples;
  // Makes sure that at least one sample of the song has left the queue before the last one is
  // compared.
  ASSERT_GE(count, queued + 1);
  EXPECT_EQ(left.back(), SampleValue(1024 + count - queued - 1));
}

TEST_F(MusicTest, VolumePitchAndEffectCallsFollowTheirCaches) {
  MusicStreamSetVolume(ctx(), stream, 0.5f);  // no voice: nothing, the cache included
  MusicStreamSetPitch(ctx(), stream, 0.5f);
  EXPECT_EQ(S()->volume, 1.0f);
  EXPECT_EQ(S()->frequencyRatio, 0.0f);
  ASSERT_EQ(Load({}), 1u);
  engine().ClearCalls();
  // 1.0 and 0.0 are the values an untouched stream already holds, so neither setter may reach the
  // audio library.
  MusicStreamSetVolume(ctx(), stream, 1.0f);  // the cached value
  MusicStreamSetPitch(ctx(), stream, 0.0f);
  EXPECT_TRUE(AudioCalls().empty());
  MusicStreamSetVolume(ctx(), stream, 0.5f);
  MusicStreamSetPitch(ctx(), stream, 0.5f);
  EXPECT_EQ(AudioCount("AudVoiceSetVolumeLocked"), 1u);
  EXPECT_EQ(AudioCount("AudVoiceSetFrequencyRatioLocked"), 1u);
  S()->frequencyRatio = NAN;
  MusicStreamSetPitch(ctx(), stream, NAN);  // not a number is never the cached value
  EXPECT_EQ(AudioCount("AudVoiceSetFrequencyRatioLocked"), 2u);

  // The effect: parameters on an inactive slot are neither sent nor stored.
  EXPECT_EQ(MusicStreamSetEffectParameter(ctx(), stream, 0, 0, -0.5f), 0u);
  EXPECT_EQ(Param(0, 0)->value, 0.0f);
  MusicStreamSetEffectEnabled(ctx(), stream, 0);  // already off
  EXPECT_EQ(AudioCount("AudVoiceMethod6Locked"), 0u);
  MusicStreamSetEffectEnabled(ctx(), stream, 0x101);  // the low byte counts
  EXPECT_EQ(Slot(0)->active, 1u);
  EXPECT_EQ(AudioCount("AudVoiceMethod6Locked"), 1u);
  EXPECT_TRUE(engine().Inspect()[0].chain[0].enabled);
  MusicStreamSetEffectParameter(ctx(), stream, 0, 0, -0.5f);
  // On an active slot one parameter change makes one call of each of these two methods; the counts
  // also serve as the baseline for the seek below.
  EXPECT_EQ(AudioCount("AudVoiceMethod8Locked"), 1u);
  EXPECT_EQ(AudioCount("AudVoiceMethod7Locked"), 1u);
  EXPECT_EQ(Param(0, 0)->value, -0.5f);
  // A seek re-applies the values, stepped by the neutral step and clamped.
  Param(0, 0)->value = -5.0f;
  ASSERT_EQ(MusicStreamPlayFrom(ctx(), stream, 0.0f), 1u);
  // The seek creates a new voice, so the stored parameters have to be sent again. -5 lies below
  // the allowed range and comes back as the minimum.
  EXPECT_EQ(Param(0, 0)->value, image::Read(memory(), image::kPitchShiftMinimum));
  // One call came from setting the parameter, so the seek accounts for the other two.
  EXPECT_EQ(AudioCount("AudVoiceMethod8Locked"), 3u);
  // Slot 1 unregistered: switching it changes nothing.
  EffectSlotSetRegistered(ctx(), slots(), 1, 0);
  // This index selects the slot that MusicStreamSetEffectEnabled acts on; the steps above worked
  // on slot 0.
  S()->effectSlotIndex = 1;
  MusicStreamSetEffectEnabled(ctx(), stream, 1);
  EXPECT_EQ(Slot(1)->active, 0u);
}

TEST_F(MusicTest, TheResetEmptiesTheStreamAndKeepsItsFolderAndBufferIndex) {
  ASSERT_EQ(Load({}), 1u);
  // Moves the buffer index to 1 and startSample away from 0, so the checks below can tell a kept
  // field from a cleared one.
  ASSERT_EQ(MusicStreamPlayFrom(ctx(), stream, 0.01f), 1u);
  MusicStreamSetPitch(ctx(), stream, 0.25f);
  MusicStreamSetVolume(ctx(), stream, 0.25f);
  MusicStreamReset(ctx(), stream);
  const MusicStream* s = S();
  EXPECT_EQ(s->voice, 0u);
  EXPECT_EQ(s->sampleData, 0u);
  EXPECT_EQ(s->loaded, 0);
  EXPECT_EQ(s->startSample, 0u);
  EXPECT_EQ(s->frequencyRatio, 0.0f);
  EXPECT_EQ(s->volume, 1.0f);
  EXPECT_EQ(s->bufferIndex, 1u);
  EXPECT_EQ(console::StringRead(memory(), stream + offsetof(MusicStream, name)), "");
  EXPECT_EQ(console::StringRead(memory(), stream + kMusicStreamFolder), "game:\\music\\");
  EXPECT_EQ(MusicStreamGetLength(ctx(), stream), 0.0f);
  EXPECT_TRUE(engine().Inspect().empty());
  // After a new load the first pitch and volume other than the defaults apply.
  ASSERT_EQ(Load({}), 1u);
  engine().ClearCalls();
  // 0.25 was also the last value before the reset. Had the caches survived, both calls would be
  // skipped and the new voice would stay at its defaults.
  MusicStreamSetPitch(ctx(), stream, 0.25f);
  MusicStreamSetVolume(ctx(), stream, 0.25f);
  EXPECT_EQ(AudioCalls().size(), 2u);
}

TEST_F(MusicTest, TimesEndAndLoopTests) {
  EXPECT_EQ(MusicStreamGetLength(ctx(), stream), 0.0f);
  S()->position = 100;
  EXPECT_EQ(MusicStreamAtEnd(ctx(), stream), 0u);  // not loaded
  EXPECT_EQ(MusicStreamInLoop(ctx(), stream), 0u);
  MusicFile f;
  f.loop_start = 1024;
  f.loop_end = 4096;
  ASSERT_EQ(Load(f), 1u);
  EXPECT_EQ(MusicStreamGetLength(ctx(), stream), float(16384) / 48000.0f);
  // The length is 16384 samples, so 16383 is the last position inside the song and 16384 counts as
  // the end.
  S()->position = 16383;
  EXPECT_EQ(MusicStreamAtEnd(ctx(), stream), 0u);
  S()->position = 16384;
  EXPECT_EQ(MusicStreamAtEnd(ctx(), stream), 1u);
  EXPECT_EQ(MusicStreamInLoop(ctx(), stream), 1u);  // no loop count
  // With a loop count set, the test uses prevPosition and excludes both ends: 1025 to 4095 are
  // inside, 1024 and 4096 are not. The position, still 16384, plays no part.
  S()->loopCount = 1;
  for (auto [previous, in] : {std::pair{1024u, 0u}, std::pair{1025u, 1u}, std::pair{4095u, 1u}, std::pair{4096u, 0u}}) {
    S()->prevPosition = previous;
    EXPECT_EQ(MusicStreamInLoop(ctx(), stream), in) << previous;
  }

  // Song time and position on both branches, bit for bit.
  S()->samplesPlayed = 100000;
  // Differs from samplesPlayed so that the time and the position functions cannot pass by reading
  // each other's field.
  S()->position = 70001;
  image::Lay(memory(), image::kSongTimeOffset, 0.125f);
  image::Lay(memory(), image::kSongTimeCorrectionFactor, 0.3f);
  auto* setup = memory().View<core::GameSetup>(image::Read(image::kGameSetup));
  setup->pitch = 0.7f;
  // The power is taken in double and rounded to float once, about 1.6245; a float power could
  // differ in the last bit.
  const float c = float(std::pow(2.0, double(0.7f)));
  for (auto [two, one, corrected] : {std::tuple{1, 0, false}, std::tuple{0, 0, true}, std::tuple{1, 1, true}}) {
    setup->twoPlayerVariant = two;
    setup->singlePlayerVariant = one;
    for (auto [samples, op] : {std::pair{100000u, &SongTimeSeconds}, std::pair{70001u, &SongPositionSeconds}}) {
      const float t = float(samples) / 48000.0f;
      // Only two = 1 with one = 0 skips the correction. For 100000 samples t is about 2.0833,
      // giving 2.2083 without it and 0.125 + 2.0833 - 0.3 * 1.6245 = 1.7210 with it. The fused
      // multiply-add rounds once, which the bit comparison depends on.
      const float expected = corrected ? 0.125f + std::fma(-0.3f, c, t) : t + 0.125f;
      EXPECT_EQ(std::bit_cast<uint32_t>(op(ctx(), stream)), std::bit_cast<uint32_t>(expected)) << two << one << samples;
    }
  }
}

TEST_F(MusicTest, ThePathKeepsTheFileNameWithoutFolderAndExtension) {
  FormatPathString(ctx(), stream, GuestString("pack\\songs\\Bolero.Final.xma"));
  EXPECT_EQ(console::StringRead(memory(), stream + offsetof(MusicStream, name)), "pack\\songs\\Bolero.Final.xma");
  // The name is cut after the last backslash and before the last dot, so a dot inside the name
  // survives.
  EXPECT_EQ(console::StringRead(memory(), stream + offsetof(MusicStream, fileName)), "Bolero.Final");
  FormatPathString(ctx(), stream, GuestString(""));
  EXPECT_EQ(console::StringRead(memory(), stream + offsetof(MusicStream, name)), "");
  EXPECT_EQ(console::StringRead(memory(), stream + offsetof(MusicStream, fileName)), "");
}

TEST_F(MusicTest, TheMixHasTwoSixChannelObjectsWithTheEchoAndTheAnalyser) {
  engine().ClearCalls();
  InitAudioMix(ctx(), stream);
  auto calls = engine().calls();
  ASSERT_GE(calls.size(), 3u);
  // The image constant gives the address of the game's variable; the second read fetches the
  // handle stored there.
  const uint32_t a = memory().Read<uint32_t>(image::Read(image::kSoundMixVoiceA));
  const uint32_t b = memory().Read<uint32_t>(image::Read(image::kSoundMixVoiceB));
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(Slot(1)->active, 1u);
  EXPECT_EQ(Slot(2)->active, 1u);
  EXPECT_EQ(memory().Read<uint32_t>(image::Read(image::kMixChainHeaderA) + 4), image::kMixChainTableA.address);
  // No song has been loaded in this test, so the mix objects are the only entries expected here
  // and the checks can apply to each one.
  for (const auto& v : engine().Inspect()) {
    ASSERT_TRUE(v.object);
    EXPECT_EQ(v.channels, 6u);
    EXPECT_EQ(v.destination, 0u);
    ASSERT_EQ(v.chain.size(), 1u);
    // The object stored as A carries the effect of slot 1 and the other one that of slot 2;
    // comparing handles keeps the check independent of the listing order.
    EXPECT_EQ(v.chain[0].id, Slot(v.handle == a ? 1 : 2)->engineId);
    EXPECT_TRUE(v.chain[0].enabled);
  }
  // A refused creation is fatal.
  engine().FailNext("AudCreateEngineObjectLocked", 0x80004005);
  ExpectFatal([&] { InitAudioMix(ctx(), stream); });
}

}  // namespace
}  // namespace zt::guest::testing
