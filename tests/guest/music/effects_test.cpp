// The game's three audio effects called as the audio library calls them
// (through their class tables): the echo's ring, repeats and channel
// layouts; the pitch shift's priming, parameters, release and the pitch of
// a tone; the output analyser's parameters and its block into the
// analysis.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "console/audio/audio.h"
#include "console/audio/engine.h"
#include "console/exports.h"
#include "game/guest/core/game.h"
#include "game/guest/image_data.h"
#include "game/guest/sound/echo_effect.h"
#include "game/guest/sound/effect_instance.h"
#include "game/guest/sound/output_analyser.h"
#include "game/guest/sound/pitch_shift.h"
#include "game/guest/sound/spectrum.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/music/music_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace sound;
namespace slot = console::audio::effect_slot;

constexpr uint32_t kFrames = 256;
// The status the effects return for a parameter id or value they refuse; success is 0.
constexpr uint32_t kFail = 0x80004005;

// The base for the three effect fixtures. A test asks an effect for its memory need, creates it
// from an arena of that size, then sets parameters and processes blocks through the instance's
// class table. Blocks are processed in place in guest memory, so the samples are written before a
// Process call and read back from the same address after it.
class EffectsTest : public MusicTest {
 protected:
  // The analysis writes its bands into the game's two spectrum buffers, so each needs room for 128
  // floats before any analyser runs.
  EffectsTest() {
    for (uint32_t h = 0; h < 2; ++h) {
      const uint32_t buffer = Block(4 * 128);
      memory().View<core::Game>(game())->spectrum.buffers[h] = buffer;
    }
  }
  // An allocator object of the library's kind over `bytes` (filled with
  // 0xEE so that clearing shows).
  uint32_t Allocator(uint32_t bytes) {
    // Every table entry does nothing except the one at offset 20, which allocates.
    const uint32_t table = Block(32);
    for (uint32_t i = 0; i < 8; ++i) memory().Write<uint32_t>(table + 4 * i, console::addr::kAudAllocatorNothing);
    memory().Write<uint32_t>(table + 20, console::addr::kAudAllocatorAllocate);
    // With 0 bytes there is no arena and its start and end are equal, so the first allocation
    // fails. The tests for missing memory rely on this.
    const uint32_t arena = bytes ? Block(bytes) : 0;
    if (bytes) memory().Fill(arena, 0xEE, bytes);
    const uint32_t allocator = Block(12);
    memory().Write<uint32_t>(allocator, table);
    memory().Write<uint32_t>(allocator + 4, arena);
    memory().Write<uint32_t>(allocator + 8, arena + bytes);
    return allocator;
  }
  // The word at offset 4 of the record is what the instance later reports as its creation word.
  // The status is 0 even when there is no memory, so a failed creation shows only as a returned
  // instance of 0.
  uint32_t Create(const image::Address& create, uint32_t bytes, uint32_t word = 0x1234) {
    const uint32_t record = Block(8);
    memory().Write<uint8_t>(record, 1);
    memory().Write<uint32_t>(record + 4, word);
    const uint32_t out = Block(4);
    // The preset makes a create function that never writes its result visible. The size below is
    // rounded up, for example from 88 to 96 bytes.
    memory().Write<uint32_t>(out, 0xFFFFFFFF);
    // The library sizes its memory in 16-byte steps.
    EXPECT_EQ(rex::Call<uint32_t>(ctx(), image::Read(create), record, Allocator((bytes + 15) & ~15u), out), 0u);
    return memory().Read<uint32_t>(out);
  }
  uint32_t Query(const image::Address& query) {
    const uint32_t out = Block(4);
    EXPECT_EQ(rex::Call<uint32_t>(ctx(), image::Read(query), 0u, out), 0u);
    return memory().Read<uint32_t>(out);
  }
  // A processing record of `channels` over its own samples.
  uint32_t ProcessingRecord(uint32_t channels) {
    // A record of no channels still gets one channel's worth of samples, so a test can check that
    // they stay untouched.
    samples = Block(4 * kFrames * std::max(channels, 1u));
    const uint32_t r = Block(12);
    // The channel count sits above the low 16 bits of the first word: two channels give
    // 0x00020000.
    memory().Write<uint32_t>(r, channels << 16);
    memory().Write<uint32_t>(r + 4, 48000);
    memory().Write<uint32_t>(r + 8, samples);
    return r;
  }
  // Samples are planar: a channel's 256 values lie in a row, so channel 1 starts at index 256.
  float& At(std::vector<float>& v, uint32_t channel, uint32_t n) { return v[channel * kFrames + n]; }
  void Put(const std::vector<float>& v) {
    for (size_t i = 0; i < v.size(); ++i) memory().Write<float>(samples + 4 * uint32_t(i), v[i]);
  }
  std::vector<float> Samples(uint32_t channels) {
    std::vector<float> v(kFrames * channels);
    for (size_t i = 0; i < v.size(); ++i) v[i] = memory().Read<float>(samples + 4 * uint32_t(i));
    return v;
  }
  uint32_t Process(uint32_t instance, uint32_t record) {
    return rex::CallVirtual<uint32_t>(ctx(), instance, slot::kProcess, record);
  }
  uint32_t Set(uint32_t instance, uint32_t id, float value) {
    const uint32_t v = Block(8);
    memory().Write<float>(v, value);
    return rex::CallVirtual<uint32_t>(ctx(), instance, slot::kSetParam, id, 0u, v);
  }
  std::pair<uint32_t, float> Get(uint32_t instance, uint32_t id) {
    const uint32_t v = Block(8);
    // The second word is preset to all ones because the effect must write 0 there, even when it
    // refuses the id.
    memory().Write<uint32_t>(v + 4, 0xFFFFFFFF);
    const uint32_t status = rex::CallVirtual<uint32_t>(ctx(), instance, slot::kGetParam, id, 0u, v);
    EXPECT_EQ(memory().Read<uint32_t>(v + 4), 0u);
    return {status, memory().Read<float>(v)};
  }

  // Address of the samples of the record made last. Put and Samples work on these, so making
  // another record moves them to the new block and the old record's samples are out of their
  // reach.
  uint32_t samples = 0;
};

// ---- echo

class EchoTest : public EffectsTest {
 protected:
  // The gain is written directly into the instance, the delay through its parameter: 0.0625 s x
  // 48000 = 3000 samples. The helpers use whatever instance `echo` holds, so a test can switch to
  // another one by assigning it.
  EchoTest() {
    echo = Create(image::kEffectSlot1Create, Query(image::kEffectSlot1Query));
    E()->gain = 0.5f;
    EXPECT_EQ(Set(echo, 0, 0.0625f), 0u);  // 3000 samples
  }
  EchoEffect* E() { return memory().View<EchoEffect>(echo); }
  // Each channel has 48000 floats of the ring, one second of sound, with the channels one after
  // another.
  float Ring(uint32_t channel, uint32_t n) { return memory().Read<float>(E()->ring + 4 * (channel * 48000 + n)); }
  // Runs `blocks` blocks with an impulse of 1 at sample 0 of `channel`;
  // gives each channel's output in a row.
  std::vector<std::vector<float>> Impulse(uint32_t channels, uint32_t channel, uint32_t blocks) {
    const uint32_t r = ProcessingRecord(channels);
    std::vector<std::vector<float>> out(channels);
    for (uint32_t b = 0; b < blocks; ++b) {
      std::vector<float> in(kFrames * channels, 0.0f);
      // Only the first block carries input. The samples are refilled for each block because
      // processing overwrites them, so whatever comes out later is the ring's echo.
      if (b == 0) At(in, channel, 0) = 1.0f;
      Put(in);
      EXPECT_EQ(Process(echo, r), 0u);
      const auto s = Samples(channels);
      for (uint32_t c = 0; c < channels; ++c)
        out[c].insert(out[c].end(), s.begin() + c * kFrames, s.begin() + (c + 1) * kFrames);
    }
    return out;
  }
  uint32_t echo = 0;
};

TEST_F(EchoTest, ANewInstanceHasItsClearedRingAndDelay) {
  // Six channels of 48000 floats take 1152000 bytes, which leaves 92 bytes of the total for
  // everything else.
  EXPECT_EQ(Query(image::kEffectSlot1Query), 1152092u);
  ASSERT_NE(echo, 0u);
  EXPECT_EQ(memory().Read<uint32_t>(echo), image::Read(image::kEchoClassTable));
  EXPECT_EQ(E()->creationWord, 0x1234u);
  EXPECT_EQ(E()->references, 1u);
  ASSERT_NE(E()->ring, 0u);
  // The arena was filled with 0xEE, so zeros here prove that creation clears the ring.
  for (uint32_t i = 0; i < kEchoRingBytes; i += 4) ASSERT_EQ(memory().Read<uint32_t>(E()->ring + i), 0u) << i;
  // The constructor has already changed the delay of `echo`, so the initial values need an
  // instance of their own: 19200 samples are 0.4 s.
  const uint32_t fresh = Create(image::kEffectSlot1Create, Query(image::kEffectSlot1Query));
  EXPECT_EQ(memory().View<EchoEffect>(fresh)->delaySamples, 19200);
  EXPECT_EQ(memory().View<EchoEffect>(fresh)->delayTime, image::Read(memory(), image::kEchoInitialDelayTime));

  // The operations through the table.
  const uint32_t word = Block(4);
  EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), echo, slot::kGetCreationWord, word), 0u);
  EXPECT_EQ(memory().Read<uint32_t>(word), 0x1234u);
  const uint32_t info = Block(4);
  memory().Write<uint32_t>(info, 0xEEEEEEEE);
  EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), echo, slot::kGetInfo, info), 0u);
  // The second byte keeps the 0xEE that was laid before the call, so the effect writes the fields
  // around it and not the whole word.
  EXPECT_EQ(memory().Read<uint32_t>(info), 0x01EE0001u);
  // The count goes 1, 2, 1, 0. The ring must survive the first release and go with the last one.
  EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), echo, slot::kAddRef), 2u);
  EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), echo, slot::kRelease), 1u);
  EXPECT_NE(E()->ring, 0u);
  EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), echo, slot::kRelease), 0u);
  EXPECT_EQ(E()->ring, 0u);

  // No memory: no instance; memory for the instance only: no ring, and the
  // samples pass as they are.
  EXPECT_EQ(Create(image::kEffectSlot1Create, 0), 0u);
  // 96 bytes hold the instance but not the ring. Creation still succeeds, so processing has to
  // cope with a ring address of 0.
  const uint32_t ringless = Create(image::kEffectSlot1Create, 96);
  ASSERT_NE(ringless, 0u);
  EXPECT_EQ(memory().View<EchoEffect>(ringless)->ring, 0u);
  const uint32_t r = ProcessingRecord(1);
  std::vector<float> in(kFrames, 0.25f);
  Put(in);
  EXPECT_EQ(Process(ringless, r), 0u);
  EXPECT_EQ(Samples(1), in);
}

TEST_F(EchoTest, AMonoImpulseComesBackEveryDelayThroughTheFilter) {
  const float b = E()->feedForward, g = E()->gain;
  // 25 blocks are 6400 samples, enough to reach the second echo at 6000.
  const auto out = Impulse(1, 0, 25)[0];
  EXPECT_EQ(out[0], 1.0f);
  for (uint32_t n = 1; n < 3000; ++n) ASSERT_EQ(out[n], 0.0f) << n;
  EXPECT_EQ(out[3000], b * g);
  EXPECT_GT(out[3001], 0.0f);  // the filter's tail
  // The second echo has been through filter and gain twice. The tolerance covers what is left of
  // the first echo's tail, which the next line shows to be almost gone by sample 5999.
  EXPECT_NEAR(out[6000], (b * g) * (b * g), 1e-6f);
  EXPECT_LT(std::fabs(out[5999]), 1e-6f);
  // Silence in, silence out.
  const uint32_t quiet = Create(image::kEffectSlot1Create, Query(image::kEffectSlot1Query));
  const uint32_t r = ProcessingRecord(2);
  for (int i = 0; i < 3; ++i) {
    Put(std::vector<float>(2 * kFrames, 0.0f));
    Process(quiet, r);
    EXPECT_EQ(Samples(2), std::vector<float>(2 * kFrames, 0.0f));
  }
}

TEST_F(EchoTest, ChannelLayoutsFromNoneToSix) {
  const float bg = E()->feedForward * E()->gain;
  // Two channels: returned unchanged, the ring records input plus echo.
  auto two = Impulse(2, 0, 13);
  EXPECT_EQ(two[0][0], 1.0f);
  // The output shows no echo for two channels, so the ring is read directly below. 13 blocks are
  // 3328 samples, just past the delay of 3000.
  EXPECT_EQ(two[0][3000], 0.0f);
  EXPECT_EQ(Ring(0, 0), 1.0f);
  EXPECT_EQ(Ring(0, 3000), bg);

  // Six: channels 0 and 1 unchanged, 2..5 their own echoes alone.
  const uint32_t six = Create(image::kEffectSlot1Create, Query(image::kEffectSlot1Query));
  // The new instance starts with an empty ring and its own defaults, so gain and delay have to be
  // set again.
  echo = six;
  E()->gain = 0.5f;
  Set(echo, 0, 0.0625f);
  auto out = Impulse(6, 3, 13);
  // Channels 2 to 5 lose their direct sound: the impulse itself is missing at sample 0 and appears
  // only as its echo at 3000.
  EXPECT_EQ(out[3][0], 0.0f);
  EXPECT_EQ(out[3][3000], bg);
  for (uint32_t c : {0u, 1u, 2u, 4u, 5u}) {
    for (float v : out[c]) ASSERT_EQ(v, 0.0f) << c;
  }

  // None: nothing touched, the write position still moves; more than six:
  // the channels past the sixth are left alone.
  const int32_t p = E()->writePosition;
  const uint32_t none = ProcessingRecord(0);
  Put(std::vector<float>(kFrames, 0.5f));
  Process(echo, none);
  EXPECT_EQ(Samples(1), std::vector<float>(kFrames, 0.5f));
  // The position moves on by one block whatever the channel count, and wraps at the ring's length.
  EXPECT_EQ(E()->writePosition, (p + 256) % 48000);
  const uint32_t eight = ProcessingRecord(8);
  std::vector<float> in(8 * kFrames, 0.5f);
  Put(in);
  Process(echo, eight);
  const auto s = Samples(8);
  // Two channels are covered from here, the seventh and the eighth.
  for (uint32_t n = 0; n < 2 * kFrames; ++n) ASSERT_EQ(s[6 * kFrames + n], 0.5f);
}

TEST_F(EchoTest, ADelayOutsideTheRingIsKeptInside) {
  for (int32_t d : {-5, 48001, INT32_MIN, INT32_MAX}) {
    // The delay is written straight into the instance, past the parameter's bounds. The extreme
    // integers would overflow a plain subtraction from the write position.
    E()->delaySamples = d;
    const uint32_t r = ProcessingRecord(1);
    Put(std::vector<float>(kFrames, 0.5f));
    EXPECT_EQ(Process(echo, r), 0u) << d;
    for (float v : Samples(1)) ASSERT_TRUE(std::isfinite(v)) << d;
  }
}

TEST_F(EchoTest, ParametersKeepTheirBoundsAndRefuseWhatIsNotANumber) {
  const float m0 = image::Read(memory(), image::kEchoDelayTimeBound);
  const float m1 = image::Read(memory(), image::kEchoGainBound);
  const float m2 = image::Read(memory(), image::kEchoParam2Bound);
  // Both ends of each range are accepted. NaN compares false with any bound, so a check that only
  // looks for values outside the range would let it in; these rows require a refusal.
  struct Case {
    uint32_t id;
    float value;
    bool accepted;
  } cases[] = {
      {0, 0.0f, true},        {0, m0, true},   {0, m0 * 1.01f, false}, {0, -0.01f, false}, {1, m1, true},
      {1, m1 * 1.01f, false}, {2, m2, true},   {2, -1.0f, false},      {256, 0.5f, true},  {0, NAN, false},
      {1, NAN, false},        {2, NAN, false}, {3, 0.0f, false},
  };
  for (const Case& c : cases) {
    // The whole instance is copied, so a refused value must leave each field as it was, not just
    // the parameter it names.
    const auto before = *E();
    EXPECT_EQ(Set(echo, c.id, c.value), c.accepted ? 0u : kFail) << c.id << " " << c.value;
    if (c.accepted) {
      EXPECT_EQ(Get(echo, c.id), std::make_pair(0u, c.value)) << c.id;
    } else {
      EXPECT_EQ(std::memcmp(&before, E(), sizeof(EchoEffect)), 0) << c.id << " " << c.value;
    }
  }
  EXPECT_EQ(Set(echo, 0, 0.5f), 0u);
  // 0.5 s x 48000 = 24000: setting the time also updates the delay in samples.
  EXPECT_EQ(E()->delaySamples, 24000);
  // An unknown id returns the failure status but still writes a value.
  EXPECT_EQ(Get(echo, 3), std::make_pair(kFail, image::Read(memory(), image::kSoundNeutralValue)));
}

// ---- pitch shift

class PitchShiftTest : public EffectsTest {
 protected:
  PitchShiftTest() {
    const uint32_t q = Query(image::kEffectSlot0Query);
    pitch = Create(image::kEffectSlot0Create, q, 0x77);
  }
  PitchShiftEffect* P() { return memory().View<PitchShiftEffect>(pitch); }
  // One stereo block of a tone (`hz`, amplitude 0.5) from frame `at` on.
  void Tone(uint32_t channels, double hz, uint32_t at) {
    // `at` counts frames from the start of the tone, so successive blocks continue the same wave.
    // Starting each block at phase 0 would put a jump between blocks and blur the spectrum.
    std::vector<float> v(kFrames * channels);
    for (uint32_t c = 0; c < std::min(channels, 2u); ++c) {
      for (uint32_t n = 0; n < kFrames; ++n) {
        At(v, c, n) = float(0.5 * std::sin(2 * std::numbers::pi * hz * double(at + n) / 48000.0));
      }
    }
    // Channels past the second hold a constant, which shows whether the effect has touched them.
    for (uint32_t c = 2; c < channels; ++c) {
      for (uint32_t n = 0; n < kFrames; ++n) At(v, c, n) = 0.125f;
    }
    Put(v);
  }
  // The strongest band of channel 0 of the block.
  int32_t PeakBand() {
    // The analysis gets a copy, so the block under test stays as the effect left it. The search
    // starts at band 1 and thereby leaves out the constant part in band 0.
    const uint32_t data = Block(4 * 256), mags = Block(4 * 128);
    for (uint32_t i = 0; i < 256; ++i) memory().Write<float>(data + 4 * i, memory().Read<float>(samples + 4 * i));
    ComputeSpectrum(ctx(), data, mags, 256);
    int32_t best = 1;
    for (int32_t k = 1; k < 128; ++k) {
      if (memory().Read<float>(mags + 4 * k) > memory().Read<float>(mags + 4 * best)) best = k;
    }
    return best;
  }
  float Rms(uint32_t channel) {
    double sum = 0;
    for (uint32_t n = 0; n < kFrames; ++n) {
      const float v = memory().Read<float>(samples + 4 * (channel * kFrames + n));
      sum += double(v) * v;
    }
    return float(std::sqrt(sum / kFrames));
  }
  uint32_t pitch = 0;
};

TEST_F(PitchShiftTest, ANewInstanceAndItsRelease) {
  EXPECT_EQ(Query(image::kEffectSlot0Query), 88u);
  ASSERT_NE(pitch, 0u);
  EXPECT_EQ(P()->classTable, image::Read(image::kPitchShiftClassTable));
  EXPECT_EQ(P()->creationWord, 0x77u);
  EXPECT_EQ(P()->references, 1);
  EXPECT_EQ(P()->appliedParam, image::Read(memory(), image::kPitchShiftAppliedStart));
  EXPECT_EQ(P()->blockCount, 0);
  EXPECT_EQ(P()->primeBlocks, 30);
  EXPECT_EQ(Get(pitch, 0), std::make_pair(0u, 0.0f));
  EXPECT_EQ(Get(pitch, 1), std::make_pair(0u, 0.0f));
  const uint32_t info = Block(4);
  memory().Write<uint32_t>(info, 0xEEEEEEEE);
  EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), pitch, slot::kGetInfo, info), 0u);
  EXPECT_EQ(memory().Read<uint32_t>(info), 0x01EE000Au);
  EXPECT_EQ(Create(image::kEffectSlot0Create, 0), 0u);

  // Release takes away the processor but leaves the instance readable, which is why the test can
  // go on to process a block with it.
  ASSERT_TRUE(PitchShiftHasProcessor(pitch));
  EXPECT_EQ(rex::CallVirtual<int32_t>(ctx(), pitch, slot::kRelease), 0);
  EXPECT_FALSE(PitchShiftHasProcessor(pitch));
  EXPECT_EQ(P()->classTable,
            image::Read(image::kPitchShiftClassTable));  // the block stays
  // Without its processor a block passes as it is.
  const uint32_t r = ProcessingRecord(2);
  Tone(2, 1000, 0);
  const auto before = Samples(2);
  EXPECT_EQ(Process(pitch, r), 0u);
  EXPECT_EQ(Samples(2), before);
}

TEST_F(PitchShiftTest, ParametersKeepTheirBoundsAndTheIdModulo256) {
  // The rows build on each other: `read` is the value after that row, so a refused row reads what
  // an earlier one stored. Id 256 sets parameter 0, as the following row's 0.5 shows. Parameter 1
  // is cut to a whole number, so 0.75 is accepted but reads 0.
  struct Case {
    uint32_t id;
    float value;
    uint32_t status;
    float read;
  } cases[] = {
      {0, -1.0f, 0, -1.0f},    {0, 1.0f, 0, 1.0f},    {256, 0.5f, 0, 0.5f}, {0, 1.01f, kFail, 0.5f},
      {0, NAN, kFail, 0.5f},   {1, 0.75f, 0, 0.0f},   {1, 1.0f, 0, 1.0f},   {257, 1.5f, kFail, 1.0f},
      {1, -0.1f, kFail, 1.0f}, {1, NAN, kFail, 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Set(pitch, c.id, c.value), c.status) << c.id << " " << c.value;
    EXPECT_EQ(Get(pitch, c.id), std::make_pair(0u, c.read)) << c.id << " " << c.value;
  }
  EXPECT_EQ(Set(pitch, 2, 0.0f), kFail);
  EXPECT_EQ(Get(pitch, 2), std::make_pair(kFail, 0.0f));

  // Two values between blocks: the processor gets the last one.
  const uint32_t r = ProcessingRecord(2);
  Set(pitch, 0, 0.25f);
  Set(pitch, 0, -0.5f);
  // Setting a parameter only stores it. The processor is still on the starting value of 1 here,
  // and the next block hands over the last value set, -0.5.
  EXPECT_EQ(P()->appliedParam, 1.0f);
  Tone(2, 1000, 0);
  Process(pitch, r);
  EXPECT_EQ(P()->appliedParam, -0.5f);
}

TEST_F(PitchShiftTest, ThirtySilentBlocksThenATonePitchedUpAnOctave) {
  const uint32_t r = ProcessingRecord(3);
  for (uint32_t b = 0; b < 30; ++b) {
    Tone(3, 1000, b * kFrames);
    Process(pitch, r);
    // After the first block (the processor's pitch is neutral, the value
    // last handed over reads the image's start value until then).
    if (b == 0) {
      // The handed-over value starts out as 1 although the processor is still neutral. Setting 1
      // before the first block would look like no change, and the pitch would never be raised. The
      // first block hands over 0, after which 1 counts as new.
      ASSERT_EQ(Set(pitch, 0, 1.0f), 0u);
    }
    ASSERT_EQ(Rms(0), 0.0f) << b;
    ASSERT_EQ(Rms(1), 0.0f) << b;
    ASSERT_EQ(Samples(3)[2 * kFrames], 0.125f);  // a third channel is left alone
  }
  for (uint32_t b = 30; b < 200; ++b) {
    Tone(3, 1000, b * kFrames);
    Process(pitch, r);
    // Every block carries sound: the processor keeps the length.
    ASSERT_GT(Rms(0), 0.1f) << b;
    ASSERT_GT(Rms(1), 0.1f) << b;
    // Blocks 30 to 59 are checked for loudness alone; the pitch is checked from block 60 on.
    if (b >= 60) {
      const int32_t band = PeakBand();  // 187.5 Hz a band: 2 kHz lies between 10 and 11
      // 2000 / 187.5 is about 10.7, so the peak may fall into either neighbouring band.
      ASSERT_TRUE(band == 10 || band == 11) << b << " " << band;
    }
  }
  // The count includes the 30 silent blocks and keeps going after them.
  EXPECT_EQ(P()->blockCount, 200);
}

TEST_F(PitchShiftTest, AMonoBlockIsShiftedAsTwoEqualChannels) {
  const uint32_t r = ProcessingRecord(1);
  // 80 blocks leave 50 after the silent ones. The checks below look at the last block, where 1000
  // / 187.5 is about 5.3, hence band 5.
  for (uint32_t b = 0; b < 80; ++b) {
    Tone(1, 1000, b * kFrames);
    Process(pitch, r);
  }
  EXPECT_GT(Rms(0), 0.1f);
  EXPECT_EQ(PeakBand(), 5);  // no shift: 1 kHz
}

TEST_F(PitchShiftTest, OutputThatIsNotANumberIsWrittenAndReported) {
  int printed = 0;
  // The recorded call stands in for the game's debug print. r3 holds its first argument, the
  // address of the text.
  Record(image::kGameDebugPrint, [&](rex::PPCContext& c) {
    EXPECT_EQ(Text(uint32_t(c.r[3])), image::Read(memory(), image::kPitchShiftNotFiniteText));
    ++printed;
  });
  const uint32_t r = ProcessingRecord(2);
  // The first thirty blocks come out silent in any case, so they have to be used up before the
  // changed gain can show in the output.
  for (uint32_t b = 0; b < 30; ++b) Process(pitch, r);
  ASSERT_TRUE(image::Lay(memory(), image::kPitchShiftOutputGain.high,
                         0x7FF00000));  // infinity
  Tone(2, 1000, 0);
  Process(pitch, r);
  const auto out = Samples(2);
  int not_finite = 0;
  for (float v : out) not_finite += !std::isfinite(v);
  EXPECT_GT(not_finite, 0);
  // One message is printed for each bad sample, counted over both channels, and the bad values
  // stay in the output.
  EXPECT_EQ(printed, not_finite);
}

// ---- output analyser

class AnalyserTest : public EffectsTest {
 protected:
  AnalyserTest() { analyser = Create(image::kEffectSlot2Create, Query(image::kEffectSlot2Query), 0x55); }
  OutputAnalyserEffect* A() { return memory().View<OutputAnalyserEffect>(analyser); }
  uint32_t analyser = 0;
};

TEST_F(AnalyserTest, ParametersAndRelease) {
  EXPECT_EQ(Query(image::kEffectSlot2Query), 28u);
  ASSERT_NE(analyser, 0u);
  EXPECT_EQ(A()->classTable, image::Read(image::kOutputAnalyserClassTable));
  EXPECT_EQ(A()->creationWord, 0x55u);
  EXPECT_EQ(A()->fixedValue, image::Read(memory(), image::kAnalyserFixedValue));
  EXPECT_EQ(Get(analyser, 1), std::make_pair(0u, 0.0f));
  const float lo = image::Read(memory(), image::kAnalyserMinimum);
  const float hi = image::Read(memory(), image::kAnalyserMaximum);
  struct Case {
    uint32_t id;
    float value;
    uint32_t status;
  } cases[] = {{0, lo, 0},   {0, hi, 0},       {256, 0.5f, 0},  {0, hi + 0.5f, kFail},
               {1, 1.0f, 0}, {1, 1.5f, kFail}, {2, 0.0f, kFail}};
  for (const Case& c : cases) EXPECT_EQ(Set(analyser, c.id, c.value), c.status) << c.id << " " << c.value;
  // The last accepted value for parameter 0 came in under id 256. The refused value after it has
  // not replaced the 0.5.
  EXPECT_EQ(Get(analyser, 0), std::make_pair(0u, 0.5f));
  EXPECT_EQ(Get(analyser, 1), std::make_pair(0u, 0.0f));  // accepted, not kept
  EXPECT_EQ(Get(analyser, 2), std::make_pair(kFail, 0.0f));
  EXPECT_EQ(rex::CallVirtual<uint32_t>(ctx(), analyser, slot::kRelease), 0u);
  EXPECT_EQ(A()->classTable, image::Read(image::kOutputAnalyserClassTable));
  EXPECT_EQ(Create(image::kEffectSlot2Create, 0), 0u);
}

TEST_F(AnalyserTest, ABlockReachesTheAnalysisUnchanged) {
  // Smoothing is set to 1 and the second buffer and energy are cleared, so the results below come
  // from this one block. With index 0 before the call, they are expected in entry 1.
  ASSERT_TRUE(image::Lay(memory(), image::kSpectrumSmoothing, 1.0f));
  core::SpectrumRecord& s = memory().View<core::Game>(game())->spectrum;
  s.index = 0;
  s.energies[1] = 0.0f;
  s.spectrumReady = 0;
  for (uint32_t i = 0; i < 128; ++i) memory().Write<float>(s.buffers[1] + 4 * i, 0.0f);
  // Planar stereo: a tone at band 8 on the left, silence on the right.
  const uint32_t r = ProcessingRecord(2);
  std::vector<float> in(2 * kFrames, 0.0f);
  // Exactly eight cycles fit into the 256 samples, so the tone falls on band 8 without spreading
  // into its neighbours.
  for (uint32_t n = 0; n < kFrames; ++n) in[n] = float(0.8 * std::cos(2 * std::numbers::pi * 8 * n / 256.0));
  Put(in);
  EXPECT_EQ(Process(analyser, r), 0u);
  // The analyser only listens: the block must come back bit for bit.
  EXPECT_EQ(Samples(2), in);
  const core::SpectrumRecord& after = memory().View<core::Game>(game())->spectrum;
  EXPECT_EQ(after.spectrumReady, 1);
  // The tone's mean square is 0.8 x 0.8 / 2 = 0.32. Averaged with the silent channel it is 0.16,
  // whose root is 0.4.
  EXPECT_NEAR(float(after.energies[1]), 0.4f,
              1e-5f);  // RMS of the tone over both channels
  EXPECT_NEAR(memory().Read<float>(after.buffers[1] + 4 * 8), 0.4f * image::Read(memory(), image::kSpectrumScale),
              1e-5f);
}

}  // namespace
}  // namespace zt::guest::testing

namespace zt::guest::testing {
namespace {

// ---- with the engine

TEST_F(EffectsTest, TheMusicVoiceAndTheMixHoldTheGameEffects) {
  ASSERT_EQ(Load(MusicFile{}), 1u);
  InitAudioMix(ctx(), stream);
  const uint32_t a = memory().Read<uint32_t>(image::Read(image::kSoundMixVoiceA));
  const uint32_t music = S()->voice;
  // The flag is cleared before any frame is pulled, so finding it set at the end proves that the
  // engine itself ran the analyser.
  memory().View<core::Game>(game())->spectrum.spectrumReady = 0;
  // Pulling device frames makes the engine run the voices and their effects; the chains are
  // inspected after that.
  for (int i = 0; i < 8; ++i) engine().PullDeviceFrame();
  const auto voices = engine().Inspect();
  ASSERT_EQ(voices.size(), 3u);
  for (const auto& v : voices) {
    ASSERT_EQ(v.chain.size(), 1u);
    const uint32_t instance = v.chain[0].instance;
    ASSERT_NE(instance, 0u);
    EXPECT_FALSE(v.chain[0].faulted);
    // Voices are told apart by handle: the music voice holds the pitch shift, mix A the echo, and
    // the one remaining voice the analyser.
    const image::Address& table = v.handle == music ? image::kPitchShiftClassTable
                                  : v.handle == a   ? image::kEchoClassTable
                                                    : image::kOutputAnalyserClassTable;
    EXPECT_EQ(memory().Read<uint32_t>(instance), image::Read(table)) << v.handle;
  }
  // The analyser on mix B has analysed its blocks.
  EXPECT_EQ(memory().View<core::Game>(game())->spectrum.spectrumReady, 1);
}

}  // namespace
}  // namespace zt::guest::testing
