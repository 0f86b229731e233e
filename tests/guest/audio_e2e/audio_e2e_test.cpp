// The game's audio effects end to end through the audio library, as the
// game sets them up: the music voice's pitch shift and mix A's echo in the
// library's inspection and at work, a hit sound routed to mix A coming back
// in the captured output the echo's delay later, and the analyser on mix B
// filling the visualizer's spectrum from a tone played on the layered loops.
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "console/audio/engine.h"
#include "game/guest/core/game.h"
#include "game/guest/core/progress.h"
#include "game/guest/gameplay/game_sounds.h"
#include "game/guest/image_data.h"
#include "game/guest/sound/audio_mix.h"
#include "game/guest/sound/echo_effect.h"
#include "game/guest/sound/layered_loops.h"
#include "game/guest/sound/pitch_shift.h"
#include "game/guest/sound/sound_banks.h"
#include "game/guest/sound/sound_cues.h"
#include "game/guest/sound/spectrum.h"
#include "runtime/rex/memory/memory.h"
#include "tests/guest/music/music_fixture.h"
#include "tests/support/test_support.h"
#include "tools/sound_file_writer.h"

namespace zt::guest::testing {
namespace {

using namespace sound;

constexpr uint32_t kFrames = 256;
// The output's fold of the surround channels into the front pair.
constexpr float kFold = 0.7071f;

class AudioEndToEndTest : public MusicTest {
 protected:
  AudioEndToEndTest() {
    // The engine again, now with a capture file; the music stream's slots
    // register their effect types with it anew.
    rex::audio::OutputOptions options;
    options.manual = true;
    options.device = "null";
    options.queue_frames = 4;
    options.capture = capture_path();
    engine().Start(memory(), env().functions(), options);
    for (int32_t i = 0; i < EffectSlotCount(ctx(), slots()); ++i) {
      EffectSlotSetRegistered(ctx(), slots(), i, 0);
      EffectSlotSetRegistered(ctx(), slots(), i, 1);
    }
    // What the game's start-up does before and after the mix.
    SoundGlobalsInit(ctx());
    InitAudioMix(ctx(), stream);
    memory().Write<float>(game() + core::kGamePauseFade, 1.0f);
    core::SpectrumRecord& s = Spectrum();
    for (uint32_t h = 0; h < 2; ++h) s.buffers[h] = Block(4 * kSpectrumBands);
  }
  // The capture is closed before its folder goes.
  ~AudioEndToEndTest() override { engine().Stop(); }

  std::filesystem::path capture_path() const { return folder / "capture.wav"; }
  core::SpectrumRecord& Spectrum() { return memory().View<core::Game>(game())->spectrum; }
  uint32_t MixA() { return memory().Read<uint32_t>(image::Read(image::kSoundMixVoiceA)); }
  uint32_t MixB() { return memory().Read<uint32_t>(image::Read(image::kSoundMixVoiceB)); }

  console::audio::VoiceView Voice(uint32_t handle) {
    for (auto& v : engine().Inspect()) {
      if (v.handle == handle) return v;
    }
    ADD_FAILURE() << "no voice " << handle;
    return {};
  }
  // The one effect of a voice's chain, with its id and instance checked.
  console::audio::EffectView OnlyEffect(uint32_t handle, uint32_t slot) {
    const auto chain = Voice(handle).chain;
    EXPECT_EQ(chain.size(), 1u) << handle;
    if (chain.size() != 1) return {};
    EXPECT_EQ(chain[0].id, Slot(slot)->engineId) << handle;
    EXPECT_NE(chain[0].instance, 0u) << handle;
    EXPECT_FALSE(chain[0].faulted) << handle;
    return chain[0];
  }

  // A 48 kHz mono sound bank of `samples`.
  uint32_t Bank(const std::string& name, std::vector<int16_t> samples) {
    const auto bytes = tools::WriteWaveFile({.channels = 1, .rate = 48000, .samples = std::move(samples)});
    WriteGameFile("sound\\" + name, std::string(bytes.begin(), bytes.end()));
    return GetSoundBank(ctx(), GuestString(name));
  }

  // The device plays `frames` frames (the engine renders ahead to keep its
  // queue full).
  void Play(uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) engine().PullDeviceFrame();
  }
  // Stops the engine, which closes the capture, and gives the captured
  // samples, interleaved left and right.
  std::vector<float> Captured() {
    engine().Stop();
    const std::string wav = zt::testing::ReadFile(capture_path());
    std::vector<float> out;
    for (size_t at = 12; at + 8 <= wav.size();) {
      uint32_t size;
      std::memcpy(&size, wav.data() + at + 4, 4);
      if (wav.compare(at, 4, "data") == 0) {
        out.resize(std::min<size_t>(size, wav.size() - at - 8) / 4);
        std::memcpy(out.data(), wav.data() + at + 8, 4 * out.size());
        break;
      }
      at += 8 + size;
    }
    return out;
  }

  zt::testing::TempDir folder;
};

TEST_F(AudioEndToEndTest, TheMusicVoiceAndMixACarryThePitchShiftAndTheEchoAtWork) {
  ASSERT_EQ(Load(MusicFile{}), 1u);
  const uint32_t music = S()->voice;

  // The pitch shift on the music voice, off until the play code switches
  // it on; the echo on mix A with its ring, switched on by the mix; the
  // analyser on mix B.
  const auto pitch = OnlyEffect(music, 0);
  ASSERT_NE(pitch.instance, 0u);
  EXPECT_EQ(memory().Read<uint32_t>(pitch.instance), image::Read(image::kPitchShiftClassTable));
  EXPECT_TRUE(PitchShiftHasProcessor(pitch.instance));
  EXPECT_FALSE(pitch.enabled);
  const auto echo = OnlyEffect(MixA(), 1);
  ASSERT_NE(echo.instance, 0u);
  EXPECT_EQ(memory().Read<uint32_t>(echo.instance), image::Read(image::kEchoClassTable));
  EXPECT_NE(memory().View<EchoEffect>(echo.instance)->ring, 0u);
  EXPECT_TRUE(echo.enabled);
  const auto analyser = OnlyEffect(MixB(), 2);
  ASSERT_NE(analyser.instance, 0u);
  EXPECT_EQ(memory().Read<uint32_t>(analyser.instance), image::Read(image::kOutputAnalyserClassTable));
  EXPECT_TRUE(analyser.enabled);

  // Switched on and set through the music stream, the instance takes the
  // value and processes every block of the playing music: the first 30
  // reach the output as silence, the later ones carry the music.
  MusicStreamSetEffectEnabled(ctx(), stream, 1);
  EXPECT_TRUE(Voice(music).chain[0].enabled);
  MusicStreamSetEffectParameter(ctx(), stream, 0, 0, 0.5f);
  const PitchShiftEffect* p = memory().View<PitchShiftEffect>(pitch.instance);
  EXPECT_EQ(float(p->targetParam), 0.5f);
  ASSERT_EQ(MusicStreamResume(ctx(), stream), 1u);
  Play(40);
  EXPECT_EQ(uint64_t(int32_t(p->blockCount)), engine().steps());
  EXPECT_EQ(float(p->appliedParam), 0.5f);
  const auto out = Captured();
  ASSERT_EQ(out.size(), 40u * kFrames * 2);
  for (size_t i = 0; i < 30u * kFrames * 2; ++i) ASSERT_EQ(out[i], 0.0f) << i;
  double energy = 0;
  for (size_t i = 30u * kFrames * 2; i < out.size(); ++i) energy += double(out[i]) * out[i];
  EXPECT_GT(energy, 0.0);
}

TEST_F(AudioEndToEndTest, AReplacedMusicVoiceGetsANewPitchShiftWithItsSettings) {
  ASSERT_EQ(Load(MusicFile{}), 1u);
  MusicStreamSetEffectEnabled(ctx(), stream, 1);
  MusicStreamSetEffectParameter(ctx(), stream, 0, 0, -0.25f);
  const uint32_t old = OnlyEffect(S()->voice, 0).instance;
  ASSERT_EQ(MusicStreamPlayFrom(ctx(), stream, 0.1f), 1u);
  Play(2);
  // The old voice's instance is released with its processor; the new one
  // has the switch and the value the stream keeps.
  EXPECT_FALSE(PitchShiftHasProcessor(old));
  const auto fresh = OnlyEffect(S()->voice, 0);
  ASSERT_NE(fresh.instance, 0u);
  ASSERT_NE(fresh.instance, old);
  EXPECT_TRUE(PitchShiftHasProcessor(fresh.instance));
  EXPECT_TRUE(fresh.enabled);
  EXPECT_EQ(float(memory().View<PitchShiftEffect>(fresh.instance)->targetParam), -0.25f);
  EXPECT_EQ(float(memory().View<PitchShiftEffect>(fresh.instance)->appliedParam), -0.25f);
}

TEST_F(AudioEndToEndTest, AHitSoundOnMixAComesBackTheEchosDelayLater) {
  // The per-frame cue update sends mix A the delay from the song's beat
  // rate (0.5 x 60 / 160 = 0.1875 s) and the gain from the option.
  ASSERT_TRUE(image::Lay(memory(), image::kSongBeatRate, 160.0f));
  const float gain = 0.75f;
  memory().Write<float>(image::Read(image::kMixParamOption1), gain);
  std::vector<int16_t> click(kFrames, 0);
  click[0] = 16384;  // 0.5
  memory().View<core::Game>(game())->soundBanks[21] = Bank("hit.wav", click);
  // A hit sound as the judging plays it: routed to mix A, pausable.
  ASSERT_EQ(gameplay::PlayGameSound(ctx(), game(), 21, 1.0f, 0, 1, 1), 1u);
  const uint32_t cue = memory().Read<uint32_t>(image::Read(image::kSoundCueList));
  ASSERT_NE(memory().View<SoundCue>(cue)->voice, 0u);
  EXPECT_EQ(Voice(memory().View<SoundCue>(cue)->voice).destination, MixA());
  UpdateSoundCues(ctx());

  const uint32_t instance = OnlyEffect(MixA(), 1).instance;
  ASSERT_NE(instance, 0u);
  const EchoEffect* e = memory().View<EchoEffect>(instance);
  EXPECT_EQ(float(e->gain), gain);
  const int32_t d = e->delaySamples;
  EXPECT_EQ(d, 9000);
  const float b = e->feedForward;

  Play(80);
  const auto out = Captured();
  ASSERT_EQ(out.size(), 80u * kFrames * 2);
  auto left = [&](size_t n) { return out[2 * n]; };
  auto right = [&](size_t n) { return out[2 * n + 1]; };
  size_t t0 = 0;
  while (t0 < out.size() / 2 && left(t0) == 0.0f) ++t0;
  ASSERT_LT(t0, size_t(kFrames)) << "no click";
  EXPECT_EQ(left(t0), 0.5f);
  EXPECT_EQ(right(t0), 0.5f);
  // Mix A keeps the front pair dry; its surround pair (the cue's routes at
  // 0.5) carries the repeats, which the output folds into the front.
  for (size_t n = t0 + 1; n < t0 + size_t(d); ++n) {
    ASSERT_EQ(left(n), 0.0f) << n;
    ASSERT_EQ(right(n), 0.0f) << n;
  }
  const float first = kFold * (b * (gain * 0.25f));
  EXPECT_NEAR(left(t0 + d), first, 1e-6f);
  EXPECT_NEAR(right(t0 + d), first, 1e-6f);
  // The repeat of the repeat, once more through the gain and the filter.
  for (size_t n = t0 + d + 1000; n < t0 + 2 * size_t(d); ++n) ASSERT_LT(std::fabs(left(n)), 1e-9f) << n;
  EXPECT_NEAR(left(t0 + 2 * d), kFold * (b * gain) * (b * (gain * 0.25f)), 1e-6f);
}

TEST_F(AudioEndToEndTest, TheAnalyserOnMixBFillsTheSpectrumFromATonePlayedOnTheLoops) {
  ASSERT_TRUE(image::Lay(memory(), image::kSpectrumSmoothing, 0.5f));
  constexpr int32_t kBand = 16;  // 3 kHz: 16 whole periods in a frame
  const double amplitude = 16384.0 / 32768.0;
  std::vector<int16_t> tone(4096);
  for (size_t n = 0; n < tone.size(); ++n) {
    tone[n] = int16_t(std::lround(16384.0 * std::sin(2 * std::numbers::pi * kBand * double(n) / 256.0)));
  }
  const uint32_t bank = Bank("tone.wav", tone);
  for (uint32_t i = 0; i < kLoopCount; ++i) memory().View<core::Game>(game())->soundBanks[kFirstLoopBank + i] = bank;
  // The current player's loop volume.
  const uint32_t user = memory().Read<uint32_t>(image::Read(image::kProfileJobs) + uint32_t(offsetof(core::ProfileJobs, currentPlayer)));
  memory().Write<float>(core::ProgressRecordAddress(user) + 16, 1.0f);

  core::SpectrumRecord& s = Spectrum();
  s.index = 0;  // the analysis writes half 1, the visualizer reads half 0
  s.energies[0] = 7.0f;
  s.energies[1] = 0.0f;
  for (uint32_t i = 0; i < uint32_t(kSpectrumBands); ++i) {
    memory().Write<float>(s.buffers[0] + 4 * i, 7.0f);
    memory().Write<float>(s.buffers[1] + 4 * i, 0.0f);
  }
  s.spectrumReady = 0;

  // Loop 3 faded in all the way, the others silent.
  const uint32_t loops = Block(sizeof(LayeredLoops));
  LayeredLoopsInit(ctx(), loops);
  LayeredLoopsSelect(ctx(), loops, 3);
  memory().View<LayeredLoops>(loops)->levels[3] = 1.0f;
  LayeredLoopsStart(ctx(), loops, kLoopModeScripted);
  UpdateSoundCues(ctx());
  for (uint32_t i = 0; i < kLoopCount; ++i) {
    EXPECT_EQ(Voice(memory().Read<uint32_t>(memory().View<LayeredLoops>(loops)->cues[i])).destination, MixB()) << i;
  }
  Play(40);

  // With K = 1/2 the blend settles on the frame's own values: the tone's
  // band at half its amplitude, its RMS over both channels as the energy.
  const core::SpectrumRecord& after = Spectrum();
  EXPECT_EQ(after.spectrumReady, 1);
  const float scale = image::Read(memory(), image::kSpectrumScale);
  const float peak = memory().Read<float>(after.buffers[1] + 4 * kBand);
  EXPECT_NEAR(peak, float(amplitude / 2) * scale, 1e-3f);
  for (int32_t k = 1; k < kSpectrumBands; ++k) {
    if (k == kBand) continue;
    EXPECT_LT(memory().Read<float>(after.buffers[1] + 4 * uint32_t(k)), peak / 100) << k;
  }
  EXPECT_NEAR(float(after.energies[1]), float(amplitude / std::numbers::sqrt2), 1e-3f);
  // The visualizer's half is left alone.
  EXPECT_EQ(float(after.energies[0]), 7.0f);
  for (int32_t k = 0; k < kSpectrumBands; ++k) EXPECT_EQ(memory().Read<float>(after.buffers[0] + 4 * uint32_t(k)), 7.0f);
}

}  // namespace
}  // namespace zt::guest::testing
