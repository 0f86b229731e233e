// The interface from start-up to the title screen on the synthetic game
// copy: its data files mounted as game:, its script archive in the program's
// section, the global objects constructed and the script start-up run;
// then interface frames and render passes into the recorder until the
// title runs, whose two quads the recorded frame shows first.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/guest/ui/ui_scenario_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace ui;

// The title's quads in interface units: position, size (anchor 0), and the
// second's position once its slide has ended.
struct Rect {
  float x, y, w, h;
};
constexpr Rect kFirstQuad{40, 40, 160, 100};
constexpr Rect kSecondQuad{440, 340, 160, 100};

class UiScenarioTest : public UiScenarioFixture {
 protected:
  // The quad a draw of one quad shows: its top-left and bottom-right
  // corners in interface units, and whether all four corners are white.
  struct DrawnQuad {
    float x0, y0, x1, y1;
    bool white;
  };
  static std::optional<DrawnQuad> QuadOf(const console::RecordedDraw& d) {
    if (d.vertex_bytes.size() != 4 * sizeof(UiQuadVertex)) return std::nullopt;
    const std::vector<float> f = VertexFloats(d);
    DrawnQuad q{f[0], f[1], f[2 * 8 + 0], f[2 * 8 + 1], true};
    for (int v = 0; v < 4; ++v) {
      q.white = q.white && std::memcmp(d.vertex_bytes.data() + 32 * v + 12, "\xFF\xFF\xFF\xFF", 4) == 0;
    }
    return q;
  }
  static bool Shows(const DrawnQuad& q, const Rect& r) {
    auto near = [](float a, float b) { return a > b - 0.01f && a < b + 0.01f; };
    return near(q.x0, r.x) && near(q.y0, r.y) && near(q.x1, r.x + r.w) && near(q.y1, r.y + r.h);
  }
};

TEST_F(UiScenarioTest, TheTitleScreenShowsItsTwoQuads) {
  StartToTitle();
  ASSERT_EQ(screen(), "screens/title.lua");
  ASSERT_EQ(state(), kScreenRunning);
  EXPECT_TRUE(capture.Contains("[ui] entering screen screens/title.lua"));
  // The second quad's slide ends within a second.
  for (int i = 0; i < 70; ++i) Frame();
  ClearCalls();
  const console::RecordedFrame frame = Frame();

  // The title's first two draws are its two quads (the menu's band and
  // lines follow them; the text tests check those).
  std::vector<DrawnQuad> quads;
  for (const console::RecordedDraw& d : frame.draws) {
    if (auto q = QuadOf(d)) quads.push_back(*q);
  }
  ASSERT_GE(quads.size(), 2u);
  EXPECT_TRUE(Shows(quads[0], kFirstQuad)) << quads[0].x0 << " " << quads[0].y0 << " " << quads[0].x1 << " "
                                           << quads[0].y1;
  EXPECT_TRUE(Shows(quads[1], kSecondQuad)) << quads[1].x0 << " " << quads[1].y0 << " " << quads[1].x1 << " "
                                            << quads[1].y1;
  EXPECT_TRUE(quads[0].white && quads[1].white);

  // The two draws bind the interface's textures 1 and 2.
  const uint32_t textures = image::Read(image::kUiResourceBundleGlobal);
  std::vector<uint64_t> bound;
  for (const console::GfxCall& c : CallsOf("GfxSetTexture")) {
    if (c.ints.size() >= 3 && c.ints[1] == 0) bound.push_back(c.ints[2]);
  }
  EXPECT_NE(std::find(bound.begin(), bound.end(), memory().Read<uint32_t>(textures + 4)), bound.end());
  EXPECT_NE(std::find(bound.begin(), bound.end(), memory().Read<uint32_t>(textures + 8)), bound.end());

  ExpectNoErrors();
}

}  // namespace
}  // namespace zt::guest::testing
