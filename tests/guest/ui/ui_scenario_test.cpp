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

#include "console/gfx/recorder_backend.h"
#include "console/platform.h"
#include "console/sys/vfs.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/script/script_startup.h"
#include "game/guest/ui/screen_manager.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/loader/program_loader.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/heap.h"
#include "tests/guest/frame_passes/render_fixture.h"
#include "tests/support/test_support.h"
#include "tools/game_copy_writer.h"
#include "tools/script_archive_writer.h"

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

class UiScenarioTest : public RenderTest {
 protected:
  UiScenarioTest() {
    rex::RegisterLogCategory("core");
    std::string error;
    EXPECT_TRUE(tools::WriteSyntheticGameCopy(copy.path(), {}, &error)) << error;
    console::platform().vfs().Mount("game", copy.path());
    console::platform().set_dirty_disc_handler([this](uint32_t) { ++dirty_disc; });
    auto archive = tools::WriteScriptArchive(tools::GameCopyScripts({}), &error);
    EXPECT_TRUE(archive.has_value()) << error;
    const std::vector<uint8_t> bytes = archive.value_or(std::vector<uint8_t>{});
    const uint32_t block = memory().heap().Allocate(uint32_t(bytes.size()) + 1);
    memory().WriteBytes(block, bytes.data(), uint32_t(bytes.size()));
    rex::loader::ProgramModule module;
    module.base = 0x82000000;
    module.image_size = 0x320000;
    module.sections.push_back({image::Read(memory(), image::kScriptArchiveSection), {block, uint32_t(bytes.size())}});
    console::platform().set_module(module);
  }
  ~UiScenarioTest() override { console::platform().set_module(std::nullopt); }

  uint32_t flags() const { return image::Read(image::kUiFrameFlags); }
  int32_t state() const { return memory().Read<int32_t>(image::Read(image::kScreenManager) + kScreenState); }
  std::string screen() const {
    return PlatformName(memory(), image::Read(image::kScreenManager) + kScreenCurrentName);
  }
  console::RecordedFrame Frame() {
    clock.AdvanceMilliseconds(16);
    CallEntry<&UiFrame>(ctx(), image::kUiFrame, flags());
    CallEntry<&UiRenderPassEntry>(ctx(), image::kUiRenderPassEntryEntry, flags());
    return Present();
  }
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

  zt::testing::TempDir copy;
  int dirty_disc = 0;
  rex::ManualClock clock{1'000'000'000ull};
  rex::ScopedClock use_clock{clock};
  rex::LogCapture capture;
};

TEST_F(UiScenarioTest, TheTitleScreenShowsItsTwoQuads) {
  core::RunGlobalConstructors(ctx());
  CallEntry<&script::ScriptStartup>(ctx(), image::kScriptStartupEntry, flags(), device());
  int frames = 0;
  while (!(state() == kScreenRunning && screen() == "screens/title.lua") && frames < 300) {
    Frame();
    ++frames;
  }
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

  EXPECT_EQ(dirty_disc, 0);
  for (const auto& line : capture.lines()) {
    EXPECT_EQ(line.message.find("failed in"), std::string::npos) << line.message;
    EXPECT_EQ(line.message.find("[script] error in"), std::string::npos) << line.message;
  }
}

}  // namespace
}  // namespace zt::guest::testing
