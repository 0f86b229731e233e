// A whole frame of the synthetic city through the render frame: the
// synthetic game copy's data files in the game folder, the renderer's
// real start-up (built-in shader sets, generated textures, the city and its
// bundle, the point field), the game object as the front end has it, and
// the frame drawn once on the recorder (every pass into its own target with
// the shader set it binds, in the frame's order) and once on the OpenGL
// back-end (no GL error, the city's facade in its colour where it stands,
// the water surface below the horizon, the facade lit by a burst flash
// with the fireworks' city lighting on, the water taking the flash's colour
// with the water glow on, and the presenter's output effects
// over the whole frame).
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "console/gfx/gfx.h"
#include "console/gfx/gfx_model.h"
#include "console/platform.h"
#include "console/sys/system.h"
#include "game/guest/core/game.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/startup_resources.h"
#include "game/guest/fireworks/burst_dispatch.h"
#include "game/guest/render/device_setup.h"
#include "game/guest/render/flash_list.h"
#include "game/guest/render/generated_textures.h"
#include "game/guest/render/packed_resource.h"
#include "game/guest/render/render_services.h"
#include "game/guest/render/scene_pass.h"
#include "game/guest/render/scene_prepass.h"
#include "game/guest/render/scene_shading.h"
#include "game/guest/render/scene_tables.h"
#include "game/guest/render/screen_passes.h"
#include "game/guest/render/shader_sets.h"
#include "runtime/rex/graphics/gl_api.h"
#include "runtime/rex/graphics/graphics_controls.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ui/output_effects.h"
#include "tests/guest/frame/city_frame_fixture.h"
#include "tests/runtime/gl/gl_backend_fixture.h"
#include "tests/support/gl_context.h"
#include "tools/game_copy_writer.h"
#include "tools/synthetic_city.h"

namespace zt::guest::testing {
namespace {

using rex::graphics::BindSlot;

class CityFrameTest : public SyntheticCityFrameTest {
 protected:
  // The OpenGL back-end in the recorder's place until `StopGl`.
  void StartGl() {
    surface = std::make_shared<rex::graphics::testing::CaptureSurface>();
    std::string error;
    gl = rex::graphics::CreateGlBackend(surface, {}, &error);
    ASSERT_TRUE(gl) << error;
    console::gfx_model().set_backend(gl);
  }
  void StopGl() {
    console::gfx_model().set_backend(nullptr);
    gl.reset();
  }
  // The main view alone, as the frame draws it into its target, shown as
  // the `n`-th present.
  rex::graphics::testing::Image MainView(size_t n) {
    const render::RenderTargets& t = Targets();
    console::GfxSetRenderTarget(ctx(), Device(), 0, t.mainSurface);
    console::GfxSetDepthStencilSurface(ctx(), Device(), t.mainDepthSurface);
    console::GfxClear(ctx(), Device(), 0, 0, 63, 0, 1.0f, 255);
    render::DrawScene(ctx(), 0);
    render::ResolveInto(ctx(), 0x100, t.mainColour);
    console::GfxPresent(ctx(), Device(), t.mainColour, 0);
    return surface->WaitForPresent(n);
  }
  // A burst flash at the game copy's peak level, above and behind the
  // camera; the main view drawn with `set(off)` and then with `set(on)`.
  std::pair<rex::graphics::testing::Image, rex::graphics::testing::Image> UnderAFlash(void (*set)(float), float off,
                                                                                      float on) {
    image::Lay(memory(), image::kBurstFlashIntensity, tools::kSyntheticFlashPeak);
    auto& flash = *memory().View<fireworks::BurstFlash>(image::Read(image::kBurstFlash));
    flash.intensity = tools::kSyntheticFlashPeak;
    for (int i = 0; i < 3; ++i) {
      flash.position[i] = std::array<float, 3>{0.0f, 120.0f, -100.0f}[size_t(i)];
      flash.colour[i] = 1.0f;
    }
    StartGl();
    set(off);
    rex::graphics::testing::Image first = MainView(1);
    set(on);
    rex::graphics::testing::Image second = MainView(2);
    StopGl();
    rex::graphics::internal::ResetGraphicsControls();
    EXPECT_FALSE(surface->gl_error());
    return {std::move(first), std::move(second)};
  }
  std::shared_ptr<rex::graphics::testing::CaptureSurface> surface;
  std::shared_ptr<rex::graphics::Backend> gl;
};

// The pixels of two main views that differ above the horizon (the view's
// upper half) and below it.
std::pair<int, int> ChangedAboveAndBelowTheHorizon(const rex::graphics::testing::Image& a,
                                                   const rex::graphics::testing::Image& b) {
  int upper = 0, lower = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) (y < a.height / 2 ? upper : lower) += a.At(x, y) != b.At(x, y);
  }
  return {upper, lower};
}

// The facade's colour as the scene passes light it: red over green and blue.
bool FacadeColour(const std::array<uint8_t, 4>& p) { return p[0] >= 0x60 && p[0] >= 2 * std::max(p[1], p[2]); }

// Calls `f` for every fourth pixel, across and down, of the facade in the
// 1024 x 512 main view: the middle half of its width, from a quarter of its
// height down to its middle. The water surface, below the eye, covers the
// facade's foot.
template <typename F>
void ForFacade(F&& f) {
  const float cot = 2.41421356f, aspect = 1024.0f / 512.0f;
  const float half = tools::kFacadeHalfSize / tools::kFacadeDistance * cot;
  const int rx = int(half / aspect * 1024 / 4), ry = int(half * 512 / 4);
  for (int y = 256 - ry; y <= 256; y += 4) {
    for (int x = 512 - rx; x < 512 + rx; x += 4) f(x, y);
  }
}

// One run of draws into one target (with or without depth), and the
// shader sets those draws bound, in order of first use.
struct Pass {
  uint32_t target = 0;
  bool depth = false;
  std::vector<int> sets;
  bool operator==(const Pass&) const = default;
};

TEST_F(CityFrameTest, EveryPassDrawsIntoItsOwnTargetWithItsShaderSetInTheFramesOrder) {
  console::RecorderBackend& recorder = console::gfx_model().recorder();
  recorder.Reset();
  Frame();
  const console::RecordedFrame f = *recorder.last_frame();
  std::vector<Pass> passes;
  for (const console::RecordedDraw& d : f.draws) {
    const uint32_t target = d.Bound(BindSlot::kColourTarget).address;
    const bool depth = d.Bound(BindSlot::kDepthStencil).address != 0;
    if (passes.empty() || passes.back().target != target || passes.back().depth != depth) {
      passes.push_back({target, depth, {}});
    }
    std::vector<int>& s = passes.back().sets;
    if (std::find(s.begin(), s.end(), SetOf(d)) == s.end()) s.push_back(SetOf(d));
  }
  const render::RenderTargets& t = Targets();
  const uint32_t pre =
      memory()
          .View<render::GeneratedTextures>(memory().Read<uint32_t>(image::Read(image::kGeneratedTexturesPtr)))
          ->prePassSurface;
  // The reflection view: the backdrop, then its batches; the main view:
  // the sorted batches, the moving models, the water, then the backdrop
  // and the point field; each view before its composite.
  EXPECT_EQ(passes, (std::vector<Pass>{{pre, false, {8}},
                                       {t.flashSurface, false, {25}},
                                       {t.reflectionSurface, true, {9, 2}},
                                       {t.reflectionSurface, false, {14}},
                                       {t.mainSurface, true, {0, 1, 6, 9, 10}},
                                       {t.mainSurface, false, {14}},
                                       {t.blurSurface, false, {11}},
                                       {t.frameSurface, false, {12}},
                                       {t.glowSurface, false, {4}},
                                       {t.frameSurface, false, {5}}}));
}

TEST_F(CityFrameTest, TheSameFrameOnOpenGlDrawsWithoutAGlError) {
  rex::LogCapture log_lines;
  StartGl();
  Frame();
  const rex::graphics::testing::Image shown = surface->WaitForPresent(1);
  StopGl();
  EXPECT_FALSE(surface->gl_error());
  EXPECT_EQ(shown.width, 1280);
  EXPECT_EQ(shown.height, 720);
  EXPECT_NE(std::count(shown.rgba.begin(), shown.rgba.end(), shown.rgba[0]), ptrdiff_t(shown.rgba.size()))
      << "a frame of one value";
  for (const rex::LoggedLine& line : log_lines.lines()) {
    EXPECT_EQ(line.message.find("GL error"), std::string::npos) << line.message;
    EXPECT_LT(line.level, spdlog::level::warn) << line.message;
  }
}

// The main view alone on OpenGL, as the frame draws it into its target:
// the facade in its colour where the front end's camera sees it, in the
// middle of the view, and not in its corners.
TEST_F(CityFrameTest, TheMainViewOnOpenGlShowsTheFacadeWhereItStands) {
  StartGl();
  const rex::graphics::testing::Image view = MainView(1);
  StopGl();
  EXPECT_FALSE(surface->gl_error());
  ASSERT_EQ(view.width, 1024);
  ASSERT_EQ(view.height, 512);
  int facade = 0, seen = 0;
  ForFacade([&](int x, int y) {
    ++seen;
    facade += FacadeColour(view.At(x, y));
  });
  const auto middle = view.At(512, 256);
  EXPECT_EQ(facade, seen) << "the middle pixel: " << int(middle[0]) << "," << int(middle[1]) << "," << int(middle[2]);
  for (const auto& [x, y] : {std::pair{8, 8}, {1015, 8}}) EXPECT_FALSE(FacadeColour(view.At(x, y))) << x << "," << y;
}

// The water surface on OpenGL: the same main view with the water on and
// off differs over most of the view's lower half and nowhere above it. The
// water polygon inherits the main view's back-face culling, so a polygon
// wound the wrong way round would change no pixel.
TEST_F(CityFrameTest, TheWaterSurfaceCoversTheLowerViewOnOpenGl) {
  StartGl();
  const rex::graphics::testing::Image on = MainView(1);
  memory().Write<uint8_t>(image::kWaterSurfaceEnabledByte, 0);
  const rex::graphics::testing::Image off = MainView(2);
  StopGl();
  EXPECT_FALSE(surface->gl_error());
  ASSERT_EQ(on.width, 1024);
  ASSERT_EQ(on.height, 512);
  const auto [upper, lower] = ChangedAboveAndBelowTheHorizon(on, off);
  EXPECT_GE(lower, 1024 * 256 / 2);
  EXPECT_EQ(upper, 0) << "the water lies below the eye, so below the horizon";
}

// City lighting on the synthetic city under the flash; the same main view with City
// Lighting 0 and 32: the facade brighter with 32, the pixels the city
// programs do not draw (the backdrop) the same. (The front end lights the
// synthetic facade at about its texture's full brightness, above the
// default ceiling, so of the menu's settings only the top one, which has
// no ceiling, shows on it.)
TEST_F(CityFrameTest, CityLightingBrightensTheFacadeAndLeavesTheBackdrop) {
  const auto views = UnderAFlash(&rex::graphics::SetCityLighting, 0, 32);
  const rex::graphics::testing::Image &off = views.first, &lit = views.second;
  ASSERT_EQ(off.width, 1024);
  ASSERT_EQ(off.height, 512);

  auto sum = [](const std::array<uint8_t, 4>& p) { return int(p[0]) + p[1] + p[2]; };
  double off_light = 0, lit_light = 0;
  int seen = 0;
  ForFacade([&](int x, int y) {
    ++seen;
    off_light += sum(off.At(x, y));
    lit_light += sum(lit.At(x, y));
  });
  EXPECT_GE(lit_light / seen, off_light / seen + 24) << "the facade's R + G + B, off: " << off_light / seen;
  int backdrop = 0, changed = 0;
  for (int y = 0; y < off.height; ++y) {
    for (int x = 0; x < off.width; ++x) {
      const auto p = off.At(x, y);
      if (!(p[2] > 2 * p[0] && p[2] > 2 * p[1])) continue;  // the dark blue sky
      ++backdrop;
      changed += lit.At(x, y) != p;
    }
  }
  EXPECT_GT(backdrop, 1000);
  EXPECT_EQ(changed, 0);
}

// Water glow on the synthetic city under the flash; the same main view
// with Water Glow 0 and 8: the water (below the horizon)
// takes the flash's colour, the city above it is drawn as before.
TEST_F(CityFrameTest, WaterGlowChangesTheWaterAndLeavesTheCityAboveIt) {
  const auto [off, glowing] = UnderAFlash(&rex::graphics::SetWaterGlow, 0, 8);
  ASSERT_EQ(off.width, 1024);
  ASSERT_EQ(off.height, 512);
  const auto [upper, lower] = ChangedAboveAndBelowTheHorizon(off, glowing);
  EXPECT_GE(lower, 1024 * 256 / 2) << "the water's pixels changed";
  EXPECT_EQ(upper, 0) << "the city above the water as it was";
}

// The presenter's output effects over the city's whole frame as the
// back-end shows it: FXAA leaves every pixel of a flat neighbourhood as it
// was and changes some along the edges; the glow leaves no pixel darker,
// the dark sky far from bright parts as it was, and brightens pixels
// beside the bright facade.
TEST_F(CityFrameTest, TheOutputEffectsOverTheCityFrameChangeOnlyEdgesAndGlowAroundBrightParts) {
  using rex::graphics::testing::Image;
  StartGl();
  Frame();
  const Image shown = surface->WaitForPresent(1);
  StopGl();
  ASSERT_EQ(shown.width, 1280);
  ASSERT_EQ(shown.height, 720);

  zt::testing::GlTestContext context;
  ASSERT_TRUE(context.ok()) << context.error();
  rex::ui::OutputEffectChain chain;
  std::string error;
  ASSERT_TRUE(chain.Init(&error)) << error;
  const GLuint source = zt::testing::UploadRgbaTexture(shown.width, shown.height, shown.rgba.data());
  auto apply = [&](const rex::ui::OutputEffects& effects) {
    Image out = shown;
    out.rgba = zt::testing::ReadRgbaTexture(chain.Apply(source, shown.width, shown.height, effects), shown.width,
                                            shown.height);
    return out;
  };
  const Image smoothed = apply({rex::ui::AntiAliasing::kFxaa, 0.0f});
  const Image glowing = apply({rex::ui::AntiAliasing::kNone, 1.0f});
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  glDeleteTextures(1, &source);
  chain.Release();

  auto flat = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = std::clamp(x + dx, 0, shown.width - 1), ny = std::clamp(y + dy, 0, shown.height - 1);
        if (shown.At(nx, ny) != shown.At(x, y)) return false;
      }
    }
    return true;
  };
  auto sum = [](const std::array<uint8_t, 4>& p) { return int(p[0]) + p[1] + p[2]; };
  int flat_changed = 0, edge_changed = 0, darker = 0, brighter = 0;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      const auto p = shown.At(x, y);
      const bool changed = smoothed.At(x, y) != p;
      (flat(x, y) ? flat_changed : edge_changed) += changed;
      darker += sum(glowing.At(x, y)) < sum(p);
      brighter += sum(glowing.At(x, y)) > sum(p) + 6;
    }
  }
  EXPECT_EQ(flat_changed, 0);
  EXPECT_GE(edge_changed, 100);
  EXPECT_EQ(darker, 0);
  EXPECT_GE(brighter, 1000);
  EXPECT_EQ(glowing.At(8, 8), shown.At(8, 8)) << "the sky in a corner";
}

// Small points: pixels brighter than everything two pixels around them.
size_t BrightPoints(const rex::graphics::testing::Image& view) {
  const auto brightness = [&](int x, int y) {
    const auto p = view.At(x, y);
    return int(p[0]) + p[1] + p[2];
  };
  size_t points = 0;
  for (int y = 2; y + 2 < view.height; ++y) {
    for (int x = 2; x + 2 < view.width; ++x) {
      const int around =
          std::max({brightness(x - 2, y), brightness(x + 2, y), brightness(x, y - 2), brightness(x, y + 2)});
      points += brightness(x, y) >= around + 60;
    }
  }
  return points;
}

// The main view's backdrop and point field on OpenGL: the points show only
// while the bonus band's effect level is up (the front end keeps it at 0).
TEST_F(CityFrameTest, ThePointFieldShowsOnOpenGlInTheBonusBandOnly) {
  StartGl();
  const render::RenderTargets& t = Targets();
  size_t points[2] = {};
  for (int level = 0; level < 2; ++level) {
    memory().Write<float>(image::Read(image::kOptionEffectLevel), float(level));
    console::GfxSetRenderTarget(ctx(), Device(), 0, t.mainSurface);
    console::GfxSetDepthStencilSurface(ctx(), Device(), t.mainDepthSurface);
    console::GfxClear(ctx(), Device(), 0, 0, 63, 0, 1.0f, 255);
    render::SetUpSceneShading(ctx(), 0);
    render::DrawScenePrePass(ctx(), 0);
    render::ResolveInto(ctx(), 0x100, Targets().mainColour);
    console::GfxPresent(ctx(), Device(), Targets().mainColour, 0);
    points[level] = BrightPoints(surface->WaitForPresent(size_t(level) + 1));
  }
  StopGl();
  EXPECT_FALSE(surface->gl_error());
  EXPECT_EQ(points[0], 0u) << "points outside the bonus band";
  EXPECT_GE(points[1], 10u) << "points in the bonus band";
}

}  // namespace
}  // namespace zt::guest::testing
