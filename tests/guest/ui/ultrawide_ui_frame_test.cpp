// The ultrawide layout driven through the game's own interface frame on the
// synthetic copy at 21:9: the title screen's side quads move out by the
// widening, its layout is learned once it has held still for 30 frames and
// 1.5 s on the manual clock and written to ui_layout.txt, and a later run
// that reads the file places the screen from it as the screen arrives.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "game/guest/image_data.h"
#include "game/guest/ui/element_lists.h"
#include "game/src/guest_overrides.h"
#include "game/src/ui_mod.h"
#include "game/src/widescreen.h"
#include "game/src/widescreen_internal.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/filesystem.h"
#include "tests/guest/ui/ui_scenario_fixture.h"

namespace zt::guest::testing {
namespace {

constexpr float kE21 = float(240 * (21.0 / 9.0) - 426.6666666666667);

class UltrawideLayoutUiFrame : public UiScenarioFixture {
 protected:
  UltrawideLayoutUiFrame() {
    ztr::internal::ResetWidescreenState();
    ztr::internal::ResetUiMods();
    ztr::internal::SetUiScriptsFolder(scripts.path());
    rex::filesystem::SetUserFolderOverride(user.path());
    EXPECT_TRUE(rex::cvar::SetFlagByName("aspect_ratio", "21:9"));
    // The interface frame, the element lists and the script loader as the
    // program puts them in place.
    for (const ztr::GuestOverride& o : ztr::GuestOverrides()) {
      if (o.address == image::Read(image::kUiFrame) || o.address == image::Read(image::kDrawElementList) ||
          o.address == image::kLuaLoadFile.address) {
        env().functions().Override(o.address, o.function);
      }
    }
    ui::kElementCountHook.Install(&ztr::ZtrElementCountHook);
  }
  ~UltrawideLayoutUiFrame() override {
    ui::kElementCountHook.Install(nullptr);
    rex::cvar::internal::ResetSource("aspect_ratio");
    rex::filesystem::SetUserFolderOverride(std::nullopt);
    ztr::internal::ResetUiMods();
    ztr::internal::ResetWidescreenState();
  }

  // The left edges of the frame's single-quad draws, in interface units.
  static std::vector<float> QuadLefts(const console::RecordedFrame& frame) {
    std::vector<float> lefts;
    for (const console::RecordedDraw& d : frame.draws) {
      if (d.vertex_bytes.size() == 4 * sizeof(ui::UiQuadVertex)) lefts.push_back(VertexFloats(d)[0]);
    }
    return lefts;
  }
  // The title's two quads (40 and 440 in the 16:9 layout) are drawn first.
  static void ExpectTitleQuadsMoved(const console::RecordedFrame& frame) {
    const std::vector<float> lefts = QuadLefts(frame);
    ASSERT_GE(lefts.size(), 2u);
    EXPECT_NEAR(lefts[0], 40.0f - kE21, 0.01f);
    EXPECT_NEAR(lefts[1], 440.0f + kE21, 0.01f);
  }
  std::string Learned() const {
    for (const auto& line : capture.lines()) {
      std::smatch m;
      static const std::regex learned(R"(\[ui\] layout of (screens/title\.lua\|\d+) learned)");
      if (std::regex_search(line.message, m, learned)) return m[1].str();
    }
    return "";
  }

  zt::testing::TempDir scripts, user;
};

TEST_F(UltrawideLayoutUiFrame, TheTitleIsLearnedAfterHoldingStillAndPlacedFromTheFileOnTheNextRun) {
  StartToTitle();
  ASSERT_EQ(screen(), "screens/title.lua");
  int64_t loaded = 0;
  {
    std::lock_guard lock(ztr::widescreen::LayoutLock());
    loaded = ztr::widescreen::UiScreenTrack().load_time_ns;
  }
  EXPECT_TRUE(capture.Contains("[ui] 0 screen layouts known (0 shipped with the port)"));
  EXPECT_TRUE(capture.Contains("nothing remembered"));

  int frames = 0;
  while (Learned().empty() && frames < 200) {
    Frame();
    ++frames;
  }
  const std::string key = Learned();
  ASSERT_FALSE(key.empty()) << "not learned in 200 frames";
  // Not before 1.5 s after the title's script was loaded.
  EXPECT_GE(int64_t(clock.NowNanoseconds()) - loaded, 1'500'000'000);
  const std::string file = zt::testing::ReadFile(ztr::UiLayoutFilePath());
  EXPECT_NE(file.find(key + "\t"), std::string::npos) << file;
  EXPECT_NE(file.find(":-1"), std::string::npos) << file;
  EXPECT_NE(file.find(":1"), std::string::npos) << file;
  ClearCalls();
  ExpectTitleQuadsMoved(Frame());
  ExpectNoErrors();

  // A new run: nothing in memory, the file read at the first frame; the
  // title as it arrives takes the remembered sides.
  ztr::internal::ResetWidescreenState();
  capture.Clear();
  ztr::NoteUiScriptLoaded("screens/title.lua");
  ClearCalls();
  const console::RecordedFrame first = Frame();
  EXPECT_TRUE(capture.Contains("[ui] 1 screen layouts known (0 shipped with the port)"));
  EXPECT_TRUE(capture.Contains(key + ": ")) << key;
  EXPECT_TRUE(capture.Contains("using the remembered layout"));
  ExpectTitleQuadsMoved(first);
}

}  // namespace
}  // namespace zt::guest::testing
