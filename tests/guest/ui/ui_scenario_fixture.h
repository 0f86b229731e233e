#pragma once
// The interface from start-up on the synthetic game copy: its data files
// mounted as game:, its script archive in the program's section; the test
// constructs the global objects, runs the script start-up and drives
// interface frames and render passes into the recorder.
#include <cstdint>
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

class UiScenarioFixture : public RenderTest {
 protected:
  UiScenarioFixture() {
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
  ~UiScenarioFixture() override { console::platform().set_module(std::nullopt); }

  uint32_t flags() const { return image::Read(image::kUiFrameFlags); }
  int32_t state() const { return memory().Read<int32_t>(image::Read(image::kScreenManager) + ui::kScreenState); }
  std::string screen() const {
    return ui::PlatformName(memory(), image::Read(image::kScreenManager) + ui::kScreenCurrentName);
  }
  console::RecordedFrame Frame() {
    clock.AdvanceMilliseconds(16);
    CallEntry<&ui::UiFrame>(ctx(), image::kUiFrame, flags());
    CallEntry<&ui::UiRenderPassEntry>(ctx(), image::kUiRenderPassEntryEntry, flags());
    return Present();
  }
  // The global objects constructed and the script start-up run, then
  // frames until the title screen runs (at most 300).
  void StartToTitle() {
    core::RunGlobalConstructors(ctx());
    CallEntry<&script::ScriptStartup>(ctx(), image::kScriptStartupEntry, flags(), device());
    int frames = 0;
    while (!(state() == ui::kScreenRunning && screen() == "screens/title.lua") && frames < 300) {
      Frame();
      ++frames;
    }
  }
  // No frame has hit the damaged-disc path, failed an interface call or
  // raised a script error.
  void ExpectNoErrors() {
    EXPECT_EQ(dirty_disc, 0);
    for (const auto& line : capture.lines()) {
      EXPECT_EQ(line.message.find("failed in"), std::string::npos) << line.message;
      EXPECT_EQ(line.message.find("[script] error in"), std::string::npos) << line.message;
    }
  }

  zt::testing::TempDir copy;
  int dirty_disc = 0;
  rex::ManualClock clock{1'000'000'000ull};
  rex::ScopedClock use_clock{clock};
  rex::LogCapture capture;
};

}  // namespace zt::guest::testing
