#pragma once
// The game program run windowed under the virtual display on a synthetic
// copy, with the frame captured once loading is done: a run that is still
// loading at the captured frame is run again with a capture three times
// later, at most three times. The game's clock is stepped by the presents
// (SteppedWindowFlags).
#include <filesystem>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

#include "tests/game/frame_checks.h"
#include "tests/game/png_read.h"
#include "tests/game/synthetic_program.h"

#ifdef ZT_ZANTORRA_PROGRAM
namespace zt::testing {

class LoadedFrameTest : public SyntheticProgramTest {
 protected:
  // The frame after loading with `flags`, drawn at 1/divisor of the
  // console's size, kept among the artifacts under `name` (".png" added).
  std::optional<PngImage> CaptureAfterLoading(const std::vector<std::string>& flags, const std::string& name,
                                              int divisor = 1) {
    int& frame = loaded_frame_;
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::filesystem::path capture = tmp_.path() / (name + "_" + std::to_string(attempt) + ".png");
      std::error_code ec;
      std::filesystem::remove_all(home() / "zantorra" / "logs", ec);
      std::vector<std::string> args = {"--fullscreen=false", "--capture_frame=" + std::to_string(frame),
                                       "--capture_path=" + capture.string(),
                                       "--quit_after_frames=" + std::to_string(frame + 1)};
      const std::vector<std::string> stepped = SteppedWindowFlags(divisor);
      args.insert(args.end(), stepped.begin(), stepped.end());
      args.insert(args.end(), flags.begin(), flags.end());
      EXPECT_EQ(RunUnderXvfb({}, args), 0) << ReadFile(output());
      std::smatch m;
      const std::string log = Log();
      static const std::regex done(R"(loading done after (\d+) loading-screen frames)");
      if (std::regex_search(log, m, done) && std::stoi(m[1].str()) + 10 <= frame) {
        return KeepAndReadCapturedFrame(capture, ZT_FRAME_ARTIFACTS, divisor);
      }
      frame *= 3;
      std::cout << "[ note ] still loading at the captured frame: capturing frame " << frame << "\n";
    }
    return std::nullopt;
  }

 private:
  // The frame taken: a later run of the same test takes the frame an
  // earlier one found loaded, so that runs compared are of the same frame.
  // Under the frame step clock loading ends after a frame or two; the title
  // is up by this frame.
  int loaded_frame_ = 60;
};

}  // namespace zt::testing
#endif
