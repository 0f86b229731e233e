// The game program's sound output, started as a process on a synthetic
// game copy: the null output's capture is a WAV file whose header matches
// what was written, and with no sound device to open the program plays to
// the null output and says so.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/program_home.h"
#include "tests/support/test_support.h"
#include "tools/game_copy_writer.h"

namespace {
namespace fs = std::filesystem;
using zt::testing::ReadFile;
using zt::testing::RunProgram;
using zt::testing::ScopedEnv;
using zt::testing::TempDir;

#ifdef ZT_ZANTORRA_PROGRAM
class AudioProgramTest : public zt::testing::ProgramHomeTest {
 protected:
  AudioProgramTest() {
    std::string error;
    EXPECT_TRUE(zt::tools::WriteSyntheticGameCopy(game(), {0x5A540001}, &error)) << error;
  }
  fs::path game() const { return tmp_.path() / "copy"; }
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--headless=true", "--headless_frames=60", "--game_data_root=" + game().string()});
    return RunProgram(ZT_ZANTORRA_PROGRAM, args, output());
  }
  static uint32_t U32(const std::string& s, size_t at) {
    uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
  }
  static uint16_t U16(const std::string& s, size_t at) {
    uint16_t v;
    std::memcpy(&v, s.data() + at, 2);
    return v;
  }
};

TEST_F(AudioProgramTest, TheNullOutputCapturesAWavFileWhoseHeaderCountsWhatWasWritten) {
  const fs::path wav = tmp_.path() / "out.wav";
  ASSERT_EQ(Run({"--audio_device=null", "--audio_capture_path=" + wav.string()}), 0) << ReadFile(output());
  const std::string log = Log();
  EXPECT_NE(log.find("[audio] output: null"), std::string::npos) << log;
  EXPECT_NE(log.find("[audio] capture closed"), std::string::npos) << log;
  ASSERT_TRUE(fs::exists(wav));
  const std::string bytes = ReadFile(wav);
  ASSERT_GE(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 4), "WAVE");
  EXPECT_EQ(U32(bytes, 4), bytes.size() - 8);
  // The format: IEEE float, two channels at 48 kHz, 32 bits.
  const size_t fmt = bytes.find("fmt ");
  ASSERT_NE(fmt, std::string::npos);
  EXPECT_EQ(U16(bytes, fmt + 8), 3u);
  EXPECT_EQ(U16(bytes, fmt + 10), 2u);
  EXPECT_EQ(U32(bytes, fmt + 12), 48000u);
  EXPECT_EQ(U16(bytes, fmt + 22), 32u);
  const size_t data = bytes.find("data", fmt);
  ASSERT_NE(data, std::string::npos);
  const uint32_t size = U32(bytes, data + 4);
  EXPECT_EQ(size, bytes.size() - data - 8);
  // Whole device frames of 256 stereo floats, at least one of them.
  EXPECT_GT(size, 0u);
  EXPECT_EQ(size % (256 * 2 * 4), 0u);
}

TEST_F(AudioProgramTest, WithNoDeviceToOpenItPlaysToTheNullOutputAndSaysSo) {
  ScopedEnv driver("SDL_AUDIODRIVER", "zt-no-such-driver");
  ASSERT_EQ(Run({}), 0) << ReadFile(output());
  const std::string log = Log();
  EXPECT_NE(log.find("playing to the null output instead"), std::string::npos) << log;
  EXPECT_NE(log.find("[audio] output: null"), std::string::npos) << log;
}
#endif

}  // namespace
