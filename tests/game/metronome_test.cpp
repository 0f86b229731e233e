// The metronome and the assist tick over synthetic big-endian frames on a
// manual clock, and the click sounds' WAV reader over files in a temporary
// folder.
#include "game/src/metronome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "console/audio/audio.h"
#include "game/src/settings.h"
#include "game/src/widescreen.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/be.h"
#include "tests/console/audio/audio_fixture.h"
#include "tests/support/guest_env.h"
#include "tests/support/test_support.h"

namespace ztr {
namespace {
namespace fs = std::filesystem;
using zt::testing::TempDir;
using zt::testing::WriteFile;

// A WAV file: the format chunk's fields, then the data bytes.
struct Wave {
  // The fields are in the order the tests' brace lists use: tag, channels, rate, bits, sub-format,
  // data. Moving one would silently change every such list, since most are plain numbers.
  uint16_t tag = 1;
  uint16_t channels = 1;
  uint32_t rate = 48000;
  uint16_t bits = 16;
  uint16_t sub_format = 0;  // written as an extensible format when not 0
  std::string data;
};

// WAV numbers are little-endian, so the low byte goes first whatever the host's own order: 48000,
// which is 0xBB80, is written as 80 BB.
void Put16(std::string& s, uint16_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char(v >> 8));
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, uint16_t(v & 0xFFFF));
  Put16(s, uint16_t(v >> 16));
}
// `claimed` is separate from the body so that a test can write a header that lies about its size.
// An odd body gets one zero byte after it, as RIFF needs, and that byte is not part of the claimed
// size.
void PutChunk(std::string& s, const char* id, const std::string& body, uint32_t claimed) {
  s.append(id, 4);
  Put32(s, claimed);
  s += body;
  if (body.size() % 2 == 1) s.push_back('\0');
}

// A plain format chunk is 16 bytes long. With a sub-format it is 40: the tag becomes 0xFFFE, so
// `tag` is ignored, and 22 more bytes follow the size field.
std::string FormatChunk(const Wave& w) {
  std::string f;
  Put16(f, w.sub_format != 0 ? 0xFFFE : w.tag);
  Put16(f, w.channels);
  Put32(f, w.rate);
  Put32(f, w.rate * w.channels * (w.bits / 8));
  Put16(f, uint16_t(w.channels * (w.bits / 8)));
  Put16(f, w.bits);
  if (w.sub_format != 0) {
    Put16(f, 22);
    Put16(f, w.bits);
    Put32(f, 3);
    // The sub-format takes the first two bytes of a 16-byte identifier and the zeros below fill
    // the other 14. With the 2 bytes of valid bits and the 4 of the channel mask this makes the 22
    // announced above.
    Put16(f, w.sub_format);
    f.append(14, '\0');
  }
  return f;
}

std::string WaveBytes(const Wave& w) {
  std::string body = "WAVE";
  PutChunk(body, "fmt ", FormatChunk(w), uint32_t(FormatChunk(w).size()));
  PutChunk(body, "data", w.data, uint32_t(w.data.size()));
  std::string file = "RIFF";
  // The RIFF size counts the "WAVE" mark and the chunks, but not the eight bytes of "RIFF" and the
  // size itself.
  Put32(file, uint32_t(body.size()));
  return file + body;
}

// 16-bit samples.
std::string Samples16(const std::vector<int16_t>& v) {
  std::string s;
  // The cast keeps the two's complement bits, so -32768 is written as 00 80.
  for (int16_t x : v) Put16(s, uint16_t(x));
  return s;
}
std::string Constant16(size_t n, int16_t v) { return Samples16(std::vector<int16_t>(n, v)); }

// The loaded sounds, the metronome's state and the program folder override are shared by the whole
// process, so they are reset on both sides of each test and none sees another's sounds.
class ClickWaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rex::RegisterLogCategory("core");
    internal::ResetMetronomeState();
  }
  void TearDown() override {
    internal::ResetMetronomeState();
    rex::filesystem::SetExecutableFolderOverride(std::nullopt);
  }
  // The same path is used for every call, so one test can read many waves in turn, each replacing
  // the last.
  std::vector<float> Read(const std::string& bytes) {
    const fs::path file = dir_ / "sound.wav";
    WriteFile(file, bytes);
    return ReadWaveFile(file);
  }
  TempDir dir_;
};

TEST_F(ClickWaveTest, StereoAt44100BecomesMonoAt48000) {
  std::vector<int16_t> ramp;
  for (int i = 0; i < 4410; ++i) {
    ramp.push_back(int16_t(i));      // left
    ramp.push_back(int16_t(3 * i));  // right: the mean is 2 i
  }
  const std::vector<float> out = Read(WaveBytes({1, 2, 44100, 16, 0, Samples16(ramp)}));
  ASSERT_EQ(out.size(), 4800u);  // 4410 x 48000 / 44100
  for (size_t i : {size_t(0), size_t(1), size_t(1000), size_t(4799)}) {
    // Output sample i lies at source position i x 0.91875, and linear interpolation of a ramp is
    // exact there, so the expected value is twice that position. Sample 4799 would lie at 4409.08,
    // past the last source frame 4409, which is held instead.
    const double x = std::min(double(i) * 44100 / 48000, 4409.0);
    EXPECT_NEAR(out[i], 2 * x / 32768, 1e-6) << i;
  }
}

TEST_F(ClickWaveTest, SampleFormatsReadAsTheirRanges) {
  struct Case {
    const char* name;
    Wave wave;
    float first;
  };
  // Eight bytes are one stereo frame of two 32-bit floats. Both hold the same value, so their mean
  // is that value too.
  std::string float_data(8, '\0');
  const float f = -0.375f;
  std::memcpy(float_data.data(), &f, 4);
  std::memcpy(float_data.data() + 4, &f, 4);
  // Each value is exact in binary, which allows comparison without a tolerance. 8-bit samples are
  // unsigned with 128 as zero, while the wider ones are signed: the 24-bit bytes 00 00 40 are
  // 0x400000, and 4194304 / 8388608 is 0.5.
  const Case cases[] = {
      {"8-bit silence", {1, 1, 48000, 8, 0, std::string(100, char(128))}, 0.0f},
      {"16-bit lowest", {1, 1, 48000, 16, 0, Constant16(50, -32768)}, -1.0f},
      {"24-bit half", {1, 1, 48000, 24, 0, std::string("\x00\x00\x40", 3) + std::string("\x00\x00\x40", 3)}, 0.5f},
      {"32-bit lowest", {1, 1, 48000, 32, 0, std::string("\x00\x00\x00\x80", 4)}, -1.0f},
      {"float", {3, 2, 48000, 32, 0, float_data}, -0.375f},
      {"extensible float", {1, 2, 48000, 32, 3, float_data}, -0.375f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> out = Read(WaveBytes(c.wave));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], c.first);
    for (float v : out) ASSERT_EQ(v, c.first);
  }
}

TEST_F(ClickWaveTest, UnsupportedAndDamagedFilesAreRefused) {
  const std::string data = Constant16(100, 1000);
  EXPECT_TRUE(Read(WaveBytes({2, 1, 48000, 16, 0, data})).empty());  // compressed
  EXPECT_TRUE(Read(WaveBytes({1, 1, 48000, 12, 0, data})).empty());  // 12 bits
  EXPECT_TRUE(Read(WaveBytes({3, 1, 48000, 16, 0, data})).empty());  // 16-bit float
  EXPECT_TRUE(Read(WaveBytes({1, 0, 48000, 16, 0, data})).empty());  // no channel
  EXPECT_TRUE(Read(WaveBytes({1, 1, 0, 16, 0, data})).empty());      // no rate
  EXPECT_TRUE(Read("RIFF\x10\0\0\0WAVE").empty());                   // short
  std::string foreign = WaveBytes({1, 1, 48000, 16, 0, data});
  // Bytes 8 to 11 hold the form type, after "RIFF" and the size. The chunks stay valid, so only
  // this mark can cause the refusal.
  foreign.replace(8, 4, "AVI ");
  EXPECT_TRUE(Read(foreign).empty());

  // A data chunk that claims more than the file holds ends the walk.
  const Wave w{1, 1, 48000, 16, 0, data};
  std::string body = "WAVE";
  PutChunk(body, "fmt ", FormatChunk(w), 16);
  std::string past = body;
  PutChunk(past, "data", data, 1'000'000);
  // The RIFF size is left at zero here and in the file below, which still gives its samples. The
  // refusal therefore comes from the data chunk's claim and not from the zero.
  EXPECT_TRUE(Read("RIFF" + std::string(4, '\0') + past).empty());
  std::string earlier = body;
  // 40 bytes are 20 samples. They must survive the bad chunk further on, whose samples have
  // another value and would show up in the size and in the first sample.
  PutChunk(earlier, "data", Constant16(20, 16384), 40);
  PutChunk(earlier, "LIST", "abc", 3);  // odd size, padded
  // The claim is close to the top of 32 bits. Added to an offset in 32-bit arithmetic it would
  // wrap round to a small number and seem to fit.
  PutChunk(earlier, "data", data, 0xFFFFFFF0u);
  const std::vector<float> out = Read("RIFF" + std::string(4, '\0') + earlier);
  ASSERT_EQ(out.size(), 20u);
  EXPECT_EQ(out[0], 0.5f);
}

TEST_F(ClickWaveTest, LongFilesAndTinyRatesGiveAtMostAQuarterSecond) {
  const std::vector<float> two_seconds = Read(WaveBytes({1, 1, 48000, 16, 0, Constant16(96000, 8192)}));
  // A quarter of a second at 48000 is 12000 samples, and 8192 / 32768 gives the 0.25 below.
  ASSERT_EQ(two_seconds.size(), 12000u);
  EXPECT_EQ(two_seconds.back(), 0.25f);
  // One sample a second would make 48000 samples of each frame.
  const std::vector<float> slow = Read(WaveBytes({1, 1, 1, 16, 0, Samples16({0, 16384, 16384})}));
  ASSERT_EQ(slow.size(), 12000u);
  EXPECT_EQ(slow[0], 0.0f);
  EXPECT_NEAR(slow[6000], 0.0625f, 1e-6);  // an eighth of the way to the second frame
  // The last sample kept is still between the first two frames, at position 11999 / 48000, and the
  // second frame's value is 0.5.
  EXPECT_NEAR(slow[11999], 0.5 * 11999 / 48000, 1e-6);
}

TEST_F(ClickWaveTest, WithoutAFolderTheClicksAreBuiltIn) {
  // The search also climbs to the folders above, as the next test shows, so this one relies on
  // there being no calibration_sounds folder above the temporary one.
  rex::filesystem::SetExecutableFolderOverride(dir_.path());
  // The capture has to exist before the load, because the line about the sounds is logged while
  // they are loaded.
  rex::LogCapture capture;
  const internal::ClickSounds& s = internal::LoadClickSounds();
  EXPECT_TRUE(capture.Contains("[metronome] beat sound: built-in, half-beat sound: built-in"));
  struct Case {
    const std::vector<float>* sound;
    size_t length;
    double frequency, amplitude;
  };
  // The lengths are 60, 40 and 30 ms at 48000 samples a second.
  for (const Case& c :
       {Case{&s.beat, 2880, 1760, 0.6}, Case{&s.half_beat, 1920, 880, 0.3}, Case{&s.tick, 1440, 3200, 0.9}}) {
    ASSERT_EQ(c.sound->size(), c.length);
    EXPECT_EQ((*c.sound)[0], 0.0f);
    const double t = 1.0 / 48000;
    // The expected value is a sine under a decay and a rising ramp. At sample 1 the ramp 2000 t is
    // 2000 / 48000, about 0.042. At sample 0 both sine and ramp are zero, hence the exact zero
    // above.
    EXPECT_FLOAT_EQ((*c.sound)[1], float(std::sin(2 * std::numbers::pi * c.frequency * t) * c.amplitude *
                                         std::exp(-90 * t) * 2000 * t));
  }
}

TEST_F(ClickWaveTest, TheSoundFolderIsFoundAboveTheProgram) {
  fs::create_directories(dir_ / "a/b/c");
  fs::create_directories(dir_ / "a/calibration_sounds");
  WriteFile(dir_ / "a/calibration_sounds/beat.wav", WaveBytes({1, 1, 48000, 16, 0, Constant16(300, 16384)}));
  // Tag 2 is refused by the reader, so this sound alone falls back to the built-in one of 1920
  // samples while its neighbours are still taken from their files.
  WriteFile(dir_ / "a/calibration_sounds/subbeat.wav", WaveBytes({2, 1, 48000, 16, 0, Constant16(300, 1)}));
  WriteFile(dir_ / "a/calibration_sounds/tick.wav", WaveBytes({1, 1, 48000, 16, 0, Constant16(30000, 8192)}));
  // The program's folder is two levels below the one that holds the sounds, so the search has to
  // climb more than one step.
  rex::filesystem::SetExecutableFolderOverride(dir_ / "a/b/c");
  rex::LogCapture capture;
  const internal::ClickSounds& s = internal::LoadClickSounds();
  EXPECT_TRUE(capture.Contains("[metronome] beat sound: beat.wav, half-beat sound: built-in"));
  EXPECT_EQ(s.beat.size(), 300u);
  EXPECT_EQ(s.half_beat.size(), 1920u);
  EXPECT_EQ(s.tick.size(), 12000u);
  EXPECT_EQ(s.tick[0], 0.25f);
}

// The metronome's frames: six channels of 256 big-endian floats.
constexpr size_t kFrameFloats = 6 * 256;
constexpr double kSampleNs = 1e9 / 48000;

// Sounds that show where each click starts, as the program's folder `dir`
// holds them: beat +0.5, half beat -0.25, tick +0.125, 100 samples each.
void LayClickSounds(const fs::path& dir) {
  fs::create_directories(dir / "calibration_sounds");
  // Each sound has its own constant value, so the first sample of a click tells which sound it is.
  // A constant is also non-zero from its first sample, unlike the built-in sounds, which start at
  // zero and would show one sample late.
  WriteFile(dir / "calibration_sounds/beat.wav", WaveBytes({1, 1, 48000, 16, 0, Constant16(100, 16384)}));
  WriteFile(dir / "calibration_sounds/subbeat.wav", WaveBytes({1, 1, 48000, 16, 0, Constant16(100, -8192)}));
  WriteFile(dir / "calibration_sounds/tick.wav", WaveBytes({1, 1, 48000, 16, 0, Constant16(100, 4096)}));
  rex::filesystem::SetExecutableFolderOverride(dir);
}

class MetronomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rex::RegisterLogCategory("core");
    internal::ResetMetronomeState();
    LayClickSounds(dir_.path());
  }
  void TearDown() override {
    internal::ResetMetronomeState();
    rex::filesystem::SetExecutableFolderOverride(std::nullopt);
  }
  // Moves the clock on to exactly `samples` rendered samples since the start.
  void ClockAt(double samples) {
    // The target is worked out from the start each time. A frame lasts 5,333,333.33 ns, and adding
    // a rounded length frame after frame would let the error grow.
    const uint64_t target = kStart + uint64_t(std::llround(samples * kSampleNs));
    // The clock only moves forward. A target already passed leaves it as it is, and the check also
    // keeps the unsigned difference from wrapping.
    if (target > clock_.NowNanoseconds()) clock_.Advance(target - clock_.NowNanoseconds());
  }
  // Renders one frame filled with `fill`, the clock on time; gives channel 0.
  std::vector<float> Render(float fill = 0.0f) {
    // The count goes up first, so the clock stands at the end of the frame while it is mixed: the
    // first frame covers samples 0 to 255 and is mixed at 256.
    rendered_ += 256;
    ClockAt(double(rendered_));
    frame_.assign(kFrameFloats * 4, 0);
    for (size_t i = 0; i < kFrameFloats; ++i) rex::store_be<float>(&frame_[4 * i], fill);
    MixTicksIntoFrame(frame_.data());
    return Channel(0);
  }
  std::vector<float> Channel(size_t c) const {
    std::vector<float> out(256);
    // The channels lie one after the other, not interleaved: sample 48 of channel 1 is float 304,
    // at byte 1216.
    for (size_t i = 0; i < 256; ++i) out[i] = rex::load_be<float>(&frame_[4 * (c * 256 + i)]);
    return out;
  }
  // The first sample of every click in channel 0 over `frames` frames, with
  // its value.
  std::vector<std::pair<int64_t, float>> Onsets(int frames) {
    std::vector<std::pair<int64_t, float>> onsets;
    // The last sample is carried from frame to frame, so a click that crosses a border counts
    // once. It starts at zero on each call, so a click still sounding from before the call would
    // count as a new one.
    float previous = 0;
    for (int f = 0; f < frames; ++f) {
      // This is read before Render, which moves the count on to the end of the frame.
      const int64_t first = rendered_;
      const std::vector<float> ch = Render();
      for (size_t i = 0; i < ch.size(); ++i) {
        if (ch[i] != 0 && previous == 0) onsets.push_back({first + int64_t(i), ch[i]});
        previous = ch[i];
      }
    }
    return onsets;
  }

  static constexpr uint64_t kStart = 1'000'000'000;
  TempDir dir_;
  rex::ManualClock clock_{kStart};
  // Declared after the clock, so it is destroyed first and the manual clock is never in use after
  // its own end.
  rex::ScopedClock scoped_{clock_};
  // Only Render raises this count. A test that calls MixTicksIntoFrame or the hook itself has to
  // keep it in step if it needs it.
  int64_t rendered_ = 0;
  std::vector<uint8_t> frame_;
};

TEST_F(MetronomeTest, BeatsFallEveryIntervalWithCountInAndGroups) {
  Render();
  // The list is sound on, two count-in beats, groups of four and one lead beat. The interval of
  // 500 ms is 24000 samples.
  EXPECT_EQ(MetronomeCommand("ztvx.metro.start", "500", "1,2,4,1"), "ok");
  // These 750 frames end at sample 192256, just where the eighth beat would begin, so seven clicks
  // are heard.
  const std::vector<std::pair<int64_t, float>> onsets = Onsets(24000 * 8 / 256);
  ASSERT_GE(onsets.size(), 7u);
  // The first beat one interval after the start at sample 256; two count-in
  // beats with the half-beat sound, then groups of four from the beat sound.
  const float kinds[] = {-0.25f, -0.25f, 0.5f, -0.25f, -0.25f, -0.25f, 0.5f};
  for (size_t k = 0; k < 7; ++k) {
    EXPECT_EQ(onsets[k].first, 256 + 24000 * int64_t(k + 1)) << k;
    EXPECT_EQ(onsets[k].second, kinds[k]) << k;
  }
}

TEST_F(MetronomeTest, OnlyTheFirstTwoChannelsChangeWhereClicksLandAndStayInRange) {
  Render();
  MetronomeCommand("ztvx.metro.start", "200", "1,0,1,1");  // every beat the beat sound
  const int64_t beat = 256 + 9600;
  while (rendered_ + 256 <= beat) Render(0.75f);
  const std::vector<float> ch0 = Render(0.75f);
  // The beat at sample 9856 falls in the frame that starts at 9728, so it lands at index 128. The
  // click ends at 228, inside the same frame, which lets one frame show samples before, during and
  // after it.
  const size_t at = size_t(beat - (rendered_ - 256));
  for (size_t c = 0; c < 6; ++c) {
    const std::vector<float> ch = Channel(c);
    for (size_t i = 0; i < 256; ++i) {
      const bool clicked = c < 2 && i >= at && i < at + 100;
      ASSERT_EQ(ch[i], clicked ? 1.0f : 0.75f) << c << " " << i;  // 0.75 + 0.5 held at 1
    }
  }
  // Below: the half-beat sound of a count-in over -0.9.
  MetronomeCommand("ztvx.metro.start", "200", "1,1,1,1");
  // The clock has not moved since the start command, so reading it afterwards still gives the
  // start's own time. It can hold a fraction, hence the rounding.
  const int64_t next = std::llround(internal::SampleClockNow()) + 9600;
  while (rendered_ + 256 <= next) Render(-0.9f);
  // The loop stops just before the frame that holds the beat, and this call renders that one.
  // There -0.9 - 0.25 would be -1.15 and is held at -1.
  Render(-0.9f);
  EXPECT_EQ(Channel(1)[size_t(next - (rendered_ - 256))], -1.0f);
  EXPECT_EQ(ch0[0], 0.75f);
}

TEST_F(MetronomeTest, PositionAndIntervalLimits) {
  EXPECT_EQ(MetronomeCommand("ztvx.metro.pos", "", ""), "-100");
  EXPECT_EQ(MetronomeCommand("ztvx.metro.other", "", ""), "");
  Render();
  struct Case {
    const char* interval;
    double beat_ms;
  };
  // Intervals are kept within 200 to 2000 ms, and an empty one counts as the lowest: 50 and ""
  // give 200, 5000 gives 2000.
  for (const Case& c : {Case{"50", 200}, Case{"5000", 2000}, Case{"500", 500}, Case{"", 200}}) {
    SCOPED_TRACE(c.interval);
    MetronomeCommand("ztvx.metro.start", c.interval, "");
    EXPECT_EQ(MetronomeCommand("ztvx.metro.pos", "", ""), "-1.0000");
    // The first beat is position 0 and lies one interval after the start, so one and a half
    // intervals lead from -1 to 0.5. No frame is rendered meanwhile: the position follows the
    // clock, not the frames.
    clock_.Advance(uint64_t(c.beat_ms * 1e6 * 1.5));
    EXPECT_EQ(MetronomeCommand("ztvx.metro.pos", "", ""), "0.5000");
  }
  EXPECT_EQ(MetronomeCommand("ztvx.metro.stop", "", ""), "ok");
  EXPECT_EQ(MetronomeCommand("ztvx.metro.pos", "", ""), "-100");
}

TEST_F(MetronomeTest, EmptySettingsTakeTheDefaults) {
  Render();
  MetronomeCommand("ztvx.metro.start", "200", "");  // sound on, count-in 4, groups of 4, one lead beat
  // The 375 frames end at sample 96256, where the tenth beat would begin, so all nine clicks fall
  // inside.
  const std::vector<std::pair<int64_t, float>> onsets = Onsets(9600 * 10 / 256);
  ASSERT_GE(onsets.size(), 9u);
  const float kinds[] = {-0.25f, -0.25f, -0.25f, -0.25f, 0.5f, -0.25f, -0.25f, -0.25f, 0.5f};
  for (size_t k = 0; k < 9; ++k) EXPECT_EQ(onsets[k].second, kinds[k]) << k;
  // Sound off: the beats are counted, nothing is heard.
  MetronomeCommand("ztvx.metro.start", "200", "0");
  EXPECT_TRUE(Onsets(9600 * 3 / 256).empty());
}

TEST_F(MetronomeTest, StopDropsQueuedAssistTicksToo) {
  Render();
  ScheduleAssistTick(0.05, 1.0);
  MetronomeCommand("ztvx.metro.start", "500", "");
  EXPECT_EQ(internal::PendingTickCount(), 0u);  // a start drops them as well
  ScheduleAssistTick(0.05, 1.0);
  EXPECT_EQ(internal::PendingTickCount(), 1u);
  MetronomeCommand("ztvx.metro.stop", "", "");
  EXPECT_EQ(internal::PendingTickCount(), 0u);
  // The dropped tick was due 2400 samples on, and 20 frames cover 5120, so it would have been
  // heard here.
  EXPECT_TRUE(Onsets(20).empty());
}

TEST_F(MetronomeTest, TheClockTieIsNudgedAndJumpsAfterAStall) {
  ASSERT_EQ(internal::SampleClockNow(), 0.0);  // no frame yet
  Render();
  // The first frame ties the clock to the count of rendered samples; later frames only correct
  // that tie.
  EXPECT_NEAR(internal::SampleClockNow(), 256, 1e-6);
  Render();
  EXPECT_NEAR(internal::SampleClockNow(), 512, 1e-3);
  // The next frame comes 1000 samples late: the tie moves 2 % of the way.
  ClockAt(512 + 1256);
  // A null frame mixes nothing but still counts as 256 rendered samples, which is what the 1024 at
  // the end of this test depends on. The count is now 768 while the clock says 1768.
  MixTicksIntoFrame(nullptr);
  EXPECT_NEAR(internal::SampleClockNow(), 1768 - 0.02 * 1000, 1e-3);
  // A stall of 0.3 s: the tie jumps to the rendered count.
  ClockAt(512 + 1256 + 14400);
  MixTicksIntoFrame(nullptr);
  // The gap is now about 15,100 samples, too wide for a nudge, so the tie is made anew at the
  // fourth frame's end, 4 x 256.
  EXPECT_NEAR(internal::SampleClockNow(), 1024, 1e-3);
}

TEST_F(MetronomeTest, AssistTicksKeepTheirVolumeLimitsAndTheQueueLimit) {
  ScheduleAssistTick(0.01, 1.0);
  EXPECT_EQ(internal::PendingTickCount(), 0u);  // no rendered frame yet
  Render();
  ScheduleAssistTick(-0.01, 1.0);
  EXPECT_EQ(internal::PendingTickCount(), 0u);  // already rendered
  // A delay of 0.001 s is 48 samples after the clock's present place, 256. The volume of 20 is
  // held at 8, which makes the first sample 8 x 0.125 = 1.
  ScheduleAssistTick(0.001, 20.0);
  std::vector<std::pair<int64_t, float>> onsets = Onsets(2);
  ASSERT_EQ(onsets.size(), 1u);
  EXPECT_EQ(onsets[0].first, 256 + 48);
  EXPECT_FLOAT_EQ(onsets[0].second, 8 * 0.125f);
  // A volume of zero is raised to 0.1, so the tick is still heard, at 0.0125.
  ScheduleAssistTick(0.001, 0.0);
  onsets = Onsets(2);
  ASSERT_EQ(onsets.size(), 1u);
  EXPECT_FLOAT_EQ(onsets[0].second, 0.1f * 0.125f);
  EXPECT_EQ(internal::PendingTickCount(), 0u);  // mixed to their end

  // The ticks lie at least a second ahead and no frame is rendered between them, so none can leave
  // the queue by being played. Of the 70 only 65 are kept.
  for (int i = 0; i < 70; ++i) ScheduleAssistTick(1.0 + i * 0.01, 1.0);
  EXPECT_EQ(internal::PendingTickCount(), 65u);
}

TEST_F(MetronomeTest, TheHookMixesIntoTheFrameItIsGiven) {
  zt::testing::GuestEnv env;
  constexpr uint32_t kFrame = 0x60000000;
  ASSERT_TRUE(env.memory().Commit(kFrame, 0x2000));
  ApplyAspect(env.base());
  // Install gives back the hook that was there before; null shows that no earlier test left one
  // behind.
  ASSERT_EQ(zt::console::g_audio_frame_hook.Install(&ZtrAudioFrameHook), nullptr);
  // The hook takes the frame's guest address from r4.
  env.ctx().r[4] = kFrame;
  rendered_ += 256;
  ClockAt(256);
  // This first frame ties the clock. Without it the tick below would be dropped, since nothing
  // would have been rendered yet.
  zt::console::g_audio_frame_hook.Run(env.ctx());
  ScheduleAssistTick(0.001, 1.0);
  rendered_ += 256;
  ClockAt(512);
  zt::console::g_audio_frame_hook.Run(env.ctx());
  // The tick is due at sample 304 and this frame starts at 256, so it begins at index 48 in both
  // of the first two channels. Index 47 must still be silent.
  EXPECT_EQ(env.memory().Read<float>(kFrame + 4 * 48), 0.125f);
  EXPECT_EQ(env.memory().Read<float>(kFrame + 4 * (256 + 48)), 0.125f);
  EXPECT_EQ(env.memory().Read<float>(kFrame + 4 * 47), 0.0f);
  // The hook is global and would otherwise go on into later tests, after this guest memory is
  // gone.
  zt::console::g_audio_frame_hook.Install(nullptr);
  internal::ResetWidescreenState();
}

// The audio thread mixes frames on the real clock while the main thread
// starts, follows and stops the metronome and queues assist ticks.
TEST(MetronomeThreads, TheAudioThreadMixesWhileCommandsAndTicksArrive) {
  TempDir dir;
  LayClickSounds(dir.path());
  // No fixture is used here, so the set-up and the clean-up at the end are done by hand, and no
  // manual clock is put in place.
  internal::ResetMetronomeState();
  std::atomic<bool> stop{false};
  // The main thread waits for the first count before it goes on, because ticks queued before the
  // first frame are dropped.
  std::atomic<int> frames{0};
  std::thread audio([&] {
    std::vector<uint8_t> frame(6 * 256 * 4, 0);
    while (!stop.load()) {
      MixTicksIntoFrame(frame.data());
      frames.fetch_add(1);
      std::this_thread::yield();
    }
  });
  while (frames.load() == 0) std::this_thread::yield();
  for (int i = 0; i < 200; ++i) {
    MetronomeCommand("ztvx.metro.start", "200", "1,1,2,1");
    // The delays run from 0 to 4 ms, so ticks come due while others are still being queued or
    // dropped by the next start.
    ScheduleAssistTick(0.001 * (i % 5), 2.0);
    EXPECT_NE(MetronomeCommand("ztvx.metro.pos", "", ""), "");
    if (i % 10 == 9) MetronomeCommand("ztvx.metro.stop", "", "");
  }
  stop.store(true);
  // The audio thread uses this function's locals by reference, and it has to be done before the
  // state is checked and reset.
  audio.join();
  EXPECT_LE(internal::PendingTickCount(), 65u);
  internal::ResetMetronomeState();
  rex::filesystem::SetExecutableFolderOverride(std::nullopt);
}

// Through the console audio engine's own render step (manual mode, the null
// output): the clicks are heard at their samples of the device's frames.
class MetronomeRenderTest : public zt::console::testing::AudioTest {
 protected:
  void SetUp() override {
    rex::RegisterLogCategory("core");
    internal::ResetMetronomeState();
    LayClickSounds(dir_.path());
    ApplyAspect(memory.base());
    // The hook goes in last, when the sounds and the state are ready, and is the first thing taken
    // out in TearDown, so no frame meets half-made state.
    previous_ = zt::console::g_audio_frame_hook.Install(&ZtrAudioFrameHook);
  }
  void TearDown() override {
    zt::console::g_audio_frame_hook.Install(previous_);
    ztr::internal::ResetWidescreenState();
    internal::ResetMetronomeState();
    rex::filesystem::SetExecutableFolderOverride(std::nullopt);
  }
  TempDir dir_;
  rex::ManualClock clock_{1'000'000'000};
  rex::ScopedClock scoped_{clock_};
  rex::PPCFunc* previous_ = nullptr;
};

TEST_F(MetronomeRenderTest, AStartPutsItsClicksAtTheExpectedSamplesOfTheRenderedFrames) {
  StartEngine(4);
  Pull();  // device frame 0; the queue ahead of it is rendered
  // The expected sample is worked out before the command. The manual clock stands still between
  // the two, so both use the same time.
  const int64_t first = std::llround(9600 + internal::SampleClockNow());
  ASSERT_EQ(MetronomeCommand("ztvx.metro.start", "200", "1,0,1,1"), "ok");
  const std::vector<float> left = PullLeft(100);  // from device sample 256 on
  std::vector<int64_t> onsets;
  // The loop starts at 1 because it looks back one sample. Index i is device sample 256 + i, since
  // frame 0 was pulled before.
  for (size_t i = 1; i < left.size(); ++i) {
    if (left[i] != 0 && left[i - 1] == 0) onsets.push_back(256 + int64_t(i));
  }
  ASSERT_GE(onsets.size(), 2u);
  EXPECT_EQ(onsets[0], first);
  EXPECT_EQ(onsets[1], first + 9600);
}

}  // namespace
}  // namespace ztr
