// The presenter: where the front buffer lands in the window (letterbox,
// safe area), drawn for real on an offscreen OpenGL context, and the frame
// capture's PNG with its top row first.
#include "runtime/rex/ui/presenter.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <vector>

#include "runtime/rex/graphics/gl_api.h"
#include "tests/support/gl_context.h"
#include "tests/support/test_support.h"

namespace rex::ui {
namespace {

using Rgba = std::array<uint8_t, 4>;

TEST(GlBackendPresentLayout, LetterboxSafeAreaAndFill) {
  struct Case {
    int w, h;
    PresentSettings settings;
    PresentLayout expected;
  };
  const Case cases[] = {
      // 16:9 exactly: the whole window either way.
      {1280, 720, {true, 100, 100, {}}, {0, 0, 1280, 720, 0, 0, 1, 1}},
      // Wider than 16:9: bars left and right.
      {2000, 720, {true, 100, 100, {}}, {360, 0, 1280, 720, 0, 0, 1, 1}},
      // Taller: bars above and below.
      {1280, 1024, {true, 100, 100, {}}, {0, 152, 1280, 720, 0, 0, 1, 1}},
      // Letterbox off: the window is filled.
      {2000, 720, {false, 100, 100, {}}, {0, 0, 2000, 720, 0, 0, 1, 1}},
      // The central 90 % x 80 % of the picture.
      {1280, 720, {true, 90, 80, {}}, {0, 0, 1280, 720, 0.05f, 0.1f, 0.95f, 0.9f}},
      // A safe area outside 1..100 is held to it.
      {1280, 720, {true, 250, 0, {}}, {0, 0, 1280, 720, 0, 0.495f, 1, 0.505f}},
      // No window size: nothing to draw into.
      {0, 0, {true, 100, 100, {}}, {0, 0, 0, 0, 0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << " x " << c.h);
    const PresentLayout l = ComputePresentLayout(c.w, c.h, c.settings);
    EXPECT_EQ(l.x, c.expected.x);
    EXPECT_EQ(l.y, c.expected.y);
    EXPECT_EQ(l.width, c.expected.width);
    EXPECT_EQ(l.height, c.expected.height);
    EXPECT_NEAR(l.u0, c.expected.u0, 1e-6);
    EXPECT_NEAR(l.v0, c.expected.v0, 1e-6);
    EXPECT_NEAR(l.u1, c.expected.u1, 1e-6);
    EXPECT_NEAR(l.v1, c.expected.v1, 1e-6);
  }
}

TEST(GlBackendPresentPacing, ExactlyOneWayByTheFlags) {
  // vsync, display sync, a window that shows.
  EXPECT_EQ(ChoosePacing(true, true, true), Pacing::kSwap);
  EXPECT_EQ(ChoosePacing(true, false, true), Pacing::kTimer);
  EXPECT_EQ(ChoosePacing(true, true, false), Pacing::kTimer);
  EXPECT_EQ(ChoosePacing(false, true, true), Pacing::kNone);
  EXPECT_EQ(ChoosePacing(false, false, false), Pacing::kNone);
}

class GlBackendPresenterTest : public ::testing::Test {
 protected:
  static constexpr int kWindowW = 200, kWindowH = 100;
  void SetUp() override {
    ASSERT_TRUE(gl_.ok()) << gl_.error();
    std::string error;
    ASSERT_TRUE(presenter_.Init(&error)) << error;
  }
  void TearDown() override {
    presenter_.Release();
    if (texture_) glDeleteTextures(1, &texture_);
  }
  // A texture of `w` x `h` texels, row 0 the top row.
  void MakeTexture(int w, int h, const std::vector<uint8_t>& rgba) {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // The window's pixel at (x, y), y counted from the top.
  Rgba WindowPixel(int x, int y) {
    Rgba p{};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(x, kWindowH - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
  }
  // Quadrants: top-left red, top-right green, bottom-left blue, bottom-right white.
  static std::vector<uint8_t> Quadrants(int n) {
    std::vector<uint8_t> t;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const bool right = x >= n / 2, bottom = y >= n / 2;
        Rgba c = !bottom ? (right ? Rgba{0, 255, 0, 255} : Rgba{255, 0, 0, 255})
                         : (right ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 255, 255});
        t.insert(t.end(), c.begin(), c.end());
      }
    }
    return t;
  }

  zt::testing::GlTestContext gl_{kWindowW, kWindowH};
  Presenter presenter_;
  GLuint texture_ = 0;
};

const Rgba kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255};

TEST_F(GlBackendPresenterTest, LetterboxKeepsTheTopRowAtTheTopWithBarsAtTheSides) {
  MakeTexture(16, 16, Quadrants(16));
  presenter_.Draw(texture_, 16, 16, kWindowW, kWindowH, {true, 100, 100, {}});
  // 200 x 100 holds a 178 x 100 picture from x = 11.
  EXPECT_EQ(WindowPixel(5, 50), kBlack);
  EXPECT_EQ(WindowPixel(194, 50), kBlack);
  EXPECT_EQ(WindowPixel(20, 10), kRed);
  EXPECT_EQ(WindowPixel(180, 10), kGreen);
  EXPECT_EQ(WindowPixel(20, 90), kBlue);
  EXPECT_EQ(WindowPixel(180, 90), kWhite);
}

TEST_F(GlBackendPresenterTest, WithoutLetterboxThePictureFillsTheWindow) {
  MakeTexture(16, 16, Quadrants(16));
  presenter_.Draw(texture_, 16, 16, kWindowW, kWindowH, {false, 100, 100, {}});
  EXPECT_EQ(WindowPixel(1, 1), kRed);
  EXPECT_EQ(WindowPixel(198, 1), kGreen);
  EXPECT_EQ(WindowPixel(1, 98), kBlue);
  EXPECT_EQ(WindowPixel(198, 98), kWhite);
}

TEST_F(GlBackendPresenterTest, TheSafeAreaShowsOnlyTheCentreOfThePicture) {
  // An 8 x 8 picture with a red border one texel wide around green: the
  // whole picture shows red at the corners, its central 50 % none.
  std::vector<uint8_t> t;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool border = x == 0 || x == 7 || y == 0 || y == 7;
      const Rgba c = border ? kRed : kGreen;
      t.insert(t.end(), c.begin(), c.end());
    }
  }
  MakeTexture(8, 8, t);
  presenter_.Draw(texture_, 8, 8, kWindowW, kWindowH, {false, 100, 100, {}});
  EXPECT_EQ(WindowPixel(1, 1), kRed);
  presenter_.Draw(texture_, 8, 8, kWindowW, kWindowH, {false, 50, 50, {}});
  for (auto [x, y] : {std::pair{0, 0}, {199, 0}, {0, 99}, {199, 99}, {100, 50}}) {
    EXPECT_EQ(WindowPixel(x, y), kGreen) << x << ", " << y;
  }
}

TEST_F(GlBackendPresenterTest, DrawingPutsTheCallersGlStateBack) {
  MakeTexture(16, 16, Quadrants(16));
  GLuint framebuffer = 0, target = 0;
  glGenTextures(1, &target);
  glBindTexture(GL_TEXTURE_2D, target);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  glViewport(1, 2, 3, 4);
  glEnable(GL_BLEND);
  glEnable(GL_SCISSOR_TEST);
  presenter_.Draw(texture_, 16, 16, kWindowW, kWindowH, {true, 100, 100, {}});
  GLint bound = 0, texture = 0, viewport[4] = {};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(GLuint(bound), framebuffer);
  EXPECT_EQ(GLuint(texture), target);
  EXPECT_EQ(viewport[0], 1);
  EXPECT_EQ(viewport[3], 4);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &target);
}

// The PNG's size and 8-bit RGBA rows as stored.
bool ReadPng(const std::filesystem::path& file, int* w, int* h, std::vector<uint8_t>* rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.string().c_str())) return false;
  image.format = PNG_FORMAT_RGBA;
  rgba->resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr)) return false;
  *w = int(image.width);
  *h = int(image.height);
  return true;
}

TEST_F(GlBackendPresenterTest, CaptureWritesTheFrontBufferAtItsSizeTopRowFirst) {
  // 6 x 3: the top row red, the rest blue.
  std::vector<uint8_t> t;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) {
      const Rgba c = y == 0 ? kRed : kBlue;
      t.insert(t.end(), c.begin(), c.end());
    }
  }
  MakeTexture(6, 3, t);
  zt::testing::TempDir dir;
  const std::filesystem::path file = dir.path() / "frame.png";
  std::string error;
  ASSERT_TRUE(CaptureTexture(texture_, 6, 3, file, &error)) << error;
  int w = 0, h = 0;
  std::vector<uint8_t> png;
  ASSERT_TRUE(ReadPng(file, &w, &h, &png));
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(png, t);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "frame.png.tmp"));

  // A size that is not the texture's, or a folder that is not there: a
  // reason, and the good file stays.
  EXPECT_FALSE(CaptureTexture(texture_, 7, 3, file, &error));
  EXPECT_NE(error.find("6 x 3"), std::string::npos) << error;
  EXPECT_FALSE(CaptureTexture(texture_, 6, 3, dir.path() / "missing" / "frame.png", &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
  ASSERT_TRUE(ReadPng(file, &w, &h, &png));
  EXPECT_EQ(png, t);
}

}  // namespace
}  // namespace rex::ui
