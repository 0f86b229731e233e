// Sound cues with the audio engine in manual mode: plays of WAVE and XMA
// banks, routing to the two mix objects, the per-frame update (finished
// voices, deletions, the fade level's hold, mix A's parameters) and
// StopSounds, checked through the engine's call log, inspection and
// output.
#include "game/guest/sound/sound_cues.h"

#include <bit>
#include <cmath>

#include "game/guest/core/game.h"
#include "tests/guest/sound/sound_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace zt::tools;
using sound::SoundCue;

// Plays cues over one WAVE and one XMA bank and steps the engine by hand, so that effects can be
// read from guest memory, the engine's call log, its voice list or the rendered frames. Cue makes
// a cue and gives it a bank, Play starts it, and UpdateSoundCues then does the per-frame work on
// the list. The constructor has to start the engine before it creates the two mix objects, whose
// handles it stores in the globals that name the targets of routed plays.
class SoundCuesTest : public SoundTest {
 protected:
  SoundCuesTest() {
    StartEngine();
    for (const image::Address* mix : {&image::kSoundMixVoiceA, &image::kSoundMixVoiceB}) {
      const uint32_t d = Block(28), out = Block(4);
      memory().Write<uint8_t>(d + 1, 6);
      memory().Write<uint32_t>(d + 4, 48000);
      EXPECT_EQ(console::AudCreateEngineObjectLocked(ctx(), d, out), 0u);
      memory().Write<uint32_t>(image::Read(*mix), memory().Read<uint32_t>(out));
    }
    SetFade(1.0f);
    // A voice's volume is this value times the cue's own times the fade level, so a cue of 0.5
    // plays at 0.5 x 0.5 x 1 = 0.25.
    image::Lay(memory(), image::kCueMasterVolume, 0.5f);
    WriteSound("tone.wav", WriteWaveFile({.rate = 48000, .samples = SquareTone(600, 40, 8000)}));
    XmaFileSpec xma;
    xma.loop_count = 2;
    xma.loop_begin = 512;
    xma.loop_end = 2048;
    WriteSound("loop.xma", WriteXmaFile(xma));
    wave_ = sound::GetSoundBank(ctx(), GuestString("tone.wav"));
    xma_ = sound::GetSoundBank(ctx(), GuestString("loop.xma"));
  }
  void SetFade(float level) { memory().Write<float>(game() + core::kGamePauseFade, level); }
  uint32_t Cue(uint32_t bank, float volume = 1.0f) {
    const uint32_t cue = sound::SoundCueCreate(ctx());
    memory().View<SoundCue>(cue)->bank = bank;
    memory().View<SoundCue>(cue)->volume = volume;
    return cue;
  }
  // The result is 1 when a WAVE cue starts and 0 for a second play before the next update. XMA
  // plays also answer 0 although they do get a voice, so their test looks at the cue's voice
  // instead.
  uint32_t Play(uint32_t cue, uint32_t loop = 0, uint32_t auto_delete = 1, uint32_t pausable = 0, uint32_t route = 0) {
    return sound::PlaySoundCue(ctx(), cue, loop, auto_delete, 1, pausable, route);
  }
  SoundCue* View(uint32_t cue) { return memory().View<SoundCue>(cue); }
  console::audio::VoiceView Voice(uint32_t handle) {
    for (auto& v : engine().Inspect()) {
      if (v.handle == handle) return v;
    }
    ADD_FAILURE() << "no voice " << handle;
    return {};
  }
  // The engine lists the mix objects beside the playing voices, so they are left out of the count.
  size_t SourceVoices() {
    size_t n = 0;
    for (auto& v : engine().Inspect()) n += v.object ? 0 : 1;
    return n;
  }
  // Renders until every source voice has ended (a bounded number of steps).
  void PlayOut() {
    for (int i = 0; i < 200; ++i) engine().PullDeviceFrame();
  }
  uint32_t head() { return memory().Read<uint32_t>(image::Read(image::kSoundCueList)); }
  uint32_t wave_ = 0, xma_ = 0;
};

TEST_F(SoundCuesTest, AWaveCueStartsOneVoiceWithItsLoopFieldsAndATonAtItsVolume) {
  const uint32_t cue = Cue(wave_, 0.5f);
  EXPECT_EQ(Play(cue, 1, 0, 1), 1u);
  EXPECT_EQ(Play(cue, 0, 1, 0), 0u) << "a second play in the frame starts nothing";
  EXPECT_EQ(View(cue)->pausable, 0u) << "but sets the pausable byte";
  // Still 0 from the first play although the second asked for 1; the loop fields below are the
  // first play's too.
  EXPECT_EQ(View(cue)->autoDelete, 0u);
  EXPECT_EQ(SourceVoices(), 1u);
  EXPECT_EQ(View(cue)->waveLoopCount, 0xFFFFFFFFu);
  EXPECT_EQ(View(cue)->waveLoopStart, 0u);
  EXPECT_EQ(View(cue)->waveLoopLength, 1200u);
  const auto voice = Voice(View(cue)->voice);
  EXPECT_EQ(voice.volume, 0.25f) << "CueMasterVolume x volume";
  EXPECT_EQ(voice.pitch, 0.0f) << "pitch 1 is the value 0";
  // The tone reaches both sides at 0.25 of its level once the volume's
  // first ramp (one step) is over.
  const float level = 0.25f * 8000.0f / 32768.0f;
  int heard = 0;
  for (int f = 0; f < 8; ++f) {
    rex::audio::StereoFrame frame;
    engine().PullDeviceFrame(&frame);
    // Silence before the voice is heard is skipped, and so is the first audible frame, where the
    // volume still ramps. From the second on, samples are compared by size alone, as a square tone
    // changes sign. A final count above 1 shows that at least one frame was compared.
    if (frame[0] == 0.0f && heard == 0) continue;
    if (heard++ == 0) continue;
    for (float s : frame) EXPECT_NEAR(std::fabs(s), level, 1e-6f);
  }
  EXPECT_GT(heard, 1);

  const uint32_t once = Cue(wave_);
  EXPECT_EQ(Play(once, 0), 1u);
  EXPECT_EQ(View(once)->waveLoopCount, 0u);
  EXPECT_EQ(View(once)->waveLoopLength, 0u);
}

TEST_F(SoundCuesTest, XmaCuesLoopAsTheirFileSaysAndRoutesAAndBReachTheirMixes) {
  const uint32_t a = Cue(xma_), b = Cue(xma_), plain = Cue(xma_);
  EXPECT_EQ(Play(a, 0, 1, 0, 1), 0u);
  EXPECT_EQ(Play(b, 1, 1, 0, 2), 0u);
  EXPECT_EQ(Play(plain, 1, 1, 0, 7), 0u) << "another route is no routing";
  // b and plain ask for a loop and a does not, yet each ends up with the file's count of 2 and its
  // bounds.
  for (uint32_t cue : {a, b, plain}) {
    ASSERT_NE(View(cue)->voice, 0u);
    EXPECT_EQ(View(cue)->xmaLoopCount, 2u);
    EXPECT_EQ(View(cue)->xmaLoopBegin, 512u);
    EXPECT_EQ(View(cue)->xmaLoopEnd, 2048u);
    EXPECT_EQ(View(cue)->xmaWord7, 0u);
    EXPECT_EQ(View(cue)->voiceRecord[56], 1u);
  }
  const uint32_t mix_a = memory().Read<uint32_t>(image::Read(image::kSoundMixVoiceA));
  const uint32_t mix_b = memory().Read<uint32_t>(image::Read(image::kSoundMixVoiceB));
  EXPECT_EQ(Voice(View(a)->voice).destination, mix_a);
  EXPECT_EQ(Voice(View(b)->voice).destination, mix_b);
  EXPECT_EQ(Voice(View(plain)->voice).destination, 0u);
  const auto buffers = Voice(View(a)->voice).buffers;
  ASSERT_EQ(buffers.size(), 1u);
  EXPECT_EQ(buffers[0].loops, 2);

  const uint32_t routed_wave = Cue(wave_);
  EXPECT_EQ(Play(routed_wave, 0, 1, 0, 2), 1u);
  EXPECT_EQ(Voice(View(routed_wave)->voice).destination, mix_b) << "a routed WAVE cue gets its list too";
}

TEST_F(SoundCuesTest, TheUpdateReleasesFinishedVoicesAndDeletesFinishedAutoDeleteCuesInOnePass) {
  const uint32_t kept = Cue(wave_);
  // Cues are added at the front, so the list will run first, second, third, kept. The update has
  // to unlink two neighbours at the head, pass third, which has no bank or voice, and still reach
  // kept.
  const uint32_t third = Cue(0);
  View(third)->autoDelete = 0;
  const uint32_t second = Cue(wave_), first = Cue(wave_);
  EXPECT_EQ(Play(kept, 0, 0), 1u);
  EXPECT_EQ(Play(first), 1u);
  EXPECT_EQ(Play(second), 1u);
  PlayOut();
  sound::UpdateSoundCues(ctx());
  EXPECT_EQ(head(), third) << "the first two finished cues are gone";
  EXPECT_EQ(View(third)->next, kept);
  EXPECT_EQ(View(kept)->voice, 0u) << "its finished voice was released";
  EXPECT_EQ(Calls("AudObjectReleaseLocked").size(), 3u);
  EXPECT_EQ(Play(kept, 0, 0), 1u) << "a kept cue plays again";
}

TEST_F(SoundCuesTest, PausableCuesHoldAtTheNeutralFadeLevelAndRestartInTheSameFrame) {
  const uint32_t cue = Cue(wave_, 0.5f);
  ASSERT_EQ(Play(cue, 1, 0, 1), 1u);
  SetFade(0.0f);
  engine().ClearCalls();
  sound::UpdateSoundCues(ctx());
  // This second update finds the cue already paused and sends nothing more. The held voice must
  // not be taken for a finished one, hence no release.
  sound::UpdateSoundCues(ctx());
  EXPECT_EQ(Calls("AudVoiceMethod15Locked").size(), 1u);
  EXPECT_EQ(Calls("AudVoiceSetVolumeLocked").size(), 0u);
  EXPECT_EQ(Calls("AudObjectReleaseLocked").size(), 0u);
  EXPECT_EQ(View(cue)->paused, 1u);
  SetFade(0.5f);
  engine().ClearCalls();
  sound::UpdateSoundCues(ctx());
  EXPECT_EQ(Calls("AudVoiceStartLocked").size(), 1u);
  ASSERT_EQ(Calls("AudVoiceSetVolumeLocked").size(), 1u);
  // The log keeps arguments as 32-bit words, so the volume is compared by its bits: 0.5 x 0.5 x
  // 0.5 = 0.125.
  EXPECT_EQ(Calls("AudVoiceSetVolumeLocked")[0].args[1], std::bit_cast<uint32_t>(0.125f));
  EXPECT_EQ(View(cue)->paused, 0u);
}

TEST_F(SoundCuesTest, StopSoundsStopsThePausableCuesOrAll) {
  const uint32_t pausable = Cue(wave_), other = Cue(wave_);
  ASSERT_EQ(Play(pausable, 1, 0, 1), 1u);
  ASSERT_EQ(Play(other, 1, 0, 0), 1u);
  sound::StopSounds(ctx(), 1);
  EXPECT_EQ(View(pausable)->voice, 0u);
  EXPECT_NE(View(other)->voice, 0u);
  // A test of the whole word would read 0x100 as "pausable only" and leave other playing.
  sound::StopSounds(ctx(), 0x100);  // only the low byte counts
  EXPECT_EQ(View(other)->voice, 0u);
  EXPECT_EQ(head(), other) << "cues stay in the list";
}

TEST_F(SoundCuesTest, MixParametersAreSentOnceAValueIsNewAndBelowItsBound) {
  // Counts over the whole test, as the log is not cleared here; a count that stays at 1 means that
  // nothing more was sent.
  auto sent = [&](uint32_t id) {
    size_t n = 0;
    for (auto& c : Calls("AudVoiceMethod8Locked")) n += c.args[2] == id ? 1 : 0;
    return n;
  };
  const uint32_t option1 = image::Read(image::kMixParamOption1), option2 = image::Read(image::kMixParamOption2);
  memory().Write<float>(option1, 0.25f);
  memory().Write<float>(option2, 0.25f);
  sound::UpdateSoundCues(ctx());
  sound::UpdateSoundCues(ctx());
  EXPECT_EQ(sent(0), 1u);
  EXPECT_EQ(sent(1), 1u);
  EXPECT_EQ(sent(2), 1u);
  EXPECT_EQ(memory().Read<float>(image::Read(image::kMixParamSent2)), 0.25f) << "the option, not the scaled value";
  // Not a number differs from every value, so a test for a new value alone would send it; the
  // bound is what stops it. A refused value is not recorded as sent, so 0.25 stays.
  memory().Write<float>(option1, std::nanf(""));
  memory().Write<float>(option2, 1.0f);
  image::Lay(memory(), image::kSongBeatRate, 0.0f);
  sound::UpdateSoundCues(ctx());
  EXPECT_EQ(sent(0), 1u) << "beat rate 0: an infinite delay is not sent";
  EXPECT_EQ(sent(1), 1u) << "not a number is not sent";
  EXPECT_EQ(sent(2), 1u) << "at the bound is not sent";
  EXPECT_EQ(memory().Read<float>(image::Read(image::kMixParamSent1)), 0.25f);
}

}  // namespace
}  // namespace zt::guest::testing
