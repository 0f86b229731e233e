// The widescreen hooks in the interface's real render pass at 21:9: the
// recorded 2D projection puts the 640-unit layout on 16/21 of the picture's
// width, about its middle, and the clip rectangle's mapping follows.
#include <gtest/gtest.h>

#include "game/src/widescreen.h"
#include "runtime/rex/cvar.h"
#include "tests/guest/ui/ui_render_fixture.h"

namespace zt::guest::testing {
namespace {

using console::RecordedFrame;

class WidescreenRenderPass : public UiRenderTest {
 protected:
  WidescreenRenderPass() {
    ui::kUiScaleXHook.Install(&ztr::ZtrUiScaleXHook);
    ui::kUiOffsetXHook.Install(&ztr::ZtrUiOffsetXHook);
    ui::kWidenUiViewHook.Install(&ztr::ZtrWidenUiViewHook);
  }
  ~WidescreenRenderPass() override { rex::cvar::internal::ResetSource("aspect_ratio"); }
  RecordedFrame Pass() {
    ui::UiRenderPassEntry(ctx(), 0);
    return Present();
  }
};

TEST_F(WidescreenRenderPass, AtTwentyOneByNineTheLayoutTakesSixteenTwentyFirstsOfTheWidth) {
  struct Case {
    const char* ratio;
    float half_width;  // clip x of unit 640
  };
  for (const Case c : {Case{"21:9", 0.75f * 16.0f / 21.0f}, Case{"16:9", 0.75f}, Case{"4:3", 1.0f}}) {
    SCOPED_TRACE(c.ratio);
    ASSERT_TRUE(rex::cvar::SetFlagByName("aspect_ratio", c.ratio));
    l()->wide = 1;
    l()->count = 0;
    Add(Control(0), {}, {kWhite, kWhite, kWhite}, 0, 0, 640, 480);
    const RecordedFrame f = Pass();
    ASSERT_EQ(f.draws.size(), 1u);
    const auto c0 = Reg(f, f.draws[0], 0, 0), c1 = Reg(f, f.draws[0], 0, 1);
    const std::vector<float> v = VertexFloats(f.draws[0]);
    ASSERT_EQ(v.size(), 32u);
    EXPECT_NEAR(v[0] * c0[0] + c1[0], -c.half_width, 1e-6);
    EXPECT_NEAR(v[16] * c0[0] + c1[0], c.half_width, 1e-6);
    ClearCalls();
  }
}

}  // namespace
}  // namespace zt::guest::testing
