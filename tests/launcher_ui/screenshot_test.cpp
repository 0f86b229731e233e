// The screenshot writer both launcher windows hand their back buffer to:
// rows in either order and with padding at their ends come out as the
// window showed them, top row first and opaque, in a folder made for them.
#include "launcher/ui/automation.h"
#include "tests/game/png_read.h"
#include "tests/launcher_ui/launcher_ui_fixture.h"

namespace zt::launcher::test {
namespace {

using Pixel = std::array<uint8_t, 4>;

TEST_F(LauncherUiTest, AScreenshotKeepsTheWindowsRowsTopFirstAndOpaque) {
  // Two rows of 2 pixels, 12 bytes apart (4 bytes of padding each), the top
  // row red and green, the bottom row blue and white, all half transparent.
  const std::vector<uint8_t> topFirst = {255, 0, 0, 128, 0, 255, 0, 128, 9, 9, 9, 9,
                                         0, 0, 255, 128, 255, 255, 255, 128, 9, 9, 9, 9};
  std::vector<uint8_t> bottomUp(topFirst.begin() + 12, topFirst.end());
  bottomUp.insert(bottomUp.end(), topFirst.begin(), topFirst.begin() + 12);
  struct Case {
    const char* name;
    const std::vector<uint8_t>* rows;
    bool bottomUp;
  };
  for (const Case& c : {Case{"top first (Direct3D)", &topFirst, false}, Case{"bottom up (OpenGL)", &bottomUp, true}}) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / c.name / "shots" / "shot.png";
    ASSERT_TRUE(WriteScreenshot(file, 2, 2, c.rows->data(), 12, c.bottomUp));
    testing::PngImage image;
    std::string error;
    ASSERT_TRUE(testing::ReadPng(file, &image, &error)) << error;
    ASSERT_EQ(image.width, 2u);
    ASSERT_EQ(image.height, 2u);
    EXPECT_EQ(image.At(0, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(image.At(1, 0), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(image.At(0, 1), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(image.At(1, 1), (Pixel{255, 255, 255, 255}));
  }
}

TEST_F(LauncherUiTest, AWindowWithoutAPictureWritesNoScreenshot) {
  const fs::path file = dir / "shot.png";
  EXPECT_FALSE(WriteScreenshot(file, 0, 0, nullptr, 0, false));
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace zt::launcher::test
