// The output effects on present, drawn for real on an offscreen OpenGL
// context: FXAA changes only the pixels along edges and smooths a
// stair-stepped edge towards its true coverage; the glow brightens around a
// bright spot, leaves black black and, over a uniform frame, adds exactly
// that frame's bright part; with every effect off the front buffer itself
// is shown. And the flags' reading.
#include "runtime/rex/ui/output_effects.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "runtime/rex/cvar.h"
#include "runtime/rex/graphics/gl_api.h"
#include "runtime/rex/ui/presenter.h"
#include "tests/support/gl_context.h"

namespace rex::ui {
namespace {

using Rgba = std::array<uint8_t, 4>;

// An RGBA8 picture, row 0 first.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  Picture(int w, int h, Rgba fill = {0, 0, 0, 255}) : width(w), height(h) {
    for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), fill.begin(), fill.end());
  }
  uint8_t* at(int x, int y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
  const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
  void Set(int x, int y, Rgba c) { std::copy(c.begin(), c.end(), at(x, y)); }
};

class OutputEffectsFlagsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    cvar::internal::ResetSource("swap_post_effect");
    cvar::internal::ResetSource("output_glow");
  }
};

TEST_F(OutputEffectsFlagsTest, TheFlagsAreReadAtEachPresentAndHeldToTheirRange) {
  struct Case {
    const char *effect, *glow;
    AntiAliasing quality;
    float strength;
    bool known;
  };
  const Case cases[] = {
      {"none", "0", AntiAliasing::kNone, 0, true},
      {"fxaa", "0.6", AntiAliasing::kFxaa, 0.6f, true},
      {"fxaa_extreme", "5", AntiAliasing::kFxaaExtreme, 1, true},
      {"FXAA", "-1", AntiAliasing::kNone, 0, false},
      {"smaa", "0.3", AntiAliasing::kNone, 0.3f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    cvar::SetFlagByName("swap_post_effect", c.effect);
    cvar::SetFlagByName("output_glow", c.glow);
    const OutputEffects e = PresentSettingsFromFlags().effects;
    EXPECT_EQ(e.anti_aliasing, c.quality);
    EXPECT_FLOAT_EQ(e.glow, c.strength);
    bool known = !c.known;
    ParseAntiAliasing(c.effect, &known);
    EXPECT_EQ(known, c.known);
  }
  EXPECT_EQ(ClampGlow(std::numeric_limits<double>::quiet_NaN()), 0.0f);
  EXPECT_EQ(ClampGlow(std::numeric_limits<double>::infinity()), 1.0f);
  EXPECT_EQ(DescribeOutputEffects({AntiAliasing::kFxaaExtreme, 0.3f}),
            (std::vector<std::string>{"FXAA High", "glow 0.3"}));
  EXPECT_TRUE(DescribeOutputEffects({}).empty());
  // The higher quality searches further and takes fainter edges.
  const FxaaQuality &fast = FxaaQualityOf(AntiAliasing::kFxaa), &high = FxaaQualityOf(AntiAliasing::kFxaaExtreme);
  EXPECT_GT(high.steps.size(), fast.steps.size());
  EXPECT_LT(high.edge_threshold, fast.edge_threshold);
  EXPECT_LE(high.steps.size(), 12u);  // the program's table
}

class OutputEffectChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.ok()) << gl_.error();
    std::string error;
    ASSERT_TRUE(chain_.Init(&error)) << error;
  }
  void TearDown() override {
    chain_.Release();
    for (GLuint t : textures_) glDeleteTextures(1, &t);
  }
  GLuint Upload(const Picture& p) {
    textures_.push_back(zt::testing::UploadRgbaTexture(p.width, p.height, p.rgba.data()));
    return textures_.back();
  }
  Picture Apply(const Picture& p, const OutputEffects& effects) {
    const GLuint source = Upload(p);
    const GLuint result = chain_.Apply(source, p.width, p.height, effects);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    Picture out(p.width, p.height);
    out.rgba = zt::testing::ReadRgbaTexture(result, p.width, p.height);
    return out;
  }

  // The window is the stair picture's size.
  zt::testing::GlTestContext gl_{64, 40};
  OutputEffectChain chain_;
  std::vector<GLuint> textures_;
};

// White above the line y = 16 + x / 4 (rows counted from row 0), black
// below: the aliased picture (by each pixel's centre) and each pixel's true
// share of white.
constexpr int kStairW = 64, kStairH = 40;
float Boundary(float x) { return 16.0f + x / 4.0f; }
Picture Stair() {
  Picture p(kStairW, kStairH);
  for (int y = 0; y < kStairH; ++y) {
    for (int x = 0; x < kStairW; ++x) {
      if (y + 0.5f < Boundary(x + 0.5f)) p.Set(x, y, {255, 255, 255, 255});
    }
  }
  return p;
}
float Coverage(int x, int y) {
  int inside = 0;
  for (int j = 0; j < 16; ++j) {
    for (int i = 0; i < 16; ++i) inside += y + (j + 0.5f) / 16 < Boundary(x + (i + 0.5f) / 16);
  }
  return float(inside) / 256.0f;
}
// Whether the 3 x 3 block around (x, y) is of one colour.
bool Flat(const Picture& p, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = std::clamp(x + dx, 0, p.width - 1), ny = std::clamp(y + dy, 0, p.height - 1);
      if (!std::equal(p.at(x, y), p.at(x, y) + 4, p.at(nx, ny))) return false;
    }
  }
  return true;
}

TEST_F(OutputEffectChainTest, FxaaChangesOnlyEdgesAndSmoothsAStairStep) {
  const Picture stair = Stair();
  for (AntiAliasing quality : {AntiAliasing::kFxaa, AntiAliasing::kFxaaExtreme}) {
    SCOPED_TRACE(int(quality));
    const Picture out = Apply(stair, {quality, 0});
    int changed = 0;
    double error_before = 0, error_after = 0;
    for (int y = 0; y < kStairH; ++y) {
      for (int x = 0; x < kStairW; ++x) {
        const bool same = std::equal(out.at(x, y), out.at(x, y) + 4, stair.at(x, y));
        if (Flat(stair, x, y)) {
          ASSERT_TRUE(same) << x << ", " << y;
          continue;
        }
        changed += !same;
        // Away from the picture's sides, where the stair is cut off.
        if (x >= 4 && x < kStairW - 4) {
          const float truth = 255.0f * Coverage(x, y);
          error_before += std::abs(stair.at(x, y)[0] - truth);
          error_after += std::abs(out.at(x, y)[0] - truth);
        }
        EXPECT_EQ(out.at(x, y)[0], out.at(x, y)[1]);  // grey stays grey
      }
    }
    EXPECT_GT(changed, kStairW / 2);
    // Nearer each pixel's true share of the two sides than the steps were.
    EXPECT_LT(error_after, 0.6 * error_before) << error_after << " against " << error_before;
  }
}

TEST_F(OutputEffectChainTest, EachCallTakesTheEffectsAndTheSizeItIsGiven) {
  // With every effect off the front buffer itself is shown.
  const GLuint source = Upload(Stair());
  EXPECT_EQ(chain_.Apply(source, kStairW, kStairH, {}), source);
  EXPECT_NE(chain_.Apply(source, kStairW, kStairH, {AntiAliasing::kNone, 0.3f}), source);
  EXPECT_EQ(chain_.Apply(source, kStairW, kStairH, {AntiAliasing::kNone, 0}), source);
  // A front buffer of another size: the result has that size.
  Picture small(20, 12, {255, 255, 255, 255});
  const GLuint other = Upload(small);
  const GLuint result = chain_.Apply(other, 20, 12, {AntiAliasing::kFxaa, 1});
  GLint w = 0, h = 0;
  glBindTexture(GL_TEXTURE_2D, result);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(w, 20);
  EXPECT_EQ(h, 12);
  EXPECT_EQ(Apply(small, {AntiAliasing::kFxaa, 1}).rgba, small.rgba);  // white stays white
}

TEST_F(OutputEffectChainTest, GlowBrightensAroundABrightSpotAndLeavesBlackBlack) {
  const Picture black(64, 64);
  const Picture dark = Apply(black, {AntiAliasing::kNone, 1});
  EXPECT_EQ(dark.rgba, black.rgba);

  Picture spot(64, 64);
  for (int y = 30; y < 34; ++y) {
    for (int x = 30; x < 34; ++x) spot.Set(x, y, {255, 200, 80, 255});
  }
  const Picture low = Apply(spot, {AntiAliasing::kNone, 0.3f});
  const Picture high = Apply(spot, {AntiAliasing::kNone, 1});
  // The spot's own red stays at the top; its surroundings brighten, less
  // further away and less at a lower strength, in the spot's hue.
  EXPECT_EQ(high.at(31, 31)[0], 255);
  const uint8_t near_value = high.at(35, 31)[0], far_value = high.at(44, 31)[0];
  EXPECT_GT(near_value, 4);
  EXPECT_GT(high.at(40, 31)[0], 0);
  EXPECT_GT(near_value, far_value);
  EXPECT_GT(near_value, low.at(35, 31)[0]);
  EXPECT_GT(high.at(35, 31)[0], high.at(35, 31)[2]);
  // Round about: the same on each side.
  EXPECT_NEAR(high.at(35, 31)[0], high.at(31, 35)[0], 1);
  EXPECT_NEAR(high.at(35, 31)[0], high.at(28, 32)[0], 1);
}

TEST_F(OutputEffectChainTest, OverAUniformFrameTheGlowAddsItsBrightPartTimesTheStrength) {
  // The blur of a uniform frame is that frame: each of the glow's levels
  // holds the frame's bright part (what each channel has above the
  // threshold, stretched to 0..1), and the frame gains their sum times the
  // strength.
  struct Case {
    Rgba colour;
    float strength;
  };
  const Case cases[] = {
      {{102, 140, 153, 255}, 1},  // below the threshold: unchanged
      {{166, 166, 166, 255}, 0.3f},
      {{255, 153, 51, 255}, 0.3f},
      {{180, 200, 100, 255}, 0.2f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.colour[0]) << " " << int(c.colour[1]) << " " << int(c.colour[2]));
    const Picture out = Apply(Picture(24, 20, c.colour), {AntiAliasing::kNone, c.strength});
    for (int i = 0; i < 3; ++i) {
      const float v = c.colour[size_t(i)] / 255.0f;
      const float bright = std::max(v - kGlowThreshold, 0.0f) / (1.0f - kGlowThreshold);
      const float expected = std::min(1.0f, v + c.strength * float(kGlowLevels) * bright) * 255.0f;
      for (auto [x, y] : {std::pair{0, 0}, {23, 19}, {11, 9}}) {
        EXPECT_NEAR(out.at(x, y)[i], expected, 1.5) << "channel " << i << " at " << x << ", " << y;
      }
    }
  }
}

TEST_F(OutputEffectChainTest, ThePresenterShowsTheEffectsResultAndPutsTheCallersStateBack) {
  constexpr int kWindowW = kStairW, kWindowH = kStairH;
  Presenter presenter;
  std::string error;
  ASSERT_TRUE(presenter.Init(&error)) << error;
  const GLuint source = Upload(Stair());
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, source);
  glActiveTexture(GL_TEXTURE0);
  PresentSettings settings{false, 100, 100, {AntiAliasing::kFxaa, 0.6f}};
  const GLuint shown = presenter.Draw(source, kStairW, kStairH, kWindowW, kWindowH, settings);
  EXPECT_NE(shown, source);
  GLint blend_src = 0, blend_dst = 0, unit1 = 0;
  glGetIntegerv(GL_BLEND_SRC_RGB, &blend_src);
  glGetIntegerv(GL_BLEND_DST_RGB, &blend_dst);
  glActiveTexture(GL_TEXTURE1);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit1);
  glActiveTexture(GL_TEXTURE0);
  EXPECT_EQ(blend_src, GL_SRC_ALPHA);
  EXPECT_EQ(blend_dst, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(GLuint(unit1), source);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  // The window, the same size as the picture, shows the result texel for texel.
  Picture out(kStairW, kStairH), in_window(kStairW, kStairH);
  glBindTexture(GL_TEXTURE_2D, shown);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  for (int y = 0; y < kStairH; ++y) {
    glReadPixels(0, kWindowH - 1 - y, kWindowW, 1, GL_RGBA, GL_UNSIGNED_BYTE, in_window.at(0, y));
  }
  EXPECT_EQ(in_window.rgba, out.rgba);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  glDisable(GL_BLEND);
  presenter.Release();
}

}  // namespace
}  // namespace rex::ui
