// The aspect ratio from the setting, the camera constants found and kept
// rewritten in console memory, the four drawing hooks and the point-sprite
// width handed to the runtime.
#include <bit>
#include <cmath>

#include "game/guest/core/game.h"
#include "game/guest/image_data.h"
#include "runtime/rex/ppc/context.h"
#include "runtime/rex/runtime_flags.h"
#include "tests/game/widescreen_test_fixture.h"

namespace ztr::testing {
namespace {

namespace image = zt::guest::image;

constexpr double kFloatConsole = double(16.0f / 9.0f);
constexpr uint32_t kCamera0Aspect = 0x821D1820, kCamera1Aspect = 0x821D18D4;

using WidescreenAspect = WidescreenTest;

TEST_F(WidescreenAspect, ComputeAspectReadsRatiosNumbersAndTheWindow) {
  struct Case {
    const char* text;
    double window;
    double expected;
  };
  const Case cases[] = {
      {"21:9", 0, 21.0 / 9.0},
      {"32:9", 0, 32.0 / 9.0},
      {"2.39", 0, 2.39},
      {"0.5", 0, kFloatConsole},
      {"7:1", 0, kFloatConsole},
      {"16:0", 0, kFloatConsole},
      {"auto", 3440.0 / 1440.0, 3440.0 / 1440.0},
      {"auto", 0, kFloatConsole},
      {"16:9 ", 0, 16.0 / 9.0},
      {"abc", 0, kFloatConsole},
      {"2.5:x", 0, kFloatConsole},
  };
  for (const Case& c : cases) {
    SetAspect(c.text);
    SetWindowAspectProvider([w = c.window] { return w; });
    EXPECT_TRUE(IsWidescreenActive()) << c.text;
    EXPECT_DOUBLE_EQ(AspectRatio(), c.expected) << c.text;
  }
  SetAspect("16:9");
  EXPECT_FALSE(IsWidescreenActive());
  EXPECT_EQ(AspectRatio(), 16.0 / 9.0);
  EXPECT_NEAR(3440.0 / 1440.0, 2.3888889, 1e-7);
}

TEST_F(WidescreenAspect, TheScanFindsTheCameraConstantsAndTheRewriteLeavesWordsTheGameSet) {
  const rex::Memory& m = env_.memory();
  const uint32_t elsewhere = 0x822E7540;  // a word the device set-up fills later
  m.Write<float>(kCamera0Aspect, 16.0f / 9.0f);
  m.Write<float>(kCamera1Aspect, 1.6f);        // the second camera's word: a known place, no "found at" line
  m.Write<float>(0x8219FFFC, 16.0f / 9.0f);    // below the range
  env_.memory().Decommit(0x82200000, 0x1000);  // a page the scan must skip
  SetAspect("21:9");
  ApplyAspect(env_.base());
  EXPECT_TRUE(Logged("[widescreen] camera aspect found at 821D1820"));
  EXPECT_EQ(Count("camera aspect found at"), 1u);
  EXPECT_TRUE(Logged("[widescreen] 3D aspect ratio set to 2.333 (2 locations)"));
  EXPECT_EQ(m.Read<float>(kCamera0Aspect), float(21.0 / 9.0));
  EXPECT_EQ(m.Read<float>(kCamera1Aspect), 1.6f);
  EXPECT_EQ(m.Read<float>(0x8219FFFC), 16.0f / 9.0f);
  EXPECT_EQ(GuestMemoryBase(), env_.base());

  // A word the game sets to something else is left; at 16:9 again it is
  // rewritten, and the second camera's word too once it holds 16:9.
  m.Write<float>(kCamera0Aspect, 1.25f);
  m.Write<float>(kCamera1Aspect, 16.0f / 9.0f);
  ApplyAspect(env_.base());
  EXPECT_EQ(m.Read<float>(kCamera0Aspect), 1.25f);
  EXPECT_EQ(m.Read<float>(kCamera1Aspect), float(21.0 / 9.0));
  m.Write<float>(kCamera0Aspect, 16.0f / 9.0f);
  m.Write<float>(elsewhere, 16.0f / 9.0f);  // found only by the 30th call's scan
  ApplyAspect(env_.base());
  EXPECT_EQ(m.Read<float>(kCamera0Aspect), float(21.0 / 9.0));
  EXPECT_EQ(m.Read<float>(elsewhere), 16.0f / 9.0f);
  for (int i = 3; i <= 30; ++i) ApplyAspect(env_.base());
  EXPECT_EQ(m.Read<float>(elsewhere), float(21.0 / 9.0));
  EXPECT_TRUE(Logged("camera aspect found at 822E7540"));

  // A new ratio replaces the last one written.
  SetAspect("32:9");
  ApplyAspect(env_.base());
  EXPECT_EQ(m.Read<float>(kCamera0Aspect), float(32.0 / 9.0));
  EXPECT_TRUE(Logged("[widescreen] 3D aspect ratio set to 3.556 (3 locations)"));

  // Off: nothing is scanned or rewritten.
  SetAspect("16:9");
  m.Write<float>(kCamera0Aspect, 16.0f / 9.0f);
  ApplyAspect(env_.base());
  EXPECT_EQ(m.Read<float>(kCamera0Aspect), 16.0f / 9.0f);
}

TEST_F(WidescreenAspect, GameConstructRunsTheGameFirstThenScansAndRebuildsTheFirstProjection) {
  // The construction sets camera record 0 to 16:9 and builds the first
  // projection from it, which the front end keeps.
  constexpr float kCot = 2.41421356f;
  static int constructed = 0;
  constructed = 0;
  const uint32_t projection = image::Read(image::kGame) + uint32_t(offsetof(zt::guest::core::Game, transforms)) + 3 * 64;
  rex::PPCContext& ctx = env_.ctx();
  env_.functions().Register(image::Read(image::kGameConstruct), [](rex::PPCContext& c, uint8_t*) {
    ++constructed;
    const uint32_t p = image::Read(image::kGame) + uint32_t(offsetof(zt::guest::core::Game, transforms)) + 3 * 64;
    c.memory->Write<float>(kCamera0Aspect, 16.0f / 9.0f);
    c.memory->Write<float>(p, kCot / (16.0f / 9.0f));
    c.memory->Write<float>(p + 20, kCot);
  });
  env_.functions().Override(image::Read(image::kGameConstruct), &GameConstructOverride);
  struct Case {
    const char* ratio;
    float x_scale;
  };
  for (const Case c : {Case{"21:9", kCot / float(21.0 / 9.0)}, Case{"16:9", kCot / (16.0f / 9.0f)},
                       Case{"4:3", kCot / float(4.0 / 3.0)}}) {
    SCOPED_TRACE(c.ratio);
    internal::ResetWidescreenState();
    SetAspect(c.ratio);
    GameConstructOverride(ctx, env_.base());
    EXPECT_EQ(env_.memory().Read<float>(kCamera0Aspect), float(AspectRatio()));
    EXPECT_FLOAT_EQ(env_.memory().Read<float>(projection), c.x_scale);
    EXPECT_EQ(env_.memory().Read<float>(projection + 20), kCot);
  }
  EXPECT_EQ(constructed, 3);
}

TEST_F(WidescreenAspect, TheHooksWidenOrNarrowByTheRatio) {
  struct Case {
    const char* text;
    double a;
  };
  rex::PPCContext& ctx = env_.ctx();
  for (const Case c : {Case{"21:9", 21.0 / 9.0}, Case{"auto", 16.0 / 9.0}, Case{"4:3", 4.0 / 3.0}}) {
    SetAspect(c.text);
    SetWindowAspectProvider([] { return 16.0 / 9.0; });
    ctx.f[31] = 2.0, ctx.f[30] = 5.0, ctx.r[9] = 1;
    ZtrWidenUiViewHook(ctx, env_.base());
    EXPECT_DOUBLE_EQ(ctx.f[31], 2.0 / 0.75 * 1.3333333333333333 / c.a) << c.text;
    EXPECT_DOUBLE_EQ(ctx.f[30], (c.a * 480 - 640) * 0.5) << c.text;
    ctx.f[0] = double(0.00234375f);
    ZtrUiScaleXHook(ctx, env_.base());
    EXPECT_EQ(ctx.f[0], double(float(0.004166666666666667 / c.a))) << c.text;
    ctx.f[0] = -0.75;
    ZtrUiOffsetXHook(ctx, env_.base());
    EXPECT_EQ(ctx.f[0], double(float(-1.3333333333333333 / c.a))) << c.text;
    ctx.f[0] = 0.5625;
    ZtrHudAspectHook(ctx, env_.base());
    EXPECT_EQ(ctx.f[0], double(float(1.0 / c.a))) << c.text;
  }
  EXPECT_NEAR(env_.ctx().f[30], 0.0, 1e-9);  // at 4:3 the view has no bands

  // Under "auto" at 16:9 the factor is 1 and the offset a band's width.
  SetAspect("auto");
  ctx.f[31] = 2.0, ctx.r[9] = 1;
  ZtrWidenUiViewHook(ctx, env_.base());
  EXPECT_NEAR(ctx.f[31], 2.0, 1e-12);
  EXPECT_NEAR(ctx.f[30], 106.6666667, 1e-6);
  ctx.f[0] = double(0.00234375f);
  ZtrUiScaleXHook(ctx, env_.base());
  EXPECT_EQ(ctx.f[0], double(0.00234375f));

  // Values the hooks do not expect, r9 = 0, or widescreen off: untouched.
  SetAspect("21:9");
  ctx.f[31] = 2.0, ctx.f[30] = 5.0, ctx.r[9] = 0;
  ZtrWidenUiViewHook(ctx, env_.base());
  EXPECT_EQ(ctx.f[31], 2.0);
  EXPECT_EQ(ctx.f[30], 5.0);
  for (auto hook : {&ZtrUiScaleXHook, &ZtrUiOffsetXHook, &ZtrHudAspectHook}) {
    ctx.f[0] = 0.3;
    hook(ctx, env_.base());
    EXPECT_EQ(ctx.f[0], 0.3);
  }
  SetAspect("16:9");
  ctx.f[0] = 0.5625;
  ZtrHudAspectHook(ctx, env_.base());
  EXPECT_EQ(ctx.f[0], 0.5625);
}

TEST_F(WidescreenAspect, ThePointSpriteWidthIsSetEveryThirtiethStep) {
  SetAspect("21:9");
  ApplyAspect(env_.base());
  EXPECT_EQ(rex::cvar::GetFlagByName("point_sprite_scale_x"), "0.761905");
  EXPECT_TRUE(Logged("[widescreen] point sprite width scale 1.000000 -> 0.7619 (ok), reads back 0.761905"));
  SetAspect("32:9");
  for (int i = 1; i < 30; ++i) ApplyAspect(env_.base());
  EXPECT_EQ(rex::cvar::GetFlagByName("point_sprite_scale_x"), "0.761905");
  ApplyAspect(env_.base());
  EXPECT_EQ(rex::cvar::GetFlagByName("point_sprite_scale_x"), "0.500000");
}

TEST_F(WidescreenAspect, AMissingPointSpriteFlagIsWarnedAboutThreeTimesAtMost) {
  // The runtime without the flag: it stands aside for the test and comes back.
  rex::cvar::UnregisterFlag("point_sprite_scale_x");
  SetAspect("21:9");
  for (int i = 0; i < 4 * 30; ++i) ApplyAspect(env_.base());
  rex::cvar::RegisterFlag({"point_sprite_scale_x", rex::cvar::FlagKind::kDouble, "GPU", "", "1.000000",
                           [] { return rex::cvar::FormatDouble(rex::FLAG_point_sprite_scale_x.get()); },
                           [](std::string_view t) {
                             auto v = rex::cvar::ParseDouble(t);
                             if (v) rex::FLAG_point_sprite_scale_x.set(*v);
                             return v.has_value();
                           },
                           nullptr});
  EXPECT_EQ(Count("[widescreen] point_sprite_scale_x not available (SDK patch missing or GPU not ready)"), 3u);
  EXPECT_TRUE(Logged("3D aspect ratio set to 2.333"));
}

}  // namespace
}  // namespace ztr::testing
