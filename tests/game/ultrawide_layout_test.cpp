// The ultrawide placement of the queued interface quads: groups by element,
// backdrops, clusters and sides, keep rectangles, the learned and
// remembered layouts with their file, and the glow mask.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "game/guest/image_data.h"
#include "game/src/widescreen_internal.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/filesystem.h"
#include "runtime/rex/graphics/graphics_controls.h"
#include "tests/game/widescreen_test_fixture.h"
#include "tests/support/test_support.h"

namespace ztr::testing {
namespace {

namespace image = zt::guest::image;

constexpr uint32_t kQuads = 0x82300000;
constexpr float kE21 = float(240 * (21.0 / 9.0) - 426.6666666666667);  // 133.33

struct Box {
  float x0, y0, x1, y1;
  uint8_t mode = 0;
};

class UltrawideLayout : public WidescreenTest {
 protected:
  void SetUp() override {
    WidescreenTest::SetUp();
    rex::filesystem::SetUserFolderOverride(dir_.path());
    SetAspect("21:9");
    ApplyAspect(env_.base());  // the base, as the first frame shows it
    log_->Clear();
  }
  void TearDown() override {
    rex::filesystem::SetUserFolderOverride(std::nullopt);
    rex::graphics::internal::ResetGraphicsControls();
    WidescreenTest::TearDown();
  }

  // Queues the boxes as the frame's quads, with a mark before each index in
  // `marks` as the element hook leaves it, and runs the pass.
  void Frame(const std::vector<Box>& boxes, const std::vector<uint32_t>& marks) {
    const rex::Memory& m = env_.memory();
    const uint32_t list = image::Read(image::kUiQuadListGlobal);
    for (size_t i = 0; i < boxes.size(); ++i) {
      const Box& b = boxes[i];
      const uint32_t q = kQuads + uint32_t(i) * 152;
      const float xs[4] = {b.x0, b.x1, b.x1, b.x0}, ys[4] = {b.y0, b.y0, b.y1, b.y1};
      for (uint32_t k = 0; k < 4; ++k) {
        m.Write<float>(q + 32 * k, xs[k]);
        m.Write<float>(q + 32 * k + 4, ys[k]);
      }
      m.Write<uint8_t>(q + 128, b.mode);
    }
    m.Write<uint32_t>(list + 8, kQuads);
    for (uint32_t mark : marks) {
      m.Write<uint32_t>(list, mark);
      ZtrElementCountHook(env_.ctx(), env_.base());
    }
    m.Write<uint32_t>(list, uint32_t(boxes.size()));
    widescreen::RunUltrawidePass(m);
    widescreen::internal::ClearQuadMarks();
  }
  float X(uint32_t quad, uint32_t corner = 0) { return env_.memory().Read<float>(kQuads + quad * 152 + 32 * corner); }
  void Screen(const char* name) { NoteUiScriptLoaded(name); }
  static size_t KeepCount() {
    std::lock_guard lock(widescreen::LayoutLock());
    return widescreen::UiScreenTrack().keep.size();
  }
  void Seconds(double s) { clock_.Advance(uint64_t(s * 1e9)); }

  zt::testing::TempDir dir_;
  rex::ManualClock clock_{1'000'000'000};
  rex::ScopedClock scoped_{clock_};
};

TEST_F(UltrawideLayout, ClustersJoinWithinSixteenUnitsAcrossAndTenDown) {
  struct Case {
    Box neighbour;
    bool joined;
  };
  // The first group alone lies left; joined with a neighbour crossing the
  // middle it is centre.
  const Case cases[] = {
      {{165, 100, 330, 120}, true},
      {{167, 100, 330, 120}, false},
      {{100, 129, 330, 149}, true},
      {{100, 131, 330, 151}, false},
  };
  for (const Case& c : cases) {
    Frame({{20, 100, 150, 120}, c.neighbour}, {0, 1, 2});
    EXPECT_EQ(X(0), c.joined ? 20.0f : 20.0f - kE21) << c.neighbour.x0 << "," << c.neighbour.y0;
    EXPECT_EQ(X(1), c.neighbour.x0);
  }
}

TEST_F(UltrawideLayout, SidesFollowTheClusterAndBackdropsStretchToTheEdges) {
  Frame({{100, 10, 330, 40}, {20, 100, 300, 120}, {340, 200, 620, 220}, {-110, 0, 750, 480}}, {0, 1, 2, 3, 4});
  EXPECT_EQ(X(0), 100.0f);         // crosses the middle: centre
  EXPECT_EQ(X(1), 20.0f - kE21);   // 20..300, centre 160: left
  EXPECT_EQ(X(2), 340.0f + kE21);  // 340..620, centre 480: right
  EXPECT_EQ(X(3, 0), -240.0f);     // the backdrop reaches the window's edges
  EXPECT_EQ(X(3, 1), 880.0f);

  // Centre mode stretches the backdrop and moves nothing else.
  log_->Clear();
  ASSERT_TRUE(rex::cvar::SetFlagByName("ui_anchor", "center"));
  Frame({{20, 100, 300, 120}, {-110, 0, 750, 480}}, {0, 1, 2});
  EXPECT_EQ(X(0), 20.0f);
  EXPECT_EQ(X(1, 0), -240.0f);
  EXPECT_FALSE(Logged("after loading"));

  // At 4:3 the sides move inwards and backdrops stay.
  ASSERT_TRUE(rex::cvar::SetFlagByName("ui_anchor", "edges"));
  SetAspect("4:3");
  Frame({{20, 100, 300, 120}, {340, 200, 620, 220}, {-110, 0, 750, 480}}, {0, 1, 2, 3});
  EXPECT_NEAR(X(0), 20 + 106.6667, 1e-3);
  EXPECT_NEAR(X(1), 340 - 106.6667, 1e-3);
  EXPECT_EQ(X(2, 0), -110.0f);

  // At 16:9 under "auto" nothing moves.
  SetAspect("auto");
  SetWindowAspectProvider([] { return 16.0 / 9.0; });
  Frame({{20, 100, 300, 120}, {-110, 0, 750, 480}}, {0, 1, 2});
  EXPECT_EQ(X(0), 20.0f);
  EXPECT_EQ(X(1, 0), -110.0f);
}

TEST_F(UltrawideLayout, KeptRectanglesAndUncountedQuadsStayInPlace) {
  Screen("Menus\\Options");
  KeepUiRect(0, 90, 320, 130);
  KeepUiRect(0, 90, 320, 130);  // the same one again is not added
  Frame({{20, 100, 300, 120}, {20, 300, 300, 320, 2}, {20, 400, 300, 420, 1}, {-110, 0, 750, 480}}, {0, 1, 2, 3, 4});
  EXPECT_EQ(X(0), 20.0f);         // inside the rectangle
  EXPECT_EQ(X(1), 20.0f);         // corner mode 2 belongs to no group
  EXPECT_EQ(X(2), 20.0f - kE21);  // corner mode 1: its first two corners
  EXPECT_EQ(X(2, 2), 300.0f);
  EXPECT_EQ(X(3, 0), -240.0f);
  for (int i = 0; i < 20; ++i) KeepUiRect(float(i), 0, 1, 1);
  EXPECT_EQ(KeepCount(), 16u);
  Screen("Popups\\Pick");  // a pop-up keeps the list
  EXPECT_EQ(KeepCount(), 16u);
  Screen("Menus\\Main");  // a new screen empties it
  EXPECT_EQ(KeepCount(), 0u);
}

TEST_F(UltrawideLayout, AFirstVisitReportsThenLearnsAfterThirtyStableFramesAndOneAndAHalfSeconds) {
  Screen("Menus\\Main");
  Seconds(0.1);
  const std::vector<Box> boxes = {{20, 100, 300, 120}, {300, 300, 340, 320}, {500, 10, 600, 20}};
  Frame(boxes, {0, 1, 2});
  EXPECT_TRUE(Logged("[ui] 0 screen layouts known (0 shipped with the port)"));
  EXPECT_TRUE(
      Logged("[ui] 0.10 s after loading Menus\\Main|3: 1 left, 1 right, 1 centre, 0 too wide to place; "
             "nothing remembered"));
  for (int i = 0; i < 40; ++i) Frame(boxes, {0, 1, 2});
  EXPECT_FALSE(Logged("layout of"));  // stable, but not 1.5 s yet
  Seconds(1.5);
  Frame({{20, 100, 300, 120}, {300, 300, 340, 320}, {250, 10, 300, 20}}, {0, 1, 2});  // it changed
  EXPECT_TRUE(Logged("after loading Menus\\Main|3: 1 left, 0 right, 2 centre, 0 too wide to place; arrival over"));
  for (int i = 0; i < 30; ++i) Frame(boxes, {0, 1, 2});
  EXPECT_FALSE(Logged("layout of"));
  Frame(boxes, {0, 1, 2});
  EXPECT_TRUE(Logged("[ui] layout of Menus\\Main|3 learned"));
  EXPECT_EQ(zt::testing::ReadFile(UiLayoutFilePath()), "Menus\\Main|3\t0:-1,1:0,65538:1\r\n");
  EXPECT_FALSE(std::filesystem::exists(UiLayoutFilePath().string() + ".tmp"));
}

TEST_F(UltrawideLayout, ARememberedLayoutPlacesItemsStillSlidingInAndAPopupKeepsTheScreenBelow) {
  zt::testing::WriteFile(UiLayoutFilePath(), "Menus\\Main|3\t0:-1,1:1\r\n");
  Screen("Menus\\Main");
  Seconds(0.2);
  // Both items still lie in the middle while they slide in.
  const std::vector<Box> arriving = {{300, 100, 340, 120}, {300, 300, 340, 320}};
  Frame(arriving, {0, 1, 2});
  EXPECT_TRUE(Logged("[ui] 1 screen layouts known (0 shipped with the port)"));
  EXPECT_EQ(X(0), 300 - kE21);
  EXPECT_EQ(X(1), 300 + kE21);
  EXPECT_TRUE(
      Logged("0.20 s after loading Menus\\Main|3: 0 left, 0 right, 2 centre, 0 too wide to place; "
             "using the remembered layout"));
  // A pop-up over it: the screen's groups keep their learned sides, the
  // pop-up's own group is placed by where it lies.
  Seconds(2);
  Screen("Popups\\Confirm");
  EXPECT_TRUE(Logged("[ui] popup Popups\\Confirm over Menus\\Main|3: that screen's items keep their places"));
  Frame({{300, 100, 340, 120}, {300, 300, 340, 320}, {20, 200, 100, 220}}, {0, 1, 2, 3});
  EXPECT_EQ(X(0), 300 - kE21);
  EXPECT_EQ(X(1), 300 + kE21);
  EXPECT_EQ(X(2), 20 - kE21);
}

TEST_F(UltrawideLayout, TheLayoutFileKeepsGoodLinesAndSkipsMalformedOnes) {
  widescreen::LayoutMap layouts;
  widescreen::ParseLayoutText(
      "A|2\t1:-1,2:0,3:1\r\n"
      "\n"
      "no tab here\n"
      "B|1\t,:,x:1,4:7,5:-9,6,\r\n"
      "C|0\tnothing:usable\n"
      "A|2\t9:1\n" +
          std::string(70 * 1024, 'x') +
          "\t1:1\n"
          "D|1\t8:0",
      layouts);
  ASSERT_EQ(layouts.size(), 3u);
  EXPECT_EQ(layouts["A|2"], (widescreen::Signature{{9, 1}}));  // the later line wins
  EXPECT_EQ(layouts["B|1"], (widescreen::Signature{{4, 1}, {5, -1}}));
  EXPECT_EQ(layouts["D|1"], (widescreen::Signature{{8, 0}}));
  const std::string text = widescreen::FormatLayoutText(layouts);
  EXPECT_EQ(text, "A|2\t9:1\r\nB|1\t4:1,5:-1\r\nD|1\t8:0\r\n");
  widescreen::LayoutMap again;
  widescreen::ParseLayoutText(text, again);
  EXPECT_EQ(again, layouts);
}

// Ids and sides are read as decimal numbers from the start of their text,
// the side clamped however large it is.
TEST_F(UltrawideLayout, TheLayoutFileReadsIdsAndSidesAsDecimalNumbers) {
  const struct {
    const char* pair;
    widescreen::Signature expect;
  } cases[] = {
      {"+5:1", {{5, 1}}},
      {"5:+1", {{5, 1}}},
      {"7:99999999999999999999999", {{7, 1}}},
      {"7:-99999999999999999999999", {{7, -1}}},
      {"4294967295:-1", {{4294967295u, -1}}},
      {"8x:0", {{8, 0}}},
      {"8:1y", {{8, 1}}},
      {" 9: -1", {{9, -1}}},
      {"4294967296:1", {}},
      {"-5:1", {}},
      {"+:1", {}},
      {"5:-", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pair);
    widescreen::LayoutMap layouts;
    widescreen::ParseLayoutText(std::string("K|1\t") + c.pair, layouts);
    if (c.expect.empty()) {
      EXPECT_TRUE(layouts.empty());
    } else {
      EXPECT_EQ(layouts["K|1"], c.expect);
    }
  }
}

TEST_F(UltrawideLayout, AFailedWriteKeepsTheOldFileAndIsLoggedOnce) {
  zt::testing::WriteFile(UiLayoutFilePath(), "Old|1\t0:1\r\n");
  // A folder where the temporary file would go makes every write fail.
  const std::filesystem::path blocker = UiLayoutFilePath().string() + ".tmp";
  zt::testing::WriteFile(blocker / "keep", "x");
  const std::vector<Box> boxes = {{20, 100, 300, 120}};
  for (const char* name : {"Menus\\One", "Menus\\Two"}) {
    Screen(name);
    Seconds(2);
    for (int i = 0; i < 31; ++i) Frame(boxes, {0, 1});
  }
  EXPECT_EQ(Count("layout of"), 2u);
  EXPECT_EQ(Count("could not be written"), 1u);
  EXPECT_EQ(zt::testing::ReadFile(UiLayoutFilePath()), "Old|1\t0:1\r\n");
}

TEST_F(UltrawideLayout, TheGlowMaskCoversSmallQuadsWithAMarginOfACell) {
  SetAspect("16:9");
  // 16:9 picture: x from -106.67 to 746.67 over 256 columns.
  Frame({{320, 240, 351, 265}, {-110, 0, 750, 480}, {0, 0, 10, 10, 1}}, {});
  const auto cells = widescreen::GlowMaskCells();
  ASSERT_EQ(cells.size(), 256u * 144);
  const rex::graphics::GraphicsControlState controls = rex::graphics::GraphicsControls();
  EXPECT_EQ(controls.glow_mask_width, 256u);
  EXPECT_EQ(controls.glow_mask_height, 144u);
  EXPECT_TRUE(std::equal(cells.begin(), cells.end(), controls.glow_mask.begin(), controls.glow_mask.end()));
  auto at = [&](int row, int col) { return cells[size_t(row) * 256 + size_t(col)]; };
  // Columns 128 .. 137.3 and rows 72 .. 79.5, a cell more on each side.
  int set = 0;
  for (uint8_t c : cells) set += c == 255 ? 1 : 0;
  EXPECT_EQ(set, 12 * 10);
  EXPECT_EQ(at(71, 127), 255);
  EXPECT_EQ(at(80, 138), 255);
  EXPECT_EQ(at(70, 127), 0);
  EXPECT_EQ(at(71, 126), 0);
  EXPECT_EQ(at(81, 138), 0);
  EXPECT_EQ(at(80, 139), 0);

  // No quads: an empty mask, still handed over.
  Frame({}, {});
  for (uint8_t c : widescreen::GlowMaskCells()) ASSERT_EQ(c, 0);
  // An array the memory does not hold: the frame is left and the mask empty.
  env_.memory().Write<uint32_t>(image::Read(image::kUiQuadListGlobal) + 8, 0x90000000);
  env_.memory().Write<uint32_t>(image::Read(image::kUiQuadListGlobal), 3);
  widescreen::RunUltrawidePass(env_.memory());
  for (uint8_t c : widescreen::GlowMaskCells()) ASSERT_EQ(c, 0);
}

}  // namespace
}  // namespace ztr::testing
